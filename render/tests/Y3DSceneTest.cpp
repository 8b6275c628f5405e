// Drawing through the whole front end: a lit, textured quad seen by the camera through the
// viewport, and the motion-blur target drawn over the back buffer.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/core/Paths.h"
#include "render/Y3DCamera.h"
#include "render/Y3DMaterial.h"
#include "render/Y3DRenderTarget.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderDeviceFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Unlike any texel colour at half brightness, so a probe can tell the background even from the
// blue part of the quad.
const uint32_t kClear = 0xFF000040;

TEST_F(DeviceTest, LitTexturedQuadThroughCameraAndViewport)
{
    RenderDevice& e = Env();
    Y3DDevice& d = dev();
    CreateDirectory("Textures", nullptr);
    // The texels run in reading order: red and green on top, blue and white below.
    WriteBytes("Textures/Checker.bmp",
               PatternBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    Y3DTexture* checker = nullptr;
    ASSERT_TRUE(e.textures.LoadTextureFromFile("Textures\\Checker.bmp", &checker, 0));
    ASSERT_NE(checker->m_pD3DTexture, nullptr);

    Y3DCamera camera;
    // A vertical field of view of 90 degrees makes the visible half-height at distance z equal to
    // z, which the probe positions below rest on.
    ASSERT_TRUE(camera.Init(&d, std::numbers::pi_v<float> / 2, 1, 100,
                            (float)kDeviceWidth / kDeviceHeight));
    camera.m_vPosition = Y3DVector3(0, 0, 0);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));

    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(d.CreateViewport(&viewport, 0, 0, kDeviceWidth, kDeviceHeight, 0, 1, true, true,
                                 kClear));
    viewport->SetCamera(&camera);
    ASSERT_TRUE(viewport->Active());
    EXPECT_EQ(e.engine.m_pActiveViewport, viewport);
    EXPECT_EQ(e.engine.m_pActiveCamera, &camera);
    D3DVIEWPORT8 set;
    d.m_pD3DDevice->GetViewport(&set);
    EXPECT_EQ(set.Width, (DWORD)kDeviceWidth);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);

    // Half-bright white light straight along the view; no ambient.
    Y3DLight* light = nullptr;
    // The direction is opposite to the quad's normals, so the diffuse term is at its full 0.5 and
    // a texel channel of 0xFF shows as 0x80.
    ASSERT_TRUE(e.lights.CreateDirectoinalLight(1, &light, Y3DVector3(0, 0, 0),
                                                Y3DVector3(0, 0, 1),
                                                Y3DColorValue(0.5f, 0.5f, 0.5f, 1),
                                                Y3DColorValue(0, 0, 0, 1),
                                                Y3DColorValue(0, 0, 0, 1)));
    e.lights.SetAmbient(0xFF000000);
    Y3DMaterial material;
    material.Init(&d);

    // A quad facing the camera at z = 10, 10 units wide.
    Y3DStream quad;
    ASSERT_TRUE(quad.Init(&d, 0, 4, 6, 0, false, false));
    Y3DVertex v[4] = {{-5, 5, 10, 0, 0, -1, 0, 0},
                      {5, 5, 10, 0, 0, -1, 1, 0},
                      {-5, -5, 10, 0, 0, -1, 0, 1},
                      {5, -5, 10, 0, 0, -1, 1, 1}};
    // Both triangles run clockwise as the camera sees them. With D3DCULL_CCW set, the reverse
    // order would make the quad vanish.
    WORD idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(quad.SetVerts(v, 4));
    ASSERT_TRUE(quad.SetIndices(idx, 6));

    ASSERT_TRUE(d.BeginScene());
    ASSERT_TRUE(viewport->Clear());
    Y3DMatrix4 identity = Mat4Identity();
    d.SetWorldTransform(&identity);
    d.EnableLighting(true);
    d.EnableAlphaBlend(false);
    // Point sampling keeps the four texels as flat squares; linear filtering would blend them and
    // shift the probed colours.
    d.SetStageFilter(0, D3DTEXF_POINT);
    material.Bind();
    checker->Bind(0);
    quad.Bind();
    ASSERT_TRUE(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
    ASSERT_TRUE(d.EndScene());
    EXPECT_EQ(d.m_dwPrimitiveCount, 2u);

    std::vector<uint32_t> px = ReadBack();
    ASSERT_EQ(px.size(), (size_t)kDeviceWidth * kDeviceHeight);
    // The quad spans x 40..88 and y 24..72; each texel shows at half brightness.
    struct Probe {
        // At z = 10 the edge at 5 lies at 0.5 of the half-height: 0.5 * 48 = 24 rows from the
        // centre row 48. Across, 0.5 / (4 / 3) * 64 is again 24, around column 64. The first four
        // probes hit the middle of a texel, such as (40 + 64) / 2 = 52; the last two lie 2 pixels
        // outside an edge.
        int x, y;
        uint32_t colour;
    } probes[] = {{52, 36, 0xFF800000}, {76, 36, 0xFF008000}, {52, 60, 0xFF000080},
                  {76, 60, 0xFF808080}, {10, 10, kClear},     {100, 80, kClear},
                  {38, 48, kClear},     {64, 22, kClear}};
    for (const Probe& p : probes)
        EXPECT_LE(ColourDiff(PixelAt(px, p.x, p.y), p.colour), 3)
                << p.x << "," << p.y << ": " << std::hex << PixelAt(px, p.x, p.y);

    // The viewport puts the corners where the picture has them.
    Y3DVector3 corner(-5, 5, 10), screen;
    // The result is false here although the corner is visible and screen is filled in, so it must
    // not be read as a failed conversion.
    EXPECT_FALSE(viewport->WorldToScreen(&corner, &screen));
    EXPECT_NEAR(screen.x, 40, 1e-3);
    EXPECT_NEAR(screen.y, 24, 1e-3);
    EXPECT_NE(PixelAt(px, 41, 25), kClear);
    EXPECT_EQ(PixelAt(px, 39, 23), kClear);

    ASSERT_TRUE(d.Present());
    quad.Release();
    e.lights.ReleaseLight(&light);
    e.lights.SetAmbient(0xFF202020);
    e.textures.ReleaseTexture(&checker);
    delete viewport;
    // The engine holds plain pointers, which would otherwise still name the deleted viewport and
    // the local camera.
    e.engine.m_pActiveViewport = nullptr;
    e.engine.m_pActiveCamera = nullptr;
    d.SetDefaultStates();
}

TEST_F(DeviceTest, MotionBlurTargetDrawsOverTheBackBuffer)
{
    RenderDevice& e = Env();
    Y3DDevice& d = dev();
    g_pY3DRenderOptions->m_bDynamicStream = 1;
    Y3DRenderTarget target;
    // Init takes a pointer, so it gets a copy and cannot alter the device's own format.
    Y3DDeviceFormat params = d.m_Format;
    ASSERT_TRUE(target.Init(&d, &params, true, false));
    ASSERT_NE(target.m_pRenderSurface, nullptr);
    ASSERT_NE(target.m_pColorTexture, nullptr);
    EXPECT_EQ(target.m_pDepthSurface, nullptr);

    ASSERT_TRUE(d.SetRenderTarget(&target));
    // Only colour is cleared, as this target has no depth surface; the back buffer below has both
    // cleared.
    d.Clear(D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
    ASSERT_TRUE(d.RestoreRenderTarget());
    d.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    // Alpha 128 mixes the green over black: 255 * 128 / 255 = 128, so the centre becomes
    // 0xFF008000.
    e.engine.m_nMotionBlurAlpha = 128;
    d.EnableLighting(false);
    d.SetCullMode(1);
    ASSERT_TRUE(d.BeginScene());
    ASSERT_TRUE(target.PresentToBack(0, 0, 0));
    ASSERT_TRUE(d.EndScene());
    std::vector<uint32_t> px = ReadBack();
    ASSERT_EQ(px.size(), (size_t)kDeviceWidth * kDeviceHeight);
    uint32_t centre = PixelAt(px, 64, 48);
    EXPECT_LE(ColourDiff(centre, 0xFF008000), 2) << std::hex << centre;
    // PresentToBack must leave the depth test and linear filtering on for whatever is drawn next.
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), (DWORD)TRUE);
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_TRUE(target.Release());
    // After Release the device's list must hold no stream of the target, or it would keep a
    // pointer to a dead object.
    EXPECT_EQ(d.m_DynamicStreams.GetCount(), 0);
    g_pY3DRenderOptions->m_bDynamicStream = 0;
    d.SetDefaultStates();
    d.EnableLighting(true);
}

}  // namespace
