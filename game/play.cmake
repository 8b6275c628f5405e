# Scripted play of the built program folder under an X server of its own (game/tests/play):
# the play itself, the damaged-data runs and a short soak. playprobe reads the screen and the
# files the game writes; the scripts drive the game with xdotool.
pkg_check_modules(PLAY_X11 REQUIRED IMPORTED_TARGET x11 xrandr)
find_package(PNG REQUIRED)
add_executable(playprobe tests/play/PlayProbe.cpp)
target_link_libraries(playprobe PRIVATE PkgConfig::PLAY_X11 PNG::PNG)
set_target_properties(playprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(Skyrampart playprobe)

# The scripted runs take minutes each and need a machine that is not overloaded; they join the
# tests with -DSR_PLAY=ON (run them with ctest -L play).
option(SR_PLAY "Register the scripted play of the program folder with the tests" OFF)
if(SR_TESTS AND SR_PLAY)
  set(PLAY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/play)
  set(PLAY_XVFB ${CMAKE_SOURCE_DIR}/scripts/xrun)
  function(sr_play_test name)
    add_test(NAME ${name} COMMAND ${PLAY_XVFB} ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${SR_TEST_ENV}"
                         TIMEOUT 900 LABELS play)
  endfunction()
  sr_play_test(game_play ${PLAY_DIR}/play.sh ${CMAKE_BINARY_DIR})
  foreach(case records-short records-version records-count records-unwritable missing package
               no-package)
    sr_play_test(game_damaged_${case} ${PLAY_DIR}/damaged.sh ${CMAKE_BINARY_DIR} ${case})
  endforeach()
  # close.sh xend-prepdesk (the X server killed while Prepdesk starts) is not among them: Mesa's
  # GLX can crash Prepdesk's video-memory query on the lost display.
  foreach(case prepdesk menu options pass statistics redo lose name board win reached typed
               sigterm-play sigint-play sighup-play sigterm-pass sigint-options sighup-pass
               sigterm_hup-play pty-play pty-pass xend-play xend-pass
               destroyed-play)
    sr_play_test(game_close_${case} ${PLAY_DIR}/close.sh ${CMAKE_BINARY_DIR} ${case})
  endforeach()
  # Full screen on a screen of another size than the picture, whose mode stays: larger (bars
  # above and below, and beside on a wide screen) and smaller, under a window manager or none.
  foreach(run wm:1280x1024:openbox wide:1280x720:openbox small:640x480:openbox
              small_bare:640x480:none)
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 screen)
    list(GET run 2 wm)
    sr_play_test(game_fullscreen_${name} ${PLAY_DIR}/fullscreen.sh ${CMAKE_BINARY_DIR} ${wm})
    set_tests_properties(game_fullscreen_${name} PROPERTIES
                         ENVIRONMENT "${SR_TEST_ENV};XRUN_SCREEN=${screen}x24")
  endforeach()
  # In a window under a window manager that frames it and moves it.
  foreach(wm openbox metacity)
    sr_play_test(game_window_${wm} ${PLAY_DIR}/window.sh ${CMAKE_BINARY_DIR} ${wm})
    set_tests_properties(game_window_${wm} PROPERTIES
                         ENVIRONMENT "${SR_TEST_ENV};XRUN_SCREEN=1280x1024x24")
  endforeach()
  # The pause menu's close, ten games in a row: a request lost now and then shows.
  sr_play_test(game_close_paused ${PLAY_DIR}/close.sh ${CMAKE_BINARY_DIR} paused 10)
  set_tests_properties(game_close_paused PROPERTIES TIMEOUT 1800)
  # A short soak judges what a short run can: the models in use at each level start, the pools
  # against the tuning rules' bounds, errors in the log, the exit; memory only in scripts/soak.
  sr_play_test(game_soak_short ${PLAY_DIR}/soak.sh ${CMAKE_BINARY_DIR} 1.5 60)
endif()

# The soak's verdict on made-up runs: no X server, no game.
if(SR_TESTS)
  add_test(NAME game_soak_judge
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/play/soak-judge-test.sh)
endif()
