// The effect file, play events, placement, scale, start and stop, and the effect manager.
#include <gtest/gtest.h>

#include "platform/core/Paths.h"
#include "render/Y3DEngineBase.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DSuperDecal.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/tests/EffectsTestUtil.h"

namespace {

// Takes graphics effects through their life: text becomes an effect, which is placed, started,
// ticked, stopped and then either freed or handed back to the manager's cache. Small builders
// produce the text of single elements, and the fixture's Make turns a whole effect text into a
// placed effect that Destroy takes down again. Tests tick either the effect itself or gfxMan,
// which ticks the started effects in its active list. An effect that the manager has cached
// belongs to it and must not go through Destroy. The engine log and the object total are shared
// state, so several tests clear the one and compare the other before and after.
const std::string kBillboardKey = "Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)";

GfxElement Spray(const std::string& name, const GfxKeys& keys = {})
{
    return {"SUPERSPRAY", name, SprayBlock(keys)};
}
GfxElement Board(const std::string& name, const GfxKeys& keys = {})
{
    return {"BILLBOARD", name, BillboardBlock(keys, {kBillboardKey})};
}
GfxElement Decal(const std::string& name)
{
    return {"SUPERDECAL", name,
            DecalBlock({}, {"KeyPoint: (0, 0, 1.0, 1.0, ffffffff, 0.0, 0.0, 0.0, 0.0",
                            "KeyPoint: (1, 5, 1.0, 1.0, ffffffff, 0.0, 0.0, 0.0, 0.0"})};
}

class GraphicsFXTest : public EffectsTest {
protected:
    // Loads and places an effect from its text as the manager would.
    Y3DGraphicsFX* Make(const std::string& text, bool create = true)
    {
        // Loading goes through an in-memory text image, so these tests need no effect file on
        // disk.
        YFileImage image;
        OpenTextImage(&image, text);
        Y3DGraphicsFX* fx = new Y3DGraphicsFX;
        // The short circuit matters: placement runs only after a successful load and only when
        // create is true. Either failure ends in the same clean-up and a null return, so callers
        // cannot tell a parse error from a placement error unless they pass create as false.
        if (!fx->Load(&dev(), &image) ||
            (create && !fx->CreateAllFX(nullptr, nullptr, false, Y3DVector3(0, 0, 5),
                                        Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))) {
            fx->Release();
            delete fx;
            return nullptr;
        }
        return fx;
    }
    void Destroy(Y3DGraphicsFX* fx)
    {
        if (!fx)
            return;
        // RemoveGFX takes the address of a pointer, so it gets a copy and fx stays usable for the
        // two calls below. Unlinking comes first, because the manager would otherwise keep a
        // pointer to a deleted effect.
        Y3DGraphicsFX* p = fx;
        gfxMan.RemoveGFX(&p);
        fx->Release();
        delete fx;
    }
    // Engine-wide count of effect objects. Tests read it before and after an action to see whether
    // effects were created or left behind.
    int GfxTotal() { return Env2D().engine.m_nObjectTotal[Y3DTOTAL_GFX]; }
};

} // namespace

TEST_F(GraphicsFXTest, EmptyEffectFinishesInItsFirstTick)
{
    // Covers both forms that EffectFile writes for its eventCount argument, with no elements and
    // no events in either.
    for (bool eventCount : {false, true}) {
        Y3DGraphicsFX* fx = Make(EffectFile({}, {}, eventCount));
        ASSERT_NE(fx, nullptr);
        EXPECT_STREQ(fx->GetName(), "test");
        ASSERT_TRUE(fx->Start(false));
        EXPECT_TRUE(gfxMan.IsGFXActive(fx));
        // Having nothing to play does not finish an effect at Start; the first tick finds that out
        // and unlinks it. Start(false) asks for no auto release, so the test still has to free it.
        EXPECT_FALSE(fx->IsFinished());
        EXPECT_TRUE(gfxMan.TickAnimation());
        EXPECT_TRUE(fx->IsFinished());
        EXPECT_FALSE(gfxMan.IsGFXActive(fx));  // unlinked, owner keeps it
        Destroy(fx);
    }
}

TEST_F(GraphicsFXTest, ParseErrorsAndElementFailures)
{
    // Pairs a text with the log message its failure must leave, which tells a syntax error in the
    // effect file apart from an element that refuses its own block.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"GRAPHICSFX: x\nSUPERSPRAYCOUNT: 1\nSUPERSPRAY: a\n(\n", "parsed error"},
        {"GRAPHICSFX: x\nSUPERSPRAYCOUNT: 1\nSUPERSPRAY: a\n{\n" + SprayBlock() + "]\n",
         "parsed error"},
        {"GRAPHICSFX: x\nSUPERSPRAYCOUNT: 1\nSUPERSPRAY: a\n{\n" +
                 SprayBlock({}, {"Color1: 0", "Color0: 0"}) + "}\n",
         "Load Super Spray Fail"},
        {"GRAPHICSFX: x\nSUPERSPRAYCOUNT: 2000000000\n", "parsed error"},
        // A random-item event leaves its element line unread.
        {EffectFile({Board("b")}, {{"e", 1, 0, 0, "b"}}), "parsed error"},
    };
    // Clearing the log for each case keeps a message from an earlier one from satisfying this one.
    // The equal object total shows that an effect which failed to load is not left behind.
    for (const Case& c : cases) {
        ClearEngineLog();
        int before = GfxTotal();
        EXPECT_EQ(Make(c.text, false), nullptr) << c.text;
        EXPECT_TRUE(EngineLogged(c.message)) << EngineLogText();
        EXPECT_EQ(GfxTotal(), before);
    }
}

TEST_F(GraphicsFXTest, PlayEventsFireInTheirTick)
{
    // The board and the spray share a name apart from case, and the event spells it a third way,
    // so the lookup has to ignore case and choose between two kinds.
    Y3DGraphicsFX* fx =
            Make(EffectFile({Board("flash"), Spray("FLASH", {{"EmitEnd", "0"}, {"Life", "1"}})},
                            {{"late", 0, 5, 5, "Flash"}}));
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->m_PlayEvents.GetCount(), 1);
    Y3DGFXPlayEvent* e = (Y3DGFXPlayEvent*)fx->m_PlayEvents.First()->m_pData;
    EXPECT_EQ(e->m_pRef->nKindID, Y3DBILLBOARD_KIND);  // billboards are searched first
    Y3DBillBoard* board = fx->FindBillBoard("FLASH");
    ASSERT_TRUE(fx->Start(false));
    // The fire frame can only be 5, since both ends of the range are 5. These five ticks run at
    // counts 0 to 4 and must leave the board idle; the sixth runs at count 5 and starts it.
    for (int t = 0; t < 5; t++) {
        fx->TickAnimation();
        EXPECT_TRUE(board->IsFinished()) << t;
    }
    fx->TickAnimation();  // tick count 5
    EXPECT_FALSE(board->IsFinished());
    EXPECT_TRUE(fx->FindSuperSpray("flash")->IsFinished());  // not started by the event
    Destroy(fx);
}

TEST_F(GraphicsFXTest, PlayEventFrameDrawnFromTheEngineGenerator)
{
    // The range 0 to 10 includes both ends, which gives 11 possible fire frames.
    Y3DGraphicsFX* fx = Make(EffectFile({Board("b")}, {{"e", 0, 0, 10, "b"}}));
    ASSERT_NE(fx, nullptr);
    Y3DGFXPlayEvent* e = (Y3DGFXPlayEvent*)fx->m_PlayEvents.First()->m_pData;
    std::vector<int> seen(11, 0);
    Y3DRandReset();
    for (int i = 0; i < 500; i++) {
        // Works out the generator's next state before Enable draws it. The product is taken in 64
        // bits because a state near 2147483647 times 16807 does not fit in 32.
        uint32_t next = (uint32_t)((uint64_t)g_Y3DRandState.State * 16807u % 2147483647u);
        e->Enable(true);
        // The remainder by 11 maps the state onto frames 0 to 10. Because the prediction is
        // renewed from the live state on each pass, it holds only if the fire frame comes from the
        // very next draw.
        EXPECT_EQ(e->m_nFireFrame, (int)(next % 11u));
        ASSERT_GE(e->m_nFireFrame, 0);
        ASSERT_LE(e->m_nFireFrame, 10);
        seen[e->m_nFireFrame]++;
    }
    // 500 draws over 11 frames average about 45 each, so more than 10 is a loose bound that still
    // catches an end of the range that is never reached.
    for (int f = 0; f <= 10; f++)
        EXPECT_GT(seen[f], 10) << f;
    Destroy(fx);
}

TEST_F(GraphicsFXTest, BadPlayEventsAreDroppedAlone)
{
    // Three events are bad in different ways: an unknown item, a range that runs from 5 back to 3,
    // and a negative start. The fourth is valid and names the board in the other case.
    Y3DGraphicsFX* fx = Make(EffectFile({Board("b")}, {{"missing", 0, 0, 0, "nothing"},
                                                       {"reversed", 0, 5, 3, "b"},
                                                       {"negative", 0, -2, 3, "b"},
                                                       {"good", 0, 1, 1, "B"}}));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->m_PlayEvents.GetCount(), 1);
    EXPECT_TRUE(EngineLogged("Y3DGFXPlayEvent::Load(), Item effect [nothing] missing!"));
    EXPECT_TRUE(EngineLogged("Y3DGraphicsFX::Load(), Load PlayEvent [reversed] Fail"));
    // The remaining event fires and the effect then finishes.
    ASSERT_TRUE(fx->Start(false));
    int ticks = 0;
    // The second tick runs at count 1, where the good event fires, so Stop comes just after the
    // board has been started. The limit of 100 turns an effect that never finishes into a failed
    // check instead of a hang.
    while (!fx->IsFinished() && ticks < 100) {
        fx->TickAnimation();
        ticks++;
        if (ticks == 2)
            fx->Stop(false);
    }
    EXPECT_TRUE(fx->IsFinished());
    Destroy(fx);
}

TEST_F(GraphicsFXTest, ScaleAndDirection)
{
    Y3DGraphicsFX* fx = Make(EffectFile({Spray("s"), Decal("d"), Board("b")}));
    ASSERT_NE(fx, nullptr);
    // Three different factors show who uses which: the spray and the decal reduce them to a single
    // factor, here 2, while the board keeps Y and Z apart as 2 and 3.
    fx->SetScale3(1, 2, 3);
    EXPECT_NEAR(fx->FindSuperSpray("s")->m_fScale, 2.0f, 1e-6f);
    EXPECT_NEAR(fx->FindSuperDecal("d")->m_fSizeFactor, 2.0f, 1e-6f);
    Y3DBillBoard* b = fx->FindBillBoard("b");
    EXPECT_EQ(b->m_fScaleY, 2.0f);
    EXPECT_EQ(b->m_fScaleZ, 3.0f);
    fx->SetBillBoardLength(50);
    EXPECT_EQ(b->m_fLength, 50.0f);

    // Pointing the effect along +Y leaves the usual up vector parallel to the direction, so
    // another up is needed and +X is chosen. Turning back to +Z must bring +Y back, not keep the
    // substitute.
    fx->SetDir(Y3DVector3(0, 1, 0));
    EXPECT_NEAR(fx->m_vUp.x, 1.0f, 1e-6f);
    EXPECT_NEAR(fx->m_vUp.y, 0.0f, 1e-6f);
    fx->SetDir(Y3DVector3(0, 0, 1));
    EXPECT_NEAR(fx->m_vUp.y, 1.0f, 1e-6f);
    fx->SetPos(Y3DVector3(4, 5, 6));
    // Translation sits in the fourth row of the matrix, so _42 is y and _43 is z. The position (4,
    // 5, 6) therefore shows up as 5 in the spray and 6 in the board.
    EXPECT_FLOAT_EQ(fx->FindSuperSpray("s")->m_matAbsolute._42, 5.0f);
    EXPECT_FLOAT_EQ(b->m_matParent._43, 6.0f);
    Destroy(fx);
}

TEST_F(GraphicsFXTest, ASuperDecalLandsOnTheWallTheEffectIsPlacedOn)
{
    // An impact placed at a wall's hit point facing out of the wall: the decal's offset is in
    // the effect's space (x across, y along up, z out of the wall).
    const std::string file = EffectFile(
            {{"SUPERDECAL", "hole",
              DecalBlock({}, {"KeyPoint: (0, 0, 1.0, 1.0, ffffffff, 0.0, 1.0, 0.5, 0.25"})}});
    // The walls face along -Z, +X and +Y, and the last one is slanted with the unit normal (-0.6,
    // 0, -0.8). A mix-up of axes that happens to work for one wall fails on another.
    const struct {
        Y3DVector3 at, normal, up;
    } walls[] = {{{3, 2, 50}, {0, 0, -1}, {0, 1, 0}},
                 {{-7, 1, 4}, {1, 0, 0}, {0, 1, 0}},
                 {{0, -6, 30}, {0, 1, 0}, {0, 0, 1}},
                 {{10, 0, 10}, {-0.6f, 0, -0.8f}, {0, 1, 0}}};
    for (const auto& w : walls) {
        YFileImage image;
        OpenTextImage(&image, file);
        Y3DGraphicsFX fx;
        ASSERT_TRUE(fx.Load(&dev(), &image));
        ASSERT_TRUE(fx.CreateAllFX(nullptr, nullptr, false, w.at, w.normal, w.up));
        ASSERT_TRUE(fx.Start(false));
        ASSERT_TRUE(fx.TickAnimation());
        // Across is up cross normal, in that order; swapping the two would mirror the decal
        // sideways. For the first wall it is (-1, 0, 0), so the decal is expected at (3, 2, 50) +
        // (-1, 0.5, -0.25) = (2, 2.5, 49.75).
        const Y3DVector3 across = VecCross(w.up, w.normal);
        const Y3DVector3 want = w.at + across * 1.0f + w.up * 0.5f + w.normal * 0.25f;
        const Y3DVector3 got = fx.FindSuperDecal("hole")->m_vPosition;
        EXPECT_NEAR(got.x, want.x, 1e-4f) << w.at.x;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << w.at.x;
        EXPECT_NEAR(got.z, want.z, 1e-4f) << w.at.x;
        // The effect lives on the stack, so it has to leave the manager's list before the loop
        // body ends and destroys it.
        Y3DGraphicsFX* p = &fx;
        gfxMan.RemoveGFX(&p);
        fx.Release();
    }
}

TEST_F(GraphicsFXTest, StopLetsParticlesRunOutButEndsDecalsAtOnce)
{
    Y3DGraphicsFX* fx = Make(EffectFile({Spray("s", {{"Life", "3"}}), Decal("d"), Board("b")}));
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(fx->Start(false));
    fx->TickAnimation();
    // Start was given false, so it is the true passed here that asks for the auto release seen at
    // the end of the test.
    ASSERT_TRUE(fx->Stop(true));
    EXPECT_TRUE(fx->FindSuperDecal("d")->IsFinished());
    EXPECT_TRUE(fx->FindBillBoard("b")->IsFinished());
    // The decal and the board are done, but the spray still has live particles, and the effect is
    // finished only when all its elements are.
    EXPECT_FALSE(fx->IsFinished());
    // Caching keeps the object alive, so the total must be the same afterwards. The effect belongs
    // to the cache by then, which is why no Destroy follows.
    int before = GfxTotal();
    int ticks = 0;
    while (gfxMan.IsGFXActive(fx) && ticks < 10) {
        EXPECT_TRUE(gfxMan.TickAnimation());
        ticks++;
    }
    // Life 3: the last particle dies in the third tick after Stop; auto release caches it.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(gfxMan.GetCachedCount(), 1);
    EXPECT_EQ(GfxTotal(), before);
}

TEST_F(GraphicsFXTest, FailedStartLeavesTheActiveList)
{
    Y3DGraphicsFX* fx = Make(EffectFile({Spray("s")}));
    ASSERT_NE(fx, nullptr);
    // Refuses to emit, which makes the effect's Start fail although everything loaded from the
    // text is in order.
    struct FailingSpray : Y3DSuperSpray {
        bool EmitParticles() override { return false; }
    };
    fx->m_SuperSprays.AddTail(new FailingSpray);
    // Even with auto release requested, a failed start must not leave the effect listed, because
    // the manager would then release an object that this test still owns and destroys below.
    EXPECT_FALSE(fx->Start(true));
    EXPECT_FALSE(gfxMan.IsGFXActive(fx));
    EXPECT_EQ(gfxMan.GetActiveCount(), 0);
    EXPECT_TRUE(gfxMan.TickAnimation());  // nothing left for the manager to free
    Destroy(fx);
}

TEST_F(GraphicsFXTest, CreatedAgainOnlyMovesAndForgetsTheOldParent)
{
    Y3DGraphicsFX* fx = Make(EffectFile({Spray("s"), Board("b")}));
    ASSERT_NE(fx, nullptr);
    // Gives the effect a parent offset of 100 along x. Had the second CreateAllFX kept it, the
    // spray would stand at x = 101 instead of 1.
    fx->SetParentTM(Mat4Translation(100, 0, 0));
    ASSERT_TRUE(fx->CreateAllFX(nullptr, nullptr, false, Y3DVector3(1, 2, 3), Y3DVector3(0, 0, 1),
                                Y3DVector3(0, 1, 0)));
    EXPECT_FLOAT_EQ(fx->m_matParent._41, 0.0f);
    EXPECT_FLOAT_EQ(fx->FindSuperSpray("s")->m_matAbsolute._41, 1.0f);
    EXPECT_FLOAT_EQ(fx->FindBillBoard("b")->m_matParent._43, 3.0f);
    Destroy(fx);
}

TEST_F(GraphicsFXTest, ParticleArrayNeedsAParentModel)
{
    Y3DGraphicsFX* fx =
            Make(EffectFile({{"PARRAY", "burst", ParticleBlock({{"ParticleType", "2"}})}}), false);
    // Loading a particle array works without a model; only placement needs one. Make is told not
    // to place the effect so that the two steps can be checked apart.
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->FindPArray("burst")->m_fGravity, 0.0f);  // the key replaces 9.8
    EXPECT_FALSE(fx->CreateAllFX(nullptr, nullptr, false, Y3DVector3(0, 0, 0),
                                 Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    EXPECT_TRUE(EngineLogged("needs a parent model"));
    Destroy(fx);
}

// ---------------------------------------------------------------------------------------------
// The manager

TEST_F(GraphicsFXTest, ManagerPreloadsTheListAndReusesReleasedEffects)
{
    WriteGfxFile("spark.gfx", EffectFile({Spray("s", {{"Life", "2"}, {"EmitEnd", "0"}})}));
    WriteGfxFile("ring.gfx", EffectFile({Board("b")}));
    // Mixes line endings and has an empty line in the middle. The count of 2 below shows that the
    // empty line does not become a file name.
    WriteGfxFile("gfxlist.txt", "spark.gfx\r\n\r\nring.gfx\n");
    // The list is read during Init, so the files are written first and the manager is then
    // released and started again.
    gfxMan.Release();
    ClearEngineLog();
    ASSERT_TRUE(gfxMan.Init(&dev()));
    EXPECT_EQ(gfxMan.m_PreloadedFiles.GetCount(), 2);

    auto load = [&](const char* name, Y3DGraphicsFX** out) {
        return gfxMan.LoadGFXFromFile(name, nullptr, nullptr, false, out, Y3DVector3(0, 0, 0),
                                      Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false);
    };
    int before = GfxTotal();
    Y3DGraphicsFX *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(load("SPARK.gfx", &a));  // the preloaded image, compared without case
    EXPECT_FALSE(EngineLogged("now try to load from file"));
    ASSERT_TRUE(load("SPARK.gfx", &b));
    // Neither effect has been released yet, so the second load cannot reuse the first and a second
    // object is made.
    EXPECT_EQ(GfxTotal(), before + 2);
    Y3DGraphicsFX* first = a;
    Y3DGraphicsFX* second = b;
    gfxMan.ReleaseGFX(&a);
    gfxMan.ReleaseGFX(&b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(gfxMan.GetCachedCount(), 2);
    // The cache's names are compared byte for byte: another spelling makes a new effect.
    Y3DGraphicsFX* other = nullptr;
    ASSERT_TRUE(load("spark.gfx", &other));
    EXPECT_NE(other, first);
    EXPECT_NE(other, second);
    EXPECT_EQ(gfxMan.GetCachedCount(), 2);
    gfxMan.ReleaseGFX(&other);
    EXPECT_EQ(gfxMan.GetCachedCount(), 3);
    Y3DGraphicsFX* lastReleased = nullptr;
    ASSERT_TRUE(load("SPARK.gfx", &c));
    EXPECT_EQ(c, second);  // the last one released comes back first
    lastReleased = c;
    ASSERT_TRUE(load("SPARK.gfx", &a));
    EXPECT_EQ(a, first);
    EXPECT_EQ(gfxMan.GetCachedCount(), 1);
    // Three objects exist in all: first, second and other. The last two loads added none, because
    // they took theirs from the cache.
    EXPECT_EQ(GfxTotal(), before + 3);
    // Auto release: the finished effect goes back to the cache in the tick it finishes.
    ASSERT_TRUE(lastReleased->Start(true));
    for (int t = 0; t < 4; t++)
        gfxMan.TickAnimation();
    EXPECT_EQ(gfxMan.GetActiveCount(), 0);
    EXPECT_EQ(gfxMan.GetCachedCount(), 2);
    // Only a is still held here. The effect behind c and lastReleased went back through auto
    // release, so handing it back again would release it twice.
    gfxMan.ReleaseGFX(&a);
}

TEST_F(GraphicsFXTest, ManagerLoadsUnlistedFilesOnceAndRejectsBadOnes)
{
    gfxMan.Release();
    ClearEngineLog();
    // A missing list is only logged and Init still succeeds, unlike a listed file that cannot be
    // opened.
    ASSERT_TRUE(gfxMan.Init(&dev()));
    EXPECT_TRUE(EngineLogged("Y3DGFXMan::Init() Can not open gfxlist.txt"));
    WriteGfxFile("late.gfx", EffectFile({Board("b")}));
    WriteGfxFile("broken.gfx", "GRAPHICSFX: x\nSUPERSPRAYCOUNT: 1\nSUPERSPRAY: a\n");
    auto load = [&](const char* name, Y3DGraphicsFX** out, bool noPreload) {
        return gfxMan.LoadGFXFromFile(name, nullptr, nullptr, false, out, Y3DVector3(0, 0, 0),
                                      Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), noPreload);
    };
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(load("late.gfx", &fx, false));
    EXPECT_TRUE(EngineLogged("now try to load from file..."));
    EXPECT_TRUE(EngineLogged("from file done!"));
    gfxMan.ReleaseGFX(&fx);
    ClearEngineLog();
    Y3DGraphicsFX* again = nullptr;
    // The effect of this name was released just above, so the request is met without a log line
    // that names the file.
    ASSERT_TRUE(load("late.gfx", &again, true));
    EXPECT_EQ(EngineLogText().find("late.gfx"), std::string::npos);
    gfxMan.ReleaseGFX(&again);

    int before = GfxTotal();
    // ReleaseGFX left fx null, and a failed load must not put anything into it. The broken text
    // announces one spray but ends before its block.
    EXPECT_FALSE(load("broken.gfx", &fx, true));
    EXPECT_EQ(fx, nullptr);
    EXPECT_FALSE(load("absent.gfx", &fx, false));
    EXPECT_TRUE(EngineLogged("Try to load a fileimage fail"));
    EXPECT_EQ(GfxTotal(), before);
}

TEST_F(GraphicsFXTest, ManagerInitFailsOnAMissingListedFile)
{
    // The blank before the line break is deliberate: it stays part of the file name, as the
    // brackets in the expected message show.
    WriteGfxFile("gfxlist.txt", "spark.gfx \n");
    gfxMan.Release();
    ClearEngineLog();
    EXPECT_FALSE(gfxMan.Init(&dev()));
    EXPECT_TRUE(EngineLogged("Can not open file [spark.gfx ] to be a fileimage"));
    DeleteFile("Gfx\\gfxlist.txt");
}

TEST_F(GraphicsFXTest, NoRenderModeHandsOutInertDummies)
{
    // No file called whatever.gfx is written by this test, yet the load succeeds, because in this
    // mode the caller gets a dummy.
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(gfxMan.LoadGFXFromFile("whatever.gfx", nullptr, nullptr, false, &fx,
                                       Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1),
                                       Y3DVector3(0, 1, 0), false));
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->m_bDummy);
    // Adding a dummy reports success without listing it, so callers need no special case for this
    // mode.
    EXPECT_TRUE(gfxMan.AddGFX(fx));
    EXPECT_EQ(gfxMan.GetActiveCount(), 0);
    EXPECT_TRUE(fx->Start(true));  // destroys itself
    // The run mode is global, so it is set back for the tests that follow. fx must not be touched
    // any more, since the dummy is gone.
    g_Y3DRunMode = 0;
}
