// The particle element that bursts a model into fragments: every triangle of the model's
// meshes is cut into random pieces, each given depth and thrown from the model's centre.
#pragma once
#include "scene/Y3DParticleSystem.h"

class Y3DFrame;
class Y3DMesh;

#define Y3DPARRAY_KIND 2
#define Y3DPARRAY_MAX_MESHES 64
#define Y3DPARRAY_MAX_TEXTURES 64
#define Y3DPARRAY_MAX_VERTS 2048
#define Y3DPARRAY_PATCH_INDICES 96

struct Y3DPArrayMeshInfo {
    Y3DMesh* pMesh;
    Y3DFrame* pFrame;
    int nTexIndex;
};

class Y3DPArray : public Y3DParticleSystem {
public:
    Y3DPArray();
    ~Y3DPArray() override;

    bool MakeDead(Y3DParticle* particle) override;
    bool EmitParticles() override;
    bool Release() override;

    bool InitObjectFragment(Y3DModel* model);
    bool AddMeshInfo(Y3DFrame* frame, Y3DMesh* mesh, Y3DTexture* texture);
    bool SplitModel();
    bool EmitOneFragment(const Y3DLitVertex* piece, int count, const Y3DVector3& normal);
    bool EmitPatchFragment();

    // Sizes the fragment buffers for a model of that many triangles.
    bool AllocateFragmentBuffers(int triangles);
    // Cuts one mesh given in world space; false when the fragment buffers ran out.
    bool SplitMesh(Y3DLitVertex* verts, int vertCount, const WORD* indices, int indexCount,
                   int texIndex);

    Y3DModel* m_pModel;
    Y3DVector3 m_vModelCenter;
    Y3DPArrayMeshInfo m_Meshes[Y3DPARRAY_MAX_MESHES];
    int m_nMeshes;
    Y3DTexture* m_pTextures[Y3DPARRAY_MAX_TEXTURES];
    int m_nTextures;
    int m_nSmokeCount;
    Y3DLitVertex* m_pFragVertices;
    int m_nFragVertCapacity, m_nFragVertCount;
    WORD* m_pFragIndexData;
    int m_nFragIndexCapacity, m_nFragIndexCount;
    float m_fSmallPiece;
    float m_fMediumPiece;
    int m_nCurTexIndex;
    Y3DLitVertex* m_pSplitSource;
    int m_nSplitSourceCount;
    WORD m_PatchIndices[Y3DPARRAY_PATCH_INDICES];
    int m_nPatchLimit;
    int m_nPatchIndexCount, m_nPatchTriangles;
    Y3DVector3 m_vPatchNormal;
    float m_fPatchArea;

private:
    bool SplitTriangle(const Y3DLitVertex& a, const Y3DLitVertex& b, const Y3DLitVertex& c,
                       const Y3DVector3& normal, float measure);
    bool SplitQuad(const Y3DLitVertex& a, const Y3DLitVertex& b, const Y3DLitVertex& c,
                   const Y3DLitVertex& d, const Y3DVector3& normal, float measure);
    bool PatchTriangle(WORD i0, WORD i1, WORD i2, const Y3DVector3& normal, float measure);
    // Room in the fragment buffers for the vertices and indices; logs an overflow.
    bool HasFragmentRoom(int verts, int indices) const;
    // Takes the fragment's vertices and indices, just written at the buffers' ends, into the
    // buffers and starts its particle at the centre.
    bool FinishFragment(Y3DLitVertex* v, int verts, WORD* idx, int indices,
                        const Y3DVector3& centre);
    bool InPatch(WORD index) const;
    void ClearPatch();
    // The meshes of the model in world space, split one by one (needs the model classes).
    bool SplitRecordedMeshes();
    bool CollectModelMeshes();
};
