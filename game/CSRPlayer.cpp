/*
 * Turns view movements and fire requests into bullets in the scene, and keeps a gun model posed in
 * front of the camera. Tick copies the camera's axes into the player, places the shown model from
 * them, and then plays the sound and action of a shot that Fire flagged since the tick before.
 * Fire takes its starting point from that model, so it builds on the pose left by the latest Tick.
 * SelectGun keeps the current gun, its interval and the visible model in step. Times are game time
 * in milliseconds, read from the scene through Now.
 */
#include "game/CSRPlayer.h"

#include <cmath>
#include <new>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CModelObject.h"
#include "framework/CSoundMan.h"
#include "framework/GameUtil.h"
#include "media/YMSoundBuffer.h"
#include "render/Y3DCamera.h"
#include "scene/Y3DModel.h"
#include "game/CSRBullet.h"
#include "game/CSRScene.h"
#include "game/CSRSpawn.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"

namespace {

// The first three entries follow the order of GunIndex, because SelectGun and Fire index the
// models by it. The base comes last, outside SelectGun's loop.
const char* const kGunModelFiles[PLAYER_GUN_MODELS] = {
    "\xC6\xD5\xCD\xA8\xC5\xDA.mod",  // the rapid gun
    "\xCB\xD9\xC9\xE4\xC5\xDA.mod",  // the scatter gun
    "\xC5\xDA\xCC\xA8.mod",          // the explosive gun
    "\xC5\xDA\xCC\xA8\xB5\xD7\xD7\xF9.mod",  // the base
};
const int kGunModelTypes[PLAYER_GUN_MODELS] = {OBJ_GUN_MODEL, 150, 151, 152};
const char kFireAction[] = "[\xBF\xAA\xBB\xF0]";
// A slot in the sound manager's 2D sounds, where slots 0 to 2 are the shots, picked by GunIndex.
const int kSoundIdle = 10;
const float kTargetDistance = 500.0f;
const float kBulletSpeed = 1000.0f;
const float kBulletHalfExtent = 0.075f;

// The side the next scatter bullet leaves from. It lives outside the class, so Init, Release and a
// change of gun leave it as it is.
bool g_bRightMuzzle = false;

}  // namespace

CSRPlayer::CSRPlayer(int typeId)
    : CPlayer(typeId), m_nAmmo(0), m_nScore(0), m_nLives(0), m_bFireEnabled(false),
      m_pScene(nullptr), m_bFired(false), m_nLastListenerUpdate(0), m_nGun(GUN_RAPID),
      m_nLastShot(0), m_nFireInterval(0), m_nLastIdleVoice(0), m_pGunModels(), m_nShownModel(0)
{
}

CSRPlayer::~CSRPlayer() = default;

int32_t CSRPlayer::Now() const
{
    return m_pScene ? m_pScene->Now() : 0;
}

int CSRPlayer::GunIndex(int gun)
{
    return gun == GUN_SCATTER ? 1 : (gun == GUN_EXPLOSIVE ? 2 : 0);
}

// The height is the y of a unit view vector, hence a sine: -0.4 is about 24 degrees below the
// horizon and 0.1 about 6 degrees above it.
float CSRPlayer::LowestViewHeight(int gun)
{
    return gun == GUN_RAPID ? -0.4f : 0.1f;
}

bool CSRPlayer::Init(CSRScene* scene)
{
    static const char* kSource = "CSRPlayer::Init";
    if (!scene)
        return false;
    m_pScene = scene;
    Y3DVector3 origin(0.0f, 0.0f, 0.0f);
    if (!CPlayer::Init(&origin)) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to call CPlayer::Init");
        return false;
    }
    for (int i = 0; i < PLAYER_GUN_MODELS; i++) {
        CModelObject* model = new CModelObject(kGunModelTypes[i]);
        if (!model) {
            g_GameLog.Log(GAMELOG_ERROR, kSource, "Not enough memory");
            return false;
        }
        if (!model->Init(scene->m_pEngine, kGunModelFiles[i], false)) {
            g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load model %s", kGunModelFiles[i]);
            // The model is not in m_pGunModels yet, so Release would miss it. Models from earlier
            // rounds are in the array and stay there for Release.
            model->Release();
            delete model;
            return false;
        }
        m_pGunModels[i] = model;
        scene->AddObject(model);
    }
    // SelectGun shows and hides indices 0 to 2, so the base is hidden here.
    if (m_pGunModels[3]->m_pModel)
        m_pGunModels[3]->m_pModel->SetVisible(false);
    SelectGun(m_nGun, m_nFireInterval);
    return true;
}

void CSRPlayer::Release()
{
    // Entries that Init did not reach are null and are skipped, so a partly filled array is fine.
    // Each model leaves the scene before it is deleted, and m_pScene is cleared after the loop
    // because the loop still needs it.
    for (CModelObject*& model : m_pGunModels) {
        if (!model)
            continue;
        if (m_pScene)
            m_pScene->CCommonScene::RemoveObject(model);  // not the level's own objects
        model->Release();
        delete model;
        model = nullptr;
    }
    m_pScene = nullptr;
    CPlayer::Release();
}

// Selecting also restarts the wait: a gun with an interval of 500 selected at time 2000 fires at
// 2500 at the earliest.
void CSRPlayer::SelectGun(int gun, int interval)
{
    m_nGun = gun;
    m_nFireInterval = interval;
    m_nLastShot = Now();
    m_nShownModel = GunIndex(gun);
    for (int i = 0; i < 3; i++)
        if (m_pGunModels[i] && m_pGunModels[i]->m_pModel)
            m_pGunModels[i]->m_pModel->SetVisible(i == m_nShownModel);
}

// Aims at a random point of a disc that lies 100 units ahead, across the view direction. With a
// spread of 5 the point is at most 5 off the axis, which is about 2.9 degrees. The random angle is
// used to go round the disc; the horizontal vector that comes with it is not needed.
Y3DVector3 CSRPlayer::ScatterDirection() const
{
    Y3DVector3 left = m_pCamera ? m_pCamera->m_vLeft : Y3DVector3(-1.0f, 0.0f, 0.0f);
    Y3DVector3 side;
    int angle = RandomHorizontalDirection(&side);
    float a = (float)angle * 3.14159265f / 180.0f;
    Y3DVector3 offset = std::cos(a) * left + std::sin(a) * m_vUp;
    float spread = 0.0f;
    if (m_pScene && m_pScene->m_pSRWorld)
        spread = m_pScene->m_pSRWorld->m_AI.m_Params.fScatterSpread;
    float r = RandomFloat(0.0f, spread);
    return VecNormalize(100.0f * m_vDirection + r * offset);
}

void CSRPlayer::Fire()
{
    static const char* kSource = "CSRPlayer::Fire";
    int32_t now = Now();
    if (!m_bFireEnabled || now < m_nLastShot + m_nFireInterval)
        return;
    // A count of -1 skips both the check and the decrement, so it never changes.
    if (m_nAmmo != -1) {
        if (m_nAmmo <= 0)
            return;
        m_nAmmo--;
    }
    m_nLastShot = now;
    // The gun sits below the eye, so the other guns aim from the model at a point 500 units along
    // the view. Bullet path and line of sight meet there instead of running parallel.
    Y3DVector3 target = m_vPosition + kTargetDistance * m_vDirection;
    CModelObject* shown = m_pGunModels[m_nShownModel];
    Y3DVector3 gunPos = shown ? shown->m_vPosition : m_vPosition;
    Y3DVector3 direction;
    Y3DVector3 start;
    float half = kBulletHalfExtent;
    if (m_nGun == GUN_SCATTER) {
        direction = ScatterDirection();
        Y3DVector3 facing = shown ? shown->m_vDirection : m_vDirection;
        // Horizontal and at right angles to the facing: (0, 0, 1) gives (0.4, 0, 0). The two
        // muzzles are this far to either side of a point 2 units ahead of the gun.
        Y3DVector3 side = Y3DVector3(facing.z, 0.0f, -facing.x) * 0.4f;
        Y3DVector3 front = gunPos + 2.0f * facing;
        start = g_bRightMuzzle ? front + side : front - side;
        g_bRightMuzzle = !g_bRightMuzzle;
    } else {
        direction = VecNormalize(target - gunPos);
        start = gunPos + direction;
        if (m_nGun == GUN_EXPLOSIVE && m_pScene && m_pScene->m_pSRWorld)
            half = m_pScene->m_pSRWorld->m_AI.m_Params.fExplosiveRange;
    }
    if (!m_pScene) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to add bullet to scene");
        return;
    }
    Y3DVector3 velocity = direction * kBulletSpeed;
    Y3DVector3 extents(half, half, half);
    if (!m_pScene->AddBullet(GunIndex(m_nGun), &m_vPosition, &velocity, &extents, &start,
                             &direction)) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to add bullet to scene");
        return;
    }
    m_pScene->m_nShots++;
    // Tick plays the shot's sound and action and clears the flag, so several shots between two
    // ticks are heard once.
    m_bFired = true;
}

void CSRPlayer::Pitch(float degrees)
{
    if (!m_pCamera)
        return;
    m_pCamera->TurnPitch(degrees);
    // The view height is held within the gun's limits; the horizontal part keeps its heading
    // and is rescaled so that the direction stays a unit vector.
    Y3DVector3 dir = m_pCamera->m_vDirection;
    float y = dir.y;
    float low = LowestViewHeight(m_nGun);
    if (y < low)
        y = low;
    if (y > PLAYER_MAX_VIEW_HEIGHT)
        y = PLAYER_MAX_VIEW_HEIGHT;
    // With y held between the gun's limit and 0.9, the root below stays real. For the rapid gun a
    // y of -0.6 becomes -0.4, and the horizontal part gets length sqrt(1 - 0.16), about 0.917. A
    // view straight up or down has no heading of its own, so the camera's stored horizontal
    // direction stands in.
    float horizontal = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    float scale = std::sqrt(1.0f - y * y);
    Y3DVector3 result;
    if (horizontal > 1e-6f)
        result = Y3DVector3(dir.x / horizontal * scale, y, dir.z / horizontal * scale);
    else
        result = Y3DVector3(m_pCamera->m_vHorizontalDir.x * scale, y,
                            m_pCamera->m_vHorizontalDir.z * scale);
    m_pCamera->SetOrientation(VecNormalize(result), g_vAxisY);
}

void CSRPlayer::Yaw(float degrees)
{
    if (!m_pCamera)
        return;
    m_pCamera->m_fYaw += degrees;
    m_pCamera->UpdateAxesFromAngles();
    m_pCamera->UpdateViewMatrix();
}

void CSRPlayer::UpdateGunModel()
{
    CModelObject* shown = m_pGunModels[m_nShownModel];
    if (!shown)
        return;
    float k = m_nGun == GUN_SCATTER ? -2.5f : -3.0f;
    // Five units ahead of the eye and 2.5 or 3 below it, so that the gun shows at the lower edge
    // of the view. The facing is then tilted about 14 degrees above the view direction.
    Y3DVector3 pos = m_vPosition + 5.0f * m_vDirection + k * m_vUp;
    shown->SetPos(&pos);
    Y3DVector3 facing = VecNormalize(0.8f * m_vDirection + 0.2f * m_vUp);
    Y3DVector3 side(facing.z, 0.0f, -facing.x);
    // The length of side is the cosine of the facing's elevation. Above 60 degrees it drops below
    // 0.5, and the view's own up vector is used instead of the cross product.
    Y3DVector3 up = VecMagnitude(side) < 0.5f ? m_vUp : VecCross(facing, side);
    shown->SetDirAndUp(&facing, &up);
    if (shown->m_pModel) {
        // The muzzle's flash follows its frame at once, not at the next animation step: the
        // gun moves with the view every frame.
        shown->m_pModel->UpdateFrameTMs(-1);
        shown->m_pModel->TickAttachedEffects();
        shown->m_pModel->UpdateModelAABB();
    }
}

bool CSRPlayer::Tick()
{
    // This comes before UpdateGunModel, which builds the pose from these two vectors; otherwise
    // the gun would trail the view by a frame.
    if (m_pCamera) {
        m_vDirection = m_pCamera->m_vDirection;
        m_vUp = m_pCamera->m_vUp;
    }
    UpdateGunModel();
    CCommonGame* game = m_pScene ? m_pScene->m_pGame : nullptr;
    CSoundMan* sounds = game ? game->m_pSoundMan : nullptr;
    auto play = [&](int slot) {
        if (sounds && sounds->m_p2DSounds[slot])
            sounds->m_p2DSounds[slot]->Play(false);
    };
    if (m_bFired) {
        m_bFired = false;
        play(GunIndex(m_nGun));
        CModelObject* shown = m_pGunModels[m_nShownModel];
        if (shown && shown->m_pModel)
            shown->m_pModel->PlayActionByName(kFireAction, true, true);
    }
    int32_t now = Now();
    if (now >= m_nLastListenerUpdate + 50) {
        if (m_pCamera)
            m_pCamera->UpdateSoundListener();
        m_nLastListenerUpdate = now;
    }
    // The roll is made after 5 seconds without a shot and then at most once in 5 seconds. The time
    // is stamped even when nothing plays; without that the 30 percent chance would be taken on
    // each tick.
    if (now >= m_nLastShot + 5000 && now >= m_nLastIdleVoice + 5000) {
        if (RandomPercent(30))
            play(kSoundIdle);
        m_nLastIdleVoice = now;
    }
    return true;
}
