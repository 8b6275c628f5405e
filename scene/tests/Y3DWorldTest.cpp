// The world: registration with the engine, the collision world and models it holds, its
// combined ray trace, culling of small models by the visibility tree, and a whole frame of a
// small level read back from the device.
#include <gtest/gtest.h>

#include <numbers>

#include "base/YFile.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DMeshSorter.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DWorld.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/tests/EngineFixture.h"
#include "scene/tests/EspTestUtil.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

const char* const kFaces[Y3DSKYBOX_FACES] = {"W0.bmp", "W1.bmp", "W2.bmp",
                                             "W3.bmp", "W4.bmp", "W5.bmp"};
// A spray of white particles, every key of the effect file's particle block.
const char* const kSpark = R"(GRAPHICSFX: test
SUPERSPRAYCOUNT: 1
SUPERSPRAY: s
{
ParticleType: 0
MaxVisibleParticles: 256
Position: (0.000000, 0.000000, 0.000000)
Dir: (0.000000, 1.000000, 0.000000)
Up: (0.000000, 0.000000, -1.000000)
ColorNum: 0
ColorMapRange: 100.0
ColorSpace: 0
ColorMapPlane: 1
bUseRate: 1
UseRate: 8
bUseTotal: 0
UseTotal: 100
EmitStart: 0
EmitEnd: -1
DisplayUntil: -1
Life: 40
LifeVariation: 0
Speed: 0.5
SpeedVariation: 0.0%
Divergence: 0.0
Size: 2.0
SizeVariation: 0.0%
GrowFor: 0
FadeFor: 0
Seed: bc614e
InheritInfluence: 0.0%
InheritInfluenceVariation: 0.0%
InheritMultiplier: 1.0
Gravity: 0.0
StandardParticleType: 3
TextureMap: dot.bmp
SrcBlend: 5
DestBlend: 6
MetaParticleTension: 0.0
MetaParticleTensionVariation: 0.0%
FragmentThickness: 0.4
ObjectFragmentType: 0
ObjectFragmentMinimum: 100
ObjectFragmentSmoothAngle: 0.0
SpawnType: 0
Spawns: 0
SpawnAffects: 0.0
SpawnMultiplier: 0
SpawnVariation: 0.0
SpinTime: 0
SpinTimeVariation: 0.0%
SpinPhase: 0.0
SpinPhaseVariation: 0.0%
SpinAxis: 0
SpinDefinedAxis: (0.000000, 0.000000, 0.000000)
SpinAxisVariation: 0.0
BubbleAmplitude: 0.0
BubbleAmplitudeVariation: 0.0%
BubblePeriod: 0
BubblePeriodVariation: 0.0%
BubblePhase: 0.0
BubblePhaseVariation: 0.0%
OffAxis: 0.0
OffAxisSpread: 10.0
OffPlane: 0.0
OffPlaneSpread: 180.0
}
PARRAYCOUNT: 0
SUPERDECALCOUNT: 0
BILLBOARDCOUNT: 0
)";
// Colours are 0xRRGGBB and far enough apart for one pixel to tell which surface it shows. The
// sky's low red also lets the white particles stand out against it.
const uint32_t kSky = 0x3060C0, kWall = 0xC04020, kModel = 0x20E040, kGlass = 0xF0F0F0;

// Gives each test an initialised world on a running engine, a viewport looking through m_Camera,
// and one-colour textures on disk for the sky, wall, glass and models. Tests add their own models,
// scene and effects and hand back what they loaded.
class WorldTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because dev() and the engine are used by the steps that
        // follow.
        EngineTest::SetUp();
        CreateDirectory("Textures", nullptr);
        CreateDirectory("Textures/Sky", nullptr);
        CreateDirectory("Models", nullptr);
        for (const char* f : kFaces)
            WriteBytes(std::string("Textures/Sky/") + f, SolidBmp(4, 4, kSky));
        WriteBytes("Textures/Wall.bmp", SolidBmp(4, 4, kWall));
        WriteBytes("Textures/Glass.bmp", SolidBmp(4, 4, kGlass));
        CreateDirectory("Models/Textures", nullptr);
        WriteBytes("Models/Textures/Green.bmp", SolidBmp(4, 4, kModel));
        ASSERT_TRUE(m_World.Init(dev(), false, false));
        m_pViewport = MakeFrontView(dev(), &m_Camera);
        ASSERT_NE(m_pViewport, nullptr);
    }
    void TearDown() override
    {
        // The world and the viewport go while the engine and its device still exist; the base
        // class takes those down last.
        m_World.Release();
        delete m_pViewport;
        EngineTest::TearDown();
    }
    // A failed load is reported with the engine's log but does not stop the test, and the result
    // is then null. Callers that use the model check it with an ASSERT first.
    Y3DModel* Load(const char* name)
    {
        Y3DModel* m = nullptr;
        EXPECT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile(name, &m, false)) << EngineLogText();
        return m;
    }
    Y3DWorld m_World;
    Y3DCamera m_Camera;
    Y3DViewport* m_pViewport = nullptr;
};

TEST_F(WorldTest, RegistersWithTheEngineAndUnregistersOnRelease)
{
    EXPECT_EQ(m_Engine.m_pY3DWorld, &m_World);
    EXPECT_STREQ(m_World.m_szFolder, "Scenes");
    ASSERT_NE(m_World.m_pScene, nullptr);
    Y3DSky sky;
    // The sky is handed to the engine, not to the world, yet the world's Release below must clear
    // the engine's pointer to it as well.
    m_Engine.SetSky(&sky);
    WriteQuadModel("one", 1, "Green.bmp");
    Y3DModel* model = Load("one.mod");
    ASSERT_NE(model, nullptr);
    // Taken after the load, so the total already includes this model.
    int models = m_Engine.m_nObjectTotal[Y3DTOTAL_MODEL];
    ASSERT_TRUE(m_World.AddModel(model, Y3DVector3(1, 2, 3), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    // Owner kind 0 marks a model held by the world. A model that belongs to nobody has -1, and the
    // engine's own have 2.
    EXPECT_EQ(model->m_nOwnerKind, 0);
    ASSERT_TRUE(m_Engine.TickAnimation());
    EXPECT_TRUE(m_World.Release());
    EXPECT_EQ(m_Engine.m_pY3DWorld, nullptr);
    EXPECT_EQ(m_Engine.m_pY3DSky, nullptr);
    EXPECT_EQ(m_World.m_pScene, nullptr);
    // The model went back to the cache's pool: it is no longer live.
    EXPECT_LT(m_Engine.m_nObjectTotal[Y3DTOTAL_MODEL], models + 1);
    // A released world can be initialised again. This also gives TearDown a registered world to
    // release.
    ASSERT_TRUE(m_World.Init(dev(), false, false));
}

TEST_F(WorldTest, ModelsComeAndGo)
{
    WriteQuadModel("one", 1, "Green.bmp");
    Y3DModel* a = Load("one.mod");
    // Loading the same file twice gives two separate instances: the world can hold one of them and
    // still refuse to remove the other.
    Y3DModel* b = Load("one.mod");
    ASSERT_TRUE(a && b);
    YLinkedListNode* node = nullptr;
    // The node handed back is the model's entry in the world's list, and its data is the model
    // pointer itself.
    ASSERT_TRUE(m_World.AddModel(a, Y3DVector3(0, 0, 10), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), &node));
    EXPECT_EQ(node->m_pData, a);
    // Removing a model the world does not hold fails and leaves its owner kind at -1.
    EXPECT_FALSE(m_World.RemoveModel(b));
    EXPECT_EQ(b->m_nOwnerKind, -1);
    EXPECT_TRUE(m_World.RemoveModel(a));
    EXPECT_EQ(a->m_nOwnerKind, -1);
    EXPECT_EQ(m_World.GetModelCount(), 0);

    // The engine's own models carry owner kind 2 until removed.
    ASSERT_TRUE(m_Engine.AddModel(b, nullptr));
    EXPECT_EQ(b->m_nOwnerKind, 2);
    EXPECT_TRUE(m_Engine.TickAnimation());
    EXPECT_TRUE(m_Engine.RemoveModel(b));
    EXPECT_EQ(b->m_nOwnerKind, -1);
    // Removing a model from the world or the engine only ends that membership. The instance stays
    // alive until it goes back to the model manager.
    m_Engine.m_pY3DModelMan->ReleaseModel(&a);
    m_Engine.m_pY3DModelMan->ReleaseModel(&b);
}

TEST_F(WorldTest, CollisionWorldAndRayTrace)
{
    Y3DRayTraceResult r = {};
    // The ray runs from z = -20 to z = 80 at height 5, so a hit at depth z has the fraction (z +
    // 20) / 100.
    Y3DVector3 start(0, 5, -20), delta(0, 0, 100);
    // With neither a collision world nor models the trace misses. The result started out zeroed,
    // so the fraction of 1 shows that a miss fills it in too.
    EXPECT_FALSE(m_World.RayTrace(&start, &delta, 1, &r, nullptr));
    EXPECT_EQ(r.Fraction, 1.0f);

    // A null name is a valid request for no collision world. A missing file is a failure, but it
    // still leaves a collision world object behind, so GetESP being non-null does not prove that a
    // load succeeded.
    EXPECT_TRUE(m_World.LoadESP(nullptr));
    EXPECT_EQ(m_World.GetESP(), nullptr);
    EXPECT_FALSE(m_World.LoadESP("missing.esp"));
    EXPECT_TRUE(EngineLogged("Y3DWorld::Init Load ESP File Fail!"));
    EXPECT_NE(m_World.GetESP(), nullptr);

    // The box reaches from (-5, 0, 20) to (5, 10, 30). The ray meets its near face at z = 20,
    // which gives (20 + 20) / 100 = 0.4. Hit kind 1 stands for the collision world and 2 for a
    // model.
    WriteBytes("boxes.esp", EspWriteImage(BuildData(ParseWorld("cell 4\nbox -5 0 20 5 10 30\n"))));
    ASSERT_TRUE(m_World.LoadESP("boxes.esp"));
    ASSERT_TRUE(m_World.RayTrace(&start, &delta, 1, &r, nullptr));
    EXPECT_EQ(r.HitKind, 1);
    EXPECT_NEAR(r.Fraction, 0.4f, 0.01f);
    // A model with a named box in front of the wall is hit first, unless it is the ignored one.
    WriteQuadModel("target", 2, "Green.bmp",
                   {{"body", Y3DVector3(0, 0, 0), Y3DVector3(2, 2, 2)}});
    Y3DModel* target = Load("target.mod");
    ASSERT_NE(target, nullptr);
    // The named box extends 2 units around the model's origin, so at z = 0 its near face is at -2
    // and the fraction is 18 / 100 = 0.18. That is less than the wall's 0.4, so the model wins.
    ASSERT_TRUE(m_World.AddModel(target, Y3DVector3(0, 5, 0), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    ASSERT_TRUE(m_Engine.TickAnimation());
    ASSERT_TRUE(m_World.RayTrace(&start, &delta, 1, &r, nullptr));
    EXPECT_EQ(r.HitKind, 2);
    EXPECT_EQ(r.HitModel, target);
    EXPECT_NEAR(r.Fraction, 0.18f, 0.01f);
    // With the model passed as the one to ignore, the same ray goes on to the wall.
    ASSERT_TRUE(m_World.RayTrace(&start, &delta, 1, &r, target));
    EXPECT_EQ(r.HitKind, 1);
    EXPECT_TRUE(m_World.RemoveModel(target));
    m_Engine.m_pY3DModelMan->ReleaseModel(&target);

    int traced = (int)m_Engine.m_ProfileTotal[Y3DPROFILE_WORLD_RAYTRACE];
    EXPECT_GT(traced, 0);
    // Loading null also drops a collision world that was loaded before.
    EXPECT_TRUE(m_World.LoadESP(nullptr));
    EXPECT_EQ(m_World.GetESP(), nullptr);
}

// The two models are alike except for their size, which falls on either side of an extent of 50.
// Once the tree hides their leaf from the eye, only the larger one may still be drawn.
TEST_F(WorldTest, SmallModelsOutOfSightOfTheLeafAreCulled)
{
    m_Engine.m_bUseMeshCollector = false;
    WriteQuadModel("big", 60, "Green.bmp");
    WriteQuadModel("small", 40, "Green.bmp");
    Y3DModel* big = Load("big.mod");
    Y3DModel* small = Load("small.mod");
    ASSERT_TRUE(big && small);
    ASSERT_TRUE(m_World.AddModel(big, Y3DVector3(-10, 0, 200), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    ASSERT_TRUE(m_World.AddModel(small, Y3DVector3(10, 0, 200), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    ASSERT_TRUE(m_Engine.TickAnimation());
    // Checks the premise: the boxes must really lie on both sides of the limit, or the draw counts
    // below would prove nothing about it.
    ASSERT_GE(big->m_ModelAABB.Extents.x, 50);
    ASSERT_LT(small->m_ModelAABB.Extents.x, 50);
    // Renders one frame and returns how many draw calls Render itself made. The counter is read
    // just before and just after it, so calls from the rest of the frame are left out.
    auto draws = [&] {
        m_pViewport->Active();
        m_Engine.BeginRender();
        DWORD before = SrD3DCurrentFrameStats(dev()->GetD3DDevice()).drawCalls;
        EXPECT_TRUE(m_Engine.Render(m_pViewport));
        DWORD after = SrD3DCurrentFrameStats(dev()->GetD3DDevice()).drawCalls;
        m_Engine.EndRender();
        m_Engine.Present();
        return (int)(after - before);
    };
    int both = draws();
    EXPECT_GE(both, 2);
    // A tree whose leaf at the eye sees only itself; the models stand in the other leaf.
    Y3DBSPTree* tree = NearFarTree(100);
    m_World.m_pScene->m_pBSPTree = tree;
    m_World.m_pScene->m_nCurrentLeaf = 0;
    // The scene has no groups, so its update keeps the leaf given here.
    EXPECT_EQ(draws(), both / 2);
}

TEST_F(WorldTest, TheSorterIsEmptiedAfterEveryFrameAlsoAFailedOne)
{
    m_Engine.m_bUseMeshCollector = false;
    // A 4 x 4 texture of half-transparent blue: the model's quad goes to the sorter.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    tga[17] = 0x28;
    // TGA stores pixels as blue, green, red, alpha. The explicit length of 4 is needed because the
    // literal contains zero bytes, at which the string would otherwise end.
    for (int i = 0; i < 16; i++) tga += std::string("\xFF\x00\x00\x80", 4);
    WriteBytes("Models/Textures/glass.tga", tga);
    WriteQuadModel("glass", 10, "glass.tga");
    Y3DModel* glass = Load("glass.mod");
    ASSERT_NE(glass, nullptr);
    ASSERT_TRUE(m_World.AddModel(glass, Y3DVector3(0, 0, 50), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    ASSERT_TRUE(m_Engine.TickAnimation());
    Y3DMeshSorter* sorter = m_Engine.m_pY3DMeshSorter;
    // Returns whether Render succeeded, together with the centre pixel. EndRender and Present run
    // even when Render fails, so that the next frame can begin normally.
    auto frame = [&] {
        m_pViewport->Active();
        EXPECT_TRUE(m_Engine.BeginRender());
        m_pViewport->Clear();
        bool ok = m_Engine.Render(m_pViewport);
        EXPECT_TRUE(m_Engine.EndRender());
        std::vector<uint32_t> px = ReadBackTarget(dev());
        m_Engine.Present();
        return std::pair(ok, px[(size_t)(kEngineHeight / 2) * kEngineWidth + kEngineWidth / 2]);
    };
    dev()->EnableLighting(false);
    m_Engine.m_pY3DLightMan->SetAmbient(0xFFFFFFFF);
    bool drawn;
    uint32_t centre;
    std::tie(drawn, centre) = frame();
    ASSERT_TRUE(drawn) << EngineLogText();
    // Full blue at alpha 0x80 over black leaves about 128, well above the limit of 64. A quad that
    // was never drawn would leave 0.
    EXPECT_GT(centre & 0xFF, 0x40u) << std::hex << centre;  // the blue over black
    EXPECT_EQ(sorter->GetCount(), 0);

    // A frame with more translucent meshes than the sorter holds fails; the next one draws.
    Y3DMesh filler;
    ASSERT_TRUE(filler.Init(dev(), 1, 3, 3, false, false));
    // Empties the log so that the message looked for below can only come from what follows.
    ClearEngineLog();
    // All 16384 inserts succeed and fill the sorter exactly. The glass quad that Render adds is
    // then the one too many.
    for (int i = 0; i < 16 * 1024; i++) {
        // Each farther than the last, so that each goes to the head of the list at once.
        Y3DMatrix4 at = Mat4Translation(0, 0, 1000.0f + (float)i);
        ASSERT_TRUE(sorter->InsertMesh(&at, 0, &filler)) << i;
    }
    std::tie(drawn, centre) = frame();
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(EngineLogged("Y3DMeshSorter::AppendNodeBuffer, too much mesh inserted"));
    // The failed frame has to empty the sorter as well. Leftover entries would make every later
    // frame overflow in the same way.
    EXPECT_EQ(sorter->GetCount(), 0);
    std::tie(drawn, centre) = frame();
    EXPECT_TRUE(drawn) << EngineLogText();
    EXPECT_GT(centre & 0xFF, 0x40u) << std::hex << centre;
    EXPECT_EQ(sorter->GetCount(), 0);
    // The sorter was given pointers to this mesh 16384 times, so it is released only after the
    // count has been seen to be 0.
    filler.Release();
}

// The sky is drawn after the opaque world at the far depth: the wall lies beyond the sky box's
// faces and still shows, the glass and the sparks drawn after the sky are seen over it.
TEST_F(WorldTest, AFrameShowsTheSkyBehindTheBuildingAndAModel)
{
    Y3DSkyBox sky;
    ASSERT_TRUE(sky.Init(dev(), &m_Camera, kFaces));
    m_Engine.SetSky(&sky);
    // The building: a wall at z = 60 covering the lower left of the view, and half-clear glass
    // at z = 40 in the lower right, over the sky.
    D3DMATERIAL8 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    Y3DMeshProps props = {};
    // Two triangles cover x from -80 to 0 and y from -60 to 0. The edge from (0, 0) to (-80, -60)
    // is shared, so its corners appear twice.
    std::vector<Y3DVertex> wall = {
            {-80, 0, 60, 0, 0, -1, 0, 0},  {0, 0, 60, 0, 0, -1, 1, 0},
            {-80, -60, 60, 0, 0, -1, 0, 1}, {0, 0, 60, 0, 0, -1, 1, 0},
            {0, -60, 60, 0, 0, -1, 1, 1},  {-80, -60, 60, 0, 0, -1, 0, 1}};
    Y3DScene* scene = new Y3DScene;
    scene->Init(dev());
    ASSERT_TRUE(scene->AddTriangles("Textures\\Wall.bmp", "", &material, false, &props, nullptr,
                                    wall.data(), 2));
    D3DMATERIAL8 glass = material;
    // The half alpha in the material is what puts this group into the transparent pass, as the
    // check on the pass below shows; the wall uses the same material with full alpha.
    glass.Diffuse.a = 0.5f;
    std::vector<Y3DVertex> pane = {
            {10, -10, 40, 0, 0, -1, 0, 0},  {60, -10, 40, 0, 0, -1, 1, 0},
            {10, -40, 40, 0, 0, -1, 0, 1}, {60, -10, 40, 0, 0, -1, 1, 0},
            {60, -40, 40, 0, 0, -1, 1, 1},  {10, -40, 40, 0, 0, -1, 0, 1}};
    ASSERT_TRUE(scene->AddTriangles("Textures\\Glass.bmp", "", &glass, false, &props, nullptr,
                                    pane.data(), 2));
    ASSERT_EQ(scene->m_pGroups[1].Rec.nPass, Y3DSCENE_PASS_TRANSPARENT);
    // The visible lists are filled by hand with all triangles of each group. Each group has two,
    // stored in the order they were added, so group g starts at 2 * g: the wall has triangles 0
    // and 1, the glass 2 and 3.
    for (int g = 0; g < 2; g++) {
        scene->m_pGroups[g].Rec.nVisible = 2;
        memcpy(scene->m_pGroups[g].pVisible, scene->m_pTriangles + 2 * g,
               2 * sizeof(Y3DSceneTriangle));
    }
    m_World.SetScene(scene);
    WriteQuadModel("one", 10, "Green.bmp");
    Y3DModel* model = Load("one.mod");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(m_World.AddModel(model, Y3DVector3(30, 20, 50), Y3DVector3(0, 0, 1),
                                 Y3DVector3(0, 1, 0), nullptr));
    // An effect: a spray of white particles rising in the sky above the model.
    CreateDirectory("Gfx", nullptr);
    CreateDirectory("Gfx/Textures", nullptr);
    WriteBytes("Gfx/Textures/dot.bmp", SolidBmp(16, 16, 0xFFFFFF));
    WriteBytes("Gfx/spark.gfx", kSpark);
    Y3DGraphicsFX* fx = nullptr;
    ASSERT_TRUE(m_Engine.m_pY3DGFXMan->LoadGFXFromFile(
            "spark.gfx", nullptr, nullptr, false, &fx, Y3DVector3(-20, 15, 50),
            Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1), false))
            << EngineLogText();
    ASSERT_TRUE(fx->Start(false));
    // The effect needs some ticks after Start to emit particles; a frame drawn at once might show
    // none.
    for (int i = 0; i < 30; i++) m_Engine.TickAnimation();
    EXPECT_EQ(m_Engine.GetGFXMan()->GetActiveCount(), 1);
    ASSERT_TRUE(m_Engine.AddViewport(m_pViewport, nullptr));
    dev()->EnableLighting(false);
    m_Engine.m_pY3DLightMan->SetAmbient(0xFFFFFFFF);

    m_Engine.TickAnimation();
    ASSERT_TRUE(m_Engine.BeginRender());
    m_pViewport->Active();
    m_pViewport->Clear();
    // The text of the last frame's screen leaves the depth test off; the world starts from the
    // states the sky leaves.
    dev()->EnableZTest(false);
    ASSERT_TRUE(m_Engine.Render(m_pViewport));
    ASSERT_TRUE(m_Engine.EndRender());
    std::vector<uint32_t> px = ReadBackTarget(dev());
    ASSERT_TRUE(m_Engine.Present());
    SaveBmp("world.bmp", px, kEngineWidth, kEngineHeight);
    // Drops the top byte, so that only the colour is compared and not whatever the target holds
    // there.
    auto at = [&](int x, int y) { return px[(size_t)y * kEngineWidth + x] & 0xFFFFFF; };
    EXPECT_LE(RgbDistance(at(5, 5), kSky), 16);                                // sky
    EXPECT_LE(RgbDistance(at(kEngineWidth / 4, kEngineHeight * 3 / 4), kWall), 40);  // wall
    EXPECT_LE(RgbDistance(at(kEngineWidth * 3 / 4 - 4, kEngineHeight / 4 + 4), kModel), 40);
    // Half the glass, half the sky behind it.
    const uint32_t seen = (((kGlass >> 1) & 0x7F7F7F) + ((kSky >> 1) & 0x7F7F7F));
    EXPECT_LE(RgbDistance(at(kEngineWidth * 3 / 4, kEngineHeight * 3 / 4), seen), 24)
            << std::hex << at(kEngineWidth * 3 / 4, kEngineHeight * 3 / 4);
    // The particles: bright pixels in the sky above the wall.
    int bright = 0;
    // Searches the upper left quarter only. The sky there has red 0x30, far below the limit of
    // 0xA0, while the wall's red of 0xC0 would pass it and must stay out of the search.
    for (int y = 0; y < kEngineHeight / 2; y++)
        for (int x = 0; x < kEngineWidth / 2; x++) bright += (at(x, y) & 0xFF0000) > 0xA00000;
    EXPECT_GT(bright, 3);
    m_Engine.m_pY3DGFXMan->ReleaseGFX(&fx);
    // The engine has to let go of the viewport and the sky here: the fixture deletes the viewport
    // in TearDown, and the sky is a local of this test.
    m_Engine.m_ViewportList.RemoveAll();
    m_Engine.SetSky(nullptr);
    sky.Release();
}

}  // namespace

namespace {

TEST_F(WorldTest, SceneImportsTheMeshesOfTheFramesOwnLevel)
{
    WriteBytes("Models/Textures/Wall.bmp", SolidBmp(4, 4, kWall));
    FrameDesc building;
    building.name = "building";
    building.tms = MovingTMs(1, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 0));
    // The meshes lie side by side and share a texture, so the import puts their four triangles
    // into one group.
    MeshDesc a = QuadMesh("a", 0, 0, 10, 2), b = QuadMesh("b", 5, 0, 10, 2);
    a.texture = "Wall.bmp";
    b.texture = "Wall.bmp";
    building.meshes = {a, b};
    FrameDesc child;
    child.name = "child";
    child.tms = building.tms;
    child.meshes = {QuadMesh("c", 0, 5, 10, 2)};
    building.children = {child};
    WriteTestFile("Models\\building.mox", MoxText(building));
    Y3DScene scene;
    scene.Init(dev());
    ASSERT_TRUE(scene.Import("Models\\building.mox")) << EngineLogText();
    EXPECT_EQ(scene.m_nGroups, 1);
    EXPECT_EQ(scene.m_nTriangles, 4);  // the child frame's mesh is not visited
    // Triangle 2 is the first of mesh b. Its corner at x = 5 - 2 = 3 shows that the meshes keep
    // their order and their own positions.
    EXPECT_FLOAT_EQ(scene.m_pTriangles[2].v[0].x, 3);

    // A frame with children but no meshes of its own is a valid file: the import succeeds and adds
    // nothing.
    FrameDesc hollow;
    hollow.name = "hollow";
    hollow.tms = building.tms;
    hollow.children = {child};
    WriteTestFile("Models\\hollow.mox", MoxText(hollow));
    Y3DScene empty;
    empty.Init(dev());
    EXPECT_TRUE(empty.Import("Models\\hollow.mox"));
    EXPECT_EQ(empty.m_nTriangles, 0);
    EXPECT_FALSE(empty.Import("Models\\missing.mox"));
    EXPECT_TRUE(EngineLogged("Y3DScene::Import(), Can't find mox file [Models\\missing.mox]!"));
    // The header announces 99999999 frames and the text ends right there. The import has to report
    // failure instead of relying on the count.
    WriteTestFile("Models\\broken.mox", "MOXT\nFRAME: x\n{\nFRAMECOUNT: 99999999\n");
    EXPECT_FALSE(empty.Import("Models\\broken.mox"));
    scene.Release();
    empty.Release();
}

}  // namespace

namespace {

TEST_F(WorldTest, StatisticsCountTheWorldsModelsOneRowAboveTheEngines)
{
    WriteQuadModel("one", 1, "Green.bmp");
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(m_World.AddModel(Load("one.mod"), Y3DVector3(0, 0, 10), Y3DVector3(0, 0, 1),
                                     Y3DVector3(0, 1, 0), nullptr));
    std::vector<std::pair<float, std::string>> rows;
    // Catches each line of text with its height on the screen, so the test can check the layout
    // without reading pixels. The horizontal position and the colour are ignored.
    m_Engine.m_TextSinkForTesting = [&](float, float y, const char* text, Y3DPackedColor) {
        rows.push_back({y, text});
    };
    ASSERT_TRUE(m_Engine.DrawStatistics());
    // 22 rows in all. The world's row has index 14 and the engine's index 15, and rows are 16
    // units apart: 324, 340, 356.
    ASSERT_EQ(rows.size(), 13u + 1 + 1 + 1 + 6);
    EXPECT_EQ(rows[14].first, 324);
    EXPECT_EQ(rows[14].second, "World Obj-Mod Count :     3");
    EXPECT_EQ(rows[15].first, 340);
    // Models added to the world do not count as the engine's own, so this stays 0 while the world
    // shows 3.
    EXPECT_EQ(rows[15].second, "Engine Model Count  :     0");
    EXPECT_EQ(rows[16].first, 356);
    // The sink holds a reference to the local rows and must not outlive this test.
    m_Engine.m_TextSinkForTesting = nullptr;
}

TEST_F(WorldTest, SceneSaveReportsAFileItCannotWrite)
{
    Y3DScene scene;
    scene.Init(dev());
    // The file starts with MOXB, and opening it sets the binary flag, as the check below confirms
    // before Save is called.
    WriteBytes("readonly.bin", std::string("MOXB"));
    YFile f;
    ASSERT_TRUE(f.Open("readonly.bin", YFILE_READ));
    ASSERT_TRUE(f.m_dwOpenFlags & YFILE_BINARY);
    EXPECT_FALSE(scene.Save(&f));  // opened for reading: nothing can be written
    f.Close();
    scene.Release();
}

}  // namespace
