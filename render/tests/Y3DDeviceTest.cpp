/*
 * Drives the Y3DDevice held by Env() through start-up, device loss and reset, drawing, transforms,
 * gamma and the software cursor. Results are read from three places: the Direct3D device
 * underneath, the copies Y3DDevice keeps of its settings, and the engine log. Device loss is
 * staged with the SrD3D calls, and Present is the step that notices it and resets. Tests change
 * settings on a device reached through Env(), so several end by putting back what they changed; a
 * new test that alters states, options or the cursor should do the same.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d/D3DLayer.h"
#include "render/Y3DCursor.h"
#include "render/Y3DStream.h"
#include "render/tests/RenderDeviceFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Checks the Direct3D states together with the device's own cull number, so it fails if the two
// drift apart. It is called after Init and again after a successful reset, which must end in the
// same states.
void ExpectDefaultStates()
{
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), (DWORD)TRUE);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), (DWORD)TRUE);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)TRUE);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(RenderState(D3DRS_DITHERENABLE), (DWORD)TRUE);
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), (DWORD)FALSE);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), (DWORD)TRUE);
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(0, D3DTSS_MINFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(0, D3DTSS_MIPFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), (DWORD)D3DTOP_MODULATE);
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), (DWORD)D3DTOP_MODULATE);
    // The device numbers its cull modes as Direct3D does: 1 is none, 2 is CW, 3 is CCW.
    EXPECT_EQ(Env().device.m_nCullMode, 3);
}

// A screen-space quad of one colour in a dynamic stream.
void FillQuad(Y3DStream& stream, float x0, float y0, float x1, float y1, D3DCOLOR colour)
{
    // The second colour is the specular one. With fog enabled but no table fog, Direct3D takes the
    // fog factor of screen-space vertices from its alpha, and 0xFF there means no fog, so the quad
    // keeps its exact colour.
    Y3DScreenVertex v[4] = {
        {x0, y0, 0.5f, 1, colour, 0xFF000000, 0, 0},
        {x1, y0, 0.5f, 1, colour, 0xFF000000, 1, 0},
        {x0, y1, 0.5f, 1, colour, 0xFF000000, 0, 1},
        {x1, y1, 0.5f, 1, colour, 0xFF000000, 1, 1},
    };
    // The two triangles share the edge between corners 1 and 2 and wind the same way, so culling
    // would treat both alike.
    static const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(stream.SetVerts(v, 4));
    ASSERT_TRUE(stream.SetIndices(indices, 6));
}

// Takes texture, lighting, depth test and culling out of the picture, so the pixels come from the
// vertex colours. The states stay changed afterwards; the caller has to put them back.
void DrawUnlit(Y3DStream& stream)
{
    Y3DDevice& dev = Env().device;
    dev.ClearTexture(0);
    dev.EnableLighting(false);
    dev.EnableZTest(false);
    dev.SetCullMode(1);
    stream.Bind();
    // Four vertices from vertex 0 and two triangles from index 0, which is exactly what FillQuad
    // stores.
    ASSERT_TRUE(dev.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
}

TEST_F(DeviceTest, InitChoosesTheDesktopFormatAndKeepsTheSurfaces)
{
    const RenderDevice& e = Env();
    // The format is held both by the environment and by the device, and the two must agree.
    EXPECT_EQ(e.format.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(e.format.DepthFormat, D3DFMT_D24X8);
    EXPECT_EQ(dev().m_Format.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(dev().m_Format16, D3DFMT_R5G6B5);
    EXPECT_EQ(dev().m_Format32, D3DFMT_X8R8G8B8);
    EXPECT_EQ(dev().m_BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(dev().m_ColorKeyTexFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(dev().m_AlphaTexFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(dev().m_PresentParams.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(dev().m_bHardwareTL);
    EXPECT_NE(dev().m_pRenderTarget, nullptr);
    EXPECT_NE(dev().m_pDepthStencil, nullptr);
    EXPECT_NE(dev().m_pBackBuffer, nullptr);
    EXPECT_GE(dev().m_Caps.MaxSimultaneousTextures, 2u);
    // Searching for a substring lets other log output surround the line without breaking the test.
    EXPECT_NE(e.initLog.find("Chosen Device Format: BackBuffer [X8R8G8B8], DepthStencil [D24X8]"),
              std::string::npos);
    EXPECT_NE(e.initLog.find("Y3DDevice::Init(), Chosen T&L Device..."), std::string::npos);
    EXPECT_NE(e.initLog.find("Y3DDevice::Init(), Create device 128x96x16"), std::string::npos);
    EXPECT_TRUE(dev().CanMultiplyBlend());
}

TEST_F(DeviceTest, DefaultStatesAfterInit)
{
    ExpectDefaultStates();
    EXPECT_EQ(RenderState(D3DRS_FOGTABLEMODE), (DWORD)D3DFOG_LINEAR);
    EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
    // Fog distances and density are floats, but a render state is a DWORD, so Direct3D takes the
    // bit pattern of the float and not a converted integer.
    EXPECT_EQ(RenderState(D3DRS_FOGSTART), Y3DFloatBits(500.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGEND), Y3DFloatBits(800.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGDENSITY), Y3DFloatBits(1.0f));
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFF202020u);  // the light manager's
    EXPECT_EQ(dev().m_AmbientColor, 0xFF202020u);
    // The ambient colour is kept both packed and as floats: 0x20 is 32, and 32 / 255 is about
    // 0.125.
    EXPECT_FLOAT_EQ(dev().m_AmbientValue.r, 0x20 / 255.0f);
}

// Runs in three stages: set values away from the defaults, lose and reset the device, then sort
// out what came back. Ambient and fog settings survive with the values given here, while cull,
// depth, blend, dither and stage states return to the defaults.
TEST_F(DeviceTest, LostDeviceComesBackWithItsStatesLightsAndStreams)
{
    Y3DDevice& d = dev();
    RenderDevice& e = Env();
    // Must be set before stream.Init, after which m_bDynamic is checked. The option is cleared
    // again at the end of the test.
    g_pY3DRenderOptions->m_bDynamicStream = 1;
    Y3DStream stream;
    ASSERT_TRUE(stream.Init(&d, 2, 4, 6, 0, true, false));
    ASSERT_TRUE(stream.m_bDynamic);
    EXPECT_EQ(d.m_DynamicStreams.GetCount(), 1);
    // The quad covers the left half of the target only, so a later read on each side can tell a
    // drawn quad from a cleared background.
    FillQuad(stream, 0, 0, kDeviceWidth / 2, kDeviceHeight, 0xFFFF0000);

    Y3DLight *on = nullptr, *off = nullptr;
    ASSERT_TRUE(e.lights.CreateDirectoinalLight(0, &on, Y3DVector3(0, 0, 0), Y3DVector3(0, -1, 1),
                                                Y3DColorValue(1, 1, 1, 1),
                                                Y3DColorValue(0, 0, 0, 1),
                                                Y3DColorValue(0, 0, 0, 1)));
    // Index 3 leaves a gap after light 0, so restoring lights by counting up from zero without
    // their indices would be noticed.
    ASSERT_TRUE(e.lights.CreateDirectoinalLight(3, &off, Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0),
                                                Y3DColorValue(0, 1, 0, 1),
                                                Y3DColorValue(0, 0, 0, 1),
                                                Y3DColorValue(0, 0, 0, 1)));
    off->TurnOff();
    e.lights.SetAmbient(0xFF112233);
    // From here to the stage colour operation, the values differ from the ones ExpectDefaultStates
    // wants, so its later pass proves that the reset wrote the defaults again.
    d.SetCullMode(1);
    d.EnableZTest(false);
    d.EnableAlphaBlend(false);
    d.SetSrcBlendFactor(D3DBLEND_ONE);
    d.EnableDither(false);
    d.SetStageColorOp(0, D3DTOP_SELECTARG1);
    // The fog settings also differ from the start-up values, but these are expected to outlive the
    // reset.
    d.EnableTableFog(false);
    d.SetFogColor(0xFF00FF00);
    d.SetFogStart(Y3DFloatBits(10.0f));
    d.SetFogEnd(Y3DFloatBits(20.0f));
    d.SetFogDensity(Y3DFloatBits(0.5f));

    // Loss has two phases. While the device reports DEVICELOST it can't be reset, and Present
    // returns true without logging or releasing anything, so the stream still has its vertex
    // buffer.
    SrD3DForceDeviceLost(d.m_pD3DDevice);
    EXPECT_TRUE(d.Present());  // lost and not yet resettable: nothing happens
    EXPECT_EQ(d.m_pD3DDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_NE(stream.m_pVertexBuffer, nullptr);
    EXPECT_FALSE(EngineLogged("Device Lost"));

    // Moves the device on to the phase where a reset is allowed. The next Present does the reset
    // and still returns true.
    SrD3DEndDeviceLoss(d.m_pD3DDevice);
    EXPECT_TRUE(d.Present());
    EXPECT_TRUE(EngineLogged("Y3DDevice:Present() Device Lost, now try to reset it..."));
    EXPECT_TRUE(EngineLogged("Y3DDevice:Present() Reset Device Succeed."));
    EXPECT_EQ(d.m_pD3DDevice->TestCooperativeLevel(), D3D_OK);
    // These belong to the device's swap chain and must be let go before Reset, so non-null
    // pointers here show that they were fetched again.
    EXPECT_NE(d.m_pRenderTarget, nullptr);
    EXPECT_NE(d.m_pDepthStencil, nullptr);
    EXPECT_NE(d.m_pBackBuffer, nullptr);

    ExpectDefaultStates();
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFF112233u);
    // EnableTableFog(false) lives on as table mode NONE, while D3DRS_FOGENABLE is still TRUE in
    // the default check just above.
    EXPECT_EQ(RenderState(D3DRS_FOGTABLEMODE), (DWORD)D3DFOG_NONE);
    EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFF00FF00u);
    EXPECT_EQ(RenderState(D3DRS_FOGSTART), Y3DFloatBits(10.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGEND), Y3DFloatBits(20.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGDENSITY), Y3DFloatBits(0.5f));
    for (DWORD index : {0u, 3u}) {
        // Starts as FALSE so that a failed GetLightEnable can't pass for an enabled light.
        BOOL enabled = FALSE;
        d.m_pD3DDevice->GetLightEnable(index, &enabled);
        EXPECT_TRUE(enabled) << index;
    }
    D3DLIGHT8 light;
    ASSERT_EQ(d.m_pD3DDevice->GetLight(3, &light), D3D_OK);
    // Green diffuse and a direction along +x mark this as the second light, so its parameters came
    // back under its own index.
    EXPECT_EQ(light.Diffuse.g, 1);
    EXPECT_EQ(light.Direction.x, 1);
    // The light was turned off before the loss, yet restoring the lights switches it on, and its
    // own flag says so too.
    EXPECT_TRUE(off->m_bOn);

    // The dynamic stream was rebuilt from its copy: it draws the same quad.
    ASSERT_NE(stream.m_pVertexBuffer, nullptr);
    ASSERT_NE(stream.m_pIndexBuffer, nullptr);
    // Clearing the colour alone is enough, because DrawUnlit turns the depth test off.
    d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    DrawUnlit(stream);
    std::vector<uint32_t> px = ReadBack();
    // Default alpha blending is active, but alpha 0xFF gives source times 1 plus target times 0,
    // so the red arrives unchanged. x = 10 lies inside the left half and x = 100 outside it.
    EXPECT_EQ(PixelAt(px, 10, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, 100, 50), 0xFF000000u);

    // Release must also take the stream off the device's list, or a later reset would try to
    // rebuild a stream that is gone.
    stream.Release();
    EXPECT_EQ(d.m_DynamicStreams.GetCount(), 0);
    e.lights.ReleaseLight(&on);
    e.lights.ReleaseLight(&off);
    // Puts back the ambient colour that DefaultStatesAfterInit expects, then the render states
    // that DrawUnlit changed.
    e.lights.SetAmbient(0xFF202020);
    d.SetDefaultStates();
    g_pY3DRenderOptions->m_bDynamicStream = 0;
}

// After RestoreDesktopDisplayMode the device counts as inactive, and both Present and
// ResetLostDevice report success without attempting a reset. The device stays at DEVICENOTRESET
// until the display mode is restored.
TEST_F(DeviceTest, NoResetWhileInactive)
{
    Y3DDevice& d = dev();
    ASSERT_TRUE(d.RestoreDesktopDisplayMode());
    EXPECT_TRUE(d.m_bInactive);
    SrD3DForceDeviceLost(d.m_pD3DDevice);
    // Ending the loss at once makes the device resettable, which leaves m_bInactive as the one
    // thing holding the reset back.
    SrD3DEndDeviceLoss(d.m_pD3DDevice);
    EXPECT_TRUE(d.Present());
    EXPECT_TRUE(d.ResetLostDevice(false));
    EXPECT_EQ(d.m_pD3DDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_FALSE(EngineLogged("reset it"));

    ASSERT_TRUE(d.RestoreCurrentDisplayMode());
    EXPECT_FALSE(d.m_bInactive);
    EXPECT_TRUE(d.Present());
    EXPECT_EQ(d.m_pD3DDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_TRUE(EngineLogged("Y3DDevice:Present() Reset Device Succeed."));
}

// A failed reset leaves no surface pointer behind, so the next attempt and Release free each
// surface once.
TEST_F(DeviceTest, FailedResetForgetsItsSurfaces)
{
    Y3DDevice& d = dev();
    IDirect3DTexture8* held = nullptr;  // a default-pool resource makes Reset fail
    ASSERT_EQ(d.m_pD3DDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &held),
              D3D_OK);
    SrD3DForceDeviceLost(d.m_pD3DDevice);
    SrD3DEndDeviceLoss(d.m_pD3DDevice);
    // Present returns true even though the reset failed, whereas ResetLostDevice below returns
    // false for the same failure. A caller that needs to know must ask the latter or read the log.
    EXPECT_TRUE(d.Present());
    EXPECT_TRUE(EngineLogged("Y3DDevice:Present() Reset Device Failure!"));
    EXPECT_EQ(d.m_pRenderTarget, nullptr);
    EXPECT_EQ(d.m_pDepthStencil, nullptr);
    EXPECT_EQ(d.m_pBackBuffer, nullptr);
    EXPECT_FALSE(d.ResetLostDevice(false));
    EXPECT_TRUE(d.Present());  // tries again, still held

    // Drops the texture that blocked Reset, so the next Present can succeed.
    held->Release();
    // Emptied so that the success line found below can come only from the Present that follows.
    ClearEngineLog();
    EXPECT_TRUE(d.Present());
    EXPECT_TRUE(EngineLogged("Y3DDevice:Present() Reset Device Succeed."));
    EXPECT_NE(d.m_pRenderTarget, nullptr);
    EXPECT_NE(d.m_pBackBuffer, nullptr);
    EXPECT_EQ(d.m_pD3DDevice->TestCooperativeLevel(), D3D_OK);
    ExpectDefaultStates();
}

TEST_F(DeviceTest, CullFillAndMaterialSides)
{
    Y3DDevice& d = dev();
    // The modes run from 1 to 3, so 0 and 4 are the nearest values outside. A refused call must
    // leave the stored mode and the Direct3D state as they were.
    for (int bad : {0, 4, -1}) {
        EXPECT_FALSE(d.SetCullMode(bad)) << bad;
        EXPECT_FALSE(d.SetFillMode(bad)) << bad;
    }
    EXPECT_EQ(d.m_nCullMode, 3);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_TRUE(d.SetFillMode(2));
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), (DWORD)D3DFILL_WIREFRAME);
    EXPECT_TRUE(d.SetFillMode(3));

    D3DMATERIAL8 m = {};
    // Mode 2 differs from the default 3, so the CW seen at the end can only come from the stored
    // mode. A two-sided material sets CULL_NONE in Direct3D but leaves m_nCullMode alone, and the
    // next one-sided material restores culling from that number.
    EXPECT_TRUE(d.SetCullMode(2));
    EXPECT_TRUE(d.ApplyMaterial(&m, true));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);
    EXPECT_EQ(d.m_nCullMode, 2);
    EXPECT_TRUE(d.ApplyMaterial(&m, false));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CW);
    d.SetCullMode(3);
}

TEST_F(DeviceTest, MipFilterFollowsTheOption)
{
    Y3DDevice& d = dev();
    // With the option off, a linear request still reaches the mag and min filters, but the mip
    // filter gets POINT. With it on, all three are linear. The option is left on, as
    // ExpectDefaultStates wants a linear mip filter on stage 0.
    g_pY3DRenderOptions->m_bMipFilter = 0;
    d.SetStageFilter(1, D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(1, D3DTSS_MAGFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(1, D3DTSS_MINFILTER), (DWORD)D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(1, D3DTSS_MIPFILTER), (DWORD)D3DTEXF_POINT);
    g_pY3DRenderOptions->m_bMipFilter = 1;
    d.SetStageFilter(1, D3DTEXF_LINEAR);
    EXPECT_EQ(StageState(1, D3DTSS_MIPFILTER), (DWORD)D3DTEXF_LINEAR);
    d.SetStageFilter(1, D3DTEXF_POINT);
}

// A Present that fails for another reason than device loss is logged and reported, and the
// device presents again afterwards; device loss is no failure.
TEST_F(DeviceTest, FailedPresentIsLoggedAndReported)
{
    Y3DDevice& d = dev();
    ClearEngineLog();
    SrD3DFailNextPresent(d.m_pD3DDevice, D3DERR_DRIVERINTERNALERROR);
    EXPECT_FALSE(d.Present());
    EXPECT_TRUE(EngineLogged("Y3DDevice: Present Failure!"));
    // The log still holds the failure from above; without this the final check would find it.
    ClearEngineLog();
    EXPECT_TRUE(d.Present());
    SrD3DFailNextPresent(d.m_pD3DDevice, D3DERR_DEVICELOST);
    EXPECT_TRUE(d.Present());
    EXPECT_FALSE(EngineLogged("Present Failure"));
}

// A clear Direct3D refuses (the depth buffer asked for while the target has none) is logged
// and reported.
TEST_F(DeviceTest, RefusedClearIsLoggedAndReported)
{
    Y3DDevice& d = dev();
    ClearEngineLog();
    // Goes straight to Direct3D, so the device's own surface pointers are untouched and
    // RestoreRenderTarget can bind them again.
    ASSERT_EQ(d3d()->SetRenderTarget(d.m_pRenderTarget, nullptr), D3D_OK);
    EXPECT_FALSE(d.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    EXPECT_TRUE(EngineLogged("Y3DDevice: Clear() Failure!"));
    // Without the depth flag the same target clears, so it was the missing depth buffer that
    // caused the refusal.
    EXPECT_TRUE(d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
    ASSERT_TRUE(d.RestoreRenderTarget());
    EXPECT_TRUE(d.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
}

TEST_F(DeviceTest, DrawCallsCountWhatTheyDraw)
{
    Y3DDevice& d = dev();
    // A stale number shows that BeginScene sets the counters to zero.
    d.m_dwVertexCount = 99;
    ASSERT_TRUE(d.BeginScene());
    EXPECT_EQ(d.m_dwVertexCount, 0u);
    EXPECT_EQ(d.m_dwPrimitiveCount, 0u);
    EXPECT_EQ(d.m_dwDrawCallCount, 0u);

    Y3DScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {10, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {0, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    WORD idx[6] = {0, 1, 2, 2, 1, 3};
    // The UP calls bring their own vertices and no stream is bound here, so the vertex format has
    // to be set by hand.
    d.m_pD3DDevice->SetVertexShader(Y3DFVF_SCREENVERTEX);
    uint32_t profile = Env().engine.m_ProfileTotal[Y3DPROFILE_DRAWINDEXEDPRIMITIVE];
    ASSERT_TRUE(d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]));
    ASSERT_TRUE(d.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v,
                                         sizeof v[0]));
    // The strip is counted as three vertices per triangle, 2 * 3 = 6, although it holds only four.
    // The indexed call adds the vertex count it was given, 4, for a total of 10.
    EXPECT_EQ(d.m_dwVertexCount, 6u + 4u);
    EXPECT_EQ(d.m_dwPrimitiveCount, 4u);
    EXPECT_EQ(d.m_dwDrawCallCount, 2u);
    EXPECT_NE(Env().engine.m_ProfileTotal[Y3DPROFILE_DRAWINDEXEDPRIMITIVE], profile);

    // Nothing to draw: nothing called, nothing counted.
    SrD3DEnableTrace(d.m_pD3DDevice, true);
    // Throws away whatever was recorded so far, so the trace checked below covers just the three
    // empty draws.
    SrD3DTakeTrace(d.m_pD3DDevice);
    EXPECT_TRUE(d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, v, sizeof v[0]));
    EXPECT_TRUE(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 0));
    EXPECT_TRUE(d.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 0, idx, D3DFMT_INDEX16, v, 32));
    EXPECT_TRUE(SrD3DTakeTrace(d.m_pD3DDevice).empty());
    SrD3DEnableTrace(d.m_pD3DDevice, false);

    // A refused draw is logged and not counted.
    EXPECT_FALSE(d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof v[0]));
    EXPECT_TRUE(EngineLogged("Y3DDevice::DrawPrimitiveUP() Fail"));
    EXPECT_EQ(d.m_dwDrawCallCount, 2u);

    // The scene opened at the top is still open, so a second begin is refused. It doesn't close
    // the first one: EndScene then works once and fails after that.
    EXPECT_FALSE(d.BeginScene());
    // Log text is matched letter for letter, so the spelling here has to follow the message in the
    // device.
    EXPECT_TRUE(EngineLogged("Y3DDevcie BeginScene Failure!"));
    ASSERT_TRUE(d.EndScene());
    EXPECT_FALSE(d.EndScene());
    EXPECT_TRUE(EngineLogged("Y3DDevcie EndScene Failure!"));
}

TEST_F(DeviceTest, TransformsKeepTheirCopies)
{
    Y3DDevice& d = dev();
    Y3DMatrix4 world = Mat4Translation(1, 2, 3);
    Y3DMatrix4 view = Mat4RotationY(0.5f);
    ASSERT_TRUE(d.SetWorldTransform(&world));
    ASSERT_TRUE(d.SetViewTransform(&view));
    ASSERT_TRUE(d.SetTextureMatrix(1, &world));
    // Translation sits in the fourth row, so moving by (1, 2, 3) gives _41 = 1, _42 = 2 and _43 =
    // 3. The checks here and below pick different elements to cover the stored copies and what
    // Direct3D received.
    EXPECT_EQ(d.m_matWorld._42, 2);
    EXPECT_EQ(d.m_matView._13, view._13);
    D3DMATRIX got;
    d.m_pD3DDevice->GetTransform(D3DTS_WORLD, &got);
    EXPECT_EQ(got._43, 3);
    d.m_pD3DDevice->GetTransform(D3DTS_TEXTURE1, &got);
    EXPECT_EQ(got._41, 1);
    Y3DMatrix4 identity = Mat4Identity();
    d.SetWorldTransform(&identity);
    d.SetViewTransform(&identity);
    d.SetTextureMatrix(1, &identity);
}

TEST_F(DeviceTest, GammaRamps)
{
    Y3DDevice& d = dev();
    RenderDevice& e = Env();
    // The desktop ramp was saved at Init from the display.
    EXPECT_EQ(d.m_DesktopGamma[0][10], 2000);
    D3DGAMMARAMP ramp;
    ASSERT_TRUE(d.SetGammaPercent(50));
    d.m_pD3DDevice->GetGammaRamp(&ramp);
    // Entry i is i * 255 * percent / 100, with the fraction dropped. At 50 percent entry 1 is
    // 127.5, stored as 127, and entry 255 is 65025 / 2, stored as 32512.
    EXPECT_EQ(ramp.red[1], 127);
    EXPECT_EQ(ramp.green[255], 32512);
    EXPECT_EQ(ramp.blue[128], 16320);
    ASSERT_TRUE(d.SetGammaPercent(300));
    d.m_pD3DDevice->GetGammaRamp(&ramp);
    // At 300 percent entry 85 gives 85 * 255 * 3 = 65025, which still fits in 16 bits. Entry 86
    // would be 65790 and is held at 65535 instead of wrapping round.
    EXPECT_EQ(ramp.red[85], 65025);
    EXPECT_EQ(ramp.red[86], 65535);
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(d.m_nGammaPercent, 300);

    // Through the display's ramp in GDI mode, and the desktop's back on deactivation.
    d.m_bGDIMode = 1;
    int sets = e.gamma.m_nSets;
    ASSERT_TRUE(d.SetGammaPercent(100));
    EXPECT_EQ(e.gamma.m_nSets, sets + 1);
    EXPECT_EQ(e.gamma.m_Ramp[0][255], 65025);
    EXPECT_EQ(e.gamma.m_Ramp[2][1], 255);
    d.m_Format.Windowed = true;  // no display-mode change in this test
    ASSERT_TRUE(d.RestoreDesktopDisplayMode());
    // This display ramp rises by 200 an entry, which also explains the 2000 at entry 10 above.
    // Reactivation then brings back the 100 percent ramp, 255 * 255 = 65025.
    EXPECT_EQ(e.gamma.m_Ramp[0][255], 255 * 200);
    ASSERT_TRUE(d.RestoreCurrentDisplayMode());
    EXPECT_EQ(e.gamma.m_Ramp[0][255], 65025);
    d.m_bGDIMode = 0;
    // With GDI mode off again, this sets the Direct3D ramp, last checked at 300 percent, back to
    // 100.
    d.SetGammaPercent(100);
}

// Records the frames it is asked to select and how often it is drawn, and reports success without
// drawing anything, so the cursor logic can be tested without images.
class CountingCursor : public Y3DCursor {
public:
    bool SelectFrame(int frame) override
    {
        frames.push_back(frame);
        return true;
    }
    bool DrawAt(int, int) override
    {
        draws++;
        return true;
    }
    std::vector<int> frames;
    int draws = 0;
};

TEST_F(DeviceTest, SoftwareCursorDrawsAtEndScene)
{
    Y3DDevice& d = dev();
    CountingCursor cursor;
    cursor.Init(&d, Env().window, 3);
    d.m_pCursor = &cursor;
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(d.BeginScene());
        ASSERT_TRUE(d.EndScene());
    }
    EXPECT_TRUE(cursor.frames.empty());  // not shown
    d.m_nCursorShown = 1;
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(d.BeginScene());
        ASSERT_TRUE(d.EndScene());
    }
    // The frame count of 3 makes the fourth scene wrap to frame 0. Starting at 0 also shows that
    // the four hidden scenes before didn't advance the animation.
    EXPECT_EQ(cursor.frames, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(cursor.draws, 4);

    CountingCursor still;
    // A frame count of 0 stands for a cursor that doesn't animate: frame 0 is selected for every
    // scene.
    still.Init(&d, Env().window, 0);
    d.m_pCursor = &still;
    ASSERT_TRUE(d.BeginScene());
    ASSERT_TRUE(d.EndScene());
    ASSERT_TRUE(d.BeginScene());
    ASSERT_TRUE(d.EndScene());
    EXPECT_EQ(still.frames, (std::vector<int>{0, 0}));
    // Both cursors are locals, so the device must forget the pointer before they are destroyed.
    d.m_pCursor = nullptr;
    d.m_nCursorShown = 0;
}

}  // namespace
