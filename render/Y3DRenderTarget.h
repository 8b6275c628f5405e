// An off-screen colour (and optionally depth) target for the motion-blur effect: the scene
// is drawn into its surface, copied into a texture and drawn over the back buffer.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DDevice.h"
#include "render/YLinkedList.h"

class Y3DStream;

class Y3DRenderTarget {
public:
    Y3DRenderTarget();
    ~Y3DRenderTarget();

    bool Init(Y3DDevice* device, const Y3DDeviceFormat* params, bool color, bool depth);
    bool Release();
    // The copied frame drawn over the back buffer at (x, y, z) with the engine's blur alpha.
    bool PresentToBack(float x, float y, float z);

    Y3DDevice* m_pDevice;
    IDirect3DTexture8* m_pColorTexture;
    IDirect3DSurface8* m_pColorTextureSurface;
    IDirect3DSurface8* m_pDepthSurface;
    IDirect3DTexture8* m_pDepthTexture;  // never filled
    IDirect3DSurface8* m_pRenderSurface;
    Y3DStream* m_pScreenStream;
    Y3DDeviceFormat m_Params;
    BYTE m_bHasColor;
    BYTE m_bHasDepth;
    YLinkedList m_List;  // initialised, never filled
};
