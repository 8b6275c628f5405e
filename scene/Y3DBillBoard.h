// A textured, coloured quad (or cross of two) of a graphics effect whose size, angle and
// colour follow keys over the effect's ticks and whose texture steps through a cell grid; a
// mark billboard is cut onto the collision world's sides.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"
#include "render/Y3DVertexCollector.h"

class Y3DBSPTree;
class Y3DDevice;
class Y3DESP;
class Y3DTerrain;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;
class YFile;

#define Y3DBILLBOARD_KIND 5
#define Y3DBILLBOARD_MAX_KEYS 16
#define Y3DBILLBOARD_MARK_VERTS 64
#define Y3DBILLBOARD_MARK_INDICES 128

#define Y3DBILLBOARD_CROSS 0
#define Y3DBILLBOARD_FLAT 1
#define Y3DBILLBOARD_MARK 2
#define Y3DBILLBOARD_AXIAL 3

struct Y3DBillBoardKey {
    float fSizeX, fSizeY, fSizeZ;
    float fAngle;  // degrees
    Y3DPackedColor Color;
    int nFrame;
};

class Y3DBillBoard : public Y3DNamedObject {
public:
    Y3DBillBoard();
    ~Y3DBillBoard() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;

    bool Init(Y3DDevice* device);
    bool Create();
    bool Release();
    bool Start();
    bool Stop();
    bool TickAnimation();
    // The size, angle and colour of the first key as the current ones.
    void TakeFirstKey();
    bool Render(Y3DViewport* viewport);
    bool RenderMark(Y3DViewport* viewport);
    bool SplitMark();
    bool SetParentTM(const Y3DMatrix4* matrix);
    bool IsFinished() const { return m_bFinished; }
    // Whether the visibility tree of the world's scene hides a small billboard from the
    // current leaf.
    bool IsCulled() const;
    // Builds the vertices of the current state; returns how many (0 when nothing is drawn).
    int BuildVertices(Y3DViewport* viewport, Y3DLitVertex* out);

    Y3DLitVertex* m_pMarkVerts;
    WORD* m_pMarkIndices;
    int m_nMarkVerts, m_nMarkIndices;
    Y3DDevice* m_pDevice;
    Y3DTexture* m_pTexture;
    Y3DStream* m_pStream;
    char m_szTextureName[MAX_PATH];
    int m_nTextureRow, m_nTextureCol;
    int m_nCurRow, m_nCurCol;
    int m_nTextureInterval;
    int m_nSrcBlend, m_nDestBlend;
    Y3DMatrix4 m_matLocal, m_matAbsolute, m_matParent;
    Y3DVector3 m_vPos, m_vDir, m_vUp, m_vRight;
    int m_nTick;
    float m_fScaleX, m_fScaleY, m_fScaleZ;
    float m_fLength;
    float m_fCurSizeX, m_fCurSizeY, m_fCurSizeZ, m_fCurAngle;
    Y3DPackedColor m_CurColor;
    int m_nKeyNumber;
    int m_nCurKey;
    Y3DBillBoardKey m_Keys[Y3DBILLBOARD_MAX_KEYS];
    int m_nRepeatNumber;
    int m_nRepeatCount;
    int m_nType;
    bool m_bFinished;
    Y3DCollectorSlotHandle m_hSlot;

private:
    void UpdateMatrices();
    bool UseCollector() const;
    bool DrawDirect(const Y3DLitVertex* verts, int vertCount, const WORD* indices,
                    int indexCount, bool mark);
};

// The collision world of the engine's world, or null (no world, or one without collision).
Y3DESP* Y3DFindCollisionWorld(Y3DDevice* device);
// The terrain of the engine's world, or null.
Y3DTerrain* Y3DFindTerrain(Y3DDevice* device);
// The visibility tree of the world's scene and its current leaf (-1 when there is none); null
// without a world, a scene or a tree.
const Y3DBSPTree* Y3DFindVisibilityTree(Y3DDevice* device, int* currentLeaf);
