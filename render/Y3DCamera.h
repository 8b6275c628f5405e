// The engine's perspective camera: eye, orthonormal axes, yaw and pitch in degrees, view and
// projection matrices and the six world-space frustum planes; it moves the 3D listener.
#pragma once
#include "platform/sound/DSound.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"

enum Y3DFrustumPlane {
    Y3DFRUSTUM_LEFT = 0,
    Y3DFRUSTUM_RIGHT,
    Y3DFRUSTUM_TOP,
    Y3DFRUSTUM_BOTTOM,
    Y3DFRUSTUM_NEAR,
    Y3DFRUSTUM_FAR,
    Y3DFRUSTUM_COUNT
};

class Y3DCamera : public Y3DNamedObject {
public:
    Y3DCamera();

    // Projection and the view-space normals; the owner sets the position and calls
    // SetOrientation next.
    bool Init(Y3DDevice* device, float fov, float front, float back, float ratio);
    bool SetOrientation(const Y3DVector3& direction, const Y3DVector3& up);
    bool TurnYaw(float degrees);
    // Pitch clamped to [-89, 89].
    bool TurnPitch(float degrees);
    void UpdateAxesFromAngles();
    // After every change of position or axes: view, view x projection, world-space planes.
    bool UpdateViewMatrix();
    bool UpdateProjectionMatrix();
    // Arguments of 0 or less keep the current value.
    bool SetFrustumParams(float fov, float front, float back, float ratio);
    // The projection with _33 scaled, set on the device only.
    bool ApplyDepthScaledProjection(float scale);
    // One fov step towards the target, then cull mode, view and projection on the device.
    bool Activate();
    Y3DVector3* GetPosition(Y3DVector3* out) const;
    // True when the projected point lies off screen in x or y.
    bool TransformToProjection(const Y3DVector3* world, Y3DVector3* out) const;
    bool IsAABBInFrustum(const Y3DAABB* box) const;
    // Position, front and top into the listener, committed at once; true without one.
    bool UpdateSoundListener();
    void BuildFrustumNormals();
    void UpdateFrustumPlanes();

    Y3DDevice* m_pDevice;
    // The media engine's 3D listener, not owned, may be null.
    LPDIRECTSOUND3DLISTENER8 m_pListener;
    Y3DVector3 m_vPosition;
    Y3DVector3 m_vDirection;
    Y3DVector3 m_vUp;
    Y3DVector3 m_vRight;
    Y3DVector3 m_vLeft;
    Y3DVector3 m_vHorizontalDir;
    Y3DVector3 m_vHorizontalLeft;
    Y3DMatrix4 m_matView;
    Y3DMatrix4 m_matProjection;
    Y3DMatrix4 m_matViewProjection;
    float m_fYaw;
    float m_fPitch;
    float m_fFov;
    float m_fTargetFov;
    float m_fRatio;
    float m_fFront;
    float m_fBack;
    Y3DPlane m_ViewNormals[Y3DFRUSTUM_COUNT];
    Y3DPlane m_FrustumPlanes[Y3DFRUSTUM_COUNT];
};
