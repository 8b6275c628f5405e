# cmake -DSOURCE=DIR -DBINARY=DIR [-DLAUNCHER=ccache] -P ReleaseTerminal.cmake
# Configures and builds the probe in Release and checks what it writes where.
set(config -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=Release)
if(LAUNCHER)
  list(APPEND config -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${config} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Release probe does not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target release_terminal
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Release probe does not build:\n${out}")
endif()
execute_process(COMMAND ${BINARY}/release_terminal RESULT_VARIABLE rc
                OUTPUT_VARIABLE logged ERROR_VARIABLE terminal)
set(want_terminal "a warning\n")
set(want_logged "logged: a debug line\nlogged: a warning\n")
if(NOT rc EQUAL 0 OR NOT terminal STREQUAL want_terminal OR NOT logged STREQUAL want_logged)
  message(FATAL_ERROR "Release build, exit ${rc}\nterminal:\n${terminal}\nlog:\n${logged}\n"
                      "wanted on the terminal only: ${want_terminal}")
endif()
