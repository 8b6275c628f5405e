// Translucent meshes collected while the frames render, drawn after the opaque pass from the
// farthest to the nearest. Nodes come from fixed blocks reused every frame.
#pragma once
#include "render/Y3DMath.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DMesh;
class Y3DViewport;

#define Y3DMESHSORTER_BLOCKS 16
#define Y3DMESHSORTER_BLOCK_NODES 1024

struct Y3DMeshSortNode {
    Y3DMesh* pMesh;
    int nFrame;
    Y3DMatrix4 matWorld;
    float fDistanceSq;
    YLinkedListNode* pNode;
};

class Y3DMeshSorter {
public:
    Y3DMeshSorter();
    virtual ~Y3DMeshSorter();

    bool Init(Y3DDevice* device);
    bool InsertMesh(const Y3DMatrix4* world, int frame, Y3DMesh* mesh);
    bool Render(Y3DViewport* viewport);
    void Reset();
    bool AppendNodeBuffer();
    bool Release();

    int GetCount() const { return m_MeshList.GetCount(); }

    Y3DDevice* m_pDevice;
    YLinkedList m_MeshList;  // of Y3DMeshSortNode*, farthest first
    Y3DVector3 m_vEyePos;
    Y3DMeshSortNode* m_pNodeBlocks[Y3DMESHSORTER_BLOCKS];
    int m_nNodesUsed;
    int m_nCurrentBlock;
    int m_nBlocksAllocated;
};
