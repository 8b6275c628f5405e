/*
 * Carries a box through the states dropped, falling, hit and dead. Each tick runs the CSRObject
 * tick first and then the step of the current state, while SetState queues the action that
 * PlayAction plays later. A hit clears the active flag at once, but m_bDead follows only after
 * GIFT_HIT_MS, which leaves time for the hit action.
 */
#include "game/CSRGift.h"

#include "framework/CGameLog.h"
#include "scene/Y3DModel.h"

namespace {

const char* const kActions[] = {
    "[\xD4\xCB\xB6\xAF]",  // moving
    "[\xBB\xF7\xD6\xD0]",  // hit
};

}  // namespace

bool CSRGift::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    if (!CSRObject::Init(engine, modelFile, worldModel)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRGift::Init", "Failed to initialize gift object.");
        return false;
    }
    return true;
}

void CSRGift::SetState(int state)
{
    if (state == GIFT_DROPPED) {
        m_nPendingAction = 1;
    } else if (state == GIFT_HIT) {
        m_bActive = false;
        m_nHitTime = Now();
        m_nPendingAction = 2;
    } else if (state == GIFT_DEAD) {
        m_bDead = true;
    }
    m_nState = state;
}

bool CSRGift::Tick()
{
    CSRObject::Tick();
    // The dropped state lasts one tick and does not move the box; the fall starts with the tick
    // after it.
    if (m_nState == GIFT_DROPPED) {
        SetState(GIFT_FALLING);
    } else if (m_nState == GIFT_FALLING) {
        // It falls at the parachute speed and never lands.
        Advance((float)FrameTime() / 1000.0f);
    } else if (m_nState == GIFT_HIT && Now() >= m_nHitTime + GIFT_HIT_MS) {
        SetState(GIFT_DEAD);
    }
    if (m_pModel)
        m_pModel->UpdateModelAABB();
    return true;
}

void CSRGift::PlayAction()
{
    PlayPendingAction(kActions, 2);
}
