/*
 * Runs the stock dialogs through real modal loops and checks what they return and what they write
 * into the caller's record. A test creates a dialog from the ini file the fixture writes,
 * registers it in a manager slot, sets a script of clicks and keys, and calls DoModal, which
 * blocks until a step ends the dialog. Scripts run from the game's pump callback, one step per
 * pass. Dialogs handed to the manager are allocated with new and not deleted here; those that
 * never get registered live on the stack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/tests/TestUtil.h"
#include "framework/CJumpDlg.h"
#include "framework/CMultiPageDlg.h"
#include "framework/CNameDlg.h"
#include "framework/CScoreBoard.h"
#include "framework/CScoreRecorder.h"
#include "framework/CSplashDlg.h"
#include "framework/tests/ModalTestUtil.h"
#include "render/Y3DStringSet.h"
#include "ui/YButton.h"
#include "ui/YEdit.h"

namespace {

const char* kIni = "ini\\dialogs.ini";

// Button centres of the descriptions.
const POINT kUp = {170, 170}, kDown = {170, 220}, kOk = {350, 320};

// Adds the dialog descriptions and scripted input to ModalTest. Script replaces the pump callback,
// so a wrapper around it has to be installed afterwards.
class GenericDialogTest : public ModalTest {
protected:
    void SetUp() override
    {
        ModalTest::SetUp();
        WriteDialogs();
    }
    // Posts the actions one per pass, from the first.
    void Script(std::vector<std::function<void()>> steps)
    {
        // The passes count from this script on, so a second DoModal in the same test starts again
        // with step 1.
        game.m_nPumps = 0;
        // The steps are captured by value because the callback runs inside DoModal, after this
        // function and its argument are gone. Passes are numbered from 1, hence the shift in the
        // index.
        game.m_OnPump = [this, steps](int pass) {
            if (pass >= 1 && pass <= (int)steps.size())
                steps[pass - 1]();
        };
    }
    std::function<void()> ClickAt(POINT p)
    {
        // Only builds the action; the click is sent when the script reaches it, once the dialog is
        // running.
        return [this, p] { Click(p.x, p.y); };
    }
    std::function<void()> KeyOf(WPARAM key)
    {
        return [this, key] { Key(key); };
    }
    // Ends a dialog that is still running after its script.
    void Stop(MWindow* dialog, int pass)
    {
        auto script = game.m_OnPump;
        game.m_OnPump = [dialog, pass, script](int p) {
            script(p);
            if (p == pass)
                dialog->EndDialog(-555);
        };
    }
};

} // namespace

TEST_F(GenericDialogTest, JumpDialogStepsWithinItsRange)
{
    CJumpDlg* dlg = new CJumpDlg("jump");
    ASSERT_TRUE(dlg->Create(&manager, "", kIni, "jump"));
    ASSERT_TRUE(manager.RegisterWindow(0, dlg));
    ASSERT_NE(dlg->m_pUpArrow, nullptr);
    EXPECT_STREQ(dlg->m_pOkButton->m_szName, "okbtn");
    EXPECT_EQ(dlg->m_pOkButton->m_pParent, dlg);

    // The level is clamped to 0..9 on each click, not at the end: from 9, two downs and an up give
    // 8, while an up at 9 or a down at 0 changes nothing.
    struct Case {
        int current;
        std::vector<POINT> clicks;
        int expected;
    } cases[] = {
            {9, {kUp, kOk}, 9},
            {9, {kDown, kDown, kUp, kOk}, 8},
            {0, {kDown, kOk}, 0},
            {3, {kUp, kUp, kOk}, 5},
    };
    for (const Case& c : cases) {
        JumpDlgData data = {};
        data.nMinLevel = 0;
        data.nMaxLevel = 9;
        data.nCurrentLevel = c.current;
        std::vector<std::function<void()>> steps;
        for (POINT p : c.clicks)
            steps.push_back(ClickAt(p));
        Script(steps);
        // The same dialog is run again for each case, so it has to take its level from the record
        // and not keep the one left by the previous run.
        EXPECT_EQ(manager.DoModal(0, &data), MODAL_OK);
        EXPECT_EQ(data.nCurrentLevel, c.expected) << c.current;
        EXPECT_EQ(data.nMaxLevel, 9);
    }
    // Esc keeps the caller's record as it was.
    JumpDlgData data = {};
    data.nMaxLevel = 9;
    data.nCurrentLevel = 4;
    // The up click raises the dialog's own level to 5; Esc then ends it without writing that back.
    Script({ClickAt(kUp), KeyOf(VK_ESCAPE)});
    EXPECT_EQ(manager.DoModal(0, &data), MODAL_CANCELLED);
    EXPECT_EQ(data.nCurrentLevel, 4);
    // Close does nothing.
    dlg->Close();
    // The result is still the one Esc left, so Close did not replace it with a code of its own.
    EXPECT_EQ(dlg->m_nResult, MODAL_CANCELLED);
}

TEST_F(GenericDialogTest, CreateFailsWithoutItsControls)
{
    // lone.ini: the windows only; partial.ini: no "uparrow" and no "name_edit".
    std::string full = ReadFile("ini/dialogs.ini");
    // Keeps the text before the first control, which relies on the window sections standing ahead
    // of [uparrow] in the file.
    WriteFile("ini/lone.ini", full.substr(0, full.find("[uparrow]")));
    std::string partial = full;
    // Renaming a section hides that control while the rest stay readable. 9 and 11 are the lengths
    // of the two headers; if a header were absent, replace would throw.
    partial.replace(partial.find("[uparrow]"), 9, "[upper]");
    partial.replace(partial.find("[name_edit]"), 11, "[named]");
    WriteFile("ini/partial.ini", partial);

    CJumpDlg jump("jump");
    EXPECT_FALSE(jump.Create(&manager, "", "ini\\partial.ini", "jump"));
    EXPECT_TRUE(Logged("- Error: (CJumpDlg::Create) Failed to call Create_Button() for uparrow"));
    CMultiPageDlg pages("pages");
    EXPECT_FALSE(pages.Create(&manager, "", "ini\\lone.ini", "pages"));
    EXPECT_TRUE(Logged("(CMultiPageDlg::Create) Failed to call Create_Button() for ok button"));
    CSplashDlg splash("splash");
    // The last argument asks for an OK button. Without it the window section alone is enough,
    // while the same file fails once the button is wanted.
    EXPECT_TRUE(splash.Create(&manager, "", "ini\\lone.ini", "splash", false));
    CSplashDlg splash2("splash");
    EXPECT_FALSE(splash2.Create(&manager, "", "ini\\lone.ini", "splash", true));
    EXPECT_TRUE(Logged("(CSplashDlg::Create) Failed to call Create_Button() for ok button"));
    CNameDlg name("name");
    EXPECT_FALSE(name.Create(&manager, "", "ini\\partial.ini", "name"));
    EXPECT_TRUE(Logged("(CNameDlg::Create) Failed to call Create_Edit() name_edit"));
    // A failed Create leaves the edit pointer null.
    EXPECT_EQ(name.m_pEdit, nullptr);
    CScoreBoard board("board");
    EXPECT_FALSE(board.Create(&manager, "", "ini\\lone.ini", "board"));
    EXPECT_TRUE(Logged("(CScoreBoard::Create) Failed to call Create_Button() for okbtn"));
    CJumpDlg missing("jump");
    EXPECT_FALSE(missing.Create(&manager, "", "ini\\lone.ini", "nosuchsection"));
}

TEST_F(GenericDialogTest, MultiPageAddPage)
{
    CMultiPageDlg dlg("pages");
    // Indices 0 to 4 are accepted. The count is the highest index used plus one: page 3 after page
    // 0 gives 4 with a gap at 1 and 2, and filling 1 later keeps it at 4. Using an index again
    // replaces the page, so page 0 ends as "b.bmp".
    struct Case {
        int index;
        const char* file;
        int count;
    } cases[] = {
            {-1, "a.bmp", 0}, {5, "a.bmp", 0}, {0, "a.bmp", 1}, {0, "b.bmp", 1},
            {3, "d.bmp", 4},  {1, "b.bmp", 4}, {4, "e.bmp", 5}, {4, "f.bmp", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlg.AddPage(c.index, 40 + c.index, c.file, 0, 0, 640, 480), c.count)
                << c.index;
    EXPECT_STREQ(dlg.m_Pages[0].szFile, "b.bmp");
    // Page 2 was never set; the gap is marked by image -1.
    EXPECT_EQ(dlg.m_Pages[2].nImage, -1);
    // A name that does not fit is refused, not cut.
    std::string longName(64, 'x');
    // A refusal returns 0 although five pages are held. 64 characters leave no room for the
    // terminator, while the 63 left by substr(1) are accepted and return the unchanged count 5.
    EXPECT_EQ(dlg.AddPage(2, 42, longName.c_str(), 0, 0, 1, 1), 0);
    EXPECT_EQ(dlg.m_Pages[2].nImage, -1);
    EXPECT_EQ(dlg.AddPage(2, 42, longName.substr(1).c_str(), 0, 0, 1, 1), 5);
}

TEST_F(GenericDialogTest, MultiPageEndsAfterTheLastPage)
{
    CMultiPageDlg* dlg = new CMultiPageDlg("pages");
    ASSERT_TRUE(dlg->Create(&manager, "", kIni, "pages"));
    ASSERT_TRUE(manager.RegisterWindow(1, dlg));
    dlg->AddPage(0, 50, "help1.bmp", 0, 0, 800, 600);
    dlg->AddPage(1, 51, "help2.bmp", 0, 0, 800, 600);
    std::vector<int> shown;
    // One click more than needed is scripted, so a dialog that ran too long would show in the pump
    // count.
    Script({ClickAt(kOk), ClickAt(kOk), ClickAt(kOk), ClickAt(kOk)});
    auto script = game.m_OnPump;
    game.m_OnPump = [&](int pass) {
        // The page is recorded before the step is sent, so each entry is the page the coming click
        // will leave: -1 goes to 0, 0 goes to 1, and the click on page 1 ends the dialog.
        shown.push_back(dlg->m_nCurrentPage);
        script(pass);
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_OK);
    // The first frame shows only the window; the third OK ends it.
    EXPECT_EQ(shown, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(game.m_nPumps, 3);
}

TEST_F(GenericDialogTest, NameDialog)
{
    CNameDlg* dlg = new CNameDlg("name");
    ASSERT_TRUE(dlg->Create(&manager, "", kIni, "name"));
    ASSERT_TRUE(manager.RegisterWindow(2, dlg));
    // This dialog ends with 0 on OK, which is why the runs below expect 0 rather than MODAL_OK.
    EXPECT_EQ(dlg->m_nOKCode, 0);
    EXPECT_EQ(dlg->m_pEdit->m_TextColor, 0xFF000000u);

    char buffer[64] = "";
    // The record points at the caller's buffer and gives its full size, terminator included.
    NameDlgData data = {buffer, (int)sizeof(buffer)};
    // OK and Enter are ignored while the name is empty; Esc never ends it.
    Script({ClickAt(kOk), KeyOf(VK_RETURN), KeyOf(VK_ESCAPE), [this] { Type("Ace"); },
            KeyOf(VK_RETURN)});
    EXPECT_EQ(manager.DoModal(2, &data), 0);
    EXPECT_STREQ(buffer, "Ace");
    // Three ignored inputs, the typing and the final Enter make five passes; fewer would mean that
    // one of the first three ended the dialog.
    EXPECT_EQ(game.m_nPumps, 5);

    // The name handed in is the starting text; the OK button takes it.
    strcpy(buffer, "Pilot");
    Script({ClickAt(kOk)});
    EXPECT_EQ(manager.DoModal(2, &data), 0);
    EXPECT_STREQ(buffer, "Pilot");
}

TEST_F(GenericDialogTest, NameIsCutAtACharacterBoundary)
{
    CNameDlg* dlg = new CNameDlg("name");
    ASSERT_TRUE(dlg->Create(&manager, "", kIni, "name"));
    ASSERT_TRUE(manager.RegisterWindow(2, dlg));
    // "A" and the double-byte 城堡.
    ASSERT_TRUE(dlg->SetName("A\xB3\xC7\xB1\xA4"));
    // The name has 5 bytes: one for A and two for each of the other characters. Size 5 leaves room
    // for 4, which would split the last character, so only 3 are copied; size 3 leaves room for 2
    // and in the same way keeps just A.
    struct Case {
        int size;
        const char* expected;
    } cases[] = {{6, "A\xB3\xC7\xB1\xA4"}, {5, "A\xB3\xC7"}, {4, "A\xB3\xC7"},
                 {3, "A"},                 {2, "A"},         {1, ""}};
    for (const Case& c : cases) {
        char out[8];
        memset(out, 'Z', sizeof(out));
        ASSERT_TRUE(dlg->GetName(out, c.size));
        EXPECT_STREQ(out, c.expected) << c.size;
        // The byte just past the allowed size must keep its filler. The largest size, 6, still
        // leaves this index inside the 8-byte array.
        EXPECT_EQ(out[c.size], 'Z') << c.size;
    }
    char out[4];
    // A size of 0 has no room even for the terminator, so the call fails, unlike size 1, which
    // gives an empty name.
    EXPECT_FALSE(dlg->GetName(out, 0));
    EXPECT_FALSE(dlg->GetData(nullptr));
}

TEST_F(GenericDialogTest, SplashDialog)
{
    CSplashDlg* withOk = new CSplashDlg("splash");
    ASSERT_TRUE(withOk->Create(&manager, "", kIni, "splash", true));
    ASSERT_TRUE(manager.RegisterWindow(3, withOk));
    CSplashDlg* plain = new CSplashDlg("splash");
    ASSERT_TRUE(plain->Create(&manager, "", kIni, "splash", false));
    ASSERT_TRUE(manager.RegisterWindow(4, plain));
    EXPECT_EQ(plain->m_pOkButton, nullptr);

    Script({ClickAt(kOk)});
    EXPECT_EQ(manager.DoModal(3, nullptr), MODAL_OK);
    Script({ClickAt(kOk), KeyOf(VK_RETURN)});
    EXPECT_EQ(manager.DoModal(4, nullptr), MODAL_OK);
    // The click falls where the other dialog has its button and must do nothing here; two passes
    // show that Enter was what ended it.
    EXPECT_EQ(game.m_nPumps, 2);
    Script({KeyOf(VK_ESCAPE)});
    EXPECT_EQ(manager.DoModal(4, nullptr), MODAL_CANCELLED);
}

TEST_F(GenericDialogTest, ScoreBoardRows)
{
    CScoreBoard* board = new CScoreBoard("board");
    ASSERT_TRUE(board->Create(&manager, "", kIni, "board"));
    ASSERT_TRUE(manager.RegisterWindow(5, board));

    // 10 comes twice so that the second time finds string sets of the right count already there.
    for (int rows : {0, 1, 10, 10}) {
        CScoreRecorder recorder;
        ASSERT_TRUE(recorder.Init(rows, 72, "Player"));
        ScoreBoardData data = {};
        data.pRecorder = &recorder;
        data.pDevice = &device;
        data.nFont = 1;
        data.nDigitImage = 9;
        data.NormalColor = 0xFFFFFFFF;
        data.HighlightColor = 0xFFFF0000;
        data.nHighlightRow = 1;
        data.fScaleX = data.fScaleY = 1.0f;
        data.rcArea = {60, 100, 380, 400};
        data.pGame = &game;
        Y3DStringSet* first = nullptr;
        // Remembers a set only if the count will not change. That holds just for the second 10; in
        // the earlier rounds the count differs or there are no rows.
        if (rows > 0 && board->m_ppStringSets && board->m_nSetCount == rows)
            first = board->m_ppStringSets[0];
        ASSERT_TRUE(board->SetData(&data)) << rows;
        EXPECT_EQ(board->m_nRowCount, rows);
        EXPECT_EQ(board->m_nSetCount, rows);
        if (first) {
            EXPECT_EQ(board->m_ppStringSets[0], first);  // the same count reuses the sets
        }
        // Drawn without rows too (nothing to divide the band into).
        board->Render(nullptr);
        Script({ClickAt(kOk)});
        EXPECT_EQ(manager.DoModal(5, &data), MODAL_OK) << rows;
        // Released only after the modal run, since the board is given a pointer to this recorder
        // through the record.
        recorder.Release();
    }
    EXPECT_FALSE(board->SetData(nullptr));
    EXPECT_TRUE(Logged("(CScoreBoard::SetData) Failed to create string sets."));
}
