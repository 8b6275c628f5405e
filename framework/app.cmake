# Application object, common game layer, world base, input, game objects, resource managers.
list(APPEND FRAMEWORK_SOURCES
  CDecalObject.cpp
  CGame.cpp
  CGameObject.cpp
  CImageMan.cpp
  CMsgQueue.cpp
  CPlayer.cpp
  CSoundMan.cpp
  CStringMan.cpp
  CWinInput.cpp
  CWorld.cpp
)
list(APPEND FRAMEWORK_LIBS scene media base)

sr_test(framework_app_tests
  SOURCES tests/AppTestUtil.cpp tests/MsgQueueTest.cpp tests/WinInputTest.cpp
          tests/GameObjectTest.cpp tests/WorldTest.cpp
  LIBS framework)

sr_test(framework_manager_tests
  SOURCES tests/AppTestUtil.cpp tests/ImageManTest.cpp tests/SoundManTest.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/Render2DFixture.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/media/tests/MediaTestUtil.cpp
  LIBS framework base_test_support)

# The application object's loop and window; they open windows, so they run under Xvfb.
sr_test(framework_game_tests
  SOURCES tests/AppTestUtil.cpp tests/GameLoopTest.cpp
  LIBS framework)
