// The parts of the particle systems that work on models: instanced geometry.
#include "base/YLogFile.h"
#include "scene/Y3DParticleSystem.h"
#include "scene/Y3DSuperSpray.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

bool Y3DParticleSystem::AddInstancedModel(const char* path)
{
    if (!m_pDevice)
        return true;
    if (m_nInstancedModels >= Y3DPARTICLE_MAX_INSTANCED)
        return false;
    LOG("Y3DParticleSystem::AddInstancedModel(), Can not load model [%s]", path ? path : "");
    return false;
}

void Y3DParticleSystem::ReleaseInstancedModels()
{
    m_nInstancedModels = 0;
}

bool Y3DParticleSystem::UpdateInstanced()
{
    for (int i = 0; i < m_nLiveCount;) {
        if (AgeParticle(&m_pParticles[i]))
            i++;
        else
            RemoveParticle(i);
    }
    return true;
}

bool Y3DSuperSpray::EmitInstanced()
{
    return true;
}

bool Y3DSuperSpray::MakeDead(Y3DParticle*)
{
    return true;
}
