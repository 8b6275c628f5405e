/*
 * Emits particles into a cone that can be tilted away from the emitter's z axis. EmitParticles
 * picks a routine by particle type; EmitStandard draws a random turn inside the cone for each
 * particle, and Launch converts it into a world direction and velocity. The four cone angles are
 * in degrees and follow the base class's data in the file.
 */
#include "scene/Y3DSuperSpray.h"

#include <algorithm>
#include <cstring>

#include "scene/Y3DGfxText.h"
#include "scene/Y3DRand.h"

const Y3DVector3 g_vParticleEmitAxis(0.0f, 0.0f, 1.0f);

Y3DSuperSpray::Y3DSuperSpray()
    : m_fOffAxis(0.0f), m_fOffAxisSpread(10.0f), m_fOffPlane(0.0f), m_fOffPlaneSpread(180.0f)
{
    m_nKindID = Y3DSUPERSPRAY_KIND;
}

bool Y3DSuperSpray::Load(Y3DDevice* device, YFile* file)
{
    if (!Y3DParticleSystem::Load(device, file))
        return false;
    if (Y3DGfxIsBinary(file))
        return true;
    Y3DGfxScan(file, 1, "OffAxis: %f", &m_fOffAxis);
    Y3DGfxScan(file, 1, "OffAxisSpread: %f", &m_fOffAxisSpread);
    Y3DGfxScan(file, 1, "OffPlane: %f", &m_fOffPlane);
    Y3DGfxScan(file, 1, "OffPlaneSpread: %f", &m_fOffPlaneSpread);
    return true;
}

bool Y3DSuperSpray::Save(YFile* file)
{
    if (!Y3DParticleSystem::Save(file))
        return false;
    if (!file || Y3DGfxIsBinary(file))
        return true;
    Y3DGfxWrite(file, "OffAxis: %f", m_fOffAxis);
    Y3DGfxWrite(file, "OffAxisSpread: %f", m_fOffAxisSpread);
    Y3DGfxWrite(file, "OffPlane: %f", m_fOffPlane);
    Y3DGfxWrite(file, "OffPlaneSpread: %f", m_fOffPlaneSpread);
    return true;
}

bool Y3DSuperSpray::Release()
{
    return Y3DParticleSystem::Release();
}

bool Y3DSuperSpray::EmitParticles()
{
    // Types other than these two emit nothing and still succeed.
    if (m_nParticleType == Y3DPARTICLE_STANDARD)
        return EmitStandard();
    if (m_nParticleType == Y3DPARTICLE_INSTANCED)
        return EmitInstanced();
    return true;
}

bool Y3DSuperSpray::EmitStandard()
{
    int n = EmitCountPerTick();
    // With inherited motion, emission waits until the tick count has passed 1.
    if (m_fInheritInfluence != 0.0f && m_nTick <= 1)
        return true;
    const Y3DVector3 origin(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43);
    const Y3DMatrix4 tilt = Mat4RotationX(m_fOffAxis * Y3D_DEG_TO_RAD);
    // Particles past the room left would not be kept: a huge rate costs no more than that.
    const int count = std::min(n, m_nCapacity - m_nLiveCount);
    for (int i = 0; i < count; i++) {
        Y3DParticle p;
        memset(&p, 0, sizeof p);
        // The spread is turned about z first and tilted last. With an off-axis of 30 and a spread
        // of 10, the cone is 10 degrees to either side of an axis tilted by 30.
        float a = Y3DRandRange(m_fOffAxis - m_fOffAxisSpread, m_fOffAxis + m_fOffAxisSpread);
        float pl = Y3DRandRange(m_fOffPlane - m_fOffPlaneSpread, m_fOffPlane + m_fOffPlaneSpread);
        Y3DMatrix4 m = Mat4RotationX((a - m_fOffAxis) * Y3D_DEG_TO_RAD) *
                       Mat4RotationZ(pl * Y3D_DEG_TO_RAD) * tilt;
        // Start points are spread back over the emitter's last move, so a fast emitter leaves no
        // clumps: 4 particles sit at 0, 1/4, 1/2 and 3/4 of it. Dividing by n keeps this spacing
        // when the capacity cuts the count.
        Launch(&p, m, origin - m_vDisplacement * ((float)i / (float)n),
               m_fInheritInfluence != 0.0f);
        InitParticle(&p);
        AddParticle(p);
    }
    return true;
}

void Y3DSuperSpray::Launch(Y3DParticle* p, const Y3DMatrix4& turn, const Y3DVector3& pos,
                           bool inherit)
{
    const Y3DVector3 origin(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43);
    Y3DVector3 local = VecMulMatrix(g_vParticleEmitAxis, turn);
    p->vPos = pos;
    // Subtracting the origin removes the translation, leaving a direction.
    p->vDir = VecMulMatrix(local, m_matAbsolute) - origin;
    p->vVelocity = p->vDir * (Y3DRandVary(m_fSpeed, m_fSpeedVariation) * m_fScale);
    // The influence is a percentage: a drawn value of 50 with a multiplier of 1 adds half the
    // displacement.
    if (inherit)
        p->vVelocity += m_vDisplacement *
                        (Y3DRandVary(m_fInheritInfluence, m_fInheritInfluenceVariation) *
                         m_fInheritMultiplier * 0.01f);
}
