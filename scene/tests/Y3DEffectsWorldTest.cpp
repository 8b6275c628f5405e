// Effects in a whole engine with its world: models thrown by sprays as engine models (their
// flight, bounces off the static world, rest and drawing), billboards culled by the visibility
// tree, marks cut onto the collision world or the terrain, and model event sounds heard
// through the sound layer's pull mode.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "media/YMSoundBuffer.h"
#include "platform/sound/SoundLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/Y3DTerrain.h"
#include "scene/Y3DWorld.h"
#include "scene/tests/EngineFixture.h"
#include "scene/tests/EspTestUtil.h"
#include "scene/tests/GfxTestText.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

const uint32_t kGreen = 0x20E040, kRed = 0xE02020;

// A canonical mono 16-bit WAV of constant samples.
std::string ConstantWav(int frames, int16_t value)
{
    std::string data;
    for (int i = 0; i < frames; i++) {
        data += (char)(value & 0xFF);
        data += (char)((value >> 8) & 0xFF);
    }
    auto u32 = [](uint32_t v) {
        return std::string{(char)(v & 255), (char)((v >> 8) & 255), (char)((v >> 16) & 255),
                           (char)(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{(char)(v & 255), (char)(v >> 8)}; };
    return "RIFF" + u32(36 + (uint32_t)data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
           u32(44100) + u32(88200) + u16(2) + u16(16) + "data" + u32((uint32_t)data.size()) +
           data;
}

// A spray of instanced models.
std::string ThrowFile(const std::string& models, GfxKeys keys)
{
    keys["ParticleType"] = "3";
    keys["InstancedModelNum"] = models;
    return EffectFile({{"SUPERSPRAY", "s", SprayBlock(keys)}});
}

// Left and right energy of the next frames of the pull-mode mix.
void Listen(double* left, double* right)
{
    std::vector<int16_t> out(2 * 512);
    ASSERT_EQ(SoundLayerRender(512, out.data()), 512u);
    *left = *right = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        *left += std::fabs((double)out[i]);
        *right += std::fabs((double)out[i + 1]);
    }
}

class EffectsWorldTest : public EngineTest {
protected:
    void SetUp() override
    {
        SoundLayerSetOutputMode(SOUND_OUTPUT_PULL);
        EngineTest::SetUp();
        g_Y3DRunMode = 0;
        Y3DRandReset();
        for (const char* d : {"Models", "Models/Textures", "Gfx", "Gfx/Textures", "Sfx"})
            CreateDirectory(d, nullptr);
        WriteBytes("Models/Textures/Green.bmp", SolidBmp(4, 4, kGreen));
        WriteBytes("Gfx/Textures/red.bmp", SolidBmp(8, 8, kRed));
        WriteBytes("Gfx/Textures/dot.bmp", SolidBmp(8, 8, 0xFFFFFF));
        ASSERT_TRUE(m_World.Init(dev(), false, false));
        m_pViewport = MakeFrontView(dev(), &m_Camera);
        ASSERT_NE(m_pViewport, nullptr);
        ClearEngineLog();
    }
    void TearDown() override
    {
        for (Y3DGraphicsFX* fx : m_Effects)
            gfx()->ReleaseGFX(&fx);
        m_World.Release();
        delete m_pViewport;
        EngineTest::TearDown();
        g_Y3DRunMode = -1;
        SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
    }
    Y3DGFXMan* gfx() { return m_Engine.m_pY3DGFXMan; }
    Y3DGraphicsFX* Load(const std::string& file, const std::string& text, Y3DVector3 pos,
                        Y3DVector3 dir, Y3DVector3 up)
    {
        WriteTestFile("Gfx\\" + file, text);
        Y3DGraphicsFX* fx = nullptr;
        EXPECT_TRUE(gfx()->LoadGFXFromFile(file.c_str(), nullptr, nullptr, false, &fx, pos, dir,
                                           up, false))
                << EngineLogText();
        if (fx)
            m_Effects.push_back(fx);
        return fx;
    }
    // One frame through the engine; the target read back.
    std::vector<uint32_t> Frame(const char* png)
    {
        m_Engine.m_bUseMeshCollector = false;
        m_pViewport->Active();
        EXPECT_TRUE(m_Engine.BeginRender());
        m_pViewport->Clear();
        EXPECT_TRUE(m_Engine.Render(m_pViewport)) << EngineLogText();
        EXPECT_TRUE(m_Engine.EndRender());
        std::vector<uint32_t> px = ReadBackTarget(dev());
        m_Engine.Present();
        EXPECT_TRUE(SavePng(png, px, kEngineWidth, kEngineHeight));
        return px;
    }
    uint32_t At(const std::vector<uint32_t>& px, const Y3DVector3& world)
    {
        Y3DVector3 s;
        if (m_pViewport->WorldToScreen(&world, &s))
            return 0;
        int x = (int)s.x, y = (int)s.y;
        if (x < 0 || y < 0 || x >= kEngineWidth || y >= kEngineHeight)
            return 0;
        return px[(size_t)y * kEngineWidth + x] & 0xFFFFFF;
    }
    int CountNear(const std::vector<uint32_t>& px, uint32_t rgb, int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < kEngineHeight; y++)
            for (int x = x0; x < x1; x++)
                n += RgbDistance(px[(size_t)y * kEngineWidth + x], rgb) < 40;
        return n;
    }
    int EngineModels() { return m_Engine.m_ModelList.GetCount(); }

    Y3DWorld m_World;
    Y3DCamera m_Camera;
    Y3DViewport* m_pViewport = nullptr;
    std::vector<Y3DGraphicsFX*> m_Effects;
};

float AngleDeg(Y3DVector3 a, Y3DVector3 b)
{
    float c = VecDot(VecNormalize(a), VecNormalize(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / std::numbers::pi_v<float>;
}

} // namespace

TEST_F(EffectsWorldTest, SpraysThrowEachModelOnceAsAnEngineModel)
{
    WriteQuadModel("rock", 1, "Green.bmp");
    const Y3DVector3 origin(0, 0, 20), up(0, 1, 0);
    Y3DGraphicsFX* fx =
            Load("rocks.gfx",
                 ThrowFile("3\nrock.mod\nnothing.mod\nrock.mod",
                           {{"Life", "10"}, {"Speed", "0.5"}, {"SpinTime", "10"},
                            {"SpinAxis", "2"}, {"SpinDefinedAxis", "(0.0, 0.0, 1.0)"}}),
                 origin, up, Y3DVector3(0, 0, -1));
    ASSERT_NE(fx, nullptr);
    // A model that cannot be loaded is left out; the others are duplicates of one master.
    EXPECT_TRUE(EngineLogged("Y3DParticleSystem::AddInstancedModel(), Can not load model "
                             "[nothing.mod]"));
    Y3DSuperSpray* s = fx->FindSuperSpray("s");
    ASSERT_EQ(s->m_nInstancedModels, 2);
    EXPECT_STREQ(s->m_szInstancedPaths[1], "rock.mod");
    EXPECT_NE(s->m_pInstancedModels[0], s->m_pInstancedModels[1]);
    EXPECT_EQ(s->m_nCapacity, 2);
    EXPECT_EQ(EngineModels(), 0);

    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(fx->Start(false));
        ASSERT_EQ(s->m_nLiveCount, 2);
        ASSERT_EQ(EngineModels(), 2);
        for (int i = 0; i < 2; i++) {
            Y3DModel* m = s->m_pInstancedModels[i];
            EXPECT_EQ(m->m_nOwnerKind, Y3DENGINE_MODEL_OWNER);
            EXPECT_NEAR(VecMagnitude(m->m_vPosition - origin), 0.0f, 1e-5f);
        }
        for (int t = 1; t <= 10; t++) {
            ASSERT_TRUE(m_Engine.TickAnimation());
            ASSERT_EQ(s->m_nLiveCount, 2) << t;  // thrown once, not again while they fly
            for (int i = 0; i < 2; i++) {
                const Y3DParticle& p = s->m_pParticles[i];
                Y3DModel* m = p.pModel;
                Y3DVector3 flown = m->m_vPosition - origin;
                EXPECT_NEAR(VecMagnitude(flown), 0.5f * t, 1e-3f);
                EXPECT_LE(AngleDeg(flown, up), 10.0f + 1e-3f);
                // Turned 36 degrees a tick about its own z axis.
                Y3DVector3 x(m->m_matWorld._11, m->m_matWorld._12, m->m_matWorld._13);
                float turned = std::fmod(36.0f * t, 360.0f);
                EXPECT_NEAR(AngleDeg(x, Y3DVector3(1, 0, 0)),
                            turned > 180 ? 360 - turned : turned, 0.05f)
                        << t;
            }
        }
        // Life 10: they die in the eleventh tick, leave the engine and the effect finishes.
        ASSERT_TRUE(m_Engine.TickAnimation());
        EXPECT_EQ(s->m_nLiveCount, 0);
        EXPECT_EQ(EngineModels(), 0);
        EXPECT_EQ(s->m_pInstancedModels[0]->m_nOwnerKind, -1);
        EXPECT_TRUE(fx->IsFinished());
        EXPECT_FALSE(gfx()->IsGFXActive(fx));
    }
    // Stopped with kill while they fly: the models leave the engine at once; so they do when
    // the effect is handed back while they fly.
    ASSERT_TRUE(fx->Start(false));
    ASSERT_EQ(EngineModels(), 2);
    ASSERT_TRUE(s->Stop(true));
    EXPECT_EQ(EngineModels(), 0);
    ASSERT_TRUE(fx->Start(false));
    ASSERT_TRUE(m_Engine.TickAnimation());
    ASSERT_EQ(EngineModels(), 2);
    gfx()->ReleaseGFX(&m_Effects.back());
    m_Effects.pop_back();
    EXPECT_EQ(EngineModels(), 0);
    EXPECT_EQ(gfx()->GetCachedCount(), 1);
}

// A model handed back while its event's spray has models in the air: they leave the engine,
// rather than stay frozen there until the pooled model fires the event again.
TEST_F(EffectsWorldTest, HandingBackAModelEndsTheModelsItsEventsThrew)
{
    WriteQuadModel("rock", 1, "Green.bmp");
    WriteQuadModel("cart", 1, "Green.bmp");
    WriteTestFile("Gfx\\rocks.gfx", ThrowFile("2\nrock.mod\nrock.mod", {{"Life", "50"}}));
    Y3DModel* cart = nullptr;
    ASSERT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile("cart.mod", &cart, false));
    ASSERT_TRUE(cart->AddGFXEvent(-1, "rocks.gfx", false, 1.0f, "cart.mox", Y3DVector3(0, 0, 0),
                                  Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1)))
            << EngineLogText();
    ASSERT_EQ(EngineModels(), 0);
    ASSERT_TRUE(cart->RestartEvents());
    for (int t = 0; t < 3; t++)
        ASSERT_TRUE(m_Engine.TickAnimation());
    ASSERT_EQ(EngineModels(), 2);
    m_Engine.m_pY3DModelMan->ReleaseModel(&cart);
    EXPECT_EQ(EngineModels(), 0);
    for (int t = 0; t < 3; t++)
        ASSERT_TRUE(m_Engine.TickAnimation());
    EXPECT_EQ(EngineModels(), 0);
}

TEST_F(EffectsWorldTest, TheManagerReleasesSpraysWhoseFlyingModelsCarryEffects)
{
    WriteQuadModel("rock", 1, "Green.bmp");
    WriteTestFile("Gfx\\flash.gfx",
                  EffectFile({{"BILLBOARD", "b",
                               BillboardBlock({{"TextureMap", "dot.bmp"}},
                                              {"Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)"})}}));
    Y3DGraphicsFX* fx = Load("rocks.gfx", ThrowFile("2\nrock.mod\nrock.mod", {{"Life", "50"}}),
                             Y3DVector3(0, 0, 20), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1));
    ASSERT_NE(fx, nullptr);
    Y3DSuperSpray* s = fx->FindSuperSpray("s");
    ASSERT_EQ(s->m_nInstancedModels, 2);
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(s->m_pInstancedModels[i]->AddGFXEvent(
                -1, "flash.gfx", true, 1.0f, "rock.mox", Y3DVector3(0, 0, 0),
                Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))
                << EngineLogText();
    ASSERT_TRUE(fx->Start(false));
    for (int t = 0; t < 3; t++)
        ASSERT_TRUE(m_Engine.TickAnimation());
    // The thrower, then the two effects its models carry, which follow them a tick behind
    // (the engine ticks its models before the effects that move them).
    ASSERT_EQ(gfx()->GetActiveCount(), 3);
    const Y3DParticle& p = s->m_pParticles[1];
    Y3DModel* m = p.pModel;
    Y3DGraphicsFX* carried = ((Y3DModelEffectLink*)m->m_AttachedEffects.First()->m_pData)->Effect;
    EXPECT_NEAR(carried->m_matAbsolute._42, m->m_vPosition.y - p.vVelocity.y, 1e-4f);
    // Releasing the thrower detaches the carried effects while the manager walks its list.
    ASSERT_TRUE(gfx()->Release());
    m_Effects.clear();
    EXPECT_EQ(EngineModels(), 0);
    EXPECT_EQ(gfx()->GetActiveCount(), 0);
    EXPECT_EQ(gfx()->GetCachedCount(), 0);
    ASSERT_TRUE(gfx()->Init(dev()));
}

TEST_F(EffectsWorldTest, TheManagerTicksSpraysWhoseDyingModelsDropTheirEffects)
{
    WriteQuadModel("rock", 1, "Green.bmp");
    WriteTestFile("Gfx\\flash.gfx",
                  EffectFile({{"BILLBOARD", "b",
                               BillboardBlock({{"TextureMap", "dot.bmp"}},
                                              {"Key: (0, 0, 1.0, 1.0, 0.0, 0.0, ffffffff)"})}}));
    Y3DGraphicsFX* fx = Load("rocks.gfx", ThrowFile("2\nrock.mod\nrock.mod", {{"Life", "5"}}),
                             Y3DVector3(0, 0, 20), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1));
    ASSERT_NE(fx, nullptr);
    Y3DSuperSpray* s = fx->FindSuperSpray("s");
    ASSERT_EQ(s->m_nInstancedModels, 2);
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(s->m_pInstancedModels[i]->AddGFXEvent(
                -1, "flash.gfx", true, 1.0f, "rock.mox", Y3DVector3(0, 0, 0),
                Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))
                << EngineLogText();
    // Twice: the second run reuses the cached carried effects.
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(fx->Start(false));
        ASSERT_TRUE(m_Engine.TickAnimation());
        ASSERT_TRUE(m_Engine.TickAnimation());
        ASSERT_EQ(gfx()->GetActiveCount(), 3);
        // The models die in the thrower's own tick and drop the effects that follow it in the
        // manager's list.
        for (int t = 0; t < 6; t++)
            ASSERT_TRUE(m_Engine.TickAnimation()) << t;
        EXPECT_EQ(s->m_nLiveCount, 0);
        EXPECT_EQ(EngineModels(), 0);
        EXPECT_TRUE(fx->IsFinished());
        EXPECT_EQ(gfx()->GetActiveCount(), 0);
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(s->m_pInstancedModels[i]->m_AttachedEffects.GetCount(), 0);
    }
}

TEST_F(EffectsWorldTest, ThrownModelsTurnOnlyAboutAnAxis)
{
    WriteQuadModel("rock", 1, "Green.bmp");
    // Spin axis 3 gives no axis: a spinning model keeps its orientation (and its size).
    Y3DGraphicsFX* fx = Load("still.gfx",
                             ThrowFile("1\nrock.mod", {{"SpinTime", "10"}, {"SpinAxis", "3"}}),
                             Y3DVector3(0, 0, 20), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1));
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(fx->Start(false));
    Y3DModel* rock = fx->FindSuperSpray("s")->m_pInstancedModels[0];
    for (int t = 0; t < 3; t++)
        ASSERT_TRUE(m_Engine.TickAnimation());
    const Y3DMatrix4& w = rock->m_matWorld;
    const float rows[3][3] = {{w._11, w._12, w._13}, {w._21, w._22, w._23}, {w._31, w._32, w._33}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(rows[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
}

TEST_F(EffectsWorldTest, ThrownModelsBounceOffTheStaticWorldOnlyThenRestAndSink)
{
    WriteQuadModel("rock", 0.5f, "Green.bmp");
    // A floor with its top at y = 0 and, above it, a world model whose box the rocks ignore.
    WriteBytes("floor.esp", EspWriteImage(BuildData(ParseWorld(
                                    "cell 4\nbox -50 -10 -50 50 0 50\n"))));
    ASSERT_TRUE(m_World.LoadESP("floor.esp"));
    WriteQuadModel("shed", 1, "Green.bmp",
                   {{"roof", Y3DVector3(0, 0, 0), Y3DVector3(4, 0.5f, 4)}});
    Y3DModel* shed = nullptr;
    ASSERT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile("shed.mod", &shed, false));
    ASSERT_TRUE(m_World.AddModel(shed, Y3DVector3(0, 1.5f, 20), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));

    struct Case {
        float speed, top;
        int hitTick;       // the tick whose trace reaches the floor
        float bounce;      // upward speed after the hit; 0: comes to rest
    } cases[] = {{0.1f, 3.05f, 31, 0.0f}, {0.5f, 3.25f, 7, 0.25f}};
    for (const Case& c : cases) {
        Y3DRandReset();
        std::string name = "drop" + std::to_string((int)(c.speed * 10)) + ".gfx";
        Y3DGraphicsFX* fx =
                Load(name,
                     ThrowFile("1\nrock.mod", {{"Life", "1000"},
                                               {"Speed", std::to_string(c.speed)},
                                               {"OffAxisSpread", "0.0"},
                                               {"OffPlaneSpread", "0.0"}}),
                     Y3DVector3(0, c.top, 20), Y3DVector3(0, -1, 0), Y3DVector3(0, 0, 1));
        ASSERT_NE(fx, nullptr);
        Y3DSuperSpray* s = fx->FindSuperSpray("s");
        ASSERT_TRUE(fx->Start(false));
        Y3DModel* rock = s->m_pInstancedModels[0];
        for (int t = 1; t < c.hitTick; t++) {
            ASSERT_TRUE(m_Engine.TickAnimation());
            EXPECT_NEAR(rock->m_vPosition.y, c.top - c.speed * t, 1e-4f) << t;
        }
        EXPECT_EQ(m_World.m_nRayTraceMask, -1);
        ASSERT_TRUE(m_Engine.TickAnimation());
        const Y3DParticle& p = s->m_pParticles[0];
        float floor = rock->m_vPosition.y;
        EXPECT_NEAR(floor, 0.0f, 0.05f);
        EXPECT_NEAR(p.vVelocity.y, c.bounce, 1e-5f);
        if (c.bounce > 0) {
            EXPECT_EQ(p.nRest, 0);
            ASSERT_TRUE(m_Engine.TickAnimation());
            EXPECT_NEAR(rock->m_vPosition.y, floor + c.bounce, 1e-4f);
            ASSERT_TRUE(s->Stop(true));
            continue;
        }
        // At rest: still for 29 ticks, 0.02 lower in each of the next 30, gone in the next.
        EXPECT_EQ(p.nRest, 60);
        for (int t = 0; t < 29; t++) {
            ASSERT_TRUE(m_Engine.TickAnimation());
            EXPECT_FLOAT_EQ(rock->m_vPosition.y, floor) << t;
        }
        for (int t = 1; t <= 30; t++) {
            ASSERT_TRUE(m_Engine.TickAnimation());
            EXPECT_NEAR(rock->m_vPosition.y, floor - 0.02f * t, 1e-4f) << t;
        }
        ASSERT_EQ(EngineModels(), 1);
        ASSERT_TRUE(m_Engine.TickAnimation());
        EXPECT_EQ(s->m_nLiveCount, 0);
        EXPECT_EQ(EngineModels(), 0);
    }
    EXPECT_TRUE(m_World.RemoveModel(shed));
    m_Engine.m_pY3DModelMan->ReleaseModel(&shed);
}

TEST_F(EffectsWorldTest, ThrownModelsAreDrawnWhereTheyFly)
{
    WriteQuadModel("rock", 1.5f, "Green.bmp");
    // Thrown at right angles to the view, all around it.
    Y3DGraphicsFX* fx = Load("ring.gfx",
                             ThrowFile("4\nrock.mod\nrock.mod\nrock.mod\nrock.mod",
                                       {{"Life", "100"}, {"Speed", "1.0"}}),
                             Y3DVector3(0, 0, 40), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    ASSERT_NE(fx, nullptr);
    Y3DSuperSpray* s = fx->FindSuperSpray("s");
    s->m_fOffAxis = 90;
    s->m_fOffAxisSpread = 0;
    ASSERT_TRUE(fx->Start(false));
    for (int t = 0; t < 12; t++)
        ASSERT_TRUE(m_Engine.TickAnimation());
    dev()->EnableLighting(false);
    m_Engine.m_pY3DLightMan->SetAmbient(0xFFFFFFFF);
    std::vector<uint32_t> px = Frame("thrown_models.png");
    for (int i = 0; i < 4; i++) {
        Y3DModel* m = s->m_pInstancedModels[i];
        EXPECT_NEAR(m->m_vPosition.z, 40.0f, 1e-3f);
        EXPECT_LE(RgbDistance(At(px, m->m_vPosition), kGreen), 60) << i;
    }
    // The centre, where nothing is left, stays black.
    EXPECT_EQ(At(px, Y3DVector3(0, 0, 40)), 0u);
}

TEST_F(EffectsWorldTest, SmallBillboardsOutOfSightOfTheLeafAreCulled)
{
    // Two flat billboards beyond z = 100: a small one on the left, a large one on the right.
    auto board = [](const char* pos, const char* size) {
        std::string key =
                std::string("Key: (0, 0, ") + size + ", " + size + ", 0.0, 0.0, ffffffff)";
        return BillboardBlock({{"TextureMap", "dot.bmp"}, {"Pos", pos}}, {key});
    };
    Y3DGraphicsFX* fx = Load("boards.gfx",
                             EffectFile({{"BILLBOARD", "small", board("(-30.0, 0.0, 0.0)", "5.9")},
                                         {"BILLBOARD", "large", board("(30.0, 0.0, 0.0)", "6.0")}}),
                             Y3DVector3(0, 0, 110), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(fx->Start(false));
    ASSERT_TRUE(m_Engine.TickAnimation());
    std::vector<uint32_t> px = Frame("boards_seen.png");
    const int half = kEngineWidth / 2;
    EXPECT_GT(CountNear(px, 0xFFFFFF, 0, half), 10);
    EXPECT_GT(CountNear(px, 0xFFFFFF, half, kEngineWidth), 10);

    // A tree whose leaf at the eye (z <= 100) sees only itself.
    Y3DBSPTree* tree = NearFarTree(100);
    m_World.m_pScene->m_pBSPTree = tree;
    m_World.m_pScene->m_nCurrentLeaf = 0;
    px = Frame("boards_culled.png");
    EXPECT_EQ(CountNear(px, 0xFFFFFF, 0, half), 0);
    EXPECT_GT(CountNear(px, 0xFFFFFF, half, kEngineWidth), 10);
    // From the other leaf both are seen again.
    m_World.m_pScene->m_nCurrentLeaf = 1;
    px = Frame("boards_seen_again.png");
    EXPECT_GT(CountNear(px, 0xFFFFFF, 0, half), 10);
}

TEST_F(EffectsWorldTest, MarksAreCutOntoTheCollisionWorldElseOntoTheTerrain)
{
    // A wall whose face at z = 50 looks at the camera, and a flat terrain at y = -6 to the right.
    WriteBytes("wall.esp", EspWriteImage(BuildData(ParseWorld(
                                   "cell 4\nbox -12 -4 50 4 12 60\n"))));
    ASSERT_TRUE(m_World.LoadESP("wall.esp"));
    std::vector<float> heights(9 * 9, -6.0f);
    Y3DTerrain* terrain = new Y3DTerrain;
    ASSERT_TRUE(terrain->Create(dev(), 8, 8, 4.0f, 8, 48, 4, heights.data()));
    m_World.m_pTerrain = terrain;
    const std::string mark = BillboardBlock(
            {{"TextureMap", "red.bmp"}, {"Type", "2"}},
            {"Key: (0, 0, 3.0, 3.0, 0.0, 0.0, ffffffff)"});
    const std::string file = EffectFile({{"BILLBOARD", "hole", mark}});
    // A mark faces out of its wall; this one reaches past the wall's edge and is cut there.
    Y3DGraphicsFX* onWall =
            Load("wallmark.gfx", file, Y3DVector3(3, 2, 50), Y3DVector3(0, 0, -1),
                 Y3DVector3(0, 1, 0));
    Y3DGraphicsFX* onGround =
            Load("groundmark.gfx", file, Y3DVector3(20, -6, 30), Y3DVector3(0, -1, 0),
                 Y3DVector3(0, 0, 1));
    Y3DGraphicsFX* inAir =
            Load("airmark.gfx", file, Y3DVector3(-40, 30, 90), Y3DVector3(0, 0, 1),
                 Y3DVector3(0, 1, 0));
    ASSERT_TRUE(onWall && onGround && inAir);
    Y3DBillBoard* w = onWall->FindBillBoard("hole");
    Y3DBillBoard* g = onGround->FindBillBoard("hole");
    ASSERT_GT(w->m_nMarkIndices, 0);
    for (int i = 0; i < w->m_nMarkVerts; i++) {
        const Y3DLitVertex& v = w->m_pMarkVerts[i];
        EXPECT_LE(v.x, 4.0f + 1e-4f) << i;
        EXPECT_GE(v.x, 0.0f - 1e-4f) << i;
        EXPECT_GE(v.y, -1.0f - 1e-4f) << i;
        EXPECT_LE(v.y, 5.0f + 1e-4f) << i;
        EXPECT_NEAR(v.z, 49.9f, 1e-4f) << i;  // moved off the wall along its normal
    }
    ASSERT_GT(g->m_nMarkIndices, 0);
    for (int i = 0; i < g->m_nMarkVerts; i++) {
        const Y3DLitVertex& v = g->m_pMarkVerts[i];
        EXPECT_NEAR(v.y, -5.9f, 1e-4f) << i;
        EXPECT_NEAR(v.x, 20.0f, 3.0f + 1e-3f) << i;
        EXPECT_NEAR(v.z, 30.0f, 3.0f + 1e-3f) << i;
    }
    EXPECT_EQ(inAir->FindBillBoard("hole")->m_nMarkVerts, 0);
    EXPECT_FALSE(EngineLogged("Fail to split"));

    for (Y3DGraphicsFX* fx : {onWall, onGround, inAir})
        ASSERT_TRUE(fx->Start(false));
    ASSERT_TRUE(m_Engine.TickAnimation());
    // The terrain has no texture to draw with; the marks are drawn without it.
    m_World.m_pTerrain = nullptr;
    std::vector<uint32_t> px = Frame("marks.png");
    EXPECT_LE(RgbDistance(At(px, Y3DVector3(2, 2, 49.9f)), kRed), 40);
    EXPECT_LE(RgbDistance(At(px, Y3DVector3(20, -5.9f, 30)), kRed), 40);
    EXPECT_EQ(At(px, Y3DVector3(-3, 2, 49.9f)), 0u);

    // A terrain made but never given its grid takes no marks and fails none.
    Y3DTerrain empty;
    m_World.m_pTerrain = &empty;
    Y3DGraphicsFX* overEmpty = Load("emptymark.gfx", file, Y3DVector3(20, -6, 30),
                                    Y3DVector3(0, -1, 0), Y3DVector3(0, 0, 1));
    ASSERT_NE(overEmpty, nullptr);
    EXPECT_EQ(overEmpty->FindBillBoard("hole")->m_nMarkVerts, 0);
    m_World.m_pTerrain = terrain;
}

TEST_F(EffectsWorldTest, APooledMarkIsCutOntoTheCollisionWorldOfTheNextLevel)
{
    const std::string file = EffectFile(
            {{"BILLBOARD", "hole",
              BillboardBlock({{"TextureMap", "red.bmp"}, {"Type", "2"}},
                             {"Key: (0, 0, 3.0, 3.0, 0.0, 0.0, ffffffff)"})}});
    WriteTestFile("Gfx\\mark.gfx", file);
    WriteBytes("near.esp", EspWriteImage(BuildData(ParseWorld(
                                   "cell 4\nbox -12 -12 50 12 12 60\n"))));
    WriteBytes("far.esp", EspWriteImage(BuildData(ParseWorld(
                                  "cell 4\nbox -12 -12 70 12 12 80\n"))));
    const Y3DVector3 dir(0, 0, -1), up(0, 1, 0);
    struct Level {
        const char* esp;
        Y3DVector3 at;
        float z;  // of the mark, just off the wall
    } levels[] = {{"near.esp", {0, 0, 50}, 49.9f}, {"far.esp", {0, 0, 70}, 69.9f},
                  {nullptr, {0, 0, 70}, 0}};
    for (const Level& level : levels) {
        // The next level drops the collision world of the last one.
        ASSERT_TRUE(m_World.LoadESP(level.esp));
        Y3DGraphicsFX* fx = nullptr;
        ASSERT_TRUE(gfx()->LoadGFXFromFile("mark.gfx", nullptr, nullptr, false, &fx, level.at,
                                           dir, up, false))
                << EngineLogText();
        Y3DBillBoard* b = fx->FindBillBoard("hole");
        if (level.esp) {
            ASSERT_GT(b->m_nMarkVerts, 0) << level.esp;
            for (int i = 0; i < b->m_nMarkVerts; i++)
                EXPECT_NEAR(b->m_pMarkVerts[i].z, level.z, 1e-4f) << level.esp << i;
        } else {
            EXPECT_EQ(b->m_nMarkVerts, 0);
        }
        gfx()->ReleaseGFX(&fx);
        EXPECT_EQ(gfx()->GetCachedCount(), 1);
    }
    EXPECT_FALSE(EngineLogged("Fail to split"));
}

TEST_F(EffectsWorldTest, EventSoundsStartAtTheirFrameFollowTheModelAndStop)
{
    WriteBytes("Sfx/beep.wav", ConstantWav(44100, 8000));
    // 20 frames moving 1 along x a frame from x = -8, 10 ahead; the nose 2 further ahead.
    FrameDesc body;
    body.name = "body";
    body.tms = MovingTMs(20, Y3DVector3(-8, 0, 10), Y3DVector3(1, 0, 0));
    body.meshes.push_back(QuadMesh("skin", 0, 0, 0, 1));
    FrameDesc nose;
    nose.name = "nose";
    nose.tms = MovingTMs(1, Y3DVector3(0, 0, 2), Y3DVector3(0, 0, 0));
    body.children.push_back(nose);
    WriteTestFile("Models\\siren.mox", MoxText(body));
    WriteTestFile("Models\\siren.mod", "MODEL: siren\n{\nCHILDFRAME: 1\n{\nsiren.mox\n}\n"
                                        "CHILDMODEL: 0\nACTIONS: 1\n{\nRun\n0, 19, 1\n}\n"
                                        "GROUPACTIONS: 0\n}\n");
    Y3DModel* m = nullptr;
    ASSERT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile("siren.mod", &m, false));
    ASSERT_TRUE(m->AddSFXEvent(3, "beep.wav", true, false, 1, 100, 0, "nose",
                               Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    ASSERT_TRUE(m->AddSFXEvent(12, "BEEP.wav", true, false, 1, 100, 0, "nose",
                               Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    ASSERT_EQ(m->m_EventSounds.GetCount(), 1);  // one buffer for both events
    YM3DSoundBuffer* buffer = ((Y3DModelEventSound*)m->m_EventSounds.First()->m_pData)->Buffer;
    ASSERT_NE(buffer, nullptr);

    auto listen = Listen;
    double l = 0, r = 0;
    m->PlayActionByName("Run", true, false);
    while (m->m_nCurrentFrame != 3) {
        EXPECT_NE(buffer->m_nState, YMSOUND_PLAYING) << m->m_nCurrentFrame;
        listen(&l, &r);
        EXPECT_EQ(l + r, 0.0) << m->m_nCurrentFrame;
        ASSERT_TRUE(m->TickAnimation());
    }
    EXPECT_EQ(buffer->m_nState, YMSOUND_PLAYING);
    // At the nose: left of the listener, so louder on the left.
    auto expectAtNose = [&] {
        EXPECT_NEAR(buffer->m_Params.vPosition.x, -8.0f + m->m_nCurrentFrame, 1e-4f);
        EXPECT_NEAR(buffer->m_Params.vPosition.z, 12.0f, 1e-4f);
    };
    expectAtNose();
    listen(&l, &r);
    EXPECT_GT(l, 1.2 * r);
    EXPECT_GT(r, 0.0);
    // It follows the nose as the model moves to the right of the listener.
    while (m->m_nCurrentFrame != 16) {
        ASSERT_TRUE(m->TickAnimation());
        expectAtNose();
    }
    listen(&l, &r);
    EXPECT_GT(r, 1.2 * l);
    EXPECT_GT(l, 0.0);
    // Handed back to the cache: stopped and silent.
    m_Engine.m_pY3DModelMan->ReleaseModel(&m);
    EXPECT_NE(buffer->m_nState, YMSOUND_PLAYING);
    listen(&l, &r);
    EXPECT_EQ(l + r, 0.0);
}

TEST_F(EffectsWorldTest, ThrownModelsPlayTheirPermanentSoundsUntilTheyDie)
{
    WriteBytes("Sfx/hum.wav", ConstantWav(44100, 8000));
    WriteQuadModel("rock", 1, "Green.bmp");
    Y3DGraphicsFX* fx = Load("hum.gfx", ThrowFile("1\nrock.mod", {{"Life", "5"}}),
                             Y3DVector3(0, 0, 10), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1));
    ASSERT_NE(fx, nullptr);
    Y3DModel* rock = fx->FindSuperSpray("s")->m_pInstancedModels[0];
    ASSERT_TRUE(rock->AddSFXEvent(-1, "hum.wav", true, false, 1, 100, 0, "rock.mox",
                                  Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)));
    double l = 0, r = 0;
    Listen(&l, &r);
    EXPECT_EQ(l + r, 0.0);
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(fx->Start(false));
        Listen(&l, &r);
        EXPECT_GT(l + r, 0.0) << run;  // heard from the throw on
        for (int t = 0; t < 5; t++)
            ASSERT_TRUE(m_Engine.TickAnimation());
        Listen(&l, &r);
        EXPECT_GT(l + r, 0.0) << run;
        ASSERT_TRUE(m_Engine.TickAnimation());  // life 5: gone in the sixth tick
        ASSERT_EQ(EngineModels(), 0);
        Listen(&l, &r);
        EXPECT_EQ(l + r, 0.0) << run;
    }
}
