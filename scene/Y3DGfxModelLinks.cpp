// Where the effects meet the models, frames, meshes and the world.
#include <new>
#include <vector>

#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DWorld.h"

Y3DFrame* Y3DFindModelFrame(Y3DModel* model, const char* name);

namespace {

// Meshes below a frame first, then its own.
void WalkFrame(Y3DPArray* pa, Y3DFrame* frame)
{
    // A frame with mesh a and a child frame with mesh b is recorded as b, then a. The recursion
    // goes as deep as the frame tree.
    for (YLinkedListNode* n = frame->m_ChildFrames.First(); n && n != frame->m_ChildFrames.End();
         n = n->m_pNext)
        WalkFrame(pa, (Y3DFrame*)n->m_pData);
    for (YLinkedListNode* n = frame->m_Meshes.First(); n && n != frame->m_Meshes.End();
         n = n->m_pNext) {
        Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
        pa->AddMeshInfo(frame, mesh, mesh->m_pTexture);
    }
}

} // namespace

// Without a frame the result is identity, so an effect's local transform is its world transform
// too.
Y3DMatrix4 Y3DFrameWorldTM(Y3DFrame* frame)
{
    return frame ? frame->GetAbsoluteTM() : Mat4Identity();
}

Y3DFrame* Y3DFindModelFrame(Y3DModel* model, const char* name)
{
    return model && name ? model->FindChildFrame(name, nullptr) : nullptr;
}

// Null when the device, its engine or the world is missing, so callers must test the result.
Y3DESP* Y3DFindCollisionWorld(Y3DDevice* device)
{
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    return engine && engine->m_pY3DWorld ? engine->m_pY3DWorld->GetESP() : nullptr;
}

Y3DTerrain* Y3DFindTerrain(Y3DDevice* device)
{
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    return engine && engine->m_pY3DWorld ? engine->m_pY3DWorld->m_pTerrain : nullptr;
}

// The leaf is -1 whenever no tree is returned. It is copied at the time of the call and does not
// follow later changes in the scene. The out pointer is written first and must not be null.
const Y3DBSPTree* Y3DFindVisibilityTree(Y3DDevice* device, int* currentLeaf)
{
    *currentLeaf = -1;
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    Y3DScene* scene = engine && engine->m_pY3DWorld ? engine->m_pY3DWorld->m_pScene : nullptr;
    if (!scene || !scene->m_pBSPTree)
        return nullptr;
    *currentLeaf = scene->m_nCurrentLeaf;
    return scene->m_pBSPTree;
}

bool Y3DPArray::CollectModelMeshes()
{
    if (!m_pModel)
        return AllocateFragmentBuffers(0);
    // Three indices make a triangle, so a model with 36 indices gets room for 12 fragments.
    if (!AllocateFragmentBuffers(m_pModel->m_nIndexTotal / 3))
        return false;
    m_pModel->UpdateFrameTMs(m_pModel->m_nCurrentFrame);
    for (YLinkedListNode* n = m_pModel->m_ChildFrames.First();
         n && n != m_pModel->m_ChildFrames.End(); n = n->m_pNext)
        WalkFrame(this, (Y3DFrame*)n->m_pData);
    return true;
}

bool Y3DPArray::SplitRecordedMeshes()
{
    // The transforms are brought to the current frame and the box is updated before its centre is
    // read, so the centre fits the pose being split.
    m_pModel->UpdateFrameTMs(m_pModel->m_nCurrentFrame);
    m_pModel->UpdateModelAABB();
    m_vModelCenter = m_pModel->m_ModelAABB.Center;
    std::vector<Y3DLitVertex> verts;
    for (int i = 0; i < m_nMeshes; i++) {
        const Y3DPArrayMeshInfo& info = m_Meshes[i];
        Y3DMesh* mesh = info.pMesh;
        if (!mesh || !mesh->m_ppVertexSets || mesh->m_nFrameCount < 1 || !mesh->m_pIndices)
            continue;
        int f = mesh->m_nCurrentFrame;
        // A frame number outside the vertex sets falls back to the first one: with 4 sets, 4
        // becomes 0.
        if (f < 0 || f >= mesh->m_nFrameCount)
            f = 0;
        const Y3DVertex* src = mesh->m_ppVertexSets[f];
        if (!src)
            continue;
        const Y3DMatrix4& m = info.pFrame->GetAbsoluteTM();
        verts.resize((size_t)mesh->m_nVertCount);
        for (int v = 0; v < mesh->m_nVertCount; v++) {
            // Vertices go from mesh space to world space through the frame's absolute transform.
            Y3DVector3 p = VecMulMatrix(Y3DVector3(src[v].x, src[v].y, src[v].z), m);
            verts[(size_t)v] = Y3DLitVertex(p, 0xFFFFFFFF, 0xFF000000, src[v].u, src[v].v);
        }
        // A failed split ends the loop but not the call: the meshes split so far are kept and the
        // result is still true.
        if (!SplitMesh(verts.data(), mesh->m_nVertCount, mesh->m_pIndices, mesh->m_nIndexCount,
                       info.nTexIndex))
            break;
    }
    return true;
}
