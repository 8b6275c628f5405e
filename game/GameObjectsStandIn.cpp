// Spawning and removal while the game's objects have not joined the build: nothing spawns,
// and a removed object is unlinked, released and deleted.
#include "game/CSRScene.h"
#include "game/GameObjects.h"
#include "game/GameMsg.h"

CGameObject* CSRScene::CreateObject(int)
{
    return nullptr;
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
    CSRObject* item = static_cast<CSRObject*>(object);
    m_ObjectList.RemoveNode(item->m_pNode);
    CCommonScene::RemoveObject(item);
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
