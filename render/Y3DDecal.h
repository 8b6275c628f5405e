// A textured, coloured quad drawn in screen space: at a world position facing the screen and
// shrinking with distance (type 0), at the projection of a world position with a fixed pixel
// size (type 2), or at a fixed screen position (any other type).
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"
#include "render/Y3DVertexCollector.h"

class Y3DDevice;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;

#define Y3DDECAL_KIND 3
#define Y3DDECAL_WORLD 0
#define Y3DDECAL_SCREEN 1
#define Y3DDECAL_PROJECTED 2

class Y3DDecal : public Y3DNamedObject {
public:
    Y3DDecal();

    virtual bool Render(Y3DViewport* viewport);

    bool Init(int type, Y3DDevice* device, const char* textureName, bool ownStream);
    void Release();
    bool ChangeTexture(const char* textureName);
    bool Update(Y3DViewport* viewport);
    void SetParentTM(const Y3DMatrix4* matrix);

    char m_szTextureName[MAX_PATH];
    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;
    Y3DTexture* m_pTexture;
    Y3DBlendPair m_Blend;
    bool m_bUseCollector;
    Y3DScreenVertex m_Verts[4];
    WORD m_Indices[6];
    Y3DCollectorSlotHandle m_hSlot;
    Y3DMatrix4 m_matParent;
    int m_nType;
    bool m_bVisible;
    Y3DVector3 m_vPosition;
    float m_fHalfWidth;
    float m_fHalfHeight;
    Y3DPackedColor m_Colors[4];
    float m_fMinHalfWidth;
    float m_fMinHalfHeight;
    float m_fMaxHalfWidth;
    float m_fMaxHalfHeight;
    float m_fTexU;
    float m_fTexV;
    float m_fTexSizeU;
    float m_fTexSizeV;
    float m_fRotation;

private:
    bool LoadTexture();
};
