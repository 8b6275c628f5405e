// The leaf of a frame hierarchy: an indexed triangle or line list with one vertex set per
// animation frame, a texture, an optional detail texture, a material, surface properties,
// per-frame boxes and an optional level of detail driven by a vertex collapse map.
#pragma once
#include "render/Y3DMaterial.h"
#include "render/Y3DMath.h"
#include "render/Y3DMeshProps.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;
class YFile;

class Y3DMesh : public Y3DNamedObject {
public:
    Y3DMesh();
    ~Y3DMesh() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;

    bool Init(Y3DDevice* device, int frameCount, int vertCount, int indexCount, bool hasLOD,
              bool lineList);
    bool UpdateToFrame(int frame);
    bool UpdateVertexBuffer();
    bool UpdateIndexBuffer(const WORD* indices, int count);
    bool Render(Y3DViewport* viewport);
    bool Release();

    // True where next draws exactly as this part does (texture, detail, material, one pose,
    // no level of detail), so that the two can share one draw. Translucent parts sorted by
    // distance are still drawn one by one.
    bool CanJoin(const Y3DMesh& next) const;
    // Builds one stream of this part followed by the count parts after it in parts, each
    // marked as drawn by this one. Decided once at load.
    bool JoinDraw(Y3DMesh* const* parts, int count);
    // Draws this part with the parts joined to it; a part joined to the one before draws
    // nothing here.
    bool RenderJoined(Y3DViewport* viewport);

    bool UpdateLOD(Y3DViewport* viewport);
    // Writes the indices of the mesh reduced to n vertices; returns how many were written.
    int BuildLODIndices(WORD* out, int n) const;
    bool BuildFrameAABBs();
    bool BuildFrameOBBs();

    bool HasAlpha() const;
    const Y3DOBB* GetFrameOBB(int frame) const;
    const Y3DAABB* GetFrameAABB(int frame) const;

    Y3DStream* m_pY3DStream;
    bool m_bNoRender;
    bool m_bLineList;
    Y3DVertex** m_ppVertexSets;
    WORD* m_pIndices;
    int m_nFrameCount;
    int m_nCurrentFrame;
    int m_nVertCount;
    int m_nIndexCount;
    int m_nDrawVertCount;
    int m_nDrawIndexCount;
    Y3DTexture* m_pTexture;
    Y3DMaterial m_Material;
    Y3DTexture* m_pDetailTexture;
    Y3DMatrix4 m_matDetail;
    Y3DMeshProps m_Props;
    Y3DDevice* m_pDevice;
    Y3DAABB* m_pFrameAABBs;
    Y3DOBB* m_pFrameOBBs;
    YLinkedListNode* m_pCollectorSlot;
    bool m_bVertsUploaded;
    char m_szTexturePath[MAX_PATH];
    char m_szDetailTexturePath[MAX_PATH];
    // The names as the file gives them, relative to the mesh's texture folder; Save writes
    // these so that a saved mesh finds its textures again.
    char m_szTextureFile[MAX_PATH];
    char m_szDetailTextureFile[MAX_PATH];
    bool m_bHasLOD;
    WORD* m_pVertexMap;
    WORD* m_pLODIndices;
    int m_nLODLimit;
    float m_fLODMinDistance;
    float m_fLODMaxDistance;
    Y3DStream* m_pJoinedStream;  // this part and the ones joined to it, or null
    int m_nJoinedVertCount;
    int m_nJoinedIndexCount;
    bool m_bJoinedToPrevious;

private:
    bool Draw(Y3DStream* stream, int vertCount, int indexCount);
    bool LoadText(Y3DDevice* device, YFile* file);
    bool LoadBinary(Y3DDevice* device, YFile* file);
    bool SaveText(YFile* file);
    bool SaveBinary(YFile* file);
    bool LoadTextures(const char* folder);
    bool FinishLoad();
    bool CheckIndices() const;
    bool CheckVertexMap() const;
};
