// The input translator, the gun post, bullets and hits on a scripted clock without an engine:
// the scene's lists are set up by hand and its objects are given hit boxes of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/CMsgQueue.h"
#include "framework/CWinInput.h"
#include "framework/tests/AppTestUtil.h"
#include "game/CSRBullet.h"
#include "game/CSRGame.h"
#include "game/CSRHud.h"
#include "game/CSRObject.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRPuppy.h"
#include "game/CSRScene.h"
#include "game/CSRTranslator.h"
#include "game/CSRWolf.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "game/tests/SceneTestUtil.h"
#include "render/Y3DCamera.h"
#include "scene/Y3DModel.h"

namespace {

// Empties the queue in the order of posting, so each check sees only what was posted since the
// last one.
std::vector<GameMsgRecord> Drain(CMsgQueue& queue)
{
    std::vector<GameMsgRecord> out;
    GameMsgRecord record;
    while (queue.Pop(&record))
        out.push_back(record);
    return out;
}

// Writes the polled state straight into the input object, without Init or Update, so each case
// controls exactly what Translate reads.
TEST(TranslatorTest, MessagesFromPolledInput)
{
    // The latch marks an Escape press that was already used elsewhere. While it is set a press
    // posts nothing, and it clears once the key is seen released or up.
    struct Case {
        int escape, latchBefore, dx, dy, button;
        std::vector<std::pair<int, int>> messages;
        int latchAfter;
    };
    // Mouse counts are multiplied by 20 and the vertical one changes sign: dx 3 gives yaw 60, dy
    // -2 gives pitch 40 and dy 5 gives -100. An axis that did not move posts nothing. Fire is
    // posted while the button is pressed or held, but not on its release.
    const Case cases[] = {
        {KEYSTATE_PRESSED, 0, 0, 0, KEYSTATE_UP, {{GM_KEY_ESCAPE, 0}}, 0},
        // The press that closed a dialog posts nothing and keeps the latch.
        {KEYSTATE_PRESSED, 1, 0, 0, KEYSTATE_UP, {}, 1},
        {KEYSTATE_HELD, 1, 0, 0, KEYSTATE_UP, {}, 1},
        {KEYSTATE_RELEASED, 1, 0, 0, KEYSTATE_UP, {}, 0},
        {KEYSTATE_UP, 1, 0, 0, KEYSTATE_UP, {}, 0},
        // Yaw before pitch; moving the mouse up tilts up.
        {KEYSTATE_UP, 0, 3, -2, KEYSTATE_UP, {{GM_YAW, 60}, {GM_PITCH, 40}}, 0},
        {KEYSTATE_UP, 0, 0, 5, KEYSTATE_HELD, {{GM_PITCH, -100}, {GM_FIRE, 0}}, 0},
        {KEYSTATE_UP, 0, 0, 0, KEYSTATE_PRESSED, {{GM_FIRE, 0}}, 0},
        {KEYSTATE_UP, 0, 0, 0, KEYSTATE_RELEASED, {}, 0},
    };
    for (const Case& c : cases) {
        CWinInput input;
        CMsgQueue queue;
        ASSERT_TRUE(queue.Init());
        CSRTranslator translator;
        ASSERT_TRUE(translator.Init(&input, &queue));
        // 27 is the virtual key code of Escape.
        input.m_Keys[27].state = c.escape;
        input.m_nMouseDX = c.dx;
        input.m_nMouseDY = c.dy;
        input.m_Buttons[0].state = c.button;
        // Set after Init, so the case's value holds whatever Init leaves there.
        translator.m_bEscapeLatch = c.latchBefore;
        translator.Translate();
        std::vector<GameMsgRecord> got = Drain(queue);
        // Fatal on a mismatch, because the loop below indexes the expected messages by the number
        // received.
        ASSERT_EQ(got.size(), c.messages.size()) << "escape " << c.escape << " dx " << c.dx;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].id, c.messages[i].first);
            EXPECT_EQ(got[i].param1, c.messages[i].second);
            EXPECT_EQ(got[i].reserved, 0);
        }
        EXPECT_EQ(translator.m_bEscapeLatch, c.latchAfter);
        translator.Release();
        queue.Release();
    }
}

SHORT TappedEscape(int vk)
{
    // Escape went down and up again since the last read; nothing is down now.
    static int reads = 0;
    // Follows GetAsyncKeyState: the low bit reports a press since the last read, the high bit a
    // key that is down now. The counter moves only on reads of Escape, thanks to the short
    // circuit, and is kept for the whole process, so just the first such read shows the tap.
    return (SHORT)(vk == 27 && reads++ == 0 ? 0x0001 : 0);
}

// A cursor that never moves gives no yaw or pitch, which leaves Escape as the only source of
// messages.
BOOL CursorAtOrigin(POINT* point)
{
    *point = POINT{0, 0};
    return TRUE;
}

// Reports success without moving the real cursor of the machine that runs the tests.
BOOL NoWarp(int, int)
{
    return TRUE;
}

// A tap shorter than one poll never shows as a key that is down, so Update has to take it from the
// low bit. The second poll must then post nothing more for the same tap.
TEST(TranslatorTest, EscapeTappedBetweenTwoPollsOpensTheMenu)
{
    InstallScriptedClock();
    CWinInput input;
    input.m_pfnKeyState = TappedEscape;
    input.m_pfnGetCursorPos = CursorAtOrigin;
    input.m_pfnSetCursorPos = NoWarp;
    ASSERT_TRUE(input.Init());
    CMsgQueue queue;
    ASSERT_TRUE(queue.Init());
    CSRTranslator translator;
    ASSERT_TRUE(translator.Init(&input, &queue));
    input.Update();
    translator.Translate();
    std::vector<GameMsgRecord> got = Drain(queue);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, GM_KEY_ESCAPE);
    input.Update();
    translator.Translate();
    EXPECT_TRUE(Drain(queue).empty());
    translator.Release();
    queue.Release();
    RemoveScriptedClock();
}

// A scene with its lists, a world holding the rules and the queue, and a game for the clock.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptedClock();
        // Starts well above zero, so times that lie before the start of a test are still positive.
        g_nScriptedMs = 100000;
        // A fixed seed makes whatever is drawn from rand the same in every run.
        srand(1);
        ASSERT_TRUE(m_queue.Init());
        m_world.m_pQueue = &m_queue;
        // The rules live in the world and the powers and scores in the scene's level. The tests
        // below take their expected intervals, ranges and points from these two blocks.
        TuningParams& rules = m_world.m_AI.m_Params;
        rules.nRapidInterval = 100;
        rules.nScatterInterval = 50;
        rules.nExplosiveInterval = 400;
        rules.fScatterSpread = 3.0f;
        rules.fExplosiveRange = 1.5f;
        rules.fBlastRadius = 20.0f;
        InitBareScene(m_scene, m_game, m_world);
        LevelParams& level = m_scene.m_Level;
        level.nRapidPower = 10;
        level.nScatterPower = 5;
        level.nExplosivePower = 40;
        level.nWolfScore = 100;
        level.nAircraftScore = 300;
        // Negative because it is added to the score like any other points: a hit on a distractor
        // posts -200 as it stands.
        level.nPenalty = -200;
        m_player.m_pScene = &m_scene;
        // The gun post stands 5 units up and looks along +z, which is why most bullets below start
        // at (0, 5, 0) and fly towards larger z.
        Y3DVector3 dir(0, 0, 1), up(0, 1, 0), pos(0, 5, 0);
        m_camera.m_vPosition = pos;
        m_camera.SetOrientation(dir, up);
        m_player.AttachCamera(&m_camera, true);
        m_player.SetPos(&pos);
        m_player.SetDirAndUp(&dir, &up);
        m_player.m_bFireEnabled = true;
        // A negative count means unlimited ammunition: Fire leaves -1 unchanged, while 1 goes down
        // to 0 and then blocks.
        m_player.m_nAmmo = -1;
    }
    void TearDown() override
    {
        ReleaseBareScene(m_scene);
        m_player.m_pScene = nullptr;
        // The camera is the last member and is destroyed before the player, so the player has to
        // give it up here.
        m_player.ReleaseCamera();
        m_queue.Release();
        RemoveScriptedClock();
    }
    // An object with a hit box and no model, in the scene's object list.
    CSRObject* Add(int type, Y3DVector3 position, float half = 1.0f, int life = 0)
    {
        // The aircraft kinds are created as CSRPlane because tests cast the result to that class.
        // Everything else is a plain object, so tests of wolves' and puppies' own behaviour build
        // those themselves.
        bool plane = type == OBJ_TRANSPORT || type == OBJ_HELICOPTER || type == OBJ_AIRLINER;
        CSRObject* object = plane ? new CSRPlane(type) : new CSRObject(type);
        object->m_vHitExtents = Y3DVector3(half, half, half);
        object->m_nLife = life;
        return AddToScene(m_scene, object, position);
    }
    CSRBullet* LastBullet()
    {
        if (m_scene.m_BulletList.GetCount() == 0)
            return nullptr;
        // End is the position past the last node, so its predecessor holds the newest bullet. An
        // empty list is caught above. A tick can add bullets, so a test that needs the older one
        // must keep its pointer.
        return (CSRBullet*)m_scene.m_BulletList.End()->m_pPrev->m_pData;
    }
    std::vector<GameMsgRecord> Messages() { return Drain(m_queue); }

    CSRGame m_game;
    // The queue and the world come before the scene and the player that refer to them, and so are
    // destroyed after them.
    CMsgQueue m_queue;
    CSRWorld m_world;
    CSRScene m_scene;
    CSRPlayer m_player{OBJ_PLAYER};
    Y3DCamera m_camera;
};

// Follows one clock through three limits on firing: the interval of the gun, the ammunition and
// the fire switch. The shot counter tells whether a call to Fire had an effect.
TEST_F(ObjectsTest, FireGatingPerGun)
{
    m_player.SelectGun(GUN_RAPID, 100);
    // A gun change delays the next shot by one interval.
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 0);
    // With an interval of 100 ms nothing is fired at 0 or 99 ms after the change, and the first
    // shot comes at exactly 100.
    g_nScriptedMs += 99;
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 0);
    g_nScriptedMs += 1;
    m_player.Fire();
    // Falls in the same millisecond as the shot before, so the interval blocks it and the count
    // stays at 1.
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 1);
    EXPECT_TRUE(m_player.m_bFired);
    EXPECT_EQ(m_player.m_nAmmo, -1);
    CSRBullet* bullet = LastBullet();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->m_nType, BULLET_RAPID);
    EXPECT_EQ(bullet->m_nPower, 10);
    EXPECT_FLOAT_EQ(bullet->m_vHalfExtents.x, 0.075f);
    EXPECT_NEAR(VecMagnitude(bullet->m_vVelocity), 1000.0f, 0.01f);

    // Ammunition runs out; fire switched off fires nothing.
    m_player.m_nAmmo = 1;
    g_nScriptedMs += 100;
    m_player.Fire();
    EXPECT_EQ(m_player.m_nAmmo, 0);
    g_nScriptedMs += 100;
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 2);
    // Ammunition is made unlimited again, so that only the switch can be what stops the next shot.
    m_player.m_nAmmo = -1;
    m_player.m_bFireEnabled = false;
    g_nScriptedMs += 100;
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 2);

    // The explosive gun's box is its proximity range.
    m_player.m_bFireEnabled = true;
    m_player.SelectGun(GUN_EXPLOSIVE, 400);
    g_nScriptedMs += 400;
    m_player.Fire();
    EXPECT_EQ(m_scene.m_nShots, 3);
    EXPECT_EQ(LastBullet()->m_nType, BULLET_SHELL);
    EXPECT_FLOAT_EQ(LastBullet()->m_vHalfExtents.y, 1.5f);
}

TEST_F(ObjectsTest, ScatterShotsAlternateMuzzles)
{
    m_player.SelectGun(GUN_SCATTER, 50);
    std::vector<float> sides;
    for (int i = 0; i < 4; i++) {
        // Advances by exactly one interval, so each of the four calls fires and LastBullet is a
        // new bullet each time.
        g_nScriptedMs += 50;
        m_player.Fire();
        CSRBullet* bullet = LastBullet();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->m_nType, BULLET_SCATTER);
        // Facing +z, the side vector lies along x.
        sides.push_back(bullet->m_vTracer.x - m_player.m_vPosition.x);
        // The spread stays within a few hundredths of the view direction.
        EXPECT_GT(bullet->m_vTracerDir.z, 0.99f);
    }
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_NEAR(std::fabs(sides[0]), 0.4f, 1e-4f);
    // A negative product means opposite signs, hence opposite sides. Which side comes first is
    // left open.
    EXPECT_LT(sides[0] * sides[1], 0.0f);
    EXPECT_LT(sides[1] * sides[2], 0.0f);
    EXPECT_LT(sides[2] * sides[3], 0.0f);
}

// The limits apply to the y component of the view direction, not to an angle: 0.9 upwards for each
// gun, and downwards -0.4 for the rapid gun but 0.1 for the other two.
TEST_F(ObjectsTest, PitchStaysWithinTheGunsLimits)
{
    struct Case {
        int gun;
        float low;
    };
    for (Case c : {Case{GUN_RAPID, -0.4f}, Case{GUN_SCATTER, 0.1f}, Case{GUN_EXPLOSIVE, 0.1f}}) {
        // The rapid gun ends its run looking down at about -0.4, below what the scatter gun
        // allows, so the new limit must already hold at the first Pitch after the change.
        m_player.SelectGun(c.gun, 0);
        float lowest = 1.0f, highest = -1.0f;
        for (int i = 0; i < 1000; i++) {
            m_player.Pitch(i < 500 ? 7.0f : -9.0f);
            // Turning at the same time checks that yaw neither pushes the direction past a limit
            // nor wears down its unit length over 1000 steps.
            m_player.Yaw(3.0f);
            const Y3DVector3& d = m_camera.m_vDirection;
            lowest = std::min(lowest, d.y);
            highest = std::max(highest, d.y);
            ASSERT_NEAR(VecMagnitude(d), 1.0f, 1e-4f);
        }
        EXPECT_LE(highest, 0.9f + 1e-5f);
        EXPECT_GE(lowest, c.low - 1e-5f) << c.gun;
        // The line above shows that the limit is not passed, this one that it is really reached.
        EXPECT_NEAR(lowest, c.low, 1e-4f) << c.gun;
        EXPECT_NEAR(highest, 0.9f, 1e-4f);
    }
}

TEST_F(ObjectsTest, NearestOfThreeHitsAlongOneMove)
{
    // Added out of order of distance, so a search that took the first hit in the list would pick
    // the far wolf.
    CSRObject* far = Add(OBJ_WOLF, Y3DVector3(0, 5, 15));
    CSRObject* near = Add(OBJ_WOLF, Y3DVector3(0, 5, 5));
    CSRObject* middle = Add(OBJ_WOLF, Y3DVector3(0, 5, 10));
    // Add does not count wolves, so the number in the air is set by hand for the hit to lower it.
    m_scene.m_nWolvesInAir = 3;
    Y3DVector3 pos(0, 5, 0), vel(0, 0, 1000), ext(0.075f, 0.075f, 0.075f);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_RAPID, &pos, &vel, &ext, &pos, &vel));
    CSRBullet* bullet = LastBullet();
    bullet->Tick();  // 20 units in one move
    EXPECT_TRUE(bullet->m_bDead);
    EXPECT_EQ(near->m_nState, SROBJECT_STATE_HIT);
    // The move of 20 units crosses all three boxes, so the bullet must stop at the nearest and
    // leave the others untouched.
    EXPECT_EQ(middle->m_nState, 0);
    EXPECT_EQ(far->m_nState, 0);
    EXPECT_EQ(m_scene.m_nHits, 1);
    EXPECT_EQ(m_scene.m_nWolvesHit, 1);
    EXPECT_EQ(m_scene.m_nWolvesInAir, 2);
    EXPECT_EQ(m_scene.m_nLevelScore, 100);
    // The points are added to the level score and posted as a message as well. The single message
    // confirms that only one wolf was hit.
    std::vector<GameMsgRecord> got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, GM_ADD_SCORE);
    EXPECT_EQ(got[0].param1, 100);
}

// With a model loaded, shots hit the model's boxes, wherever the object's own box is.
TEST_F(ObjectsTest, ShotsHitTheBoxesOfTheModel)
{
    Y3DModel model;
    // In this mode the model stands for one box around its position, which needs no loaded mesh.
    model.m_bBoxMode = true;
    model.m_vPosition = Y3DVector3(30, 5, 10);
    model.m_vBoxExtents = Y3DVector3(2, 2, 2);
    // The object's own box lies on the path at x = 0 and the model's at x = 30. The first shot
    // must therefore pass through and the second one hit.
    CSRObject* wolf = Add(OBJ_WOLF, Y3DVector3(0, 5, 10));
    wolf->m_pModel = &model;
    m_scene.m_nWolvesInAir = 1;
    Y3DVector3 ext(0.075f, 0.075f, 0.075f), vel(0, 0, 1000);
    Y3DVector3 past(0, 5, 0), at(30, 5, 0);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_RAPID, &past, &vel, &ext, &past, &vel));
    LastBullet()->Tick();
    EXPECT_EQ(wolf->m_nState, 0);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_RAPID, &at, &vel, &ext, &at, &vel));
    CSRBullet* bullet = LastBullet();
    bullet->Tick();
    EXPECT_TRUE(bullet->m_bDead);
    EXPECT_EQ(wolf->m_nState, SROBJECT_STATE_HIT);
    float fraction = 1;
    Y3DVector3 point;
    Y3DVector3 move(0, 0, 20);
    // Puts the box at z = 10 with half size 2, so its near face is at 8. The bullet's half size of
    // 0.075 stops its centre at about 7.925.
    model.m_vPosition = Y3DVector3(0, 5, 10);
    ASSERT_TRUE(wolf->SweepBox(past, move, ext, &fraction, &point));
    EXPECT_NEAR(point.z, 8 - 0.075f, 0.05f);  // the sweep stops just short of the face
    // The model is a local variable while the wolf stays in the scene until TearDown, so the
    // pointer has to be dropped here.
    wolf->m_pModel = nullptr;
}

// The shell does no damage itself. Its impact adds a second bullet, the blast, which applies the
// power of 40 to what its box reaches when it is ticked in turn.
TEST_F(ObjectsTest, ShellBlastHitsWithinItsRadius)
{
    // A life of 30 is below the blast's 40, so this one blast destroys the transport.
    CSRObject* first = Add(OBJ_TRANSPORT, Y3DVector3(0, 5, 10), 1.0f, 30);
    CSRObject* inside = Add(OBJ_WOLF, Y3DVector3(15, 5, 10));
    CSRObject* outside = Add(OBJ_WOLF, Y3DVector3(25, 5, 10));
    m_scene.m_nWolvesInAir = 2;
    Y3DVector3 pos(0, 5, 0), vel(0, 0, 1000), ext(1.5f, 1.5f, 1.5f);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_SHELL, &pos, &vel, &ext, &pos, &vel));
    // Kept because the impact appends the blast, and LastBullet then no longer returns the shell.
    CSRBullet* shell = LastBullet();
    shell->Tick();
    EXPECT_TRUE(shell->m_bDead);
    CSRBullet* blast = LastBullet();
    ASSERT_NE(blast, shell);
    EXPECT_EQ(blast->m_nType, BULLET_BLAST);
    EXPECT_EQ(blast->m_nPower, 40);
    EXPECT_FLOAT_EQ(blast->m_vHalfExtents.x, 20.0f);
    // The shell itself scores nothing; its blast hits the first object too.
    EXPECT_EQ(m_scene.m_nLevelScore, 0);
    blast->Tick();
    EXPECT_TRUE(blast->m_bDead);
    EXPECT_TRUE(static_cast<CSRPlane*>(first)->m_bDestroyed);
    EXPECT_EQ(inside->m_nState, SROBJECT_STATE_HIT);
    // At x = 25 the wolf's box begins at 24, beyond the blast's half size of 20; the wolf at x =
    // 15 lies within it.
    EXPECT_EQ(outside->m_nState, 0);
    EXPECT_EQ(m_scene.m_nEnemyDestroyed, 1);
    // The destroyed transport brings 300 and the wolf inside 100.
    EXPECT_EQ(m_scene.m_nLevelScore, 300 + 100);
}

TEST_F(ObjectsTest, WreckKnocksDownWhatItPassesAndFallsOn)
{
    CSRObject* wolf = Add(OBJ_WOLF, Y3DVector3(0, 90, 0));
    m_scene.m_nWolvesInAir = 1;
    // At 500 units per second the wreck falls 10 units in one frame of 20 ms, enough to reach the
    // wolf at height 90.
    Y3DVector3 pos(0, 100, 0), vel(0, -500, 0), ext(2, 2, 2), zero(0, 0, 0);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_WRECK, &pos, &vel, &ext, &zero, &zero));
    CSRBullet* wreck = LastBullet();
    wreck->Tick();
    EXPECT_FALSE(wreck->m_bDead);
    EXPECT_EQ(wolf->m_nState, SROBJECT_STATE_HIT);
    // What a wreck knocks down is not credited as a hit of the player's shots.
    EXPECT_EQ(m_scene.m_nHits, 0);
    // Gravity: the mean velocity of the step.
    EXPECT_NEAR(wreck->m_vPosition.y, 100.0f - 0.02f * (500.0f + 10.0f * 0.02f), 1e-3f);
    // Gravity of 20 adds 0.4 to the speed in 20 ms. The path uses the mean of the old and new
    // speed, 500.2, which gives a fall of 10.004 units.
    EXPECT_NEAR(wreck->m_vVelocity.y, -500.4f, 1e-3f);
}

TEST_F(ObjectsTest, BulletThatHitsNothingDiesAfterItsLife)
{
    Y3DVector3 pos(0, 5, 0), vel(0, 0, 1000), ext(0.075f, 0.075f, 0.075f);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_RAPID, &pos, &vel, &ext, &pos, &vel));
    CSRBullet* bullet = LastBullet();
    // Only the frame time is raised and the scripted clock stands still, so the bullet's life is
    // counted in frame time: five frames of a second are survived and the sixth ends it.
    m_game.m_nFrameTime = 1000;
    for (int i = 0; i < 5; i++) {
        bullet->Tick();
        EXPECT_FALSE(bullet->m_bDead);
    }
    bullet->Tick();
    EXPECT_TRUE(bullet->m_bDead);
    // Tick only marks the bullet as dead. It leaves the list when the scene ticks its objects.
    m_scene.TickObjects();
    EXPECT_EQ(m_scene.m_BulletList.GetCount(), 0);
}

TEST_F(ObjectsTest, OnHitPerObjectKind)
{
    struct Case {
        int type;
        int life;
        int power;
        int score;       // 0: no GM_ADD_SCORE
        int gun;         // 0: no GM_SELECT_GUN
        int interval;
        bool hitState;
    };
    // The distractors and the airliner cost points. A transport with life 20 survives a power of
    // 10 and posts nothing. Types 160 to 162 give a gun in place of points, along with the
    // interval from the rules.
    const Case cases[] = {
        {OBJ_WOLF, 0, 10, 100, 0, 0, true},
        {OBJ_PEACOCK_CHICKEN, 0, 10, -200, 0, 0, true},
        {OBJ_MAGPIE_PIG, 0, 10, -200, 0, 0, true},
        {OBJ_PIG_GLIDER, 0, 10, -200, 0, 0, true},
        {OBJ_TRANSPORT, 20, 10, 0, 0, 0, false},  // not destroyed yet
        {OBJ_HELICOPTER, 10, 10, 300, 0, 0, true},  // destroyed: state 3 as well
        {OBJ_AIRLINER, 5, 10, -200, 0, 0, true},
        {160, 0, 10, 0, GUN_RAPID, 100, true},
        {161, 0, 10, 0, GUN_SCATTER, 50, true},
        {162, 0, 10, 0, GUN_EXPLOSIVE, 400, true},
    };
    for (const Case& c : cases) {
        CSRObject* object = Add(c.type, Y3DVector3(0, 0, 0), 1.0f, c.life);
        m_scene.OnHit(object, c.power);
        // Draining after each hit keeps the messages of one case out of the next.
        std::vector<GameMsgRecord> got = Messages();
        if (c.score) {
            ASSERT_EQ(got.size(), 1u) << c.type;
            EXPECT_EQ(got[0].id, GM_ADD_SCORE);
            EXPECT_EQ(got[0].param1, c.score);
        } else if (c.gun) {
            ASSERT_EQ(got.size(), 1u) << c.type;
            EXPECT_EQ(got[0].id, GM_SELECT_GUN);
            EXPECT_EQ(got[0].param1, c.gun);
            EXPECT_EQ(got[0].param2, c.interval);
        } else {
            EXPECT_TRUE(got.empty()) << c.type;
        }
        EXPECT_EQ(object->m_nState == SROBJECT_STATE_HIT, c.hitState) << c.type;
    }
    EXPECT_EQ(m_scene.m_nWolvesHit, 1);
    EXPECT_EQ(m_scene.m_nPeacockChickensHit, 1);
    EXPECT_EQ(m_scene.m_nMagpiePigsHit, 1);
    EXPECT_EQ(m_scene.m_nPigGlidersHit, 1);
    // Only the helicopter counts here: the transport survived, and the airliner has counters of
    // its own.
    EXPECT_EQ(m_scene.m_nEnemyDestroyed, 1);
    EXPECT_EQ(m_scene.m_nAirlinersHit, 1);
    EXPECT_EQ(m_scene.m_nAirlinersDestroyed, 1);
}

// Aircraft fly on the scripted clock: 20 ms frames, the gun post at the origin.
class PlaneTest : public ObjectsTest {
protected:
    CSRPlane* Plane(int type, Y3DVector3 position, Y3DVector3 velocity)
    {
        // The distance to the gun post is measured from the world's player, so it must be set
        // before the first tick.
        m_world.m_pPlayer = &m_player;
        Y3DVector3 post(0, 5, 0);
        m_player.SetPos(&post);
        // The cast holds only for the three aircraft types, for which Add creates a CSRPlane.
        CSRPlane* plane = static_cast<CSRPlane*>(Add(type, position, 1.0f, 30));
        plane->SetVelocity(&velocity);
        plane->SetState(PLANE_APPROACH);
        return plane;
    }
    void Step(CSRPlane* plane)
    {
        // The clock moves by the same 20 ms as a frame, so flight and timers stay in step: 50
        // units per second make one unit per call.
        g_nScriptedMs += 20;
        plane->Tick();
    }
    void TearDown() override
    {
        // Cleared first, since the player is destroyed before the world that points to it.
        m_world.m_pPlayer = nullptr;
        ObjectsTest::TearDown();
    }
};

// One unit per frame makes the limits visible as strict ones. At 150 the plane still approaches
// and at 149 it is over the post; it leaves at -151, not -150, and is gone at -451.
TEST_F(PlaneTest, StraightFlightChangesStateAt150And450)
{
    for (int type : {OBJ_TRANSPORT, OBJ_HELICOPTER, OBJ_AIRLINER}) {
        CSRPlane* plane = Plane(type, Y3DVector3(500, 100, 0), Y3DVector3(-50, 0, 0));
        float overAt = 0, leaveAt = 0, goneAt = 0;
        int previous = plane->m_nState;
        for (int i = 0; i < 2000 && !plane->m_bDead; i++) {
            Step(plane);
            EXPECT_NEAR(plane->m_vPosition.z, 0.0f, 1e-4f);
            // The drop flag must be on in exactly the frames spent over the post, so it is
            // compared after each step and not only when the state changes.
            EXPECT_EQ(plane->m_bDrop, plane->m_nState == PLANE_OVER_POST);
            if (plane->m_nState != previous) {
                if (plane->m_nState == PLANE_OVER_POST)
                    overAt = plane->m_vPosition.x;
                if (plane->m_nState == PLANE_LEAVING)
                    leaveAt = plane->m_vPosition.x;
                previous = plane->m_nState;
            }
            if (plane->m_bDead)
                goneAt = plane->m_vPosition.x;
        }
        EXPECT_TRUE(plane->m_bDead) << type;
        EXPECT_NEAR(overAt, 149.0f, 0.01f) << type;
        EXPECT_NEAR(leaveAt, -151.0f, 0.01f) << type;
        EXPECT_NEAR(goneAt, -451.0f, 0.01f) << type;
        EXPECT_NEAR(VecMagnitude(plane->m_vVelocity), 50.0f, 1e-3f);
    }
}

TEST_F(PlaneTest, FarAndMovingAwayBeforeTheGunPostIsGone)
{
    struct Case {
        Y3DVector3 position, velocity;
        int ticks;       // frames flown
        bool dead;
    };
    // In the first case the distance passes 600 once x is beyond about -566, some 1066 frames in.
    // The last plane ends about 453 out: the limit of 450 does not apply to a plane that never was
    // over the post.
    const Case cases[] = {
        // Offset 200 sideways: never within 150; gone once 600 out and moving away.
        {Y3DVector3(500, 100, 200), Y3DVector3(-50, 0, 0), 1100, true},
        // Far out but still approaching: kept.
        {Y3DVector3(800, 100, 0), Y3DVector3(-50, 0, 0), 100, false},
        // Moving away but within 600: kept for now.
        {Y3DVector3(300, 100, 300), Y3DVector3(50, 0, 0), 40, false},
    };
    for (const Case& c : cases) {
        CSRPlane* plane = Plane(OBJ_TRANSPORT, c.position, c.velocity);
        for (int i = 0; i < c.ticks && !plane->m_bDead; i++) {
            Step(plane);
            EXPECT_FALSE(plane->m_bDrop);
        }
        EXPECT_EQ(plane->m_bDead, c.dead) << c.position.x;
        // Even the plane that is gone keeps this state, as it never came within 150 units.
        EXPECT_EQ(plane->m_nState, PLANE_APPROACH);
        if (c.dead) {
            EXPECT_GT(plane->HorizontalDistanceToGunPost(), 600.0f);
        }
    }
}

TEST_F(PlaneTest, AirlinerDropsOneBoxOverTheGunPostOrWhenLeaving)
{
    struct Case {
        float speed;
        bool shotFirst;  // shot down while approaching
        int boxes;
        bool whileOver;  // dropped between 1 and 3 s after reaching the gun post
    };
    const Case cases[] = {
        {20.0f, false, 1, true},    // 15 s over the gun post
        {400.0f, false, 1, false},  // 0.75 s over the gun post: dropped on leaving
        {50.0f, true, 0, false},
    };
    for (const Case& c : cases) {
        CSRPlane* plane = Plane(OBJ_AIRLINER, Y3DVector3(400, 100, 0),
                                Y3DVector3(-c.speed, 0, 0));
        plane->m_bExplodes = true;
        // Damage equal to the life destroys the plane before it arrives, so no box may follow.
        if (c.shotFirst) {
            EXPECT_TRUE(plane->ApplyDamage(30));
        }
        int boxes = 0;
        // A negative value means that the post was not reached yet. Only the first frame over it
        // is recorded.
        int32_t overSince = -1;
        for (int i = 0; i < 3000 && !plane->m_bDead; i++) {
            Step(plane);
            if (plane->m_nState == PLANE_OVER_POST && overSince < 0)
                overSince = g_nScriptedMs;
            if (plane->m_bDropBox) {
                boxes++;
                // The flag is a request that stays set until it is taken back, so it is cleared
                // here for one box not to be counted twice.
                plane->m_bDropBox = false;
                int32_t after = g_nScriptedMs - overSince;
                EXPECT_EQ(plane->m_nState == PLANE_OVER_POST, c.whileOver);
                if (c.whileOver) {
                    EXPECT_GE(after, plane->m_nBoxDelay);
                    // The delay can run out within a frame, so the box appears less than one frame
                    // of 20 ms late.
                    EXPECT_LT(after, plane->m_nBoxDelay + 20);
                    EXPECT_GE(plane->m_nBoxDelay, 1000);
                    EXPECT_LE(plane->m_nBoxDelay, 3000);
                }
            }
        }
        EXPECT_TRUE(plane->m_bDead);
        EXPECT_EQ(boxes, c.boxes) << c.speed;
    }
}

TEST_F(PlaneTest, DestroyedAircraftFallsOrExplodesThenIsRemoved)
{
    for (bool explodes : {false, true}) {
        // At x = 100 the plane is already within 150 units, so a single step takes it over the
        // post.
        CSRPlane* plane = Plane(OBJ_TRANSPORT, Y3DVector3(100, 50, 0), Y3DVector3(-50, 0, 0));
        plane->m_bExplodes = explodes;
        Step(plane);
        ASSERT_EQ(plane->m_nState, PLANE_OVER_POST);
        // Two hits survive, the third destroys, a fourth changes nothing.
        EXPECT_FALSE(plane->ApplyDamage(10));
        EXPECT_FALSE(plane->ApplyDamage(10));
        int bullets = m_scene.m_BulletList.GetCount();
        // True is returned only by the hit that uses up the life of 30. The hit after it gives
        // false, so a wreck cannot be scored twice.
        EXPECT_TRUE(plane->ApplyDamage(10));
        EXPECT_FALSE(plane->ApplyDamage(10));
        EXPECT_EQ(plane->m_nState, PLANE_DESTROYED);
        EXPECT_FALSE(plane->m_bDrop);
        EXPECT_FALSE(plane->IsActive());
        if (explodes) {
            // An exploding plane leaves no wreck bullet and is crashed at the next tick. A falling
            // one adds a wreck that accompanies it down.
            EXPECT_EQ(m_scene.m_BulletList.GetCount(), bullets);
            Step(plane);
            EXPECT_EQ(plane->m_nState, PLANE_CRASHED);
        } else {
            ASSERT_EQ(m_scene.m_BulletList.GetCount(), bullets + 1);
            EXPECT_EQ(LastBullet()->m_nType, BULLET_WRECK);
            EXPECT_FLOAT_EQ(LastBullet()->m_vHalfExtents.x, 2.0f);
            int falls = 0;
            while (plane->m_nState == PLANE_DESTROYED && falls < 1000) {
                Step(plane);
                falls++;
                EXPECT_FALSE(plane->m_bDrop);
            }
            // 50 units at g = 20 take about 2.2 s.
            EXPECT_NEAR(falls * 0.02f, std::sqrt(2.0f * 50.0f / 20.0f), 0.05f);
            EXPECT_LT(plane->m_vVelocity.y, 0.0f);
            EXPECT_EQ(plane->m_nState, PLANE_CRASHED);
            // Reaching the ground adds a further bullet with a wider box, 10 units against the
            // wreck's 2.
            EXPECT_EQ(LastBullet()->m_nType, BULLET_CRASH);
            EXPECT_FLOAT_EQ(LastBullet()->m_vHalfExtents.x, 10.0f);
        }
        int32_t crashed = g_nScriptedMs;
        while (!plane->m_bDead && g_nScriptedMs < crashed + 5000)
            Step(plane);
        // Exact only because the crash time is a whole number of 20 ms frames.
        EXPECT_EQ(g_nScriptedMs - crashed, PLANE_CRASH_MS) << explodes;
    }
}

class WolfTest : public ObjectsTest {
protected:
    CSRWolf* Drop(float height, float fallSpeed = 20.0f, int delay = 1000)
    {
        // Built here and not with Add, which would make a plain object without a wolf's states.
        CSRWolf* wolf = new CSRWolf(OBJ_WOLF);
        Y3DVector3 position(30, height, 40), velocity(0, -fallSpeed, 0);
        wolf->SetVelocity(&velocity);
        wolf->m_vHitExtents = Y3DVector3(1, 1, 1);
        wolf->m_nParachuteDelay = delay;
        wolf->m_fParachuteSpeed = 5.0f;
        AddToScene(m_scene, wolf, position);
        // Nothing else here counts the wolf as being in the air, and landing or being shot lowers
        // the count.
        m_scene.m_nWolvesInAir++;
        wolf->SetState(WOLF_FREE_FALL);
        return wolf;
    }
    // Ticks until the state changes; the time it took in ms.
    int32_t RunState(CSRWolf* wolf, int limit = 100000)
    {
        int state = wolf->m_nState;
        int32_t start = g_nScriptedMs;
        // Also ends when the wolf is removed or the limit passes. A result equal to the limit
        // means that the state held all that time.
        while (wolf->m_nState == state && !wolf->m_bDead && g_nScriptedMs < start + limit) {
            g_nScriptedMs += 20;
            wolf->Tick();
        }
        return g_nScriptedMs - start;
    }
};

TEST_F(WolfTest, ParachuteOpensAfterItsDelayOrNearTheGroundAndLands)
{
    struct Case {
        float height;
        int delay;
        int32_t openAfter;
    };
    // At 20 units per second a frame covers 0.4 units. From height 30 the 15 units down to the
    // opening height take 37.5 frames, so the parachute opens in the 38th, at 760 ms.
    const Case cases[] = {
        {100.0f, 1000, 1000},  // by the delay, at 80 units
        {10.0f, 1000, 20},     // below 15 units: at once
        {30.0f, 3000, 760},    // at 15 units before the delay
    };
    int landed = 0;
    for (const Case& c : cases) {
        CSRWolf* wolf = Drop(c.height, 20.0f, c.delay);
        EXPECT_EQ(wolf->m_nPendingAction, 7);
        EXPECT_NEAR(wolf->m_fFreeFallSpeed, 20.0f, 1e-4f);
        EXPECT_EQ(RunState(wolf), c.openAfter) << c.height;
        ASSERT_EQ(wolf->m_nState, WOLF_PARACHUTE);
        EXPECT_EQ(wolf->m_nPendingAction, 1);
        EXPECT_FLOAT_EQ(wolf->m_vVelocity.y, -5.0f);
        float openedAt = wolf->m_vPosition.y;
        int32_t floated = RunState(wolf);
        EXPECT_EQ(wolf->m_nState, WOLF_LANDED);
        // The first wolf opens at 80 units and sinks at 5 per second, which takes 16 seconds. The
        // tolerance allows for a frame at the end.
        EXPECT_NEAR(floated / 1000.0f, openedAt / 5.0f, 0.03f);
        EXPECT_TRUE(wolf->m_bLanded);
        EXPECT_EQ(wolf->m_nPendingAction, 2);
        landed++;
        EXPECT_EQ(m_scene.m_nLandedWolves, landed);
        EXPECT_EQ(m_scene.m_nWolvesInAir, 0);
        // A landed wolf stays.
        EXPECT_EQ(RunState(wolf, 20000), 20000);
        EXPECT_FALSE(wolf->m_bDead);
    }
    // Shooting a landed wolf lowers the count, scores, and keeps its landing action.
    CSRWolf* wolf = static_cast<CSRWolf*>(m_scene.m_ObjectList.First()->m_pData);
    // Takes the pending landing action, so the zero checked below shows that the hit and the death
    // queued no other one.
    wolf->PlayAction();
    m_scene.OnHit(wolf, 10);
    EXPECT_EQ(m_scene.m_nLandedWolves, landed - 1);
    std::vector<GameMsgRecord> got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, 100);
    EXPECT_FALSE(wolf->IsActive());
    EXPECT_EQ(wolf->m_nDeathKind, WOLF_DEATH_NONE);
    RunState(wolf);
    EXPECT_EQ(wolf->m_nState, WOLF_DEAD);
    EXPECT_EQ(wolf->m_nPendingAction, 0);
    EXPECT_EQ(RunState(wolf), WOLF_LYING_MS);
    EXPECT_TRUE(wolf->m_bDead);
}

TEST_F(WolfTest, ShotWolvesFallLieAndAreRemoved)
{
    // In free fall always shot dead; under the parachute either kind, about evenly.
    int parachuteShot = 0;
    // Half of the wolves are shot in free fall and half under the parachute, which gives 100
    // samples for the share of the two death kinds.
    const int drops = 200;
    for (int i = 0; i < drops; i++) {
        bool underParachute = i % 2 == 1;
        // A delay of 0 opens the parachute at the first tick. With 5000 ms the other wolves are
        // still in free fall when they are hit.
        CSRWolf* wolf = Drop(100.0f, 20.0f, underParachute ? 0 : 5000);
        if (underParachute) {
            RunState(wolf);
            ASSERT_EQ(wolf->m_nState, WOLF_PARACHUTE);
        }
        m_scene.OnHit(wolf, 10);
        EXPECT_EQ(wolf->m_nState, WOLF_HIT);
        // A hit brings back the full falling speed, also for a wolf that was sinking at 5 under
        // its parachute.
        EXPECT_FLOAT_EQ(wolf->m_vVelocity.y, -20.0f);
        int kind = wolf->m_nDeathKind;
        if (!underParachute) {
            EXPECT_EQ(kind, WOLF_DEATH_SHOT);
        }
        parachuteShot += kind == WOLF_DEATH_PARACHUTE;
        EXPECT_EQ(wolf->m_nPendingAction, kind == WOLF_DEATH_SHOT ? 3 : 5);
        RunState(wolf);
        EXPECT_EQ(wolf->m_nState, WOLF_DEAD);
        EXPECT_EQ(wolf->m_nPendingAction, kind == WOLF_DEATH_SHOT ? 4 : 6);
        float lying = wolf->m_vPosition.y;
        EXPECT_EQ(RunState(wolf), WOLF_LYING_MS);
        // The body sinks at 0.3 units per second while it lies, for 249 frames of 20 ms, or 4.98
        // seconds.
        EXPECT_NEAR(lying - wolf->m_vPosition.y, 0.3f * 4.98f, 0.01f);
        EXPECT_FALSE(wolf->m_bLanded);
        m_scene.RemoveObject(wolf);
    }
    EXPECT_EQ(m_scene.m_nWolvesInAir, 0);
    EXPECT_EQ(m_scene.m_nLandedWolves, 0);
    // Between 35 and 65 of the 100 must be of the parachute kind, a wide band around an even
    // split.
    EXPECT_GT(parachuteShot, drops / 2 * 35 / 100);
    EXPECT_LT(parachuteShot, drops / 2 * 65 / 100);
}

TEST(ScoreTextureTest, PicturesOnlyForTheirScores)
{
    // A null name means that there is no picture, as for the penalty of -200 used elsewhere in
    // these tests.
    const std::pair<int, const char*> cases[] = {
        {100, "100.tga"}, {200, "200.tga"}, {300, "300.tga"}, {400, "400.tga"},
        {-400, "-400.tga"}, {-200, nullptr}, {0, nullptr}, {500, nullptr}, {-100, nullptr},
    };
    for (const auto& c : cases) {
        char name[16] = "";
        EXPECT_EQ(ScoreTextureName(c.first, name, (int)sizeof(name)), c.second != nullptr);
        if (c.second) {
            EXPECT_STREQ(name, c.second);
        }
    }
}

class PuppyTest : public ObjectsTest {
protected:
    CSRPuppy* Launch(int type, Y3DVector3 position)
    {
        CSRPuppy* puppy = new CSRPuppy(type);
        puppy->m_vHitExtents = Y3DVector3(1, 1, 1);
        AddToScene(m_scene, puppy, position);
        puppy->SetState(PUPPY_TAKE_OFF);
        return puppy;
    }
    // Takes the state to wait in from the caller. If the puppy is already in another state it
    // returns 0 at once, so a missed change shows up in the time.
    int32_t Run(CSRPuppy* puppy, int state, int limit = 100000)
    {
        int32_t start = g_nScriptedMs;
        while (puppy->m_nState == state && !puppy->m_bDead && g_nScriptedMs < start + limit) {
            g_nScriptedMs += 20;
            puppy->Tick();
        }
        return g_nScriptedMs - start;
    }
};

TEST_F(PuppyTest, FliesSixToTenSecondsThenLeavesAndIsRemoved)
{
    for (int type : {OBJ_PEACOCK_CHICKEN, OBJ_MAGPIE_PIG, OBJ_PIG_GLIDER}) {
        CSRPuppy* puppy = Launch(type, Y3DVector3(20, 15, 0));
        // The centre is placed 20 units beside the start, so a puppy that circles it stays near
        // the gun post while it flies.
        puppy->m_vGlideCentre = Y3DVector3(0, 15, 0);
        g_nScriptedMs += 20;
        puppy->Tick();
        ASSERT_EQ(puppy->m_nState, PUPPY_FLYING);
        // The first 20 ms are the frame that ended the take-off, which already counts towards the
        // flight time.
        int32_t flown = 20 + Run(puppy, PUPPY_FLYING);
        EXPECT_EQ(puppy->m_nState, PUPPY_LEAVING) << type;
        EXPECT_GE(flown, 6000);
        // The longest flight is 10 seconds, plus the one frame in which its end is noticed.
        EXPECT_LE(flown, 10020);
        EXPECT_GE(flown, puppy->m_nFlightTime);
        EXPECT_LT(flown, puppy->m_nFlightTime + 20);
        EXPECT_FLOAT_EQ(puppy->m_vVelocity.y, 0.0f);
        EXPECT_NEAR(VecMagnitude(puppy->m_vVelocity), 1.2f * puppy->m_fMaxSpeed, 1e-4f);
        Run(puppy, PUPPY_LEAVING);
        EXPECT_TRUE(puppy->m_bDead);
        EXPECT_GE(puppy->HorizontalDistanceToGunPost(), 100.0f);
        // It is removed in the first frame beyond 100 units, and one frame moves it by much less
        // than a unit.
        EXPECT_LT(puppy->HorizontalDistanceToGunPost(), 101.0f);
        m_scene.RemoveObject(puppy);
    }
}

// Below its kind's height band a distractor climbs and above it descends, every time a leg
// ends there.
TEST_F(PuppyTest, ClimbsBelowItsHeightBandAndDescendsAboveIt)
{
    struct Band {
        int type;
        float low, high;
    };
    const Band bands[] = {
        {OBJ_PEACOCK_CHICKEN, 8.0f, 20.0f},
        {OBJ_MAGPIE_PIG, 8.0f, 20.0f},
        {OBJ_PIG_GLIDER, 10.0f, 30.0f},
    };
    for (const Band& b : bands) {
        CSRPuppy* puppy = Launch(b.type, Y3DVector3(20, 15, 0));
        puppy->m_vGlideCentre = Y3DVector3(0, 15, 0);
        g_nScriptedMs += 20;
        puppy->Tick();
        ASSERT_EQ(puppy->m_nState, PUPPY_FLYING);
        // Far longer than the test, so the puppy cannot start to leave, which would make its
        // flight level.
        puppy->m_nFlightTime = 1000000;
        for (int i = 0; i < 20; i++) {
            // Places the puppy one unit outside its band, at 7 and 21 for the first kind. The 20
            // rounds keep a direction chosen by chance from passing as the rule.
            for (float y : {b.low - 1.0f, b.high + 1.0f}) {
                Y3DVector3 at(20, y, 0);
                puppy->SetPos(&at);
                g_nScriptedMs += 20;
                puppy->Tick();
                if (y < b.low)
                    EXPECT_GT(puppy->m_vVelocity.y, 0.0f) << b.type << " at " << y;
                else
                    EXPECT_LT(puppy->m_vVelocity.y, 0.0f) << b.type << " at " << y;
            }
        }
        m_scene.RemoveObject(puppy);
    }
}

TEST_F(PuppyTest, ShotFallsLiesFiveSecondsAndScoresThePenalty)
{
    CSRPuppy* puppy = Launch(OBJ_MAGPIE_PIG, Y3DVector3(10, 12, 10));
    // It is shot while still taking off, so a hit must work before the flight has begun.
    m_scene.OnHit(puppy, 10);
    EXPECT_EQ(puppy->m_nState, PUPPY_HIT);
    EXPECT_FALSE(puppy->IsActive());
    EXPECT_EQ(puppy->m_nPendingAction, 2);
    EXPECT_EQ(m_scene.m_nMagpiePigsHit, 1);
    int32_t fell = Run(puppy, PUPPY_HIT);
    EXPECT_NEAR(fell / 1000.0f, 1.2f, 0.021f);  // 12 units at 10 per second
    EXPECT_EQ(puppy->m_nState, PUPPY_LYING);
    EXPECT_EQ(puppy->m_nPendingAction, 3);
    float lying = puppy->m_vPosition.y;
    EXPECT_EQ(Run(puppy, PUPPY_LYING), PUPPY_LYING_MS);
    EXPECT_TRUE(puppy->m_bDead);
    // Sinks while it lies exactly as a shot wolf does.
    EXPECT_NEAR(lying - puppy->m_vPosition.y, 0.3f * 4.98f, 0.01f);
}

TEST_F(PuppyTest, PigGliderCirclesItsCentreAndKeepsItsHeadingInAZeroFrame)
{
    CSRPuppy* glider = Launch(OBJ_PIG_GLIDER, Y3DVector3(30, 20, 0));
    glider->m_vGlideCentre = Y3DVector3(0, 20, 0);
    glider->m_bClockwise = true;
    g_nScriptedMs += 20;
    glider->Tick();
    Y3DVector3 velocity(0, 0, 3);  // horizontal speed 3, level
    glider->SetVelocity(&velocity);
    // Both times are raised so that neither a new leg nor the end of the flight changes the course
    // during the checks.
    glider->m_nLegTime = 100000;
    glider->m_nFlightTime = 100000;
    // A frame of 0 ms: no turn, the horizontal direction holds.
    m_game.m_nFrameTime = 0;
    // The clock moves on although the frame has no length, so a tick still runs with an elapsed
    // frame time of zero.
    g_nScriptedMs += 1;
    glider->Tick();
    EXPECT_NEAR(glider->m_vVelocity.z, 3.0f, 1e-4f);
    EXPECT_NEAR(glider->m_vVelocity.x, 0.0f, 1e-4f);
    m_game.m_nFrameTime = 20;
    for (int i = 0; i < 50; i++) {
        g_nScriptedMs += 20;
        glider->Tick();
    }
    // 0.3 radians per second about the centre, at radius 30.
    float angle = std::atan2(glider->m_vPosition.z, glider->m_vPosition.x);
    // The glider starts on the +x axis at angle 0, and 50 frames of 20 ms make one second.
    // Clockwise here means from +x towards +z, so the angle grows.
    EXPECT_NEAR(angle, 0.3f, 1e-3f);
    EXPECT_NEAR(std::hypot(glider->m_vPosition.x, glider->m_vPosition.z), 30.0f, 1e-2f);
    EXPECT_NEAR(glider->m_vPosition.y, 20.0f, 1e-4f);
    // Leaving after a zero frame still has its full speed.
    m_game.m_nFrameTime = 0;
    g_nScriptedMs += 1;
    glider->Tick();
    glider->SetState(PUPPY_LEAVING);
    EXPECT_NEAR(VecMagnitude(glider->m_vVelocity), 1.2f * 4.0f, 1e-4f);
}

}  // namespace

namespace {

TEST(HudTest, RadarMarkBlipsAndSight)
{
    // The angle is in degrees, with +z at 0 and +x at 90. The height of the direction vector plays
    // no part.
    EXPECT_EQ(RadarMarkAngle(Y3DVector3(0, 0, 1)), 0);
    EXPECT_EQ(RadarMarkAngle(Y3DVector3(1, -0.5f, 0)), 90);
    EXPECT_EQ(RadarMarkAngle(Y3DVector3(0, 0.3f, -1)), 180);
    struct Blip {
        Y3DVector3 object;
        int dx, dy;
    };
    const Y3DVector3 post(0, 5, 0);
    // The radar shows 0.2 pixels per unit: 100 units give 20 and 150 give 30. At 300 units it
    // would be 60, but the blip is held at the rim of 40. An object at the post itself has no
    // direction and must still give zero.
    const Blip blips[] = {
        {Y3DVector3(100, 5, 0), 20, 0},     // straight along +x
        {Y3DVector3(300, 5, 0), 40, 0},     // on the rim
        {Y3DVector3(0, 5, 150), 0, -30},    // +z is up on the radar
        {Y3DVector3(0, 105, 1), 0, 0},      // high above the post: near the centre
        {post, 0, 0},
    };
    for (const Blip& b : blips) {
        // Starts at -1, so an offset that is never written cannot pass for a zero.
        int dx = -1, dy = -1;
        RadarBlipOffset(post, b.object, &dx, &dy);
        EXPECT_EQ(dx, b.dx) << b.object.x << " " << b.object.z;
        EXPECT_EQ(dy, b.dy) << b.object.x << " " << b.object.z;
    }
    // Image 2 is used when the first argument is false or the ammunition is 0. A count of -1 is
    // unlimited and shows the gun's own sight, and an unknown gun gives -1.
    EXPECT_EQ(SightImage(false, -1, GUN_RAPID), 2);
    EXPECT_EQ(SightImage(true, 0, GUN_RAPID), 2);
    EXPECT_EQ(SightImage(true, -1, GUN_RAPID), 14);
    EXPECT_EQ(SightImage(true, 3, GUN_SCATTER), 15);
    EXPECT_EQ(SightImage(true, 3, GUN_EXPLOSIVE), 16);
    EXPECT_EQ(SightImage(true, 3, 7), -1);
}

}  // namespace
