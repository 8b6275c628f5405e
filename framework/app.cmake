# Application object, common game layer, world base, input, game objects, resource managers.
list(APPEND FRAMEWORK_SOURCES
  CCommonGame.cpp
  CDecalObject.cpp
  CGFXMan.cpp
  CGame.cpp
  CGameObject.cpp
  CImageMan.cpp
  CModelObject.cpp
  CMsgQueue.cpp
  CPlayer.cpp
  CSoundMan.cpp
  CStringMan.cpp
  CWinInput.cpp
  CWorld.cpp
)
list(APPEND FRAMEWORK_LIBS scene ui media base)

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
  SOURCES tests/AppTestUtil.cpp tests/GameLoopTest.cpp tests/CommonGameTest.cpp
          tests/ModelObjectTest.cpp
  LIBS framework base_test_support)
