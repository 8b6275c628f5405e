// The player's point of view: a moving object that can drive an attached camera.
#pragma once
#include "framework/CGameObject.h"

class Y3DCamera;
class Y3DViewport;

class CPlayer : public CMovingObject {
public:
    explicit CPlayer(int typeId);
    ~CPlayer() override;

    void SetPos(const Y3DVector3* position) override;
    virtual bool Init(const Y3DVector3* position);
    virtual void Release();
    virtual void Render(Y3DViewport* viewport);

    // An attached camera is never owned; a following camera takes the player's placement.
    void AttachCamera(Y3DCamera* camera, bool follow);
    void ReleaseCamera();
    void SetDirAndUp(const Y3DVector3* direction, const Y3DVector3* up);

    Y3DCamera* m_pCamera;
    bool m_bOwnCamera;
    bool m_bCameraFollow;
    Y3DVector3 m_vDirection;
    Y3DVector3 m_vUp;
};
