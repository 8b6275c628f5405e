// How the level scene creates and removes its objects.
#include "game/CSRSpawn.h"

#include <cmath>
#include <new>

#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "game/CSRBullet.h"
#include "game/CSRObject.h"
#include "game/CSRPlane.h"
#include "game/CSRScene.h"
#include "game/CSRWolf.h"
#include "game/GameMsg.h"

namespace {

struct ObjectKind {
    int type;
    const char* model;
};

const ObjectKind kKinds[] = {
    {OBJ_WOLF, "\xC9\xA1\xB1\xF8\xC0\xC7.mod"},
    {OBJ_PEACOCK_CHICKEN, "\xBF\xD7\xC8\xB8\xBC\xA6.mod"},
    {OBJ_MAGPIE_PIG, "\xCF\xB2\xC8\xB5\xD6\xED.mod"},
    {OBJ_PIG_GLIDER, "\xD6\xED\xBB\xAC\xCF\xE8\xBB\xFA.mod"},
    {OBJ_TRANSPORT, "\xBF\xD5\xBD\xB5\xC9\xA1\xB1\xF8\xD3\xC3\xB7\xC9\xBB\xFA.mod"},
    {OBJ_HELICOPTER, "\xD6\xB1\xC9\xFD\xBB\xFA.mod"},
    {OBJ_AIRLINER, "\xC3\xF1\xBA\xBD\xB7\xC9\xBB\xFA.mod"},
    {160, "\xB5\xAF\xD2\xA9\xCF\xE4_\xC6\xD5\xCD\xA8\xB5\xAF.mod"},
    {161, "\xB5\xAF\xD2\xA9\xCF\xE4_\xCB\xD9\xC9\xE4\xB5\xAF.mod"},
    {162, "\xB5\xAF\xD2\xA9\xCF\xE4_\xBF\xAA\xBB\xF0\xB5\xAF.mod"},
};

bool IsPlane(int type)
{
    return type == OBJ_TRANSPORT || type == OBJ_HELICOPTER || type == OBJ_AIRLINER;
}

}  // namespace

int RandomHorizontalDirection(Y3DVector3* out)
{
    int angle = RandomInt(0, 359);
    float a = (float)angle * 3.14159265f / 180.0f;
    if (out)
        *out = Y3DVector3(std::cos(a), 0.0f, std::sin(a));
    return angle;
}

CGameObject* CSRScene::CreateObject(int type)
{
    if (type == OBJ_BULLET) {
        CSRBullet* bullet = new CSRBullet(OBJ_BULLET);
        if (!bullet)
            return nullptr;
        Y3DVector3 zero(0, 0, 0);
        bullet->Init(BULLET_RAPID, &zero, &zero);
        bullet->m_pScene = this;
        m_BulletList.AddTail(bullet, &bullet->m_pNode);
        return bullet;
    }
    const char* model = nullptr;
    for (const ObjectKind& kind : kKinds)
        if (kind.type == type)
            model = kind.model;
    if (!model)
        return nullptr;
    CSRObject* object = IsPlane(type)       ? new CSRPlane(type)
                        : type == OBJ_WOLF ? static_cast<CSRObject*>(new CSRWolf(type))
                                           : new CSRObject(type);
    if (!object)
        return nullptr;
    object->m_pScene = this;  // its sounds come through the scene's game
    if (!object->Init(m_pEngine, model, true)) {
        object->Release();
        delete object;
        return nullptr;
    }
    CCommonScene::AddObject(object);
    object->m_pScene = this;
    m_ObjectList.AddTail(object, &object->m_pNode);
    return object;
}

void CSRScene::RemoveObject(CGameObject* object)
{
    if (!object)
        return;
    if (object->m_nTypeId == OBJ_BULLET) {
        CSRBullet* bullet = static_cast<CSRBullet*>(object);
        m_BulletList.RemoveNode(bullet->m_pNode);
        bullet->Release();
        delete bullet;
        return;
    }
    bool known = false;
    for (const ObjectKind& kind : kKinds)
        known = known || kind.type == object->m_nTypeId;
    if (!known)
        return;
    CSRObject* item = static_cast<CSRObject*>(object);
    m_ObjectList.RemoveNode(item->m_pNode);
    CCommonScene::RemoveObject(item);
    if (IsPlane(item->m_nTypeId) && !m_Level.bBonus) {
        for (int i = 0; i < m_nActivePlaneCount; i++) {
            if (m_pActivePlanes[i] == item) {
                m_pActivePlanes[i] = m_pActivePlanes[--m_nActivePlaneCount];
                m_pActivePlanes[m_nActivePlaneCount] = nullptr;
                break;
            }
        }
    }
    item->Release();
    delete item;
}

void CSRScene::TickSpawn()
{
}

bool CSRScene::GenerateGift(Y3DVector3)
{
    return true;
}
