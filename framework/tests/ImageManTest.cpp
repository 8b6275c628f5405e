// The image manager's slots, scaled and unscaled draws and hot spots on a real device.
#include <gtest/gtest.h>

#include <vector>

#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/tests/AppTestUtil.h"
#include "render/Y2DSprite.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// The top-left vertex of the slot's current item as last drawn.
POINT DrawnCorner(CImageMan& man, int slot)
{
    // Reads the position back from the vertex buffer, so a test sees where the draw really placed
    // the item. With no current item or a failed lock it returns -9999 for both coordinates, which
    // no test expects.
    Y2DSpriteItem* item = man.m_Slots[slot].pSprite->m_pCurrentItem;
    BYTE* data = nullptr;
    if (!item || !item->m_pStream->LockVertexBuffer(0, 0, &data, D3DLOCK_READONLY))
        return POINT{-9999, -9999};
    const Y3DScreenVertex* v = (const Y3DScreenVertex*)data;
    // Adding 0.5 before the cast rounds to the nearest pixel instead of cutting, so 511.5 becomes
    // 512. This holds for the non-negative positions used here.
    POINT p = {(LONG)(v[0].x + 0.5f), (LONG)(v[0].y + 0.5f)};
    item->m_pStream->UnlockVertexBuffer();
    return p;
}

// Gives each test an image manager on the fixture's device, two generated images and a log file of
// its own. cells.tga is a strip of ten 22x24 cells; sight.tga is a single 53x53 green square.
class ImageManTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        // The log is closed and reopened under the name that Log() reads, so the messages counted
        // here come from this fixture's file.
        g_GameLog.Close();
        ASSERT_TRUE(g_GameLog.Open("ImageMan.log", true));
        WriteTestFile("Surfaces\\Images\\cells.tga",
                      Tga32(220, 24, std::vector<uint32_t>(220 * 24, 0xFFFFFFFF)));
        WriteTestFile("Surfaces\\Images\\sight.tga",
                      Tga32(53, 53, std::vector<uint32_t>(53 * 53, 0xFF00FF00)));
        for (int i = 0; i < 10; ++i)
            m_cells[i] = RECT{i * 22, 0, i * 22 + 22, 24};
        ASSERT_TRUE(m_man.Init(&dev()));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the images go before the base fixture is torn down.
        m_man.Release();
        g_GameLog.Close();
        Render2DTest::TearDown();
    }
    std::string Log() { return ReadText("ImageMan.log"); }
    // Counts occurrences in the whole log as it stands on disk, so the numbers add up over the
    // course of a test.
    int Count(const std::string& text)
    {
        std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    CImageMan m_man;
    RECT m_cells[10];
};

} // namespace

TEST_F(ImageManTest, SlotsRefuseReuseAndRangesAndGiveBackTheirItems)
{
    CImageMan none;
    EXPECT_FALSE(none.Init(nullptr));
    // After a failed Init the manager must refuse to load rather than go on without a device.
    EXPECT_FALSE(none.LoadImage(7, "Images\\cells.tga", 220, 24, 10, m_cells));

    ASSERT_TRUE(m_man.LoadImage(7, "Images\\cells.tga", 220, 24, 10, m_cells));
    Y2DSprite* first = m_man.m_Slots[7].pSprite;
    EXPECT_FALSE(m_man.LoadImage(7, "Images\\sight.tga", 53, 53, 1, m_cells));
    // The refused load leaves the first image in place, still usable with its ten items.
    EXPECT_EQ(m_man.m_Slots[7].pSprite, first);
    EXPECT_NE(Log().find("- Error: (CImageMan::LoadImage) Slot 7 has been used by other image"),
              std::string::npos);
    // Slots run from 0 to 255; these are the nearest indices on either side.
    for (int slot : {-1, 256})
        EXPECT_FALSE(m_man.LoadImage(slot, "Images\\cells.tga", 220, 24, 10, m_cells));
    EXPECT_FALSE(m_man.LoadImage(8, "Images\\missing.tga", 220, 24, 10, m_cells));
    EXPECT_NE(Log().find("Failed to initialize Y2DSprite object from file Images\\missing.tga"),
              std::string::npos);
    // A failed load must not leave a half-built sprite behind, or the slot would count as used.
    EXPECT_EQ(m_man.m_Slots[8].pSprite, nullptr);

    // Only items 0 to 9 of slot 7 have a size. An item out of range, an empty slot and a slot out
    // of range give 0 by 0, and since both variables start at -1 the zeros must have been written.
    struct Case {
        int slot, item, width, height;
    } cases[] = {
        {7, 0, 22, 24}, {7, 9, 22, 24}, {7, 10, 0, 0}, {7, -1, 0, 0},
        {8, 0, 0, 0},   {-3, 0, 0, 0},  {256, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        m_man.GetItemSize(c.slot, c.item, &w, &h);
        EXPECT_EQ(w, c.width) << c.slot << "/" << c.item;
        EXPECT_EQ(h, c.height) << c.slot << "/" << c.item;
    }
    m_man.GetItemSize(7, 0, nullptr, nullptr);

    m_man.ReleaseImage(7);
    EXPECT_EQ(m_man.m_Slots[7].pSprite, nullptr);
    EXPECT_EQ(m_man.m_Slots[7].nItemCount, 0);
    // The release has to clear the slot fully, because a slot still in use would refuse this load
    // as it did above.
    EXPECT_TRUE(m_man.LoadImage(7, "Images\\sight.tga", 53, 53, 1, m_cells));
    m_man.ReleaseImage(300);
}

TEST_F(ImageManTest, ScaledAndUnscaledDrawsAndHotSpots)
{
    ASSERT_TRUE(m_man.LoadImage(7, "Images\\cells.tga", 220, 24, 10, m_cells));
    POINT hot = {27, 27};
    RECT whole = {0, 0, 53, 53};
    ASSERT_TRUE(m_man.LoadImage(1, "Images\\sight.tga", 53, 53, 1, &whole, &hot));
    // Both factors come to 1.28, so the position 400, 300 is expected at 512, 384 when scaled.
    m_man.m_fScaleX = 1024 * 0.00125f;
    m_man.m_fScaleY = 768 * 0.0016666667f;

    ASSERT_TRUE(dev().BeginScene());
    m_man.DrawToBack(7, 400, 300, 3);
    EXPECT_EQ(m_man.m_Slots[7].nCurrentItem, 3);
    POINT scaled = DrawnCorner(m_man, 7);
    EXPECT_EQ(scaled.x, 512);
    EXPECT_EQ(scaled.y, 384);
    // The same item at the same position, now with the scale factors still set but not applied.
    m_man.DrawWithoutScale(7, 400, 300, 3);
    POINT plain = DrawnCorner(m_man, 7);
    EXPECT_EQ(plain.x, 400);
    EXPECT_EQ(plain.y, 300);

    // The sight's hot spot lands on the drawing position.
    m_man.DrawWithoutScale(1, 320, 240, 0);
    POINT sight = DrawnCorner(m_man, 1);
    EXPECT_EQ(sight.x, 320 - 27);
    EXPECT_EQ(sight.y, 240 - 27);
    ASSERT_TRUE(dev().EndScene());
    std::vector<uint32_t> px = ReadScreen();
    // The picture file takes colours without alpha; the checks below use the full pixels.
    std::vector<uint32_t> rgb(px.size());
    for (size_t i = 0; i < px.size(); ++i)
        rgb[i] = px[i] & 0xFFFFFF;
    WriteBytes("ImageMan.bmp", PatternBmp(kScreenWidth, kScreenHeight, rgb));
    // The corner is at 293, 213 and the square is 53 pixels wide, so it covers 293 to 345 across
    // and 213 to 265 down. The checks take the hot spot, the pixel left of the edge (292), the
    // last corner (345, 265) and the pixel right of the edge (346).
    EXPECT_EQ(ScreenPixel(px, 320, 240), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(px, 320 - 28, 240), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(px, 320 + 25, 240 + 25), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(px, 320 + 26, 240), 0xFF000000u);
}

TEST_F(ImageManTest, AnInvalidDrawIsReportedOncePerSlotAndItem)
{
    ASSERT_TRUE(m_man.LoadImage(7, "Images\\cells.tga", 220, 24, 10, m_cells));
    for (int frame = 0; frame < 5; ++frame) {
        // Item 10 is one past the last of the ten cells.
        m_man.DrawToBack(7, 0, 0, 10);
        m_man.DrawWithoutScale(40, 0, 0, 0);  // an empty slot
        m_man.DrawToBack(-1, 0, 0, 0);         // ignored
    }
    EXPECT_EQ(Count("- Error: (CImageMan::DrawToBack) Invalid item index"), 1);
    EXPECT_EQ(Count("- Error: (CImageMan::DrawWithoutScale) Invalid item index"), 1);
    m_man.DrawToBack(7, 0, 0, 11);
    // The two reports above plus one for item 11: a new item in the same slot is reported again,
    // while the repeated frames added nothing.
    EXPECT_EQ(Count("Invalid item index"), 3);
    // The rejected indices 10 and 11 were not stored as the slot's current item.
    EXPECT_EQ(m_man.m_Slots[7].nCurrentItem, -1);
}

TEST_F(ImageManTest, NoRenderModeHoldsSlotsWithoutItems)
{
    // The run mode is global, so it is saved and put back for the tests that follow. It is
    // switched before Init and stays until the manager is released, so the manager's whole life
    // falls in one mode.
    int saved = g_Y3DRunMode;
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    CImageMan man;
    ASSERT_TRUE(man.Init(&dev()));
    ASSERT_TRUE(man.LoadImage(0, "Images\\cells.tga", 220, 24, 10, m_cells));
    int w = -1, h = -1;
    man.GetItemSize(0, 0, &w, &h);
    // The load succeeds but creates no items, so a valid index has size 0 here.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    man.DrawToBack(0, 10, 10, 2);
    // Drawing an item that was not built is silent in this mode instead of being reported as an
    // invalid index.
    EXPECT_EQ(Count("Invalid item index"), 0);
    man.Release();
    g_Y3DRunMode = saved;
}
