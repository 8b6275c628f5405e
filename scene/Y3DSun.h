// Sky ornaments a world can hold: star fields drawn as points around the camera, a sun glow
// that fades when hidden or looked away from, with an optional dazzle, and its lens flare.
#pragma once
#include <cstdint>

#include "render/Y3DMath.h"
#include "render/Y3DVertex.h"

class Y3DDecal;
class Y3DDevice;
class Y3DTexture;
class Y3DViewport;

#define Y3DSUN_RELATIVE 0x01   // the position is an offset from the camera
#define Y3DSUN_VIEWFADE 0x02   // fades by the angle between view and sun
#define Y3DSUN_DISTANCE 0x04   // sized by a distance band
#define Y3DSUN_DIRFADE 0x08    // fades by the sun's facing direction
#define Y3DSUN_DAZZLE 0x100    // a grey overlay when looking into the sun

class Y3DStars {
public:
    Y3DStars();
    // count stars on a sphere of the radius around the camera; a texture makes them sprites.
    bool Init(Y3DDevice* device, int count, float radius, unsigned seed, const char* texture,
              float pointSize);
    bool Release();
    bool Render(Y3DViewport* viewport);
    bool TickAnimation();

    Y3DDevice* m_pDevice;
    Y3DTexture* m_pTexture;
    float m_fPointSize;
    bool m_bPointSprites;
    bool m_bDrawInMode3;
    int m_nStarCount;
    Y3DLitVertex* m_pStars;
    int32_t m_nTwinklePeriod;  // ticks; 0 none
    int32_t m_nPeriodSpread;
    int32_t m_nMaxAlpha;
    int32_t m_nMinAlpha;
};

struct Y3DLensFlareElement {
    float fScale;
    float fDistance;
    uint8_t r, g, b;
    Y3DDecal* pDecal;
};

class Y3DLensFlare {
public:
    Y3DLensFlare();
    // Elements of (scale, distance, colour 0xRRGGBB) sharing one texture.
    bool Init(Y3DDevice* device, const char* texture, int count, const float* scales,
              const float* distances, const uint32_t* colours);
    bool Release();
    bool Update(Y3DViewport* viewport, const Y3DVector3& sunPoint, float viewCosine,
                float upper, float lower, bool occluded);
    bool Render(Y3DViewport* viewport);

    Y3DDevice* m_pDevice;
    int m_nCount;
    Y3DLensFlareElement* m_pElements;
    Y3DVector3 m_vAxis;
    float m_fIntensity;
    bool m_bVisible;
};

class Y3DSun {
public:
    Y3DSun();
    virtual ~Y3DSun();
    bool Init(Y3DDevice* device, const char* glowTexture, const char* dazzleTexture);
    bool Release();
    bool Update(Y3DViewport* viewport);
    bool Render(Y3DViewport* viewport);
    // The grey level of the dazzle for a view cosine and a sun-direction cosine; -1 for none.
    int DazzleGrey(float a, float k) const;

    Y3DDevice* m_pDevice;
    Y3DDecal* m_pGlow;
    Y3DDecal* m_pDazzle;
    Y3DLensFlare* m_pLensFlare;
    float m_fWidth, m_fHeight;
    Y3DVector3 m_vPosition;
    Y3DVector3 m_vDirection;
    uint8_t m_Color[3];
    uint32_t m_dwFlags;
    float m_fViewMax, m_fViewMin;
    float m_fDirMax, m_fDirMin;
    float m_fNear, m_fFar;
    bool m_bVisible;
    bool m_bDazzle;
    float m_fIntensity;
    float m_fSizeFactor;

private:
    bool Occluded(const Y3DVector3& sunPoint, const Y3DVector3& eye) const;
};
