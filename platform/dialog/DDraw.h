// The part of DirectDraw the setup program asks: the amount of local video memory.
// The amount comes from the environment variable PREPDESK_VIDEO_MEMORY (a decimal byte count)
// when it is set and not empty, otherwise from the OpenGL renderer (GLX_MESA_query_renderer,
// GLX_AMD_gpu_association or GL_NVX_gpu_memory_info); it is read once per process. When no
// source answers (or the variable holds no byte count), DirectDrawCreate fails. Amounts beyond
// 32 bits are reported as 0xFFFFFFFF.
#pragma once
#include "platform/core/WinTypes.h"

#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG

#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u
#define DDSCAPS_NONLOCALVIDMEM 0x20000000u

struct DDSCAPS {
    DWORD dwCaps;
};
typedef DDSCAPS* LPDDSCAPS;

extern const IID IID_IDirectDraw2;

struct IDirectDraw2 {
    virtual HRESULT QueryInterface(REFIID riid, LPVOID* object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Local (or any video) memory: total and free bytes; non-local memory: none.
    virtual HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) = 0;

protected:
    virtual ~IDirectDraw2() = default;
};

struct IDirectDraw {
    // Only IID_IDirectDraw2 is offered.
    virtual HRESULT QueryInterface(REFIID riid, LPVOID* object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirectDraw() = default;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDraw2* LPDIRECTDRAW2;

// driver null: the default display driver. outer must be null.
HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, void* outer);

// After a DirectDrawCreate that failed on PREPDESK_VIDEO_MEMORY: a notice that says what is
// wrong with it; null otherwise.
const char* DirectDrawVariableNotice();

// Forgets the amount read, so that the next DirectDrawCreate reads the sources again; without
// rendererAnswers the renderer answers nothing.
void DirectDrawResetForTesting(bool rendererAnswers = true);
