// The parts of the particle systems that work on models: instanced geometry, whole models
// thrown by a spray that fly, bounce off the static world, rest and sink as engine models.
#include <cmath>
#include <cstring>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DParticleSystem.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/Y3DWorld.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

// The engine object owns the list that engine models are ticked and drawn from.
Y3DEngine* EngineOf(Y3DDevice* device)
{
    return device ? static_cast<Y3DEngine*>(device->GetEngine()) : nullptr;
}

bool InEngineList(const Y3DModel* model)
{
    // Membership is read from the model's owner kind; the list itself is not searched. Callers
    // test this before AddModel and RemoveModel, so a model is not listed twice or removed when it
    // is not there.
    return model->m_nOwnerKind == Y3DENGINE_MODEL_OWNER;
}

// Ticks an instanced model lies still before it starts to sink, and how far it sinks a tick.
const int kRestTicks = 60;
// Sinking takes the last part of the rest. A count starting at 60 gives 29 still ticks, then 30
// steps of 0.02, so the model drops 0.6 units before the 60th tick removes it.
const int kSinkTicks = 30;
const float kSinkStep = 0.02f;

} // namespace

// Path and model go into the same slot, so Save can write the paths in launch order. Without a
// device nothing is loaded and the call still succeeds; a full table fails without a log line. The
// stored model belongs to this object until ReleaseInstancedModels deletes it.
bool Y3DParticleSystem::AddInstancedModel(const char* path)
{
    if (!m_pDevice)
        return true;
    if (m_nInstancedModels >= Y3DPARTICLE_MAX_INSTANCED)
        return false;
    if (!path)
        path = "";
    Y3DEngineBase* engine = m_pDevice->GetEngine();
    Y3DModelMan* models = engine ? engine->m_pY3DModelMan : nullptr;
    Y3DModel* model = nullptr;
    if (!models || !models->LoadModelFile(path, &model, false) || !model) {
        LOG("Y3DParticleSystem::AddInstancedModel(), Can not load model [%s]", path);
        return false;
    }
    SafeStrCopy(m_szInstancedPaths[m_nInstancedModels], path);
    m_pInstancedModels[m_nInstancedModels++] = model;
    return true;
}

void Y3DParticleSystem::ReleaseInstancedModels()
{
    Y3DEngine* engine = EngineOf(m_pDevice);
    for (int i = 0; i < m_nInstancedModels; i++) {
        Y3DModel* model = m_pInstancedModels[i];
        m_pInstancedModels[i] = nullptr;
        if (!model)
            continue;
        // A model still in flight is taken off the engine's list before it is deleted, or the
        // engine would go on using a dead pointer.
        if (engine && InEngineList(model))
            engine->RemoveModel(model);
        model->Release();
        delete model;
    }
    m_nInstancedModels = 0;
}

// The record supplies velocity, life and rest count, while the position in flight is read from the
// model itself. Life runs on during the rest as well, so a short life can end a particle before it
// has sunk.
bool Y3DParticleSystem::UpdateInstanced()
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    Y3DWorld* world = engine ? engine->m_pY3DWorld : nullptr;
    for (int i = 0; i < m_nLiveCount;) {
        Y3DParticle* p = &m_pParticles[i];
        if (!AgeParticle(p)) {
            // The index stays put, because the last record has just been moved into this place and
            // still needs its update.
            RemoveParticle(i);
            continue;
        }
        Y3DModel* model = p->pModel;
        if (!model) {
            i++;
            continue;
        }
        if (p->nRest < 1) {
            Y3DVector3 from = model->m_vPosition;
            Y3DVector3 to = from + p->vVelocity;
            if (world) {
                // Only the static world stops a thrown model, not the world's models.
                Y3DRayTraceResult hit;
                memset(&hit, 0, sizeof hit);
                int mask = world->m_nRayTraceMask;
                // A zero mask leaves the world's models out of this trace. The caller's mask is
                // put back straight afterwards, since other traces share the same world object.
                world->m_nRayTraceMask = 0;
                bool struck = world->RayTrace(&from, &p->vVelocity, 1.0f, &hit, nullptr);
                world->m_nRayTraceMask = mask;
                if (struck) {
                    to = hit.HitPoint;
                    // A negative dot product means the model moves into the surface. The velocity
                    // is mirrored and halved: (0, -1, 0) against normal (0, 1, 0) gives vn = -1
                    // and becomes (0, 0.5, 0).
                    float vn = VecDot(p->vVelocity, hit.Normal);
                    if (vn < 0.0f)
                        p->vVelocity = (p->vVelocity - hit.Normal * (2.0f * vn)) * 0.5f;
                    // Slowness is tested only after a hit, so a model that is slow at the top of
                    // its arc flies on. A straight fall at 0.15 rebounds at 0.075 and comes to
                    // rest.
                    if (VecMagnitude(p->vVelocity) < 0.1f) {
                        p->vVelocity = Y3DVector3(0, 0, 0);
                        p->nRest = kRestTicks;
                    }
                }
            }
            // A zero axis would scale the model instead of turning it.
            if (p->nSpinTime != 0 && VecMagnitude(p->vSpinAxis) > 1e-6f)
                model->RotateAxis(p->vSpinAxis, 360.0f / (float)p->nSpinTime * Y3D_DEG_TO_RAD,
                                  true);
            model->SetPos(to);
        } else {
            int rest = p->nRest--;
            if (rest == 1) {
                RemoveParticle(i);
                continue;
            }
            if (p->nRest <= kSinkTicks)
                model->SetPos(model->m_vPosition - Y3DVector3(0, kSinkStep, 0));
        }
        i++;
    }
    return true;
}

// Launches every loaded model once, on the tick when emission starts; on other ticks there is
// nothing to do.
bool Y3DSuperSpray::EmitInstanced()
{
    if (m_nTick != m_nEmitStart)
        return true;
    Y3DEngine* engine = EngineOf(m_pDevice);
    const Y3DVector3 origin(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43);
    for (int i = 0; i < m_nInstancedModels; i++) {
        Y3DModel* model = m_pInstancedModels[i];
        if (!model)
            continue;
        Y3DParticle p;
        // Zeroing leaves nRest at 0, which UpdateInstanced takes as flying.
        memset(&p, 0, sizeof p);
        float a = Y3DRandRange(m_fOffAxis - m_fOffAxisSpread, m_fOffAxis + m_fOffAxisSpread);
        float pl = Y3DRandRange(m_fOffPlane - m_fOffPlaneSpread, m_fOffPlane + m_fOffPlaneSpread);
        Y3DMatrix4 m = Mat4RotationX(a * Y3D_DEG_TO_RAD) * Mat4RotationZ(pl * Y3D_DEG_TO_RAD);
        // The origin less the last displacement is where the emitter stood before its latest move.
        // Inherited motion is left out on ticks 0 and 1.
        Launch(&p, m, origin - m_vDisplacement, m_fInheritInfluence != 0.0f && m_nTick > 1);
        InitParticle(&p);
        p.pModel = model;
        // Capacity is checked before the model enters the engine's list: without a record no
        // MakeDead would take it off again.
        if (m_nLiveCount >= m_nCapacity)
            continue;
        if (engine && !InEngineList(model))
            engine->AddModel(model, nullptr);
        model->SetPos(p.vPos);
        model->RestartEvents();
        model->StartPermanentSFX();
        AddParticle(p);
    }
    return true;
}

// Called through RemoveParticle and KillAll. The model leaves the engine's list but is not
// deleted, so the next Start can launch it again.
bool Y3DSuperSpray::MakeDead(Y3DParticle* particle)
{
    if (m_nParticleType != Y3DPARTICLE_INSTANCED || !particle || !particle->pModel)
        return true;
    Y3DModel* model = particle->pModel;
    model->DetachAllEffects();
    model->StopAllSFX();
    Y3DEngine* engine = EngineOf(m_pDevice);
    if (engine && InEngineList(model))
        engine->RemoveModel(model);
    return true;
}
