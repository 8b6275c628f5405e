// Vegetation in large numbers: plants drawn as their meshes near the camera and as impostors
// (a view-dependent picture) farther away, fading out with distance, and animated grass.
// All storage lies inside the object so that drawing allocates nothing.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DRayTraceResult.h"
#include "render/Y3DVertex.h"

class Y3DDevice;
class Y3DFrame;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;

#define Y3DPLANTS_KINDS 8
#define Y3DPLANTS_INSTANCES 4096
#define Y3DPLANTS_GRASS_KINDS 8
#define Y3DPLANTS_GRASS_INSTANCES 512
#define Y3DPLANTS_BATCH_VERTS 1024
#define Y3DPLANTS_BATCH_INDICES 3072
#define Y3DPLANTS_KIND_INSTANCES 1024

struct Y3DPlantBatch {
    Y3DLitVertex Verts[Y3DPLANTS_BATCH_VERTS];
    WORD Indices[Y3DPLANTS_BATCH_INDICES];
    int nVerts;
    int nIndices;
};

struct Y3DPlantKind {
    Y3DFrame* pFrame;        // from the frame cache; null for an impostor-only kind
    Y3DTexture* pImpostor;   // views around the plant in a grid of cells
    int nViewCount;
    int nColumns;
    float fCellU, fCellV;
    float fSize1, fSize2;    // the level-of-detail measure
    float fQuadSize;         // half width of the impostor quad; its height is twice that
    int nInstances;
    WORD Instances[Y3DPLANTS_KIND_INSTANCES];
};

struct Y3DPlantInstance {
    Y3DMatrix4 matWorld;
    Y3DAABB Box;
    Y3DOBB Obb;
    Y3DVector3 vPosition;
};

struct Y3DGrassInstance {
    Y3DVector3 vPosition;
    int nFrame;
};

struct Y3DGrassKind {
    Y3DFrame* pFrame;
    int nFrameCount;
    float fSize1, fSize2;
    int nInstances;
    Y3DGrassInstance Instances[Y3DPLANTS_GRASS_INSTANCES];
};

class Y3DPlants {
public:
    Y3DPlants();
    bool Init(Y3DDevice* device);
    bool Release();
    bool Render(Y3DViewport* viewport);
    bool RenderPlants(Y3DViewport* viewport);
    bool RenderGrasses(Y3DViewport* viewport);
    bool RayTrace(const Y3DVector3* start, const Y3DVector3* delta, Y3DRayTraceResult* result);

    // The level-of-detail value of a distance for a kind's two sizes.
    static float LODValue(float fovRadians, float distance, float size1, float size2);
    // The alpha of an impostor at level-of-detail value L; -1 when it is not drawn.
    int ImpostorAlpha(float lod) const;

    Y3DDevice* m_pDevice;
    bool m_bNoRender;
    bool m_bDebugBox;
    float m_fMeshLimit;
    float m_fImpostorFadeStart;
    float m_fImpostorLimit;
    float m_fGrassFadeStart;
    float m_fGrassLimit;
    int m_nInstanceCount;
    Y3DPlantKind m_Kinds[Y3DPLANTS_KINDS];
    Y3DPlantInstance m_Instances[Y3DPLANTS_INSTANCES];
    Y3DGrassKind m_GrassKinds[Y3DPLANTS_GRASS_KINDS];
    Y3DStream* m_pStream;
    bool m_bRayTrace;
    bool m_bSecondSwitch;
    Y3DPlantBatch m_Impostors;
    int m_nDrawn;  // impostor quads drawn by the last render

private:
    bool FlushImpostors(Y3DTexture* texture);
    void InstanceColor(const Y3DVector3& pos, Y3DPackedColor* diffuse, Y3DPackedColor* specular);
};
