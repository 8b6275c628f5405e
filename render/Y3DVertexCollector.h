// Batching of the small pieces of geometry that many producers make every frame: each
// producer registers its texture, material and blend pair once and pushes vertices into that
// slot; a slot's buffer is drawn when it is full and every buffer at the end of the frame.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D8.h"
#include "render/Y3DVertex.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DMaterial;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;

struct Y3DBlendPair {
    D3DBLEND Src;
    D3DBLEND Dest;
};
static_assert(sizeof(Y3DBlendPair) == 8, "blend pair");

// A slot handle is the slot's node in the collector's list.
typedef YLinkedListNode* Y3DCollectorSlotHandle;
#define Y3DCOLLECTOR_DUMMY_HANDLE ((Y3DCollectorSlotHandle)(uintptr_t)0x12345678)

#define Y3DCOLLECTOR_VERTS 256
#define Y3DCOLLECTOR_INDICES 1024

struct Y3DCollectorBuffer {
    bool bCreated;
    Y3DStream* pStream;
    int nVertsUsed;
    int nIndicesUsed;
};

struct Y3DCollectorSlot {
    Y3DTexture* pTexture;     // a reference of the slot's own
    const Y3DTexture* pKey;   // the texture object the slot was registered with
    Y3DMaterial* pMaterial;   // owned copy
    Y3DBlendPair Blend;
    YLinkedListNode* pNode;
    Y3DCollectorBuffer Buffers[3];
};

// Takes a reference of its own on a texture through the texture manager: the cached entry
// that holds this very object when there is one, else the texture's name loaded again.
Y3DTexture* Y3DAcquireTexture(Y3DDevice* device, Y3DTexture* texture);
// Two materials with the same seventeen values (the two-sided flag is not compared).
bool Y3DSameMaterialValues(const Y3DMaterial* a, const Y3DMaterial* b);

class Y3DVertexCollector {
public:
    Y3DVertexCollector();
    virtual ~Y3DVertexCollector();

    bool Init(Y3DDevice* device);
    Y3DCollectorSlotHandle RegisterTexture(Y3DVertexType type, Y3DTexture* texture,
                                           const Y3DMaterial* material,
                                           const Y3DBlendPair* blend);
    bool PushVertices(Y3DCollectorSlotHandle handle, Y3DVertexType type, const void* vertices,
                      int vertexCount, const WORD* indices, int indexCount);
    bool Render(Y3DViewport* viewport);
    bool Release();

    int GetSlotCount() const { return m_Slots.GetCount(); }

    Y3DDevice* m_pDevice;
    YLinkedList m_Slots;  // of Y3DCollectorSlot*
    int m_nVertexSize[3];

private:
    bool AllocateSlotBuffer(Y3DCollectorSlot* slot, Y3DVertexType type);
    Y3DCollectorSlot* AllocateSlot(Y3DVertexType type);
    void FreeSlot(Y3DCollectorSlot* slot);
    bool FlushBuffer(Y3DCollectorSlot* slot, Y3DCollectorBuffer* buffer);
    void BindSlot(Y3DCollectorSlot* slot);
};
