// The device itself: adapter checks, clears, presentation, loss and reset, counters and trace.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/core/Time.h"
#include "platform/d3d/tests/D3DTestDevice.h"
#include "platform/win/GammaBackend.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/WindowScale.h"
#include "platform/win/tests/OtherClient.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Accepted and refused combinations are mixed on purpose of the check: a layer that said yes to
// everything, or no to everything, fails here. The reference device, a 16-bit back buffer under a
// 32-bit display mode and palettized textures are among the refused ones.
TEST(D3DAdapter, ChecksFormatsTheLayerCanDraw)
{
    IDirect3D8* d3d = TestD3D();
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D24X8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_DXT5),
              D3D_OK);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8),
        D3DERR_NOTAVAILABLE);
    EXPECT_EQ(
        d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16),
        D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    // The mode depends on the machine that runs the test, so only its bounds are checked: a width
    // above zero and one of the two display formats accepted above.
    EXPECT_GT(mode.Width, 0u);
    EXPECT_TRUE(mode.Format == D3DFMT_X8R8G8B8 || mode.Format == D3DFMT_R5G6B5);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Eight matches the stages 0 to 7 that the device takes; RefusesBadCalls checks that stage 8
    // is turned down.
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE);
    // These two factors are the usual ways to multiply the target by the drawn colour: DESTCOLOR
    // as the source factor with ZERO for the destination, or ZERO for the source with SRCCOLOR as
    // the destination factor.
    EXPECT_TRUE(caps.SrcBlendCaps & D3DPBLENDCAPS_DESTCOLOR);
    EXPECT_TRUE(caps.DestBlendCaps & D3DPBLENDCAPS_SRCCOLOR);
}

TEST(D3DDevice, StartsWithDirect3DDefaults)
{
    // The device is shared by the tests and may carry states from an earlier one, so what is
    // checked here are the defaults as a Reset restores them.
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    };
    for (auto& c : cases) {
        DWORD v = 0;
        ASSERT_EQ(d->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << "state " << c.state;
    }
    // Stage 0 modulates and stage 1 is disabled, so by default the texture chain ends after the
    // first stage. TEXCOORDINDEX defaults to the number of the stage itself, hence 3 for stage 3.
    DWORD v = 0;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_MODULATE);
    d->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_DISABLE);
    d->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_SELECTARG1);
    d->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    D3DVIEWPORT8 vp;
    d->GetViewport(&vp);
    EXPECT_EQ(vp.Width, kTestWidth);
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

// The ramps the display layer reads and writes.
class RecordedGamma : public GammaBackend {
public:
    bool Get(WORD ramp[3][256]) override
    {
        // A linear ramp over the full 16-bit range: 0 gives 0, 128 gives 32896 and 255 gives
        // 65535. The last value is what the test looks for after the restore.
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                ramp[c][i] = (WORD)(i * 257);
        return true;
    }
    bool Set(const WORD ramp[3][256]) override
    {
        // The parameter is really a pointer to rows, so the size has to come from the member: 3 *
        // 256 words, 1536 bytes.
        memcpy(m_Last, ramp, sizeof(m_Last));
        m_nSets++;
        return true;
    }
    WORD m_Last[3][256] = {};
    int m_nSets = 0;
};

// The device's ramp goes through the display layer, so that the exit path puts back the ramp
// it saved before, also after a critical exit.
TEST(D3DDevice, GammaRampGoesThroughTheDisplayLayerAndIsPutBackAtExit)
{
    RecordedGamma gamma;
    // Installed before the device's first ramp change, so that the ramp the display layer saves is
    // the linear one from Get above.
    SetGammaBackendForTesting(&gamma);
    D3DGAMMARAMP dark;
    // About a quarter of the linear ramp: entry 255 is 16320 here and 65535 there, so the two
    // cannot be mixed up in the checks below.
    for (int i = 0; i < 256; i++)
        dark.red[i] = dark.green[i] = dark.blue[i] = (WORD)(i * 64);
    TestDevice()->SetGammaRamp(D3DSGR_NO_CALIBRATION, &dark);
    EXPECT_EQ(gamma.m_nSets, 1);
    // The comparison in one piece works because D3DGAMMARAMP is three arrays of 256 words, red,
    // green and blue, one after another, just like m_Last.
    EXPECT_EQ(memcmp(gamma.m_Last, &dark, sizeof(dark)), 0);
    D3DGAMMARAMP read;
    TestDevice()->GetGammaRamp(&read);
    EXPECT_EQ(memcmp(&read, &dark, sizeof(dark)), 0);
    RestoreDisplayForExit();
    // The first Set was the dark ramp, the second is the one that puts the saved ramp back.
    EXPECT_EQ(gamma.m_nSets, 2);
    EXPECT_EQ(gamma.m_Last[1][255], 65535) << "the ramp from before is back";
    // The recorder lives on this function's stack, so it has to be taken out again before the
    // function returns.
    SetGammaBackendForTesting(nullptr);
}

TEST(D3DDevice, ClearFillsTheViewportAndTheGivenRectangles)
{
    ResetTestDevice(0xFF102030);
    IDirect3DDevice8* d = TestDevice();
    auto px = ReadTarget();
    ASSERT_EQ(px.size(), (size_t)kTestWidth * kTestHeight);
    EXPECT_EQ(PixelAt(px, 0, 0), 0xFF102030u);
    EXPECT_EQ(PixelAt(px, 63, 63), 0xFF102030u);

    // Covers x 8 to 23 and y 4 to 11. Below, (8, 4) and (23, 11) are its first and last pixels,
    // while (24, 11) and (8, 12) lie just outside and must keep the first clear's colour.
    D3DVIEWPORT8 vp = {8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(d->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    D3DRECT r = {0, 40, 10, 50}; // clipped to the viewport: nothing
    ASSERT_EQ(d->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // Rectangles are clipped to the viewport, so it has to span the whole target again before the
    // next clear can reach (40, 40).
    vp = {0, 0, kTestWidth, kTestHeight, 0.0f, 1.0f};
    d->SetViewport(&vp);
    // Right and bottom are exclusive: the rectangle fills columns 40 and 41 and rows 40 to 42, so
    // (41, 42) is its last pixel and (42, 42) and (41, 43) stay as they were.
    D3DRECT r2 = {40, 40, 42, 43};
    ASSERT_EQ(d->Clear(1, &r2, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 8, 4), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, 23, 11), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, 24, 11), 0xFF102030u);
    EXPECT_EQ(PixelAt(px, 8, 12), 0xFF102030u);
    EXPECT_EQ(PixelAt(px, 5, 45), 0xFF102030u);
    EXPECT_EQ(PixelAt(px, 40, 40), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(px, 41, 42), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(px, 42, 42), 0xFF102030u);
    EXPECT_EQ(PixelAt(px, 41, 43), 0xFF102030u);
}

TEST(D3DDevice, PresentKeepsTheBackBufferAndCountsTheFrame)
{
    ResetTestDevice(0xFF445566);
    IDirect3DDevice8* d = TestDevice();
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    // A second BeginScene before EndScene is an error, and it must not disturb the scene already
    // open: the draws below still count.
    EXPECT_EQ(d->BeginScene(), D3DERR_INVALIDCALL);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    DrawScreenQuad(8, 0, 16, 8, 0xFFFFFFFF);
    ASSERT_EQ(d->EndScene(), D3D_OK);
    SrD3DFrameStats now = SrD3DCurrentFrameStats(d);
    EXPECT_EQ(now.drawCalls, 2u);
    // Each quad is a strip of two triangles, so two draws make four primitives.
    EXPECT_EQ(now.primitives, 4u);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SrD3DFrameStats last = SrD3DLastFrameStats(d);
    EXPECT_EQ(last.drawCalls, 2u);
    // Present hands the finished frame's counters over to the last-frame statistics and starts the
    // current ones at zero.
    EXPECT_EQ(SrD3DCurrentFrameStats(d).drawCalls, 0u);
    auto px = ReadTarget();
    // The pixel lies outside both quads, so it still holds the clear colour. D3DSWAPEFFECT_DISCARD
    // would allow the contents to be lost at Present; this layer keeps them, and PresentUntilShown
    // builds on that by presenting the same picture again and again.
    EXPECT_EQ(PixelAt(px, 30, 30), 0xFF445566u);
}

// Xvfb cannot set a swap interval, so the swap returns at once: with vsync asked for, Present
// waits for the next refresh itself (60 Hz when the display tells none).
TEST(D3DDevice, PresentPacesToTheRefreshWhenTheSwapDoesNotWait)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    auto timePresents = [d](int n) {
        // One Present before the clock starts, so that the measured ones begin right after a frame
        // and not somewhere between two refreshes.
        d->Present(nullptr, nullptr, nullptr, nullptr);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; i++)
            EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const int frames = 24;
    const double period = 1.0 / 60.0;
    SrD3DSetVSync(true, d);
    double paced = timePresents(frames);
    // Besides preparing the second measurement, this leaves the shared device without vsync, as
    // the fixture set it up, so later tests do not wait at each Present.
    SrD3DSetVSync(false, d);
    double free = timePresents(frames);
    // 24 frames at 60 Hz take 0.4 s. The paced run must need at least 0.38 s and less than 1.2 s,
    // which leaves room for a slow machine; the free run must stay under 0.2 s.
    EXPECT_GE(paced, frames * period * 0.95);
    EXPECT_LT(paced, frames * period * 3.0);
    EXPECT_LT(free, frames * period * 0.5);
}

TEST(D3DDevice, UnchangedStatesIssueNoGLCall)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // This draw lets the three states above take effect before the counters are read, so that
    // their first GL calls do not show up in the difference.
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    SrD3DFrameStats before = SrD3DCurrentFrameStats(d);
    // The same values again, a draw between: nothing reaches GL but the draw itself.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetTexture(0, nullptr);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    SrD3DFrameStats after = SrD3DCurrentFrameStats(d);
    EXPECT_EQ(after.glStateCalls, before.glStateCalls);
    // The four are the two render states, the texture, which is already null after the reset, and
    // the vertex shader that DrawScreenQuad sets again to the same FVF.
    EXPECT_EQ(after.redundantStates, before.redundantStates + 4); // with the quad's SetVertexShader
    EXPECT_EQ(after.programsBuilt, before.programsBuilt);
    // A changed state issues its call.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    // Only an increase is asked for, since how many GL calls one changed blend factor takes is up
    // to the device.
    EXPECT_GT(SrD3DCurrentFrameStats(d).glStateCalls, after.glStateCalls);
}

TEST(D3DDevice, ProgramsAreBuiltOncePerStateCombination)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    // Taken after the first fog mode has drawn, because the shared device may already hold
    // programs from other tests. Only the growth counts: one more for LINEAR, none when EXP2
    // returns and finds its program again.
    size_t n = SrD3DProgramCount(d);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(SrD3DProgramCount(d), n + 1);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(SrD3DProgramCount(d), n + 1);
}

TEST(D3DDevice, TraceRecordsCallsWithArguments)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    SrD3DEnableTrace(d, true);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // Recording stops here, so the D3DCMP_LESS call that follows must not appear among the lines.
    SrD3DEnableTrace(d, false);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    auto lines = SrD3DTakeTrace(d);
    ASSERT_EQ(lines.size(), 2u);
    // States are written by name without their prefix and values as plain numbers: D3DCMP_GREATER
    // is 5 and D3DTOP_ADD is 7.
    EXPECT_EQ(lines[0], "SetRenderState(ZFUNC, 5)");
    EXPECT_EQ(lines[1], "SetTextureStageState(1, COLOROP, 7)");
    // Taking the trace also empties it, so a second call returns nothing.
    EXPECT_TRUE(SrD3DTakeTrace(d).empty());
}

TEST(D3DDevice, LossAndResetCycle)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    // The two buffers stand for the two kinds of resource: one in D3DPOOL_DEFAULT has to be
    // released before a Reset, one in D3DPOOL_MANAGED may live through it.
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                    kTLFvf, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    IDirect3DVertexBuffer8* managed = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &managed), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);

    // From here the device goes through the Direct3D states in order: lost, where even Reset
    // fails; not reset, where Reset is allowed but Present still fails; and working again after a
    // Reset that succeeds.
    SrD3DForceDeviceLost(d);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kTestWidth;
    pp.BackBufferHeight = kTestHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Reset takes a pointer to non-const parameters and may write to them, so each attempt gets a
    // fresh copy of pp.
    D3DPRESENT_PARAMETERS copy = pp;
    EXPECT_EQ(d->Reset(&copy), D3DERR_DEVICELOST);

    SrD3DEndDeviceLoss(d);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // A default-pool buffer still alive, or a back buffer still held, refuses the reset.
    copy = pp;
    EXPECT_EQ(d->Reset(&copy), D3DERR_INVALIDCALL);
    // With the vertex buffer gone, the back buffer fetched next is the only thing left that can
    // cause the second refusal. Each obstacle is thus tested on its own.
    vb->Release();
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    copy = pp;
    EXPECT_EQ(d->Reset(&copy), D3DERR_INVALIDCALL);
    back->Release();
    copy = pp;
    ASSERT_EQ(d->Reset(&copy), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);

    // Re-created after the reset, the buffer draws; the managed one lived through it.
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                    kTLFvf, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    TLVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, (BYTE**)&v, D3DLOCK_DISCARD), D3D_OK);
    // A green square over x and y 0 to 15, in the strip order that DrawScreenQuad uses. Below, (5,
    // 5) lies inside it and (20, 5) outside.
    v[0] = {0, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    v[1] = {16, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    v[2] = {0, 16, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    v[3] = {16, 16, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->SetStreamSource(0, vb, sizeof(TLVertex));
    d->SetVertexShader(kTLFvf);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    auto px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, 20, 5), 0xFF000000u);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Unbound before it is released, so that the device has no stream left on it. A default-pool
    // buffer still alive would make the Reset at the start of the next test fail, as shown above.
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
    managed->Release();
}

// The game's parameters: a 32-bit back buffer of width x height, presented at once.
D3DPRESENT_PARAMETERS GameParameters(HWND hwnd, UINT width, UINT height, bool windowed)
{
    // No depth surface is asked for, which is why the tests that use these parameters clear
    // D3DCLEAR_TARGET alone.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = windowed ? TRUE : FALSE;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

struct ShownWant {
    // Counted in window pixels, not in pixels of the back buffer, so a test has to add the scaling
    // and the bars itself.
    int x, y;
    unsigned long colour;
};

// Presents until the X server shows each colour where wanted (it may show the frame a moment
// after the swap), at most a second.
void PresentUntilShown(IDirect3DDevice8* d, SDL_Window* window, const std::vector<ShownWant>& want)
{
    bool shown = false;
    for (int tries = 0; tries < 20 && !shown; tries++) {
        // Presenting again is harmless, because the back buffer keeps its contents. Twenty tries
        // with 50 ms between them make up the second.
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        shown = true;
        for (const ShownWant& p : want)
            shown = shown && ShownPixel(window, p.x, p.y) == p.colour;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Read once more outside the loop, so that after a timeout each wrong pixel is reported with
    // its place and not just the first.
    for (const ShownWant& p : want)
        EXPECT_EQ(ShownPixel(window, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

// Full screen at a size the display has no mode for (the test's X server has only its own): the
// window keeps its size, and the whole picture fills it, each corner where it was drawn.
TEST(D3DDevice, FullScreenWithoutTheModeShowsTheWholePicture)
{
    const int w = 800, h = 600;
    IDirect3D8* d3d = TestD3D();
    ASSERT_NE(d3d, nullptr);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // If the desktop already is 800x600, the case of a missing mode cannot arise here.
    if (desktop.w == w && desktop.h == h)
        GTEST_SKIP() << "the display has the mode";
    SDL_Window* window = SDL_CreateWindow("full screen", 0, 0, w, h, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr);
    HWND__ hwnd;
    hwnd.sdlWindow = window;
    D3DPRESENT_PARAMETERS pp = GameParameters(&hwnd, w, h, false);
    IDirect3DDevice8* d = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d),
        D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Different colours in opposite corners tell a picture that is cropped, shifted or flipped
    // from a whole one; the blue centre alone would look right in all these cases.
    D3DRECT corners[2] = {{0, 0, 16, 16}, {w - 16, h - 16, w, h}};
    d->Clear(1, &corners[0], D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    d->Clear(1, &corners[1], D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    PresentUntilShown(d, window,
                      {{4, 4, 0xFF0000}, {w - 4, h - 4, 0x00FF00}, {w / 2, h / 2, 0x0000FF}});
    d->Release();
    SDL_DestroyWindow(window);
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A shown 800x600 game-like window at the screen's origin with a device of its size.
struct GameWindow {
    HWND hwnd = nullptr;
    IDirect3DDevice8* device = nullptr;

    explicit GameWindow(bool windowed)
    {
        // A window class can be registered only once per process under a name, while several tests
        // make a GameWindow. A failed attempt leaves the flag false, so the next window tries
        // again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEX wc = {};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "stretch test";
            registered = RegisterClassEx(&wc) != 0;
        }
        hwnd = CreateWindowEx(0, "stretch test", "stretch", WS_POPUP, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
        // A constructor cannot return a failure: hwnd or device simply stays null, and the tests
        // assert on them before use.
        if (!hwnd)
            return;
        ShowWindow(hwnd, SW_SHOW);
        D3DPRESENT_PARAMETERS pp = GameParameters(hwnd, 800, 600, windowed);
        TestD3D()->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &pp, &device);
    }
    // The device goes before the window it draws in. The queue is then emptied, so that messages
    // left over from this window do not turn up in the next test.
    ~GameWindow()
    {
        if (device)
            device->Release();
        if (hwnd)
            DestroyWindow(hwnd);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

// The window a GameWindow's device draws in, at another size (as a window manager may make it).
void ResizeShown(SDL_Window* window, int width, int height)
{
    SDL_SetWindowSize(window, width, height);
    int w = 0, h = 0;
    // The X server carries out a size change some time after the request, and SDL learns of it
    // only while events are pumped. The loop therefore waits for the drawable's size, up to 100
    // times 20 ms, about two seconds.
    for (int tries = 0; tries < 100 && (w != width || h != height); tries++) {
        SDL_PumpEvents();
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w != width || h != height)
            SDL_Delay(20);
    }
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
}

// The rectangle an 800x600 picture is shown in, by window size: the largest of its shape that
// fits, centred, black beside it.
const struct ShownCase {
    int w, h;
    // Right and bottom are exclusive. For 500x300 the height decides: 300 * 800 / 600 is 400 wide,
    // and half of the spare 100 goes to the left, so 50 to 450. The odd sizes pin the rounding: at
    // 1000x701 the width 934.67 becomes 935 and the left bar 32.5 becomes 32. At 801x600 the left
    // bar is 0 and the one spare column lies on the right.
    RECT picture;
} kShownCases[] = {
    {1024, 768, {0, 0, 1024, 768}}, {500, 300, {50, 0, 450, 300}},
    {1000, 600, {100, 0, 900, 600}}, {800, 800, {0, 100, 800, 700}},
    {1280, 1024, {0, 32, 1280, 992}}, {801, 600, {0, 0, 800, 600}},
    {800, 600, {0, 0, 800, 600}},     {1000, 701, {32, 0, 967, 701}},
    {801, 700, {0, 49, 801, 650}},
};

std::string CaseName(const ShownCase& c)
{
    return std::to_string(c.w) + "x" + std::to_string(c.h);
}

TEST(D3DDevice, APictureOfAnotherShapeIsShownWholeWithBlackBeside)
{
    GameWindow game(true);
    ASSERT_NE(game.hwnd, nullptr);
    ASSERT_NE(game.device, nullptr);
    SDL_Window* window = game.hwnd->sdlWindow;
    IDirect3DDevice8* d = game.device;
    for (const ShownCase& c : kShownCases) {
        SCOPED_TRACE(CaseName(c));
        ResizeShown(window, c.w, c.h);
        const RECT& r = c.picture;
        // The computed rectangle is checked first and the shown pixels after it, so a failure
        // tells whether the arithmetic or the drawing is off.
        EXPECT_EQ(PictureRectInWindow(800, 600, c.w, c.h).left, r.left);
        EXPECT_EQ(PictureRectInWindow(800, 600, c.w, c.h).top, r.top);
        EXPECT_EQ(PictureRectInWindow(800, 600, c.w, c.h).right, r.right);
        EXPECT_EQ(PictureRectInWindow(800, 600, c.w, c.h).bottom, r.bottom);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        // Marks of 32 pixels stay large enough in the smallest case: at 500x300 they shrink to 16,
        // and the probes 2 or 3 pixels inside the picture's corners still hit them.
        D3DRECT corners[2] = {{0, 0, 32, 32}, {800 - 32, 600 - 32, 800, 600}};
        d->Clear(1, &corners[0], D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        d->Clear(1, &corners[1], D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        std::vector<ShownWant> want = {{(int)r.left + 2, (int)r.top + 2, 0xFF0000},
                                       {(int)r.right - 3, (int)r.bottom - 3, 0x00FF00},
                                       {c.w / 2, c.h / 2, 0x0000FF}};
        // Bars are probed only where there are any, at the window's outer edge and at the pixel
        // right beside the picture. At 801x600 only the right-hand test applies, and its probes
        // are (800, 2) and (800, 599), both in the single black column.
        if (r.left > 0)
            want.insert(want.end(), {{0, 2, 0}, {(int)r.left - 1, c.h / 2, 0}});
        if (r.right < c.w)
            want.insert(want.end(), {{(int)r.right, 2, 0}, {c.w - 1, c.h - 1, 0}});
        if (r.top > 0)
            want.insert(want.end(), {{2, 0, 0}, {c.w / 2, (int)r.top - 1, 0}});
        if (r.bottom < c.h)
            want.insert(want.end(), {{c.w - 3, (int)r.bottom, 0}, {c.w - 1, c.h - 1, 0}});
        PresentUntilShown(d, window, want);
    }
}

// The picture of an 800x600 back buffer in a bigger or a smaller window: the pointer is read and
// put in the picture's pixels, so that it meets what is drawn under it; beside the picture it
// reads as the picture's nearest edge.
TEST(D3DDevice, ThePointerFollowsAStretchedPicture)
{
    GameWindow game(true);
    ASSERT_NE(game.hwnd, nullptr);
    ASSERT_NE(game.device, nullptr);
    SDL_Window* window = game.hwnd->sdlWindow;
    const POINT picture[] = {{0, 0}, {400, 300}, {799, 599}, {123, 457}, {401, 301}};
    for (const ShownCase& size : kShownCases) {
        SCOPED_TRACE(CaseName(size));
        ResizeShown(window, size.w, size.h);
        ASSERT_EQ(game.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const RECT& box = size.picture;
        const int bw = box.right - box.left, bh = box.bottom - box.top;
        for (POINT p : picture) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            // Put there, the real pointer is where the picture shows that pixel, and it reads
            // back as the same pixel (the re-centring of play turns nothing).
            ASSERT_TRUE(SetCursorPos(p.x, p.y));
            int rx = -1, ry = -1;
            SDL_GetGlobalMouseState(&rx, &ry);
            // The pointer is expected at the middle of the shown pixel, give or take one for
            // rounding. At 500x300 the picture is 400 wide from x 50, so 400 goes to 50 +
            // (int)200.25, which is 250. Picture pixel 401 computes to 250 as well, and yet each
            // of the two must read back as itself below.
            EXPECT_LE(std::abs(rx - box.left - (int)((p.x + 0.5) * bw / 800)), 1) << rx;
            EXPECT_LE(std::abs(ry - box.top - (int)((p.y + 0.5) * bh / 600)), 1) << ry;
            SDL_Delay(2);
            POINT back = {};
            ASSERT_TRUE(GetCursorPos(&back));
            EXPECT_EQ(back.x, p.x);
            EXPECT_EQ(back.y, p.y);
        }
        // What the warps sent is taken first.
        DWORD quietSince = GetTickCount();
        // Waits until no message has come for 100 ms. A late motion event from SetCursorPos would
        // otherwise be taken for one of the events pushed below.
        while (GetTickCount() - quietSince < 100) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                quietSince = GetTickCount();
            SDL_Delay(5);
        }
        // Moved by the player, the pointer at a window pixel is at the picture pixel shown there.
        const POINT real[] = {{0, 0},
                              {size.w / 2, size.h / 2},
                              {size.w - 1, size.h - 1},
                              {size.w / 4, size.h * 3 / 4},
                              {(int)box.left, (int)box.top},
                              {(int)box.right - 1, (int)box.bottom - 1},
                              {(int)box.left / 2, size.h / 2},
                              {size.w / 2, (int)box.top / 2}};
        for (POINT r : real) {
            SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
            // A pushed event plays the player's part without moving the real pointer. Its position
            // is in window pixels and windowID ties it to the game's window, as with a real motion
            // event from SDL.
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = r.x;
            e.motion.y = r.y;
            e.motion.timestamp = SDL_GetTicks();
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            MSG got = {}, m = {};
            bool moved = false;
            // The queue is emptied and the last WM_MOUSEMOVE kept, so other messages in between do
            // no harm and none is left for the next point.
            while (PeekMessage(&got, nullptr, 0, 0, PM_REMOVE))
                if (got.message == WM_MOUSEMOVE) {
                    m = got;
                    moved = true;
                }
            ASSERT_TRUE(moved);
            // One of the picture's pixels that the window pixel shows (a smaller window shows
            // several at each of its pixels), or beside the picture its nearest edge.
            auto shownAt = [](long long picture, long long at, long long pictureSize,
                              long long shownSize) {
                if (at < 0)
                    return picture == 0;
                if (at >= shownSize)
                    return picture == pictureSize - 1;
                // The two pixels overlap when each starts before the other ends, written with
                // cross products to stay in whole numbers. At 500x300, window pixel 200 of the
                // picture's 400 gives picture * 400 < 201 * 800 and (picture + 1) * 400 > 200 *
                // 800, so 400 and 401 both pass and 399 and 402 do not.
                return picture * shownSize < (at + 1) * pictureSize &&
                       (picture + 1) * shownSize > at * pictureSize;
            };
            int x = GET_X_LPARAM(m.lParam), y = GET_Y_LPARAM(m.lParam);
            EXPECT_TRUE(shownAt(x, r.x - box.left, 800, bw)) << x;
            EXPECT_TRUE(shownAt(y, r.y - box.top, 600, bh)) << y;
            // The message's own point has to agree with lParam: both are in picture pixels.
            EXPECT_EQ(m.pt.x, x);
            EXPECT_EQ(m.pt.y, y);
        }
    }
    // Parks the pointer near the far corner of the test screen, outside the 800x600 windows that
    // other tests open at the origin.
    SDL_WarpMouseGlobal(1270, 1010);
}

// A window keeps the back buffer's size; in full screen the window manager may make it cover
// the monitor.
TEST(D3DDevice, OnlyAWindowKeepsTheBackBuffersSize)
{
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        GameWindow game(windowed);
        ASSERT_NE(game.hwnd, nullptr);
        ASSERT_NE(game.device, nullptr);
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo reads the version to know which layout the caller expects, so it has
        // to be filled in first.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(game.hwnd->sdlWindow, &info));
        // Only under X11 is the x11 member of the union valid, and the Xlib call below uses it.
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(info.info.x11.display, info.info.x11.window, &hints,
                                      &supplied));
        if (!windowed) {
            // A size limit would keep a window manager from making the full-screen window cover
            // the monitor, so neither hint may be set.
            EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), 0);
            continue;
        }
        // Equal minimum and maximum sizes tell the window manager that the window is not to be
        // resized.
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ(hints.min_width, 800);
        EXPECT_EQ(hints.max_width, 800);
        EXPECT_EQ(hints.min_height, 600);
        EXPECT_EQ(hints.max_height, 600);
    }
}

// Full screen on a screen larger than the picture, whose mode stays: without a window manager
// the window keeps the picture's size while SDL gives it the screen's; under one it covers the
// screen. Either way the client rectangle is the back buffer's from the device's making on, and
// the new one's from a reset on; the pointer meets the picture where it is shown.
TEST(D3DDevice, FullScreenOnALargerScreenTheClientRectangleIsTheBackBuffers)
{
    ASSERT_NE(TestD3D(), nullptr);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // The expected sizes and pointer positions below are worked out for this screen and would be
    // wrong on another.
    ASSERT_TRUE(desktop.w == 1280 && desktop.h == 1024) << "the test's screen is 1280x1024";
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "without a window manager");
        // Declared before the GameWindow, so it is destroyed after it: the window manager is still
        // running while the window is taken down.
        std::unique_ptr<TestWindowManager> manager;
        if (managed) {
            manager = std::make_unique<TestWindowManager>();
            ASSERT_TRUE(manager->Up()) << "openbox did not start";
        }
        GameWindow game(false);
        ASSERT_NE(game.device, nullptr);
        HWND hwnd = game.hwnd;
        SDL_Window* window = hwnd->sdlWindow;
        IDirect3DDevice8* d = game.device;
        auto expectClient = [hwnd](int w, int h, const char* when) {
            // Starts at -1, so that a call which fills nothing in cannot pass for a client
            // rectangle at the origin.
            RECT r = {-1, -1, -1, -1};
            EXPECT_TRUE(GetClientRect(hwnd, &r));
            EXPECT_EQ(r.left, 0) << when;
            EXPECT_EQ(r.top, 0) << when;
            EXPECT_EQ(r.right, w) << when;
            EXPECT_EQ(r.bottom, h) << when;
        };
        expectClient(800, 600, "as the device is made");
        const int ww = managed ? 1280 : 800, wh = managed ? 1024 : 600;
        int w = 0, h = 0;
        // ShownSize asks the X server, since SDL reports the screen's size in both rounds.
        // Messages are taken meanwhile so that SDL can follow the changes; after ten seconds the
        // asserts below report the size reached.
        for (Uint32 start = SDL_GetTicks();
             SDL_GetTicks() - start < 10000 && !(ShownSize(window, &w, &h) && w == ww && h == wh);
             SDL_Delay(10)) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            }
        }
        ASSERT_EQ(w, ww);
        ASSERT_EQ(h, wh);
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 1280) << "SDL's size is the screen's";
        EXPECT_EQ(h, 1024);
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        expectClient(800, 600, "after a frame");

        ASSERT_TRUE(SetCursorPos(400, 300));
        int rx = -1, ry = -1;
        SDL_GetGlobalMouseState(&rx, &ry);
        // Under the window manager the picture is 1280x960 with bars of 32 above and below: x is
        // 400.5 * 1280 / 800, cut to 640, and y is 32 + 300.5 * 960 / 600, cut to 512. Without one
        // the picture is shown at its own size from the origin, so the numbers stay the same.
        EXPECT_EQ(rx, managed ? 640 : 400);
        EXPECT_EQ(ry, managed ? 512 : 300);
        SDL_Delay(2);
        POINT back = {};
        ASSERT_TRUE(GetCursorPos(&back));
        EXPECT_EQ(back.x, 400);
        EXPECT_EQ(back.y, 300);

        D3DPRESENT_PARAMETERS pp = GameParameters(hwnd, 640, 480, false);
        ASSERT_EQ(d->Reset(&pp), D3D_OK);
        // Checked before the next Present: the client rectangle changes with the Reset itself and
        // not with the first frame after it.
        expectClient(640, 480, "as the device is reset");
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        expectClient(640, 480, "after a frame of the reset device");
        SDL_WarpMouseGlobal(1270, 1010);
    }
}

// The bars' clear at Present opens every channel: a draw after it whose partial colour mask is
// unchanged still writes only the channels that mask lets through.
TEST(D3DDevice, ADrawAfterTheBarsClearKeepsItsColourMask)
{
    GameWindow game(true);
    ASSERT_NE(game.device, nullptr);
    IDirect3DDevice8* d = game.device;
    // An 800x600 picture in this window leaves bars of 100 pixels left and right, so Present has
    // something to clear.
    ResizeShown(game.hwnd->sdlWindow, 1000, 600);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    // With red alone let through, a white quad turns the blue of the clear into 0xFFFF00FF; any
    // other result means that green was written too or red was not.
    d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
    DrawScreenQuad(0, 0, 100, 100, 0xFFFFFFFF, 0xFF000000, 0.5f, 1.0f, d);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // No state is set between the Present and this draw, so nothing but the device itself can
    // bring the mask back.
    DrawScreenQuad(200, 0, 300, 100, 0xFFFFFFFF, 0xFF000000, 0.5f, 1.0f, d);
    std::vector<uint32_t> px = ReadTarget(d);
    ASSERT_EQ(px.size(), 800u * 600u);
    // Row 50 of a picture 800 wide, at x 50 in the first quad, 250 in the second and 150 in the
    // gap between them. PixelAt counts with the test device's width of 64 and cannot be used here.
    EXPECT_EQ(px[50 * 800 + 50], 0xFFFF00FFu) << "before the present";
    EXPECT_EQ(px[50 * 800 + 250], 0xFFFF00FFu) << "after the present";
    EXPECT_EQ(px[50 * 800 + 150], 0xFF0000FFu);
}

// A window one pixel wider or taller than the picture: the column or row beside it is black,
// whatever the window showed there before (here a picture of the window's own size).
TEST(D3DDevice, AOnePixelBarIsBlack)
{
    GameWindow game(true);
    ASSERT_NE(game.device, nullptr);
    IDirect3DDevice8* d = game.device;
    SDL_Window* window = game.hwnd->sdlWindow;
    for (bool wide : {true, false}) {
        const UINT w = wide ? 801 : 800, h = wide ? 600 : 601;
        ResizeShown(window, (int)w, (int)h);
        // The order matters: the first round fills the whole window with blue, including its last
        // column or row. The second resets to 800x600 in the same window, so that strip is black
        // only if Present clears it.
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(wide ? "801x600" : "800x601") +
                         (whole ? " showing its own size" : " showing 800x600"));
            D3DPRESENT_PARAMETERS pp =
                GameParameters(game.hwnd, whole ? w : 800, whole ? h : 600, true);
            ASSERT_EQ(d->Reset(&pp), D3D_OK);
            ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
            // With a back buffer of the window's size there is no bar, and the strip shows the
            // picture's blue.
            const unsigned long bar = whole ? 0x0000FF : 0;
            if (wide)
                PresentUntilShown(d, window, {{799, 300, 0x0000FF}, {800, 0, bar}, {800, 599, bar}});
            else
                PresentUntilShown(d, window, {{400, 599, 0x0000FF}, {0, 600, bar}, {799, 600, bar}});
        }
    }
}

// A close request destroys the window under the device: from then on it neither draws nor resets,
// says so once, and is still released cleanly.
TEST(D3DDevice, RefusesToDrawOnceItsWindowIsGone)
{
    IDirect3D8* d3d = TestD3D();
    ASSERT_NE(d3d, nullptr);
    SDL_Window* window =
        SDL_CreateWindow("gone", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    HWND__ hwnd;
    hwnd.sdlWindow = window;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = &hwnd;
    pp.Windowed = TRUE;
    IDirect3DDevice8* d = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, &hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d),
        D3D_OK);
    // One clear and one frame succeed first, so the refusals below can only come from the missing
    // window.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // As DestroyWindow leaves the handle.
    hwnd.sdlWindow = nullptr;
    // The handle is cleared before this call, so it never points at a destroyed window.
    SDL_DestroyWindow(window);
    // Capturing spans the three rounds and the release, so a message repeated per frame or printed
    // at the end would be found as well.
    testing::internal::CaptureStderr();
    TLVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                        {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                        {64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
    // Which value it returns is left open; the loop only demands that the refused calls do not
    // change it.
    const HRESULT level = d->TestCooperativeLevel();
    for (int frame = 0; frame < 3; frame++) {
        EXPECT_NE(d->BeginScene(), D3D_OK);
        EXPECT_NE(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
        d->SetVertexShader(kTLFvf);
        EXPECT_NE(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TLVertex)), D3D_OK);
        EXPECT_NE(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Refused before it touches the window or the back buffers: the device stays as it was.
        D3DPRESENT_PARAMETERS again = pp;
        // A size different from the current one, so that accepting it would be a real change.
        again.BackBufferWidth = again.BackBufferHeight = 32;
        EXPECT_EQ(d->Reset(&again), D3DERR_INVALIDCALL);
        EXPECT_EQ(d->TestCooperativeLevel(), level);
    }
    d->Release();
    std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "the device window is gone";
    size_t first = said.find(line);
    EXPECT_NE(first, std::string::npos) << said;
    // The search goes on one character past the first hit, so any second copy of the line is
    // found.
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said once\n" << said;
    EXPECT_EQ(said.find("shader"), std::string::npos) << said;
}

// Another client destroys the device's window: the next Present draws nothing (the software
// renderer would take the failed size query of the gone window for its size), and the window
// hears the close that ends it.
TEST(D3DDevice, PresentsNothingOnceAnotherClientDestroyedItsWindow)
{
    GameWindow g(true);
    ASSERT_NE(g.device, nullptr);
    IDirect3DDevice8* d = g.device;
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(DestroyAsAnotherClient(g.hwnd->sdlWindow));
    // This test neither clears the handle nor takes a message after the window went, so Present
    // has to find out on its own. The Clear after it must then fail too.
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_NE(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    MSG m;
    // The close arrives as the queue is read, without any DispatchMessage here. Sleeping only
    // while the queue is empty keeps the wait short, and five seconds is the limit.
    for (DWORD start = GetTickCount(); IsWindow(g.hwnd) && GetTickCount() - start < 5000;)
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            Sleep(1);
    EXPECT_FALSE(IsWindow(g.hwnd));
}

TEST(D3DDevice, SixteenBitBackBufferAfterReset)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    D3DVIEWPORT8 vp;
    d->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 32u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 32 pixels of two bytes each, with no padding.
    EXPECT_EQ(lr.Pitch, 64);
    uint16_t white, clear;
    memcpy(&white, lr.pBits, 2);
    // Pixel (20, 10), outside the 8x8 quad, so it holds the clear colour; the first pixel of the
    // surface lies inside the quad and is white.
    memcpy(&clear, (const BYTE*)lr.pBits + 10 * lr.Pitch + 20 * 2, 2);
    back->UnlockRect();
    EXPECT_EQ(white, 0xFFFF);
    // 0x336699 in 5, 6 and 5 bits: 51 * 31 / 255 is 6.2, 102 * 63 / 255 is 25.2 and 153 * 31 / 255
    // is 18.6. One level either way is allowed for rounding.
    EXPECT_NEAR(clear >> 11, 6, 1);
    EXPECT_NEAR((clear >> 5) & 63, 25, 1);
    EXPECT_NEAR(clear & 31, 19, 1);
    IDirect3DSurface8* shot = nullptr;
    ASSERT_EQ(d->CreateImageSurface(32, 16, D3DFMT_A8R8G8B8, &shot), D3D_OK);
    // The copy goes from R5G6B5 to A8R8G8B8, so CopyRects has to convert the pixels and not just
    // move bytes.
    ASSERT_EQ(d->CopyRects(back, nullptr, 0, shot, nullptr), D3D_OK);
    ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t px;
    memcpy(&px, (const BYTE*)lr.pBits + 10 * lr.Pitch + 20 * 4, 4);
    shot->UnlockRect();
    // One step of a 5-bit channel is about 8 of 255, so the converted colour may be off by that
    // much.
    EXPECT_LE(ColourDistance(px, 0xFF336699), 8);
    shot->Release();
    // A back buffer still held would refuse the Reset with which the next test begins.
    back->Release();
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A colour between two levels of a 16-bit target: with dithering the pixels take both levels
// in about the right share, without it every pixel takes one of them.
TEST(D3DDevice, DitherSpreadsAColourOverTheLevelsOfASixteenBitTarget)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Together with lighting off, this passes the vertex colour through unchanged, so the only
    // thing that can alter it is the conversion to 16 bits.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Red 16.53 of 31, green 40.27 of 63, blue 7.78 of 31.
    const D3DCOLOR colour = 0xFF88A340;
    const double want[3] = {136 * 31 / 255.0, 163 * 63 / 255.0, 64 * 31 / 255.0};
    for (DWORD dither : {FALSE, TRUE}) {
        d->SetRenderState(D3DRS_DITHERENABLE, dither);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawScreenQuad(0, 0, 16, 16, colour);
        IDirect3DSurface8* back = nullptr;
        ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        double sum[3] = {0, 0, 0};
        // The distinct levels show whether a channel was spread at all, and the sums show in what
        // proportion.
        std::set<int> levels[3];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                uint16_t p;
                memcpy(&p, (const BYTE*)lr.pBits + y * lr.Pitch + x * 2, 2);
                const int c[3] = {p >> 11, (p >> 5) & 63, p & 31};
                for (int k = 0; k < 3; k++) {
                    levels[k].insert(c[k]);
                    sum[k] += c[k];
                }
            }
        back->UnlockRect();
        back->Release();
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(testing::Message() << "dither " << dither << " channel " << k);
            if (!dither) {
                EXPECT_EQ(levels[k].size(), 1u);
                continue;
            }
            // Both neighbouring levels, in a share that keeps the colour within half a step
            // (drivers differ in how they round to the target).
            int below = (int)want[k];
            // Red 16.53 must show up as 16 and 17 and nothing else; a third level would mean that
            // the dither pattern is wider than one step.
            EXPECT_EQ(levels[k], (std::set<int>{below, below + 1}));
            // The mean over the 16x16 pixels; for red it has to lie between 16.03 and 17.03.
            EXPECT_NEAR(sum[k] / 256, want[k], 0.5);
        }
    }
    d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// Dithering follows the target drawn into: a 16-bit render target set after a draw into the
// 32-bit back buffer dithers by its own channels (green of 6 bits in R5G6B5, of 5 in X1R5G5B5).
TEST(D3DDevice, DitherFollowsTheFormatOfTheRenderTarget)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const D3DCOLOR colour = 0xFF88A340;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // Both getters add a reference. The surfaces are needed to switch back from each 16-bit
    // target, and they are released at the end because a held back buffer blocks the next Reset.
    ASSERT_EQ(d->GetRenderTarget(&back), D3D_OK);
    d->GetDepthStencilSurface(&depth);
    const struct {
        D3DFORMAT format;
        int shift[3], bits[3];
    } cases[] = {{D3DFMT_R5G6B5, {11, 5, 0}, {5, 6, 5}}, {D3DFMT_X1R5G5B5, {10, 5, 0}, {5, 5, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // Drawn into the 32-bit back buffer in each round, so that the device has last dithered
        // for another format when the 16-bit target is set.
        DrawScreenQuad(0, 0, 16, 16, colour);
        IDirect3DSurface8* rt = nullptr;
        ASSERT_EQ(d->CreateRenderTarget(16, 16, c.format, D3DMULTISAMPLE_NONE, TRUE, &rt), D3D_OK);
        EXPECT_EQ(d->SetRenderTarget(rt, nullptr), D3D_OK);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawScreenQuad(0, 0, 16, 16, colour);
        // Drawing goes back to the back buffer before rt is locked and released, so rt is no
        // longer the current target by then.
        EXPECT_EQ(d->SetRenderTarget(back, depth), D3D_OK);
        std::vector<uint16_t> px(256);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Copies row by row because of the pitch; 32 bytes are 16 pixels of two bytes.
        for (int y = 0; y < 16; y++)
            memcpy(&px[y * 16], (const BYTE*)lr.pBits + y * lr.Pitch, 32);
        rt->UnlockRect();
        rt->Release();
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(testing::Message() << "channel " << k);
            const int max = (1 << c.bits[k]) - 1;
            // The shift picks red at 16, green at 8 and blue at 0. Green is 163: in R5G6B5 it
            // comes to 163 * 63 / 255, or 40.27, so levels 40 and 41; in X1R5G5B5 to 163 * 31 /
            // 255, or 19.8, so 19 and 20. Dithering with the wrong format's step would miss one of
            // these pairs.
            const double want = ((colour >> (16 - 8 * k)) & 0xFF) * max / 255.0;
            std::set<int> levels;
            double sum = 0;
            for (uint16_t p : px) {
                int level = (p >> c.shift[k]) & max;
                levels.insert(level);
                sum += level;
            }
            EXPECT_EQ(levels, (std::set<int>{(int)want, (int)want + 1}));
            EXPECT_NEAR(sum / 256, want, 0.5);
        }
    }
    back->Release();
    if (depth)
        depth->Release();
    d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Full screen with a picture larger than every mode of the display (a screen smaller than the
// picture): the window becomes the screen, and the pointer reads the picture scaled down to it.
TEST(D3DDevice, FullScreenOnASmallerScreenCoversItWithTheWholePicture)
{
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // A quarter larger than the desktop in both directions, so the shape stays the same and no
    // bars appear; a 1280x1024 desktop gives 1600x1280.
    const int w = desktop.w * 5 / 4, h = desktop.h * 5 / 4;
    static bool registered = false;
    if (!registered) {
        WNDCLASSEX wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "cover test";
        registered = RegisterClassEx(&wc) != 0;
    }
    HWND hwnd = CreateWindowEx(0, "cover test", "cover", WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = (UINT)w;
    pp.BackBufferHeight = (UINT)h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = FALSE;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice8* d = nullptr;
    ASSERT_EQ(TestD3D()->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &pp, &d),
              D3D_OK);
    EXPECT_TRUE(SDL_GetWindowFlags(hwnd->sdlWindow) & SDL_WINDOW_FULLSCREEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(hwnd->sdlWindow, &info));
    ::Window root = 0, child = 0;
    int x = -1, y = -1;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &gw, &gh, &border,
                 &depth);
    // XGetGeometry gives a position relative to the parent window, which may belong to a window
    // manager. Translating the window's origin to the root overwrites x and y with the place on
    // the screen.
    XTranslateCoordinates(info.info.x11.display, info.info.x11.window, root, 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ((int)gw, desktop.w);
    EXPECT_EQ((int)gh, desktop.h);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const struct {
        POINT shown, read;
    } points[] = {{{0, 0}, {0, 0}},
                  {{desktop.w / 2, desktop.h / 2}, {w / 2, h / 2}},
                  {{desktop.w - 4, desktop.h - 4}, {w - 5, h - 5}}};
    for (const auto& p : points) {
        // Moved through SDL and not through SetCursorPos, so GetCursorPos has no position put by
        // the game to return and must scale the real one.
        SDL_WarpMouseGlobal(p.shown.x, p.shown.y);
        SDL_PumpEvents();
        SDL_Delay(2);
        POINT got = {};
        ASSERT_TRUE(GetCursorPos(&got));
        EXPECT_EQ(got.x, p.read.x) << "at " << p.shown.x << "," << p.shown.y;
        EXPECT_EQ(got.y, p.read.y) << "at " << p.shown.x << "," << p.shown.y;
    }
    d->Release();
    DestroyWindow(hwnd);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A reset goes over to the full screen its size needs, and back to a window.
TEST(D3DDevice, ResetChangesTheKindOfFullScreenAndGoesBackToAWindow)
{
    GameWindow game(false);
    ASSERT_NE(game.device, nullptr);
    SDL_Window* window = game.hwnd->sdlWindow;
    // In SDL 2 this flag contains the SDL_WINDOW_FULLSCREEN bit and one more, so as a mask it
    // tells all three kinds apart: a real mode, the desktop's size and a plain window.
    const Uint32 kinds = SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(SDL_GetWindowFlags(window) & kinds, (Uint32)SDL_WINDOW_FULLSCREEN);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    D3DPRESENT_PARAMETERS pp{};
    // Larger than the desktop, so the device must switch from a real mode to full screen at the
    // desktop's size.
    pp.BackBufferWidth = (UINT)desktop.w * 5 / 4;
    pp.BackBufferHeight = (UINT)desktop.h * 5 / 4;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = game.hwnd;
    pp.Windowed = FALSE;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(game.device->Reset(&pp), D3D_OK);
    EXPECT_EQ(SDL_GetWindowFlags(window) & kinds, (Uint32)SDL_WINDOW_FULLSCREEN_DESKTOP);
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.Windowed = TRUE;
    ASSERT_EQ(game.device->Reset(&pp), D3D_OK);
    EXPECT_EQ(SDL_GetWindowFlags(window) & kinds, 0u);
}

TEST(D3DDevice, RefusesBadCalls)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    EXPECT_EQ(d->SetRenderState((D3DRENDERSTATETYPE)5000, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    // 60 + 16 is 76, past the right edge of the target 64 pixels wide.
    D3DVIEWPORT8 vp = {60, 0, 16, 16, 0.0f, 1.0f};
    EXPECT_EQ(d->SetViewport(&vp), D3DERR_INVALIDCALL);
    // The reset has left no vertex buffer bound. With zero primitives, as in the next call, the
    // missing stream does not matter and the call succeeds.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no stream
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);             // nothing to draw
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(d->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    // A refused call must not leave a pointer behind that the caller might release.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(d->CreateTexture(16, 16, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    // DXT formats store blocks of 4x4 pixels, and a width of 6 is not a multiple of 4.
    EXPECT_EQ(d->CreateTexture(6, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(d->CreateImageSurface(16, 16, D3DFMT_UNKNOWN, &s), D3DERR_INVALIDCALL);
    DWORD ps = 0;
    // The version and end tokens are valid, so the refusal has to come from the token between
    // them.
    const DWORD badShader[] = {D3DPS_VERSION(1, 1), 0x12345678, D3DPS_END()};
    EXPECT_EQ(d->CreatePixelShader(badShader, &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetPixelShader(99), D3DERR_INVALIDCALL);
}

} // namespace
