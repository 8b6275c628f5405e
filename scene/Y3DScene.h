// The static building: plain triangles grouped by surface (texture, material, two-sided flag,
// properties) and drawn one group per draw call in an opaque and a transparent pass, with a
// binary form of its own and an optional BSP tree with potentially-visible sets.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DMeshProps.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"

class Y3DDevice;
class Y3DMesh;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;
class YFile;

#define Y3DSCENE_RESERVED 68
#define Y3DSCENE_PASS_OPAQUE 1
#define Y3DSCENE_PASS_TRANSPARENT 2

struct Y3DSceneTriangle {
    Y3DVertex v[3];
};

struct Y3DSceneTriangleRecord {
    uint16_t nGroup;
    uint8_t Pad[2];
    int32_t nWord;
};

// The group as stored in the binary form; the three handles are rebuilt on loading.
struct Y3DSceneGroupRecord {
    int32_t nIndex;
    char szTexture[MAX_PATH];
    char szTexture2[MAX_PATH];
    D3DMATERIAL8 Material;
    float matTexture2[16];
    uint8_t bTwoSided;
    uint8_t Pad[3];
    Y3DMeshProps Props;
    int32_t nTriangles;
    int32_t nVisible;
    int32_t nPass;
    uint32_t hTexture;
    uint32_t hTexture2;
    uint32_t hVisible;
};

static_assert(sizeof(Y3DSceneTriangle) == 96 && sizeof(Y3DSceneTriangleRecord) == 8,
              "scene triangle records");
static_assert(sizeof(Y3DSceneGroupRecord) == 724 &&
                  offsetof(Y3DSceneGroupRecord, Material) == 524 &&
                  offsetof(Y3DSceneGroupRecord, Props) == 660 &&
                  offsetof(Y3DSceneGroupRecord, nTriangles) == 700,
              "scene group record");

struct Y3DSceneGroup {
    Y3DSceneGroupRecord Rec;
    Y3DTexture* pTexture;
    Y3DTexture* pTexture2;
    Y3DSceneTriangle* pVisible;  // room for the group's triangle count
    // The visible triangles as last uploaded to the group's vertex buffer: drawn from there
    // again while the visible set stays the same.
    Y3DStream* pStream;
    Y3DSceneTriangle* pDrawn;
    int nDrawn;
    // The buffer could not be made or filled: drawn from memory until the group changes.
    bool bNoBuffer;
};

// A BSP tree over the scene's triangles with a PVS row per cluster. This system has no file
// for it; its owner fills the arrays.
struct Y3DBSPNode {
    int nParent;
    int nFrame;
    Y3DPlane Plane;
    int nFront, nBack;  // 0 or more: a node; negative c: leaf -1 - c
    Y3DVector3 Mins, Maxs;
    bool bHasFaces;
};

struct Y3DBSPLeaf {
    int nParent;
    int nFrame;
    int nCluster;  // negative: outside
    Y3DVector3 Mins, Maxs;
    std::vector<int> Triangles;
};

class Y3DBSPTree {
public:
    Y3DBSPTree();
    // The leaf holding the point; inCluster tells whether its cluster is 0 or more.
    int FindLeaf(const Y3DVector3& point, bool* inCluster) const;
    bool IsVisible(const Y3DVector3& point, int fromLeaf) const;
    // The triangles visible from the eye inside the planes, each once; null when none.
    const int* GetVisibleFaces(const Y3DVector3& eye, const Y3DPlane* planes, int planeCount,
                               int* outCount, int* outLeaf);
    bool ClusterBit(const Y3DBSPLeaf& from, int cluster) const;

    std::vector<Y3DBSPNode> m_Nodes;
    std::vector<Y3DBSPLeaf> m_Leaves;
    std::vector<int> m_ClusterLeaf;
    int m_nRowBytes;
    std::vector<uint8_t> m_PVS;  // one row per cluster
    int m_nCachedLeaf;
    bool m_bClusterList;
    std::vector<uint8_t> m_Marks;  // one per triangle
    std::vector<int> m_Output;
    int m_nFrame;
    std::vector<int> m_VisibleLeaves;
    std::vector<uint8_t> m_MaskRow;

private:
    void Collect(const Y3DBSPLeaf& leaf);
    bool BoxInPlanes(const Y3DVector3& mins, const Y3DVector3& maxs) const;
    void Walk(int node, const Y3DVector3& eye);
    float PlaneDistance(const Y3DPlane& plane, const Y3DVector3& point) const;
    const Y3DPlane* m_pPlanes;
    int m_nPlanes;
};

class Y3DScene : public Y3DNamedObject {
public:
    Y3DScene();
    ~Y3DScene() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;
    virtual bool Init(Y3DDevice* device);
    virtual bool Release();
    virtual bool UpdateVisibleSets(Y3DViewport* viewport);
    bool Render(Y3DViewport* viewport, int passMask);

    // The meshes of the frame file's own frame (not its children) become triangles.
    bool Import(const char* moxPath);
    bool AddMesh(Y3DMesh* mesh);
    // Appends a surface's triangles (three vertices each) to the group that matches it.
    bool AddTriangles(const char* texture, const char* texture2, const D3DMATERIAL8* material,
                      bool twoSided, const Y3DMeshProps* props, const float matTexture2[16],
                      const Y3DVertex* vertices, int triangleCount);
    Y3DSceneGroup* FindGroup(const char* texture, const D3DMATERIAL8* material, bool twoSided,
                             const Y3DMeshProps* props);

    Y3DDevice* m_pDevice;
    Y3DBSPTree* m_pBSPTree;
    int m_nCurrentLeaf;
    BYTE m_Reserved[Y3DSCENE_RESERVED];
    int m_nTriangles;
    Y3DSceneTriangle* m_pTriangles;
    Y3DSceneTriangleRecord* m_pTriangleRecords;
    int m_nVisibleTotal;
    int m_nGroups;
    Y3DSceneGroup* m_pGroups;

protected:
    bool LoadGroupTextures(Y3DSceneGroup* group);

private:
    bool DrawGroup(Y3DSceneGroup* group);
    static void ReleaseGroupBuffer(Y3DSceneGroup* group);
    static void GiveUpGroupBuffer(Y3DSceneGroup* group, const char* what);
};
