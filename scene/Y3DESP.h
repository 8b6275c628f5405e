// The collision world: convex sides on planes grouped into clusters, each cluster with a 3-D
// grid of leaves listing the sides in each cell, and a 2-D block grid over the level that lists
// clusters. Loaded from a Y3DESP file; answers ray traces and cuts wall marks onto sides.
#pragma once
#include <cstdint>

#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/Y3DMeshProps.h"
#include "render/Y3DRayTraceResult.h"
#include "render/Y3DVertex.h"
#include "scene/Y3DESPFile.h"

class YFileImage;

struct Y3DESPBrush {
    Y3DPlane** FirstPlane;
    int Count;
};

struct Y3DESPSide {
    Y3DPlane* Plane;  // null for a side without a plane
    Y3DVector3* FirstVertex;
    int VertexCount;
    WORD* FirstIndex;  // corner i is FirstVertex[FirstIndex[i]]
    int IndexCount;
    DWORD Flags;
    Y3DESPBrush* Brush;  // null when the file names no brush of its brush lump
    Y3DAABB Box;
    int Stamp;
};

struct Y3DESPLeaf {
    int* FirstSideRef;  // relative to the cluster's first side
    int Count;
};

struct Y3DESPCluster {
    Y3DAABB Box;
    Y3DVector3 GridOrigin;
    Y3DVector3 GridVector;
    int CellSize[3];
    int CellCount[3];
    float InvCellSize[3];
    Y3DESPSide* FirstSide;
    int SideCount;
    Y3DESPLeaf* FirstLeaf;  // x fastest, then z, then y
    int LeafCount;
    int Stride[3];
    int Stamp;
};

struct Y3DESPBlock {
    int* FirstClusterRef;
    int Count;
};

class Y3DESP {
public:
    Y3DESP();
    virtual ~Y3DESP();

    bool Load(const char* path);
    void Release();

    // The segment from start to start + delta x scale; true when it hits a side.
    bool RayTrace(Y3DRayTraceResult* result, const Y3DVector3* start, const Y3DVector3* delta,
                  float scale);
    // Cuts the level's sides under the mark box into triangles, at most maxVertices vertices
    // and maxIndices indices; always true.
    bool SplitMark(const Y3DAABB* box, Y3DVector3 dir, Y3DLitVertex* vertices, WORD* indices,
                   bool, int* vertexCount, int* indexCount, int maxVertices, int maxIndices);

    static void DecodeSideFlags(DWORD flags, Y3DMeshProps* props);

    bool ReadVertexLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadIndexLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadPlaneLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadBrushPlaneLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadBrushLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadSideRefLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadSideLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadLeafLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadClusterLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadWorldInfoLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadClusterRefLump(YFileImage* image, const Y3DESPFileHeader* header);
    bool ReadBlockLump(YFileImage* image, const Y3DESPFileHeader* header);
    // Record count, or -1 when the lump lies outside the file, is not a whole number of
    // records or cannot be allocated. An empty lump gives 0 and a null buffer.
    int ReadLump(YFileImage* image, const Y3DESPFileHeader* header, int lump, void** buffer,
                 int recordSize);

    int m_nSideTests;

    Y3DPlane* m_pPlanes;
    Y3DESPSide* m_pSides;
    Y3DESPLeaf* m_pLeaves;
    Y3DESPCluster* m_pClusters;
    Y3DESPBlock* m_pBlocks;
    Y3DVector3* m_pVertices;

    float m_vRectMins[2];  // x, z
    float m_vRectMaxs[2];
    float m_vBlockOrigin[2];
    float m_vBlockVector[2];
    int m_nBlockSize[2];
    int m_nBlockCount[2];
    float m_fInvBlockSize[2];

    WORD* m_pIndices;
    int* m_pSideRefs;
    int* m_pClusterRefs;
    Y3DESPBrush* m_pBrushes;
    Y3DPlane** m_pBrushPlanes;

    int m_nPlanes;
    int m_nSides;
    int m_nLeaves;
    int m_nClusters;
    int m_nVertices;
    int m_nIndices;
    int m_nSideRefs;
    int m_nBlocks;
    int m_nClusterRefs;
    int m_nBrushes;
    int m_nBrushPlanes;

    bool m_bUseBlockGrid;
    int m_nQueryStamp;

    // The running query.
    Y3DVector3 m_vStart;
    Y3DVector3 m_vEnd;
    Y3DVector3 m_vDelta;
    Y3DVector3 m_vBestHitPoint;  // pulled back toward the start
    float m_fBestFraction;
    Y3DESPSide* m_pBestSide;
    Y3DVector3 m_vBestNormal;
    float m_fBestExactFraction;

    int m_nBlockCell[2];
    int m_nBlockExit[2];
    int m_nBlockStep[2];
    int m_nBlockMajor;
    int m_nBlockMajorSteps;
    float m_fBlockErrStart;
    float m_fBlockErrInc;
    float m_fBlockDist;
    float m_fBlockLead;
    Y3DESPBlock* m_pBestBlock;

    int m_nMajor;
    int m_nMajorSteps;
    int m_nCell[3];
    int m_nExitCell[3];
    int m_nStep[3];
    float m_fErrStart[3];
    float m_fErrInc[3];
    float m_fDist[3];
    float m_fLead[3];
    Y3DESPLeaf* m_pBestLeaf;
    Y3DESPCluster* m_pCurCluster;

    // Two polygons for the mark clipper, each of m_nClipCapacity corners: the largest side's
    // corner count plus one per rectangle edge.
    Y3DVector3* m_pClipBuffer[2];
    int m_nClipCapacity;

private:
    struct MarkOutput;

    void BeginQuery();
    bool TraceCluster(Y3DESPCluster* cluster);
    void SetupLeafWalk(const Y3DVector3* entry, const Y3DVector3* exit);
    bool WalkLeafGrid();
    bool TestCell(int cx, int cy, int cz);
    bool TraceLeaf(Y3DESPLeaf* leaf);
    bool TraceSide(Y3DESPSide* side, Y3DESPLeaf* leaf);
    Y3DESPLeaf* LeafAt(const Y3DESPCluster* cluster, int cx, int cy, int cz) const;
    Y3DESPLeaf* LeafOfPoint(const Y3DESPCluster* cluster, const Y3DVector3& point) const;
    void CopyBest(Y3DRayTraceResult* result) const;

    bool TraceBlockGrid();
    void SetupBlockWalk(const float entry[2], const float exit[2]);
    bool WalkBlockGrid();
    bool TraceBlock(Y3DESPBlock* block);
    Y3DESPBlock* BlockAt(int bx, int bz) const;
    Y3DESPBlock* BlockOfPoint(const Y3DVector3& point) const;

    bool SplitMarkInCluster(Y3DESPCluster* cluster, MarkOutput* out);
    bool ClipMarkToSide(Y3DESPSide* side, MarkOutput* out);
};
