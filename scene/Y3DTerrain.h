// A height-field landscape: a grid of cells with one height per grid point, cut into square
// blocks of up to eight textures. The blocks in a window around the camera are rebuilt with a
// quadtree level of detail, stitched so that neighbours of different detail share their edge
// vertices; texture borders fade over the neighbours and a detail texture covers a smaller
// window. Also answers height, colour and ray queries and cuts decal marks to the surface.
#pragma once
#include <cstdint>

#include "render/Y3DMath.h"
#include "render/Y3DRayTraceResult.h"
#include "render/Y3DVertex.h"

class Y3DCamera;
class Y3DDevice;
class Y3DTexture;
class Y3DViewport;

#define Y3DTERRAIN_TEXTURES 8
#define Y3DTERRAIN_MAX_LEVELS 8
#define Y3DTERRAIN_GROW 384
#define Y3DTERRAIN_MARK_VERTS 32
#define Y3DTERRAIN_MARK_INDICES 64

struct Y3DTerrainLevel {
    int nBlocksX;
    int nBlocksZ;
    int nBlockSize;  // cells
    float* pErrors;
    signed char* pMarks;  // -1 split, 0 fine, 1 medium, 2 coarse; more: covered from above
};

// Vertices and 16-bit indices that grow by Y3DTERRAIN_GROW entries.
struct Y3DTerrainBuffer {
    Y3DLitVertex* pVerts;
    int nVerts;
    int nVertCapacity;
    WORD* pIndices;
    int nIndices;
    int nIndexCapacity;
};

struct Y3DTerrainTexture {
    Y3DTexture* pTexture;
    Y3DTerrainBuffer Blocks;
    Y3DTerrainBuffer Connections;
};

// A decal's box: the rectangle centre +- half extents in x and z, the height band in y.
struct Y3DTerrainMark {
    Y3DVector3 Center;
    Y3DVector3 HalfExtents;
};

class Y3DTerrain {
public:
    Y3DTerrain();
    ~Y3DTerrain();

    // The smallest loader: grid heights from a grey image of the Surfaces folder (black 0,
    // white heightScale) scaled
    // to (cellsX + 1) x (cellsZ + 1) points, every block with the one texture. The cell counts
    // are multiples of the block size, itself a power of two of at least 2.
    bool LoadFromGreyImage(Y3DDevice* device, const char* imagePath, const char* textureName,
                           int cellsX, int cellsZ, float cellSize, float heightScale,
                           int blockSize);
    // The grid itself: heights of (cellsX + 1) x (cellsZ + 1) points, row by row (b, then a).
    bool Create(Y3DDevice* device, int cellsX, int cellsZ, float cellSize, float originX,
                float originZ, int blockSize, const float* heights);
    bool SetBlockTexture(int blockX, int blockZ, int slot, const char* textureName);
    bool Release();

    void SetCamera(Y3DCamera* camera) { m_pCamera = camera; }
    bool Render(Y3DViewport* viewport);
    bool UpdateStream();
    float GetHeight(float x, float z) const;
    bool GetColor(const Y3DVector3* point, BYTE alpha, Y3DPackedColor* color, float* out) const;
    bool RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                  Y3DRayTraceResult* result) const;
    bool SplitMark(const Y3DTerrainMark* mark, Y3DLitVertex* verts, WORD* indices,
                   int* vertCount, int* indexCount) const;
    bool SmoothConnection(int blockX, int blockZ, int firstVert, int firstIndex);

    // The two triangles of a cell as corner numbers (0 (a, b), 1 (a + 1, b), 2 (a, b + 1),
    // 3 (a + 1, b + 1)) by the parity rule.
    static void CellTriangles(int a, int b, int out[6]);
    // Tests one cell's two triangles; the nearest hit's distance along the unit direction.
    bool TraceCell(int a, int b, const Y3DVector3& start, const Y3DVector3& dir, float length,
                   float* t, Y3DVector3* normal) const;

    // Grid and placement.
    int m_nWidth, m_nHeight;
    float m_fCellSize;
    float m_fOriginX, m_fOriginZ;
    int m_nBlockSize;
    int m_nWindowSize;
    int m_nDetailWidth, m_nDetailHeight;
    int m_Exclude[4];  // x0, z0, x1, z1 in cells; x1 < x0 for none
    float m_fLODFactor;

    float* m_pHeights;
    Y3DPackedColor* m_pColors;
    float* m_pNormals;
    BYTE* m_pBlockTextures;
    float* m_pDistance;

    int m_nLevels;
    Y3DTerrainLevel m_Levels[Y3DTERRAIN_MAX_LEVELS];
    Y3DTerrainTexture m_Textures[Y3DTERRAIN_TEXTURES];

    Y3DTexture* m_pDetailTexture;
    Y3DLitVertex* m_pDetailVerts;
    WORD* m_pDetailIndices;
    int m_nDetailTriangles;

    Y3DDevice* m_pDevice;
    Y3DCamera* m_pCamera;
    int m_nCameraCell[2];
    int m_nLastOrigin[2];
    int m_nLastCameraCell[2];
    bool m_bHidden;
    bool m_bDraw;
    bool m_bRayTrace;
    bool m_bColorsOff;
    bool m_bWireframe;
    int m_nBuilds;  // geometry builds so far

private:
    Y3DVector3 GridPoint(int a, int b) const;
    Y3DLitVertex GridVertex(int a, int b) const;
    float Distance(int dx, int dz) const;
    BYTE FogFactor(float cells) const;
    signed char Mark(int level, int bx, int bz) const;
    void SetLODMark(int level, int bx, int bz, int mark);
    void DecideLOD(int level, int bx, int bz);
    void EdgePoints(int level, int bx, int bz, int side, int* points, int* count, int max) const;
    void SidePoints(int level, int bx, int bz, int side, int mode, int* points, int* count,
                    int max) const;
    bool BuildBlock(int level, int bx, int bz, Y3DTerrainBuffer* buffer);
    bool DrawBlock(int level, int bx, int bz, Y3DTerrainBuffer* buffer);
    bool Reserve(Y3DTerrainBuffer* buffer, int verts, int indices);
    bool InExclude(int x0, int z0, int x1, int z1) const;
    bool BuildDetail();
    bool DrawBuffer(Y3DTexture* texture, const Y3DTerrainBuffer& buffer);
    void ComputeErrorsAndNormals();
};
