// The adapter: display modes, format checks, caps and device creation.
#include <SDL.h>

#include <cstring>

#include "platform/core/Debug.h"
#include "platform/core/Sanitizer.h"
#include "platform/d3d/D3DFormats.h"
#include "platform/d3d/D3DImpl.h"
#include "platform/win/DisplayConnection.h"

// Answers questions about a single display adapter and creates devices for it, using SDL for the
// display modes. Direct3DCreate8 starts SDL video before it builds the D3D8Object, and the
// object's destructor gives that start back. The format predicates near the top are shared by the
// check methods and by CreateDevice, so a format accepted by one is judged by the same list in the
// other. The capability values are constants, filled in without asking the driver. Two lookup
// tables at the end turn state numbers into printable names.
IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    // The version must match exactly, and a mismatch returns null before SDL has been touched, so
    // there is nothing to undo.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // SDL counts the starts of each subsystem, so every object created here accounts for one
    // start, which its destructor later balances.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        OutputDebugString("Direct3D: video does not start");
        return nullptr;
    }
    return new D3D8Object();
}

D3D8Object::D3D8Object() = default;

D3D8Object::~D3D8Object()
{
    KeepLoadedLibraries();
    // Balances the start made in Direct3DCreate8; video shuts down only when SDL's count reaches
    // zero. If the display connection is reported lost, the quit is skipped and the count stays
    // one higher.
    if (!DisplayConnectionLost())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// D3DFMT_UNKNOWN is not on this list, which is why CreateDevice has to test for it separately.
bool D3DIsBackBufferFormat(D3DFORMAT f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

// A format counts as a texture format exactly when D3DGLFormat can translate it. The translation
// itself is thrown away here.
bool D3DIsTextureFormat(D3DFORMAT f)
{
    GLFormat g;
    return D3DGLFormat(f, g);
}

bool D3DIsDepthFormat(D3DFORMAT f)
{
    return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}

// Only a desktop of exactly 16 bits per pixel gives R5G6B5. Any other depth, for example SDL's 24
// for RGB888, and a failed query both give X8R8G8B8, so callers always get a usable back buffer
// format.
static D3DFORMAT DesktopFormat()
{
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) == 0 && SDL_BITSPERPIXEL(m.format) == 16)
        return D3DFMT_R5G6B5;
    return D3DFMT_X8R8G8B8;
}

HRESULT D3D8Object::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id)
{
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    // Clearing first leaves every field other than the two strings at zero.
    memset(id, 0, sizeof *id);
    strcpy(id->Driver, "opengl");
    strcpy(id->Description, "OpenGL 3.3 device");
    return D3D_OK;
}

UINT D3D8Object::GetAdapterModeCount(UINT adapter)
{
    if (adapter != 0)
        return 0;
    // SDL returns a negative number on error, which must not reach the unsigned cast: -1 would
    // turn into about four billion modes.
    int n = SDL_GetNumDisplayModes(0);
    return n > 0 ? (UINT)n : 0;
}

HRESULT D3D8Object::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    SDL_DisplayMode m{};
    // The tests run left to right, so SDL is asked only for adapter 0 with a valid output pointer.
    // SDL rejects an index outside its list, including a huge one that becomes negative in the
    // cast, and the caller then gets D3DERR_INVALIDCALL with its structure untouched.
    if (adapter != 0 || !out || SDL_GetDisplayMode(0, (int)mode, &m) != 0)
        return D3DERR_INVALIDCALL;
    out->Width = (UINT)m.w;
    out->Height = (UINT)m.h;
    out->RefreshRate = (UINT)m.refresh_rate;
    out->Format = SDL_BITSPERPIXEL(m.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT D3D8Object::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    SDL_DisplayMode m{};
    if (adapter != 0 || !out)
        return D3DERR_INVALIDCALL;
    // This reads the desktop mode rather than the current one, so the answer stays the same while
    // a fullscreen window has switched the display.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0)
        return D3DERR_NOTAVAILABLE;
    out->Width = (UINT)m.w;
    out->Height = (UINT)m.h;
    out->RefreshRate = (UINT)m.refresh_rate;
    // Uses the same helper as CreateDevice, so the format reported here is the one a windowed
    // device gets when it asks for D3DFMT_UNKNOWN.
    out->Format = DesktopFormat();
    return D3D_OK;
}

HRESULT D3D8Object::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                    D3DFORMAT backBuffer, BOOL)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Display and back buffer are judged independently: an R5G6B5 display with an A8R8G8B8 back
    // buffer passes. The windowed flag has no influence.
    if (display != D3DFMT_X8R8G8B8 && display != D3DFMT_R5G6B5 && display != D3DFMT_X1R5G5B5)
        return D3DERR_NOTAVAILABLE;
    return D3DIsBackBufferFormat(backBuffer) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D8Object::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                      D3DRESOURCETYPE rType, D3DFORMAT f)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Depth usage is tested first, so a request that also sets the render target bit is decided by
    // the depth rule alone. Depth formats are offered as surfaces, not as textures.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DIsDepthFormat(f) && rType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        // The lookup result can be null, so it is tested before renderTarget is read.
        const D3DFormatInfo* fi = D3DGetFormatInfo(f);
        return fi && fi->renderTarget && (rType == D3DRTYPE_SURFACE || rType == D3DRTYPE_TEXTURE)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    // With neither usage bit set, plain textures and surfaces follow the texture list. Other
    // resource types, such as cube and volume textures, fall through to the refusal below.
    if (rType == D3DRTYPE_TEXTURE || rType == D3DRTYPE_SURFACE)
        return D3DIsTextureFormat(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT D3D8Object::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                               D3DMULTISAMPLE_TYPE t)
{
    // Only the absence of multisampling is supported, in line with CreateDevice, which rejects any
    // other type.
    return adapter == 0 && t == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D8Object::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT rt,
                                           D3DFORMAT ds)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const D3DFormatInfo* fi = D3DGetFormatInfo(rt);
    // Any render target format goes with any depth format; their bit depths need not agree, so
    // R5G6B5 with D24S8 is accepted.
    return fi && fi->renderTarget && D3DIsDepthFormat(ds) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void D3DFillCaps(D3DCAPS8* c, D3DDEVTYPE type)
{
    // Every capability not assigned below reads as zero, meaning unsupported. A new feature
    // therefore stays hidden from applications until its field or flag is added here.
    memset(c, 0, sizeof *c);
    c->DeviceType = type;
    c->AdapterOrdinal = 0;
    c->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                 D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                 D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                 D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                 D3DDEVCAPS_HWRASTERIZATION;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                           D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                           D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
    c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                    D3DPRASTERCAPS_WFOG;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
    c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                   D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // No cube or volume flag is set, which agrees with CheckDeviceFormat refusing those resource
    // types. If one side changes, the other must follow.
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                     D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP |
                     D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE;
    c->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                           D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                            D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                            D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND |
                  D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c->MaxTextureWidth = c->MaxTextureHeight = 4096;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 4096;
    // A limit of 1 means no anisotropic filtering, and the filter flags above likewise leave out
    // the anisotropic ones.
    c->MaxAnisotropy = 1;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = c->GuardBandTop = -8192.0f;
    c->GuardBandRight = c->GuardBandBottom = 8192.0f;
    c->StencilCaps = 0xFF;
    // The low 16 bits of this field hold the number of texture coordinate sets, here 8, and the
    // point size flag sits above them, so the two can be combined with OR.
    c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c->TextureOpCaps = 0x03FFFFFF;
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 8;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                              D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                              D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = 8;
    c->MaxPointSize = 64.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 1;
    c->MaxStreamStride = 255;
    // Version 0 announces no vertex shaders, while pixel shaders are announced up to 1.4, so the
    // two versions have to be checked separately.
    c->VertexShaderVersion = 0;
    c->PixelShaderVersion = D3DPS_VERSION(1, 4);
    c->MaxPixelShaderValue = 8.0f;
}

HRESULT D3D8Object::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    // Bad arguments and an unsupported device type give different errors, and in both cases the
    // caller's structure is left unwritten.
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    D3DFillCaps(caps, type);
    return D3D_OK;
}

HRESULT D3D8Object::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                 D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** out)
{
    // This test must come before the write that follows it. From then on, every failing path
    // leaves the caller with a null device.
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || !pp)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Up to three back buffers are accepted, and zero passes as well; four is refused.
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE || pp->BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    D3DFORMAT bb = pp->BackBufferFormat;
    if (bb != D3DFMT_UNKNOWN && !D3DIsBackBufferFormat(bb))
        return D3DERR_INVALIDCALL;
    // An unknown format means "use the desktop's", which is allowed only for windowed devices.
    // Fullscreen callers must name one.
    if (bb == D3DFMT_UNKNOWN && !pp->Windowed)
        return D3DERR_INVALIDCALL;
    // The depth format is looked at only when the automatic depth buffer is requested, so it may
    // hold anything otherwise.
    if (pp->EnableAutoDepthStencil && !D3DIsDepthFormat(pp->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    // Work goes on in a copy, so a failed creation leaves the caller's parameters as they were. On
    // success the copy is written back, carrying the resolved format and whatever Init changed.
    D3DPRESENT_PARAMETERS copy = *pp;
    if (copy.BackBufferFormat == D3DFMT_UNKNOWN)
        copy.BackBufferFormat = DesktopFormat();
    D3DDevice* d = new D3DDevice(this, type, window, flags);
    HRESULT hr = d->Init(&copy);
    // Construction and Init are separate steps, so a device that failed to start still holds a
    // reference that must be released here. On success that reference passes to the caller.
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    *pp = copy;
    *out = d;
    return D3D_OK;
}

namespace {

// The names point at string literals, which live as long as the program, so callers may keep them
// and must not free them.
struct StateName {
    DWORD value;
    const char* name;
};

// Builds the constant and its text from one word, so they cannot drift apart: RS(ZENABLE) becomes
// { D3DRS_ZENABLE, "ZENABLE" }. The printed name therefore lacks the D3DRS_ prefix.
#define RS(x)                                                                                      \
    {                                                                                              \
        D3DRS_##x, #x                                                                              \
    }
// Entries are found by value, not by position, so their order is free and gaps in the numbering do
// no harm.
const StateName kRenderStates[] = {
    RS(ZENABLE),
    RS(FILLMODE),
    RS(SHADEMODE),
    RS(LINEPATTERN),
    RS(ZWRITEENABLE),
    RS(ALPHATESTENABLE),
    RS(LASTPIXEL),
    RS(SRCBLEND),
    RS(DESTBLEND),
    RS(CULLMODE),
    RS(ZFUNC),
    RS(ALPHAREF),
    RS(ALPHAFUNC),
    RS(DITHERENABLE),
    RS(ALPHABLENDENABLE),
    RS(FOGENABLE),
    RS(SPECULARENABLE),
    RS(ZVISIBLE),
    RS(FOGCOLOR),
    RS(FOGTABLEMODE),
    RS(FOGSTART),
    RS(FOGEND),
    RS(FOGDENSITY),
    RS(EDGEANTIALIAS),
    RS(ZBIAS),
    RS(RANGEFOGENABLE),
    RS(STENCILENABLE),
    RS(STENCILFAIL),
    RS(STENCILZFAIL),
    RS(STENCILPASS),
    RS(STENCILFUNC),
    RS(STENCILREF),
    RS(STENCILMASK),
    RS(STENCILWRITEMASK),
    RS(TEXTUREFACTOR),
    RS(WRAP0),
    RS(WRAP1),
    RS(WRAP2),
    RS(WRAP3),
    RS(WRAP4),
    RS(WRAP5),
    RS(WRAP6),
    RS(WRAP7),
    RS(CLIPPING),
    RS(LIGHTING),
    RS(AMBIENT),
    RS(FOGVERTEXMODE),
    RS(COLORVERTEX),
    RS(LOCALVIEWER),
    RS(NORMALIZENORMALS),
    RS(DIFFUSEMATERIALSOURCE),
    RS(SPECULARMATERIALSOURCE),
    RS(AMBIENTMATERIALSOURCE),
    RS(EMISSIVEMATERIALSOURCE),
    RS(VERTEXBLEND),
    RS(CLIPPLANEENABLE),
    RS(SOFTWAREVERTEXPROCESSING),
    RS(POINTSIZE),
    RS(POINTSIZE_MIN),
    RS(POINTSPRITEENABLE),
    RS(POINTSCALEENABLE),
    RS(POINTSCALE_A),
    RS(POINTSCALE_B),
    RS(POINTSCALE_C),
    RS(MULTISAMPLEANTIALIAS),
    RS(MULTISAMPLEMASK),
    RS(PATCHEDGESTYLE),
    RS(PATCHSEGMENTS),
    RS(DEBUGMONITORTOKEN),
    RS(POINTSIZE_MAX),
    RS(INDEXEDVERTEXBLENDENABLE),
    RS(COLORWRITEENABLE),
    RS(TWEENFACTOR),
    RS(BLENDOP),
    RS(POSITIONORDER),
    RS(NORMALORDER),
};
#undef RS

// Works like RS, but with the D3DTSS_ prefix for texture stage states.
#define TSS(x)                                                                                     \
    {                                                                                              \
        D3DTSS_##x, #x                                                                             \
    }
const StateName kStageStates[] = {
    TSS(COLOROP),
    TSS(COLORARG1),
    TSS(COLORARG2),
    TSS(ALPHAOP),
    TSS(ALPHAARG1),
    TSS(ALPHAARG2),
    TSS(BUMPENVMAT00),
    TSS(BUMPENVMAT01),
    TSS(BUMPENVMAT10),
    TSS(BUMPENVMAT11),
    TSS(TEXCOORDINDEX),
    TSS(ADDRESSU),
    TSS(ADDRESSV),
    TSS(BORDERCOLOR),
    TSS(MAGFILTER),
    TSS(MINFILTER),
    TSS(MIPFILTER),
    TSS(MIPMAPLODBIAS),
    TSS(MAXMIPLEVEL),
    TSS(MAXANISOTROPY),
    TSS(BUMPENVLSCALE),
    TSS(BUMPENVLOFFSET),
    TSS(TEXTURETRANSFORMFLAGS),
    TSS(ADDRESSW),
    TSS(COLORARG0),
    TSS(ALPHAARG0),
    TSS(RESULTARG),
};
#undef TSS

// Taking the array by reference lets the compiler deduce its length, so one function serves both
// tables and new entries need no count. The search is linear and the first match wins. An unlisted
// value gives "?" rather than null, so the result can go straight into a format string.
template <size_t N>
const char* Find(const StateName (&table)[N], DWORD value)
{
    for (const StateName& n : table)
        if (n.value == value)
            return n.name;
    return "?";
}

} // namespace

const char* D3DRenderStateName(DWORD s)
{
    return Find(kRenderStates, s);
}

// Stage states need their own table because their numbers overlap those of the render states; the
// same number names different things in each.
const char* D3DStageStateName(DWORD s)
{
    return Find(kStageStates, s);
}
