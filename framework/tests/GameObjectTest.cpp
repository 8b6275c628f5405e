/*
 * Checks the global registry of heap-allocated game objects, the placement setters of moving
 * objects and the way a player drives an attached camera. The registry tests share
 * g_ObjectRegistry, and the first one requires it to be empty with its starting bucket count, so a
 * test must delete the objects it allocates. Lookups go through a snapshot of the registry taken
 * anew for each question. The camera test depends on order: Init, then AttachCamera, then the
 * setters whose effect on the camera is read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/CGameObject.h"
#include "framework/CPlayer.h"
#include "framework/tests/AppTestUtil.h"
#include "render/Y3DCamera.h"

namespace {

// The vector is sized by GetCount and then shrunk to the number GetList reports as written, so
// unfilled null entries cannot reach the search in IsListed.
std::vector<const void*> Listed()
{
    std::vector<const void*> list((size_t)g_ObjectRegistry.GetCount());
    list.resize((size_t)g_ObjectRegistry.GetList(list.data(), (int)list.size()));
    return list;
}

bool IsListed(const void* object)
{
    auto list = Listed();
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The base is complete when the body throws, so its destructor runs before the new-expression
// gives the memory back.
struct Throwing : CGameObject {
    Throwing() : CGameObject(9) { throw 1; }
};

} // namespace

TEST(ObjectRegistry, CountsObjectsFromAllocationToDeletion)
{
    ASSERT_EQ(g_ObjectRegistry.GetCount(), 0);
    // 53 insertions must fit without growth, so the loop below stops right at the limit and the
    // CPlayer is the object that triggers it.
    ASSERT_EQ(g_ObjectRegistry.GetBucketCount(), 53);
    std::vector<CGameObject*> objects;
    for (int i = 0; i < 53; ++i)
        objects.push_back(new CMovingObject(100 + i));
    EXPECT_EQ(g_ObjectRegistry.GetBucketCount(), 53);
    objects.push_back(new CPlayer(7));
    EXPECT_EQ(g_ObjectRegistry.GetBucketCount(), 97) << "grown on the 54th insertion";
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 54);
    for (CGameObject* o : objects)
        EXPECT_TRUE(IsListed(o));

    // Deleting in any order removes exactly that object.
    for (size_t i = 0; i < objects.size(); i += 3) {
        // The address is kept as a plain value because the array entry is nulled, which also lets
        // the final delete loop pass over it harmlessly.
        const void* gone = objects[i];
        delete objects[i];
        objects[i] = nullptr;
        EXPECT_FALSE(g_ObjectRegistry.Contains(gone));
    }
    for (CGameObject* o : objects) {
        if (o) {
            EXPECT_TRUE(IsListed(o));
        }
    }
    // Indices 0, 3, ... 51 were deleted, which is 18 of the 54.
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 54 - 18);
    for (CGameObject* o : objects)
        delete o;
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);

    // A constructor that fails frees its memory through the class, which unregisters it.
    EXPECT_THROW(new Throwing, int);
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);

    // Objects on the stack are never listed.
    CMovingObject local(3);
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);

    // Clear drops the entries and frees nothing.
    CMovingObject* kept = new CMovingObject(5);
    g_ObjectRegistry.Clear();
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);
    // Writing to the object shows that its memory outlived Clear. Deleting it afterwards must
    // leave the count at 0, not take it below.
    kept->m_nTypeId = 6;
    delete kept;
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);
}

TEST(ObjectRegistry, GetListStopsAtTheCallersCapacity)
{
    CMovingObject* a = new CMovingObject(1);
    CMovingObject* b = new CMovingObject(2);
    const void* out[1] = {nullptr};
    EXPECT_EQ(g_ObjectRegistry.GetList(out, 1), 1);
    // Either object may come first, since the order of the list is not promised.
    EXPECT_TRUE(out[0] == a || out[0] == b);
    delete a;
    delete b;
}

TEST(CMovingObject, StoresPlacementThroughItsSlots)
{
    CMovingObject o(4);
    EXPECT_FALSE(o.m_bDead);
    EXPECT_TRUE(o.Tick());
    Y3DVector3 v(1, 2, 3);
    o.SetVelocity(&v);
    Y3DVector3 p(-4, 5, 6);
    o.SetPos(&p);
    // The two vectors differ in each component, so a setter that stored into the wrong member
    // would show here.
    EXPECT_EQ(o.m_vVelocity.y, 2);
    EXPECT_EQ(o.m_vPosition.x, -4);
}

class PlayerTest : public GameLogFixture {};

TEST_F(PlayerTest, FollowingCameraTakesThePlacement)
{
    CPlayer player(1);
    Y3DVector3 start(1, 2, 3);
    ASSERT_TRUE(player.Init(&start));
    // Init receives only a position; the player starts facing +z with +y up.
    EXPECT_EQ(player.m_vDirection.z, 1);
    EXPECT_EQ(player.m_vUp.y, 1);

    Y3DCamera first;
    ASSERT_TRUE(first.Init(nullptr, 1.2f, 1, 1000, 1.333f));
    first.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    player.AttachCamera(&first, true);
    Y3DVector3 pos(10, 20, 30);
    player.SetPos(&pos);
    EXPECT_EQ(first.m_vPosition.x, 10);
    EXPECT_EQ(first.m_vPosition.z, 30);
    Y3DVector3 dir(1, 0, 0);
    Y3DVector3 up(0, 1, 0);
    player.SetDirAndUp(&dir, &up);
    EXPECT_NEAR(first.m_vDirection.x, 1, 1e-6);
    // The first attach had no earlier camera to give up, so nothing may be logged yet.
    EXPECT_FALSE(Logged("Old camera was released!"));

    // A second camera releases the first without destroying it; a camera that does not
    // follow stays where it is.
    Y3DCamera second;
    ASSERT_TRUE(second.Init(nullptr, 1.2f, 1, 1000, 1.333f));
    second.m_vPosition = Y3DVector3(0, 0, 0);
    player.AttachCamera(&second, false);
    EXPECT_TRUE(Logged("- Log: (CPlayer::AttachCamera) Old camera was released!"));
    Y3DVector3 later(7, 7, 7);
    player.SetPos(&later);
    EXPECT_EQ(second.m_vPosition.x, 0);
    // The first camera keeps the last position it was given while attached, 10, and does not see
    // the 7.
    EXPECT_EQ(first.m_vPosition.x, 10);
    EXPECT_EQ(player.m_vPosition.x, 7);
    // The cameras are declared after the player and are destroyed before it, so the player lets go
    // of its pointer while they still exist.
    player.Release();
    EXPECT_EQ(player.m_pCamera, nullptr);
}
