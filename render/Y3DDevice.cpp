/*
 * Wraps a Direct3D 8 device: Init picks formats, creates the device and sets default states, and
 * frames then run through BeginScene, the draw calls, EndScene and Present. The ambient and fog
 * setters keep copies of what they send, and ResetLostDevice uses these, together with the
 * registered dynamic streams, to rebuild the device after a loss. In no-render mode there is no
 * Direct3D device, and calls that need one succeed without doing anything. In GDI mode the
 * desktop's own resolution and gamma are changed, and Release or RestoreDesktopDisplayMode puts
 * them back.
 */
#include "render/Y3DDevice.h"

#include <cstring>
#include <new>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/win/Display.h"
#include "platform/win/Input.h"
#include "render/Y3DCursor.h"
#include "render/Y3DLight.h"
#include "render/Y3DRenderTarget.h"
#include "render/Y3DStream.h"
#include "render/Y3DViewport.h"

#include "render/Y3DRenderUtil.h"

// The no-render device succeeds at once; a device whose Init failed reports failure.
#define SKIP_WITHOUT_DEVICE()                                                                      \
    do {                                                                                           \
        if (IsNoRender()) return true;                                                             \
        if (!m_pD3DDevice) return false;                                                           \
    } while (0)

// The null surface pointers let ReleaseSurfaces run even if GetSurfaces never did. Cull mode 3
// matches SetDefaultStates and gives ApplyMaterial a valid mode to return to.
Y3DDevice::Y3DDevice()
    : m_hWnd(nullptr), m_bInactive(0), m_bNoRender(0), m_DevType(D3DDEVTYPE_HAL),
      m_pD3DDevice(nullptr), m_nCursorShown(0), m_pCursor(nullptr), m_bGDIMode(0),
      m_pBackBuffer(nullptr), m_pRenderTarget(nullptr), m_pDepthStencil(nullptr),
      m_pY3DEngine(nullptr), m_nCullMode(3), m_BackBufferFormat(D3DFMT_UNKNOWN),
      m_ColorKeyTexFormat(D3DFMT_UNKNOWN), m_AlphaTexFormat(D3DFMT_UNKNOWN),
      m_Format16(D3DFMT_UNKNOWN), m_Format32(D3DFMT_UNKNOWN), m_dwVertexCount(0),
      m_dwPrimitiveCount(0), m_dwDrawCallCount(0), m_AmbientColor(0), m_bTableFog(0),
      m_dwFogColor(0), m_dwFogStart(0), m_dwFogEnd(0), m_dwFogDensity(0), m_nGammaPercent(100),
      m_bHardwareTL(0)
{
    memset(&m_Format, 0, sizeof m_Format);
    memset(&m_DesktopMode, 0, sizeof m_DesktopMode);
    memset(&m_ChangedMode, 0, sizeof m_ChangedMode);
    memset(m_DesktopGamma, 0, sizeof m_DesktopGamma);
    memset(&m_PresentParams, 0, sizeof m_PresentParams);
    memset(&m_Caps, 0, sizeof m_Caps);
    m_matWorld = m_matView = m_matProjection = Mat4Identity();
    m_AmbientValue = Y3DColorValue(0, 0, 0, 0);
}

Y3DDevice::~Y3DDevice() = default;

// Life cycle.

void Y3DDevice::ReadDesktopSettings()
{
    // A null window yields a device context for the whole screen. Init calls this before
    // ChangeDesktopMode, which would otherwise have replaced the values being recorded.
    HDC dc = GetDC(nullptr);
    m_DesktopMode.nBitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
    m_DesktopMode.nRefreshRate = GetDeviceCaps(dc, VREFRESH);
    m_DesktopMode.nWidth = GetSystemMetrics(SM_CXSCREEN);
    m_DesktopMode.nHeight = GetSystemMetrics(SM_CYSCREEN);
    ReleaseDC(nullptr, dc);
}

// Picks texture formats as deep as the back buffer. 32-bit modes use A8R8G8B8 for both kinds;
// 16-bit modes use one alpha bit for colour keys and four for graded alpha. Another back buffer
// format leaves both texture formats as they were.
void Y3DDevice::SetTextureFormats(D3DFORMAT backBuffer)
{
    m_BackBufferFormat = backBuffer;
    switch (backBuffer) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        m_ColorKeyTexFormat = D3DFMT_A8R8G8B8;
        m_AlphaTexFormat = D3DFMT_A8R8G8B8;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        m_ColorKeyTexFormat = D3DFMT_A1R5G5B5;
        m_AlphaTexFormat = D3DFMT_A4R4G4B4;
        break;
    default:
        break;
    }
}

// Walks the display modes and keeps the highest refresh rate that also passes a trial switch. The
// search ends at the first accepted rate above 84, so if 60, 75, 85 and 100 are listed in that
// order and accepted, the result is 85. Zero means that no mode qualified.
int Y3DDevice::FindBestRefreshRate(int width, int height, int bitsPerPixel)
{
    int best = 0;
    DEVMODE mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettings(nullptr, i, &mode); i++) {
        // Rates that do not beat the current best are dropped before the trial, so
        // ChangeDisplaySettings is asked only about modes that could win.
        if ((int)mode.dmPelsWidth != width || (int)mode.dmPelsHeight != height ||
            (int)mode.dmBitsPerPel != bitsPerPixel || (int)mode.dmDisplayFrequency <= best)
            continue;
        DEVMODE test = mode;
        test.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        // CDS_TEST asks whether the mode would be accepted and leaves the screen as it is.
        if (ChangeDisplaySettings(&test, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) continue;
        best = (int)mode.dmDisplayFrequency;
        if (best > 84) return best;
    }
    return best;
}

// Switches the desktop itself to the size in m_Format, which must be filled in beforehand. Depth
// is 32 bits for X8R8G8B8 and 16 for any other format. The mode is recorded only after the switch
// succeeds, for RestoreCurrentDisplayMode to set again.
bool Y3DDevice::ChangeDesktopMode(D3DFORMAT backBuffer)
{
    int bits = backBuffer == D3DFMT_X8R8G8B8 ? 32 : 16;
    int rate = FindBestRefreshRate(m_Format.Width, m_Format.Height, bits);
    DEVMODE mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmBitsPerPel = (DWORD)bits;
    mode.dmPelsWidth = (DWORD)m_Format.Width;
    mode.dmPelsHeight = (DWORD)m_Format.Height;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // When no rate was found the frequency flag stays off, which leaves the refresh rate to the
    // driver.
    if (rate > 0) {
        mode.dmDisplayFrequency = (DWORD)rate;
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    if (ChangeDisplaySettings(&mode, 0) != DISP_CHANGE_SUCCESSFUL) {
        LOG("Y3DDevice::Init(), Can not change display mode!");
        return false;
    }
    m_ChangedMode.nBitsPerPixel = bits;
    m_ChangedMode.nRefreshRate = rate;
    m_ChangedMode.nWidth = m_Format.Width;
    m_ChangedMode.nHeight = m_Format.Height;
    LOG("Y3DDevice::Init(), We have changed desktop setting to [%dx%dx%d %dHz] by GDI function!",
        m_ChangedMode.nWidth, m_ChangedMode.nHeight, bits, rate);
    return true;
}

// Direct3D adds a reference to each surface it hands out, so ReleaseSurfaces has to balance this
// call. If a later step fails, the surfaces already fetched stay held and the failed pointer is
// null, so ReleaseSurfaces can still clear up the partial set.
bool Y3DDevice::GetSurfaces()
{
    if (FAILED(m_pD3DDevice->GetRenderTarget(&m_pRenderTarget))) {
        m_pRenderTarget = nullptr;
        LOG("Can not get rendertarget pointer!");
        return false;
    }
    if (FAILED(m_pD3DDevice->GetDepthStencilSurface(&m_pDepthStencil))) {
        m_pDepthStencil = nullptr;
        LOG("Can not get depth stencil surface pointer!");
        return false;
    }
    if (FAILED(m_pD3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer))) {
        m_pBackBuffer = nullptr;
        LOG("Can not get backbuffer pointer!");
        return false;
    }
    return true;
}

// Nulling each pointer lets this run twice in a row, as happens when a reset fails and is tried
// again on a later frame.
void Y3DDevice::ReleaseSurfaces()
{
    if (m_pRenderTarget) {
        m_pRenderTarget->Release();
        m_pRenderTarget = nullptr;
    }
    if (m_pDepthStencil) {
        m_pDepthStencil->Release();
        m_pDepthStencil = nullptr;
    }
    if (m_pBackBuffer) {
        m_pBackBuffer->Release();
        m_pBackBuffer = nullptr;
    }
}

// Creates the device and brings it to its default state. The format argument works both ways: it
// carries the wanted size and mode in, and the chosen back buffer and depth formats out. A failure
// returns false at the step where it occurs and leaves the members set so far.
bool Y3DDevice::Init(Y3DEngineBase* engine, HWND window, Y3DDeviceFormat* format,
                     D3DDEVTYPE devType, bool multiThread, bool gdiModeChange)
{
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER)
        return InitNoRender(engine, window, format, devType, gdiModeChange);
    if (!format) return false;

    m_hWnd = window;
    m_pY3DEngine = engine;
    m_DevType = devType;
    m_bGDIMode = gdiModeChange;
    // Stored before a back buffer is chosen because ChangeDesktopMode reads the width and height
    // from it. The completed format replaces it once the device exists.
    m_Format = *format;
    m_Format16 = m_Format32 = D3DFMT_UNKNOWN;
    IDirect3D8* d3d = engine ? engine->m_pD3D : nullptr;
    if (!d3d) {
        LOG("Y3DDevice::Init(), IDirect3D8 is NULL!");
        return false;
    }

    // R5G6B5 is preferred to X1R5G5B5. One of the two must be supported, even when a 32-bit mode
    // is wanted; a missing 32-bit format does not stop Init at this point.
    if (SUCCEEDED(d3d->CheckDeviceType(0, devType, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE)))
        m_Format16 = D3DFMT_R5G6B5;
    else if (SUCCEEDED(d3d->CheckDeviceType(0, devType, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE)))
        m_Format16 = D3DFMT_X1R5G5B5;
    else {
        LOG("Can not determine the 16-bit target format!");
        return false;
    }
    if (SUCCEEDED(d3d->CheckDeviceType(0, devType, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)))
        m_Format32 = D3DFMT_X8R8G8B8;

    ReadDesktopSettings();
    HDC dc = GetDC(nullptr);
    // The ramp is saved before any SetGammaPercent call on this device can alter it. If it cannot
    // be read, a straight line stands in: entry 0 is 0, entry 128 is 32640 and entry 255 is 65025.
    if (!GetDeviceGammaRamp(dc, m_DesktopGamma)) {
        for (int i = 0; i < 256; i++)
            m_DesktopGamma[0][i] = m_DesktopGamma[1][i] = m_DesktopGamma[2][i] = (WORD)(i * 255);
    }
    ReleaseDC(nullptr, dc);

    D3DDISPLAYMODE displayMode;
    if (FAILED(d3d->GetAdapterDisplayMode(0, &displayMode))) {
        LOG("Can not get adapter display mode");
        return false;
    }

    D3DPRESENT_PARAMETERS pp;
    memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = (UINT)format->Width;
    pp.BackBufferHeight = (UINT)format->Height;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The copy effect keeps the back buffer's contents after Present, which the discard effect
    // does not promise. The engine pointer is known to be valid here, because d3d was read through
    // it and tested.
    pp.SwapEffect = engine->m_bMotionBlur ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    // In GDI mode Direct3D is told it is windowed even for a full-screen format, since the desktop
    // has been switched to the wanted size by then.
    pp.Windowed = gdiModeChange ? TRUE : (BOOL)format->Windowed;
    pp.EnableAutoDepthStencil = TRUE;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    D3DFORMAT backBuffer;
    // A windowed format has to follow the desktop's current format. Full screen with no stated
    // preference takes the 16-bit format.
    if (format->Windowed)
        backBuffer = displayMode.Format;
    else if (format->BackBufferFormat == D3DFMT_UNKNOWN)
        backBuffer = m_Format16 != D3DFMT_UNKNOWN ? m_Format16 : m_Format32;
    else if (format->BackBufferFormat == D3DFMT_R5G6B5 ||
             format->BackBufferFormat == D3DFMT_X1R5G5B5)
        backBuffer = m_Format16;
    else
        backBuffer = m_Format32;

    D3DFORMAT depth;
    // Runs once, or twice if a 32-bit device does not fit in video memory. The second pass has a
    // 16-bit back buffer, which fails the retry test below, so the loop cannot go on for ever.
    for (;;) {
        depth = backBuffer == D3DFMT_R5G6B5 || backBuffer == D3DFMT_X1R5G5B5 ? D3DFMT_D16
                                                                             : D3DFMT_D24X8;
        // A 24-bit depth buffer must be available as a surface format and also work with this back
        // buffer; otherwise 16 bits are used.
        if (depth == D3DFMT_D24X8 &&
            (FAILED(d3d->CheckDeviceFormat(0, devType, backBuffer, D3DUSAGE_DEPTHSTENCIL,
                                           D3DRTYPE_SURFACE, D3DFMT_D24X8)) ||
             FAILED(d3d->CheckDepthStencilMatch(0, devType, backBuffer, backBuffer,
                                                D3DFMT_D24X8))))
            depth = D3DFMT_D16;
        LOG("Chosen Device Format: BackBuffer [%s], DepthStencil [%s]", GetFormatName(backBuffer),
            GetFormatName(depth));
        pp.BackBufferFormat = backBuffer;
        pp.AutoDepthStencilFormat = depth;

        // Placed inside the loop so that a retry in 16 bits also switches the desktop to 16 bits.
        // A windowed format leaves the desktop alone.
        if (!format->Windowed && gdiModeChange && !ChangeDesktopMode(backBuffer)) return false;

        if (FAILED(d3d->GetDeviceCaps(0, devType, &m_Caps))) {
            LOG("Y3DDevice::Init(), GetDeviceCaps() Fail.");
            return false;
        }
        DWORD behaviour = multiThread ? D3DCREATE_MULTITHREADED : 0;
        if (m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
            behaviour |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
            LOG("Y3DDevice::Init(), Chosen T&L Device...");
            m_bHardwareTL = 1;
        } else {
            behaviour |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            LOG("Y3DDevice::Init(), Chosen SOFTWARE Vertex Processing...");
            m_bHardwareTL = 0;
        }
        // CreateDevice may fill in or change the parameters it is given. Working on a copy lets a
        // retry start from the untouched set, and only the values of a successful call are kept.
        D3DPRESENT_PARAMETERS tried = pp;
        HRESULT hr = d3d->CreateDevice(0, devType, window, behaviour, &tried, &m_pD3DDevice);
        if (SUCCEEDED(hr) && m_pD3DDevice) {
            pp = tried;
            break;
        }
        m_pD3DDevice = nullptr;
        char reason[1024];
        reason[0] = 0;
        D3DXGetErrorString(hr, reason, sizeof reason);
        LOG("Can not create device, reason: %s", reason);
        // Only a shortage of video memory is worth a retry, and only from a 32-bit format, since
        // the fallback saves memory by halving the pixel size.
        if (hr != D3DERR_OUTOFVIDEOMEMORY ||
            (backBuffer != D3DFMT_A8R8G8B8 && backBuffer != D3DFMT_X8R8G8B8))
            return false;
        bool has565 = SUCCEEDED(
                d3d->CheckDeviceType(0, devType, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE));
        backBuffer = has565 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
        LOG("Now switch to 16-bit color depth, and try again...");
    }

    LOG("Y3DDevice::Init(), Create device %dx%dx%d", format->Width, format->Height,
        format->BackBufferFormat == D3DFMT_X8R8G8B8 ? 32 : 16);

    // ResetLostDevice recreates the buffers from these parameters, so they must be the ones the
    // device was really created with.
    m_PresentParams = pp;
    format->BackBufferFormat = backBuffer;
    format->DepthFormat = depth;
    m_Format = *format;

    if (!GetSurfaces()) return false;

    SetTextureFormats(backBuffer);
    // The setters below return false without a Direct3D device, so they have to come after
    // creation. Those for fog also record the values that a later reset sends again.
    SetDefaultStates();
    EnableTableFog(true);
    SetFogColor(0xFFFFFFFF);
    // Direct3D takes floating-point render states as the raw bits of the float in a DWORD, hence
    // the conversion.
    SetFogStart(Y3DFloatBits(500.0f));
    SetFogEnd(Y3DFloatBits(800.0f));
    SetFogDensity(Y3DFloatBits(1.0f));
    return m_DynamicStreams.Init();
}

// Fills in the fields a real Init would, as if an X8R8G8B8 back buffer with 16-bit depth had been
// created, so that code reading formats or sizes finds usable values. The Direct3D pointer stays
// null and the desktop mode and gamma are left alone.
bool Y3DDevice::InitNoRender(Y3DEngineBase* engine, HWND window, Y3DDeviceFormat* format,
                             D3DDEVTYPE devType, bool gdiModeChange)
{
    if (!format) return false;
    m_bNoRender = 1;
    ReadDesktopSettings();
    for (int i = 0; i < 256; i++)
        m_DesktopGamma[0][i] = m_DesktopGamma[1][i] = m_DesktopGamma[2][i] = (WORD)(i * 255);
    m_pY3DEngine = engine;
    m_DevType = devType;
    m_hWnd = window;
    memset(&m_PresentParams, 0, sizeof m_PresentParams);
    m_PresentParams.BackBufferWidth = (UINT)format->Width;
    m_PresentParams.BackBufferHeight = (UINT)format->Height;
    m_PresentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    m_PresentParams.Windowed = gdiModeChange ? TRUE : (BOOL)format->Windowed;
    m_PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    format->BackBufferFormat = D3DFMT_X8R8G8B8;
    format->DepthFormat = D3DFMT_D16;
    m_Format = *format;
    m_BackBufferFormat = D3DFMT_X8R8G8B8;
    m_ColorKeyTexFormat = m_AlphaTexFormat = D3DFMT_A8R8G8B8;
    return m_DynamicStreams.Init();
}

// Surfaces are let go before the device that made them, and the desktop mode is restored once the
// device reference has been dropped.
bool Y3DDevice::Release()
{
    m_DynamicStreams.Release();
    ReleaseSurfaces();
    if (m_pD3DDevice) {
        m_pD3DDevice->Release();
        m_pD3DDevice = nullptr;
    }
    RestoreDesktopDisplayMode();
    return true;
}

// Gives the desktop back its own gamma and mode, and marks the device inactive. While that mark is
// set ResetLostDevice does nothing; RestoreCurrentDisplayMode clears it.
bool Y3DDevice::RestoreDesktopDisplayMode()
{
    RestoreDesktopGamma();
    if (m_bGDIMode && !m_Format.Windowed && !m_bNoRender) {
        // A null mode tells Windows to return to the settings stored in the registry.
        if (ChangeDisplaySettings(nullptr, 0) != DISP_CHANGE_SUCCESSFUL)
            LOG("Y3DDevice::Release(), Can not restore desktop display mode!");
    }
    m_bInactive = 1;
    return true;
}

// The counterpart of RestoreDesktopDisplayMode: sets the mode recorded by ChangeDesktopMode again
// and reapplies the last gamma percentage. The inactive mark is cleared last, which allows resets
// again.
bool Y3DDevice::RestoreCurrentDisplayMode()
{
    if (m_bGDIMode && !m_Format.Windowed && !m_bNoRender) {
        DEVMODE mode;
        memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        mode.dmBitsPerPel = (DWORD)m_ChangedMode.nBitsPerPixel;
        mode.dmPelsWidth = (DWORD)m_ChangedMode.nWidth;
        mode.dmPelsHeight = (DWORD)m_ChangedMode.nHeight;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (m_ChangedMode.nRefreshRate > 0) {
            mode.dmDisplayFrequency = (DWORD)m_ChangedMode.nRefreshRate;
            mode.dmFields |= DM_DISPLAYFREQUENCY;
        }
        if (ChangeDisplaySettings(&mode, 0) != DISP_CHANGE_SUCCESSFUL)
            LOG("Y3DDevice::RestoreCurrentDisplayMode(), Can not change display mode!");
        LOG("Y3DDevice::RestoreCurrentDisplayMode(), Restore to %dx%dx%d %dHz",
            m_ChangedMode.nWidth, m_ChangedMode.nHeight, m_ChangedMode.nBitsPerPixel,
            m_ChangedMode.nRefreshRate);
    }
    SetGammaPercent(m_nGammaPercent);
    m_bInactive = 0;
    return true;
}

bool Y3DDevice::SetDefaultStates()
{
    SKIP_WITHOUT_DEVICE();
    // Replaces the adapter's capabilities, read in Init, with those of the created device.
    // CanMultiplyBlend answers from this copy.
    if (FAILED(m_pD3DDevice->GetDeviceCaps(&m_Caps))) return false;
    SetCullMode(3);
    EnableZTest(true);
    EnableZWrite(true);
    EnableAlphaBlend(true);
    SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    EnableDither(true);
    EnableSpecular(false);
    SetStageFilter(0, D3DTEXF_LINEAR);
    SetStageColorOp(0, D3DTOP_MODULATE);
    SetStageAlphaOp(0, D3DTOP_MODULATE);
    // This is the master switch for fog. EnableTableFog only selects the table mode, so it depends
    // on this state being on.
    m_pD3DDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    return true;
}

// Resets the device and rebuilds what a reset destroys: surfaces, render states, lights and
// dynamic buffers. With checkFirst set, it acts only if Direct3D reports that a reset is now
// possible; in other cases, including a device that is still lost, it returns true. Passing false
// skips that question.
bool Y3DDevice::ResetLostDevice(bool checkFirst)
{
    SKIP_WITHOUT_DEVICE();
    if (m_bInactive) return true;
    if (checkFirst && m_pD3DDevice->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return true;

    // Reset fails while resources in the default pool are still referenced, so the surfaces,
    // dynamic buffers and bindings all have to go first.
    ReleaseSurfaces();
    for (YLinkedListNode* n = m_DynamicStreams.First(); n && n != m_DynamicStreams.End();
         n = n->m_pNext)
        static_cast<Y3DStream*>(n->m_pData)->ReleaseDynamicBuffers();
    // The device's own references to bound buffers and textures would keep default-pool
    // resources alive through the reset.
    m_pD3DDevice->SetStreamSource(0, nullptr, 0);
    m_pD3DDevice->SetIndices(nullptr, 0);
    for (DWORD stage = 0; stage < 8; stage++) m_pD3DDevice->SetTexture(stage, nullptr);

    LOG("Y3DDevice:Present() Device Lost, now try to reset it...");
    // Reset may write to its parameters, so it gets a copy and m_PresentParams stays fit for
    // another attempt.
    D3DPRESENT_PARAMETERS pp = m_PresentParams;
    if (FAILED(m_pD3DDevice->Reset(&pp))) {
        LOG("Y3DDevice:Present() Reset Device Failure!");
        return false;
    }
    LOG("Y3DDevice:Present() Reset Device Succeed.");
    if (!GetSurfaces()) return false;

    // A reset returns render states to Direct3D's defaults. The defaults of this class come first,
    // then the ambient and fog values from the copies their setters kept.
    SetDefaultStates();
    SetAmbientColor(m_AmbientColor);
    EnableTableFog(m_bTableFog != 0);
    SetFogColor(m_dwFogColor);
    SetFogStart(m_dwFogStart);
    SetFogEnd(m_dwFogEnd);
    SetFogDensity(m_dwFogDensity);
    if (m_pY3DEngine && m_pY3DEngine->m_pY3DLightMan) m_pY3DEngine->m_pY3DLightMan->RestoreLights();
    // The buffers can be created again only now that the reset has succeeded. The list holds the
    // same streams that released theirs above.
    for (YLinkedListNode* n = m_DynamicStreams.First(); n && n != m_DynamicStreams.End();
         n = n->m_pNext)
        static_cast<Y3DStream*>(n->m_pData)->RestoreDynamicBuffers();
    return true;
}

// Frame.

bool Y3DDevice::BeginScene()
{
    SKIP_WITHOUT_DEVICE();
    if (FAILED(m_pD3DDevice->BeginScene())) {
        LOG("Y3DDevcie BeginScene Failure!");
        return false;
    }
    // The counters cover one scene, so they start again at zero here, and only if the scene did
    // begin.
    m_dwVertexCount = m_dwPrimitiveCount = m_dwDrawCallCount = 0;
    return true;
}

bool Y3DDevice::EndScene()
{
    SKIP_WITHOUT_DEVICE();
    // The cursor is drawn last, so it lies over the rest of the scene, and before the Direct3D
    // EndScene, because drawing has to happen inside a scene. Update comes first so that Draw uses
    // this frame's position.
    if (m_pCursor && m_nCursorShown) {
        m_pCursor->Update();
        m_pCursor->Draw();
    }
    if (FAILED(m_pD3DDevice->EndScene())) {
        LOG("Y3DDevcie EndScene Failure!");
        return false;
    }
    return true;
}

bool Y3DDevice::Present()
{
    SKIP_WITHOUT_DEVICE();
    HRESULT hr = m_pD3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // A lost device is not treated as an error: the frame is dropped and true is returned. A reset
    // is tried only once Direct3D is ready for it; until then, later Present calls check again.
    if (hr == D3DERR_DEVICELOST) {
        if (m_pD3DDevice->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) ResetLostDevice(true);
        return true;
    }
    if (FAILED(hr)) {
        LOG("Y3DDevice: Present Failure!");
        return false;
    }
    return true;
}

bool Y3DDevice::Clear(DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    SKIP_WITHOUT_DEVICE();
    // A count of zero with no rectangles clears the whole viewport.
    if (FAILED(m_pD3DDevice->Clear(0, nullptr, flags, color, z, stencil))) {
        LOG("Y3DDevice: Clear() Failure!");
        return false;
    }
    return true;
}

// Draw calls.

void Y3DDevice::AddDrawCounts(DWORD vertices, DWORD primitives)
{
    m_dwVertexCount += vertices;
    m_dwPrimitiveCount += primitives;
    m_dwDrawCallCount++;
}

// An empty draw succeeds without reaching Direct3D or the counters. The time spent is recorded
// even if the call fails, but the vertex, primitive and call counts grow only on success. The two
// draw methods below follow the same pattern and add to the same profile entry.
bool Y3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primCount)
{
    SKIP_WITHOUT_DEVICE();
    if (primCount == 0) return true;
    uint64_t start = GetCPUCycleCount();
    HRESULT hr =
            m_pD3DDevice->DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primCount);
    if (m_pY3DEngine)
        m_pY3DEngine->AddProfileCycles(Y3DPROFILE_DRAWINDEXEDPRIMITIVE, GetCPUCycleCount() - start);
    if (FAILED(hr)) {
        LOG("Y3DDevice::DrawIndexedPrimitive() Fail");
        return false;
    }
    AddDrawCounts(numVertices, primCount);
    return true;
}

bool Y3DDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                       UINT numVertices, UINT primCount, const void* indexData,
                                       D3DFORMAT indexFormat, const void* vertexData, UINT stride)
{
    SKIP_WITHOUT_DEVICE();
    if (primCount == 0) return true;
    uint64_t start = GetCPUCycleCount();
    HRESULT hr = m_pD3DDevice->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primCount,
                                                      indexData, indexFormat, vertexData, stride);
    if (m_pY3DEngine)
        m_pY3DEngine->AddProfileCycles(Y3DPROFILE_DRAWINDEXEDPRIMITIVE, GetCPUCycleCount() - start);
    if (FAILED(hr)) {
        LOG("Y3DDevice::DrawIndexedPrimitiveUP() Fail");
        return false;
    }
    AddDrawCounts(numVertices, primCount);
    return true;
}

bool Y3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* vertexData,
                                UINT stride)
{
    SKIP_WITHOUT_DEVICE();
    if (primCount == 0) return true;
    uint64_t start = GetCPUCycleCount();
    HRESULT hr = m_pD3DDevice->DrawPrimitiveUP(type, primCount, vertexData, stride);
    if (m_pY3DEngine)
        m_pY3DEngine->AddProfileCycles(Y3DPROFILE_DRAWINDEXEDPRIMITIVE, GetCPUCycleCount() - start);
    if (FAILED(hr)) {
        LOG("Y3DDevice::DrawPrimitiveUP() Fail");
        return false;
    }
    // Three vertices are counted for each primitive, so 10 primitives add 30 vertices, whatever
    // primitive type was passed.
    AddDrawCounts(primCount * 3, primCount);
    return true;
}

// Transforms.

bool Y3DDevice::SetWorldTransform(const Y3DMatrix4* matrix)
{
    if (!matrix) return false;
    // The usual skip macro would return before the matrix is stored. In no-render mode the copy is
    // still updated, so code that reads m_matWorld sees the current value; with a real device it
    // changes only after Direct3D accepts the matrix.
    if (!IsNoRender() && !m_pD3DDevice) return false;
    if (!IsNoRender() && FAILED(m_pD3DDevice->SetTransform(D3DTS_WORLD, matrix))) {
        LOG("D3DDevice SetTransform D3DTS_WORLD Failure");
        return false;
    }
    m_matWorld = *matrix;
    return true;
}

bool Y3DDevice::SetViewTransform(const Y3DMatrix4* matrix)
{
    if (!matrix) return false;
    if (!IsNoRender() && !m_pD3DDevice) return false;
    if (!IsNoRender() && FAILED(m_pD3DDevice->SetTransform(D3DTS_VIEW, matrix))) {
        LOG("D3DDevice SetTransform D3DTS_VIEW Failure");
        return false;
    }
    m_matView = *matrix;
    return true;
}

bool Y3DDevice::SetProjectionTransform(const Y3DMatrix4* matrix)
{
    if (!matrix) return false;
    if (!IsNoRender() && !m_pD3DDevice) return false;
    if (!IsNoRender() && FAILED(m_pD3DDevice->SetTransform(D3DTS_PROJECTION, matrix))) {
        LOG("D3DDevice SetTransform D3DTS_PROJECT Failure");
        return false;
    }
    m_matProjection = *matrix;
    return true;
}

bool Y3DDevice::SetTextureMatrix(DWORD stage, const Y3DMatrix4* matrix)
{
    SKIP_WITHOUT_DEVICE();
    // The texture matrices have consecutive state numbers, so stage 2 becomes D3DTS_TEXTURE0 + 2.
    D3DTRANSFORMSTATETYPE state = (D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + stage);
    if (!matrix || FAILED(m_pD3DDevice->SetTransform(state, matrix))) {
        LOG("D3DDevice SetTextureMatrix Failure");
        return false;
    }
    return true;
}

// State setters.

#define RENDER_STATE(state, value)                                                                 \
    do {                                                                                           \
        SKIP_WITHOUT_DEVICE();                                                             \
        m_pD3DDevice->SetRenderState(state, value);                                                \
        return true;                                                                               \
    } while (0)

// Like RENDER_STATE, this expands to a whole function body that returns on every path, so a
// statement placed after it would never run. Setters that send several states or keep a copy call
// the device directly instead.
#define STAGE_STATE(stage, type, value)                                                            \
    do {                                                                                           \
        SKIP_WITHOUT_DEVICE();                                                             \
        m_pD3DDevice->SetTextureStageState(stage, type, value);                                    \
        return true;                                                                               \
    } while (0)

// In these one-line setters the result of SetRenderState is ignored: true tells the caller that
// there is a device or no-render mode, not that the state was accepted.
bool Y3DDevice::EnableZTest(bool on) { RENDER_STATE(D3DRS_ZENABLE, on ? TRUE : FALSE); }
bool Y3DDevice::EnableZWrite(bool on) { RENDER_STATE(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE); }
bool Y3DDevice::SetDepthBias(DWORD value) { RENDER_STATE(D3DRS_ZBIAS, value); }
bool Y3DDevice::SetDepthCompare(D3DCMPFUNC func) { RENDER_STATE(D3DRS_ZFUNC, func); }
bool Y3DDevice::EnableAlphaBlend(bool on)
{
    RENDER_STATE(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE);
}
bool Y3DDevice::SetSrcBlendFactor(D3DBLEND blend) { RENDER_STATE(D3DRS_SRCBLEND, blend); }
bool Y3DDevice::SetDestBlendFactor(D3DBLEND blend) { RENDER_STATE(D3DRS_DESTBLEND, blend); }
bool Y3DDevice::EnableAlphaTest(bool on) { RENDER_STATE(D3DRS_ALPHATESTENABLE, on ? TRUE : FALSE); }
bool Y3DDevice::SetAlphaCompare(D3DCMPFUNC func) { RENDER_STATE(D3DRS_ALPHAFUNC, func); }
bool Y3DDevice::SetAlphaReference(DWORD value) { RENDER_STATE(D3DRS_ALPHAREF, value); }
bool Y3DDevice::EnableLighting(bool on) { RENDER_STATE(D3DRS_LIGHTING, on ? TRUE : FALSE); }
bool Y3DDevice::EnableSpecular(bool on) { RENDER_STATE(D3DRS_SPECULARENABLE, on ? TRUE : FALSE); }
bool Y3DDevice::EnableDither(bool on) { RENDER_STATE(D3DRS_DITHERENABLE, on ? TRUE : FALSE); }
// The size is a float passed as its raw bits, as with the fog distances.
bool Y3DDevice::SetPointSpriteSize(DWORD sizeBits) { RENDER_STATE(D3DRS_POINTSIZE, sizeBits); }
bool Y3DDevice::EnablePointSprites(bool on)
{
    RENDER_STATE(D3DRS_POINTSPRITEENABLE, on ? TRUE : FALSE);
}

bool Y3DDevice::EnableTableFog(bool on)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_FOGTABLEMODE, on ? D3DFOG_LINEAR : D3DFOG_NONE);
    // The copy is taken only when a device exists. ResetLostDevice passes it back to this setter,
    // and the other fog setters work the same way.
    m_bTableFog = on;
    return true;
}

bool Y3DDevice::SetFogColor(Y3DPackedColor color)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_FOGCOLOR, color);
    m_dwFogColor = color;
    return true;
}

bool Y3DDevice::SetFogStart(DWORD startBits)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_FOGSTART, startBits);
    m_dwFogStart = startBits;
    return true;
}

bool Y3DDevice::SetFogEnd(DWORD endBits)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_FOGEND, endBits);
    m_dwFogEnd = endBits;
    return true;
}

bool Y3DDevice::SetFogDensity(DWORD densityBits)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_FOGDENSITY, densityBits);
    m_dwFogDensity = densityBits;
    return true;
}

bool Y3DDevice::SetAmbientColor(Y3DPackedColor color)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetRenderState(D3DRS_AMBIENT, color);
    m_AmbientColor = color;
    // The colour is kept in two forms: the packed one, which is sent again after a reset, and its
    // converted colour value.
    m_AmbientValue = ColorToValue(color);
    return true;
}

// Mode 1 culls nothing, 2 culls clockwise faces and 3 culls counter-clockwise ones. Anything else
// is refused and the stored mode stays valid, which ApplyMaterial relies on. Entry 0 of the table
// only fills the unused index.
bool Y3DDevice::SetCullMode(int mode)
{
    SKIP_WITHOUT_DEVICE();
    static const DWORD kCull[4] = {0, D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    if (mode < 1 || mode > 3) return false;
    m_pD3DDevice->SetRenderState(D3DRS_CULLMODE, kCull[mode]);
    m_nCullMode = mode;
    return true;
}

bool Y3DDevice::SetFillMode(int mode)
{
    SKIP_WITHOUT_DEVICE();
    // Mode 1 draws points, 2 wireframe and 3 solid faces; other values are refused before the
    // table is read. No copy is kept, so a reset does not bring the chosen mode back.
    static const DWORD kFill[4] = {0, D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID};
    if (mode < 1 || mode > 3) return false;
    m_pD3DDevice->SetRenderState(D3DRS_FILLMODE, kFill[mode]);
    return true;
}

bool Y3DDevice::SetStageColorOp(DWORD stage, D3DTEXTUREOP op)
{
    STAGE_STATE(stage, D3DTSS_COLOROP, op);
}

bool Y3DDevice::SetStageColorArgs(DWORD stage, DWORD arg1, DWORD arg2)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
    return true;
}

bool Y3DDevice::SetStageAlphaOp(DWORD stage, D3DTEXTUREOP op)
{
    STAGE_STATE(stage, D3DTSS_ALPHAOP, op);
}

bool Y3DDevice::SetStageAlphaArgs(DWORD stage, DWORD arg1, DWORD arg2)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
    return true;
}

bool Y3DDevice::SetStageAddressing(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_ADDRESSU, u);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_ADDRESSV, v);
    return true;
}

bool Y3DDevice::SetStageTexCoordIndex(DWORD stage, DWORD index)
{
    STAGE_STATE(stage, D3DTSS_TEXCOORDINDEX, index);
}

// The four matrix entries are floats passed as raw bits, because SetTextureStageState accepts only
// DWORD values.
bool Y3DDevice::SetStageBumpMatrix(DWORD stage, DWORD m00, DWORD m01, DWORD m10, DWORD m11)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, m00);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, m01);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, m10);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, m11);
    return true;
}

bool Y3DDevice::SetStageBumpLScale(DWORD stage, DWORD scaleBits)
{
    STAGE_STATE(stage, D3DTSS_BUMPENVLSCALE, scaleBits);
}

bool Y3DDevice::SetStageBumpLOffset(DWORD stage, DWORD offsetBits)
{
    STAGE_STATE(stage, D3DTSS_BUMPENVLOFFSET, offsetBits);
}

bool Y3DDevice::SetStageTransformFlags(DWORD stage, D3DTEXTURETRANSFORMFLAGS flags)
{
    STAGE_STATE(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
}

// The same filter serves magnification and minification. Between mip levels it applies only when
// Y3DMipFollowsFilter() says so; otherwise point filtering picks a single level without blending
// two.
bool Y3DDevice::SetStageFilter(DWORD stage, D3DTEXTUREFILTERTYPE filter)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_MAGFILTER, filter);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_MINFILTER, filter);
    m_pD3DDevice->SetTextureStageState(stage, D3DTSS_MIPFILTER,
                                       Y3DMipFollowsFilter() ? filter : D3DTEXF_POINT);
    return true;
}

bool Y3DDevice::SetLightData(DWORD index, const D3DLIGHT8* light)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetLight(index, light);
    return true;
}

bool Y3DDevice::EnableLightIndex(DWORD index, bool on)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->LightEnable(index, on ? TRUE : FALSE);
    return true;
}

bool Y3DDevice::ApplyMaterial(const D3DMATERIAL8* material, bool twoSided)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetMaterial(material);
    // Culling is switched off directly on the device, not through SetCullMode, so m_nCullMode
    // keeps the normal mode. The next one-sided material then restores it; after mode 3, a
    // two-sided material followed by a one-sided one ends at mode 3 again.
    if (twoSided)
        m_pD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    else
        SetCullMode(m_nCullMode);
    return true;
}

bool Y3DDevice::ApplyViewport(const D3DVIEWPORT8* viewport)
{
    SKIP_WITHOUT_DEVICE();
    m_pD3DDevice->SetViewport(viewport);
    return true;
}

// Other operations.

bool Y3DDevice::ClearTexture(DWORD stage)
{
    SKIP_WITHOUT_DEVICE();
    if (FAILED(m_pD3DDevice->SetTexture(stage, nullptr))) {
        LOG("Y3DDevice::ClearTexture() Fail!");
        return false;
    }
    return true;
}

bool Y3DDevice::SetRenderTarget(Y3DRenderTarget* target)
{
    SKIP_WITHOUT_DEVICE();
    // Colour and depth fall back separately to the device's own surfaces. A target without a depth
    // surface therefore shares the main depth buffer, and a null target has the same effect as
    // RestoreRenderTarget.
    IDirect3DSurface8* colour = target && target->m_pRenderSurface ? target->m_pRenderSurface
                                                                   : m_pRenderTarget;
    IDirect3DSurface8* depth = target && target->m_pDepthSurface ? target->m_pDepthSurface
                                                                 : m_pDepthStencil;
    if (FAILED(m_pD3DDevice->SetRenderTarget(colour, depth))) {
        LOG("Y3DDevice::SetRenderTarget() D3DDevice SetRenderTarget Fail!");
        return false;
    }
    return true;
}

bool Y3DDevice::RestoreRenderTarget()
{
    SKIP_WITHOUT_DEVICE();
    if (FAILED(m_pD3DDevice->SetRenderTarget(m_pRenderTarget, m_pDepthStencil))) {
        LOG("Y3DDevice::RestoreRenderTarget() D3DDevice SetRenderTarget Fail!");
        return false;
    }
    return true;
}

// On success the caller receives a newly allocated viewport through out. If memory runs out *out
// is not written, so the return value is what tells whether it can be used.
bool Y3DDevice::CreateViewport(Y3DViewport** out, DWORD x, DWORD y, DWORD width, DWORD height,
                               float minZ, float maxZ, bool clearTarget, bool clearZ,
                               Y3DPackedColor clearColor)
{
    if (!out) return false;
    Y3DViewport* viewport = new (std::nothrow) Y3DViewport;
    if (!viewport) {
        LOG("Y3DDevice::CreateViewport() Not enough memory!");
        return false;
    }
    D3DVIEWPORT8 vp = {x, y, width, height, minZ, maxZ};
    if (!viewport->Init(this, &vp, clearTarget, clearZ, clearColor)) {
        delete viewport;
        *out = nullptr;
        LOG("Y3DDevice::CreateViewport() Viewport Init Fail!");
        return false;
    }
    *out = viewport;
    return true;
}

bool Y3DDevice::CanMultiplyBlend()
{
    // No-render mode answers true here, as if the blending were supported.
    SKIP_WITHOUT_DEVICE();
    return (m_Caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE) &&
           (m_Caps.SrcBlendCaps & D3DPBLENDCAPS_DESTCOLOR) &&
           (m_Caps.DestBlendCaps & D3DPBLENDCAPS_SRCCOLOR);
}

// The pointer must come from a Y3DStream, because ResetLostDevice casts each entry back to that
// type. In no-render mode nothing is added and outNode is not written, so callers should set their
// node pointer beforehand.
bool Y3DDevice::AddDynamicStream(void* stream, YLinkedListNode** outNode)
{
    SKIP_WITHOUT_DEVICE();
    return m_DynamicStreams.AddTail(stream, outNode);
}

bool Y3DDevice::RemoveDynamicStream(YLinkedListNode* node)
{
    SKIP_WITHOUT_DEVICE();
    return m_DynamicStreams.RemoveNode(node);
}

// Gamma.

bool Y3DDevice::SetGammaPercent(int percent)
{
    // Stored before any early return, because RestoreCurrentDisplayMode applies this percentage
    // again later.
    m_nGammaPercent = percent;
    if (m_bNoRender) return true;
    D3DGAMMARAMP ramp;
    for (unsigned i = 0; i < 256; i++) {
        // At 100 percent entry 128 becomes 32640. At 150 percent entry 171 becomes 65407 and entry
        // 172 would be 65790, which no longer fits in a WORD, so from there on the value is held
        // at 65535.
        unsigned v = i * 255u * (unsigned)percent / 100u;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(v > 65535u ? 65535u : v);
    }
    // Direct3D gamma ramps work only in full-screen mode, and GDI mode creates a windowed device,
    // so there the ramp is set on the screen itself.
    if (m_bGDIMode) {
        HDC dc = GetDC(nullptr);
        SetDeviceGammaRamp(dc, &ramp);
        ReleaseDC(nullptr, dc);
    } else if (m_pD3DDevice) {
        m_pD3DDevice->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    }
    return true;
}

bool Y3DDevice::RestoreDesktopGamma()
{
    // Only GDI mode changes the gamma of the desktop, so only then is the ramp saved by Init
    // written back.
    if (!m_bGDIMode || m_bNoRender) return true;
    HDC dc = GetDC(nullptr);
    SetDeviceGammaRamp(dc, m_DesktopGamma);
    ReleaseDC(nullptr, dc);
    return true;
}

const char* Y3DDevice::GetFormatName(D3DFORMAT format)
{
    switch (format) {
#define NAME(f)                                                                                    \
    case D3DFMT_##f: return #f;
        // Each entry expands to a case that returns the format's name as a string literal, which
        // needs no freeing. Formats outside the list reach the default text.
        NAME(R8G8B8) NAME(A8R8G8B8) NAME(X8R8G8B8) NAME(R5G6B5) NAME(X1R5G5B5) NAME(A1R5G5B5)
        NAME(A4R4G4B4) NAME(R3G3B2) NAME(A8) NAME(A8R3G3B2) NAME(A8P8) NAME(P8) NAME(L8)
        NAME(A8L8) NAME(A4L4) NAME(V8U8) NAME(L6V5U5) NAME(X8L8V8U8) NAME(Q8W8V8U8) NAME(V16U16)
        NAME(W11V11U10) NAME(D16_LOCKABLE) NAME(D32) NAME(D15S1) NAME(D24S8) NAME(D24X8)
        NAME(D24X4S4) NAME(D16)
#undef NAME
    default: return "Unkown Format";
    }
}
