# Scripted play of the built program folder under its own X server (game/tests/play).
if(SR_TESTS AND TARGET Skyrampart)
  pkg_check_modules(PLAY_X11 REQUIRED IMPORTED_TARGET x11 xrandr)
  find_package(PNG REQUIRED)
  add_executable(playprobe tests/play/PlayProbe.cpp)
  target_link_libraries(playprobe PRIVATE PkgConfig::PLAY_X11 PNG::PNG)
  set_target_properties(playprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
