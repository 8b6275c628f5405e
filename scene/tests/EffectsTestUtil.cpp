/*
 * Gives each effects test the same starting state on top of the 2D fixture. SetUp makes the
 * texture, camera and viewport before the effect manager, then lends the manager to the engine in
 * Env2D by pointer. TearDown has to clear such pointers, as the fixture's members go away with the
 * test.
 */
#include "scene/tests/EffectsTestUtil.h"

#include <cstring>
#include <numbers>

#include "platform/core/Paths.h"
#include "render/Y3DRenderOptions.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DRand.h"

void WriteGfxFile(const std::string& name, const std::string& text)
{
    WriteTestFile("Gfx\\" + name, text);
}

void WriteDotTexture()
{
    std::vector<uint32_t> px(16 * 16, 0xFFFFFFFF);
    WriteTestFile("Gfx\\Textures\\dot.tga", Tga32(16, 16, px));
}

void EffectsTest::SetUp()
{
    Render2DTest::SetUp();
    g_Y3DRunMode = 0;
    Y3DRandReset();
    WriteDotTexture();
    ASSERT_TRUE(camera.Init(&dev(), std::numbers::pi_v<float> / 2, 1, 100,
                            (float)kScreenWidth / kScreenHeight));
    camera.m_vPosition = Y3DVector3(0, 0, 0);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    D3DVIEWPORT8 vp = {0, 0, (DWORD)kScreenWidth, (DWORD)kScreenHeight, 0, 1};
    ASSERT_TRUE(viewport.Init(&dev(), &vp, true, true, 0xFF000000));
    viewport.SetCamera(&camera);
    ASSERT_TRUE(viewport.Active());
    // A list left by an earlier test would otherwise still be there when the manager starts.
    DeleteFile("Gfx\\gfxlist.txt");
    ASSERT_TRUE(gfxMan.Init(&dev()));
    Env2D().engine.m_pY3DGFXMan = &gfxMan;
}

void EffectsTest::TearDown()
{
    gfxMan.Release();
    Env2D().engine.m_pY3DGFXMan = nullptr;
    Env2D().engine.m_pActiveViewport = nullptr;
    Env2D().engine.m_pActiveCamera = nullptr;
    // Starts the collector afresh, so nothing gathered here reaches the next test.
    Env2D().collector.Release();
    Env2D().collector.Init(&dev());
    g_Y3DRunMode = -1;
    Render2DTest::TearDown();
}

