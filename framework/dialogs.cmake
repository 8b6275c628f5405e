# Scene base, score records, modal window layer and generic dialogs.
list(APPEND FRAMEWORK_SOURCES
  CCommonScene.cpp
  CJumpDlg.cpp
  CMultiPageDlg.cpp
  CNameDlg.cpp
  CSceneConfig.cpp
  CSceneRenderObject.cpp
  CScoreBoard.cpp
  CScoreRecorder.cpp
  CSplashDlg.cpp
  MWindow.cpp
  MWndManager.cpp
)
list(APPEND FRAMEWORK_LIBS ui scene)

sr_test(framework_dialogs_tests
  SOURCES tests/CSceneConfigTest.cpp tests/CScoreRecorderTest.cpp
  LIBS framework base_test_support)

# The modal layer's tests run on the common game layer.
sr_test(framework_modal_tests
  SOURCES tests/ModalTestUtil.cpp tests/MWndManagerTest.cpp tests/GenericDialogTest.cpp
  LIBS framework base_test_support)

sr_test(framework_dialog_render_tests
  SOURCES tests/ModalTestUtil.cpp tests/DialogRenderTest.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/Render2DFixture.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
  LIBS framework base_test_support)

sr_test(framework_scene_tests
  SOURCES tests/CCommonSceneTest.cpp
          ${CMAKE_SOURCE_DIR}/scene/tests/EngineFixture.cpp
          ${CMAKE_SOURCE_DIR}/scene/tests/ModelTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderDeviceFixture.cpp
  LIBS framework base_test_support espwriter)
if(TARGET framework_scene_tests)
  # The scene tests make an import run out of memory part-way through their own realloc.
  target_link_options(framework_scene_tests PRIVATE -Wl,--wrap=realloc)
endif()
