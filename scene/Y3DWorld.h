// One level's scenery: the static building, the collision world, the level's models and the
// optional outdoor pieces (terrain, sky, star fields, sun glow). Ticked and drawn by the engine
// object; answers a combined ray trace over everything it holds.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DRayTraceResult.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DESP;
class Y3DModel;
class Y3DScene;
class Y3DSky;
class Y3DStars;
class Y3DSun;
class Y3DTerrain;
class Y3DViewport;

#define Y3DWORLD_OWNER 0

class Y3DWorld : public Y3DNamedObject {
public:
    Y3DWorld();
    ~Y3DWorld() override;

    bool Init(Y3DDevice* device, bool terrain, bool sky);
    bool Release();
    bool SetScene(Y3DScene* scene);
    bool LoadESP(const char* path);
    bool AddModel(Y3DModel* model, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up,
                  YLinkedListNode** outNode);
    bool RemoveModel(Y3DModel* model);
    bool TickAnimation();
    bool Render(Y3DViewport* viewport);
    bool RenderBackground(Y3DViewport* viewport);
    Y3DSky* Sky() const;
    bool RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                  Y3DRayTraceResult* result, Y3DModel* ignore);
    // As above, passing over the hits `skip` turns down for the next nearest (of each model and
    // of each of the other parts only the nearest hit is looked at).
    using SkipHit = bool (*)(const Y3DRayTraceResult& hit, const void* user);
    bool RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                  Y3DRayTraceResult* result, Y3DModel* ignore, SkipHit skip, const void* user);
    Y3DESP* GetESP() const { return m_pESP; }
    int GetModelCount() const { return m_Models.GetCount(); }

    char m_szFolder[MAX_PATH];
    Y3DDevice* m_pDevice;
    Y3DESP* m_pESP;
    Y3DTerrain* m_pTerrain;
    Y3DSky* m_pSky;
    Y3DStars* m_pStars[2];
    Y3DSun* m_pSun;
    Y3DScene* m_pScene;
    YLinkedList m_Models;  // of Y3DModel*, handed back to the model cache on release
    int m_nRayTraceMask;
};
