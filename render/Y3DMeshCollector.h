// The registry of the textures and materials that meshes draw with. It batches nothing.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DMaterial;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;

#define Y3DMESHCOLLECTOR_VERTS 8192
#define Y3DMESHCOLLECTOR_INDICES 16384
#define Y3DMESHCOLLECTOR_WORKSIZE 432000

// One registered pair. RegisterTexture zeroes the whole record before filling it, so an absent
// texture or material stays null.
struct Y3DMeshSlot {
    Y3DTexture* pTexture;
    // The pointer the caller registered, used for comparison and not released.
    const Y3DTexture* pKey;
    // Owned by the slot and deleted with it.
    Y3DMaterial* pMaterial;
    int nCount;
    YLinkedListNode* pNode;
    BYTE Area[4096];
};

class Y3DMeshCollector {
public:
    Y3DMeshCollector();
    virtual ~Y3DMeshCollector();

    bool Init(Y3DDevice* device);
    bool Release();
    YLinkedListNode* RegisterTexture(Y3DTexture* texture, const Y3DMaterial* material);
    bool Render(Y3DViewport* viewport);

    int GetSlotCount() const { return m_Slots.GetCount(); }

    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;
    // Raw bytes with room for Y3DMESHCOLLECTOR_VERTS records of Y3DVertex, allocated by Init.
    BYTE* m_pVertexStaging;
    WORD* m_pIndexStaging;
    YLinkedList m_Slots;  // of Y3DMeshSlot*
    BYTE* m_pWorkArea;
    int m_nCounter;
};
