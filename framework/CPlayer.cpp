/*
 * Holds the player's placement and passes changes on to a camera attached as following. Attaching
 * does not move the camera: it takes the position at the next SetPos and the orientation at the
 * next SetDirAndUp.
 */
#include "framework/CPlayer.h"

#include "framework/CGameLog.h"
#include "render/Y3DCamera.h"

CPlayer::CPlayer(int typeId)
    : CMovingObject(typeId), m_pCamera(nullptr), m_bOwnCamera(false), m_bCameraFollow(false),
      m_vDirection(0.0f, 0.0f, 0.0f), m_vUp(0.0f, 0.0f, 0.0f)
{
}

CPlayer::~CPlayer()
{
}

bool CPlayer::Init(const Y3DVector3* position)
{
    // A null position keeps the current one. The camera is not told of the values set here.
    if (position)
        m_vPosition = *position;
    m_vDirection = Y3DVector3(0.0f, 0.0f, 1.0f);
    m_vUp = Y3DVector3(0.0f, 1.0f, 0.0f);
    return true;
}

void CPlayer::Release()
{
    ReleaseCamera();
}

void CPlayer::Render(Y3DViewport*)
{
}

void CPlayer::AttachCamera(Y3DCamera* camera, bool follow)
{
    if (m_pCamera) {
        g_GameLog.Log(GAMELOG_LOG, "CPlayer::AttachCamera", "Old camera was released!");
        ReleaseCamera();
    }
    m_pCamera = camera;
    m_bOwnCamera = false;
    m_bCameraFollow = follow;
}

void CPlayer::ReleaseCamera()
{
    // Only an owned camera is deleted; one given to AttachCamera is just let go and remains the
    // caller's to free.
    if (m_pCamera && m_bOwnCamera)
        delete m_pCamera;
    m_pCamera = nullptr;
    m_bOwnCamera = false;
    m_bCameraFollow = false;
}

void CPlayer::SetPos(const Y3DVector3* position)
{
    if (!position)
        return;
    m_vPosition = *position;
    if (m_bCameraFollow && m_pCamera) {
        m_pCamera->m_vPosition = *position;
        // The position was written straight into the camera, so its view matrix has to be rebuilt.
        m_pCamera->UpdateViewMatrix();
    }
}

void CPlayer::SetDirAndUp(const Y3DVector3* direction, const Y3DVector3* up)
{
    if (!direction || !up)
        return;
    m_vDirection = *direction;
    m_vUp = *up;
    if (m_bCameraFollow && m_pCamera)
        m_pCamera->SetOrientation(*direction, *up);
}
