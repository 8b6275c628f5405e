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
list(APPEND FRAMEWORK_LIBS scene ui media base)

# The common game layer makes the dialogs' window manager, so it joins the build with it; the
# effect manager joins with the engine's.
set(SR_COMMON_GAME OFF)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/MWndManager.cpp)
  set(SR_COMMON_GAME ON)
  list(APPEND FRAMEWORK_SOURCES CCommonGame.cpp)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/scene/Y3DGFXMan.cpp)
  list(APPEND FRAMEWORK_SOURCES CGFXMan.cpp)
endif()
# Model objects join with the engine's model cache.
set(SR_MODEL_OBJECT OFF)
if(EXISTS ${CMAKE_SOURCE_DIR}/scene/Y3DModelMan.cpp)
  set(SR_MODEL_OBJECT ON)
  list(APPEND FRAMEWORK_SOURCES CModelObject.cpp)
endif()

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
set(FRAMEWORK_GAME_TESTS tests/AppTestUtil.cpp tests/GameLoopTest.cpp)
if(SR_COMMON_GAME)
  list(APPEND FRAMEWORK_GAME_TESTS tests/CommonGameTest.cpp)
  if(SR_MODEL_OBJECT)
    list(APPEND FRAMEWORK_GAME_TESTS tests/ModelObjectTest.cpp)
  endif()
endif()
sr_test(framework_game_tests
  SOURCES ${FRAMEWORK_GAME_TESTS}
  LIBS framework base_test_support)
