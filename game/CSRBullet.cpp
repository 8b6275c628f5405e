/*
 * Flies the game's projectiles and turns what they meet into damage, score or a new gun.
 * CSRScene::AddBullet fills in a bullet and calls Start, which gives it a tracer or a shell model.
 * Tick then ages it, works out the frame's move and hands that to BulletSweep, which picks the
 * nearest object and passes it to OnHit. A shell damages nothing itself: it leaves a BULLET_BLAST
 * bullet whose own Tick calls Explode.
 */
#include "game/CSRBullet.h"

#include "framework/CCommonGame.h"
#include "framework/CGFXMan.h"
#include "framework/CGameLog.h"
#include "framework/CModelObject.h"
#include "game/CSRObject.h"
#include "game/CSRPlane.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"

namespace {

const char kTracerEffect[] = "\xB5\xAF\xB9\xEC\xBC\xA3.gfx";  // 弹轨迹.gfx
// The literal is split because A is a hex digit: written in one piece, \xA8A would be read as a
// single escape.
const char kBlastEffect[] = "\xB1\xAC\xD5\xA8" "A.gfx";        // 爆炸A.gfx
const char kShellModel[] = "\xC5\xDA\xB5\xAF.mod";             // 炮弹.mod
// The preload table in CSRGame.cpp pairs this same number with the same model file, so change both
// together.
const int kShellTypeId = 152;
const float kTracerLength = 50.0f;

}  // namespace

CSRBullet::CSRBullet(int typeId)
    : CMovingObject(typeId), m_pNode(nullptr), m_nType(BULLET_RAPID), m_nLife(BULLET_LIFE_MS),
      m_nAge(0), m_nPower(0), m_vHalfExtents(0.075f, 0.075f, 0.075f), m_bStarted(false),
      m_pScene(nullptr), m_vTracer(0, 0, 0), m_vTracerDir(0, 0, 0), m_pTracerFX(nullptr),
      m_pShell(nullptr)
{
}

CSRBullet::~CSRBullet()
{
    Release();
}

CGFXMan* CSRBullet::Effects() const
{
    CCommonGame* game = m_pScene ? m_pScene->m_pGame : nullptr;
    return game ? game->m_pGFXMan : nullptr;
}

// Restarts the age but leaves power, extents and m_bStarted alone. AddBullet doesn't call this; it
// writes type, position and velocity itself.
bool CSRBullet::Init(int type, const Y3DVector3* position, const Y3DVector3* velocity)
{
    m_nType = type;
    m_nAge = 0;
    m_nLife = BULLET_LIFE_MS;
    SetPos(position);
    SetVelocity(velocity);
    return true;
}

// A null argument keeps the tracer value already held. The result is true even when the effect or
// model can't be made: the bullet then flies and hits without a look.
bool CSRBullet::Start(const Y3DVector3* start, const Y3DVector3* direction)
{
    if (start)
        m_vTracer = *start;
    if (direction)
        m_vTracerDir = *direction;
    m_bStarted = true;
    // Relies on the order of BulletType: wreck, crash and blast are numbered above BULLET_SHELL
    // and get no look here.
    if (m_nType > BULLET_SHELL)
        return true;
    Y3DVector3 dir = m_vTracerDir;
    // Gives an up vector at right angles to the flight, leaning towards world up. For dir (0,0,1)
    // the inner product is (1,0,0) and the outer one (0,1,0).
    Y3DVector3 up = VecCross(dir, VecCross(Y3DVector3(0, 1, 0), dir));
    if (m_nType == BULLET_RAPID || m_nType == BULLET_SCATTER) {
        CGFXMan* effects = Effects();
        m_pTracerFX = effects ? effects->CreateGFXFromFile(kTracerEffect) : nullptr;
        if (m_pTracerFX) {
            m_pTracerFX->SetPos(m_vTracer);
            m_pTracerFX->SetDirAndUp(dir, up);
            m_pTracerFX->SetBillBoardLength(kTracerLength);
            m_pTracerFX->Start(false);
        }
        return true;
    }
    m_pShell = new CModelObject(kShellTypeId);
    if (!m_pShell) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRBullet::Start", "Not enough memory for cannonball object.");
        return true;
    }
    if (!m_pScene || !m_pShell->Init(m_pScene->m_pEngine, kShellModel, false)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRBullet::Start", "Failed to initialize annonball object.");
        m_pShell->Release();
        delete m_pShell;
        m_pShell = nullptr;
        return true;
    }
    m_pShell->SetPos(&m_vTracer);
    m_pShell->SetDirAndUp(&dir, &up);
    // The qualified call picks CCommonScene's version, and Release uses the matching RemoveObject.
    // The bullet still owns the shell and deletes it.
    m_pScene->CCommonScene::AddObject(m_pShell);
    return true;
}

void CSRBullet::PlaceLook()
{
    if (m_pTracerFX)
        m_pTracerFX->SetPos(m_vTracer);
    if (m_pShell)
        m_pShell->SetPos(&m_vTracer);
}

// Without a scene or game the time is 0, so a bullet neither ages nor moves.
int32_t CSRBullet::FrameTime() const
{
    CCommonGame* game = m_pScene ? m_pScene->m_pGame : nullptr;
    return game ? game->m_nFrameTime : 0;
}

// The end of a bullet is reported through m_bDead, not through the result, which is true on every
// path.
bool CSRBullet::Tick()
{
    if (!m_bStarted)
        return true;
    int32_t dt = FrameTime();
    float t = (float)dt * 0.001f;
    m_nAge += dt;
    // There is no return here, so a bullet still moves and can hit in its last frame. With frames
    // of 20 ms that is the 300th.
    if (m_nAge >= m_nLife)
        m_bDead = true;
    // Crash and blast act once: they explode on their first tick and die. The x half extent serves
    // as the radius.
    if (m_nType == BULLET_CRASH || m_nType == BULLET_BLAST) {
        if (m_pScene)
            m_pScene->Explode(this, &m_vPosition, m_vHalfExtents.x);
        m_bDead = true;
        CGFXMan* effects = Effects();
        if (Y3DGraphicsFX* blast = effects ? effects->CreateGFXFromFile(kBlastEffect) : nullptr) {
            blast->SetPos(m_vPosition);
            blast->Start(true);
        }
        return true;
    }
    Y3DVector3 move;
    if (m_nType == BULLET_WRECK) {
        // The half-gravity term makes the fall independent of the frame rate. From rest with t =
        // 0.1 the first move is -0.1 and the speed becomes -2; the second move is -0.3, giving
        // -0.4 in all, the same as one step of 0.2.
        move = Y3DVector3(t * m_vVelocity.x, t * (m_vVelocity.y - 0.5f * BULLET_WRECK_GRAVITY * t),
                          t * m_vVelocity.z);
        Y3DVector3 velocity = m_vVelocity;
        velocity.y -= BULLET_WRECK_GRAVITY * t;
        SetVelocity(&velocity);
    } else {
        move = t * m_vVelocity;
    }
    // The type is tested after the sweep so that a wreck still damages what it meets, yet flies on
    // until its life runs out.
    if (m_pScene && m_pScene->BulletSweep(this, &m_vPosition, &move) && m_nType != BULLET_WRECK) {
        m_bDead = true;
        return true;
    }
    Y3DVector3 position = m_vPosition + move;
    SetPos(&position);
    // The tracer runs along its own line, by the same distance as the hit box, because Start may
    // place it away from m_vPosition.
    m_vTracer += VecMagnitude(move) * m_vTracerDir;
    PlaceLook();
    return true;
}

void CSRBullet::Release()
{
    if (m_pTracerFX) {
        // Stopped, then released: the other order would leave a cached effect active.
        CGFXMan* effects = Effects();
        Y3DGFXMan* man = effects ? effects->m_pGFXMan : nullptr;
        if (man && man->IsGFXActive(m_pTracerFX))
            m_pTracerFX->Stop(true);
        if (effects)
            effects->ReleaseGFX(m_pTracerFX);
        m_pTracerFX = nullptr;
    }
    if (m_pShell) {
        if (m_pScene)
            m_pScene->CCommonScene::RemoveObject(m_pShell);
        m_pShell->Release();
        delete m_pShell;
        m_pShell = nullptr;
    }
    // Cleared last: Effects and RemoveObject above both need the scene.
    m_pScene = nullptr;
}

// Null halfExtents keeps the constructor's 0.075 box. Fails only when CreateObject gives no
// bullet.
bool CSRScene::AddBullet(int type, const Y3DVector3* position, const Y3DVector3* velocity,
                         const Y3DVector3* halfExtents, const Y3DVector3* tracerStart,
                         const Y3DVector3* tracerDirection)
{
    CSRBullet* bullet = static_cast<CSRBullet*>(CreateObject(OBJ_BULLET));
    if (!bullet)
        return false;
    bullet->SetPos(position);
    bullet->SetVelocity(velocity);
    bullet->m_nType = type;
    bullet->m_nPower = GetPower(type);
    if (halfExtents)
        bullet->m_vHalfExtents = *halfExtents;
    bullet->Start(tracerStart, tracerDirection);
    return true;
}

// Finds the first contact along the move and applies it; true means something was hit. With
// contacts at 0.6 and 0.3 of the move, only the object at 0.3 is affected.
bool CSRScene::BulletSweep(CSRBullet* bullet, const Y3DVector3* position, const Y3DVector3* move)
{
    CSRObject* nearest = nullptr;
    float best = 1.0f;
    Y3DVector3 hitPoint(0, 0, 0);
    if (m_ObjectList.m_pHead) {
        for (YLinkedListNode* n = m_ObjectList.First(); n && n != m_ObjectList.End();
             n = n->m_pNext) {
            CSRObject* object = (CSRObject*)n->m_pData;
            float fraction = 1.0f;
            Y3DVector3 point;
            if (!object->IsActive() ||
                !object->SweepBox(*position, *move, bullet->m_vHalfExtents, &fraction, &point))
                continue;
            // The strict test starts from 1.0, so a contact at the very end of the move does not
            // count in this frame, and of two equal contacts the earlier in the list wins.
            if (fraction < best) {
                best = fraction;
                nearest = object;
                hitPoint = point;
            }
        }
    }
    if (!nearest)
        return false;
    // The object struck takes no direct damage; it is left to the blast, whose power comes from
    // GetPower(BULLET_BLAST). The shell adds one to m_nHits however many objects the blast
    // reaches.
    if (bullet->m_nType == BULLET_SHELL) {
        float radius = m_pSRWorld ? m_pSRWorld->m_AI.m_Params.fBlastRadius : 0.0f;
        Y3DVector3 zero(0, 0, 0);
        Y3DVector3 extents(radius, radius, radius);
        AddBullet(BULLET_BLAST, &hitPoint, &zero, &extents, &zero, &zero);
    } else {
        OnHit(nearest, bullet->m_nPower);
    }
    if (bullet->m_nType != BULLET_WRECK)
        m_nHits++;
    return true;
}

// Measures to each object's position, not its box, and applies full power at any distance inside
// the radius. The result also counts aircraft that survive the damage.
int CSRScene::Explode(CSRBullet* bullet, const Y3DVector3* centre, float radius)
{
    int hit = 0;
    if (!m_ObjectList.m_pHead)
        return 0;
    for (YLinkedListNode* n = m_ObjectList.First(); n && n != m_ObjectList.End();) {
        // Fetched before OnHit, so the walk does not depend on the current node afterwards.
        YLinkedListNode* next = n->m_pNext;
        CSRObject* object = (CSRObject*)n->m_pData;
        if (object->IsActive() && VecMagnitude(object->m_vPosition - *centre) < radius) {
            OnHit(object, bullet->m_nPower);
            hit++;
        }
        n = next;
    }
    return hit;
}

void CSRScene::OnHit(CSRObject* object, int power)
{
    if (!object)
        return;
    int type = object->m_nTypeId;
    int score = 0;
    if (type == OBJ_TRANSPORT || type == OBJ_HELICOPTER || type == OBJ_AIRLINER) {
        // Until ApplyDamage returns true a hit on an aircraft changes no count and posts no score.
        if (!static_cast<CSRPlane*>(object)->ApplyDamage(power))
            return;
        if (type == OBJ_AIRLINER) {
            m_nAirlinersDestroyed++;
            m_nAirlinersHit++;
            score = m_Level.nPenalty;
        } else {
            m_nEnemyDestroyed++;
            score = m_Level.nAircraftScore;
        }
    } else if (type >= OBJ_BOX_FIRST && type <= OBJ_BOX_LAST) {
        object->SetState(SROBJECT_STATE_HIT);
        const TuningParams* rules = m_pSRWorld ? &m_pSRWorld->m_AI.m_Params : nullptr;
        // Box types run in the same order as the guns: OBJ_BOX_FIRST gives GUN_RAPID, the next
        // type GUN_RAPID + 1. The gun's firing interval travels with the message, and a box posts
        // no score.
        int gun = GUN_RAPID + (type - OBJ_BOX_FIRST);
        int interval = 0;
        if (rules)
            interval = gun == GUN_RAPID ? rules->nRapidInterval
                       : gun == GUN_SCATTER ? rules->nScatterInterval
                                            : rules->nExplosiveInterval;
        PostMessage(GM_SELECT_GUN, gun, interval);
        return;
    } else {
        object->SetState(SROBJECT_STATE_HIT);
        if (type == OBJ_WOLF) {
            m_nWolvesHit++;
            // A wolf is counted either as landed or as in the air, so the hit takes it out of the
            // matching count.
            if (object->m_bLanded)
                m_nLandedWolves--;
            else
                m_nWolvesInAir--;
            score = m_Level.nWolfScore;
        } else {
            // Any type not handled above also ends here and costs the penalty, even if it has no
            // counter of its own.
            if (type == OBJ_PEACOCK_CHICKEN)
                m_nPeacockChickensHit++;
            else if (type == OBJ_MAGPIE_PIG)
                m_nMagpiePigsHit++;
            else if (type == OBJ_PIG_GLIDER)
                m_nPigGlidersHit++;
            score = m_Level.nPenalty;
        }
    }
    PostScore(score);
}
