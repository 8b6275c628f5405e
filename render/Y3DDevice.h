// The render core's front end over one Direct3D 8 device: mode choice, creation, the default
// states, lost-device recovery, gamma and the draw calls with their frame counters.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D8.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DMath.h"
#include "render/Y3DRenderOptions.h"
#include "render/YLinkedList.h"

class Y3DCursor;
class Y3DRenderTarget;
class Y3DViewport;

// Passed by pointer from the framework through the engine object to Y3DDevice::Init, which
// writes its choice back.
struct Y3DDeviceFormat {
    bool Windowed;
    int Width;
    int Height;
    // In: 0 choose (16-bit first), X8R8G8B8 32-bit, R5G6B5 or X1R5G5B5 16-bit, other 32-bit.
    // Out: the format chosen.
    D3DFORMAT BackBufferFormat;
    D3DFORMAT DepthFormat;  // out: D16 or D24X8
};

struct Y3DDisplayMode {
    int nBitsPerPixel;
    int nRefreshRate;  // 0: not chosen
    int nWidth;
    int nHeight;
};

class Y3DDevice {
public:
    Y3DDevice();
    ~Y3DDevice();

    // Life cycle.
    bool Init(Y3DEngineBase* engine, HWND window, Y3DDeviceFormat* format, D3DDEVTYPE devType,
              bool multiThread, bool gdiModeChange);
    bool InitNoRender(Y3DEngineBase* engine, HWND window, Y3DDeviceFormat* format,
                      D3DDEVTYPE devType, bool gdiModeChange);
    bool Release();
    bool RestoreDesktopDisplayMode();
    bool RestoreCurrentDisplayMode();
    bool ResetLostDevice(bool checkFirst);
    bool SetDefaultStates();

    // Frame.
    bool BeginScene();
    bool EndScene();
    bool Present();
    bool Clear(DWORD flags, D3DCOLOR color, float z, DWORD stencil);

    // Draw calls: true at once for no primitives; counted and profiled on success.
    bool DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                              UINT startIndex, UINT primCount);
    bool DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                UINT primCount, const void* indexData, D3DFORMAT indexFormat,
                                const void* vertexData, UINT stride);
    bool DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* vertexData,
                         UINT stride);

    // Transforms: the copy is kept only when Direct3D takes the matrix.
    bool SetWorldTransform(const Y3DMatrix4* matrix);
    bool SetViewTransform(const Y3DMatrix4* matrix);
    bool SetProjectionTransform(const Y3DMatrix4* matrix);
    bool SetTextureMatrix(DWORD stage, const Y3DMatrix4* matrix);

    // State setters: one call each, true whatever Direct3D answers.
    bool EnableZTest(bool on);
    bool EnableZWrite(bool on);
    bool SetDepthBias(DWORD value);
    bool SetDepthCompare(D3DCMPFUNC func);
    bool EnableAlphaBlend(bool on);
    bool SetSrcBlendFactor(D3DBLEND blend);
    bool SetDestBlendFactor(D3DBLEND blend);
    bool EnableAlphaTest(bool on);
    bool SetAlphaCompare(D3DCMPFUNC func);
    bool SetAlphaReference(DWORD value);
    bool EnableLighting(bool on);
    bool EnableSpecular(bool on);
    bool EnableDither(bool on);
    bool SetPointSpriteSize(DWORD sizeBits);
    bool EnablePointSprites(bool on);
    bool EnableTableFog(bool on);
    bool SetFogColor(Y3DPackedColor color);
    bool SetFogStart(DWORD startBits);
    bool SetFogEnd(DWORD endBits);
    bool SetFogDensity(DWORD densityBits);
    bool SetAmbientColor(Y3DPackedColor color);
    // 1 none, 2 clockwise, 3 counter-clockwise; anything else is refused.
    bool SetCullMode(int mode);
    // 1 point, 2 wireframe, 3 solid; anything else is refused.
    bool SetFillMode(int mode);
    bool SetStageColorOp(DWORD stage, D3DTEXTUREOP op);
    bool SetStageColorArgs(DWORD stage, DWORD arg1, DWORD arg2);
    bool SetStageAlphaOp(DWORD stage, D3DTEXTUREOP op);
    bool SetStageAlphaArgs(DWORD stage, DWORD arg1, DWORD arg2);
    bool SetStageAddressing(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);
    bool SetStageTexCoordIndex(DWORD stage, DWORD index);
    bool SetStageBumpMatrix(DWORD stage, DWORD m00, DWORD m01, DWORD m10, DWORD m11);
    bool SetStageBumpLScale(DWORD stage, DWORD scaleBits);
    bool SetStageBumpLOffset(DWORD stage, DWORD offsetBits);
    bool SetStageTransformFlags(DWORD stage, D3DTEXTURETRANSFORMFLAGS flags);
    bool SetStageFilter(DWORD stage, D3DTEXTUREFILTERTYPE filter);
    bool SetLightData(DWORD index, const D3DLIGHT8* light);
    bool EnableLightIndex(DWORD index, bool on);
    // Two-sided turns culling off without changing the kept cull mode.
    bool ApplyMaterial(const D3DMATERIAL8* material, bool twoSided);
    bool ApplyViewport(const D3DVIEWPORT8* viewport);

    bool ClearTexture(DWORD stage);
    bool SetRenderTarget(Y3DRenderTarget* target);
    bool RestoreRenderTarget();
    bool CreateViewport(Y3DViewport** out, DWORD x, DWORD y, DWORD width, DWORD height,
                        float minZ, float maxZ, bool clearTarget, bool clearZ,
                        Y3DPackedColor clearColor);
    bool CanMultiplyBlend();
    bool AddDynamicStream(void* stream, YLinkedListNode** outNode);
    bool RemoveDynamicStream(YLinkedListNode* node);

    bool SetGammaPercent(int percent);
    bool RestoreDesktopGamma();

    static const char* GetFormatName(D3DFORMAT format);
    int FindBestRefreshRate(int width, int height, int bitsPerPixel);

    Y3DEngineBase* GetEngine() const { return m_pY3DEngine; }
    IDirect3DDevice8* GetD3DDevice() const { return m_pD3DDevice; }
    // The no-render run mode or a no-render Init: operations succeed without touching Direct3D.
    // A device whose Init failed is not no-render: its operations fail.
    bool IsNoRender() const { return m_bNoRender || g_Y3DRunMode == Y3D_RUNMODE_NORENDER; }

    HWND m_hWnd;
    BYTE m_bInactive;
    BYTE m_bNoRender;
    D3DDEVTYPE m_DevType;
    Y3DDeviceFormat m_Format;
    IDirect3DDevice8* m_pD3DDevice;
    int m_nCursorShown;
    Y3DCursor* m_pCursor;
    Y3DDisplayMode m_DesktopMode;
    Y3DDisplayMode m_ChangedMode;
    WORD m_DesktopGamma[3][256];
    BYTE m_bGDIMode;
    D3DPRESENT_PARAMETERS m_PresentParams;
    IDirect3DSurface8* m_pBackBuffer;
    IDirect3DSurface8* m_pRenderTarget;
    IDirect3DSurface8* m_pDepthStencil;
    D3DCAPS8 m_Caps;
    Y3DEngineBase* m_pY3DEngine;
    int m_nCullMode;
    D3DFORMAT m_BackBufferFormat;
    D3DFORMAT m_ColorKeyTexFormat;
    D3DFORMAT m_AlphaTexFormat;
    D3DFORMAT m_Format16;
    D3DFORMAT m_Format32;
    Y3DMatrix4 m_matWorld;
    Y3DMatrix4 m_matView;
    Y3DMatrix4 m_matProjection;
    DWORD m_dwVertexCount;
    DWORD m_dwPrimitiveCount;
    DWORD m_dwDrawCallCount;
    Y3DPackedColor m_AmbientColor;
    Y3DColorValue m_AmbientValue;
    BYTE m_bTableFog;
    DWORD m_dwFogColor;
    DWORD m_dwFogStart;
    DWORD m_dwFogEnd;
    DWORD m_dwFogDensity;
    int m_nGammaPercent;
    YLinkedList m_DynamicStreams;
    BYTE m_bHardwareTL;

private:
    void ReadDesktopSettings();
    void SetTextureFormats(D3DFORMAT backBuffer);
    void ReleaseSurfaces();
    bool GetSurfaces();
    bool ChangeDesktopMode(D3DFORMAT backBuffer);
    void AddDrawCounts(DWORD vertices, DWORD primitives);
};

// Float arguments of the state setters travel as their bit patterns.
inline DWORD Y3DFloatBits(float f)
{
    DWORD d;
    __builtin_memcpy(&d, &f, sizeof d);
    return d;
}
