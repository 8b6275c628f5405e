// Models: the ".mod" form, the hierarchy, duplicates, the animation tick, the transforms, and
// the model and frame caches with their pool.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "base/YFileImage.h"
#include "render/tests/RenderTestUtil.h"
#include "render/tests/TestUtil.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DInstancePool.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DModel.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

struct ModDesc {
    std::string name = "model";
    std::vector<std::string> frames;
    std::vector<std::string> children;
    std::vector<std::string> actions;  // pairs of lines: name, "start, end, loop"
    std::vector<std::string> groups;   // name then six element lines
    std::string tail;                  // after the MODEL block
};

std::string ModText(const ModDesc& d)
{
    std::ostringstream s;
    s << "MODEL: " << d.name << "\n{\n";
    auto block = [&](const char* key, const std::vector<std::string>& lines, int count) {
        s << key << count << "\n";
        if (!count) return;
        s << "{\n";
        for (const std::string& l : lines) s << l << "\n";
        s << "}\n";
    };
    block("CHILDFRAME: ", d.frames, (int)d.frames.size());
    block("CHILDMODEL: ", d.children, (int)d.children.size());
    block("ACTIONS: ", d.actions, (int)d.actions.size() / 2);
    block("GROUPACTIONS: ", d.groups, (int)d.groups.size() / 7);
    s << "}\n" << d.tail;
    return s.str();
}

FrameDesc BoxedFrame(const std::string& name, int frames, float x)
{
    FrameDesc f;
    f.name = name;
    f.tms = MovingTMs(frames, Y3DVector3(x, 0, 0), Y3DVector3(1, 0, 0));
    f.meshes.push_back(QuadMesh(name + "mesh", 0, 0, 0, 1));
    return f;
}

class ModelTest : public SceneTest {
protected:
    Y3DModelMan& Cache() { return Managers().models; }
    Y3DModel* Get(const char* name, bool share = false)
    {
        Y3DModel* m = nullptr;
        if (!Cache().LoadModelFile(name, &m, share)) return nullptr;
        if (!share) m_Held.push_back(m);
        return m;
    }
    void TearDown() override
    {
        for (Y3DModel* m : m_Held) Cache().ReleaseModel(&m);
        m_Held.clear();
        SceneTest::TearDown();
        EXPECT_EQ(ModelTotal(), 0) << "every model counted is released";
    }
    std::vector<Y3DModel*> m_Held;
};

// Models\Aircraft\plane.mod: a 30-frame body with a named box, a one-frame gear, child model
// prop.mod, actions and a group.
void WritePlane()
{
    FrameDesc body = BoxedFrame("body", 30, 0);
    body.boxes.push_back({"cockpit", Y3DVector3(0, 1, 0), Y3DVector3(1, 1, 1)});
    WriteTestFile("Models\\Aircraft\\body.mox", MoxText(body));
    WriteTestFile("Models\\Aircraft\\gear.mox", MoxText(BoxedFrame("gear", 1, 5)));
    WriteTestFile("Models\\prop.mox", MoxText(BoxedFrame("prop", 1, 0)));
    ModDesc prop;
    prop.name = "prop";
    prop.frames = {"prop.mox"};
    prop.actions = {"spin", "0, 0, 1"};
    prop.groups = {"[fly]", "spin", "...", "...", "...", "...", "..."};
    WriteTestFile("Models\\prop.mod", ModText(prop));
    ModDesc plane;
    plane.name = "plane";
    plane.frames = {"body.mox", "gear.mox"};
    plane.children = {"prop.mod"};
    plane.actions = {"Fly", "0, 9, 1", "Land", "10, 14, 0", "Taxi", "15, 29, 0"};
    plane.groups = {"[fly]", "fly", "land", "...", "...", "...", "...",
                    "[none]", "...", "...", "...", "...", "...", "..."};
    plane.tail = "GFXEVENT: 0\nSFXEVENT: 0\nLOGICEVENT: 2\n{\n3\nfire\n-1\nalways\n}\n"
                 "USER_PROPERTY DO NOT EDIT\n0123456789abcdefghijklmnopqrstuv";
    WriteTestFile("Models\\Aircraft\\plane.mod", ModText(plane));
}

TEST_F(ModelTest, ModelFileLoadsItsHierarchy)
{
    WritePlane();
    Y3DModel* m = Get("Aircraft\\plane.mod", true);
    ASSERT_NE(m, nullptr) << EngineLogText();
    EXPECT_STREQ(m->GetName(), "Aircraft\\plane.mod");
    EXPECT_EQ(m->m_nFrameCount, 30);
    ASSERT_EQ(m->m_ChildFrames.GetCount(), 2);
    Y3DFrame* body = (Y3DFrame*)m->m_ChildFrames.First()->m_pData;
    EXPECT_STREQ(body->GetName(), "body.mox") << "the line as written";
    EXPECT_NE(Managers().mox.FindFrame("Aircraft\\body.mox"), nullptr)
            << "asked for under the model file's folder";
    EXPECT_NE(Managers().mox.FindFrame("prop.mox"), nullptr) << "a model file at the top";
    EXPECT_EQ(m->m_FrameOBBs.GetCount(), 1);
    ASSERT_EQ(m->m_ChildModels.GetCount(), 1);
    Y3DModel* prop = (Y3DModel*)m->m_ChildModels.First()->m_pData;
    EXPECT_EQ(prop, Cache().FindModel("prop.mod")) << "child models are shared masters";
    EXPECT_EQ(prop->m_pParentModel, m);
    EXPECT_EQ(prop->m_pParent, m);
    EXPECT_EQ(m->m_nVertTotal, 12);
    EXPECT_EQ(m->m_pActions->GetCount(), 3);
    Y3DModelAction* land = m->FindAction("LAND", nullptr);
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->StartFrame, 10);
    EXPECT_EQ(land->Loop, 0);
    Y3DModelGroupAction* fly = m->FindGroupAction("[FLY]", nullptr);
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->Count, 2);
    EXPECT_EQ(fly->Elements[1], land);
    EXPECT_EQ(m->FindGroupAction("[none]", nullptr)->Count, 0) << "six ... lines: empty";
    EXPECT_EQ(m->m_LogicEvents.GetCount(), 2);
    EXPECT_EQ(memcmp(m->m_UserProperty, "0123456789abcdefghijklmnopqrstuv", 32), 0);
    EXPECT_EQ(m->FindChildFrame("GEAR", nullptr), nullptr) << "frames carry their file name";
    EXPECT_NE(m->FindChildFrame("gear.mox", nullptr), nullptr);
}

TEST_F(ModelTest, FormVariantsAndFailures)
{
    WriteTestFile("Models\\a.mox", MoxText(BoxedFrame("a", 30, 0)));
    WriteTestFile("Models\\b.mox", MoxText(BoxedFrame("b", 40, 0)));
    ModDesc bare;
    bare.frames = {"a.mox"};
    ModDesc mismatched;
    mismatched.frames = {"a.mox", "b.mox"};
    ModDesc seven;
    seven.actions = {"x", "0, 0, 1"};
    seven.groups = {"[g]", "x", "x", "x", "x", "x", "x"};
    ModDesc missingFrame;
    missingFrame.frames = {"nothere.mox"};
    ModDesc badAction;
    badAction.actions = {"x", "5, 2, 0"};
    ModDesc twice;
    twice.actions = {"Run", "0, 1, 0", "RUN", "0, 1, 0"};
    ModDesc unknownElement;
    unknownElement.groups = {"[g]", "walk", "...", "...", "...", "...", "..."};
    ModDesc self;
    self.children = {"self.mod"};
    ModDesc ping;
    ping.children = {"pong.mod"};
    ModDesc pong;
    pong.children = {"PING.mod"};
    WriteTestFile("Models\\pong.mod", ModText(pong));
    std::string noBraces = ModText(bare);
    const struct {
        const char* what;
        std::string file;
        std::string text;
        bool ok;
        const char* logged;
    } cases[] = {
            {"ends after the MODEL block", "bare.mod", ModText(bare), true, nullptr},
            {"a zero count has no braces", "zero.mod", ModText(ModDesc()), true, nullptr},
            {"opened as binary: empty", "bin.mod", "MOXB" + ModText(bare), true, nullptr},
            {"30 and 40 frames do not mix", "mix.mod", ModText(mismatched), false,
             "Y3DModelMan::LoadModelFile File mix.mod parsed error!"},
            {"six elements and no more", "seven.mod", ModText(seven), true, nullptr},
            {"missing frame file", "miss.mod", ModText(missingFrame), false,
             "Y3DModel::Load Can't load child mox file: nothere.mox"},
            {"end before start", "act.mod", ModText(badAction), false,
             "Y3DModel::DefineAction animation start beyond animation end"},
            {"an action defined twice", "twice.mod", ModText(twice), false,
             "Y3DModel::DefineAction Action: RUN Already defined!"},
            {"an element not defined", "elem.mod", ModText(unknownElement), false,
             "Y3DModel::AddGroupAction The specified action element: walk has not defined!"},
            {"a child model of itself", "self.mod", ModText(self), false,
             "Y3DModelMan::LoadModelFile(), [self.mod] is a child model of itself."},
            {"a cycle of child models", "ping.mod", ModText(ping), false,
             "Y3DModelMan::LoadModelFile(), [PING.mod] is a child model of itself."},
            {"a brace with a blank", "brace.mod",
             noBraces.replace(noBraces.find("{\na.mox"), 2, "{ \n"), false, nullptr},
            {"a count beyond the file", "count.mod", "MODEL: x\n{\nCHILDFRAME: 99999999\n{\n",
             false, nullptr},
    };
    for (const auto& c : cases) {
        ClearEngineLog();
        WriteTestFile(std::string("Models\\") + c.file, c.text);
        Y3DModel* m = Get(c.file.c_str(), true);
        EXPECT_EQ(m != nullptr, c.ok) << c.what;
        if (c.logged) {
            EXPECT_TRUE(EngineLogged(c.logged)) << c.what << "\n" << EngineLogText();
        }
        if (!c.ok) {
            EXPECT_EQ(Cache().FindModel(c.file.c_str()), nullptr) << c.what;
        }
    }
    Y3DModel* bin = Cache().FindModel("bin.mod");
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->m_ChildFrames.GetCount(), 0);
    Y3DModel* seventh = Cache().FindModel("seven.mod");
    ASSERT_NE(seventh, nullptr);
    EXPECT_FALSE(seventh->AddGroupAction(nullptr, "[g]", "x"));
    EXPECT_TRUE(EngineLogged("Y3DModel::AddGroupAction Group [g] has more than MAX_ELEMENT"));

    ClearEngineLog();
    WriteTestFile("Models\\plain.txt", ModText(bare));
    EXPECT_EQ(Get("plain.txt", true), nullptr);
    EXPECT_TRUE(EngineLogged("Y3DModel::Load(), Error extension ["));
    EXPECT_EQ(Get("absent.mod"), nullptr);
    EXPECT_TRUE(EngineLogged(
            "Y3DModelMan::LoadModelFile(), [absent.mod] can not be located in the package."));
}

TEST_F(ModelTest, SaveAndLoadAgainGiveTheSameModel)
{
    WritePlane();
    Y3DModel* m = Get("Aircraft\\plane.mod", true);
    ASSERT_NE(m, nullptr);
    m->AddGFXEvent(4, "Smoke.gfx", true, 1.5f, "body.mox", Y3DVector3(1, 2, 3),
                   Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    m->AddSFXEvent(-1, "engine.wav", true, false, 0.5f, 90, 2.5f, "body.mox",
                   Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    YFile out;
    ASSERT_TRUE(out.Open("Models\\Aircraft\\again.mod", YFILE_WRITE | YFILE_TEXT));
    ASSERT_TRUE(m->Save(&out));
    out.Close();
    Y3DModel* again = Get("Aircraft\\again.mod", true);
    ASSERT_NE(again, nullptr) << ReadTestFile("Models/Aircraft/again.mod");
    EXPECT_EQ(again->m_ChildFrames.GetCount(), 2);
    EXPECT_EQ(again->m_ChildModels.First()->m_pData, m->m_ChildModels.First()->m_pData);
    EXPECT_EQ(again->m_pActions->GetCount(), 3);
    Y3DModelAction* taxi = again->FindAction("Taxi", nullptr);
    ASSERT_NE(taxi, nullptr);
    EXPECT_EQ(taxi->EndFrame, 29);
    EXPECT_EQ(again->FindGroupAction("[fly]", nullptr)->Count, 2);
    ASSERT_EQ(again->m_GFXEvents.GetCount(), 1);
    Y3DModelGFXEvent* g = (Y3DModelGFXEvent*)again->m_GFXEvents.First()->m_pData;
    EXPECT_STREQ(g->GfxFile, "Smoke.gfx");
    EXPECT_EQ(g->Frame, 4);
    EXPECT_TRUE(g->FollowFrame);
    EXPECT_FLOAT_EQ(g->Scale, 1.5f);
    EXPECT_TRUE(VecNear(g->Pos, Y3DVector3(1, 2, 3), 1e-5f));
    ASSERT_EQ(again->m_SFXEvents.GetCount(), 1);
    Y3DModelSFXEvent* s = (Y3DModelSFXEvent*)again->m_SFXEvents.First()->m_pData;
    EXPECT_EQ(s->Frame, -1);
    EXPECT_TRUE(s->Loop);
    EXPECT_FLOAT_EQ(s->MaxDistance, 90);
    EXPECT_FLOAT_EQ(s->Stored, 2.5f);
    EXPECT_NE(s->pFrame, nullptr);
    ASSERT_EQ(again->m_LogicEvents.GetCount(), 2);
    EXPECT_STREQ(((Y3DModelLogicEvent*)again->m_LogicEvents.First()->m_pData)->Name, "fire");
    EXPECT_EQ(memcmp(again->m_UserProperty, m->m_UserProperty, 32), 0);
}

TEST_F(ModelTest, DuplicatesShareActionsAndFrameDataAndAreFreedOnce)
{
    WritePlane();
    int before = ModelTotal();
    Y3DModel* a = Get("Aircraft\\plane.mod");
    Y3DModel* b = Get("Aircraft\\plane.mod");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Y3DModel* master = Cache().FindModel("Aircraft\\plane.mod");
    EXPECT_NE(a, b);
    EXPECT_NE(a, master);
    EXPECT_EQ(ModelTotal(), before + 4) << "prop, plane and two duplicates";
    EXPECT_TRUE(a->m_bDuplicate);
    EXPECT_EQ(a->m_pActions, master->m_pActions);
    EXPECT_EQ(a->m_ChildModels.GetCount(), 0) << "child models are not copied";
    EXPECT_EQ(a->m_LogicEvents.GetCount(), 2);
    Y3DFrame* fa = (Y3DFrame*)a->m_ChildFrames.First()->m_pData;
    Y3DFrame* fm = (Y3DFrame*)master->m_ChildFrames.First()->m_pData;
    EXPECT_NE(fa, fm);
    EXPECT_EQ(fa->m_pFrameTMs, fm->m_pFrameTMs);
    EXPECT_EQ(fa->GetFirstMesh(), fm->GetFirstMesh());
    EXPECT_EQ(a->m_FrameOBBs.GetCount(), 1);
    EXPECT_EQ(Managers().mox.GetCount(), 3) << "each frame file parsed once";
}

TEST_F(ModelTest, CacheHandsOutDuplicatesMastersAndPooledModels)
{
    WritePlane();
    Y3DModel* shared1 = Get("Aircraft\\plane.mod", true);
    Y3DModel* shared2 = Get("aircraft\\PLANE.mod", true);
    EXPECT_EQ(shared1, shared2) << "share gives the master, found without case";
    EXPECT_EQ(Cache().GetCount(), 2);

    Y3DModel* d = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", &d, false));
    int total = ModelTotal();
    ASSERT_TRUE(d->PlayActionByName("Land", true, false));
    d->TickAnimation();
    d->SetPos(Y3DVector3(5, 5, 5));
    Y3DModel* keep = d;
    ASSERT_TRUE(Cache().ReleaseModel(&d));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(ModelTotal(), total) << "a pooled model stays alive";
    EXPECT_EQ(Cache().GetPooledCount(), 1);

    EXPECT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", nullptr, false))
            << "a preload with no receiver";
    Y3DModel* back = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", &back, false));
    EXPECT_EQ(back, keep) << "the preload left the pooled model in the pool";
    EXPECT_EQ(Cache().GetPooledCount(), 0);
    EXPECT_EQ(back->m_nCurrentFrame, 0);
    EXPECT_EQ(back->m_nStartFrame, 0);
    EXPECT_EQ(back->m_nEndFrame, 0);
    EXPECT_EQ(back->m_ActionQueue.GetCount(), 0);
    EXPECT_TRUE(VecNear(back->m_vPosition, Y3DVector3(0, 0, 0), 0));
    Cache().ReleaseModel(&back);

    Y3DModel* other = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("AIRCRAFT\\plane.mod", &other, false));
    EXPECT_NE(other, keep) << "the pool's names keep their case";
    m_Held.push_back(other);

    // A master handed back stays the master and is not pooled (and freed) twice.
    Y3DModel* master = shared1;
    ASSERT_TRUE(Cache().ReleaseModel(&master));
    EXPECT_EQ(Cache().FindModel("Aircraft\\plane.mod"), shared1);
    EXPECT_EQ(Cache().GetPooledCount(), 1) << "only the duplicate handed back before waits";
    Y3DModel* again = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", &again, false));
    EXPECT_EQ(again, keep);
    m_Held.push_back(again);
}

TEST_F(ModelTest, AChildModelIsTheSharedMasterAlsoWithOneInThePool)
{
    WritePlane();
    // A propeller handed back waits in the pool before the first plane is loaded.
    Y3DModel* prop = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("prop.mod", &prop, false));
    Y3DModel* pooled = prop;
    ASSERT_TRUE(Cache().ReleaseModel(&prop));
    ASSERT_EQ(Cache().GetPooledCount(), 1);
    ASSERT_NE(Get("Aircraft\\plane.mod"), nullptr);
    Y3DModel* plane = Cache().FindModel("Aircraft\\plane.mod");
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->m_ChildModels.GetCount(), 1);
    Y3DModel* master = Cache().FindModel("prop.mod");
    EXPECT_EQ(plane->m_ChildModels.First()->m_pData, master);
    EXPECT_EQ(Cache().GetPooledCount(), 1);
    Y3DModel* shared = Get("prop.mod", true);
    EXPECT_EQ(shared, master);
    ASSERT_TRUE(Cache().LoadModelFile("prop.mod", &prop, false));
    EXPECT_EQ(prop, pooled);
    m_Held.push_back(prop);
}

TEST_F(ModelTest, APooledModelComesBackShownTracedAndUnowned)
{
    WritePlane();
    Y3DModel* m = nullptr;
    ASSERT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", &m, false));
    // As the game hands back a crashed aircraft: hidden, out of the traces, owned by the world.
    m->SetVisible(false);
    m->m_nRayTraceMask = 0;
    m->m_nBoxTraceMask = 0;
    m->m_nOwnerKind = 0;
    m->m_bBoxMode = true;
    Y3DModel* kept = m;
    ASSERT_TRUE(Cache().ReleaseModel(&m));
    ASSERT_TRUE(Cache().LoadModelFile("Aircraft\\plane.mod", &m, false));
    ASSERT_EQ(m, kept);
    m_Held.push_back(m);
    EXPECT_TRUE(m->m_bVisible);
    EXPECT_EQ(m->m_nRayTraceMask, -1);
    EXPECT_EQ(m->m_nBoxTraceMask, -1);
    EXPECT_EQ(m->m_nOwnerKind, Y3DMODEL_OWNER_NONE);
    EXPECT_FALSE(m->m_bBoxMode);
}

TEST(InstancePool, StacksGrowAndPopLastInFirstOut)
{
    Y3DInstancePool pool;
    ASSERT_TRUE(pool.Init(2));
    std::vector<int> values(300);
    std::vector<int> capacities;
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(pool.Push("wolf", &values[i]), 0);
        int cap = pool.FindEntry("wolf")->nCapacity;
        if (capacities.empty() || capacities.back() != cap) capacities.push_back(cap);
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 20, 40, 80, 160, 240, 360}));
    for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(pool.Push(name, &values[0]), 0);
    EXPECT_EQ(pool.GetCount(), 5);
    EXPECT_GE(pool.m_nCapacity, 5);
    EXPECT_EQ(pool.Pop("wolf"), &values[299]);
    EXPECT_EQ(pool.Pop("wolf"), &values[298]);
    EXPECT_EQ(pool.Pop("WOLF"), nullptr);
    EXPECT_EQ(pool.Pop("none"), nullptr);
    EXPECT_EQ(pool.Pop("a"), &values[0]);
    EXPECT_EQ(pool.Pop("a"), nullptr);
    pool.ReleaseAll(nullptr);
    EXPECT_EQ(pool.GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Animation

class AnimationTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(m.Init(&dev(), false));
        m.m_nFrameCount = 40;
        ASSERT_TRUE(m.DefineAction(nullptr, "loop", 5, 8, true));
        ASSERT_TRUE(m.DefineAction(nullptr, "one", 2, 3, false));
        ASSERT_TRUE(m.DefineAction(nullptr, "two", 10, 11, false));
        ASSERT_TRUE(m.DefineAction(nullptr, "three", 20, 21, false));
        ASSERT_TRUE(m.DefineAction(nullptr, "still", 7, 7, true));
        ASSERT_TRUE(m.DefineAction(nullptr, "past", 38, 500, true));
        ASSERT_TRUE(m.AddGroupAction(nullptr, "[g]", ""));
        for (const char* e : {"one", "two", "three"})
            ASSERT_TRUE(m.AddGroupAction(nullptr, "[g]", e));
    }
    void TearDown() override
    {
        m.Release();
        SceneTest::TearDown();
    }
    std::vector<int> Ticks(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(m.TickAnimation());
            out.push_back(m.m_nCurrentFrame);
        }
        return out;
    }
    Y3DModel m;
};

TEST_F(AnimationTest, TickTable)
{
    const struct {
        const char* what;
        const char* first;
        bool stop;
        const char* second;
        std::vector<int> frames;
    } cases[] = {
            {"looping 5 to 8", "loop", true, nullptr, {5, 6, 7, 8, 5, 6, 7, 8}},
            {"start = end shows that frame", "still", true, nullptr, {7, 7, 7}},
            {"once holds its end", "one", true, nullptr, {2, 3, 3}},
            {"a queued action takes over at the end", "one", true, "two", {2, 10, 11, 11}},
            {"a queued action never starts behind a loop", "loop", true, "two",
             {5, 6, 7, 8, 5}},
            {"stopCurrent replaces the loop", "loop", true, "!two", {10, 11, 11}},
            {"a group in order, holding the last end", "[g]", true, nullptr,
             {2, 10, 20, 21, 21}},
            {"an action past the frame count is clamped", "past", true, nullptr,
             {38, 39, 38, 39}},
    };
    for (const auto& c : cases) {
        m.StopAction();
        Ticks(1);
        ASSERT_TRUE(m.PlayActionByName(c.first, c.stop, false)) << c.what;
        if (c.second) {
            bool stop = c.second[0] == '!';
            ASSERT_TRUE(m.PlayActionByName(c.second + (stop ? 1 : 0), stop, false)) << c.what;
        }
        EXPECT_EQ(Ticks((int)c.frames.size()), c.frames) << c.what;
    }
}

TEST_F(AnimationTest, FrameRangesAndUnknownNames)
{
    EXPECT_TRUE(m.SetFrameRange(-3, 500, false));
    EXPECT_EQ(m.m_nStartFrame, 0);
    EXPECT_EQ(m.m_nEndFrame, 39);
    EXPECT_FALSE(m.SetFrameRange(10, 5, true));
    // Clamped first: a range that starts past the last frame fails instead of leaving
    // start above end for the looping tick to divide by.
    EXPECT_FALSE(m.SetFrameRange(45, 60, true));
    EXPECT_EQ(m.m_nStartFrame, 0);
    EXPECT_EQ(m.m_nEndFrame, 39);
    // An end equal to the frame count is one past the last frame.
    EXPECT_TRUE(m.SetFrameRange(0, 40, true));
    EXPECT_EQ(m.m_nEndFrame, 39);
    EXPECT_TRUE(m.SetFrameRange(39, 40, false));
    EXPECT_EQ(m.m_nStartFrame, 39);
    EXPECT_EQ(m.m_nEndFrame, 39);
    EXPECT_FALSE(m.SetFrameRange(40, 40, true));

    ASSERT_TRUE(m.PlayActionByName("loop", true, false));
    m.TickAnimation();
    ClearEngineLog();
    EXPECT_FALSE(m.PlayActionByName("fly", false, false));
    EXPECT_TRUE(EngineLogged("Y3DModel::PlayActionByName(), Can not find element action [fly]"));
    EXPECT_FALSE(m.PlayActionByName("[fly]", false, false));
    EXPECT_TRUE(EngineLogged("Y3DModel::PlayActionByName(), Can not find group action <[fly]>"));
    EXPECT_FALSE(m.PlayActionByName("", false, false));
    EXPECT_EQ(Ticks(2), (std::vector<int>{8, 8})) << "stopped: frozen on the end frame";
}

struct CallbackLog {
    std::vector<std::string> lines;
};

TEST_F(AnimationTest, CallbacksAndLogicEvents)
{
    CallbackLog log;
    m.m_pfnActionChanged = [](Y3DModelAction* a, void* u) {
        ((CallbackLog*)u)->lines.push_back(std::string("changed ") + a->Name);
    };
    m.m_pActionChangedUser = &log;
    m.m_pfnActionFinished = [](Y3DModel* model, void* u) {
        ((CallbackLog*)u)->lines.push_back("finished " + std::to_string(model->m_nCurrentFrame));
    };
    m.m_pActionFinishedUser = &log;
    m.m_pfnLogicEvent = [](Y3DModelLogicEvent* e, void* u) {
        ((CallbackLog*)u)->lines.push_back(std::string("event ") + e->Name);
    };
    m.m_pLogicEventUser = &log;
    ASSERT_TRUE(m.AddLogicEvent(10, "drop"));
    m.SetVisible(false);  // logic events fire for hidden models too
    ASSERT_TRUE(m.PlayActionByName("[g]", true, false));
    Ticks(3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changed one", "changed two", "event drop",
                                                    "changed three"}));
    log.lines.clear();
    m.QueueAction(m.FindAction("loop", nullptr), true);
    Ticks(5);
    // The loop reaches its end at 8, shows it, and wraps on the next tick.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"changed loop", "finished 8", "finished 9"}));
}

TEST_F(AnimationTest, TransformsFollowTheParent)
{
    Y3DModel parent;
    ASSERT_TRUE(parent.Init(&dev(), false));
    parent.SetPos(Y3DVector3(10, 0, 0));
    ASSERT_TRUE(parent.AddChildModel(&m, nullptr, nullptr, nullptr));
    EXPECT_TRUE(VecNear(m.m_vPosition, Y3DVector3(10, 0, 0), 1e-5f)) << "at the parent's origin";
    m.SetPos(Y3DVector3(10, 5, 0));
    EXPECT_TRUE(VecNear(m.m_vPosition, Y3DVector3(10, 5, 0), 1e-5f));
    EXPECT_NEAR(m.m_matLocal._42, 5, 1e-5) << "local stays relative to the parent";
    parent.SetPos(Y3DVector3(0, 0, 20));
    m.UpdateAbsoluteTM();
    EXPECT_TRUE(VecNear(Y3DVector3(m.m_matWorld._41, m.m_matWorld._42, m.m_matWorld._43),
                        Y3DVector3(0, 5, 20), 1e-5f));
    m.SetDirAndUp(Y3DVector3(2, 0, 0), Y3DVector3(0, 3, 0));
    EXPECT_TRUE(VecNear(m.m_vDirection, Y3DVector3(1, 0, 0), 1e-5f));
    EXPECT_TRUE(VecNear(m.m_vUp, Y3DVector3(0, 1, 0), 1e-5f));
    m.RotateAxis(Y3DVector3(0, 1, 0), 3.14159265f / 2, true);
    EXPECT_TRUE(VecNear(m.m_vPosition, Y3DVector3(0, 5, 20), 1e-4f)) << "turned in place";
    EXPECT_TRUE(VecNear(m.m_vDirection, Y3DVector3(0, 0, -1), 1e-4f));
    parent.m_ChildModels.RemoveAll();
    m.m_pParentModel = nullptr;
    m.SetPos(Y3DVector3(1, 0, 0));
    m.RotateAxis(Y3DVector3(0, 1, 0), 3.14159265f, false);
    EXPECT_TRUE(VecNear(m.m_vPosition, Y3DVector3(-1, 0, 0), 1e-4f)) << "about the world origin";
    parent.Release();

    Y3DModel empty;
    ASSERT_TRUE(empty.Init(&dev(), false));
    ASSERT_TRUE(empty.UpdateModelAABB());
    EXPECT_TRUE(VecNear(empty.m_ModelAABB.Center, Y3DVector3(0, 0, 0), 0));
    EXPECT_LT(empty.m_ModelAABB.Extents.x, 0) << "the reset bounds";
    empty.Release();
}

TEST_F(ModelTest, ChildrenWithoutGeometryAddNothingToTheBoxes)
{
    // A quad with a chain of two empty helper frames below it, and a child model of no frames.
    FrameDesc inner;
    inner.name = "inner";
    inner.tms = MovingTMs(1, Y3DVector3(0, 0, 40), Y3DVector3(0, 0, 0));
    FrameDesc helper;
    helper.name = "helper";
    helper.tms = MovingTMs(1, Y3DVector3(0, 30, 0), Y3DVector3(0, 0, 0));
    helper.children.push_back(inner);
    FrameDesc body = BoxedFrame("body", 1, 5);
    body.children.push_back(helper);
    WriteTestFile("Models\\helped.mox", MoxText(body));
    ModDesc none;
    none.name = "none";
    WriteTestFile("Models\\none.mod", ModText(none));
    ModDesc d;
    d.frames = {"helped.mox"};
    d.children = {"none.mod"};
    WriteTestFile("Models\\helped.mod", ModText(d));
    Y3DModel* m = Get("helped.mod");
    ASSERT_NE(m, nullptr);
    Y3DFrame* frame = (Y3DFrame*)m->m_ChildFrames.First()->m_pData;
    const Y3DAABB box = frame->GetAutoAABB();
    EXPECT_TRUE(VecNear(box.Mins, Y3DVector3(-1, -1, 0), 1e-4f));
    EXPECT_TRUE(VecNear(box.Maxs, Y3DVector3(1, 1, 0), 1e-4f));
    m->SetPos(Y3DVector3(0, 0, 20));
    ASSERT_TRUE(m->TickAnimation());
    ASSERT_TRUE(m->UpdateModelAABB());
    EXPECT_TRUE(VecNear(m->m_ModelAABB.Mins, Y3DVector3(4, -1, 20), 1e-4f))
            << m->m_ModelAABB.Mins.x << " " << m->m_ModelAABB.Mins.y;
    EXPECT_TRUE(VecNear(m->m_ModelAABB.Maxs, Y3DVector3(6, 1, 20), 1e-4f))
            << m->m_ModelAABB.Maxs.x << " " << m->m_ModelAABB.Maxs.y;
}

TEST_F(ModelTest, BoxFollowsEveryTreeByItsOwnFrame)
{
    // A 20-frame tree and a one-frame tree with no named boxes: the model's box comes from
    // each tree's automatic boxes, the one-frame tree always from its only box.
    WriteTestFile("Models\\long.mox", MoxText(BoxedFrame("long", 20, 0)));
    WriteTestFile("Models\\short.mox", MoxText(BoxedFrame("short", 1, 100)));
    ModDesc d;
    d.frames = {"long.mox", "short.mox"};
    d.actions = {"all", "0, 19, 1"};
    WriteTestFile("Models\\pair.mod", ModText(d));
    Y3DModel* m = Get("pair.mod");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->PlayActionByName("all", true, false));
    for (int i = 0; i < 16; i++) ASSERT_TRUE(m->TickAnimation());
    EXPECT_EQ(m->m_nCurrentFrame, 15);
    EXPECT_TRUE(VecNear(m->m_ModelAABB.Mins, Y3DVector3(14, -1, 0), 1e-4f));
    EXPECT_TRUE(VecNear(m->m_ModelAABB.Maxs, Y3DVector3(101, 1, 0), 1e-4f));
    m->SetPos(Y3DVector3(0, 50, 0));
    ASSERT_TRUE(m->UpdateFrameTMs(-1));
    ASSERT_TRUE(m->UpdateModelAABB());
    EXPECT_NEAR(m->m_ModelAABB.Center.y, 50, 1e-4);
}

}  // namespace
