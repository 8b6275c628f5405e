// Spawning on a no-render engine with stand-in models, a reset generator and a scripted clock;
// the gun's flash on an engine that draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>

#include "framework/CCommonGame.h"
#include "framework/CModelObject.h"
#include "framework/CMsgQueue.h"
#include "framework/GameUtil.h"
#include "base/tests/TestUtil.h"
#include "framework/tests/AppTestUtil.h"
#include "game/CSRAI.h"
#include "game/CSRBullet.h"
#include "game/CSRGame.h"
#include "game/CSRGift.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRPuppy.h"
#include "game/CSRScene.h"
#include "game/CSRWolf.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "game/tests/SceneTestUtil.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

namespace {

// Writes a file under the program folder ("Models/a.mod"), making its folder.
bool WriteProgramFile(const std::string& path, const std::string& text)
{
    // GetModuleDirectory hands back a path that ends in a separator, since the file's path is
    // added to it with nothing between.
    char dir[MAX_PATH];
    if (!GetModuleDirectory(dir, sizeof(dir)))
        return false;
    std::string folder = dir;
    // fopen gets a copy with forward slashes, while CreateDirectory below gets the folder in its
    // Windows form.
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // Just one folder is made, so its parent must exist already. The result is ignored because the
    // folder is usually there from an earlier call, and a real failure shows when fopen fails.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        CreateDirectory((std::string(dir) + path.substr(0, slash)).c_str(), nullptr);
    FILE* f = fopen((folder + path).c_str(), "wb");
    if (!f)
        return false;
    // fputs stops at the first zero byte, so this is for text alone. fclose stands left of the &&
    // so that the file is closed after a failed write too, and a failure to flush also counts.
    bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok;
}

// The names are spelled as bytes so that they do not depend on the encoding of this source. A hex
// escape swallows any hex digits after it, so a plain letter from a to f must not follow one
// directly; here a dot, an underscore or the next escape ends each.
const char* const kModels[] = {
    "\xBF\xD7\xC8\xB8\xBC\xA6.mod",
    "\xCF\xB2\xC8\xB5\xD6\xED.mod",
    "\xD6\xED\xBB\xAC\xCF\xE8\xBB\xFA.mod",
    "\xC9\xA1\xB1\xF8\xC0\xC7.mod",
    "\xBF\xD5\xBD\xB5\xC9\xA1\xB1\xF8\xD3\xC3\xB7\xC9\xBB\xFA.mod",
    "\xD6\xB1\xC9\xFD\xBB\xFA.mod",
    "\xC3\xF1\xBA\xBD\xB7\xC9\xBB\xFA.mod",
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xC6\xD5\xCD\xA8\xB5\xAF.mod",
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xCB\xD9\xC9\xE4\xB5\xAF.mod",
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xBF\xAA\xBB\xF0\xB5\xAF.mod",
    "\xB4\xA5\xB5\xD8\xB1\xAC\xD5\xA8\xB8\xA8\xD6\xFA\xCE\xEF\xCC\xE5.mod",
    "\xC5\xDA\xB5\xAF.mod",  // the shell
};

// Two games work together here: m_engineGame is fully initialised and lends its engine to the
// scene, while m_game is never initialised and gives the scene its clock and frame time. Tests
// fill in other pointers of m_game when they need them.
class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptedClock();  // before the game's timer takes its base
        SrD3DSetVSync(false);
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
        GameInitParams params = {nullptr, "SpawnTest.log", nullptr, 0, nullptr, 0};
        ASSERT_TRUE(m_engineGame.Init(&params));
        Y3DEngine* engine = m_engineGame.m_pY3DEngine;
        // When the engine made no model caches, the fixture lends it two of its own. m_ownCaches
        // remembers that, so that TearDown releases and unhooks only what was lent.
        if (!engine->m_pY3DModelMan) {
            ASSERT_TRUE(m_frames.Init(m_engineGame.m_pY3DDevice));
            ASSERT_TRUE(m_models.Init(m_engineGame.m_pY3DDevice));
            engine->m_pY3DMoxMan = &m_frames;
            engine->m_pY3DModelMan = &m_models;
            m_ownCaches = true;
        }
        // An empty model is enough for spawning: the file has to load under its name, but no
        // frame, child or action of it is used.
        for (const char* name : kModels)
            ASSERT_TRUE(WriteProgramFile(std::string("Models/") + name,
                                         "MODEL: m\n{\nCHILDFRAME: 0\nCHILDMODEL: 0\nACTIONS: 0\n"
                                         "GROUPACTIONS: 0\n}\n"));
        // A fixed seed gives the same draws on each run, so checks such as "all three kinds turned
        // up" do not depend on luck.
        srand(7);
        ASSERT_TRUE(m_queue.Init());
        m_world.m_pQueue = &m_queue;
        m_world.m_pPlayer = &m_player;
        Y3DVector3 post(0, 5, 0), dir3(0, 0, 1), up(0, 1, 0);
        m_player.SetPos(&post);
        m_player.SetDirAndUp(&dir3, &up);
        // This also sets the frame time to 20 ms and the start to 0, the figures that the expected
        // distances and times below rest on.
        InitBareScene(m_scene, m_game, m_world);
        m_scene.m_pEngine = engine;
        // The three lives differ so that a test can tell from an aircraft's life that it got the
        // one of its own kind.
        LevelParams& level = m_scene.m_Level;
        level.nTransportLife = 30;
        level.nHelicopterLife = 20;
        level.nAirlinerLife = 10;
        level.nWolvesAtOnce = 3;
        level.nAircraftAtOnce = 2;
        level.fAircraftSpeed = 50.0f;
        level.fParachuteFallSpeed = 4.0f;
        level.fFreeFallSpeed = 15.0f;
        level.nAircraftInterval = 1000;
        level.nParachuteTime = 3000;
        level.nBonusTransports = 12;
        // The scene counts with its own copy of the interval. The bonus test changes only this one
        // and leaves the level's at 1000.
        m_scene.m_nAircraftInterval = 1000;
    }
    void TearDown() override
    {
        // Objects go first, while the engine and the model caches that they loaded from still
        // exist.
        ReleaseBareScene(m_scene);
        m_scene.m_pEngine = nullptr;
        m_queue.Release();
        RemoveScriptedClock();
        // The fixture is torn down even when an assertion in SetUp failed, so the engine may be
        // null here.
        Y3DEngine* engine = m_engineGame.m_pY3DEngine;
        if (m_ownCaches && engine) {
            m_models.Release();
            m_frames.Release();
            // The caches are members of the fixture, so the engine must not keep pointers to them
            // when its game is released below.
            engine->m_pY3DModelMan = nullptr;
            engine->m_pY3DMoxMan = nullptr;
        }
        m_engineGame.Release();
    }
    // Spawning at each frame up to the given time.
    void RunSpawn(int64_t until)
    {
        // The clock moves before the tick, so the last tick falls exactly on a time that is a
        // multiple of 20: after RunSpawn(3980), RunSpawn(4000) makes a single tick. Only spawning
        // runs; the objects are not ticked, so they keep their place and state unless a test
        // changes them.
        while (m_scene.Now() < until) {
            g_nScriptedMs += 20;
            m_scene.TickSpawn();
        }
    }
    int Count(int type)
    {
        int n = 0;
        // End() is a sentinel behind the last node, not a node with data. That is why the tests
        // reach the newest object through End()->m_pPrev.
        for (YLinkedListNode* node = m_scene.m_ObjectList.First();
             node && node != m_scene.m_ObjectList.End(); node = node->m_pNext)
            n += ((CSRObject*)node->m_pData)->m_nTypeId == type;
        return n;
    }

    WindowedGame m_engineGame;
    Y3DMoxMan m_frames;
    Y3DModelMan m_models;
    bool m_ownCaches = false;
    CSRGame m_game;
    CMsgQueue m_queue;
    CSRWorld m_world;
    CSRScene m_scene;
    CSRPlayer m_player{OBJ_PLAYER};
};

// FormationPosition is called without a scene, so this needs neither the engine nor the fixture.
TEST(FormationTest, LineAndVeeOffsets)
{
    Y3DVector3 start(500, 0, 0), h(-1, 0, 0);  // side (0, 0, 1)
    struct Case {
        int shape, index;
        Y3DVector3 expected;
    };
    // In shape 0 place i lies 15 * i back and 15 * i to the side: place 3 is at x = 500 + 45, z =
    // 45. In shape 1 the places pair up in rows of (i + 1) / 2, odd ones on the positive side and
    // even ones on the negative: place 4 is in row 2, at x = 530, z = -30.
    const Case cases[] = {
        {0, 0, Y3DVector3(500, 0, 0)},   {0, 1, Y3DVector3(515, 0, 15)},
        {0, 3, Y3DVector3(545, 0, 45)},  {1, 0, Y3DVector3(500, 0, 0)},
        {1, 1, Y3DVector3(515, 0, 15)},  {1, 2, Y3DVector3(515, 0, -15)},
        {1, 3, Y3DVector3(530, 0, 30)},  {1, 4, Y3DVector3(530, 0, -30)},
    };
    for (const Case& c : cases) {
        Y3DVector3 p = CSRScene::FormationPosition(c.shape, start, h, c.index);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.shape << " " << c.index;
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.shape << " " << c.index;
    }
}

// A bullet hits an object on its model's named box, placed where the object is, and passes
// beside it.
TEST_F(SpawnTest, BulletsHitTheNamedBoxesOfTheModel)
{
    const char* identity = "\t\t[1, 0, 0, 0]\n\t\t[0, 1, 0, 0]\n\t\t[0, 0, 1, 0]\n"
                           "\t\t[0, 0, 0, 1]\n";
    // The box is given by its centre (0, 0, 1), its three axes and its half sizes (2, 1, 3). With
    // the object at (10, 50, 100) it spans x 8 to 12, y 49 to 51 and z 98 to 104.
    std::string mox = std::string("FRAME: hull\n{\nFRAMECOUNT: 1\n{\n\t(0):\n") + identity +
                      "}\nBOUNDINGBOXNUM: 1\n{\nhull\n(0, 0, 1)\n(1, 0, 0)\n(0, 1, 0)\n"
                      "(0, 0, 1)\n(2, 1, 3)\n}\nMESHCOUNT: 0\n{\n}\nCHILDCOUNT: 0\n{\n}\n}\n";
    const char* mod = "MODEL: boxed\n{\nCHILDFRAME: 1\n{\nboxed.mox\n}\nCHILDMODEL: 0\n"
                      "ACTIONS: 0\nGROUPACTIONS: 0\n}\n";
    ASSERT_TRUE(WriteProgramFile("Models/boxed.mox", mox));
    ASSERT_TRUE(WriteProgramFile("Models/boxed.mod", mod));
    CSRObject object(OBJ_TRANSPORT);
    ASSERT_TRUE(object.Init(m_scene.m_pEngine, "boxed.mod", false));
    ASSERT_NE(object.m_pModel, nullptr);
    Y3DVector3 at(10, 50, 100);
    object.SetPos(&at);
    // Nothing ticks the model here, so its frames are brought up to date by hand, and then the
    // bounds that are built on them.
    object.m_pModel->UpdateFrameTMs(0);
    object.m_pModel->UpdateModelAABB();

    struct Case {
        Y3DVector3 start, move;
        bool hit;
        // The part of the move done at first contact, when the bullet's front face meets the box:
        // from z = 80 that is (98 - 80 - 0.075) / 40, about 0.448. The bullet's own size counts
        // sideways too: at x = 11.9 it overlaps the box, at 12.2 its near side is at 12.125, just
        // past the edge at 12.
        float fraction;
    } cases[] = {
        {{10, 50, 80}, {0, 0, 40}, true, (101 - 3 - 80 - 0.075f) / 40},  // head on
        {{11.9f, 50, 80}, {0, 0, 40}, true, (101 - 3 - 80 - 0.075f) / 40},  // at the edge
        {{12.2f, 50, 80}, {0, 0, 40}, false, 1},  // beside the box
        {{10, 50, 80}, {0, 0, 10}, false, 1},     // short of it
        {{10, 80, 101}, {0, -60, 0}, true, (80 - 51 - 0.075f) / 60},  // from above
    };
    Y3DVector3 half(0.075f, 0.075f, 0.075f);
    for (const Case& c : cases) {
        float fraction = 1;
        Y3DVector3 point;
        bool hit = object.SweepBox(c.start, c.move, half, &fraction, &point);
        EXPECT_EQ(hit, c.hit) << c.start.x << " " << c.start.y << " " << c.start.z;
        // A wrong hit has been reported already; its fraction would only add a second, misleading
        // failure.
        if (hit && c.hit) {
            EXPECT_NEAR(fraction, c.fraction, 1e-3f) << c.start.x << " " << c.start.y;
        }
    }
    // The object is on the stack and was never added to the scene, so TearDown does not reach it.
    // It has to let go of its model while the caches are still there.
    object.Release();
}

// Shots carry a tracer effect and shells a model, both kept at the tracer point and handed
// back with the bullet; without the effect manager a shot flies without a look.
TEST_F(SpawnTest, BulletsCarryTheirLookAndHandItBack)
{
    // The bare game has no effect manager, so it borrows the one of the engine's game.
    m_game.m_pGFXMan = m_engineGame.m_pGFXMan;
    ASSERT_NE(m_game.m_pGFXMan, nullptr);
    Y3DVector3 pos(0, 5, 0), dir(0, 0, 1), vel(0, 0, 1000), ext(0.075f, 0.075f, 0.075f);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_RAPID, &pos, &vel, &ext, &pos, &dir));
    // New bullets join at the tail, so this is the one just added.
    CSRBullet* shot = (CSRBullet*)m_scene.m_BulletList.End()->m_pPrev->m_pData;
    EXPECT_NE(shot->m_pTracerFX, nullptr);
    EXPECT_EQ(shot->m_pShell, nullptr);

    ASSERT_TRUE(m_scene.AddBullet(BULLET_SHELL, &pos, &vel, &ext, &pos, &dir));
    CSRBullet* shell = (CSRBullet*)m_scene.m_BulletList.End()->m_pPrev->m_pData;
    EXPECT_EQ(shell->m_pTracerFX, nullptr);
    ASSERT_NE(shell->m_pShell, nullptr);
    shell->Tick();
    // 1000 a second over one frame of 20 ms is 20. The model and the tracer point must both have
    // moved with the bullet.
    EXPECT_NEAR(shell->m_pShell->m_vPosition.z, 20.0f, 1e-4f);
    EXPECT_NEAR(shell->m_vTracer.z, 20.0f, 1e-4f);

    m_scene.RemoveObject(shot);
    m_scene.RemoveObject(shell);
    EXPECT_EQ(m_scene.m_BulletList.GetCount(), 0);

    // The manager is taken away only after both bullets are gone, so none that holds an effect is
    // left without it.
    m_game.m_pGFXMan = nullptr;
    ASSERT_TRUE(m_scene.AddBullet(BULLET_SCATTER, &pos, &vel, &ext, &pos, &dir));
    shot = (CSRBullet*)m_scene.m_BulletList.End()->m_pPrev->m_pData;
    EXPECT_EQ(shot->m_pTracerFX, nullptr);
    shot->Tick();
    EXPECT_NEAR(shot->m_vPosition.z, 20.0f, 1e-4f);
}

// Preloading reads every model file that the level's objects load, also those that an object
// loads of its own, so that none is read from the package during play.
TEST_F(SpawnTest, PreloadReadsEveryModelTheObjectsLoad)
{
    Y3DEngine* engine = m_engineGame.m_pY3DEngine;
    // The engine is lent for the preload alone and taken back at once, so that the bare game keeps
    // no pointer to it.
    m_game.m_pY3DEngine = engine;
    m_game.PreloadResource();
    m_game.m_pY3DEngine = nullptr;
    // The cache holds one entry for a file however many objects use it. A model that the preload
    // missed would therefore raise the count by the end of the test.
    const int preloaded = engine->m_pY3DModelMan->GetCount();
    for (int type : {OBJ_WOLF, OBJ_PEACOCK_CHICKEN, OBJ_MAGPIE_PIG, OBJ_PIG_GLIDER, OBJ_TRANSPORT,
                     OBJ_HELICOPTER, OBJ_AIRLINER, 160, 161, 162})
        ASSERT_NE(m_scene.CreateObject(type), nullptr) << type;
    Y3DVector3 at(0, 50, 0), velocity(0, 0, 10), extents(1, 1, 1), ahead(0, 0, 1);
    ASSERT_TRUE(m_scene.AddBullet(BULLET_SHELL, &at, &velocity, &extents, &at, &ahead));
    // Without this check a shell that silently failed to load its model would leave the count
    // unchanged and pass.
    EXPECT_NE(((CSRBullet*)m_scene.m_BulletList.First()->m_pData)->m_pShell, nullptr);
    EXPECT_EQ(engine->m_pY3DModelMan->GetCount(), preloaded);
}

TEST_F(SpawnTest, AircraftTimerRestartsWhileTheTableIsFull)
{
    // With an interval of 1000 ms three turns come by 3000, but only two aircraft may be in the
    // air, so the third finds the table full.
    RunSpawn(3000);
    EXPECT_EQ(m_scene.m_nEnemySpawned, 2);
    ASSERT_EQ(m_scene.m_nActivePlaneCount, 2);
    for (int i = 0; i < 2; i++) {
        CSRPlane* plane = m_scene.m_pActivePlanes[i];
        EXPECT_EQ(plane->m_nState, PLANE_APPROACH);
        EXPECT_EQ(plane->m_nLife, plane->m_nTypeId == OBJ_TRANSPORT ? 30 : 20);
        float out = std::hypot(plane->m_vPosition.x, plane->m_vPosition.z);
        float speed = VecMagnitude(plane->m_vVelocity);
        bool heli = plane->m_nTypeId == OBJ_HELICOPTER;
        EXPECT_NEAR(out, heli ? 300.0f : 500.0f, 0.01f);
        // The level's speed is 50. A helicopter gets 0.4 to 0.6 of it, 20 to 30, and a transport
        // 0.8 to 1.2 of it, 40 to 60.
        EXPECT_GE(speed, heli ? 20.0f : 40.0f);
        EXPECT_LE(speed, heli ? 30.0f : 60.0f);
        // Heading for the gun post.
        float along = -(plane->m_vPosition.x * plane->m_vVelocity.x +
                        plane->m_vPosition.z * plane->m_vVelocity.z) / (out * speed);
        // This is the cosine between the velocity and the way to the post at x = z = 0. The speed
        // includes the vertical part while the distance does not, so a climb or a dive would also
        // bring it below 1.
        EXPECT_NEAR(along, 1.0f, 1e-4f);
    }
    // A place frees at 3500: the next aircraft comes at the next interval, 4000.
    RunSpawn(3500);
    m_scene.RemoveObject(m_scene.m_pActivePlanes[0]);
    EXPECT_EQ(m_scene.m_nActivePlaneCount, 1);
    // The last frame before 4000. Had the timer waited for the free place instead of restarting at
    // 3000, the new aircraft would have come by now.
    RunSpawn(3980);
    EXPECT_EQ(m_scene.m_nEnemySpawned, 2);
    RunSpawn(4000);
    EXPECT_EQ(m_scene.m_nEnemySpawned, 3);
    EXPECT_EQ(m_scene.m_nActivePlaneCount, 2);
}

TEST_F(SpawnTest, BonusFormationsOfFiveFiveAndTwo)
{
    m_scene.m_Level.bBonus = 1;
    m_scene.m_nAircraftInterval = 8000;
    // Running totals. The level has 12 bonus transports, so after two formations of 5 the third
    // gets the 2 that are left and the fourth turn brings none.
    const int expected[] = {5, 10, 12, 12};
    for (int i = 0; i < 4; i++) {
        // One frame before the turn the total must still be the old one, which pins the formation
        // to its exact time.
        RunSpawn(8000 * (i + 1) - 20);
        EXPECT_EQ(m_scene.m_nEnemySpawned, i == 0 ? 0 : expected[i - 1]);
        RunSpawn(8000 * (i + 1));
        EXPECT_EQ(m_scene.m_nEnemySpawned, expected[i]);
    }
    EXPECT_EQ(Count(OBJ_TRANSPORT), 12);
    // Bonus transports are counted as spawned but take no place in the table of active aircraft,
    // and no wolves come from them.
    EXPECT_EQ(m_scene.m_nActivePlaneCount, 0);
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 0);
    // The last formation: two transports at one height and one velocity of 0.6 x speed.
    CSRPlane* last = (CSRPlane*)m_scene.m_ObjectList.End()->m_pPrev->m_pData;
    // The formation's two transports are the last two in the list, as nothing was added after
    // them.
    CSRPlane* before = (CSRPlane*)m_scene.m_ObjectList.End()->m_pPrev->m_pPrev->m_pData;
    EXPECT_FLOAT_EQ(last->m_vPosition.y, before->m_vPosition.y);
    // 0.6 of the level's speed of 50.
    EXPECT_NEAR(VecMagnitude(last->m_vVelocity), 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(last->m_vVelocity.x, before->m_vVelocity.x);
    EXPECT_FLOAT_EQ(last->m_fTurnRate, 0.0f);
}

TEST_F(SpawnTest, WolvesDropFromAircraftOverTheGunPost)
{
    // With no aircraft allowed, whatever drops a wolf in the first part would have to be something
    // else.
    m_scene.m_Level.nAircraftAtOnce = 0;
    m_scene.m_Level.nWolvesAtOnce = 2;
    RunSpawn(10000);
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 0);  // no aircraft
    // An airliner over the gun post drops no wolves; it is not in the table.
    m_scene.m_Level.bAirliners = 1;
    m_scene.m_Level.nAirlinerChance = 100;
    RunSpawn(15000);
    // Switched off again so that the one airliner stays the only one for the rest of the test.
    m_scene.m_Level.bAirliners = 0;
    ASSERT_EQ(Count(OBJ_AIRLINER), 1);
    ((CSRPlane*)m_scene.m_ObjectList.First()->m_pData)->SetState(PLANE_OVER_POST);
    m_scene.m_Level.nAircraftAtOnce = 1;
    RunSpawn(16000);
    ASSERT_EQ(m_scene.m_nActivePlaneCount, 1);
    CSRPlane* plane = m_scene.m_pActivePlanes[0];
    // The aircraft is still approaching and nothing ticks it, so it stays so for four seconds and
    // must drop nothing.
    RunSpawn(20000);
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 0);
    plane->SetState(PLANE_OVER_POST);
    // Four turns of 2500 ms fit into these ten seconds, so it is the limit of two in the air that
    // stops the count at 2.
    RunSpawn(30000);  // every 2500 ms, two in the air at most
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 2);
    EXPECT_EQ(m_scene.m_nWolvesInAir, 2);
    ASSERT_EQ(Count(OBJ_WOLF), 2);
    CSRWolf* wolf = (CSRWolf*)m_scene.m_ObjectList.End()->m_pPrev->m_pData;
    EXPECT_EQ(wolf->m_nState, WOLF_FREE_FALL);
    // A wolf starts at the height of the aircraft that dropped it.
    EXPECT_FLOAT_EQ(wolf->m_vPosition.y, plane->m_vPosition.y);
    EXPECT_FLOAT_EQ(wolf->m_fFreeFallSpeed, 15.0f);
    EXPECT_FLOAT_EQ(wolf->m_fParachuteSpeed, 4.0f);
    EXPECT_GE(wolf->m_nParachuteDelay, 500);
    EXPECT_LE(wolf->m_nParachuteDelay, 3000);
    // Stands for one wolf having landed: the place it frees is filled at the next turn, 2500 ms
    // on.
    m_scene.m_nWolvesInAir = 1;
    RunSpawn(32500);
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 3);
    // A destroyed aircraft drops no more.
    plane->m_bExplodes = true;
    // Far more than the largest life in this level, 30, so that one hit is enough.
    plane->ApplyDamage(1000);
    // With no wolf counted in the air the limit cannot be what holds the drops back. An aircraft
    // that comes in anew does not drop either, as it is not over the post.
    m_scene.m_nWolvesInAir = 0;
    RunSpawn(40000);
    EXPECT_EQ(m_scene.m_nWolvesSpawned, 3);
}

TEST_F(SpawnTest, AirlinerBoxFallsAndGivesItsGunWhenShot)
{
    int kinds[3] = {};
    // Thirty draws with the fixed seed are enough for each of the three kinds to turn up, which is
    // checked below.
    for (int i = 0; i < 30; i++)
        ASSERT_TRUE(m_scene.GenerateGift(Y3DVector3(40, 90, 0)));
    for (YLinkedListNode* n = m_scene.m_ObjectList.First(); n != m_scene.m_ObjectList.End();
         n = n->m_pNext) {
        CSRObject* box = (CSRObject*)n->m_pData;
        ASSERT_GE(box->m_nTypeId, OBJ_BOX_FIRST);
        ASSERT_LE(box->m_nTypeId, OBJ_BOX_LAST);
        kinds[box->m_nTypeId - OBJ_BOX_FIRST]++;
        EXPECT_EQ(box->m_nState, GIFT_DROPPED);
        EXPECT_FLOAT_EQ(box->m_vVelocity.y, -4.0f);
    }
    for (int k : kinds)
        EXPECT_GT(k, 0);
    // Unshot, it keeps falling past the ground; shot, it goes 300 ms later.
    CSRGift* box = (CSRGift*)m_scene.m_ObjectList.First()->m_pData;
    for (int i = 0; i < 1500; i++) {
        g_nScriptedMs += 20;
        box->Tick();
    }
    // 29.98 s are 1499 frames of 20 ms, so one of the 1500 ticks does not move the box. It ends
    // near -29.92, well below the ground. A frame is worth 0.08, more than the tolerance, so one
    // tick too many or too few fails.
    EXPECT_NEAR(box->m_vPosition.y, 90.0f - 4.0f * 29.98f, 0.05f);
    EXPECT_FALSE(box->m_bDead);
    m_scene.OnHit(box, 10);
    EXPECT_FALSE(box->IsActive());
    int32_t hit = g_nScriptedMs;
    // The limit of 1000 ms makes a box that never goes fail the test instead of hanging it.
    while (!box->m_bDead && g_nScriptedMs < hit + 1000) {
        g_nScriptedMs += 20;
        box->Tick();
    }
    // An exact match works because the 300 ms are a whole number of frames, 15 of 20 ms.
    EXPECT_EQ(g_nScriptedMs - hit, GIFT_HIT_MS);
}

TEST_F(SpawnTest, DistractorsAppearAwayFromWhereTheGunPostLooks)
{
    // No aircraft may come, as the loop below takes the whole list to be distractors.
    m_scene.m_Level.nAircraftAtOnce = 0;
    m_scene.m_Level.bDistractors = 1;
    m_scene.m_Level.nDistractorChance = 100;
    // Looking down as well as along the diagonal shows that only the horizontal part of the view
    // counts.
    Y3DVector3 facing(1, -0.5f, 1), up(0, 1, 0);
    m_player.SetDirAndUp(&facing, &up);
    // A turn comes every 6000 ms and the chance is 100, so 40 turns give exactly 40 distractors.
    RunSpawn(6000 * 40);
    int kinds[3] = {};
    int count = 0;
    for (YLinkedListNode* n = m_scene.m_ObjectList.First(); n != m_scene.m_ObjectList.End();
         n = n->m_pNext) {
        CSRPuppy* puppy = (CSRPuppy*)n->m_pData;
        ASSERT_GE(puppy->m_nTypeId, OBJ_PEACOCK_CHICKEN);
        ASSERT_LE(puppy->m_nTypeId, OBJ_PIG_GLIDER);
        kinds[puppy->m_nTypeId - OBJ_PEACOCK_CHICKEN]++;
        count++;
        EXPECT_EQ(puppy->m_nState, PUPPY_TAKE_OFF);
        float out = std::hypot(puppy->m_vPosition.x, puppy->m_vPosition.z);
        EXPECT_GE(out, 10.0f);
        EXPECT_LE(out, 40.0f);
        // The cosine of the horizontal angle between the distractor and the view, whose flat
        // direction is (1, 1) with length sqrt(2). Staying below cos(40 degrees), about 0.766,
        // means more than 40 degrees off to either side.
        float cosine = (puppy->m_vPosition.x + puppy->m_vPosition.z) / (out * std::sqrt(2.0f));
        EXPECT_LT(cosine, std::cos(40.0f * 3.14159265f / 180.0f));
        if (puppy->m_nTypeId == OBJ_PIG_GLIDER) {
            EXPECT_FLOAT_EQ(puppy->m_vGlideCentre.y, puppy->m_vPosition.y);
        }
    }
    EXPECT_EQ(count, 40);
    for (int k : kinds)
        EXPECT_GT(k, 0);
}

// How the aircraft of one kind flew: over the gun post, away without having come over it, or
// still in the air at the end.
struct FlightTally {
    // A flight counts in spawned and in exactly one of the other three. One that came over the
    // post is passed even if it was gone, or still flying, at the end.
    int spawned = 0, passed = 0, strays = 0, flying = 0;
    int bent = 0;  // heading turned more than 10 degrees by the end of the flight
};

// Frame i of a display at hz, in whole milliseconds as the game's clock gives them.
int32_t FrameMs(int hz, int64_t i)
{
    // The difference of two rounded-down times, so rounding never adds up: at 60 Hz the frames
    // last 16, 17 and 17 ms, together the exact 50. The index is 64 bits wide, so the product with
    // 1000 does not overflow.
    return (int32_t)((i + 1) * 1000 / hz - i * 1000 / hz);
}

class FlightTest : public SpawnTest {
protected:
    // The level records of the game's own tuning script.
    bool LoadTuning()
    {
        // Without this variable the tuning cannot be found, and the tests that load it fail at
        // their first assertion.
        const char* src = getenv("SR_SOURCE_DIR");
        if (!src)
            return false;
        // Relative to the current folder, unlike the models, which go under the program folder;
        // Init below is given the same file through WinCwd.
        CreateDirectory("AI", nullptr);
        // The package holds the script in GBK, as the content build writes it.
        std::string text = ReadFile(std::string(src) + "/content/scripts/AI.txt"), gbk;
        iconv_t cd = iconv_open("GBK", "UTF-8");
        if (cd == (iconv_t)-1)
            return false;
        // A character takes at least one byte in UTF-8 and at most two in GBK, so twice the size
        // is always enough.
        gbk.resize(text.size() * 2);
        char* in = text.data();
        char* out = gbk.data();
        size_t inLeft = text.size(), outLeft = gbk.size();
        size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        iconv_close(cd);
        // A character that GBK does not have ends the conversion with an error. The converter is
        // closed before this check so that it is not leaked.
        if (done == (size_t)-1)
            return false;
        // iconv counts outLeft down as it writes, so this cuts off the unused rest of the buffer.
        gbk.resize(gbk.size() - outLeft);
        WriteFile("AI/AI.txt", gbk);
        return m_ai.Init((WinCwd() + "\\AI\\AI.txt").c_str()) && m_ai.m_Params.nLevelCount >= 5;
    }
    // Flies the newest object, an aircraft, alone until it is gone or 180 s have passed.
    void Fly(int hz, FlightTally* tallies)
    {
        CSRPlane* plane = (CSRPlane*)m_scene.m_ObjectList.End()->m_pPrev->m_pData;
        // The kind is the index, so transport, helicopter and airliner must keep consecutive
        // numbers in that order, and tallies must have room for three.
        FlightTally& tally = tallies[plane->m_nTypeId - OBJ_TRANSPORT];
        tally.spawned++;
        Y3DVector3 v0 = plane->m_vVelocity;
        bool passed = false;
        int64_t elapsed = 0;
        // The clock and the frame time are both advanced by the same amount, since the one drives
        // the timers and the other the movement.
        for (int64_t i = 0; !plane->m_bDead && elapsed < 180000; i++) {
            int32_t ms = FrameMs(hz, i);
            elapsed += ms;
            g_nScriptedMs += ms;
            m_game.m_nFrameTime = ms;
            plane->Tick();
            // Remembered, because the aircraft leaves this state again once it has flown on.
            passed = passed || plane->m_nState == PLANE_OVER_POST;
        }
        Y3DVector3 v = plane->m_vVelocity;
        // The cosine between the first and the last heading, seen from above. It compares only
        // these two, so an aircraft that turned away and back again counts as straight.
        float c = (v0.x * v.x + v0.z * v.z) / (std::hypot(v0.x, v0.z) * std::hypot(v.x, v.z));
        tally.bent += c < std::cos(10.0f * 3.14159265f / 180.0f);
        if (passed)
            tally.passed++;
        else if (plane->m_bDead)
            tally.strays++;
        else
            tally.flying++;
        // Removed even when still flying, so that the next aircraft is alone and finds a free
        // place.
        m_scene.RemoveObject(plane);
    }
    CSRAI m_ai;
};

// Every level of the game's tuning at 60 Hz, each aircraft alone: transports, helicopters and
// airliners come in from where they appear and most of them pass over the gun post, on paths
// that bend.
TEST_F(FlightTest, MostAircraftPassOverTheGunPost)
{
    ASSERT_TRUE(LoadTuning());
    for (int level = 0; level < m_ai.m_Params.nLevelCount; level++) {
        m_ai.GetLevelParams(level, false, &m_scene.m_Level);
        FlightTally tallies[3];
        // Which of the two kinds comes is left to chance, so this runs until both have 200
        // flights, and one of them usually has more. The shares below are therefore taken of the
        // number spawned.
        while (tallies[0].spawned < 200 || tallies[1].spawned < 200) {
            ASSERT_TRUE(m_scene.GenerateEnemyPlane(true));
            Fly(60, tallies);
        }
        while (tallies[2].spawned < 200) {
            ASSERT_TRUE(m_scene.GenerateEnemyPlane(false));
            Fly(60, tallies);
        }
        const char* const kinds[] = {"transports", "helicopters", "airliners"};
        for (int k = 0; k < 3; k++) {
            const FlightTally& t = tallies[k];
            printf("level %d speed %.0f %s: %d spawned, %d over the gun post, %d strays, %d still "
                   "flying; %d turned more than 10 degrees\n",
                   level + 1, m_scene.m_Level.fAircraftSpeed, kinds[k], t.spawned, t.passed,
                   t.strays, t.flying, t.bent);
            // Multiplied out to stay in whole numbers: of 200 spawned at least 160 must pass over
            // the post and 100 must have turned.
            EXPECT_GE(t.passed * 100, 80 * t.spawned) << "level " << level + 1 << " " << kinds[k];
            EXPECT_GE(t.bent * 100, 50 * t.spawned) << "level " << level + 1 << " " << kinds[k];
        }
    }
}

// One turning aircraft flown for 20 s ends at the same place and heading at any refresh rate.
TEST_F(FlightTest, PathIsTheSameAtAnyRefreshRate)
{
    ASSERT_TRUE(LoadTuning());
    m_ai.GetLevelParams(0, false, &m_scene.m_Level);
    Y3DVector3 end[4], heading[4];
    const int rates[] = {30, 60, 144, 240};
    for (int r = 0; r < 4; r++) {
        ASSERT_TRUE(m_scene.GenerateEnemyPlane(false));
        CSRPlane* plane = (CSRPlane*)m_scene.m_ObjectList.End()->m_pPrev->m_pData;
        // The random start is replaced by a fixed one, so that the four flights differ in their
        // frame times alone. At 18 a second they cover 360 of the 500 to the post in 20 s and end
        // short of it.
        Y3DVector3 start(500, 100, 0), velocity(-18, 0, 0);
        plane->SetPos(&start);
        plane->SetVelocity(&velocity);
        plane->m_fTurnRate = 0.03f;
        int64_t elapsed = 0;
        // 20 s are a whole number of frames at each of these rates, 600 at 30 Hz and 4800 at 240
        // Hz, so the flights all end at exactly 20000 ms.
        for (int64_t i = 0; elapsed < 20000; i++) {
            int32_t ms = FrameMs(rates[r], i);
            elapsed += ms;
            g_nScriptedMs += ms;
            m_game.m_nFrameTime = ms;
            plane->Tick();
        }
        end[r] = plane->m_vPosition;
        heading[r] = plane->m_vVelocity * (1.0f / VecMagnitude(plane->m_vVelocity));
        m_scene.RemoveObject(plane);
    }
    // It turned, and the same way each time.
    EXPECT_GT(heading[1].x, -std::cos(5.0f * 3.14159265f / 180.0f));
    // The flight at 60 Hz is the measure for the others.
    for (int r = 0; r < 4; r++) {
        EXPECT_NEAR(end[r].x, end[1].x, 1.0f) << rates[r] << " Hz";
        EXPECT_NEAR(end[r].z, end[1].z, 1.0f) << rates[r] << " Hz";
        EXPECT_NEAR(heading[r].z, heading[1].z, 0.01f) << rates[r] << " Hz";
    }
}


// A gun model whose frame "muzzle" lies 2 ahead of its origin, with a flash that follows that
// frame from the first animation step on, on an engine that draws, so that effects attach.
class GunFlashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptedClock();
        SrD3DSetVSync(false);
        // The mode is a global that SpawnTest leaves at no-render, so it is set again before Init.
        g_Y3DRunMode = 0;
        GameInitParams params = {nullptr, "GunFlashTest.log", nullptr, 0, nullptr, 0};
        ASSERT_TRUE(m_game.Init(&params));
        // Writes the matrix of a single frame that only shifts by z; the shift is in the last row.
        auto tm = [](float z) {
            return "{\n\t(0):\n\t\t[1, 0, 0, 0]\n\t\t[0, 1, 0, 0]\n\t\t[0, 0, 1, 0]\n\t\t[0, 0, " +
                   std::to_string(z) + ", 1]\n}\n";
        };
        const std::string empty = "BOUNDINGBOXNUM: 0\n{\n}\nMESHCOUNT: 0\n{\n}\n";
        // The muzzle is a child of the gun's frame, so its shift of 2 is measured from the gun and
        // turns with it.
        const std::string mox = "FRAME: gun\n{\nFRAMECOUNT: 1\n" + tm(0) + empty +
                                "CHILDCOUNT: 1\n{\nFRAME: muzzle\n{\nFRAMECOUNT: 1\n" + tm(2) +
                                empty + "CHILDCOUNT: 0\n{\n}\n}\n}\n}\n";
        const std::string mod =
                "MODEL: flashgun\n{\nCHILDFRAME: 1\n{\nflashgun.mox\n}\nCHILDMODEL: 0\n"
                "ACTIONS: 0\nGROUPACTIONS: 0\n}\nGFXEVENT: 1\n{\nflash.gfx\n-1\n1\n1.0\nmuzzle\n"
                "(0, 0, 0)\n(0, 0, 1)\n(0, 1, 0)\n}\nSFXEVENT: 0\nLOGICEVENT: 0\n";
        const std::string gfx =
                "GRAPHICSFX: flash\nSUPERSPRAYCOUNT: 0\nPARRAYCOUNT: 0\nSUPERDECALCOUNT: 0\n"
                "BILLBOARDCOUNT: 1\nBILLBOARD: star\n{\nPos: (0, 0, 0)\nDir: (0, 0, 1)\n"
                "Up: (0, 1, 0)\nTextureMap: none.tga\nSrcBlend: 5\nDestBlend: 2\nTextureRow: 1\n"
                "TextureCol: 1\nTextureInterval: 1\nType: 1\nKeyNumber: 1\n"
                "Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)\nRepeatNumber: 0\n}\n"
                "PLAYEVENTCOUNT: 0\n";
        ASSERT_TRUE(WriteProgramFile("Models/flashgun.mox", mox));
        ASSERT_TRUE(WriteProgramFile("Models/flashgun.mod", mod));
        ASSERT_TRUE(WriteProgramFile("Gfx/flash.gfx", gfx));
    }
    void TearDown() override
    {
        // The player goes first, as it holds the gun model, whose engine belongs to the game.
        m_player.Release();
        m_game.Release();
        g_Y3DRunMode = -1;
        RemoveScriptedClock();
    }
    WindowedGame m_game;
    CSRPlayer m_player{OBJ_PLAYER};
};

// The gun model follows the view: it sits 5 ahead of the post and 3 below, facing a fifth of
// the way up; and the flash on the muzzle is where the muzzle is once the gun post has turned
// or aimed, before the next animation step.
TEST_F(GunFlashTest, GunFollowsTheViewWithTheFlashOnItsMuzzle)
{
    CModelObject* gun = new CModelObject(OBJ_GUN_MODEL);
    // Put in the player's hands before Init, so that the player's release in TearDown reaches it
    // even if an assertion ends the test early.
    m_player.m_pGunModels[0] = gun;
    ASSERT_TRUE(gun->Init(m_game.m_pY3DEngine, "flashgun.mod", false));
    ASSERT_NE(gun->m_pModel, nullptr);
    Y3DVector3 post(0, 5, 0), ahead(0, 0, 1), up(0, 1, 0);
    m_player.SetPos(&post);
    m_player.SetDirAndUp(&ahead, &up);
    ASSERT_TRUE(m_player.Tick());
    // The flash is attached in this step. No animation step follows, so in the loop below only the
    // player's tick can bring the flash along.
    ASSERT_TRUE(gun->m_pModel->TickAnimation());
    ASSERT_EQ(gun->m_pModel->m_AttachedEffects.GetCount(), 1);
    Y3DGraphicsFX* flash =
            ((Y3DModelEffectLink*)gun->m_pModel->m_AttachedEffects.First()->m_pData)->Effect;
    ASSERT_NE(flash, nullptr);
    // No view points straight up or down: its cross product with up would be zero and give no side
    // to build on.
    const Y3DVector3 views[] = {Y3DVector3(0, 0, 1), Y3DVector3(1, 0, 0),
                                Y3DVector3(0.6f, 0.8f, 0), Y3DVector3(-0.3f, 0.4f, -0.866f)};
    for (const Y3DVector3& view : views) {
        Y3DVector3 d = VecNormalize(view);
        Y3DVector3 side = VecNormalize(VecCross(up, d));
        // The up that is square to the view, since the world's up no longer is once the gun is
        // aimed up or down.
        Y3DVector3 u = VecCross(d, side);
        m_player.SetDirAndUp(&d, &u);
        ASSERT_TRUE(m_player.Tick());
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        // For the first view, straight ahead, the gun is at (0, 2, 5). Its facing is (0, 0.2, 0.8)
        // brought to length 1, about (0, 0.243, 0.970), which puts the muzzle near (0, 2.485,
        // 6.940).
        Y3DVector3 place = post + 5.0f * d - 3.0f * u;
        Y3DVector3 facing = VecNormalize(0.8f * d + 0.2f * u);
        // The muzzle: 2 along the gun's facing from where the gun is placed.
        Y3DVector3 muzzle = place + 2.0f * facing;
        const Y3DMatrix4& at = flash->m_matAbsolute;
        // The flash's place is read from the translation row of its absolute matrix, so it is
        // compared in world coordinates like the gun's.
        const float got[3][3] = {
                {gun->m_vPosition.x, gun->m_vPosition.y, gun->m_vPosition.z},
                {gun->m_vDirection.x, gun->m_vDirection.y, gun->m_vDirection.z},
                {at._41, at._42, at._43}};
        const Y3DVector3 want[3] = {place, facing, muzzle};
        const char* what[3] = {"the gun's place", "the gun's facing", "the flash"};
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(got[i][0], want[i].x, 1e-3f) << what[i];
            EXPECT_NEAR(got[i][1], want[i].y, 1e-3f) << what[i];
            EXPECT_NEAR(got[i][2], want[i].z, 1e-3f) << what[i];
        }
    }
}

}  // namespace
