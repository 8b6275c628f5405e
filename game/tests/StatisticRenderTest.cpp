// What the statistics dialog draws, read back from a real device: the eleven numbers in the
// game's glyphs at their rows, the hit rate with its percent sign.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/tests/TestUtil.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/MWndManager.h"
#include "framework/tests/DialogRenderFixture.h"
#include "game/CSRGame.h"
#include "game/CSRScene.h"
#include "game/CStatisticDlg.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DEngine.h"
#include "ui/YInput.h"

namespace {

// A glyph sheet of 45 cells of 12 x 16 pixels; cell k has red 40 + 4k, so that the menu's red
// tint keeps the cells apart.
const int kCellW = 12, kCellH = 16, kCells = 45;
const int kPercentCell = 44;
// Layout pixels are drawn at 0.8 on the 640 x 480 test screen.
const float kScale = 0.8f;

int CellAt(const std::vector<uint32_t>& screen, int layoutX, int layoutY)
{
    int x = (int)((layoutX + kCellW / 2) * kScale), y = (int)((layoutY + kCellH / 2) * kScale);
    uint32_t c = ScreenPixel(screen, x, y);
    if ((c & 0xFFFF) > 0x0808)
        return -1;  // not a red-tinted glyph
    int red = (int)((c >> 16) & 0xFF);
    for (int k = 0; k < kCells; k++)
        if (std::abs(red - (40 + 4 * k)) <= 1)
            return k;
    return -1;
}

class StatisticRenderTest : public DialogRenderFixture<CSRGame> {
protected:
    void SetUp() override
    {
        DialogRenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        game.m_nGlyphWidth = kCellW;
        game.m_nGlyphHeight = kCellH;
        images.m_fScaleX = images.m_fScaleY = kScale;
        WriteTestFile("ini\\stats.ini",
                      "[stats]\nrect=stats_rect\nimage=stats.bmp\n"
                      "[stats_rect]\nleft=0\ntop=0\nright=560\nbottom=560\n"
                      "[okbtn]\nrect=ok_rect\nimage=ok.bmp\nimagerect=item\nnormal=item\n"
                      "disibled=item\npushed=item\nhover=item\nfocused=item\n"
                      "[ok_rect]\nleft=440\ntop=520\nright=540\nbottom=550\n"
                      "[item]\nleft=0\ntop=0\nright=100\nbottom=30\n");
        WriteTestFile("Surfaces\\stats.bmp", SolidBmp(560, 560, 0x000000));
        WriteTestFile("Surfaces\\ok.bmp", SolidBmp(100, 30, 0x808080));
        LoadCellStrip(0, "glyphs.tga", kCellW, kCellH, kCells, [](int k) {
            return 0xFF000000u | (uint32_t)(40 + 4 * k) << 16 | 0x8080u;
        });
    }
};

} // namespace

TEST_F(StatisticRenderTest, ElevenNumbersAtTheirRows)
{
    CStatisticDlg* dlg = new CStatisticDlg("stats");
    ASSERT_TRUE(dlg->Create(&manager, "", "ini\\stats.ini", "stats"));
    ASSERT_TRUE(manager.RegisterWindow(5, dlg));
    ASSERT_TRUE(dlg->Show(true));
    LevelStats s = {};
    s.nScore = 1234;
    s.nWolvesHit = 5;
    s.nEnemyDestroyed = 7;
    s.nShots = 200;
    s.nHits = 51;  // 25 %
    s.nPeacockChickensHit = 1;
    s.nMagpiePigsHit = 2;
    s.nPigGlidersHit = 3;
    s.nAirlinersHit = 4;
    s.nReward = 1000;
    ASSERT_TRUE(dlg->SetData(&s));
    ClearScreen(0xFF000000);
    d3d()->BeginScene();
    dlg->Render(nullptr);
    d3d()->EndScene();
    std::vector<uint32_t> screen = ReadScreen();

    const std::string rows[STATDLG_ROWS] = {"1234", "5", "7", "200", "51", "25",
                                            "1",    "2", "3", "4",   "1000"};
    for (int i = 0; i < STATDLG_ROWS; i++) {
        int y = STATDLG_FIRST_Y + i * STATDLG_ROW_STEP;
        int x = STATDLG_VALUE_X;
        for (char d : rows[i]) {
            EXPECT_EQ(CellAt(screen, x, y), d - '0') << "row " << i << " (" << rows[i] << ")";
            x += kCellW;
        }
        // The rate ends with the percent sign; nothing follows the other numbers.
        EXPECT_EQ(CellAt(screen, x, y), i == 5 ? kPercentCell : -1) << "row " << i;
    }
}
