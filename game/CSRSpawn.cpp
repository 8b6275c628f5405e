// How the level scene creates and removes its objects.
#include "game/CSRSpawn.h"

#include <cmath>
#include <new>

#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "game/CSRBullet.h"
#include "game/CSRGift.h"
#include "game/CSRObject.h"
#include "game/CSRPlayer.h"
#include "game/CSRPlane.h"
#include "game/CSRScene.h"
#include "game/CSRWolf.h"
#include "game/GameMsg.h"

namespace {

// A row ties an object type to its model file. The rows also serve as the list of types that
// CreateObject builds and RemoveObject takes back.
struct ObjectKind {
    int type;
    const char* model;
};

// A new object type needs a row here first: without one CreateObject returns null and RemoveObject
// leaves the object untouched. Bullets have no row because both methods handle OBJ_BULLET before
// they look at this table.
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

// CreateObject builds these types as CSRPlane, and RemoveObject looks for them in the active plane
// list.
bool IsPlane(int type)
{
    return type == OBJ_TRANSPORT || type == OBJ_HELICOPTER || type == OBJ_AIRLINER;
}

}  // namespace

// The angle is drawn in whole degrees and turned into radians, with y left at zero: 90 gives about
// (0, 0, 1). A null out is allowed when only the angle is wanted.
int RandomHorizontalDirection(Y3DVector3* out)
{
    int angle = RandomInt(0, 359);
    float a = (float)angle * 3.14159265f / 180.0f;
    if (out)
        *out = Y3DVector3(std::cos(a), 0.0f, std::sin(a));
    return angle;
}

// Bullets go into m_BulletList alone. The other types load their model, then join both the base
// scene and m_ObjectList. Null comes back for a type without a row in kKinds or a model that fails
// to initialise, so callers test the result before use.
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
    CSRObject* object = nullptr;
    // The class chosen here has to agree with the casts elsewhere: GenerateEnemyPlane casts its
    // result to CSRPlane and GenerateWolf to CSRWolf.
    if (IsPlane(type))
        object = new CSRPlane(type);
    else if (type == OBJ_WOLF)
        object = new CSRWolf(type);
    else if (type >= OBJ_BOX_FIRST && type <= OBJ_BOX_LAST)
        object = new CSRGift(type);
    else
        object = new CSRObject(type);
    if (!object)
        return nullptr;
    object->m_pScene = this;  // its sounds come through the scene's game
    if (!object->Init(m_pEngine, model, true)) {
        // The object is in no list yet, so it is released and deleted directly instead of through
        // RemoveObject.
        object->Release();
        delete object;
        return nullptr;
    }
    CCommonScene::AddObject(object);
    object->m_pScene = this;
    m_ObjectList.AddTail(object, &object->m_pNode);
    return object;
}

// The object is unlinked from its lists before it is released and deleted, so the caller's pointer
// is dead after this call. A null object is ignored.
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
    // Bonus transports are never entered in the active list, so there is nothing to take out in a
    // bonus level. The last entry fills the gap: removing entry 0 of three moves entry 2 to 0 and
    // clears slot 2. The order changes, which PickDropAircraft does not depend on.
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

namespace {

// The same point at which the world places the player. Only its x and z count here, as
// HorizontalUnit drops the height.
const Y3DVector3 kGunPost(0.0f, 5.0f, 0.0f);

// Gives the zero vector when both points share the same x and z, which avoids a division by zero;
// callers that set a facing check for it.
Y3DVector3 HorizontalUnit(const Y3DVector3& from, const Y3DVector3& to)
{
    Y3DVector3 d(to.x - from.x, 0.0f, to.z - from.z);
    float length = VecMagnitude(d);
    return length > 0.0f ? d * (1.0f / length) : Y3DVector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// Each timer is restarted before its condition is tested, so a full sky, a failed chance roll or a
// missing drop aircraft costs a whole interval before the next try.
void CSRScene::TickSpawn()
{
    int32_t now = Now();
    if (now >= m_nLastAircraft + m_nAircraftInterval) {
        m_nLastAircraft = now;
        if (m_nActivePlaneCount < m_Level.nAircraftAtOnce)
            GenerateEnemyPlane(true);
    }
    if (m_Level.bAirliners && now >= m_nLastAirliner + 5000) {
        m_nLastAirliner = now;
        if (RandomPercent(m_Level.nAirlinerChance))
            GenerateEnemyPlane(false);
    }
    if (!m_Level.bBonus && now >= m_nLastWolf + 2500) {
        m_nLastWolf = now;
        if (m_nWolvesInAir < m_Level.nWolvesAtOnce) {
            CSRPlane* plane = PickDropAircraft();
            if (plane)
                GenerateWolf(plane->m_vPosition);
        }
    }
}

// The offsets are built from the heading and its horizontal perpendicular. With shape 0 and
// heading (0, 0, 1), side is (1, 0, 0) and index 2 lands 30 to the side and 30 behind the leader.
Y3DVector3 CSRScene::FormationPosition(int shape, const Y3DVector3& start,
                                       const Y3DVector3& heading, int index)
{
    if (index == 0)
        return start;
    Y3DVector3 side(heading.z, 0.0f, -heading.x);
    if (shape == 0)
        return start + (15.0f * (float)index) * (side - heading);
    // The integer division puts followers in pairs: indexes 1 and 2 get 15, indexes 3 and 4 get
    // 30. Odd ones go to one side and even ones to the other, which makes a V.
    float k = 15.0f * (float)((index + 1) / 2);
    if (index % 2 == 1)
        return start + k * (side - heading);
    return start + k * (Y3DVector3(0.0f, 0.0f, 0.0f) - side - heading);
}

// A bonus level gets a formation of up to five transports; otherwise one aircraft is made. False
// means that an object could not be created.
bool CSRScene::GenerateEnemyPlane(bool enemy)
{
    const float speed = m_Level.fAircraftSpeed;
    if (enemy && m_Level.bBonus) {
        // Twelve bonus transports come as groups of 5, 5 and 2, after which the count is 0 and the
        // call succeeds without spawning.
        int count = m_Level.nBonusTransports - m_nEnemySpawned;
        if (count > 5)
            count = 5;
        if (count <= 0)
            return true;
        Y3DVector3 d1, d2;
        RandomHorizontalDirection(&d1);
        RandomHorizontalDirection(&d2);
        Y3DVector3 start = 500.0f * d1;
        // The leader aims at a point 100 from the centre, so its line passes within 100 of the
        // centre, whatever its start on the 500 circle.
        Y3DVector3 heading = HorizontalUnit(start, 100.0f * d2);
        int shape = rand() % 2;
        float height = RandomFloat(80.0f, 120.0f);
        for (int i = 0; i < count; i++) {
            CSRPlane* plane = static_cast<CSRPlane*>(CreateObject(OBJ_TRANSPORT));
            if (!plane) {
                g_GameLog.Log(GAMELOG_ERROR, "CSRScene::GenerateEnemyPlane",
                              "Failed to create plane object %d!", i);
                // Planes already made stay in the level and are counted, so the next group is
                // sized from what is left.
                return false;
            }
            Y3DVector3 position = FormationPosition(shape, start, heading, i);
            position.y = height;
            Y3DVector3 velocity = heading * (0.6f * speed);
            plane->SetPos(&position);
            plane->SetVelocity(&velocity);
            plane->m_nLife = GetLife(OBJ_TRANSPORT);
            plane->m_fTurnRate = 0.0f;
            plane->SetState(PLANE_APPROACH);
            m_nEnemySpawned++;
        }
        return true;
    }
    int type = !enemy ? OBJ_AIRLINER : RandomPercent(50) ? OBJ_HELICOPTER : OBJ_TRANSPORT;
    CSRPlane* plane = static_cast<CSRPlane*>(CreateObject(type));
    if (!plane) {
        if (!enemy)
            g_GameLog.Log(GAMELOG_ERROR, "CSRScene::GeneratePlane",
                          "Failed to create civil plane object!");
        else
            g_GameLog.Log(GAMELOG_ERROR, "CSRScene::GenerateEnemyPlane",
                          "Failed to create enemy plane object!");
        return false;
    }
    Y3DVector3 d;
    RandomHorizontalDirection(&d);
    Y3DVector3 start = 500.0f * d;
    start.y = RandomFloat(80.0f, 120.0f);
    Y3DVector3 heading = HorizontalUnit(start, kGunPost);
    // A speed of 10 gives a value from 8 to 12.
    Y3DVector3 velocity = heading * (speed + RandomFloat(-0.2f * speed, 0.2f * speed));
    // Helicopters start 300 out instead of 500, lower and at half speed. Scaling x and z alike
    // keeps the heading computed above valid.
    if (type == OBJ_HELICOPTER) {
        start.x *= 0.6f;
        start.z *= 0.6f;
        start.y = RandomFloat(50.0f, 80.0f);
        velocity = velocity * 0.5f;
    }
    plane->SetPos(&start);
    plane->SetVelocity(&velocity);
    plane->m_fTurnRate = RandomFloat(-0.03f, 0.03f);
    plane->m_nLife = GetLife(type);
    plane->SetState(PLANE_APPROACH);
    // Airliners stay out of the active list and the enemy count, so they neither use up
    // nAircraftAtOnce nor drop wolves.
    if (type != OBJ_AIRLINER) {
        if (m_nActivePlaneCount < SCENE_MAX_ACTIVE_PLANES)
            m_pActivePlanes[m_nActivePlaneCount++] = plane;
        else
            g_GameLog.Log(GAMELOG_WARNING, "CSRScene::CreateObject",
                          "Too many enemy plane appear at same time.");
        m_nEnemySpawned++;
    }
    return true;
}

CSRPlane* CSRScene::PickDropAircraft()
{
    if (m_nActivePlaneCount <= 0)
        return nullptr;
    int first = RandomInt(0, m_nActivePlaneCount - 1);
    for (int i = 0; i < m_nActivePlaneCount; i++) {
        // The index wraps round: with four planes and first 3, the order is 3, 0, 1, 2.
        CSRPlane* plane = m_pActivePlanes[(first + i) % m_nActivePlaneCount];
        if (plane && plane->m_bDrop)
            return plane;
    }
    return nullptr;
}

bool CSRScene::GenerateWolf(Y3DVector3 position)
{
    CSRWolf* wolf = static_cast<CSRWolf*>(CreateObject(OBJ_WOLF));
    if (!wolf) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRScene::GenerateWolf", "Failed to create wolf object!");
        return false;
    }
    wolf->SetPos(&position);
    Y3DVector3 facing = HorizontalUnit(position, kGunPost), up(0.0f, 1.0f, 0.0f);
    // Straight above the gun post there is no horizontal facing, so the wolf keeps its initial
    // orientation.
    if (facing.x != 0.0f || facing.z != 0.0f)
        wolf->SetDirAndUp(&facing, &up);
    Y3DVector3 velocity(0.0f, -m_Level.fFreeFallSpeed, 0.0f);
    // The velocity must be set before SetState, which stores its magnitude as the free fall speed.
    wolf->SetVelocity(&velocity);
    wolf->m_fParachuteSpeed = m_Level.fParachuteFallSpeed;
    wolf->m_nParachuteDelay = RandomInt(500, m_Level.nParachuteTime);
    wolf->SetState(WOLF_FREE_FALL);
    m_nWolvesInAir++;
    m_nWolvesSpawned++;
    return true;
}

// The box falls at the level's parachute speed from the start, and its type is one of three
// consecutive ones.
bool CSRScene::GenerateGift(Y3DVector3 position)
{
    CSRObject* gift = static_cast<CSRObject*>(CreateObject(OBJ_BOX_FIRST + rand() % 3));
    if (!gift) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRScene::GenerateGift", "Failed to create gift object!");
        return false;
    }
    gift->SetPos(&position);
    Y3DVector3 velocity(0.0f, -m_Level.fParachuteFallSpeed, 0.0f);
    gift->SetVelocity(&velocity);
    Y3DVector3 facing = HorizontalUnit(position, kGunPost), up(0.0f, 1.0f, 0.0f);
    if (facing.x != 0.0f || facing.z != 0.0f)
        gift->SetDirAndUp(&facing, &up);
    gift->SetState(GIFT_DROPPED);
    return true;
}
