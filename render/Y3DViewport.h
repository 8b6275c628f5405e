// A rectangle of the render target with its depth range, clear flags and colour and the
// camera whose view it shows; it also maps world points to screen pixels.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"

class Y3DCamera;

class Y3DViewport : public Y3DNamedObject {
public:
    Y3DViewport();
    ~Y3DViewport() override;

    bool Init(Y3DDevice* device, const D3DVIEWPORT8* viewport, bool clearTarget, bool clearZ,
              Y3DPackedColor clearColor);
    // Copies the rectangle and rebuilds the viewport-scale matrix and its inverse.
    bool SetParams(const D3DVIEWPORT8* viewport);
    void SetCamera(Y3DCamera* camera) { m_pY3DCamera = camera; }
    // Makes this viewport and its camera the engine's current ones, sets the Direct3D
    // viewport and the camera's transforms.
    bool Active();
    bool Clear();
    // True when the point is not visible; the screen point is written in every case.
    bool WorldToScreen(const Y3DVector3* world, Y3DVector3* screen);

    BYTE m_bClearTarget;
    BYTE m_bClearZ;
    Y3DPackedColor m_ClearColor;
    D3DVIEWPORT8 m_Viewport;
    Y3DDevice* m_pDevice;
    Y3DCamera* m_pY3DCamera;
    Y3DMatrix4 m_matScale;
    Y3DMatrix4 m_matInvScale;
};
