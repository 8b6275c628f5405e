/*
 * Runs one decal: Init loads its picture, StartLife stamps its birth, and Tick moves it and marks
 * it dead. It does not delete itself; whoever ticks it checks m_bDead.
 */
#include "framework/CDecalObject.h"

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "render/Y3DDevice.h"

CDecalObject::CDecalObject(int typeId)
    : CMovingObject(typeId), m_pNode(nullptr), m_pGame(nullptr), m_nLife(0), m_nBirth(0)
{
}

CDecalObject::~CDecalObject()
{
}

bool CDecalObject::Init(CCommonGame* game, const char* texture, int decalType, int life)
{
    m_Decal.m_Blend.Src = D3DBLEND_SRCALPHA;
    m_Decal.m_Blend.Dest = D3DBLEND_INVSRCALPHA;
    Y3DDevice* device = game ? game->m_pY3DDevice : nullptr;
    if (!m_Decal.Init(decalType, device, texture, true)) {
        g_GameLog.Log(GAMELOG_ERROR, "CDecalObject::Init", "Failed to initialize decal object!");
        return false;
    }
    m_pGame = game;
    m_nLife = life;
    return true;
}

// Needed whenever the life is not 0. With birth still 0, a 500 ms decal at game time 12000 would
// die on its first tick.
void CDecalObject::StartLife()
{
    if (m_pGame)
        m_nBirth = m_pGame->CurrentGameTime();
}

bool CDecalObject::Tick()
{
    if (m_nLife != 0 && m_pGame && m_pGame->CurrentGameTime() >= m_nBirth + m_nLife)
        m_bDead = true;
    // Frame time is in milliseconds and velocity in units per second: 20 ms at speed 50 moves 1
    // unit.
    float seconds = m_pGame ? (float)m_pGame->m_nFrameTime * 0.001f : 0.0f;
    Y3DVector3 pos(m_vPosition.x + m_vVelocity.x * seconds,
                   m_vPosition.y + m_vVelocity.y * seconds,
                   m_vPosition.z + m_vVelocity.z * seconds);
    SetPos(&pos);
    return true;
}

void CDecalObject::SetPos(const Y3DVector3* position)
{
    if (!position)
        return;
    m_vPosition = *position;
    m_Decal.m_vPosition = *position;
}

bool CDecalObject::Render(Y3DViewport* viewport)
{
    Y3DDevice* device = m_pGame ? m_pGame->m_pY3DDevice : nullptr;
    if (device) {
        device->EnableZTest(false);
        device->EnableZWrite(false);
    }
    m_Decal.Render(viewport);
    // Both are switched on, whatever they were before.
    if (device) {
        device->EnableZTest(true);
        device->EnableZWrite(true);
    }
    return true;
}

void CDecalObject::Release()
{
    m_Decal.Release();
    // The node is only forgotten here, so it must be unlinked beforehand.
    m_pNode = nullptr;
    m_pGame = nullptr;
}
