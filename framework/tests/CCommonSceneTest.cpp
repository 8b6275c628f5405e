// The scene base on an engine: what a scene section loads, what it keeps from the scene
// before, the retry after a failed load, and the building drawn whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/tests/TestUtil.h"
#include "framework/CCommonGame.h"
#include "framework/CCommonScene.h"
#include "framework/CDecalObject.h"
#include "framework/CGameTimer.h"
#include "framework/CModelObject.h"
#include "framework/CGameLog.h"
#include "framework/CSceneRenderObject.h"
#include "platform/core/Time.h"
#include "render/Y3DLight.h"
#include "render/Y3DTexture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DWorld.h"
#include "scene/tests/EngineFixture.h"
#include "scene/tests/EspTestUtil.h"
#include "scene/tests/ModelTestUtil.h"

// The linker sends this binary's own realloc calls here (-Wl,--wrap=realloc), so that an import
// can run out of memory part-way: the next call of the armed size on this thread fails.
extern "C" void* __real_realloc(void* p, size_t size);

namespace {
// Zero means disarmed. A value still set after a load shows that no realloc on this thread asked
// for that size.
thread_local size_t t_nFailingRealloc = 0;
} // namespace

// With --wrap the linker binds calls of realloc to __wrap_realloc and __real_realloc to the
// library's own function, so both names are fixed and need C linkage. The definition stands
// between the two unnamed namespaces because inside one it would get internal linkage and the
// linker could not find it.
extern "C" void* __wrap_realloc(void* p, size_t size)
{
    if (t_nFailingRealloc != 0 && size == t_nFailingRealloc) {
        // Disarmed before returning, so only one call fails and the error handling and later loads
        // get memory as usual. As with a real failed realloc, the old block at p stays valid and
        // still belongs to the caller.
        t_nFailingRealloc = 0;
        return nullptr;
    }
    return __real_realloc(p, size);
}

namespace {

// Held as std::string so that the tests can join them to literals with +.
const std::string kBuilding = SCENE_KEY_BUILDING, kSky = SCENE_KEY_SKY,
                  kAmbient = SCENE_KEY_AMBIENT, kLightDir = SCENE_KEY_LIGHT_DIR,
                  kLightColor = SCENE_KEY_LIGHT_COLOR;

// Models\<name>.mox: a building of the given number of quads (two triangles each).
void WriteBuilding(const std::string& name, int quads)
{
    FrameDesc f;
    f.name = name;
    f.tms = MovingTMs(1, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 0));
    for (int i = 0; i < quads; i++) {
        MeshDesc quad = QuadMesh(name + std::to_string(i), (float)(5 * i), 0, 10, 2);
        // Textures alternate, and the scene groups triangles by texture: one quad gives a single
        // Floor group, two or more give a Floor and a Wall group. Five quads make 6 Floor
        // triangles and 4 Wall triangles.
        quad.texture = i % 2 ? "Wall.bmp" : "Floor.bmp";
        f.meshes.push_back(quad);
    }
    WriteTestFile("Models\\" + name + ".mox", MoxText(f));
}

// Models\<name>.mod: a model of one quad.
void WriteModel(const std::string& name)
{
    FrameDesc f;
    f.name = name;
    f.tms = MovingTMs(1, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 0));
    MeshDesc quad = QuadMesh(name + "mesh", 0, 0, 0, 1);
    quad.texture = "Wall.bmp";
    f.meshes.push_back(quad);
    WriteTestFile("Models\\" + name + ".mox", MoxText(f));
    // The .mod is only a text that names the .mox written above as its one child frame, so both
    // files must exist before the model can load.
    WriteTestFile("Models\\" + name + ".mod",
                  "MODEL: " + name + "\n{\nCHILDFRAME: 1\n{\n" + name +
                          ".mox\n}\nCHILDMODEL: 0\nACTIONS: 0\nGROUPACTIONS: 0\n}\n");
}

// Writes the six faces that a sky name stands for: a section says "sky.bmp", and the faces on disk
// are sky00.bmp to sky05.bmp.
void WriteSky(const std::string& base)
{
    for (int i = 0; i < 6; i++)
        WriteBytes("Textures/Sky/" + base + "0" + std::to_string(i) + ".bmp",
                   SolidBmp(4, 4, 0x3060C0));
}

void WriteEsp(const std::string& name, int boxes)
{
    std::string text = "cell 4\n";
    // Boxes stand 20 apart and are 5 wide, so they never touch: i = 1 gives "box 20 0 20 25 10
    // 30".
    for (int i = 0; i < boxes; i++)
        text += "box " + std::to_string(i * 20) + " 0 20 " + std::to_string(i * 20 + 5) +
                " 10 30\n";
    WriteBytes("Models/" + name, EspWriteImage(BuildData(ParseWorld(text))));
}

// Builds one section of the scene list. An empty argument leaves its keyword out altogether, which
// is how a test asks for the previous scene's value to be kept.
std::string Section(const std::string& name, const std::string& building,
                    const std::string& esp, const std::string& sky)
{
    std::string s = name + "\n{\n";
    if (!building.empty())
        s += kBuilding + " Models\\" + building + "\n";
    if (!esp.empty())
        s += "ESP Models\\" + esp + "\n";
    if (!sky.empty())
        s += kSky + " " + sky + "\n";
    return s + "}\n";
}

// Gives each test an initialised scene on the engine of EngineTest, with a fresh set of small
// model, world and sky files in the working directory.
class CommonSceneTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base goes first: the engine and device it prepares are handed to the game further
        // down.
        EngineTest::SetUp();
        UseCurrentDirectoryAsWorkDir();
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
        // Clears what earlier tests wrote. FailedLoadsAreRetried, for one, creates missing.mox and
        // lost.esp, and its first loads must not find them on a second run.
        RemoveAll("Models");
        RemoveAll("Textures");
        // CreateDirectory makes one level at a time, so each parent comes before its children.
        CreateDirectory("Models", nullptr);
        CreateDirectory("Models/Scenes", nullptr);
        CreateDirectory("Models/Textures", nullptr);
        CreateDirectory("Textures", nullptr);
        CreateDirectory("Textures/Sky", nullptr);
        WriteBytes("Models/Textures/Wall.bmp", SolidBmp(4, 4, 0xC04020));
        WriteBytes("Models/Textures/Floor.bmp", SolidBmp(4, 4, 0x808080));
        WriteBuilding("hall", 2);
        WriteBuilding("tower", 1);
        WriteEsp("a.esp", 1);
        WriteEsp("b.esp", 2);
        WriteSky("sky");
        WriteSky("night");
        // The game only borrows the engine and device here; TearDown takes both pointers away
        // again.
        game.m_pY3DEngine = &m_Engine;
        game.m_pY3DDevice = dev();
        ASSERT_TRUE(scene.Init(&game));
    }
    void TearDown() override
    {
        // The scene gives up its building and its objects while engine, device and log are still
        // there. The game's pointers are cleared next, so that its destructor, which runs after
        // TearDown, does not find an engine it never owned.
        scene.Unload(true);
        scene.Release();
        game.m_pY3DEngine = nullptr;
        game.m_pY3DDevice = nullptr;
        g_GameLog.Close();
        EngineTest::TearDown();
    }
    bool Logged(const std::string& text)
    {
        return ReadFile("Game.log").find(text) != std::string::npos;
    }
    // Changes scenes as the tests need it: Unload(false) leaves the building, ESP and sky in place
    // for LoadScene to compare names against, while Unload(true) would make everything load again.
    bool Load(const std::string& sceneName)
    {
        scene.Unload(false);
        return scene.LoadScene("Models\\Scenes\\Scenes.txt", sceneName.c_str());
    }
    static void WriteScenes(const std::string& text)
    {
        WriteTestFile("Models\\Scenes\\Scenes.txt", text);
    }
    // Name of the first sky face, or empty when it has no texture. Callers search it for the file
    // name instead of comparing the whole.
    std::string SkyFace() const
    {
        Y3DTexture* t = scene.m_pSkyBox->m_pFaces[0];
        return t ? t->GetTextureName() : "";
    }

    // Declared before the scene, because members are destroyed in reverse order and the scene was
    // initialised with a pointer to this game.
    CCommonGame game;
    CCommonScene scene;
};

} // namespace

// Init alone creates the world, makes it the engine's current one and sets the render object as
// the world's scene; nothing is loaded until LoadScene.
TEST_F(CommonSceneTest, InitPutsTheRenderObjectIntoTheWorld)
{
    ASSERT_NE(scene.m_pWorld, nullptr);
    EXPECT_EQ(m_Engine.m_pY3DWorld, scene.m_pWorld);
    EXPECT_EQ(scene.m_pWorld->m_pScene, scene.m_pRenderObject);
    EXPECT_FALSE(scene.m_bBuildingLoaded || scene.m_bSkyBuilt);
}

TEST_F(CommonSceneTest, OnlyChangedNamesReload)
{
    // Scene_2 differs from Scene_1 in the sky and in the case of the building's name, Scene_3
    // names another building and ESP but no sky, and Scene_4 names no file at all.
    WriteScenes(Section("Scene_1", "hall.mox", "a.esp", "sky.bmp") +
                Section("Scene_2", "HALL.mox", "a.esp", "night.bmp") +
                Section("Scene_3", "tower.mox", "b.esp", "") + "Scene_4 {\n" + kAmbient +
                " 64 64 80\n" + kLightDir + " 0 -2 0\n" + kLightColor + " 255 128 0\n}\n");
    ASSERT_TRUE(Load("Scene_1")) << ReadFile("Game.log");
    EXPECT_TRUE(scene.m_bBuildingLoaded);
    // Two quads of two triangles each.
    EXPECT_EQ(scene.m_pRenderObject->m_nTriangles, 4);
    const Y3DESP* esp = scene.m_pWorld->GetESP();
    ASSERT_NE(esp, nullptr);
    EXPECT_TRUE(scene.m_bSkyBuilt);
    EXPECT_NE(SkyFace().find("sky00.bmp"), std::string::npos) << SkyFace();
    ASSERT_NE(scene.m_pLight, nullptr);

    // The files change on disk; the same names are not read again, a new sky is.
    WriteBuilding("hall", 3);
    ASSERT_TRUE(Load("Scene_2"));
    // The hall on disk now has 3 quads, so a second read would give 6 triangles; 4 shows that
    // HALL.mox counted as the name already loaded.
    EXPECT_EQ(scene.m_pRenderObject->m_nTriangles, 4);
    // The same pointer as before: the ESP object was kept, not replaced by an equal one.
    EXPECT_EQ(scene.m_pWorld->GetESP(), esp);
    EXPECT_NE(SkyFace().find("night00.bmp"), std::string::npos) << SkyFace();

    // Other names reload; a section without a sky keeps the last one.
    ASSERT_TRUE(Load("Scene_3"));
    EXPECT_EQ(scene.m_pRenderObject->m_nTriangles, 2);
    EXPECT_TRUE(scene.m_bSkyBuilt);
    EXPECT_NE(SkyFace().find("night00.bmp"), std::string::npos);

    // Ambient and light.
    ASSERT_TRUE(Load("Scene_4"));
    // 64, 64, 80 are 0x40, 0x40, 0x50, with full alpha in front.
    EXPECT_EQ(dev()->m_AmbientColor, 0xFF404050u);
    ASSERT_NE(scene.m_pLight, nullptr);
    // The direction (0, -2, 0) is scaled to unit length; the colour's 255 and 128 are divided by
    // 255, giving 1 and 0.50196.
    EXPECT_FLOAT_EQ(scene.m_pLight->m_Light.Direction.y, -1.0f);
    EXPECT_FLOAT_EQ(scene.m_pLight->m_Light.Diffuse.r, 1.0f);
    EXPECT_NEAR(scene.m_pLight->m_Light.Diffuse.g, 0.50196f, 1e-5f);

    // Released building: the same names load again.
    scene.Unload(true);
    // The remembered name must go together with the building. If it stayed, the next section with
    // that name would count as unchanged and load nothing.
    EXPECT_STREQ(scene.m_szBuildingName, "");
    EXPECT_EQ(scene.m_pWorld->GetESP(), nullptr);
    ASSERT_TRUE(Load("Scene_2"));
    // Now the changed file is read: 3 quads, 6 triangles.
    EXPECT_EQ(scene.m_pRenderObject->m_nTriangles, 6);
}

TEST_F(CommonSceneTest, FailedLoadsAreRetried)
{
    // The sky name has 254 characters. The scene list accepts names up to 259, so parsing succeeds
    // and the failure comes later, when the longer face paths are built.
    WriteScenes(Section("Scene_1", "missing.mox", "a.esp", "") +
                Section("Scene_2", "hall.mox", "lost.esp", "") +
                Section("Scene_3", "hall.mox", "a.esp", std::string(250, 'd') + ".bmp"));
    EXPECT_FALSE(Load("Scene_1"));
    EXPECT_TRUE(Logged("- Error: (CCommonScene::LoadBuildingAndESP) Failed to load building "
                       "model from file Models\\missing.mox."));
    EXPECT_TRUE(Logged("(CCommonScene::LoadScene) Failed to load building model or ESP file."));
    EXPECT_FALSE(scene.m_bBuildingLoaded);
    // The retry loads what is there now, instead of passing with nothing loaded.
    WriteBuilding("missing", 1);
    ASSERT_TRUE(Load("Scene_1")) << ReadFile("Game.log");
    EXPECT_TRUE(scene.m_bBuildingLoaded);
    EXPECT_EQ(scene.m_pRenderObject->m_nTriangles, 2);

    // Here the building loads and only the ESP is absent, yet the whole load is reported as
    // failed.
    EXPECT_FALSE(Load("Scene_2"));
    EXPECT_TRUE(Logged("(CCommonScene::LoadBuildingAndESP) Failed to set ESP file."));
    WriteEsp("lost.esp", 1);
    ASSERT_TRUE(Load("Scene_2"));
    EXPECT_NE(scene.m_pWorld->GetESP(), nullptr);

    // A sky that fails (its face paths do not fit) is not drawn and is tried again by the
    // next scene naming it.
    const std::string skyFailed = "(CCommonScene::BuildAmbient) Failed to initialize sky object.";
    for (int attempt = 1; attempt <= 2; attempt++) {
        // Unlike a building or ESP, a sky that fails does not fail LoadScene.
        ASSERT_TRUE(Load("Scene_3"));
        EXPECT_FALSE(scene.m_bSkyBuilt);
        std::string log = ReadFile("Game.log");
        int count = 0;
        for (size_t at = log.find(skyFailed); at != std::string::npos;
             at = log.find(skyFailed, at + 1))
            count++;
        // The log keeps growing through the test, so the message appears once after the first load
        // and twice after the second, which proves that the second load tried the sky again.
        EXPECT_EQ(count, attempt);
    }
}

// An import that runs out of memory after its first mesh went in leaves nothing of it behind:
// the next building is drawn alone, and the failed one loads whole when named again.
TEST_F(CommonSceneTest, AnImportFailedPartWayLeavesNoGhost)
{
    WriteScenes(Section("Scene_1", "hall.mox", "", "") + Section("Scene_2", "tower.mox", "", ""));
    CSceneRenderObject* r = scene.m_pRenderObject;
    // The hall's second quad has a texture of its own: the import fails growing the groups.
    t_nFailingRealloc = 2 * sizeof(Y3DSceneGroup);
    EXPECT_FALSE(Load("Scene_1"));
    // Zero means the armed call took place. If the array of groups came to grow by other steps,
    // the armed size above would have to follow.
    EXPECT_EQ(t_nFailingRealloc, 0u) << "the import did not grow the groups";
    EXPECT_TRUE(EngineLogged("Y3DScene::AddMesh(), Not enough memory!"));
    EXPECT_TRUE(Logged("(CCommonScene::LoadBuildingAndESP) Failed to load building model from "
                       "file Models\\hall.mox."));
    EXPECT_FALSE(scene.m_bBuildingLoaded);
    // The first quad's 2 triangles and its group were already in when the second failed, so zero
    // in both shows that they were taken out again.
    EXPECT_EQ(r->m_nTriangles, 0);
    EXPECT_EQ(r->m_nGroups, 0);

    ASSERT_TRUE(Load("Scene_2"));
    EXPECT_EQ(r->m_nTriangles, 2);
    ASSERT_EQ(r->m_nGroups, 1);
    // The tower's one quad alone; a leftover Floor quad of the hall would share this group and
    // make it 4.
    EXPECT_EQ(r->m_pGroups[0].Rec.nTriangles, 2);
    ASSERT_TRUE(Load("Scene_1"));
    EXPECT_EQ(r->m_nTriangles, 4);
    EXPECT_EQ(r->m_nGroups, 2);
}

TEST_F(CommonSceneTest, ScriptFailures)
{
    WriteScenes(Section("Scene_1", "hall.mox", "", ""));
    EXPECT_FALSE(Load("Scene_9"));
    EXPECT_TRUE(Logged("(CCommonScene::ParseConfigFile) Failed to find scene's body"));
    EXPECT_TRUE(Logged("(CCommonScene::LoadScene) Failed to parse script file."));
    // Calls the scene directly, since Load reads Scenes.txt only. An absent file and an absent
    // section give different log lines.
    EXPECT_FALSE(scene.LoadScene("Models\\Scenes\\None.txt", "Scene_1"));
    EXPECT_TRUE(Logged("(CCommonScene::LoadScene) Failed to open config file."));
}

TEST_F(CommonSceneTest, RenderObjectShowsEveryTriangle)
{
    WriteBuilding("big", 5);
    WriteScenes(Section("Scene_1", "big.mox", "", ""));
    ASSERT_TRUE(Load("Scene_1"));
    CSceneRenderObject* r = scene.m_pRenderObject;
    ASSERT_EQ(r->m_nTriangles, 10);
    ASSERT_EQ(r->m_nGroups, 2);
    // The second pass shows that each update starts its counts afresh: the total stays 10 instead
    // of reaching 20.
    for (int pass = 0; pass < 2; pass++) {
        ASSERT_TRUE(r->UpdateVisibleSets(nullptr));
        EXPECT_EQ(r->m_nVisibleTotal, 10);
        for (int g = 0; g < r->m_nGroups; g++) {
            const Y3DSceneGroup& group = r->m_pGroups[g];
            EXPECT_EQ(group.Rec.nVisible, group.Rec.nTriangles);
            // In triangle order within the group.
            int k = 0;
            for (int t = 0; t < r->m_nTriangles; t++) {
                // Skips triangles of other groups. k moves only for this group's own, so the k-th
                // visible entry has to be the group's k-th triangle in the scene's order.
                if (r->m_pTriangleRecords[t].nGroup != g)
                    continue;
                EXPECT_EQ(memcmp(&group.pVisible[k], &r->m_pTriangles[t], 96), 0);
                k++;
            }
        }
    }
}

TEST_F(CommonSceneTest, DecalsDieInTheTickThatEndsTheirLife)
{
    // The decals' lives are measured on the global timer, and a timer reads 0 until Init.
    g_GameTimer.Init();
    WriteBytes("Textures/Mark.bmp", SolidBmp(4, 4, 0xFFFFFF));
    // The last argument is the life: 1 is over by the end of the Sleep below, 0 never ends.
    CDecalObject* brief = scene.CreateDecal(120, 0, "Mark.bmp", 1);
    CDecalObject* forever = scene.CreateDecal(121, 0, "Mark.bmp", 0);
    ASSERT_NE(brief, nullptr);
    ASSERT_NE(forever, nullptr);
    brief->StartLife();
    forever->StartLife();
    EXPECT_EQ(scene.m_DecalList.GetCount(), 2);
    EXPECT_TRUE(g_ObjectRegistry.Contains(brief));
    Sleep(5);
    // A single tick must notice the end of the life and take the decal out of both the list and
    // the registry.
    scene.TickDecals();
    EXPECT_EQ(scene.m_DecalList.GetCount(), 1);
    EXPECT_FALSE(g_ObjectRegistry.Contains(brief));
    EXPECT_EQ(scene.m_DecalList.First()->m_pData, forever);
    scene.RenderDecals(nullptr);
    // Removes decals whatever life they have left, including the one without an end.
    scene.ReleaseAllDecals();
    EXPECT_EQ(scene.m_DecalList.GetCount(), 0);
    EXPECT_FALSE(g_ObjectRegistry.Contains(forever));
}

// The last argument of Init decides where AddObject puts the model: true sends it to the scene's
// world, false to the engine's own list.
TEST_F(CommonSceneTest, ObjectsGoToTheWorldOrTheEngine)
{
    WriteModel("crate");
    CModelObject* placed = new CModelObject(130);
    CModelObject* free = new CModelObject(131);
    ASSERT_TRUE(placed->Init(&m_Engine, "crate.mod", true)) << ReadFile("Game.log");
    ASSERT_TRUE(free->Init(&m_Engine, "crate.mod", false));
    // Counted after both Init calls, so the differences below come from AddObject and RemoveObject
    // alone.
    int engineModels = m_Engine.m_ModelList.GetCount();
    EXPECT_TRUE(scene.AddObject(placed));
    EXPECT_TRUE(scene.AddObject(free));
    EXPECT_EQ(scene.m_pWorld->GetModelCount(), 1);
    EXPECT_EQ(m_Engine.m_ModelList.GetCount(), engineModels + 1);
    EXPECT_TRUE(scene.RemoveObject(placed));
    EXPECT_TRUE(scene.RemoveObject(free));
    // An object no longer in the scene is refused, not removed twice.
    EXPECT_FALSE(scene.RemoveObject(free));
    EXPECT_EQ(scene.m_pWorld->GetModelCount(), 0);
    EXPECT_EQ(m_Engine.m_ModelList.GetCount(), engineModels);
    EXPECT_FALSE(scene.AddObject(nullptr));
    // RemoveObject only takes the models out of the lists; releasing and deleting them stays with
    // the caller.
    for (CModelObject* o : {placed, free}) {
        o->Release();
        delete o;
    }
}
