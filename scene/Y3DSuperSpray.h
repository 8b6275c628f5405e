// The particle element that emits into a cone around its local z axis.
#pragma once
#include "scene/Y3DParticleSystem.h"

#define Y3DSUPERSPRAY_KIND 1

extern const Y3DVector3 g_vParticleEmitAxis;

class Y3DSuperSpray : public Y3DParticleSystem {
public:
    Y3DSuperSpray();

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;
    bool MakeDead(Y3DParticle* particle) override;
    bool EmitParticles() override;
    bool Release() override;

    float m_fOffAxis;
    float m_fOffAxisSpread;
    float m_fOffPlane;
    float m_fOffPlaneSpread;

private:
    bool EmitStandard();
    bool EmitInstanced();
    // Position, emission direction and velocity of a particle leaving along the cone's turn;
    // with inherit, the emitter's last displacement is added as the keys say.
    void Launch(Y3DParticle* p, const Y3DMatrix4& turn, const Y3DVector3& pos, bool inherit);
};
