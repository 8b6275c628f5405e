# Scene base, score records, modal window layer and generic dialogs.
list(APPEND FRAMEWORK_SOURCES
  CSceneConfig.cpp
  CScoreRecorder.cpp
)

sr_test(framework_dialogs_tests
  SOURCES tests/CSceneConfigTest.cpp tests/CScoreRecorderTest.cpp
  LIBS framework base_test_support)
