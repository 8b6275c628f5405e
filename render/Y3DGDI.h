// Immediate drawing of single primitives without batching: a filled screen rectangle, a flat
// world quad facing a direction, and a box of six such quads for debugging.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/Y3DVertex.h"

class Y3DDevice;
class Y3DStream;
class Y3DTexture;

class Y3DGDI {
public:
    Y3DGDI();

    bool Init(Y3DDevice* device, const char* textureFile);
    bool Release();
    bool Draw2DRectangle(const RECT* rect, Y3DPackedColor color);
    bool DrawTriangle(const Y3DVector3* center, const Y3DVector3* direction,
                      const Y3DVector3* up, float width, float height, Y3DPackedColor color,
                      bool twoSided);
    bool DrawBox(const Y3DOBB* box, Y3DPackedColor color);

    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;    // lit vertices
    Y3DStream* m_pTLStream;  // screen vertices
    Y3DScreenVertex m_ScreenVerts[4];
    Y3DLitVertex m_LitVerts[4];
    WORD m_Indices[12];
    Y3DTexture* m_pTexture;
};

// The engine's drawing helper, made by the engine object.
extern Y3DGDI* g_pY3DGDI;
