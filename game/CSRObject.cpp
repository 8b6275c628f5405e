/*
 * Gives the scene's live objects their common clock, movement, bullet sweeps, sounds, actions and
 * score pictures. Time, ground height, gun post and sound manager are all reached through
 * m_pScene, and without a scene the helpers fall back to 0, the origin or null. The gift and plane
 * ticks call the Tick here first, so that m_bWork is set for the frame before they move. A state
 * change only stores a 1-based action number, which PlayPendingAction later plays and clears.
 */
#include "game/CSRObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/CCommonGame.h"
#include "framework/CDecalObject.h"
#include "framework/CGameLog.h"
#include "framework/CSoundMan.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/GameMsg.h"
#include "media/YMSoundBuffer.h"
#include "render/Y3DBoxSweep.h"
#include "scene/Y3DModel.h"

bool CSRObject::SweepBox(const Y3DVector3& start, const Y3DVector3& move,
                         const Y3DVector3& extents, float* fraction, Y3DVector3* point) const
{
    if (m_pModel) {
        float length = VecMagnitude(move);
        Y3DAABBTraceInfo info;
        // The trace wants a unit direction and a length; a move of length 0 is passed as it is,
        // which avoids a division by zero.
        AABBTraceSetup(&info, start, extents, length > 0.0f ? move * (1.0f / length) : move,
                       length);
        Y3DAABBTraceResult result;
        memset(&result, 0, sizeof result);
        // A fraction of 1 means the whole move was made without contact. With a move of 10 units
        // along x and a fraction of 0.25, the hit point is start plus 2.5. On a miss neither
        // output is written.
        if (!m_pModel->AABBTrace(&info, &result, -1) || result.Fraction >= 1.0f)
            return false;
        *fraction = result.Fraction;
        *point = start + result.Fraction * move;
        return true;
    }
    if (m_vHitExtents.x <= 0.0f && m_vHitExtents.y <= 0.0f && m_vHitExtents.z <= 0.0f)
        return false;
    // The box keeps the world's axes whatever way the object faces, so the hit extents are not
    // turned with it.
    Y3DOBB box = {};
    box.Center = m_vPosition;
    box.XAxis = Y3DVector3(1, 0, 0);
    box.YAxis = Y3DVector3(0, 1, 0);
    box.ZAxis = Y3DVector3(0, 0, 1);
    box.Extents = m_vHitExtents;
    box.ExtX = box.XAxis * m_vHitExtents.x;
    box.ExtY = box.YAxis * m_vHitExtents.y;
    box.ExtZ = box.ZAxis * m_vHitExtents.z;
    Y3DObbBrush brush;
    OBBToBrush(&box, &brush);
    float length = VecMagnitude(move);
    Y3DAABBTraceInfo info;
    AABBTraceSetup(&info, start, extents, length > 0.0f ? move * (1.0f / length) : move, length);
    if (!AABBTraceBrush(&info, brush.PlanePtrs, brush.Count) || info.Fraction >= 1.0f)
        return false;
    *fraction = info.Fraction;
    *point = start + info.Fraction * move;
    return true;
}

bool CSRObject::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    if (!CModelObject::Init(engine, modelFile, worldModel)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRObject::Init", "Failed to initialize object.");
        return false;
    }
    // A state set before Init is lost here, so SetState belongs after it.
    m_nState = 0;
    m_bActive = true;
    return true;
}

void CSRObject::Release()
{
    // The node is only forgotten here, not unlinked or freed. Once the scene pointer is null,
    // Sounds() returns null too, so a derived class must release its sounds before calling this.
    m_pNode = nullptr;
    m_pScene = nullptr;
    m_nState = 0;
    m_nPendingAction = 0;
    CModelObject::Release();
}

bool CSRObject::Tick()
{
    int32_t now = Now();
    // After work at 1000, ticks at 1016 and 1033 do none and the one at 1050 does. The next wait
    // counts from the actual tick, so a late tick is not made up for.
    m_bWork = now >= m_nLastWork + 50;
    if (m_bWork)
        m_nLastWork = now;
    return true;
}

void CSRObject::SetVelocity(const Y3DVector3* velocity)
{
    if (!velocity)
        return;
    m_vVelocity = *velocity;
    // A purely vertical velocity has no horizontal direction, so the object keeps its facing and
    // the division below never meets a zero length.
    if (velocity->x == 0.0f && velocity->z == 0.0f)
        return;
    Y3DVector3 dir(velocity->x, 0.0f, velocity->z);
    dir = dir * (1.0f / VecMagnitude(dir));
    Y3DVector3 up = m_vUp;
    SetDirAndUp(&dir, &up);
}

void CSRObject::Advance(float seconds)
{
    Y3DVector3 position = m_vPosition + m_vVelocity * seconds;
    SetPos(&position);
}

float CSRObject::HeightAboveGround()
{
    float ground = m_pScene ? m_pScene->GroundHeight(&m_vPosition) : 0.0f;
    return m_vPosition.y - ground;
}

bool CSRObject::IsOnGround()
{
    // A position below the ground gives a negative height and counts as on the ground too.
    return HeightAboveGround() < 0.1f;
}

int32_t CSRObject::Now() const
{
    return m_pScene ? m_pScene->Now() : 0;
}

int32_t CSRObject::FrameTime() const
{
    CCommonGame* game = m_pScene ? m_pScene->m_pGame : nullptr;
    return game ? game->m_nFrameTime : 0;
}

Y3DVector3 CSRObject::GunPostPosition() const
{
    CSRPlayer* player = m_pScene ? m_pScene->GetPlayer() : nullptr;
    return player ? player->m_vPosition : Y3DVector3(0.0f, 0.0f, 0.0f);
}

float CSRObject::HorizontalDistanceToGunPost() const
{
    Y3DVector3 post = GunPostPosition();
    float dx = m_vPosition.x - post.x;
    float dz = m_vPosition.z - post.z;
    return std::sqrt(dx * dx + dz * dz);
}

void CSRObject::PlayPendingAction(const char* const* actions, int count)
{
    if (m_nPendingAction <= 0)
        return;
    // A number past the table's end, or an object without a model, plays nothing, but the action
    // is still cleared below and not tried again. Action 2 plays actions[1].
    if (m_pModel && m_nPendingAction <= count) {
        m_pModel->StopAllSFX();
        m_pModel->PlayActionByName(actions[m_nPendingAction - 1], true, true);
    }
    m_nPendingAction = 0;
}

CSoundMan* CSRObject::Sounds() const
{
    return m_pScene && m_pScene->m_pGame ? m_pScene->m_pGame->m_pSoundMan : nullptr;
}

void CSRObject::PlaceSound(YM3DSoundBuffer* sound)
{
    if (!sound)
        return;
    sound->m_Params.vPosition.x = m_vPosition.x;
    sound->m_Params.vPosition.y = m_vPosition.y;
    sound->m_Params.vPosition.z = m_vPosition.z;
    sound->UpdateChanges();
}

void CSRObject::PlaySoundHere(YM3DSoundBuffer* sound, bool loop)
{
    if (!sound)
        return;
    PlaceSound(sound);
    sound->Play(loop);
}

void CSRObject::ReleaseSounds(YM3DSoundBuffer** sounds, int count)
{
    CSoundMan* manager = Sounds();
    for (int i = 0; i < count; i++) {
        if (sounds[i] && manager)
            manager->Release3DSound(sounds[i]);
        // The entry is cleared even when there is no manager, so a second call finds nothing to
        // release.
        sounds[i] = nullptr;
    }
}

bool ScoreTextureName(int score, char* out, int size)
{
    // Only these five scores have a picture; -400 gives "-400.tga". With a null buffer the
    // function just tells whether there is one.
    if (score != 100 && score != 200 && score != 300 && score != 400 && score != -400)
        return false;
    if (out && size > 0)
        snprintf(out, (size_t)size, "%d.tga", score);
    return true;
}

void CSRObject::ShowScorePicture(int score, float height, float riseSpeed)
{
    char texture[16];
    if (!m_pScene || !ScoreTextureName(score, texture, (int)sizeof(texture)))
        return;
    CDecalObject* decal = m_pScene->CreateDecal(OBJ_SCORE_PICTURE, 0, texture, 600);
    if (!decal)
        return;
    // Position, speed and sizes are all set before StartLife, so the picture starts its life
    // complete.
    Y3DVector3 position = m_vPosition + Y3DVector3(0.0f, height, 0.0f);
    Y3DVector3 velocity(0.0f, riseSpeed, 0.0f);
    decal->SetPos(&position);
    decal->SetVelocity(&velocity);
    decal->m_Decal.m_fMinHalfWidth = 15.0f;
    decal->m_Decal.m_fMinHalfHeight = 15.0f;
    decal->m_Decal.m_fMaxHalfWidth = 30.0f;
    decal->m_Decal.m_fMaxHalfHeight = 22.5f;
    decal->StartLife();
}
