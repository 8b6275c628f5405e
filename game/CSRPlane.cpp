/*
 * Flies an aircraft from its approach over the gun post until it has left or been shot down.
 * SetState does the work of entering a state, while Tick moves the aircraft and picks the next
 * one. Nothing is dropped here: m_bDrop and m_bDropBox tell the scene when to do it, and m_bDead
 * marks the end. Init decides whether a destroyed aircraft bursts in the air or falls to the
 * ground as a wreck. The crash model is owned here but is in the scene only while shown, so
 * HideCrash must run before it is freed.
 */
#include "game/CSRPlane.h"

#include <cmath>
#include <cstdio>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CSoundMan.h"
#include "framework/GameUtil.h"
#include "game/CSRBullet.h"
#include "game/CSRScene.h"
#include "game/GameMsg.h"
#include "media/YMSoundBuffer.h"
#include "scene/Y3DModel.h"

namespace {

const char kCrashModel[] =
    "\xB4\xA5\xB5\xD8\xB1\xAC\xD5\xA8\xB8\xA8\xD6\xFA\xCE\xEF\xCC\xE5.mod";
const char* const kActions[] = {
    "[\xD4\xCB\xB6\xAF]",  // moving
    "[\xBB\xF7\xD6\xD0]",  // hit
    "[\xCF\xC2\xC2\xE4]",  // falling
};
const char kCrashAction[] = "[\xBF\xAA\xBB\xF0]";
const float kSoundMin = 160.0f;
const float kSoundMax = 500.0f;

}  // namespace

CSRPlane::~CSRPlane()
{
    // Release sets the pointer to null after freeing, so this frees the crash model only for an
    // aircraft deleted without a Release.
    delete m_pCrash;
}

bool CSRPlane::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    if (!CSRObject::Init(engine, modelFile, worldModel)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRPlane::Init", "Failed to initialize plane object.");
        return false;
    }
    m_pCrash = new CModelObject(OBJ_CRASH);
    if (!m_pCrash) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRPlane::Init", "Failed to create explode object");
        return false;
    }
    if (!m_pCrash->Init(engine, kCrashModel, false)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRPlane::Init", "Failed to initialize explode object");
        return false;
    }
    // This must be drawn before the sounds are created, because it decides whether the explosion
    // or the drop and fall sounds are loaded.
    m_bExplodes = RandomPercent(65);
    // The manager is found through m_pScene, so the scene must be set before Init for the aircraft
    // to have sounds. Without one Init still succeeds, and the empty slots are skipped when
    // played.
    CSoundMan* sounds = Sounds();
    if (!sounds)
        return true;
    char name[64];
    const char* fly = m_nTypeId == OBJ_TRANSPORT   ? "aircraft_fly.wav"
                      : m_nTypeId == OBJ_HELICOPTER ? "heli_fly.wav"
                                                    : "airbus_fly.wav";
    m_pSounds[PLANE_SOUND_FLY] = sounds->Create3DSound(fly, kSoundMin, kSoundMax);
    snprintf(name, sizeof(name), "air_hit_0%d.wav", RandomInt(1, 5));
    m_pSounds[PLANE_SOUND_HIT] = sounds->Create3DSound(name, kSoundMin, kSoundMax);
    if (m_bExplodes) {
        snprintf(name, sizeof(name), "air_explo_0%d.wav", RandomInt(1, 3));
        m_pSounds[PLANE_SOUND_EXPLOSION] = sounds->Create3DSound(name, kSoundMin, kSoundMax);
    } else {
        snprintf(name, sizeof(name), "air_drop_0%d.wav", RandomInt(1, 4));
        m_pSounds[PLANE_SOUND_DROP] = sounds->Create3DSound(name, kSoundMin, kSoundMax);
        m_pSounds[PLANE_SOUND_FALL] = sounds->Create3DSound("air_fall.wav", kSoundMin, kSoundMax);
    }
    return true;
}

void CSRPlane::Release()
{
    // Releasing the sounds and hiding the crash model both need m_pScene, which CSRObject::Release
    // clears, so that call comes last.
    ReleaseSounds(m_pSounds, PLANE_SOUNDS);
    HideCrash();
    if (m_pCrash) {
        m_pCrash->Release();
        delete m_pCrash;
        m_pCrash = nullptr;
    }
    CSRObject::Release();
}

void CSRPlane::PlaySound(int sound, bool loop)
{
    PlaySoundHere(m_pSounds[sound], loop);
}

void CSRPlane::StopSound(int sound)
{
    if (m_pSounds[sound])
        m_pSounds[sound]->Stop();
}

void CSRPlane::HideCrash()
{
    // Only a crash model that was shown is in the scene.
    if (!m_bCrashShown)
        return;
    // The crash model is a plain CModelObject, not a CSRObject, so it is added and removed through
    // the CCommonScene versions by name; the two calls must stay a pair.
    if (m_pScene && m_pCrash)
        m_pScene->CCommonScene::RemoveObject(m_pCrash);
    m_bCrashShown = false;
}

// m_nState is written last, so a case can still see the state being left, as PLANE_LEAVING does.
void CSRPlane::SetState(int state)
{
    int32_t now = Now();
    switch (state) {
    case PLANE_APPROACH:
        if (m_pModel)
            m_pModel->SetVisible(true);
        if (m_pCrash && m_pCrash->m_pModel)
            m_pCrash->m_pModel->SetVisible(false);
        PlaySound(PLANE_SOUND_FLY, true);
        m_nPendingAction = 1;
        break;
    case PLANE_OVER_POST:
        m_bDrop = true;
        // The airliner's box delay counts from this time.
        m_nStateTime = now;
        if (m_nTypeId == OBJ_AIRLINER) {
            m_nBoxDelay = RandomInt(1000, 3000);
            m_bDropBox = false;
            m_bBoxDropped = false;
        }
        break;
    case PLANE_DESTROYED: {
        StopSound(PLANE_SOUND_FLY);
        // An inactive aircraft takes no more part in the bullets' sweeps, and m_bDestroyed makes
        // ApplyDamage ignore hits still arriving.
        m_bActive = false;
        m_bDestroyed = true;
        m_nStateTime = now;
        m_bDrop = false;
        if (m_bExplodes) {
            PlaySound(PLANE_SOUND_EXPLOSION, false);
        } else {
            m_nPendingAction = 2;
            PlaySound(PLANE_SOUND_FALL, true);
            if (m_pScene) {
                // The falling wreck gets a bullet of its own, starting with the aircraft's
                // position and velocity.
                Y3DVector3 extents(2.0f, 2.0f, 2.0f), zero(0.0f, 0.0f, 0.0f);
                m_pScene->AddBullet(BULLET_WRECK, &m_vPosition, &m_vVelocity, &extents, &zero,
                                    &zero);
            }
        }
        if (m_pScene)
            ShowScorePicture(m_pScene->GetScore(m_nTypeId), 8.0f, 10.0f);
        break;
    }
    case PLANE_LEAVING:
        // An airliner that crosses the range before its delay has passed still drops its box on
        // the way out: with a delay of 2500 ms and a crossing of 2000 ms, the box falls here.
        // m_bBoxDropped keeps it to one box.
        if (m_nTypeId == OBJ_AIRLINER && !m_bBoxDropped && m_nState == PLANE_OVER_POST) {
            m_bDropBox = true;
            m_bBoxDropped = true;
        }
        m_bDrop = false;
        break;
    case PLANE_CRASHED:
        m_nStateTime = now;
        if (m_pCrash) {
            // The flag keeps the crash model from being added to the scene twice. The aircraft's
            // own model is hidden, and the crash model takes its place at the same position.
            if (!m_bCrashShown && m_pScene) {
                m_pScene->CCommonScene::AddObject(m_pCrash);
                m_bCrashShown = true;
            }
            if (m_pModel)
                m_pModel->SetVisible(false);
            m_pCrash->SetPos(&m_vPosition);
            if (m_pCrash->m_pModel) {
                m_pCrash->m_pModel->SetVisible(true);
                m_pCrash->m_pModel->PlayActionByName(kCrashAction, true, true);
            }
        }
        break;
    default:
        break;
    }
    m_nState = state;
}

bool CSRPlane::Tick()
{
    CSRObject::Tick();
    float t = (float)FrameTime() / 1000.0f;
    switch (m_nState) {
    case PLANE_APPROACH: {
        Move(t);
        Y3DVector3 post = GunPostPosition();
        // The product of the offset from the gun post and the velocity is positive when the
        // aircraft is moving away. At an offset of 610 along x and a speed of 20 along x it is
        // 12200, so the aircraft is gone; flying inwards from there it is negative and the
        // approach goes on.
        float away = (m_vPosition.x - post.x) * m_vVelocity.x +
                     (m_vPosition.z - post.z) * m_vVelocity.z;
        float distance = HorizontalDistanceToGunPost();
        if (distance < PLANE_OVER_POST_RANGE) {
            SetState(PLANE_OVER_POST);
        } else if (distance > PLANE_LOST_RANGE && away > 0.0f) {
            // Never came over the gun post and is flying off: gone, dropping nothing.
            m_bDead = true;
        }
        break;
    }
    case PLANE_OVER_POST:
        Move(t);
        // Entered at 10000 with a delay of 2000, the box is due in the first tick at 12000 or
        // later.
        if (m_nTypeId == OBJ_AIRLINER && !m_bBoxDropped && Now() >= m_nStateTime + m_nBoxDelay) {
            m_bDropBox = true;
            m_bBoxDropped = true;
        }
        if (HorizontalDistanceToGunPost() > PLANE_OVER_POST_RANGE)
            SetState(PLANE_LEAVING);
        break;
    case PLANE_DESTROYED:
        // A bursting aircraft does not fall: it turns into the crash model in the tick after its
        // destruction, where it was.
        if (m_bExplodes) {
            SetState(PLANE_CRASHED);
            break;
        }
        {
            // The fall speeds up by 20 units per second squared, and the 10 in the move is half of
            // that, which keeps the path the same at any frame rate. From level flight, two steps
            // of 0.1 s fall 0.1 and then 0.3, the same 0.4 as one step of 0.2 s. The move must use
            // the velocity from before the change.
            Y3DVector3 move(t * m_vVelocity.x, t * (m_vVelocity.y - 10.0f * t),
                            t * m_vVelocity.z);
            Y3DVector3 velocity = m_vVelocity;
            velocity.y -= 20.0f * t;
            Y3DVector3 position = m_vPosition + move;
            SetPos(&position);
            SetVelocity(&velocity);
        }
        if (IsOnGround()) {
            SetState(PLANE_CRASHED);
            StopSound(PLANE_SOUND_FALL);
            PlaySound(PLANE_SOUND_DROP, false);
            if (m_pScene) {
                // The impact adds a bullet that stands still, with a larger box than the wreck's.
                Y3DVector3 extents(10.0f, 10.0f, 10.0f), zero(0.0f, 0.0f, 0.0f);
                m_pScene->AddBullet(BULLET_CRASH, &m_vPosition, &zero, &extents, &zero, &zero);
            }
        } else if (m_bWork) {
            PlaceSound(m_pSounds[PLANE_SOUND_FALL]);
        }
        break;
    case PLANE_LEAVING:
        Move(t);
        if (HorizontalDistanceToGunPost() > PLANE_REMOVE_RANGE) {
            HideCrash();
            m_bDead = true;
        }
        break;
    case PLANE_CRASHED:
        // m_nStateTime was set on entering the crashed state, so the crash model stays for
        // PLANE_CRASH_MS before the aircraft is marked dead.
        if (Now() >= m_nStateTime + PLANE_CRASH_MS) {
            HideCrash();
            m_bDead = true;
        }
        break;
    default:
        break;
    }
    if (m_pModel)
        m_pModel->UpdateModelAABB();
    return true;
}

void CSRPlane::Move(float seconds)
{
    Advance(seconds);
    // The heading turns by the distance flown over the turn's radius.
    float speed = VecMagnitude(m_vVelocity);
    // With a rate of 0.03, a speed of 50 and 0.1 s, the 5 units flown turn the heading by 5 / 700,
    // about 0.007 radians. A positive rate turns a heading along +z towards +x.
    float angle = m_fTurnRate * speed * seconds / PLANE_TURN_LENGTH;
    Y3DVector3 side(m_vDirection.z, 0.0f, -m_vDirection.x);
    Y3DVector3 turned = m_vVelocity * std::cos(angle) + side * (speed * std::sin(angle));
    float length = VecMagnitude(turned);
    // The sum is scaled back to the old speed, since the side vector is shorter than 1 when the
    // aircraft climbs or dives, and the speed would otherwise drift over many ticks.
    Y3DVector3 velocity = length > 0.0f ? turned * (speed / length) : Y3DVector3(0, 0, 0);
    SetVelocity(&velocity);
    if (m_bWork)
        PlaceSound(m_pSounds[PLANE_SOUND_FLY]);
}

void CSRPlane::SetVelocity(const Y3DVector3* velocity)
{
    if (!velocity)
        return;
    m_vVelocity = *velocity;
    if (velocity->x == 0.0f && velocity->z == 0.0f)
        return;
    Y3DVector3 d = *velocity * (1.0f / VecMagnitude(*velocity));
    // Unlike the base class, the nose follows the full velocity, so a falling wreck tilts down.
    // This up vector is at right angles to d, and in level flight it is straight up: d (0, 0, 1)
    // gives (0, 1, 0).
    Y3DVector3 up(-d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z);
    SetDirAndUp(&d, &up);
}

// True is returned once per aircraft: with a life of 30 and hits of 20, the first leaves 10 and
// returns false, the second destroys it and returns true, and later ones return false.
bool CSRPlane::ApplyDamage(int power)
{
    if (m_bDestroyed)
        return false;
    if (RandomPercent(30))
        PlaySound(PLANE_SOUND_HIT, false);
    m_nLife -= power;
    if (m_nLife > 0)
        return false;
    SetState(PLANE_DESTROYED);
    return true;
}

// Only the two looping sounds are held; the short ones play on. The state checks mean that
// resuming restarts just the buffers that were paused, so a fly sound stopped by the destruction
// stays silent.
void CSRPlane::Pause(bool pause)
{
    for (int sound : {PLANE_SOUND_FLY, PLANE_SOUND_FALL}) {
        YM3DSoundBuffer* buffer = m_pSounds[sound];
        if (!buffer)
            continue;
        if (pause && buffer->m_nState == YMSOUND_PLAYING)
            buffer->Pause();
        else if (!pause && buffer->m_nState == YMSOUND_PAUSED)
            buffer->Play(true);
    }
}

void CSRPlane::PlayAction()
{
    PlayPendingAction(kActions, 3);
}
