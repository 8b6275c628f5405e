/*
 * Sets up, animates, draws and traces the parts of one level, held as plain pointers and a list of
 * models. Init comes first, because the device it stores is the way to the engine object, which
 * supplies the model cache, the plants and a fallback sky. A part may be null, so each pass tests
 * for it before use. Render follows a fixed drawing order, while RayTrace asks the parts in turn
 * and keeps the nearest hit. Release undoes all of it and has to run before the object is
 * destroyed.
 */
#include "scene/Y3DWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DESP.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DPlants.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DSun.h"
#include "scene/Y3DTerrain.h"

namespace {

// Release runs while the object still exists. The null left in the caller's own pointer makes a
// second call do nothing.
template <class T>
void ReleaseAndFree(T*& p)
{
    if (!p) return;
    p->Release();
    delete p;
    p = nullptr;
}

// Gives null for a null device, so callers need only test the result. The cast is unchecked: the
// engine set on the device has to be a Y3DEngine.
Y3DEngine* EngineOf(Y3DDevice* device)
{
    return device ? static_cast<Y3DEngine*>(device->GetEngine()) : nullptr;
}

}  // namespace

// Null pointers let Release pass over parts that were never made. The mask starts with all bits
// set and is handed to each model's trace.
Y3DWorld::Y3DWorld()
    : m_szFolder{}, m_pDevice(nullptr), m_pESP(nullptr), m_pTerrain(nullptr), m_pSky(nullptr),
      m_pStars{}, m_pSun(nullptr), m_pScene(nullptr), m_nRayTraceMask(-1)
{
}

// Frees none of the parts held by pointer; that is left to Release.
Y3DWorld::~Y3DWorld() = default;

// Makes the terrain and sky only on request and the scene in every case. A failure returns at once
// and leaves what was made so far for Release to free.
bool Y3DWorld::Init(Y3DDevice* device, bool terrain, bool sky)
{
    m_pDevice = device;
    snprintf(m_szFolder, sizeof m_szFolder, "Scenes");
    m_Models.Init();
    if (terrain) {
        m_pTerrain = new (std::nothrow) Y3DTerrain;
        if (!m_pTerrain) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init Not enough memory!");
            return false;
        }
    }
    if (sky) {
        m_pSky = new (std::nothrow) Y3DSky;
        if (!m_pSky) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init Not enough memory!");
            return false;
        }
    }
    m_pScene = new (std::nothrow) Y3DScene;
    if (!m_pScene) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init(), Not enough memory!");
        return false;
    }
    if (!m_pScene->Init(device)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init(), Error init Y3DScene!");
        return false;
    }
    // Comes last, so the engine is not given a world whose setup failed.
    if (Y3DEngine* engine = EngineOf(device)) engine->SetWorld(this);
    return true;
}

bool Y3DWorld::Release()
{
    ReleaseAndFree(m_pTerrain);
    for (Y3DStars*& stars : m_pStars) ReleaseAndFree(stars);
    ReleaseAndFree(m_pSky);
    if (m_pESP) {
        m_pESP->Release();
        delete m_pESP;
        m_pESP = nullptr;
    }
    ReleaseAndFree(m_pScene);
    ReleaseAndFree(m_pSun);
    Y3DEngine* engine = EngineOf(m_pDevice);
    for (YLinkedListNode* n = m_Models.First(); n && n != m_Models.End(); n = n->m_pNext) {
        Y3DModel* model = (Y3DModel*)n->m_pData;
        if (!model) continue;
        // Takes back the owner kind set by AddModel before the cache gets the model.
        model->m_nOwnerKind = -1;
        // The cache receives the address of a local copy, so the list node keeps its own pointer
        // and the walk can go on.
        if (engine && engine->m_pY3DModelMan) engine->m_pY3DModelMan->ReleaseModel(&model);
    }
    // Another world may have been registered since; its entry and its sky are then left alone.
    if (engine && engine->m_pY3DWorld == this) {
        engine->SetWorld(nullptr);
        engine->SetSky(nullptr);
    }
    // The nodes go last, because the loop above still walks them.
    m_Models.Release();
    return true;
}

// The world takes over the scene and frees it later. No Init is called here, so the scene has to
// arrive ready for use; null leaves the world without one.
bool Y3DWorld::SetScene(Y3DScene* scene)
{
    ReleaseAndFree(m_pScene);
    m_pScene = scene;
    return true;
}

// The old collision world is dropped before the new one is read, so a failed load does not bring
// it back. A null path only unloads.
bool Y3DWorld::LoadESP(const char* path)
{
    if (m_pESP) {
        m_pESP->Release();
        delete m_pESP;
        m_pESP = nullptr;
    }
    if (!path) return true;
    m_pESP = new (std::nothrow) Y3DESP;
    if (!m_pESP) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init Not enough memory!");
        return false;
    }
    if (!m_pESP->Load(path)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DWorld::Init Load ESP File Fail!");
        return false;
    }
    return true;
}

bool Y3DWorld::AddModel(Y3DModel* model, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up,
                        YLinkedListNode** outNode)
{
    if (!model) return false;
    model->m_nOwnerKind = Y3DWORLD_OWNER;
    m_Models.AddTail(model, outNode);
    model->SetPos(pos);
    model->SetDirAndUp(dir, up);
    return true;
}

// Only takes the model off the list; it is neither freed nor given back to the cache, so it stays
// with the caller. The result is false if the list does not hold it.
bool Y3DWorld::RemoveModel(Y3DModel* model)
{
    if (!model) return false;
    model->m_nOwnerKind = -1;
    YLinkedListNode* node = m_Models.FindNode(model);
    if (!node) return false;
    return m_Models.RemoveNode(node);
}

bool Y3DWorld::TickAnimation()
{
    for (Y3DStars* stars : m_pStars)
        if (stars) stars->TickAnimation();
    // End() is a node behind the last model and carries none. The first model that fails ends the
    // walk, and those after it are not ticked in this call.
    for (YLinkedListNode* n = m_Models.First(); n && n != m_Models.End(); n = n->m_pNext)
        if (!((Y3DModel*)n->m_pData)->TickAnimation()) return false;
    return true;
}

// The opaque building, terrain and models first; then the backgrounds where nothing covers
// them; then what is seen through: the translucent building and the sun.
bool Y3DWorld::Render(Y3DViewport* viewport)
{
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    if (Y3DSky* sky = Sky(); sky && sky->m_pDevice) sky->RestoreStates();
    if (m_pDevice) {
        // With these factors a pixel of alpha 0.25 adds a quarter of its colour to three quarters
        // of what is already there.
        m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    }
    if (m_pScene) {
        m_pScene->UpdateVisibleSets(viewport);
        m_pScene->Render(viewport, Y3DSCENE_PASS_OPAQUE);
    }
    if (m_pDevice) m_pDevice->SetCullMode(3);
    if (m_pTerrain) {
        m_pTerrain->SetCamera(camera);
        if (!m_pTerrain->Render(viewport)) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::RenderScene Render Terrain Fail!");
            return false;
        }
    }
    Y3DBSPTree* tree = m_pScene ? m_pScene->m_pBSPTree : nullptr;
    // Read after UpdateVisibleSets has run for this viewport. Without a scene, -1 switches off the
    // visibility test below.
    int leaf = m_pScene ? m_pScene->m_nCurrentLeaf : -1;
    for (YLinkedListNode* n = m_Models.First(); n && n != m_Models.End(); n = n->m_pNext) {
        Y3DModel* model = (Y3DModel*)n->m_pData;
        const Y3DAABB& box = model->m_ModelAABB;
        float extent = std::max(box.Extents.x, std::max(box.Extents.y, box.Extents.z));
        // Only the centre of the box is tested, which could hide a large model whose edge still
        // shows. So a model with extents (10, 60, 10) is drawn untested, while one with (10, 40,
        // 10) is skipped if its centre is not visible from the leaf.
        if (extent < 50 && tree && leaf >= 0 && !tree->IsVisible(box.Center, leaf)) continue;
        if (!model->Render(viewport, true)) return false;
    }
    if (!RenderBackground(viewport)) return false;
    // Blended surfaces mix with the colours already in the target, so the sky and stars have to be
    // there first.
    if (m_pScene) m_pScene->Render(viewport, Y3DSCENE_PASS_TRANSPARENT);
    if (m_pSun) m_pSun->Render(viewport);
    return true;
}

// The world's own sky, or else the one the engine was given.
Y3DSky* Y3DWorld::Sky() const
{
    Y3DEngine* engine = EngineOf(m_pDevice);
    // Null if there is neither, which callers have to test.
    return m_pSky ? m_pSky : engine ? engine->m_pY3DSky : nullptr;
}

// The sky and the star fields over it.
bool Y3DWorld::RenderBackground(Y3DViewport* viewport)
{
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    Y3DSky* sky = Sky();
    if (sky && (!sky->SetCamera(camera) || !sky->Render())) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::RenderScene Render Sky Fail!");
        return false;
    }
    for (Y3DStars* stars : m_pStars) {
        if (stars && !stars->Render(viewport)) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::RenderScene(), Render Stars Fail!");
            return false;
        }
    }
    // Puts back the factors Render chose, so the transparent pass does not depend on what the sky
    // and stars set.
    if (m_pDevice) {
        m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    }
    return true;
}

bool Y3DWorld::RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                        Y3DRayTraceResult* result, Y3DModel* ignore)
{
    return RayTrace(start, delta, scale, result, ignore, nullptr, nullptr);
}

// Fractions run along delta times scale: with delta (0, 0, 10) and scale 2, a hit at 0.25 lies 5
// units from the start. If nothing is hit, Fraction is 1 and the other fields of the result stay
// as the caller left them.
bool Y3DWorld::RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                        Y3DRayTraceResult* result, Y3DModel* ignore, SkipHit skip,
                        const void* user)
{
    Y3DEngine* engine = EngineOf(m_pDevice);
    uint64_t begin = GetCPUCycleCount();
    result->Fraction = 1.0f;
    Y3DRayTraceResult scratch;
    Y3DVector3 scaled = *delta * scale;
    // The filter is asked only about hits nearer than the best so far. After a hit at 0.25 one at
    // 0.4 is dropped unasked, and on a tie the earlier part wins.
    auto take = [&](bool hit) {
        if (hit && scratch.Fraction < result->Fraction && !(skip && skip(scratch, user)))
            *result = scratch;
    };
    // Clears the shared record before a trace, so that nothing from the previous part can pass for
    // a new hit.
    auto fresh = [&] {
        memset(&scratch, 0, sizeof scratch);
        scratch.Fraction = 1.0f;
        return &scratch;
    };
    if (m_pTerrain) take(m_pTerrain->RayTrace(start, delta, scale, fresh()));
    if (m_pESP) take(m_pESP->RayTrace(fresh(), start, delta, scale));
    if (engine && engine->m_pY3DPlants) {
        memset(&scratch, 0, sizeof scratch);
        // Plants and models take the delta already scaled; the terrain and the collision world get
        // delta and scale apart.
        take(engine->m_pY3DPlants->RayTrace(start, &scaled, &scratch));
    }
    for (YLinkedListNode* n = m_Models.First(); n && n != m_Models.End(); n = n->m_pNext) {
        Y3DModel* model = (Y3DModel*)n->m_pData;
        if (!model || model == ignore) continue;
        take(model->RayTrace(*start, scaled, fresh(), m_nRayTraceMask));
    }
    if (engine) engine->AddProfileCycles(Y3DPROFILE_WORLD_RAYTRACE, GetCPUCycleCount() - begin);
    // A hit at exactly 1 counts as none, in line with the strict comparison above.
    return result->Fraction < 1.0f;
}
