# Scene base, score records, modal window layer and generic dialogs.
list(APPEND FRAMEWORK_SOURCES
  CJumpDlg.cpp
  CMultiPageDlg.cpp
  CNameDlg.cpp
  CSceneConfig.cpp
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

# The modal layer's tests (tests/ModalTestUtil.cpp, MWndManagerTest.cpp, GenericDialogTest.cpp,
# DialogRenderTest.cpp) join the build with the common game layer they run on.
