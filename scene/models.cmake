# Meshes, frames, models with their actions and events, the caches and the mesh sorter.
list(APPEND SCENE_SOURCES
  Y3DFrame.cpp
  Y3DInstancePool.cpp
  Y3DMesh.cpp
  Y3DMeshSorter.cpp
  Y3DModel.cpp
  Y3DModelAction.cpp
  Y3DModelEvents.cpp
  Y3DModelFileUtil.cpp
  Y3DModelMan.cpp
  Y3DMoxMan.cpp
)

sr_test(scene_model_tests
  SOURCES ../render/tests/RenderTestUtil.cpp ../render/tests/RenderDeviceFixture.cpp
          tests/ModelTestUtil.cpp tests/Y3DMeshTest.cpp tests/Y3DFrameTest.cpp
          tests/Y3DModelTest.cpp tests/Y3DModelDrawTest.cpp
  LIBS scene)
