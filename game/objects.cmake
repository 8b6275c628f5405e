# The gun post, the input translator, bullets and hits, the scene's objects and spawning.
list(APPEND GAME_SOURCES
  CSRBullet.cpp
  CSRGift.cpp
  CSRHud.cpp
  CSRObject.cpp
  CSRPlane.cpp
  CSRPlayer.cpp
  CSRPuppy.cpp
  CSRSpawn.cpp
  CSRTranslator.cpp
  CSRWolf.cpp
  GameDialogs.cpp
)
sr_test(game_objects_tests
  SOURCES tests/GameObjectsTest.cpp tests/SpawnTest.cpp
          ${CMAKE_SOURCE_DIR}/framework/tests/AppTestUtil.cpp
  LIBS game base_test_support)
sr_test(game_object_sound_tests
  SOURCES tests/ObjectSoundTest.cpp ${CMAKE_SOURCE_DIR}/framework/tests/AppTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/media/tests/MediaTestUtil.cpp
  LIBS game base_test_support)
sr_test(game_statistic_render_tests
  SOURCES tests/StatisticRenderTest.cpp tests/HudRenderTest.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/Render2DFixture.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
  LIBS game base_test_support)
sr_test(game_dialog_tests
  SOURCES tests/GameDialogsTest.cpp ${CMAKE_SOURCE_DIR}/framework/tests/ModalTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/media/tests/MediaTestUtil.cpp
  LIBS game base_test_support)
