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
