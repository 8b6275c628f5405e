/*
 * Queues meshes with a world matrix and a frame number, keeps them ordered by distance from the
 * eye, and draws them in that order. Init must succeed with a device first; until then inserting
 * and drawing do nothing yet report success. Each frame runs InsertMesh calls, then Render, then
 * Reset, which empties the list but keeps the node blocks for reuse until Release frees them.
 */
#include "scene/Y3DMeshSorter.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DMesh.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

Y3DMeshSorter::Y3DMeshSorter()
    : m_pDevice(nullptr), m_vEyePos(0, 0, 0), m_nNodesUsed(0), m_nCurrentBlock(0),
      m_nBlocksAllocated(0)
{
    memset(m_pNodeBlocks, 0, sizeof m_pNodeBlocks);
}

Y3DMeshSorter::~Y3DMeshSorter() = default;

bool Y3DMeshSorter::Init(Y3DDevice* device)
{
    // The device stays null here, which turns the later calls into no-ops.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) return true;
    if (!m_MeshList.Init()) {
        LOG("Y3DMeshSorter::Init initialize mesh list failed");
        return false;
    }
    m_pNodeBlocks[0] = new (std::nothrow) Y3DMeshSortNode[Y3DMESHSORTER_BLOCK_NODES];
    if (!m_pNodeBlocks[0]) {
        LOG("Y3DMeshSorter::Init Not enough memory");
        return false;
    }
    m_nNodesUsed = 0;
    m_nCurrentBlock = 0;
    m_nBlocksAllocated = 1;
    m_pDevice = device;
    return true;
}

bool Y3DMeshSorter::InsertMesh(const Y3DMatrix4* world, int frame, Y3DMesh* mesh)
{
    if (!m_pDevice) return true;
    if (!mesh || !world) {
        LOG("Y3DMeshSorter::InsertMesh, NULL pointer is ignored");
        return false;
    }
    // A full block sends the next node to index 0 of the following one.
    if (m_nNodesUsed >= Y3DMESHSORTER_BLOCK_NODES && !AppendNodeBuffer()) return false;
    Y3DMeshSortNode* node = &m_pNodeBlocks[m_nCurrentBlock][m_nNodesUsed++];
    node->pMesh = mesh;
    node->nFrame = frame;
    node->matWorld = *world;
    const Y3DOBB* box = mesh->GetFrameOBB(frame);
    // Without a box for this frame, the mesh origin stands in for the centre.
    Y3DVector3 centre = VecMulMatrix(box ? box->Center : Y3DVector3(0, 0, 0), *world);
    Y3DVector3 d = centre - m_vEyePos;
    // The distance is fixed here, so m_vEyePos must be current before inserting; squared values
    // sort the same without a root.
    node->fDistanceSq = VecDot(d, d);

    YLinkedListNode* pos = m_MeshList.First();
    for (; pos != m_MeshList.End(); pos = pos->m_pNext)
        if (((Y3DMeshSortNode*)pos->m_pData)->fDistanceSq < node->fDistanceSq) break;
    return m_MeshList.InsertBefore(node, pos, &node->pNode);
}

bool Y3DMeshSorter::AppendNodeBuffer()
{
    // Blocks left from an earlier, fuller frame are used before allocating; the ceiling is 16 *
    // 1024 = 16384 nodes.
    if (m_nCurrentBlock + 1 < m_nBlocksAllocated) {
        m_nCurrentBlock++;
    } else {
        if (m_nBlocksAllocated >= Y3DMESHSORTER_BLOCKS) {
            LOG("Y3DMeshSorter::AppendNodeBuffer, too much mesh inserted");
            return false;
        }
        Y3DMeshSortNode* block = new (std::nothrow) Y3DMeshSortNode[Y3DMESHSORTER_BLOCK_NODES];
        if (!block) {
            LOG("Y3DMeshSorter::AppendNodeBuffer, Not enough memory");
            return false;
        }
        m_pNodeBlocks[m_nBlocksAllocated] = block;
        m_nCurrentBlock = m_nBlocksAllocated++;
    }
    m_nNodesUsed = 0;
    return true;
}

bool Y3DMeshSorter::Render(Y3DViewport* viewport)
{
    if (!m_pDevice) return true;
    for (YLinkedListNode* n = m_MeshList.First(); n != m_MeshList.End(); n = n->m_pNext) {
        Y3DMeshSortNode* node = (Y3DMeshSortNode*)n->m_pData;
        m_pDevice->SetWorldTransform(&node->matWorld);
        // One mesh may be queued with several frames, so its pose is set just before each draw.
        node->pMesh->UpdateToFrame(node->nFrame);
        if (!node->pMesh->Render(viewport)) {
            // The frame stops here: its nodes are dropped at once.
            Reset();
            return false;
        }
    }
    return true;
}

void Y3DMeshSorter::Reset()
{
    if (!m_pDevice) return;
    m_MeshList.RemoveAll();
    m_nNodesUsed = 0;
    m_nCurrentBlock = 0;
}

bool Y3DMeshSorter::Release()
{
    if (!m_pDevice) return false;
    for (int i = 0; i < m_nBlocksAllocated; i++) {
        delete[] m_pNodeBlocks[i];
        m_pNodeBlocks[i] = nullptr;
    }
    m_nBlocksAllocated = m_nCurrentBlock = m_nNodesUsed = 0;
    // A null device makes a second Release return false.
    m_pDevice = nullptr;
    m_MeshList.Release();
    return true;
}
