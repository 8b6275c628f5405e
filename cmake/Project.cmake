# Build helpers shared by every folder.

add_compile_options(-Wall -Wextra)
if(SR_WERROR)
  add_compile_options(-Werror)
endif()
if(SR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(SR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)

set(SR_TEST_ENV
  "LIBGL_ALWAYS_SOFTWARE=1"
  # intercept_tls_get_addr=0: the runtimes of g++ 12 and clang 14 take a dynamic TLS block that
  # malloc placed at a certain page offset for a glibc older than 2.25 and read a bogus header
  # before it; LeakSanitizer's tracer then dies at exit now and then, with no leak found.
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "SDL_AUDIODRIVER=dummy"
  "SR_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "SR_BINARY_DIR=${CMAKE_BINARY_DIR}")

# sr_library(name SOURCES ... LIBS ...): one static library; the repository root is the include root.
function(sr_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# sr_test(name SOURCES ... LIBS ... [LABELS ...]): a GoogleTest binary registered with CTest.
# The test runs in its own folder under the build tree.
function(sr_test name)
  if(NOT SR_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/tests/ExitGuard.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
  file(MAKE_DIRECTORY ${workdir})
  # Each test binary gets an X server of its own: tests that move the pointer or change the
  # display mode would otherwise disturb the ones running beside them.
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/xrun $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${workdir})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${SR_TEST_ENV};XRUN_SCREEN=1280x1024x24"
                       TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# sr_program(name SOURCES ... LIBS ...): a program of the game's folder.
function(sr_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SR_GAME_DIR})
endfunction()

# sr_tool(name SOURCES ... LIBS ...): a developer tool under tools/ of the build folder.
function(sr_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SR_TOOLS_DIR})
endfunction()

# sr_bench(name SOURCES ... LIBS ...): a Google Benchmark binary under bench/ of the build folder.
function(sr_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# sr_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target; ./test runs each briefly,
# seeded from fuzz/corpus/<name>/ when that folder exists.
function(sr_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()
