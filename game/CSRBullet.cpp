#include "game/CSRBullet.h"

#include "framework/CCommonGame.h"
#include "game/CSRObject.h"
#include "game/CSRPlane.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"

CSRBullet::CSRBullet(int typeId)
    : CMovingObject(typeId), m_pNode(nullptr), m_nType(BULLET_RAPID), m_nLife(BULLET_LIFE_MS),
      m_nAge(0), m_nPower(0), m_vHalfExtents(0.075f, 0.075f, 0.075f), m_bStarted(false),
      m_pScene(nullptr), m_vTracer(0, 0, 0), m_vTracerDir(0, 0, 0)
{
}

CSRBullet::~CSRBullet() = default;

bool CSRBullet::Init(int type, const Y3DVector3* position, const Y3DVector3* velocity)
{
    m_nType = type;
    m_nAge = 0;
    m_nLife = BULLET_LIFE_MS;
    SetPos(position);
    SetVelocity(velocity);
    return true;
}

bool CSRBullet::Start(const Y3DVector3* start, const Y3DVector3* direction)
{
    if (start)
        m_vTracer = *start;
    if (direction)
        m_vTracerDir = *direction;
    m_bStarted = true;
    return true;
}

int32_t CSRBullet::FrameTime() const
{
    CCommonGame* game = m_pScene ? m_pScene->m_pGame : nullptr;
    return game ? game->m_nFrameTime : 0;
}

bool CSRBullet::Tick()
{
    if (!m_bStarted)
        return true;
    int32_t dt = FrameTime();
    float t = (float)dt * 0.001f;
    m_nAge += dt;
    if (m_nAge >= m_nLife)
        m_bDead = true;
    if (m_nType == BULLET_CRASH || m_nType == BULLET_BLAST) {
        if (m_pScene)
            m_pScene->Explode(this, &m_vPosition, m_vHalfExtents.x);
        m_bDead = true;
        return true;
    }
    Y3DVector3 move;
    if (m_nType == BULLET_WRECK) {
        move = Y3DVector3(t * m_vVelocity.x, t * (m_vVelocity.y - 0.5f * BULLET_WRECK_GRAVITY * t),
                          t * m_vVelocity.z);
        Y3DVector3 velocity = m_vVelocity;
        velocity.y -= BULLET_WRECK_GRAVITY * t;
        SetVelocity(&velocity);
    } else {
        move = t * m_vVelocity;
    }
    if (m_pScene && m_pScene->BulletSweep(this, &m_vPosition, &move) && m_nType != BULLET_WRECK) {
        m_bDead = true;
        return true;
    }
    Y3DVector3 position = m_vPosition + move;
    SetPos(&position);
    m_vTracer += VecMagnitude(move) * m_vTracerDir;
    return true;
}

void CSRBullet::Release()
{
    m_pScene = nullptr;
}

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
            if (fraction < best) {
                best = fraction;
                nearest = object;
                hitPoint = point;
            }
        }
    }
    if (!nearest)
        return false;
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

int CSRScene::Explode(CSRBullet* bullet, const Y3DVector3* centre, float radius)
{
    int hit = 0;
    if (!m_ObjectList.m_pHead)
        return 0;
    for (YLinkedListNode* n = m_ObjectList.First(); n && n != m_ObjectList.End();) {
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
            if (object->m_bLanded)
                m_nLandedWolves--;
            else
                m_nWolvesInAir--;
            score = m_Level.nWolfScore;
        } else {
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
