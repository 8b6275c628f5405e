# Static scene, sky, world, scenery and the engine object.
list(APPEND SCENE_SOURCES
  Y3DEngine.cpp
  Y3DPlants.cpp
  Y3DScene.cpp
  Y3DSky.cpp
  Y3DSun.cpp
  Y3DTerrain.cpp
  Y3DWorld.cpp
)

sr_test(scene_world_tests
  SOURCES tests/EngineFixture.cpp ${CMAKE_SOURCE_DIR}/render/tests/RenderTestUtil.cpp
          tests/Y3DEngineTest.cpp tests/Y3DSkyTest.cpp tests/Y3DSceneTest.cpp
          tests/Y3DPlantsTest.cpp tests/Y3DSunTest.cpp tests/Y3DTerrainTest.cpp
          tests/Y3DWorldTest.cpp tests/ModelTestUtil.cpp
          ${CMAKE_SOURCE_DIR}/render/tests/RenderDeviceFixture.cpp
  LIBS scene espwriter)
