// A Direct3D material with a two-sided switch, written into mesh files as a "MATERIAL:" block
// in text or binary form.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"

class Y3DMaterial : public Y3DNamedObject {
public:
    Y3DMaterial();

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;

    // Defaults: diffuse white, ambient 0.2 grey, black specular, no emissive, power 0.
    bool Init(Y3DDevice* device);
    bool SetValues(Y3DDevice* device, const D3DMATERIAL8* values);
    bool Bind();

    // The D3DMATERIAL8 values in its own order.
    Y3DColorValue m_Diffuse;
    Y3DColorValue m_Ambient;
    Y3DColorValue m_Specular;
    Y3DColorValue m_Emissive;
    float m_fPower;
    bool m_bTwoSided;
    Y3DDevice* m_pDevice;

private:
    bool LoadText(YFile* file);
    bool LoadBinary(YFile* file);
};
