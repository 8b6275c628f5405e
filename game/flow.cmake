# Start-up, the game object, the world and level flow, the level scene and the program.
list(APPEND GAME_SOURCES
  GameStartup.cpp
  NumberText.cpp
)

sr_test(game_flow_tests
  SOURCES tests/GameStartupTest.cpp
  LIBS game)
