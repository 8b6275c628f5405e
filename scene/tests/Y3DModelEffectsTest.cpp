// Models with effects: GFX and logic events fired at their frames, effects attached to and
// following frames, model bursts into fragments, and the ray and swept-box traces against the
// named boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "render/Y3DBoxSweep.h"
#include "render/Y3DIntersect.h"
#include "render/Y3DRenderOptions.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DRand.h"
#include "scene/tests/GfxTestText.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

// A 20-frame model "crate.mod": frame "body3.mox" with a 2 x 2 quad of two triangles at its
// origin moving 1 along x per frame, a child frame "nose" and three named boxes.
void WriteCrate(int boxes)
{
    // The number of boxes goes into both file names, so crates with 3 and with 2 boxes can exist
    // side by side in one test.
    const std::string n = std::to_string(boxes);
    FrameDesc body;
    body.name = "body";
    // Frame f puts the body at (f, 0, 10). Many expected positions below are worked out from this.
    body.tms = MovingTMs(20, Y3DVector3(0, 0, 10), Y3DVector3(1, 0, 0));
    body.meshes.push_back(QuadMesh("skin", 0, 0, 0, 1));
    // Centre and half size for each box. Around the body, a covers x -1 to 1, b x 2.5 to 3.5 and c
    // x -4 to -2; b is the tallest with y -2 to 2.
    const BoxDesc all[3] = {{"a", Y3DVector3(0, 0, 0), Y3DVector3(1, 1, 1)},
                            {"b", Y3DVector3(3, 0, 0), Y3DVector3(0.5f, 2, 0.5f)},
                            {"c", Y3DVector3(-3, 1, 0), Y3DVector3(1, 0.5f, 2)}};
    for (int i = 0; i < boxes; i++)
        body.boxes.push_back(all[i]);
    FrameDesc nose;
    nose.name = "nose";
    // A single matrix, so the nose has no motion of its own. It stands 2 ahead of the body and is
    // carried along by it, at z 12.
    nose.tms = MovingTMs(1, Y3DVector3(0, 0, 2), Y3DVector3(0, 0, 0));
    body.children.push_back(nose);
    WriteTestFile("Models\\body" + n + ".mox", MoxText(body));
    std::ostringstream s;
    s << "MODEL: crate\n{\nCHILDFRAME: 1\n{\nbody" << n << ".mox\n}\nCHILDMODEL: 0\n"
      << "ACTIONS: 1\n{\nRun\n0, 19, 1\n}\nGROUPACTIONS: 0\n}\n";
    WriteTestFile("Models\\crate" + n + ".mod", s.str());
}

// Puts an effects manager of its own into the engine for each test, together with a few small
// effect files. Tests get their models from Crate(), and whatever they don't hand back themselves
// is released in TearDown.
class ModelEffectsTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        g_Y3DRunMode = 0;
        // Starts the random numbers from the same point for each test, so sprays and fragments
        // come out the same in every run.
        Y3DRandReset();
        WriteTestFile("Gfx\\Textures\\dot.bmp", SolidBmp(8, 8, 0xFFFFFF));
        // A single key and no end of its own, for tests that need an effect to stay active until
        // something stops it.
        std::string board = BillboardBlock({{"TextureMap", "dot.bmp"}},
                                           {"Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)"});
        WriteTestFile("Gfx\\flash.gfx", EffectFile({{"BILLBOARD", "b", board}}));
        // Two keys played once, for tests that need an effect to finish by itself.
        std::string shortBoard =
                BillboardBlock({{"TextureMap", "dot.bmp"}, {"RepeatNumber", "1"}},
                               {"Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)",
                                "Key: (1, 2, 1.0, 1.0, 0.0, 0.0, ffffffff)"});
        WriteTestFile("Gfx\\blink.gfx", EffectFile({{"BILLBOARD", "b", shortBoard}}));
        // None of the tests loads this one by name. It is here for the bursts, whose fragments are
        // expected to bring a smoke trail with them.
        WriteTestFile("Gfx\\SmokeTail.gfx",
                      EffectFile({{"SUPERSPRAY", "s", SprayBlock({{"TextureMap", "dot.bmp"}})}}));
        ASSERT_TRUE(gfx.Init(&Env().device));
        // AddGFXEvent takes a file name and no manager, so the model depends on this pointer being
        // set before events are added.
        Env().engine.m_pY3DGFXMan = &gfx;
    }
    // Models go first, while the manager that ticks their attached effects still exists. The
    // engine's pointer is cleared before the fixture, and the manager inside it, goes away.
    void TearDown() override
    {
        for (Y3DModel* m : held)
            Managers().models.ReleaseModel(&m);
        held.clear();
        gfx.Release();
        Env().engine.m_pY3DGFXMan = nullptr;
        g_Y3DRunMode = -1;
        SceneTest::TearDown();
    }
    // Writes the files and loads the model through the model manager. Returns null after a failed
    // load, which is why the tests check the result before using it.
    Y3DModel* Crate(int boxes = 3)
    {
        WriteCrate(boxes);
        Y3DModel* m = nullptr;
        std::string name = "crate" + std::to_string(boxes) + ".mod";
        EXPECT_TRUE(Managers().models.LoadModelFile(name.c_str(), &m, false)) << EngineLogText();
        // A test that hands its model back early must also take it out of this list, or TearDown
        // would release it a second time.
        if (m)
            held.push_back(m);
        return m;
    }
    Y3DGFXMan gfx;
    std::vector<Y3DModel*> held;
};

// Collects the names of fired logic events in order. Fire has to be static to fit the model's
// plain callback pointer, so the log itself arrives through the user pointer.
struct LogicLog {
    std::vector<std::string> names;
    static void Fire(Y3DModelLogicEvent* e, void* user)
    {
        ((LogicLog*)user)->names.push_back(e->Name);
    }
};

} // namespace

TEST_F(ModelEffectsTest, GfxEventsAttachAtTheirFrameAndFollowIt)
{
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->AddGFXEvent(3, "flash.gfx", true, 2.0f, "nose", Y3DVector3(0, 1, 0),
                               Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    // The model has no frame called tail. The event must be refused, which leaves the first event
    // as the sole entry in the list read below.
    ASSERT_FALSE(m->AddGFXEvent(5, "flash.gfx", true, 1.0f, "tail", Y3DVector3(0, 0, 0),
                                Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    EXPECT_TRUE(EngineLogged("Can not find parent frame [tail]"));
    Y3DModelGFXEvent* e = (Y3DModelGFXEvent*)m->m_GFXEvents.First()->m_pData;
    // The effect is loaded as soon as the event is added, so reaching the frame later merely has
    // to start it. Until then it must not count as active.
    ASSERT_NE(e->Effect, nullptr);
    m->PlayActionByName("Run", true, false);
    // Checks every frame before the third, so an effect that started too early would be caught
    // with its frame number.
    while (m->m_nCurrentFrame != 3) {
        EXPECT_FALSE(gfx.IsGFXActive(e->Effect)) << m->m_nCurrentFrame;
        ASSERT_TRUE(m->TickAnimation());
    }
    EXPECT_TRUE(gfx.IsGFXActive(e->Effect));
    ASSERT_EQ(m->m_AttachedEffects.GetCount(), 1);
    EXPECT_FLOAT_EQ(e->Effect->m_fScaleY, 2.0f);
    // It follows the nose: body at x = frame, nose 2 ahead, the effect 1 above.
    for (int t = 0; t < 3; t++) {
        // The model moves its frames first and the manager ticks the effects afterwards. In this
        // order the effect's matrix belongs to the frame just reached: at frame 4 it stands at (4,
        // 1, 12).
        m->TickAnimation();
        gfx.TickAnimation();
        EXPECT_NEAR(e->Effect->m_matAbsolute._41, (float)m->m_nCurrentFrame, 1e-4f);
        EXPECT_NEAR(e->Effect->m_matAbsolute._42, 1.0f, 1e-4f);
        EXPECT_NEAR(e->Effect->m_matAbsolute._43, 12.0f, 1e-4f);
    }
    // Handed back to the cache: the effect is detached and kept by its event.
    Managers().models.ReleaseModel(&m);
    held.clear();
    EXPECT_EQ(gfx.GetActiveCount(), 0);
}

// An event at frame -1 belongs to no single frame: it starts with the first tick and can be
// started again by RestartEvents. The effect used here ends by itself, which also covers how a
// model drops a finished effect.
TEST_F(ModelEffectsTest, PermanentEventsStartOnTheFirstTickAndFinishedEffectsLeave)
{
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->AddGFXEvent(-1, "blink.gfx", false, 1.0f, "body3.mox", Y3DVector3(0, 0, 0),
                               Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    LogicLog log;
    m->AddLogicEvent(2, "two");
    m->m_pfnLogicEvent = LogicLog::Fire;
    m->m_pLogicEventUser = &log;
    // Adding the event loads its effect but starts nothing.
    EXPECT_EQ(gfx.GetActiveCount(), 0);
    m->PlayActionByName("Run", true, false);
    m->TickAnimation();
    EXPECT_EQ(gfx.GetActiveCount(), 1);
    EXPECT_EQ(m->m_AttachedEffects.GetCount(), 1);
    // The blink runs its keys once and finishes; the model then lets it go.
    for (int t = 0; t < 6; t++) {
        // The manager ticks first here, so the model can see in the same round that the effect has
        // finished. Six rounds are more than its keys, which end at 2, need.
        gfx.TickAnimation();
        m->TickAnimation();
    }
    EXPECT_EQ(m->m_AttachedEffects.GetCount(), 0);
    EXPECT_EQ(gfx.GetActiveCount(), 0);
    ASSERT_TRUE(m->RestartEvents());
    EXPECT_EQ(m->m_AttachedEffects.GetCount(), 1);
    // The event at frame 2 has been passed once in these ticks, and restarting the events must not
    // fire it a second time.
    EXPECT_EQ(log.names.size(), 1u);

    // Hidden: no effects start, logic events still fire.
    m->ReleaseAttachedEffects();
    m->SetVisible(false);
    m->AddGFXEvent(9, "flash.gfx", true, 1.0f, "nose", Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1),
                   Y3DVector3(0, 1, 0));
    m->AddLogicEvent(9, "nine");
    // Runs up to the frame where both a GFX event and a logic event wait, so the two can be
    // compared at the same moment.
    while (m->m_nCurrentFrame != 9)
        m->TickAnimation();
    EXPECT_EQ(gfx.GetActiveCount(), 0);
    EXPECT_EQ(log.names.back(), "nine");
}

// Compares the model's trace with a plain loop over its world boxes for 300 random rays, once with
// three boxes and once with two.
TEST_F(ModelEffectsTest, RayTraceFindsTheNearestBoxLikeBruteForce)
{
    for (int boxes : {3, 2}) {
        Y3DModel* m = Crate(boxes);
        ASSERT_NE(m, nullptr);
        m->PlayActionByName("Run", true, false);
        m->TickAnimation();
        ASSERT_EQ(m->m_FrameOBBs.GetCount(), boxes);
        // Reset for each crate, so both are tested with the same rays.
        Y3DRandReset();
        int hits = 0;
        for (int i = 0; i < 300; i++) {
            // Rays start at z 0 to 4, in front of the boxes around z 10, and end at z 8 to 16.
            // Some therefore stop before or inside a box, some pass by and some go through.
            Y3DVector3 start(Y3DRandRange(-8, 8), Y3DRandRange(-4, 4), Y3DRandRange(0, 4));
            Y3DVector3 end(Y3DRandRange(-8, 8), Y3DRandRange(-4, 4), Y3DRandRange(8, 16));
            Y3DVector3 delta = end - start;
            // Fractions are measured along the ray, with 1 at its end. Starting from 1 leaves out
            // boxes that lie beyond the end point.
            float best = 1.0f;
            void* bestBox = nullptr;
            for (YLinkedListNode* n = m->m_FrameOBBs.First(); n != m->m_FrameOBBs.End();
                 n = n->m_pNext) {
                Y3DModelFrameOBB* rec = (Y3DModelFrameOBB*)n->m_pData;
                Y3DVector3 p, nrm;
                float f;
                if (RayIntersectOBB(start, delta, &rec->WorldBox, &p, &f, &nrm) && f < best) {
                    best = f;
                    // The trace reports the box inside the record, not the record itself, so that
                    // address is the one kept for comparison.
                    bestBox = &rec->FrameBox;
                }
            }
            Y3DRayTraceResult r = {};
            bool hit = m->RayTrace(start, delta, &r, -1);
            EXPECT_EQ(hit, bestBox != nullptr) << i;
            if (hit) {
                hits++;
                EXPECT_FLOAT_EQ(r.Fraction, best);
                EXPECT_EQ((void*)r.HitBox, bestBox);
                EXPECT_EQ(r.HitModel, m);
                EXPECT_EQ(r.TopModel, m);
                EXPECT_EQ(r.HitKind, 2);
            }
        }
        // Makes sure that the comparison means something: if nearly all rays missed, two empty
        // answers would agree as well.
        EXPECT_GT(hits, 20);
        Y3DRayTraceResult r = {};
        // The same call with 0 in place of -1 as its last argument is expected to report no hit.
        EXPECT_FALSE(m->RayTrace(Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 20), &r, 0));
        // Handed back before the next crate is loaded, and taken out of held so that TearDown
        // leaves it alone.
        Managers().models.ReleaseModel(&held.back());
        held.pop_back();
    }
}

// Moves a small box along a line, first against the frame boxes and then in box mode against a
// single box. A start that lies within the model's overall box but outside each named box must be
// a miss.
TEST_F(ModelEffectsTest, BoxTraceHitsFrameBoxesOrTheBoxModeBox)
{
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    m->PlayActionByName("Run", true, false);
    m->TickAnimation();
    // Where the boxes a and b stand now (at z = 10).
    const Y3DModelFrameOBB* a = (Y3DModelFrameOBB*)m->m_FrameOBBs.First()->m_pData;
    const Y3DModelFrameOBB* b = (Y3DModelFrameOBB*)m->m_FrameOBBs.First()->m_pNext->m_pData;
    // Read after the tick, because the boxes move with the body and the starts below must line up
    // with where they are now.
    const float ax = a->WorldBox.Center.x, bx = b->WorldBox.Center.x;
    struct Case {
        Y3DVector3 start, dir;
        float length;
        bool hit;
    } cases[] = {
        {Y3DVector3(ax, 0, 0), Y3DVector3(0, 0, 1), 20, true},       // box a, head on
        {Y3DVector3(bx, 1.5f, 0), Y3DVector3(0, 0, 1), 20, true},    // box b only
        {Y3DVector3(ax, 2.5f, 0), Y3DVector3(0, 0, 1), 20, false},   // in the model's box only
        {Y3DVector3(ax, 0, 0), Y3DVector3(0, 0, 1), 3, false},       // stops short
    };
    for (const Case& c : cases) {
        Y3DAABBTraceInfo info;
        // The moving box has half size 0.2, which counts in each case: at y 1.5 its lower edge is
        // 1.3, above a's top at 1 but below b's at 2. At y 2.5 the edge is 2.3, above both.
        AABBTraceSetup(&info, c.start, Y3DVector3(0.2f, 0.2f, 0.2f), c.dir, c.length);
        Y3DAABBTraceResult r = {};
        EXPECT_EQ(m->AABBTrace(&info, &r, -1), c.hit) << c.start.x << " " << c.start.y;
        if (c.hit) {
            // Unlike the ray trace, this trace reports the whole record of the box that was hit.
            EXPECT_EQ(r.HitBox, c.start.y > 1 ? b : a);
            EXPECT_EQ(r.HitModel, m);
            EXPECT_LT(r.Fraction, 1.0f);
            // The end point must agree with the fraction. Against box a, whose near side is at z
            // 9, the moving box stops near z 8.8, a fraction of about 0.44 of 20.
            EXPECT_NEAR(r.End.z, c.start.z + c.length * r.Fraction, 1e-4f);
        }
    }
    // Box mode: one box at the position plus the offset, no frame box reported.
    m->m_bBoxMode = true;
    // The box is centred 3 above the model's position and reaches 1 each way. The trace starts 5
    // in front of it at the same height and runs 10, so it meets the near side, whose normal
    // points back along -z.
    m->m_vBoxOffset = Y3DVector3(0, 3, 0);
    m->m_vBoxExtents = Y3DVector3(1, 1, 1);
    Y3DAABBTraceInfo info;
    AABBTraceSetup(&info, Y3DVector3(m->m_vPosition.x, 3, m->m_vPosition.z - 5),
                   Y3DVector3(0.2f, 0.2f, 0.2f), Y3DVector3(0, 0, 1), 10);
    Y3DAABBTraceResult r = {};
    ASSERT_TRUE(m->AABBTrace(&info, &r, -1));
    EXPECT_EQ(r.HitBox, nullptr);
    EXPECT_NEAR(r.Normal.z, -1.0f, 1e-5f);
}

// Follows a burst from loading to its end: buffer sizes, the first fragments, the single trail,
// the dying out, and what the manager keeps afterwards.
TEST_F(ModelEffectsTest, ParticleArrayBurstsTheModelWithOneSmokeTrail)
{
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    WriteTestFile("Gfx\\burst.gfx",
                  EffectFile({{"PARRAY", "wing",
                               ParticleBlock({{"ParticleType", "2"}, {"Life", "30"},
                                              {"Gravity", "9.8"}, {"Speed", "0.2"}})}}));
    WriteTestFile("Gfx\\never.gfx",
                  EffectFile({{"PARRAY", "wing",
                               ParticleBlock({{"ParticleType", "2"}, {"UseRate", "0"}})}}));
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(gfx.LoadGFXFromFile("burst.gfx", m, "body3.mox", false, &fx, Y3DVector3(0, 0, 0),
                                    Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false))
            << EngineLogText();
    Y3DPArray* pa = fx->FindPArray("wing");
    // Eight vertices and, below, 32 indices are set aside for each of the quad's two triangles.
    EXPECT_EQ(pa->m_nFragVertCapacity, 16);  // two triangles
    EXPECT_EQ(pa->m_nFragIndexCapacity, 64);
    EXPECT_EQ(pa->m_nMeshes, 1);
    ASSERT_TRUE(fx->Start(false));
    ASSERT_GT(pa->m_nLiveCount, 0);
    int smokes = 0;
    for (int i = 0; i < pa->m_nLiveCount; i++) {
        const Y3DParticle& p = pa->m_pParticles[i];
        // Adds 1 for each fragment that carries a trail; one in the whole burst is expected,
        // however many pieces there are.
        smokes += p.pSmoke != nullptr;
        // Pieces of the quad at z = 10 around the body's position.
        EXPECT_NEAR(p.vPos.z, 10.0f, 0.5f);
        // The quad reaches 1 to each side of the body, so 1.5 leaves some room for the first
        // movement of the pieces.
        EXPECT_LT(std::fabs(p.vPos.x - m->m_vPosition.x), 1.5f);
    }
    EXPECT_EQ(smokes, 1);
    // The trail counts as an active effect of its own next to the burst.
    EXPECT_EQ(gfx.GetActiveCount(), 2);
    // Fragments fall and die; the trail is stopped and released by the manager.
    for (int t = 0; t < 40; t++)
        gfx.TickAnimation();
    EXPECT_EQ(pa->m_nLiveCount, 0);
    EXPECT_EQ(gfx.GetActiveCount(), 1);  // the trail's own particles run out
    for (int t = 0; t < 110; t++)
        gfx.TickAnimation();
    EXPECT_EQ(gfx.GetActiveCount(), 0);
    // A particle array is built from one model's pose, so creating the effect a second time must
    // be refused with a message.
    EXPECT_FALSE(fx->CreateAllFX(m, nullptr, false, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0)));
    EXPECT_TRUE(EngineLogged("Recreated, but has parray!"));
    gfx.ReleaseGFX(&fx);
    EXPECT_EQ(gfx.GetCachedCount(), 1);  // only the smoke trail: arrays are never reused

    ASSERT_TRUE(gfx.LoadGFXFromFile("never.gfx", m, nullptr, false, &fx, Y3DVector3(0, 0, 0),
                                    Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false));
    ASSERT_TRUE(fx->Start(false));
    // With a use rate of 0 the effect starts successfully but puts out no fragments.
    EXPECT_EQ(fx->FindPArray("wing")->m_nLiveCount, 0);
    gfx.ReleaseGFX(&fx);
}

// The fragments have to be cut from the model as it stands now, with both its position and its
// animation frame, and not from its first pose.
TEST_F(ModelEffectsTest, AModelBurstsFromItsPoseAtALaterFrame)
{
    // Without speed or gravity the pieces stay where they were cut, so their corners can be
    // compared with the quad directly.
    WriteTestFile("Gfx\\still.gfx",
                  EffectFile({{"PARRAY", "nosmoke_wing",
                               ParticleBlock({{"ParticleType", "2"}, {"Life", "30"},
                                              {"Speed", "0"}, {"Gravity", "0"}})}}));
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    // Frame 12: the body, moved 1 along x a frame, stands at x = 12, z = 10.
    m->SetPos(Y3DVector3(0, 5, 0));
    m->PlayActionByName("Run", true, false);
    while (m->m_nCurrentFrame != 12)
        ASSERT_TRUE(m->TickAnimation());
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(gfx.LoadGFXFromFile("still.gfx", m, "body3.mox", false, &fx, Y3DVector3(0, 0, 0),
                                    Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false))
            << EngineLogText();
    ASSERT_TRUE(fx->Start(false));
    Y3DPArray* pa = fx->FindPArray("nosmoke_wing");
    ASSERT_GT(pa->m_nLiveCount, 0);
    // Starts inside out, so the first corner read replaces both limits.
    Y3DVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < pa->m_nLiveCount; i++) {
        const Y3DParticle& p = pa->m_pParticles[i];
        for (int k = 0; k < p.nVertCount; k++) {
            // A piece keeps its corners relative to its own position, so the position has to be
            // added to get to the world.
            Y3DVector3 v = p.vPos + Y3DVector3(p.pVerts[k].x, p.pVerts[k].y, p.pVerts[k].z);
            lo = Y3DVector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Y3DVector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
    }
    // The pieces cover the 2 x 2 quad where it stands now (and its thickness behind it).
    EXPECT_NEAR(lo.x, 11, 1e-3f);
    EXPECT_NEAR(hi.x, 13, 1e-3f);
    EXPECT_NEAR(lo.y, 4, 1e-3f);
    EXPECT_NEAR(hi.y, 6, 1e-3f);
    EXPECT_NEAR(hi.z, 10, 0.5f);
    gfx.ReleaseGFX(&fx);
}

// The burst is started by an event of the model, and the model goes back while its fragments are
// still in the air. Both the fragments and their trail have to come to an end.
TEST_F(ModelEffectsTest, HandingBackABurstingModelEndsItsFragmentsTrails)
{
    WriteTestFile("Gfx\\burst.gfx",
                  EffectFile({{"PARRAY", "wing",
                               ParticleBlock({{"ParticleType", "2"}, {"Life", "30"},
                                              {"Gravity", "9.8"}, {"Speed", "0.2"}})}}));
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->AddGFXEvent(3, "burst.gfx", false, 1.0f, "body3.mox", Y3DVector3(0, 0, 0),
                               Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))
            << EngineLogText();
    // Taken from the event before the model is handed back. The event keeps its effect, so the
    // test can still look at the burst and its array afterwards.
    Y3DGraphicsFX* burst = ((Y3DModelGFXEvent*)m->m_GFXEvents.First()->m_pData)->Effect;
    ASSERT_NE(burst, nullptr);
    Y3DPArray* pa = burst->FindPArray("wing");
    m->PlayActionByName("Run", true, false);
    // Six ticks pass the event's frame 3 and stay well below the fragments' life of 30, so the
    // burst is still going when the model is released.
    for (int t = 0; t < 6; t++) {
        ASSERT_TRUE(m->TickAnimation());
        ASSERT_TRUE(gfx.TickAnimation());
    }
    ASSERT_GT(pa->m_nLiveCount, 0);
    ASSERT_EQ(gfx.GetActiveCount(), 2);  // the burst and its one trail
    // Handed back while the fragments fly: nothing ticks them any more, so the trail ends.
    Managers().models.ReleaseModel(&m);
    held.clear();
    // The fragments go at once, while the smoke already in the air may fade out over the ticks
    // that follow.
    EXPECT_EQ(pa->m_nLiveCount, 0);
    EXPECT_FALSE(gfx.IsGFXActive(burst));
    for (int t = 0; t < 150; t++)
        ASSERT_TRUE(gfx.TickAnimation());
    EXPECT_EQ(gfx.GetActiveCount(), 0);
}

// Here the test loads the effect and attaches it with AddGFX, so no event owns it. It must still
// leave the manager together with the model.
TEST_F(ModelEffectsTest, AttachedEffectsLeaveTheManagerWhenTheirModelIsHandedBack)
{
    Y3DModel* m = Crate();
    ASSERT_NE(m, nullptr);
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(gfx.LoadGFXFromFile("flash.gfx", m, "nose", true, &fx, Y3DVector3(0, 0, 0),
                                    Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false));
    ASSERT_TRUE(m->AddGFX(fx, true, 1.0f, "nose", Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1),
                          Y3DVector3(0, 1, 0), nullptr));
    ASSERT_EQ(m->m_AttachedEffects.GetCount(), 1);
    ASSERT_TRUE(gfx.IsGFXActive(fx));
    m->PlayActionByName("Run", true, false);
    // One tick of each, so the effect has already followed the model's frame before the model goes
    // back.
    m->TickAnimation();
    gfx.TickAnimation();
    // Stopped with auto release, then released: nothing the manager still ticks points into
    // the model that went back to the cache.
    Managers().models.ReleaseModel(&m);
    held.clear();
    EXPECT_FALSE(gfx.IsGFXActive(fx));
    EXPECT_EQ(gfx.GetActiveCount(), 0);
    // Further ticks have to succeed with the model gone, which they could not be relied on to do
    // if an effect still followed one of its frames.
    for (int t = 0; t < 5; t++)
        EXPECT_TRUE(gfx.TickAnimation());
}
