// An adapter whose answers a test sets: which formats it takes, what device creation returns.
// It never makes a device; every call is counted.
#pragma once
#include <cstring>
#include <vector>

#include "platform/d3d/D3D8.h"

// Answers adapter queries from public fields, so a test can steer code that chooses formats and
// creates a device, then look at what was asked. The format and capability answers follow the
// flags, while CreateDevice logs its parameters and replays createResults. Apart from AddRef and
// Release, each method adds one to calls.
class FakeD3D : public IDirect3D8 {
public:
    bool accept565 = true, accept555 = true, accept8888 = true, acceptD24X8 = true;
    bool displayModeFails = false, capsFail = false;
    D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8;
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Entry i answers attempt i. With two entries the third attempt gets D3DERR_NOTAVAILABLE; even
    // a D3D_OK entry comes with a null device.
    std::vector<HRESULT> createResults;  // taken in order; D3DERR_NOTAVAILABLE after them
    // Copies, so later changes the caller makes to its parameters do not show here. behaviours has
    // the flags of the same attempt at the same index.
    std::vector<D3DPRESENT_PARAMETERS> attempts;
    std::vector<DWORD> behaviours;
    int calls = 0;

    // No count is kept and Release deletes nothing, so the object lives as long as the test that
    // holds it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // The comma operator counts the call first and then yields the answer.
    UINT GetAdapterCount() override { return calls++, 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER8*) override
    {
        return calls++, D3DERR_NOTAVAILABLE;
    }
    UINT GetAdapterModeCount(UINT) override { return calls++, 0; }
    HRESULT EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) override
    {
        return calls++, D3DERR_NOTAVAILABLE;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override
    {
        calls++;
        if (displayModeFails) return D3DERR_NOTAVAILABLE;
        *mode = {1024, 768, 60, desktopFormat};
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT, BOOL) override
    {
        calls++;
        // Only the display format decides; the back buffer format and the windowed flag are
        // ignored.
        bool ok = (display == D3DFMT_R5G6B5 && accept565) ||
                  (display == D3DFMT_X1R5G5B5 && accept555) ||
                  (display == D3DFMT_X8R8G8B8 && accept8888);
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT f) override
    {
        calls++;
        // Passes D24X8 as a depth-stencil format and nothing else, so a query for texture use
        // fails whatever the flags say.
        return (usage & D3DUSAGE_DEPTHSTENCIL) && f == D3DFMT_D24X8 && acceptD24X8
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE) override
    {
        return calls++, D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) override
    {
        calls++;
        return ds == D3DFMT_D24X8 && acceptD24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8* caps) override
    {
        calls++;
        if (capsFail) return D3DERR_NOTAVAILABLE;
        // Every capability besides DevCaps reads as absent.
        memset(caps, 0, sizeof *caps);
        caps->DevCaps = devCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice8** out) override
    {
        calls++;
        *out = nullptr;
        attempts.push_back(*pp);
        behaviours.push_back(behaviour);
        // The attempt is already stored, so the first call gets index 0.
        size_t i = attempts.size() - 1;
        return i < createResults.size() ? createResults[i] : D3DERR_NOTAVAILABLE;
    }
};
