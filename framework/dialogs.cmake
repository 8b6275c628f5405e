# Scene base, score records, modal window layer and generic dialogs.
list(APPEND FRAMEWORK_SOURCES
  CScoreRecorder.cpp
)

sr_test(framework_dialogs_tests
  SOURCES tests/CScoreRecorderTest.cpp
  LIBS framework base_test_support)
