/*
 * Gathers triangles that share a texture, material and blend pair, so that they are drawn together
 * in few calls. A caller registers a combination and gets a handle to its slot, which has one
 * buffer per vertex type, created when first asked for. Pushes append to that buffer, and Render
 * draws and empties the filled ones; a push that does not fit the space left draws the buffer
 * early. Slots and their handles last until Release. In a no-render run the device stays null, and
 * registering and pushing succeed without effect.
 */
#include "render/Y3DVertexCollector.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DMaterial.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"

#include "render/Y3DRenderUtil.h"

namespace {

D3DMATERIAL8 MaterialValues(const Y3DMaterial* m)
{
    D3DMATERIAL8 v;
    v.Diffuse = m->m_Diffuse;
    v.Ambient = m->m_Ambient;
    v.Specular = m->m_Specular;
    v.Emissive = m->m_Emissive;
    v.Power = m->m_fPower;
    return v;
}

bool SameColor(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    // Exact comparison: materials that differ by the smallest amount in one channel end up in
    // separate slots.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

Y3DTexture* Y3DAcquireTexture(Y3DDevice* device, Y3DTexture* texture)
{
    Y3DTextureMan* textures = TextureManOf(device);
    return textures ? textures->AcquireTexture(texture) : nullptr;
}

bool Y3DSameMaterialValues(const Y3DMaterial* a, const Y3DMaterial* b)
{
    return SameColor(a->m_Diffuse, b->m_Diffuse) && SameColor(a->m_Ambient, b->m_Ambient) &&
           SameColor(a->m_Specular, b->m_Specular) && SameColor(a->m_Emissive, b->m_Emissive) &&
           a->m_fPower == b->m_fPower;
}

Y3DVertexCollector::Y3DVertexCollector() : m_pDevice(nullptr)
{
    // Indexed by Y3DVertexType, so the order must follow that type's numbering.
    m_nVertexSize[0] = (int)sizeof(Y3DVertex);
    m_nVertexSize[1] = (int)sizeof(Y3DLitVertex);
    m_nVertexSize[2] = (int)sizeof(Y3DScreenVertex);
}

Y3DVertexCollector::~Y3DVertexCollector() = default;

bool Y3DVertexCollector::Init(Y3DDevice* device)
{
    // Succeeds without keeping the device. A null m_pDevice is what the other methods test to turn
    // themselves off.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender())
        return true;
    if (!device->GetD3DDevice()) return false;
    m_pDevice = device;
    if (!m_Slots.Init()) {
        LOG("Y3DVertexCollector::Init failed to init texture list.");
        return false;
    }
    return true;
}

bool Y3DVertexCollector::AllocateSlotBuffer(Y3DCollectorSlot* slot, Y3DVertexType type)
{
    if (type < 0 || type > 2)
        return false;
    Y3DCollectorBuffer& buf = slot->Buffers[type];
    // An existing buffer keeps its gathered vertices and counts, so registering again between
    // pushes loses nothing.
    if (buf.bCreated)
        return true;
    buf.pStream = new (std::nothrow) Y3DStream;
    if (!buf.pStream) {
        LOG("Y3DVertexCollector::AllocateSlotBuffer, not enough memory for stream!");
        return false;
    }
    if (!buf.pStream->Init(m_pDevice, type, Y3DCOLLECTOR_VERTS, Y3DCOLLECTOR_INDICES, 0, true,
                           false)) {
        buf.pStream->Release();
        delete buf.pStream;
        // Nulled because FreeSlot frees any stream pointer it finds and would otherwise delete
        // this one a second time.
        buf.pStream = nullptr;
        LOG("Y3DVertexCollector::AllocateSlotBuffer, Failed to initialize stream!");
        return false;
    }
    buf.bCreated = true;
    buf.nVertsUsed = 0;
    buf.nIndicesUsed = 0;
    return true;
}

Y3DCollectorSlot* Y3DVertexCollector::AllocateSlot(Y3DVertexType type)
{
    Y3DCollectorSlot* slot = new (std::nothrow) Y3DCollectorSlot;
    if (!slot) {
        LOG("Y3DVertexCollector::AllocateSlot not enough memory");
        return nullptr;
    }
    // Null pointers and cleared bCreated flags let FreeSlot take a slot that is only partly built.
    memset(slot, 0, sizeof *slot);
    slot->Blend.Src = D3DBLEND_SRCALPHA;
    slot->Blend.Dest = D3DBLEND_INVSRCALPHA;
    // A type outside 0 to 2 yields a slot without buffers, not a failure.
    if (type >= 0 && type <= 2 && !AllocateSlotBuffer(slot, type)) {
        LOG("Y3DVertexCollector::AllocateSlot, Failed to create slot buffer!");
        FreeSlot(slot);
        return nullptr;
    }
    return slot;
}

// Does not unlink the slot's node, so it is meant for a slot not yet in the list or a list about
// to be released. m_pDevice must still be set, or the texture's reference cannot go back to its
// manager.
void Y3DVertexCollector::FreeSlot(Y3DCollectorSlot* slot)
{
    for (Y3DCollectorBuffer& buf : slot->Buffers) {
        if (buf.pStream) {
            buf.pStream->Release();
            delete buf.pStream;
        }
    }
    if (slot->pTexture) {
        Y3DTextureMan* textures = TextureManOf(m_pDevice);
        if (textures)
            textures->ReleaseTexture(&slot->pTexture);
    }
    delete slot->pMaterial;
    delete slot;
}

Y3DCollectorSlotHandle Y3DVertexCollector::RegisterTexture(Y3DVertexType type,
                                                           Y3DTexture* texture,
                                                           const Y3DMaterial* material,
                                                           const Y3DBlendPair* blend)
{
    // PushVertices returns before it looks at the handle while the device is null, so it does not
    // follow this one.
    if (!m_pDevice)
        return Y3DCOLLECTOR_DUMMY_HANDLE;
    for (YLinkedListNode* n = m_Slots.First(); n && n != m_Slots.End(); n = n->m_pNext) {
        Y3DCollectorSlot* slot = (Y3DCollectorSlot*)n->m_pData;
        if (slot->pKey != texture)
            continue;
        // No material matches only a slot without one; otherwise the values are compared, so two
        // material objects with equal values share a slot.
        if (!material ? slot->pMaterial != nullptr
                      : !slot->pMaterial || !Y3DSameMaterialValues(material, slot->pMaterial))
            continue;
        // Without a blend pair the first slot with this texture and material is taken, whatever
        // its factors. The default pair applies only when a new slot is made.
        if (blend && (blend->Src != slot->Blend.Src || blend->Dest != slot->Blend.Dest))
            continue;
        // One slot serves several vertex types; the buffer for this type is added if it does not
        // exist yet.
        if (!AllocateSlotBuffer(slot, type))
            return nullptr;
        return slot->pNode;
    }

    Y3DCollectorSlot* slot = AllocateSlot(type);
    if (!slot)
        return nullptr;
    if (blend)
        slot->Blend = *blend;
    if (texture) {
        slot->pTexture = Y3DAcquireTexture(m_pDevice, texture);
        if (!slot->pTexture) {
            FreeSlot(slot);
            return nullptr;
        }
        // The key is the pointer the caller passed, because acquiring may have returned another
        // object. Matching on pTexture would then miss this slot at the next registration and add
        // a new one.
        slot->pKey = texture;
    }
    if (material) {
        slot->pMaterial = new (std::nothrow) Y3DMaterial;
        // The slot builds a material of its own from the values, since the caller's may change or
        // go away while the slot lives on.
        D3DMATERIAL8 values = MaterialValues(material);
        if (!slot->pMaterial || !slot->pMaterial->SetValues(m_pDevice, &values)) {
            LOG("Y3DVertexCollector::RegisterTexture failed to create material");
            FreeSlot(slot);
            return nullptr;
        }
    }
    // The list node becomes the handle, which leads back to the slot through its m_pData.
    if (!m_Slots.AddTail(slot, &slot->pNode)) {
        FreeSlot(slot);
        return nullptr;
    }
    return slot->pNode;
}

void Y3DVertexCollector::BindSlot(Y3DCollectorSlot* slot)
{
    // Stage 0 is emptied when there is no texture, or an earlier one would show. A missing
    // material sets nothing, so the device's current one stays in use.
    if (slot->pTexture)
        slot->pTexture->Bind(0);
    else
        m_pDevice->ClearTexture(0);
    if (slot->pMaterial)
        slot->pMaterial->Bind();
    m_pDevice->SetSrcBlendFactor(slot->Blend.Src);
    m_pDevice->SetDestBlendFactor(slot->Blend.Dest);
}

bool Y3DVertexCollector::PushVertices(Y3DCollectorSlotHandle handle, Y3DVertexType type,
                                      const void* vertices, int vertexCount,
                                      const WORD* indices, int indexCount)
{
    if (!m_pDevice)
        return true;
    if (!handle || type < 0 || type > 2)
        return false;
    Y3DCollectorSlot* slot = (Y3DCollectorSlot*)handle->m_pData;
    Y3DCollectorBuffer* buf = slot ? &slot->Buffers[type] : nullptr;
    if (!buf || !buf->bCreated)
        return false;
    // A push larger than a whole buffer is refused here, because drawing the buffer early could
    // not make room for it.
    if (vertexCount < 0 || indexCount < 0 || vertexCount > Y3DCOLLECTOR_VERTS ||
        indexCount > Y3DCOLLECTOR_INDICES || (vertexCount && !vertices) ||
        (indexCount && !indices)) {
        LOG("Y3DVertexCollector::PushVertices, a push of %d vertices and %d indices does not fit "
            "a slot buffer!",
            vertexCount, indexCount);
        return false;
    }
    // Any push that gets this far fits an empty buffer, so this branch runs only when something
    // has been gathered already. If 10 vertices are free and 12 arrive, the gathered ones are
    // drawn and the 12 start at the front.
    if (buf->nVertsUsed + vertexCount > Y3DCOLLECTOR_VERTS ||
        buf->nIndicesUsed + indexCount > Y3DCOLLECTOR_INDICES) {
        Y3DDevice* dev = m_pDevice;
        Y3DMatrix4 identity = Mat4Identity();
        // This draw happens outside Render, so it sets up its own states. Afterwards fixed values
        // are put back, not the earlier ones, and the world transform stays at identity.
        dev->SetWorldTransform(&identity);
        dev->EnableZWrite(false);
        dev->SetCullMode(1);
        dev->EnableLighting(false);
        BindSlot(slot);
        bool ok = FlushBuffer(slot, buf);
        dev->EnableZWrite(true);
        dev->SetCullMode(3);
        dev->EnableLighting(true);
        if (slot->pTexture)
            slot->pTexture->Unbind(0);
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        // Tested only after the states are put back, so a failed draw does not leave them changed.
        if (!ok)
            return false;
    }
    if (vertexCount == 0 && indexCount == 0)
        return true;

    int size = m_nVertexSize[type];
    BYTE* ib = nullptr;
    BYTE* vb = nullptr;
    if (indexCount > 0) {
        // Lock offsets and sizes are in bytes, two per index: with 30 indices used, a push of 6
        // locks 12 bytes at offset 60.
        if (!buf->pStream->LockIndexBuffer((UINT)(buf->nIndicesUsed * 2), (UINT)(indexCount * 2),
                                           &ib, 0) ||
            !ib) {
            LOG("Y3DVertexCollector::PushVertices, Failed to lock index buffer!");
            return false;
        }
    }
    if (vertexCount > 0) {
        if (!buf->pStream->LockVertexBuffer((UINT)(buf->nVertsUsed * size),
                                            (UINT)(vertexCount * size), &vb, 0) ||
            !vb) {
            // The index buffer was locked first and must be unlocked on this way out. The counts
            // have not moved, so the buffer's earlier contents still stand.
            if (ib)
                buf->pStream->UnlockIndexBuffer();
            LOG("Y3DVertexCollector::PushVertices, Failed to lock vertex buffer!");
            return false;
        }
        memcpy(vb, vertices, (size_t)vertexCount * size);
        buf->pStream->UnlockVertexBuffer();
    }
    if (ib) {
        WORD* dst = (WORD*)ib;
        // The caller's indices count from 0 within its own vertices. With 40 vertices gathered, 0,
        // 1, 2 become 40, 41, 42, so nVertsUsed may grow only after this loop.
        for (int i = 0; i < indexCount; i++)
            dst[i] = (WORD)(indices[i] + buf->nVertsUsed);
        buf->pStream->UnlockIndexBuffer();
    }
    buf->nVertsUsed += vertexCount;
    buf->nIndicesUsed += indexCount;
    return true;
}

// Draws with whatever states are set, so the caller must have bound the slot first.
bool Y3DVertexCollector::FlushBuffer(Y3DCollectorSlot*, Y3DCollectorBuffer* buffer)
{
    if (!m_pDevice)
        return true;
    buffer->pStream->Bind();
    // Three indices make a triangle: 36 give 12, and one or two left over are not drawn.
    if (!m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)buffer->nVertsUsed, 0,
                                         (UINT)(buffer->nIndicesUsed / 3))) {
        LOG("Y3DVertexCollector::FlushBuffer, render failed!");
        return false;
    }
    // Reached only after a successful draw; a failed one keeps its counts and can be drawn again.
    // The next push overwrites the buffer from the start.
    buffer->nVertsUsed = 0;
    buffer->nIndicesUsed = 0;
    return true;
}

bool Y3DVertexCollector::Render(Y3DViewport*)
{
    if (!m_pDevice)
        return true;
    Y3DMatrix4 identity = Mat4Identity();
    m_pDevice->SetWorldTransform(&identity);
    // Slots are drawn in the order they were registered, not the order of pushes, which matters
    // where blended triangles overlap. Within a slot the order is that of the vertex types.
    for (YLinkedListNode* n = m_Slots.First(); n && n != m_Slots.End(); n = n->m_pNext) {
        Y3DCollectorSlot* slot = (Y3DCollectorSlot*)n->m_pData;
        BindSlot(slot);
        for (Y3DCollectorBuffer& buf : slot->Buffers) {
            // A failed draw is logged by FlushBuffer and does not stop the remaining buffers;
            // Render still returns true.
            if (buf.bCreated && buf.nVertsUsed > 0)
                FlushBuffer(slot, &buf);
        }
        if (slot->pTexture)
            slot->pTexture->Unbind(0);
        // Puts back the default pair, so one slot's factors do not carry over into drawing done
        // after Render.
        m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    }
    return true;
}

bool Y3DVertexCollector::Release()
{
    if (!m_pDevice)
        return false;
    // Frees the slots but not their nodes, so the walk can continue; the list goes afterwards. No
    // handle may be used after this.
    for (YLinkedListNode* n = m_Slots.First(); n && n != m_Slots.End(); n = n->m_pNext)
        FreeSlot((Y3DCollectorSlot*)n->m_pData);
    m_Slots.Release();
    // Cleared last, because FreeSlot reaches the texture manager through the device.
    m_pDevice = nullptr;
    return true;
}
