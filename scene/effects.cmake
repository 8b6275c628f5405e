# Graphics effects, the effect manager, particle systems, sprays, particle arrays, billboards,
# super decals and the models' events and traces.
list(APPEND SCENE_SOURCES
  Y3DBillBoard.cpp
  Y3DGFXMan.cpp
  Y3DGfxModelLinks.cpp
  Y3DGfxText.cpp
  Y3DGraphicsFX.cpp
  Y3DModelTrace.cpp
  Y3DPArray.cpp
  Y3DParticleModels.cpp
  Y3DParticleRender.cpp
  Y3DParticleSystem.cpp
  Y3DRand.cpp
  Y3DSuperDecal.cpp
  Y3DSuperSpray.cpp
)

sr_test(scene_effects_tests
  SOURCES ../render/tests/RenderTestUtil.cpp ../render/tests/Render2DFixture.cpp
          tests/EffectsTestUtil.cpp tests/GfxTestText.cpp tests/Y3DParticleTest.cpp
          tests/Y3DBillBoardTest.cpp tests/Y3DGraphicsFXTest.cpp tests/Y3DEffectDrawTest.cpp
  LIBS scene)

sr_test(scene_model_effects_tests
  SOURCES ../render/tests/RenderTestUtil.cpp ../render/tests/RenderDeviceFixture.cpp
          tests/ModelTestUtil.cpp tests/GfxTestText.cpp tests/Y3DModelEffectsTest.cpp
  LIBS scene)

sr_test(scene_effects_world_tests
  SOURCES tests/EngineFixture.cpp ../render/tests/RenderTestUtil.cpp
          ../render/tests/RenderDeviceFixture.cpp tests/ModelTestUtil.cpp tests/GfxTestText.cpp
          tests/Y3DEffectsWorldTest.cpp
  LIBS scene espwriter)
