/*
 * Keeps a viewport's rectangle, depth range and clear settings and turns world points into pixels.
 * SetParams derives the scale matrix from the rectangle, and WorldToScreen applies it to what the
 * camera has projected, so a new rectangle must go through SetParams. Init drops the camera, so a
 * camera has to be set after Init and before Active.
 */
#include "render/Y3DViewport.h"

#include <cstring>

#include "base/YLogFile.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"

Y3DViewport::Y3DViewport()
    : m_bClearTarget(0), m_bClearZ(0), m_ClearColor(0xFF000000), m_pDevice(nullptr),
      m_pY3DCamera(nullptr)
{
    memset(&m_Viewport, 0, sizeof m_Viewport);
    m_matScale = m_matInvScale = Mat4Identity();
}

Y3DViewport::~Y3DViewport() = default;

bool Y3DViewport::Init(Y3DDevice* device, const D3DVIEWPORT8* viewport, bool clearTarget,
                       bool clearZ, Y3DPackedColor clearColor)
{
    m_pDevice = device;
    m_bClearTarget = clearTarget;
    m_bClearZ = clearZ;
    m_ClearColor = clearColor;
    m_pY3DCamera = nullptr;
    return SetParams(viewport);
}

bool Y3DViewport::SetParams(const D3DVIEWPORT8* viewport)
{
    if (!viewport) return false;
    m_Viewport = *viewport;
    m_matScale = Mat4Identity();
    // A point p lands at p * scale + offset. For a 640x480 rectangle at 0,0, x = -1 gives 0 and x
    // = 1 gives 640; y is negated because screen rows run downwards, so y = 1 gives row 0.
    m_matScale._11 = (float)m_Viewport.Width / 2.0f;
    m_matScale._22 = -(float)m_Viewport.Height / 2.0f;
    m_matScale._33 = m_Viewport.MaxZ - m_Viewport.MinZ;
    m_matScale._41 = (float)(m_Viewport.X + (m_Viewport.Width >> 1));
    m_matScale._42 = (float)(m_Viewport.Y + (m_Viewport.Height >> 1));
    m_matScale._43 = m_Viewport.MinZ;
    m_matInvScale = Mat4Inverse(m_matScale);
    return true;
}

bool Y3DViewport::Active()
{
    // Refused before the engine is touched, so its active viewport and camera stay as they were.
    if (!m_pY3DCamera) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DViewport::Active() m_pY3DCamera is NULL!");
        return false;
    }
    if (m_pDevice && m_pDevice->GetEngine()) {
        m_pDevice->GetEngine()->m_pActiveViewport = this;
        m_pDevice->GetEngine()->m_pActiveCamera = m_pY3DCamera;
    }
    if (m_pDevice) m_pDevice->ApplyViewport(&m_Viewport);
    m_pY3DCamera->Activate();
    return true;
}

bool Y3DViewport::Clear()
{
    DWORD flags = 0;
    if (m_bClearZ) flags |= D3DCLEAR_ZBUFFER;
    if (m_bClearTarget) flags |= D3DCLEAR_TARGET;
    if (flags && m_pDevice) m_pDevice->Clear(flags, m_ClearColor, 1.0f, 0);
    return true;
}

bool Y3DViewport::WorldToScreen(const Y3DVector3* world, Y3DVector3* screen)
{
    // Without a point, an output or a camera the answer is hidden and nothing is written.
    if (!world || !screen || !m_pY3DCamera) return true;
    Y3DVector3 projected;
    bool hidden = m_pY3DCamera->TransformToProjection(world, &projected);
    if (projected.z < m_Viewport.MinZ || projected.z > m_Viewport.MaxZ) hidden = true;
    *screen = VecMulMatrix(projected, m_matScale);
    return hidden;
}
