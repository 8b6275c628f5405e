// What the jump dialog and the score board draw, read back from a real device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tests/TestUtil.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CJumpDlg.h"
#include "framework/CScoreBoard.h"
#include "framework/CScoreRecorder.h"
#include "framework/tests/DialogRenderFixture.h"
#include "framework/tests/ModalTestUtil.h"
#include "render/Y3DStringSet.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Digit items of 12 x 16 pixels, digit k in a colour of its own.
const int kDigitW = 12, kDigitH = 16;
// Neighbouring digits lie 20 apart in red, 15 in green and 25 in blue, each more than the
// tolerance of 12 in DigitAt. Digit 9 gives 220, 65 and 225, so no channel leaves its byte.
uint32_t DigitColour(int k)
{
    return 0xFF000000u | ((uint32_t)(40 + 20 * k) << 16) | ((uint32_t)(200 - 15 * k) << 8) |
           (uint32_t)(k * 25);
}

// The digit drawn with its top-left corner at (x, y), or -1.
int DigitAt(const std::vector<uint32_t>& screen, int x, int y)
{
    // Samples the middle of the cell, 6 to the right and 8 down, away from edges that filtering
    // could blend.
    uint32_t c = ScreenPixel(screen, x + kDigitW / 2, y + kDigitH / 2);
    for (int k = 0; k < 10; k++) {
        if (ColourDiff(c, DigitColour(k)) < 12)
            return k;
    }
    return -1;
}

// Adds the dialog files, the pictures and the digit strip in image slot 9, and offers Draw to
// render one window and read the screen back.
class DialogRenderTest : public DialogRenderFixture<ScriptedGame> {
protected:
    void SetUp() override
    {
        DialogRenderFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so without this check the
        // strip would be loaded into an image manager that may not be ready.
        if (HasFatalFailure())
            return;
        ModalTest::WriteDialogs();
        WriteTestFile("Surfaces\\dialog.bmp", SolidBmp(400, 300, 0x203060));
        WriteTestFile("Surfaces\\buttons.bmp", SolidBmp(100, 40, 0x808080));
        LoadCellStrip(9, "digits.tga", kDigitW, kDigitH, 10, DigitColour);
    }
    std::vector<uint32_t> Draw(MWindow* window)
    {
        // Starts from opaque black, so that nothing of the previous frame can be taken for a
        // digit.
        ClearScreen(0xFF000000);
        d3d()->BeginScene();
        window->Render(nullptr);
        d3d()->EndScene();
        std::vector<uint32_t> screen = ReadScreen();
        // SR_DIALOG_SHOTS=folder keeps each frame as raw A8R8G8B8 for a look.
        if (const char* dir = getenv("SR_DIALOG_SHOTS")) {
            // The test's name and a running number keep the frames of one test apart.
            std::string name = std::string(dir) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               std::to_string(m_nShots++) + ".argb";
            if (FILE* f = fopen(name.c_str(), "wb")) {
                fwrite(screen.data(), 4, screen.size(), f);
                fclose(f);
            }
        }
        return screen;
    }

    // The digit image 9, white rows, the highlighted row in yellow, at scale 1.
    ScoreBoardData BoardData(CScoreRecorder* recorder, int font, int highlight, RECT area)
    {
        // Fields not set below stay zero.
        ScoreBoardData data = {};
        data.pRecorder = recorder;
        data.pDevice = &Env2D().device;
        data.nFont = font;
        data.nDigitImage = 9;
        data.NormalColor = 0xFFFFFFFF;
        data.nHighlightRow = highlight;
        data.HighlightColor = 0xFFFFFF00;
        data.fScaleX = data.fScaleY = 1.0f;
        data.rcArea = area;
        data.pGame = &game;
        return data;
    }

    int m_nShots = 0;
};

} // namespace

TEST_F(DialogRenderTest, JumpDialogDigits)
{
    CJumpDlg* dlg = new CJumpDlg("jump");
    ASSERT_TRUE(dlg->Create(&manager, "", "ini\\dialogs.ini", "jump"));
    ASSERT_TRUE(manager.RegisterWindow(0, dlg));
    ASSERT_TRUE(dlg->Show(true));
    // Levels count from 0 and are shown from 1 in two digits: 9 gives "10", 4 gives "05" and 11
    // gives "12". The item base is added to each digit, so level 2 with base 4 shows "03" as items
    // 4 and 7.
    struct Case {
        int current, base;
        int tens, units;
    } cases[] = {{9, 0, 1, 0}, {4, 0, 0, 5}, {0, 0, 0, 1}, {11, 0, 1, 2}, {2, 4, 4, 7}};
    for (const Case& c : cases) {
        JumpDlgData data = {};
        data.nMaxLevel = 99;
        data.nCurrentLevel = c.current;
        data.nDigitImage = 9;
        data.nDigitWidth = 20;
        data.pGame = &game;
        data.DigitColor = 0xFFFFFFFF;
        data.nDigitItemBase = c.base;
        ASSERT_TRUE(dlg->SetData(&data));
        std::vector<uint32_t> screen = Draw(dlg);
        // The two digits stand 20 pixels apart, which is nDigitWidth and not the 12 pixels of the
        // picture.
        EXPECT_EQ(DigitAt(screen, 244, 183), c.tens) << c.current;
        EXPECT_EQ(DigitAt(screen, 264, 183), c.units) << c.current;
    }
    // The digit colour tints the digits.
    JumpDlgData data = {};
    data.nCurrentLevel = 0;
    data.nDigitImage = 9;
    data.nDigitWidth = 20;
    data.pGame = &game;
    data.DigitColor = 0xFF000000;
    ASSERT_TRUE(dlg->SetData(&data));
    std::vector<uint32_t> screen = Draw(dlg);
    // The point lies inside the tens digit, whose item 0 has a green of 200; it is black only if
    // the colour has been multiplied in.
    EXPECT_EQ(ScreenPixel(screen, 250, 190) & 0xFFFFFF, 0u);
}

TEST_F(DialogRenderTest, ScoreBoardRows)
{
    CScoreBoard* board = new CScoreBoard("board");
    ASSERT_TRUE(board->Create(&manager, "", "ini\\dialogs.ini", "board"));
    ASSERT_TRUE(manager.RegisterWindow(5, board));
    ASSERT_TRUE(board->Show(true));
    int font = Env2D().fonts.RegisterFont("Arial", 14, 0);
    ASSERT_GT(font, 0);

    const int scores[] = {98765, 5000, 1200, 960, 400, 300, 250, 70, 5, 0};
    // An empty table, a single row and a full ten. With no rows SetData must still succeed and
    // make no string sets.
    for (int rows : {0, 1, 10}) {
        CScoreRecorder recorder;
        ASSERT_TRUE(recorder.Init(rows, 72, "Player"));
        for (int i = 0; i < rows; i++) {
            ScoreRecord r = {72, "", scores[i]};
            snprintf(r.szName, sizeof(r.szName), "Ace %d", i + 1);
            // The tenth score is 0 and is not inserted, so the last row keeps the name "Player"
            // and shows a single 0.
            if (scores[i] > 0) {
                ASSERT_EQ(recorder.Insert(&r), i);
            }
        }
        // Rows of 20 layout pixels with 10 records.
        ScoreBoardData data = BoardData(&recorder, font, 1, {60, 40, 380, 240});
        ASSERT_TRUE(board->SetData(&data)) << rows;
        ASSERT_EQ(board->m_nSetCount, rows);
        for (int i = 0; i < rows; i++) {
            const Y3DStringSet* set = board->m_ppStringSets[i];
            // Each row holds two texts, the rank with its dot and the name.
            ASSERT_EQ(set->m_nEntryCount, 2) << i;
            EXPECT_STREQ(set->m_Entries[0].pText, (std::to_string(i + 1) + ".").c_str());
            EXPECT_STREQ(set->m_Entries[1].pText, recorder.GetName(i));
            // The window starts at 100 and the area at 60, so the rank stands at 160 and the name
            // 35 further on.
            EXPECT_EQ(set->m_Entries[0].nXOffset, 160);
            EXPECT_EQ(set->m_Entries[1].nXOffset, 195);
            EXPECT_EQ(set->m_Entries[1].Color, i == 1 ? 0xFFFFFF00u : 0xFFFFFFFFu);
        }
        std::vector<uint32_t> screen = Draw(board);
        // The area is 240 - 40 = 200 high and shared evenly among the rows; the check avoids a
        // division by zero for the empty table.
        int rowH = rows ? 200 / rows : 0;
        for (int i = 0; i < rows; i++) {
            // The yellow of the highlighted row takes the blue out of the digit colours, and
            // DigitAt would not know them.
            if (i == 1)
                continue;  // tinted
            std::string digits = std::to_string(recorder.GetScore(i));
            int rowBottom = 100 + 40 + (i + 1) * rowH;
            // Scores are aligned to the right edge at 100 + 380 = 480. The five digits of 98765
            // start at 420, and with ten rows those of the first stand at 160 - 16 = 144.
            int x = 100 + 380 - (int)digits.size() * kDigitW;
            for (char d : digits) {
                EXPECT_EQ(DigitAt(screen, x, rowBottom - kDigitH), d - '0')
                        << "row " << i << " score " << digits;
                x += kDigitW;
            }
            // Nothing right of the scores' edge.
            EXPECT_EQ(DigitAt(screen, 480, rowBottom - kDigitH), -1);
        }
        recorder.Release();
    }
}

// The table's longest names, 31 double-byte characters or 63 letters, are cut at a character
// boundary to end a digit's width before their score; a name that fits stays whole.
TEST_F(DialogRenderTest, ScoreBoardNamesEndBeforeTheirScores)
{
    CScoreBoard* board = new CScoreBoard("board");
    ASSERT_TRUE(board->Create(&manager, "", "ini\\dialogs.ini", "board"));
    ASSERT_TRUE(manager.RegisterWindow(5, board));
    ASSERT_TRUE(board->Show(true));
    int font = Env2D().fonts.RegisterFont("Arial", 20, Y3DFONT_BOLD);
    ASSERT_GT(font, 0);

    // 31 characters of two bytes make 62 bytes, which fit into the 63 a record can hold.
    std::string wide;
    for (int i = 0; i < 31; i++)
        wide += i % 2 ? "\xCD\xF5" : "\xD6\xD0";  // 王, 中
    const struct {
        std::string name;
        int score;
    } rows[] = {{wide, 1234567890}, {std::string(63, 'W'), 98765}, {"Ace", 5}, {wide, 7}};
    CScoreRecorder recorder;
    ASSERT_TRUE(recorder.Init(4, 72, "Player"));
    for (const auto& r : rows) {
        ScoreRecord record = {72, "", r.score};
        snprintf(record.szName, sizeof(record.szName), "%s", r.name.c_str());
        // The place is not compared with the loop index because 7 is inserted after 5 and goes
        // above it. The checks below therefore read names and scores from the recorder and not
        // from the array.
        ASSERT_GE(recorder.Insert(&record), 0);
    }
    ScoreBoardData data = BoardData(&recorder, font, -1, {40, 40, 380, 240});  // rows of 50
    ASSERT_TRUE(board->SetData(&data));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const Y3DStringSetEntry& name = board->m_ppStringSets[i]->m_Entries[1];
        std::string full = recorder.GetName(i);
        ASSERT_NE(name.pText, nullptr);
        std::string shown = name.pText;
        // For 1234567890 the score starts at 480 - 120 = 360, so the name has to end at 348 or
        // before.
        int scoreLeft = 100 + 380 - (int)std::to_string(recorder.GetScore(i)).size() * kDigitW;
        EXPECT_EQ(full.compare(0, shown.size(), shown), 0) << "a start of the name";
        EXPECT_LE(name.nXOffset + name.nWidth, scoreLeft - kDigitW);
        if (full == "Ace") {
            EXPECT_EQ(shown, full);
        } else {
            EXPECT_LT(shown.size(), full.size());
            // Guards against a cut that meets the limit by dropping nearly the whole name.
            EXPECT_GT(shown.size(), 4u);
            if (full == wide) {
                // Each character takes two bytes, so an odd length would mean that one was split.
                EXPECT_EQ(shown.size() % 2, 0u) << "whole characters";
            }
        }
    }
    std::vector<uint32_t> screen = Draw(board);
    SavePng("ScoreBoardLongNames.png", screen, kScreenWidth, kScreenHeight);
    for (int i = 0; i < 4; i++) {
        std::string digits = std::to_string(recorder.GetScore(i));
        int x = 100 + 380 - (int)digits.size() * kDigitW;
        for (char d : digits) {
            // The rows are 50 high here and the digits stand on the bottom of their row: the first
            // row starts them at 190 - 16 = 174.
            EXPECT_EQ(DigitAt(screen, x, 100 + 40 + (i + 1) * 50 - kDigitH), d - '0')
                    << "row " << i << " score " << digits;
            x += kDigitW;
        }
    }
    recorder.Release();
}

// At 640x480 the layout is scaled by 0.8: a long name still ends a digit's width before where
// its score is drawn, not where the score would stand at 800x600.
TEST_F(DialogRenderTest, ScoreBoardNamesEndBeforeTheirScoresOnASmallerScreen)
{
    CScoreBoard* board = new CScoreBoard("board");
    ASSERT_TRUE(board->Create(&manager, "", "ini\\dialogs.ini", "board"));
    ASSERT_TRUE(manager.RegisterWindow(5, board));
    int font = Env2D().fonts.RegisterFont("Arial", 16, Y3DFONT_BOLD);
    ASSERT_GT(font, 0);
    CScoreRecorder recorder;
    ASSERT_TRUE(recorder.Init(2, 72, "Player"));
    for (int score : {1234567, 5}) {
        ScoreRecord record = {72, "", score};
        snprintf(record.szName, sizeof(record.szName), "%s", std::string(40, 'W').c_str());
        ASSERT_GE(recorder.Insert(&record), 0);
    }
    const float scale = 0.8f;
    ScoreBoardData data = BoardData(&recorder, font, -1, {40, 40, 380, 240});
    data.fScaleX = data.fScaleY = scale;
    // Nothing is drawn in this test; the texts that SetData lays out are checked directly.
    ASSERT_TRUE(board->SetData(&data));
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const Y3DStringSetEntry& name = board->m_ppStringSets[i]->m_Entries[1];
        ASSERT_NE(name.pText, nullptr);
        // Still in layout pixels, to be scaled in the comparison below.
        int scoreLeft = 100 + 380 - (int)std::to_string(recorder.GetScore(i)).size() * kDigitW;
        EXPECT_EQ(board->m_ppStringSets[i]->m_Entries[0].nXOffset, (int)(140 * scale));
        // For 1234567 the score starts at 480 - 84 = 396, and 384 * 0.8 gives a limit of 307
        // pixels. Leaving the scale out would allow the name to reach 384 and run under the score.
        EXPECT_LE(name.nXOffset + name.nWidth, (int)((float)(scoreLeft - kDigitW) * scale));
        EXPECT_GT(strlen(name.pText), 4u);
    }
    recorder.Release();
}

TEST_F(DialogRenderTest, HiddenSceneShowsTheKeptFrame)
{
    MWindow* dlg = new MWindow("splash");
    ASSERT_TRUE(dlg->Create(&manager, "", "ini\\dialogs.ini", "splash"));
    ASSERT_TRUE(manager.RegisterWindow(3, dlg));
    ASSERT_TRUE(dlg->Show(true));
    // Marks the window as one that hides the scene, so that its modal frame is drawn over the kept
    // picture.
    dlg->m_bExclusive = true;
    // Draws one modal frame without clearing first, so what the window and the backdrop leave
    // uncovered stays visible.
    auto frame = [&]() {
        d3d()->BeginScene();
        EXPECT_TRUE(dlg->RenderModalFrame());
        d3d()->EndScene();
        return ReadScreen();
    };

    // The frame of play the dialog opened over.
    ClearScreen(0xFFC02020);
    // Takes the red screen as the backdrop for the frames that follow.
    ASSERT_TRUE(manager.KeepBackdrop());
    // What an earlier dialog frame drew outside the window (the cursor) is gone in the next.
    D3DRECT mark = {10, 10, 50, 50};
    d3d()->Clear(1, &mark, D3DCLEAR_TARGET, 0xFF20C020, 1.0f, 0);
    std::vector<uint32_t> screen = frame();
    ASSERT_FALSE(screen.empty());
    // This point was painted green after the backdrop was kept. Red again means that the kept
    // picture is laid over the whole screen, not just behind the window.
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 20, 20), 0xFFC02020), 8);
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 600, 450), 0xFFC02020), 8);
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 300, 250), 0xFF203060), 8);  // the window

    // A dialog that follows in the same game frame keeps that frame; a later game frame is
    // kept anew.
    ClearScreen(0xFF20C020);
    ASSERT_TRUE(manager.KeepBackdrop());
    screen = frame();
    // The frame counter has not moved, so the second call succeeds but keeps the red picture
    // although the screen was green by then.
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 20, 20), 0xFFC02020), 8);
    game.m_nFrameCounter++;
    // The last frame put the red picture back on the screen, so the green has to be drawn again
    // before it can be kept.
    ClearScreen(0xFF20C020);
    ASSERT_TRUE(manager.KeepBackdrop());
    screen = frame();
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 20, 20), 0xFF20C020), 8);

    // A window that shows the scene draws no kept frame under it.
    dlg->m_bExclusive = false;
    ClearScreen(0xFF2020C0);
    screen = frame();
    // A green backdrop is still held at this point; the blue shows that it was not drawn.
    EXPECT_LT(ColourDiff(ScreenPixel(screen, 20, 20), 0xFF2020C0), 8);

    manager.DropBackdrop();
    // Once the backdrop is dropped there is nothing to draw, and the call says so by returning
    // false.
    EXPECT_FALSE(manager.DrawBackdrop());
}
