/*
 * Runs a paratrooper wolf as a state machine: Tick moves it and decides when a state ends, while
 * SetState does the one-time work of entering the next one, such as velocity, sound and counters.
 * The animation is only noted as a pending number, which PlayAction hands on with the action
 * table. Landing updates the scene's wolf counters directly.
 */
#include "game/CSRWolf.h"

#include "framework/CGameLog.h"
#include "framework/CSoundMan.h"
#include "framework/GameUtil.h"
#include "game/CSRScene.h"
#include "media/YMSoundBuffer.h"
#include "scene/Y3DModel.h"

namespace {

// The pending action numbers 1 to 7 match these rows in order, so a row moved here needs the
// numbers in SetState and Tick changed too.
const char* const kActions[] = {
    "[\xBF\xAA\xC9\xA1\xCF\xC2\xC2\xE4]",  // parachute falling
    "[\xBF\xAA\xC9\xA1\xC2\xE4\xB5\xD8]",  // parachute landing
    "[\xBB\xF7\xB1\xD0\xCF\xC2\xC2\xE4]",  // shot, falling
    "[\xBB\xF7\xB1\xD0\xCB\xA4\xB5\xD8]",  // shot, on the ground
    "[\xBB\xF7\xC9\xA1\xCF\xC2\xC2\xE4]",  // parachute shot, falling
    "[\xBB\xF7\xC9\xA1\xCB\xA4\xB5\xD8]",  // parachute shot, on the ground
    "[\xCE\xB4\xBF\xAA\xC9\xA1]",          // parachute closed
};
const float kSoundMin = 50.0f;
const float kSoundMax = 150.0f;

}  // namespace

bool CSRWolf::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    if (!CSRObject::Init(engine, modelFile, worldModel)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRWolf::Init", "Failed to initialize wolf object.");
        return false;
    }
    CSoundMan* sounds = Sounds();
    // A wolf without sound is still valid; its sound slots stay null.
    if (!sounds)
        return true;
    // About three wolves in ten get this sound; the slot stays null for the rest.
    if (RandomPercent(30))
        m_pSounds[WOLF_SOUND_HAPPY] = sounds->Create3DSound(
            RandomPercent(50) ? "w_happy_01.wav" : "w_happy_02.wav", kSoundMin, kSoundMax);
    m_pSounds[WOLF_SOUND_DROP] = sounds->Create3DSound("w_drop.wav", kSoundMin, kSoundMax);
    m_pSounds[WOLF_SOUND_PARACHUTE] = sounds->Create3DSound(
        RandomPercent(50) ? "w_openpara_01.wav" : "w_openpara_02.wav", kSoundMin, kSoundMax);
    m_pSounds[WOLF_SOUND_HIT] = sounds->Create3DSound(
        RandomPercent(50) ? "w_hit_01.wav" : "w_hit_02.wav", kSoundMin, kSoundMax);
    return true;
}

void CSRWolf::Release()
{
    ReleaseSounds(m_pSounds, WOLF_SOUNDS);
    CSRObject::Release();
}

// m_nState keeps the old state until the end of the method, and the hit case needs it to choose
// the death.
void CSRWolf::SetState(int state)
{
    switch (state) {
    case WOLF_FREE_FALL:
        m_nStateTime = Now();
        m_nPendingAction = 7;
        // Kept for a later hit, which drops the wolf at this speed again after the parachute has
        // slowed it.
        m_fFreeFallSpeed = VecMagnitude(m_vVelocity);
        break;
    case WOLF_PARACHUTE: {
        Y3DVector3 velocity(0.0f, -m_fParachuteSpeed, 0.0f);
        SetVelocity(&velocity);
        m_nPendingAction = 1;
        PlaySoundHere(m_pSounds[WOLF_SOUND_PARACHUTE], false);
        break;
    }
    case WOLF_HIT:
        m_bActive = false;
        if (m_nState == WOLF_FREE_FALL) {
            m_nDeathKind = WOLF_DEATH_SHOT;
            m_nPendingAction = 3;
        } else if (m_nState == WOLF_PARACHUTE) {
            bool shot = RandomPercent(50);
            m_nDeathKind = shot ? WOLF_DEATH_SHOT : WOLF_DEATH_PARACHUTE;
            m_nPendingAction = shot ? 3 : 5;
        }
        PlaySoundHere(m_pSounds[WOLF_SOUND_HIT], false);
        // A wolf hit on the ground gets no fall, and its death kind stays WOLF_DEATH_NONE.
        if (m_nState != WOLF_LANDED) {
            Y3DVector3 velocity(0.0f, -m_fFreeFallSpeed, 0.0f);
            SetVelocity(&velocity);
        }
        if (m_pScene)
            ShowScorePicture(m_pScene->GetScore(m_nTypeId), 4.0f, 4.0f);
        break;
    case WOLF_LANDED:
        if (m_nDeathKind == WOLF_DEATH_NONE) {
            m_bLanded = true;
            m_nPendingAction = 2;
            if (m_pScene) {
                m_pScene->m_nLandedWolves++;
                m_pScene->m_nWolvesInAir--;
            }
            PlaySoundHere(m_pSounds[WOLF_SOUND_HAPPY], false);
        }
        break;
    case WOLF_DEAD: {
        // Tick keeps applying this slow downward velocity until the lying time is over.
        Y3DVector3 velocity(0.0f, -0.3f, 0.0f);
        SetVelocity(&velocity);
        m_nStateTime = Now();
        break;
    }
    default:
        break;
    }
    m_nState = state;
}

bool CSRWolf::Tick()
{
    CSRObject::Tick();
    float t = (float)FrameTime() / 1000.0f;
    switch (m_nState) {
    case WOLF_FREE_FALL:
        Advance(t);
        // Whichever comes first opens the parachute, so a long delay cannot carry the wolf below
        // this height in free fall unopened.
        if (HeightAboveGround() < WOLF_PARACHUTE_HEIGHT ||
            Now() >= m_nStateTime + m_nParachuteDelay)
            SetState(WOLF_PARACHUTE);
        break;
    case WOLF_PARACHUTE:
        Advance(t);
        if (IsOnGround()) {
            // SetState counts the landing only with this death kind, so it is set first.
            m_nDeathKind = WOLF_DEATH_NONE;
            SetState(WOLF_LANDED);
        }
        break;
    case WOLF_HIT:
        Advance(t);
        if (IsOnGround()) {
            if (m_nDeathKind == WOLF_DEATH_PARACHUTE)
                m_nPendingAction = 6;
            else if (m_nDeathKind == WOLF_DEATH_SHOT)
                m_nPendingAction = 4;
            PlaySoundHere(m_pSounds[WOLF_SOUND_DROP], false);
            SetState(WOLF_DEAD);
        }
        break;
    case WOLF_DEAD:
        // The wolf is only marked here and does not delete itself.
        if (Now() >= m_nStateTime + WOLF_LYING_MS)
            m_bDead = true;
        else
            Advance(t);
        break;
    default:
        break;
    }
    if (m_pModel)
        m_pModel->UpdateModelAABB();
    return true;
}

void CSRWolf::PlayAction()
{
    PlayPendingAction(kActions, 7);
}
