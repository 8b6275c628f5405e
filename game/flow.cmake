# Start-up, the game object, the world and level flow, the level scene and the program.
list(APPEND GAME_SOURCES
  CSRGame.cpp
  CSRScene.cpp
  CSRWorld.cpp
  GameStartup.cpp
  NumberText.cpp
)

sr_test(game_flow_tests
  SOURCES tests/GameStartupTest.cpp
  LIBS game)
sr_program(Skyrampart
  SOURCES Main.cpp
  LIBS game)
add_dependencies(Skyrampart Prepdesk)
sr_test(game_world_tests
  SOURCES tests/WorldFlowTest.cpp ${CMAKE_SOURCE_DIR}/framework/tests/AppTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
  LIBS game base_test_support espwriter)
sr_test(game_prompt_tests
  SOURCES tests/PromptRenderTest.cpp ${CMAKE_SOURCE_DIR}/scene/tests/ModelTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderDeviceFixture.cpp
  LIBS game base_test_support)
sr_test(game_program_tests
  SOURCES tests/SkyrampartRunTest.cpp
  LIBS base_test_support)
if(TARGET game_program_tests)
  add_dependencies(game_program_tests Skyrampart Prepdesk)
  target_compile_definitions(game_program_tests PRIVATE SR_GAME_DIR="${SR_GAME_DIR}")
endif()
