// The engine object: its Init order with a failure at every step, release of what was made,
// viewports, the animation tick and the overlays' rows.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "media/YMEngine.h"
#include "render/Y3DCamera.h"
#include "render/Y3DGDI.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DViewport.h"
#include "platform/core/Paths.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/tests/EngineFixture.h"

namespace {

// Checks how the engine comes up, goes down and reports on itself. One table of init steps drives
// both the failure test and the full test: each row tells which object its step makes, so a failed
// Init can be compared row by row with what should exist by then. Four of those objects are
// globals and outlive an engine, so every test that calls Init also calls Release. The later tests
// start from an engine prepared by the fixture; the overlay tests catch the drawn text through a
// sink and compare position, text and colour.
struct InitStep {
    // The number handed to SetInitFailStepForTesting. Rows are compared by this number and not by
    // their place in the table, so gaps in the numbering do no harm.
    int step;
    const char* message;  // null: the step fails without a message
    // True once the step's object exists. It is also called on engines whose Init stopped early,
    // so it must cope with null members; the rows for steps 6 and 7 test m_pYMEngine before they
    // look inside it.
    std::function<bool(const Y3DEngine&)> made;
};

// Built on the first call and shared afterwards. A new init step needs a row here to be covered by
// the failure loop, and its pointer also belongs in EverythingReleased.
const std::vector<InitStep>& Steps()
{
    static const std::vector<InitStep> steps = {
            {1, nullptr, [](const Y3DEngine&) { return g_pY3DLog != nullptr; }},
            {2, nullptr, [](const Y3DEngine&) { return g_pY3DRenderOptions != nullptr; }},
            {3, nullptr, [](const Y3DEngine&) { return g_pY3DMathUtility != nullptr; }},
            {5, "Y3DEngine::Init, Init Yrvantis Media Engine Fail!",
             [](const Y3DEngine& e) { return e.m_pYMEngine != nullptr; }},
            {6, "Y3DEngine::Init, Init Yrvantis Sound Engine Fail!",
             [](const Y3DEngine& e) { return e.m_pYMEngine && e.m_pYMEngine->m_pSoundEngine; }},
            {7, "Y3DEngine::Init, Init Yrvantis Video Engine Fail!",
             [](const Y3DEngine& e) { return e.m_pYMEngine && e.m_pYMEngine->m_pVideoEngine; }},
            {10, "Y3DEngine::Init Error Create IDirect3D8 with version 220",
             [](const Y3DEngine& e) { return e.m_pD3D != nullptr; }},
            {11, "Y3DEngine::Init() Init Y3DDevice Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DDevice != nullptr; }},
            {13, "Y3DEngine::Init() LightMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DLightMan != nullptr; }},
            {14, "Y3DEngine::Init TextureMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DTextureMan != nullptr; }},
            {15, "Y3DEngine::Init Y3DMeshCollector Init fail!",
             [](const Y3DEngine& e) { return e.m_pY3DMeshCollector != nullptr; }},
            {16, "Y3DEngine::Init Y3DVertexCollector Init fail!",
             [](const Y3DEngine& e) { return e.m_pY3DVertexCollector != nullptr; }},
            {17, "Y3DEngine::Init() Init Mesh Sorter Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DMeshSorter != nullptr; }},
            {18, "Y3DEngine::Init(), Init Y3DFontMan fail!",
             [](const Y3DEngine& e) { return e.m_pY3DFontMan != nullptr; }},
            {19, "Y3DEngine::Init() Y3DGFXMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DGFXMan != nullptr; }},
            {20, "Y3DEngine::Init MoxMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DMoxMan != nullptr; }},
            {21, "Y3DEngine::Init ModelMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DModelMan != nullptr; }},
            {22, "Y3DEngine::Init SurfaceMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DSurfaceMan != nullptr; }},
            {23, "Y3DEngine::Init ShaderMan Init Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DShaderMan != nullptr; }},
            {25, "Y3DEngine::Init(), Init Y3DPlants Fail!",
             [](const Y3DEngine& e) { return e.m_pY3DPlants != nullptr; }},
            {26, "Y3DEngine::Init init FPSCounter fail!",
             [](const Y3DEngine& e) { return e.m_pRenderFPS != nullptr; }},
            {27, nullptr, [](const Y3DEngine& e) { return e.m_pSystemFont != nullptr; }},
            {28, "Y3DEngine::Init() Init Y3DGDI Fail!",
             [](const Y3DEngine&) { return g_pY3DGDI != nullptr; }},
    };
    return steps;
}

// Covers more than the table does: m_pYMSoundEngine and m_pTickFPS have no row in Steps. The sound
// and video engines of steps 6 and 7 are reached only through m_pYMEngine, so a null there stands
// for them too.
bool EverythingReleased(const Y3DEngine& e)
{
    return !g_pY3DLog && !g_pY3DRenderOptions && !g_pY3DMathUtility && !g_pY3DGDI &&
           !e.m_pYMEngine && !e.m_pYMSoundEngine && !e.m_pD3D && !e.m_pY3DDevice &&
           !e.m_pY3DLightMan && !e.m_pY3DTextureMan && !e.m_pY3DMeshCollector &&
           !e.m_pY3DVertexCollector && !e.m_pY3DFontMan && !e.m_pY3DSurfaceMan &&
           !e.m_pY3DShaderMan && !e.m_pY3DMeshSorter && !e.m_pY3DMoxMan && !e.m_pY3DModelMan &&
           !e.m_pY3DGFXMan &&
           !e.m_pY3DPlants && !e.m_pRenderFPS && !e.m_pTickFPS &&
           !e.m_pSystemFont;
}

TEST(Y3DEngineInit, FailureAtEachStepKeepsWhatWasMadeAndReleasesIt)
{
    // The result is ignored, so a directory left by an earlier test is fine.
    CreateDirectory("Logs", nullptr);
    for (const InitStep& failing : Steps()) {
        SCOPED_TRACE("step " + std::to_string(failing.step));
        // Each round gets a new engine, but the globals carry over. If Release left one set, the
        // "after" checks of the next round would fail.
        Y3DEngine engine;
        Y3DDeviceFormat format = TestFormat();
        g_Y3DRunMode = -1;
        // The fail step is set on the class, not on one engine, so it is put back to 0, which is
        // no step in the table, right after Init. The check between the two is an EXPECT, so the
        // reset is reached even when Init wrongly succeeds.
        Y3DEngine::SetInitFailStepForTesting(failing.step);
        EXPECT_FALSE(engine.Init(nullptr, TestWindow(), &format, D3DDEVTYPE_HAL, false, false));
        Y3DEngine::SetInitFailStepForTesting(0);
        // With step 7 failing, the rows 1 to 6 must be made and the rows 10 to 28 must not. The
        // failing row itself is left unchecked, because its object may or may not be there.
        for (const InitStep& s : Steps()) {
            if (s.step < failing.step) {
                EXPECT_TRUE(s.made(engine)) << "before: " << s.step;
            } else if (s.step > failing.step) {
                EXPECT_FALSE(s.made(engine)) << "after: " << s.step;
            }
        }
        // A failed Init does not clean up after itself, as the checks above show, so the caller
        // has to call Release even after false.
        EXPECT_TRUE(engine.Release());
        EXPECT_TRUE(EverythingReleased(engine));
        if (failing.message) {
            // Looked up after Release, when g_pY3DLog is already null, so EngineLogged cannot
            // depend on the log object.
            EXPECT_TRUE(EngineLogged(failing.message)) << EngineLogText();
        }
    }
}

TEST(Y3DEngineInit, FullInitMakesEverythingAndReleaseFreesIt)
{
    CreateDirectory("Logs", nullptr);
    Y3DEngine engine;
    Y3DDeviceFormat format = TestFormat();
    g_Y3DRunMode = -1;
    // An ASSERT, because the lines below read through pointers that exist only after a complete
    // Init.
    ASSERT_TRUE(engine.Init(nullptr, TestWindow(), &format, D3DDEVTYPE_HAL, false, false));
    for (const InitStep& s : Steps()) EXPECT_TRUE(s.made(engine)) << s.step;
    EXPECT_TRUE(engine.m_pTickFPS != nullptr);
    EXPECT_EQ(engine.m_DeviceFormat.Width, kEngineWidth);
    EXPECT_FALSE(engine.m_bBuildAutoOBB);
    EXPECT_TRUE(engine.m_bUseMeshCollector);
    EXPECT_EQ(engine.m_pMotionBlurTarget, nullptr);
    EXPECT_EQ(g_pY3DMathUtility->m_nCount, 3600);
    EXPECT_EQ(engine.m_pY3DDevice->GetEngine(), &engine);
    EXPECT_TRUE(engine.Release());
    EXPECT_TRUE(EverythingReleased(engine));
    // A second Release finds nothing left to free.
    EXPECT_TRUE(engine.Release());
}

// The names are there from construction, without Init. Each is padded with spaces to 20
// characters, so that the colon and the number line up in every overlay row: "ENGINETICK_MEDIA"
// has 16 letters and gets 4 spaces.
TEST(Y3DEngineInit, NamesOfTheProfileSlotsAndTotals)
{
    Y3DEngine engine;
    for (int i = 0; i < Y3DENGINE_NAMED_SLOTS; i++)
        EXPECT_EQ(strlen(engine.m_szProfileName[i]), 20u) << i;
    for (int i = 0; i < Y3DENGINE_NAMED_TOTALS; i++)
        EXPECT_EQ(strlen(engine.m_szObjectTotalName[i]), 20u) << i;
    EXPECT_STREQ(engine.m_szProfileName[12], "ENGINETICK_MEDIA    ");
    EXPECT_STREQ(engine.m_szObjectTotalName[5], "Total Stream        ");
    EXPECT_TRUE(engine.m_bShowFPS);
    EXPECT_FALSE(engine.m_bShowStatistics);
    EXPECT_EQ(engine.m_nMotionBlurAlpha, 128);
}

struct Row {
    float x, y;
    // A copy of the characters, so a row stays valid after the caller's text buffer is gone.
    std::string text;
    Y3DPackedColor color;
};

class EngineRowsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The rows pile up over all frames of a test; a test that counts them again has to clear
        // m_Rows first.
        m_Engine.m_TextSinkForTesting = [this](float x, float y, const char* text,
                                               Y3DPackedColor color) {
            m_Rows.push_back({x, y, text, color});
        };
    }
    std::vector<Row> m_Rows;
};

TEST_F(EngineRowsTest, StatisticsWithoutWorld)
{
    // The two values fit only a truncating division by 700: 7000 shows as 10, while 699 shows as
    // 0.
    m_Engine.m_ProfileTotal[Y3DPROFILE_ENGINERENDER] = 7000;
    m_Engine.m_ProfileTotal[Y3DPROFILE_DRAWINDEXEDPRIMITIVE] = 699;
    // Read before drawing, since the number of live textures depends on what the fixture has
    // loaded and cannot be written as a constant.
    int textures = m_Engine.m_nObjectTotal[Y3DTOTAL_TEXTURE];
    ASSERT_TRUE(m_Engine.DrawStatistics());
    // 13 profile rows, the effects count, the model count and 6 object totals, 21 in all. Rows are
    // 16 apart: row 2 is at 132, so row 13 is at 132 + 11 * 16 = 308 and row 20 at 420.
    ASSERT_EQ(m_Rows.size(), 13u + 1 + 1 + 6);
    EXPECT_EQ(m_Rows[0].text, "DRAWINDEXEDPRIMITIVE:     0");
    EXPECT_EQ(m_Rows[2].text, "ENGINERENDER        :    10");
    EXPECT_EQ(m_Rows[2].y, 132);
    EXPECT_EQ(m_Rows[2].x, 400);
    EXPECT_EQ(m_Rows[2].color, 0xFFFF0000u);
    EXPECT_EQ(m_Rows[13].text, "GraphicsFX Count    :     0");
    EXPECT_EQ(m_Rows[13].y, 308);
    EXPECT_EQ(m_Rows[14].text, "Engine Model Count  :     0");
    EXPECT_EQ(m_Rows[14].y, 324);
    EXPECT_EQ(m_Rows[14].color, 0xFF00FF00u);
    EXPECT_EQ(m_Rows[15].y, 340);
    char expected[64];
    snprintf(expected, sizeof expected, "Total Texture       :%6d", textures);
    EXPECT_EQ(m_Rows[17].text, expected);
    EXPECT_EQ(m_Rows[20].y, 420);
    EXPECT_EQ(m_Rows[20].color, 0xFF00FFFFu);
    // The overlay zeroes what it showed.
    EXPECT_EQ(m_Engine.m_ProfileTotal[Y3DPROFILE_ENGINERENDER], 0u);
}

TEST_F(EngineRowsTest, EndRenderDrawsOnlyWhatIsSwitchedOn)
{
    // A new engine has m_bShowFPS set, yet no rows are expected here, so the test relies on the
    // flag being off once SetUp is done.
    ASSERT_TRUE(m_Engine.BeginRender());
    ASSERT_TRUE(m_Engine.EndRender());
    EXPECT_TRUE(m_Rows.empty());
    ASSERT_TRUE(m_Engine.Present());

    m_Engine.SetShowFPS(true);
    m_Engine.m_pRenderFPS->m_fFPS = 59.5f;
    ASSERT_TRUE(m_Engine.BeginRender());
    ASSERT_TRUE(m_Engine.EndRender());
    ASSERT_EQ(m_Rows.size(), 2u);
    EXPECT_EQ(m_Rows[0].text, "RFPS: 59.50");
    // Right-aligned at 8 pixels a character: "RFPS: 59.50" has 11 characters, so it starts 88
    // pixels from the right edge.
    EXPECT_EQ(m_Rows[0].x, kEngineWidth - 8 * 11);
    EXPECT_EQ(m_Rows[0].y, 0);
    EXPECT_EQ(m_Rows[1].y, 16);
    // The tick rate is not set by the test, so only the start of the text is compared; rfind with
    // position 0 matches nowhere else.
    EXPECT_EQ(m_Rows[1].text.rfind("TFPS: ", 0), 0u);
    ASSERT_TRUE(m_Engine.Present());

    m_Rows.clear();
    m_Engine.SetShowFPS(false);
    m_Engine.m_bShowStatistics = true;
    ASSERT_TRUE(m_Engine.BeginRender());
    ASSERT_TRUE(m_Engine.EndRender());
    EXPECT_EQ(m_Rows.size(), 21u);
    ASSERT_TRUE(m_Engine.Present());
}

TEST_F(EngineTest, TickZeroesTheProfileTotalsAndCounts)
{
    m_Engine.m_ProfileTotal[Y3DPROFILE_WORLD_RAYTRACE] = 12345;
    // Taken as a difference, so ticks made before the test do not matter.
    int before = m_Engine.m_nTickCount;
    ASSERT_TRUE(m_Engine.TickAnimation());
    ASSERT_TRUE(m_Engine.TickAnimation());
    EXPECT_EQ(m_Engine.m_nTickCount, before + 2);
    EXPECT_EQ(m_Engine.m_ProfileTotal[Y3DPROFILE_WORLD_RAYTRACE], 0u);
}

TEST_F(EngineTest, FirstViewportBecomesActiveLaterOnesDoNot)
{
    Y3DCamera camera1, camera2;
    camera1.Init(dev(), std::numbers::pi_v<float> / 2, 1, 100, 4.0f / 3);
    camera2.Init(dev(), std::numbers::pi_v<float> / 2, 1, 100, 4.0f / 3);
    Y3DViewport* first = nullptr;
    Y3DViewport* second = nullptr;
    ASSERT_TRUE(dev()->CreateViewport(&first, 0, 0, 80, 120, 0, 1, true, true, 0xFF000000));
    ASSERT_TRUE(dev()->CreateViewport(&second, 80, 0, 80, 120, 0, 1, true, true, 0xFF000000));
    // The cameras go in before AddViewport, because activating a viewport also makes its camera
    // the engine's active one.
    first->SetCamera(&camera1);
    second->SetCamera(&camera2);
    // AddViewport activates a viewport only when none is active, so whatever was active before is
    // cleared first.
    m_Engine.m_pActiveViewport = nullptr;
    ASSERT_TRUE(m_Engine.AddViewport(first, nullptr));
    EXPECT_EQ(m_Engine.m_pActiveViewport, first);
    EXPECT_EQ(m_Engine.m_pActiveCamera, &camera1);
    YLinkedListNode* node = nullptr;
    ASSERT_TRUE(m_Engine.AddViewport(second, &node));
    EXPECT_EQ(m_Engine.m_pActiveViewport, first);
    EXPECT_EQ(node->m_pData, second);
    EXPECT_EQ(m_Engine.m_ViewportList.GetCount(), 2);
    // Without motion blur every viewport is drawn and no render target is touched.
    ASSERT_TRUE(m_Engine.BeginRender());
    EXPECT_TRUE(m_Engine.RenderAllViewport());
    // Drawing makes each viewport active in turn, so the last one drawn stays active. Code that
    // needs the earlier choice must set it again.
    EXPECT_EQ(m_Engine.m_pActiveViewport, second);
    EXPECT_TRUE(m_Engine.EndRender());
    EXPECT_TRUE(m_Engine.Present());
    // The test owns both viewports, so the list drops its nodes before they are deleted.
    m_Engine.m_ViewportList.RemoveAll();
    delete first;
    delete second;
}

}  // namespace
