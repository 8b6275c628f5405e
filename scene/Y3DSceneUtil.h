// Small helpers shared by the scenery objects.
#pragma once
#include "render/Y3DDevice.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertex.h"

// The engine's texture cache, reached through the device; null without one.
inline Y3DTextureMan* EngineTextureMan(Y3DDevice* device)
{
    return device && device->GetEngine() ? device->GetEngine()->m_pY3DTextureMan : nullptr;
}

// Pre-lit triangles from memory with the texture on stage 0 (cleared for none).
inline bool DrawLitTriangles(Y3DDevice* device, Y3DTexture* texture, const Y3DLitVertex* verts,
                             int vertCount, const WORD* indices, int indexCount)
{
    if (indexCount == 0) return true;
    if (texture)
        texture->Bind(0);
    else
        device->ClearTexture(0);
    bool ok = device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertCount, indexCount / 3,
                                             indices, D3DFMT_INDEX16, verts,
                                             sizeof(Y3DLitVertex));
    if (texture) texture->Unbind(0);
    return ok;
}

// Backgrounds (sky, stars) are drawn after the opaque world at the far depth, with the depth
// test and without depth writes, so whatever the world covers is rejected before it is shaded;
// their faces are seen from inside whichever way they wind. While it lives the viewport's depth
// range is pinned to the far plane and culling is off; both are put back after.
class Y3DBackgroundDraw {
public:
    explicit Y3DBackgroundDraw(Y3DDevice* device) : m_pDevice(device)
    {
        m_pDevice->EnableZWrite(false);
        m_pDevice->EnableZTest(true);
        m_pDevice->SetDepthCompare(D3DCMP_LESSEQUAL);
        m_pD3D = m_pDevice->GetD3DDevice();
        if (m_pD3D && (FAILED(m_pD3D->GetViewport(&m_Saved)) ||
                       FAILED(m_pD3D->GetRenderState(D3DRS_CULLMODE, &m_dwCull))))
            m_pD3D = nullptr;
        if (!m_pD3D) return;
        D3DVIEWPORT8 far = m_Saved;
        far.MinZ = far.MaxZ = 1.0f;
        m_pD3D->SetViewport(&far);
        m_pD3D->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    ~Y3DBackgroundDraw()
    {
        if (!m_pD3D) return;
        m_pD3D->SetViewport(&m_Saved);
        m_pD3D->SetRenderState(D3DRS_CULLMODE, m_dwCull);
    }
    Y3DBackgroundDraw(const Y3DBackgroundDraw&) = delete;
    Y3DBackgroundDraw& operator=(const Y3DBackgroundDraw&) = delete;

private:
    Y3DDevice* m_pDevice;
    IDirect3DDevice8* m_pD3D = nullptr;
    D3DVIEWPORT8 m_Saved{};
    DWORD m_dwCull = D3DCULL_NONE;
};
