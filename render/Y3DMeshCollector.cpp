/*
 * Keeps a list of slots, one per distinct pair of texture pointer and material values, and hands
 * out the slot's list node as the handle for that pair. Init creates the list, work area, stream
 * and staging buffers, and RegisterTexture then finds or adds slots. Render binds the stream and
 * sets an identity world transform without walking the slots. Release returns the textures and
 * frees the rest, and needs the device given to Init to be still alive.
 */
#include "render/Y3DMeshCollector.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DMaterial.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"

#include "render/Y3DRenderUtil.h"

Y3DMeshCollector::Y3DMeshCollector()
    : m_pDevice(nullptr), m_pStream(nullptr), m_pVertexStaging(nullptr),
      m_pIndexStaging(nullptr), m_pWorkArea(nullptr), m_nCounter(0)
{
}

// The buffers, stream and slots are freed in Release, not here, so the owner must call Release
// first.
Y3DMeshCollector::~Y3DMeshCollector() = default;

// A failing step returns false and leaves what was already made in the members. Release can clear
// such a half-built collector, since it tolerates null pointers.
bool Y3DMeshCollector::Init(Y3DDevice* device)
{
    m_pDevice = device;
    if (!m_Slots.Init()) {
        LOG("Y3DMeshCollector::Init failed to init texture list.");
        return false;
    }
    m_pWorkArea = new (std::nothrow) BYTE[Y3DMESHCOLLECTOR_WORKSIZE];
    if (!m_pWorkArea) {
        LOG("Y3DMeshCollector::Init, not enough memory.");
        return false;
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DMeshCollector::Init, not enough memory for stream!");
        return false;
    }
    if (!m_pStream->Init(device, 0, Y3DMESHCOLLECTOR_VERTS, Y3DMESHCOLLECTOR_INDICES, 0, true,
                         false)) {
        LOG("Y3DMeshCollector::Init, Failed to initialize stream!");
        return false;
    }
    m_pVertexStaging = new (std::nothrow) BYTE[Y3DMESHCOLLECTOR_VERTS * sizeof(Y3DVertex)];
    m_pIndexStaging = new (std::nothrow) WORD[Y3DMESHCOLLECTOR_INDICES];
    if (!m_pVertexStaging || !m_pIndexStaging) {
        LOG("Y3DMeshCollector::Init, not enough memory!");
        return false;
    }
    m_nCounter = 0;
    return true;
}

// Returns the existing node when the pair is already registered, otherwise adds a slot. Texture
// and material may each be null, and null is part of the pair. On failure it returns null and
// leaves no slot behind.
YLinkedListNode* Y3DMeshCollector::RegisterTexture(Y3DTexture* texture,
                                                   const Y3DMaterial* material)
{
    if (!m_Slots.m_pHead)
        return nullptr;
    for (YLinkedListNode* n = m_Slots.First(); n != m_Slots.End(); n = n->m_pNext) {
        Y3DMeshSlot* slot = (Y3DMeshSlot*)n->m_pData;
        if (slot->pKey != texture)
            continue;
        // A null material matches only a slot without one. Otherwise materials are compared by
        // value, so two separate objects with equal values share a slot.
        if (!material ? slot->pMaterial != nullptr
                      : !slot->pMaterial || !Y3DSameMaterialValues(material, slot->pMaterial))
            continue;
        return slot->pNode;
    }
    Y3DMeshSlot* slot = new (std::nothrow) Y3DMeshSlot;
    if (!slot) {
        LOG("Y3DMeshCollector::RegisterTexture not enough memory");
        return nullptr;
    }
    // Null pointers here let the failure paths below tell what has been acquired.
    memset(slot, 0, sizeof *slot);
    if (texture) {
        slot->pTexture = Y3DAcquireTexture(m_pDevice, texture);
        if (!slot->pTexture) {
            delete slot;
            return nullptr;
        }
        // Lookups compare the caller's pointer, so it is kept apart from the texture that
        // Y3DAcquireTexture returned.
        slot->pKey = texture;
    }
    if (material) {
        // The slot gets a material of its own built from these values, so it does not depend on
        // the caller's object staying alive. D3DMATERIAL8 has no field for the two-sided switch,
        // which is not carried over.
        D3DMATERIAL8 values;
        values.Diffuse = material->m_Diffuse;
        values.Ambient = material->m_Ambient;
        values.Specular = material->m_Specular;
        values.Emissive = material->m_Emissive;
        values.Power = material->m_fPower;
        slot->pMaterial = new (std::nothrow) Y3DMaterial;
        if (!slot->pMaterial || !slot->pMaterial->SetValues(m_pDevice, &values)) {
            LOG("Y3DMeshCollector::RegisterTexture failed to create material");
            Y3DTextureMan* textures = m_pDevice && m_pDevice->GetEngine()
                                              ? m_pDevice->GetEngine()->m_pY3DTextureMan
                                              : nullptr;
            // The texture goes back to its manager before the slot holding the pointer is deleted.
            if (slot->pTexture && textures)
                textures->ReleaseTexture(&slot->pTexture);
            delete slot->pMaterial;
            delete slot;
            return nullptr;
        }
    }
    // AddTail receives the address of pNode, the handle returned now and by later lookups of the
    // same pair.
    if (!m_Slots.AddTail(slot, &slot->pNode)) {
        LOG("Y3DMeshCollector::RegisterTexture not enough memory");
        Y3DTextureMan* textures = m_pDevice && m_pDevice->GetEngine()
                                          ? m_pDevice->GetEngine()->m_pY3DTextureMan
                                          : nullptr;
        if (slot->pTexture && textures)
            textures->ReleaseTexture(&slot->pTexture);
        delete slot->pMaterial;
        delete slot;
        return nullptr;
    }
    return slot->pNode;
}

bool Y3DMeshCollector::Render(Y3DViewport*)
{
    // Stream and device are null before Init; Render then just resets the counter and succeeds.
    if (m_pStream)
        m_pStream->Bind();
    if (m_pDevice) {
        Y3DMatrix4 identity = Mat4Identity();
        m_pDevice->SetWorldTransform(&identity);
    }
    m_nCounter = 0;
    return true;
}

bool Y3DMeshCollector::Release()
{
    delete[] m_pWorkArea;
    m_pWorkArea = nullptr;
    Y3DTextureMan* textures = m_pDevice && m_pDevice->GetEngine()
                                      ? m_pDevice->GetEngine()->m_pY3DTextureMan
                                      : nullptr;
    if (m_Slots.m_pHead) {
        // Deletes the slots but not the nodes, so stepping through m_pNext still works; the list
        // is released afterwards. Nodes handed out by RegisterTexture must not be used after this.
        for (YLinkedListNode* n = m_Slots.First(); n != m_Slots.End(); n = n->m_pNext) {
            Y3DMeshSlot* slot = (Y3DMeshSlot*)n->m_pData;
            if (slot->pTexture && textures)
                textures->ReleaseTexture(&slot->pTexture);
            delete slot->pMaterial;
            delete slot;
        }
        m_Slots.Release();
    }
    delete[] m_pVertexStaging;
    m_pVertexStaging = nullptr;
    delete[] m_pIndexStaging;
    m_pIndexStaging = nullptr;
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    return true;
}
