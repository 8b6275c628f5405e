/*
 * Derives the camera's matrices and culling planes from its position, axes and lens values.
 * Orientation comes either from vectors or from yaw and pitch, and each route refreshes the other
 * form before the view matrix is rebuilt. Frustum normals are kept in view space and depend on the
 * lens alone; UpdateFrustumPlanes rotates them into the world with the current view matrix. A
 * directly changed position therefore takes effect with the next UpdateViewMatrix, and the device
 * sees the matrices at Activate.
 */
#include "render/Y3DCamera.h"

#include <cmath>
#include <cstring>

#include "platform/math/D3DXMath.h"
#include "render/Y3DDevice.h"
#include "render/Y3DIntersect.h"

namespace {

// fov is the vertical angle in radians, unlike yaw and pitch, and ratio is width over height.
Y3DMatrix4 Projection(float fov, float ratio, float front, float back)
{
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fov, ratio, front, back);
    return Y3DMatrix4(m);
}

}  // namespace

Y3DCamera::Y3DCamera()
    : m_pDevice(nullptr), m_pListener(nullptr), m_vPosition(0, 0, 0), m_vDirection(0, 0, 1),
      m_vUp(0, 1, 0), m_vRight(1, 0, 0), m_vLeft(-1, 0, 0), m_vHorizontalDir(0, 0, 1),
      m_vHorizontalLeft(-1, 0, 0), m_fYaw(0), m_fPitch(0), m_fFov(0), m_fTargetFov(0),
      m_fRatio(1), m_fFront(1), m_fBack(1000)
{
    m_matView = m_matProjection = m_matViewProjection = Mat4Identity();
    memset(m_ViewNormals, 0, sizeof m_ViewNormals);
    memset(m_FrustumPlanes, 0, sizeof m_FrustumPlanes);
}

// The combined matrix and the world-space planes are not yet valid after this; SetOrientation
// fills them.
bool Y3DCamera::Init(Y3DDevice* device, float fov, float front, float back, float ratio)
{
    m_pDevice = device;
    m_fFov = m_fTargetFov = fov;
    m_fRatio = ratio;
    m_fFront = front;
    m_fBack = back;
    m_matProjection = Projection(fov, ratio, front, back);
    BuildFrustumNormals();
    return true;
}

static void HorizontalAxes(const Y3DVector3& direction, const Y3DVector3& left,
                           Y3DVector3* horizontalDir, Y3DVector3* horizontalLeft)
{
    *horizontalDir = VecNormalize(Y3DVector3(direction.x, 0, direction.z));
    *horizontalLeft = VecNormalize(Y3DVector3(left.x, 0, left.z));
}

// up is a hint that must not be parallel to direction; the real up axis is rebuilt at right
// angles. Roll given through up lasts until the next turn, which levels the right axis. Direction
// (0, 0, 1) gives yaw atan2(-1, 0) = -90.
bool Y3DCamera::SetOrientation(const Y3DVector3& direction, const Y3DVector3& up)
{
    m_vDirection = VecNormalize(direction);
    Y3DVector3 up0 = VecNormalize(up);
    m_vRight = VecNormalize(VecCross(up0, m_vDirection));
    m_vUp = VecNormalize(VecCross(m_vDirection, m_vRight));
    m_vLeft = -m_vRight;
    HorizontalAxes(m_vDirection, m_vLeft, &m_vHorizontalDir, &m_vHorizontalLeft);
    // Rounding can leave y slightly beyond 1, where asin has no result.
    float dy = m_vDirection.y < -1 ? -1 : (m_vDirection.y > 1 ? 1 : m_vDirection.y);
    m_fYaw = (float)(std::atan2(-m_vDirection.z, m_vDirection.x) * Y3D_RAD_TO_DEG);
    m_fPitch = (float)(std::asin(dy) * Y3D_RAD_TO_DEG);
    return UpdateViewMatrix();
}

// Yaw 0 looks along +X and yaw -90 along +Z, matching the angles SetOrientation stores. The right
// axis is world up crossed with the direction, which vanishes when looking straight up or down;
// the pitch limit in TurnPitch avoids that. The view matrix is left for the caller to update.
void Y3DCamera::UpdateAxesFromAngles()
{
    float y = m_fYaw * Y3D_DEG_TO_RAD;
    float p = m_fPitch * Y3D_DEG_TO_RAD;
    m_vDirection = Y3DVector3(std::cos(p) * std::cos(y), std::sin(p), -std::cos(p) * std::sin(y));
    m_vRight = VecNormalize(Y3DVector3(m_vDirection.z, 0, -m_vDirection.x));
    m_vUp = VecNormalize(VecCross(m_vDirection, m_vRight));
    m_vLeft = -m_vRight;
    HorizontalAxes(m_vDirection, m_vLeft, &m_vHorizontalDir, &m_vHorizontalLeft);
}

bool Y3DCamera::TurnYaw(float degrees)
{
    m_fYaw += degrees;
    UpdateAxesFromAngles();
    return UpdateViewMatrix();
}

bool Y3DCamera::TurnPitch(float degrees)
{
    m_fPitch += degrees;
    if (m_fPitch < -89) m_fPitch = -89;
    if (m_fPitch > 89) m_fPitch = 89;
    UpdateAxesFromAngles();
    return UpdateViewMatrix();
}

// The order matters: the product and the planes both read the new m_matView.
bool Y3DCamera::UpdateViewMatrix()
{
    m_matView = Mat4LookAt(m_vPosition, m_vDirection, m_vUp);
    m_matViewProjection = m_matView * m_matProjection;
    UpdateFrustumPlanes();
    return true;
}

// Refreshes the view-space normals but not m_FrustumPlanes, which follow at the next
// UpdateViewMatrix.
bool Y3DCamera::UpdateProjectionMatrix()
{
    m_matProjection = Projection(m_fFov, m_fRatio, m_fFront, m_fBack);
    m_matViewProjection = m_matView * m_matProjection;
    BuildFrustumNormals();
    return true;
}

// m_fTargetFov is not changed, so later Activate calls move the fov back towards it.
bool Y3DCamera::SetFrustumParams(float fov, float front, float back, float ratio)
{
    if (fov > 0) m_fFov = fov;
    if (front > 0) m_fFront = front;
    if (back > 0) m_fBack = back;
    if (ratio > 0) m_fRatio = ratio;
    return UpdateProjectionMatrix();
}

// Works on a copy, so the next Activate puts the unscaled projection back on the device.
bool Y3DCamera::ApplyDepthScaledProjection(float scale)
{
    Y3DMatrix4 scaled = m_matProjection;
    scaled._33 *= scale;
    if (m_pDevice) m_pDevice->SetProjectionTransform(&scaled);
    return true;
}

// The fov moves 0.01 radians per call, so its speed depends on how often this runs. The clamp
// prevents swinging around the target: from 1.0 towards 1.005, the step to 1.01 is cut to 1.005.
bool Y3DCamera::Activate()
{
    if (m_fFov != m_fTargetFov) {
        if (m_fFov < m_fTargetFov) {
            m_fFov += 0.01f;
            if (m_fFov > m_fTargetFov) m_fFov = m_fTargetFov;
        } else {
            m_fFov -= 0.01f;
            if (m_fFov < m_fTargetFov) m_fFov = m_fTargetFov;
        }
        UpdateProjectionMatrix();
    }
    if (m_pDevice) {
        m_pDevice->SetCullMode(3);
        m_pDevice->SetViewTransform(&m_matView);
        m_pDevice->SetProjectionTransform(&m_matProjection);
    }
    return true;
}

Y3DVector3* Y3DCamera::GetPosition(Y3DVector3* out) const
{
    if (out) *out = m_vPosition;
    return out;
}

// Null arguments also return false, the same answer as for a point on screen. Depth is not tested
// here.
bool Y3DCamera::TransformToProjection(const Y3DVector3* world, Y3DVector3* out) const
{
    if (!world || !out) return false;
    *out = VecMulMatrix(*world, m_matViewProjection);
    return out->x < -1 || out->x > 1 || out->y < -1 || out->y > 1;
}

// The planes face inwards, so being behind a single one is enough to reject the box. A box near a
// frustum corner may pass although it is outside.
bool Y3DCamera::IsAABBInFrustum(const Y3DAABB* box) const
{
    if (!box) return false;
    for (int i = 0; i < Y3DFRUSTUM_COUNT; i++) {
        if (BoxOnPlaneSide(&m_FrustumPlanes[i], &box->Mins, &box->Maxs) < 0) return false;
    }
    return true;
}

// Deferred settings take effect together at the commit, so position and orientation do not change
// separately.
bool Y3DCamera::UpdateSoundListener()
{
    if (!m_pListener) return true;
    m_pListener->SetPosition(m_vPosition.x, m_vPosition.y, m_vPosition.z, DS3D_DEFERRED);
    m_pListener->SetOrientation(m_vDirection.x, m_vDirection.y, m_vDirection.z, m_vUp.x, m_vUp.y,
                                m_vUp.z, DS3D_DEFERRED);
    m_pListener->CommitDeferredSettings();
    return true;
}

// Inward normals in the order of Y3DFrustumPlane. The horizontal half angle comes from tan(h) =
// tan(half) * ratio. With a 90 degree fov and ratio 1 the left normal is (0.707, 0, 0.707), at
// right angles to the left edge x = -z.
void Y3DCamera::BuildFrustumNormals()
{
    float half = m_fFov / 2;
    float h = std::atan2(std::tan(half) * m_fRatio, 1.0f);
    float ch = std::cos(h), sh = std::sin(h), cf = std::cos(half), sf = std::sin(half);
    const Y3DVector3 normals[Y3DFRUSTUM_COUNT] = {
        Y3DVector3(ch, 0, sh), Y3DVector3(-ch, 0, sh), Y3DVector3(0, -cf, sf),
        Y3DVector3(0, cf, sf), Y3DVector3(0, 0, 1),    Y3DVector3(0, 0, -1)};
    for (int i = 0; i < Y3DFRUSTUM_COUNT; i++) {
        memset(&m_ViewNormals[i], 0, sizeof m_ViewNormals[i]);
        m_ViewNormals[i].Normal = normals[i];
    }
}

void Y3DCamera::UpdateFrustumPlanes()
{
    // The view matrix's columns hold the right, up and forward axes.
    Y3DVector3 right(m_matView._11, m_matView._21, m_matView._31);
    Y3DVector3 up(m_matView._12, m_matView._22, m_matView._32);
    Y3DVector3 forward(m_matView._13, m_matView._23, m_matView._33);
    for (int i = 0; i < Y3DFRUSTUM_COUNT; i++) {
        const Y3DVector3& n = m_ViewNormals[i].Normal;
        Y3DVector3 normal = right * n.x + up * n.y + forward * n.z;
        // The four side planes pass through the eye; near and far are shifted along the view
        // direction. With the eye at the origin looking along +Z, front 1 and back 1000 give Dist
        // 1 and -1000, the latter negative because the far normal points back.
        Y3DVector3 point = m_vPosition;
        if (i == Y3DFRUSTUM_NEAR) point = m_vPosition + m_vDirection * m_fFront;
        if (i == Y3DFRUSTUM_FAR) point = m_vPosition + m_vDirection * m_fBack;
        Y3DPlane& plane = m_FrustumPlanes[i];
        plane.Normal = normal;
        plane.Dist = VecDot(normal, point);
        plane.Type = 9;
        plane.SignBits = VecSignBits(normal);
        plane.Pad[0] = plane.Pad[1] = 0;
    }
}
