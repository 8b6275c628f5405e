/*
 * Runs the game's dialogs through modal loops and checks the code each one ends with.
 * GameDialogsTest writes one ini description that the dialogs share, creates and registers them
 * with Add, and has Script feed one click or key per pass while DoModal runs. StatisticSoundTest
 * puts loaded sounds behind the same fixture to see which level-end music a closing dialog stops.
 * Script has to come before each DoModal, because its last action is what ends a loop the input
 * leaves open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/tests/TestUtil.h"
#include "framework/CJumpDlg.h"
#include "framework/CSoundMan.h"
#include "framework/tests/ModalTestUtil.h"
#include "game/CSRMainMenu.h"
#include "game/CSROptionDlg.h"
#include "game/CSRResultDlg.h"
#include "game/CStatisticDlg.h"
#include "game/GameMsg.h"
#include "media/YMSoundBuffer.h"
#include "media/tests/MediaTestUtil.h"
#include "platform/sound/SoundLayer.h"
#include "ui/YButton.h"

namespace {

const char* kIni = "ini\\gamedlg.ini";

// Every button sits in a row of its own; the centre of row i is (200, 70 + 50 i).
const char* kButtons[] = {"newgame", "continue", "topscore", "about",    "help",
                          "exit",    "resume",   "okbtn",    "uparrow", "downarrow"};

// Finds the row by name, so "okbtn" at index 7 gives (200, 420). An unknown name gives (0, 0), a
// point inside the window but on no button.
POINT At(const char* button)
{
    for (int i = 0; i < 10; i++)
        if (strcmp(kButtons[i], button) == 0)
            return {200, 70 + 50 * i};
    return {0, 0};
}

class GameDialogsTest : public ModalTest {
protected:
    void SetUp() override
    {
        ModalTest::SetUp();
        // Rewritten before each test, so a description with a button left out never carries over
        // into the next one.
        WriteFile("ini/gamedlg.ini", Ini(""));
    }
    // The description without the section of the named button.
    static std::string Ini(const std::string& without)
    {
        std::string ini = "[dlg]\nrect=winrect\nimage=dialog.bmp\n"
                          "[winrect]\nleft=0\ntop=0\nright=800\nbottom=600\n"
                          "[item]\nleft=0\ntop=0\nright=100\nbottom=40\n";
        for (int i = 0; i < 10; i++) {
            std::string b = kButtons[i];
            // Skips both sections of the button, while i still advances: the other buttons keep
            // their rows and At stays right for them.
            if (b == without)
                continue;
            ini += "[" + b + "]\nimage=buttons.bmp\nrect=" + b + "_rect\nimagerect=item\n"
                   "normal=item\ndisibled=item\npushed=item\nhover=item\nfocused=item\n";
            // Row 3 spans 200 to 240, which puts its centre at 220, the value At computes. The
            // last row ends at 540, within the window's 600.
            ini += "[" + b + "_rect]\nleft=100\ntop=" + std::to_string(50 + 50 * i) +
                   "\nright=300\nbottom=" + std::to_string(90 + 50 * i) + "\n";
        }
        return ini;
    }
    // Uses EXPECT because a fatal ASSERT needs a function returning void. After a failure the test
    // therefore goes on with the pointer.
    template <class T>
    T* Add(int slot)
    {
        T* dlg = new T("dlg");
        EXPECT_TRUE(dlg->Create(&manager, "", kIni, "dlg"));
        EXPECT_TRUE(manager.RegisterWindow(slot, dlg));
        return dlg;
    }
    // Posts one action a pass from the first; a running dialog is ended with -555 after.
    void Script(std::vector<std::function<void()>> steps)
    {
        // Steps are picked by pass number, so the count starts again for each of the several
        // scripts a test may run.
        game.m_nPumps = 0;
        // The steps are captured by value, as the callback outlives this call.
        game.m_OnPump = [this, steps](int pass) {
            if (pass >= 1 && pass <= (int)steps.size())
                steps[pass - 1]();
            // With three steps this is pass 23. The idle passes give a dialog time to end by
            // itself, so a result of -555 means that it was still open.
            if (pass == (int)steps.size() + 20)
                if (MWindow* w = manager.GetModalWindow())
                    w->EndDialog(-555);
        };
    }
    std::function<void()> ClickOn(const char* button)
    {
        // The position is worked out now and the click is sent later. A click goes to a point and
        // not to a dialog, and the dialogs share one layout, so the same step can serve whichever
        // dialog is open by then.
        POINT p = At(button);
        return [this, p] { Click(p.x, p.y); };
    }
    std::function<void()> KeyOf(WPARAM key)
    {
        return [this, key] { Key(key); };
    }
};

} // namespace

// Escape and Enter must leave the menu running: in the third case both come before the click, and
// the result is still that of the exit button.
TEST_F(GameDialogsTest, MainMenuEndsOnlyThroughItsButtons)
{
    CSRMainMenu* menu = Add<CSRMainMenu>(DLG_MAIN_MENU);
    EXPECT_TRUE(menu->m_bExclusive);
    EXPECT_EQ(menu->m_nChosenLevel, 0);
    ASSERT_NE(menu->m_pExit, nullptr);
    EXPECT_STREQ(menu->m_pContinue->m_szName, "continue");
    EXPECT_EQ(menu->m_pHelp->m_pParent, menu);

    struct Case {
        std::vector<std::function<void()>> steps;
        int expected;
    } cases[] = {
            {{ClickOn("newgame")}, MAINMENU_NEWGAME},
            {{ClickOn("exit")}, MAINMENU_EXIT},
            {{KeyOf(VK_ESCAPE), KeyOf(VK_RETURN), ClickOn("exit")}, MAINMENU_EXIT},
            // Dialogs not registered leave the menu open.
            {{ClickOn("help"), ClickOn("about"), ClickOn("topscore")}, -555},
            {{KeyOf(VK_ESCAPE)}, -555},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // One menu object serves all the cases, so this also checks that it can be opened again
        // after it has ended.
        Script(cases[i].steps);
        EXPECT_EQ(manager.DoModal(DLG_MAIN_MENU, nullptr), cases[i].expected) << i;
    }
}

// A nested run: the click on continue opens the jump dialog on top of the menu, and the later
// steps are meant for that dialog until it closes.
TEST_F(GameDialogsTest, ContinueChoosesThroughTheJumpDialog)
{
    CSRMainMenu* menu = Add<CSRMainMenu>(DLG_MAIN_MENU);
    CJumpDlg* jump = new CJumpDlg("dlg");
    ASSERT_TRUE(jump->Create(&manager, "", kIni, "dlg"));
    ASSERT_TRUE(manager.RegisterWindow(DLG_JUMP, jump));

    // Without a highest level reached only the first level is offered.
    menu->m_nChosenLevel = 0;
    // The up arrow must not raise the level above nMaxLevel, which is 0 here, so OK confirms level
    // 0.
    Script({ClickOn("continue"), ClickOn("uparrow"), ClickOn("okbtn")});
    EXPECT_EQ(manager.DoModal(DLG_MAIN_MENU, nullptr), MAINMENU_CONTINUE);
    EXPECT_EQ(menu->m_nChosenLevel, 0);
    EXPECT_EQ(jump->m_pOwner, menu);
    EXPECT_EQ(jump->m_Data.nMaxLevel, 0);
    EXPECT_EQ(jump->m_Data.DigitColor, 0xFFFF0000u);

    // Cancelling the jump dialog keeps the menu open.
    Script({ClickOn("continue"), KeyOf(VK_ESCAPE), ClickOn("newgame")});
    // The menu ignores Escape, so this code shows that the key closed the jump dialog only and
    // that the menu then took the next click.
    EXPECT_EQ(manager.DoModal(DLG_MAIN_MENU, nullptr), MAINMENU_NEWGAME);
}

// Unlike the main menu, this dialog is cancelled by Escape. Enter and a click on the row of
// continue do nothing, so the last case ends only with its third step.
TEST_F(GameDialogsTest, OptionDialogCodes)
{
    CSROptionDlg* option = Add<CSROptionDlg>(DLG_OPTION);
    EXPECT_FALSE(option->m_bExclusive);
    ASSERT_NE(option->m_pResume, nullptr);
    struct Case {
        std::vector<std::function<void()>> steps;
        int expected;
    } cases[] = {
            {{ClickOn("exit")}, OPTIONDLG_EXIT},
            {{ClickOn("resume")}, OPTIONDLG_RESUME},
            {{ClickOn("newgame")}, OPTIONDLG_NEWGAME},
            {{KeyOf(VK_ESCAPE)}, MODAL_CANCELLED},
            {{KeyOf(VK_RETURN), ClickOn("continue"), ClickOn("resume")}, OPTIONDLG_RESUME},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        Script(cases[i].steps);
        EXPECT_EQ(manager.DoModal(DLG_OPTION, nullptr), cases[i].expected) << i;
    }
}

TEST_F(GameDialogsTest, ResultDialogShowsStatisticsOnlyThroughOk)
{
    CSRResultDlg* result = Add<CSRResultDlg>(DLG_PASS);
    EXPECT_TRUE(result->m_bExclusive);
    EXPECT_EQ(result->m_nStartDelay, 500);
    // The default is checked first and then set to zero, because the scripts send input from the
    // first pass on.
    result->m_nStartDelay = 0;
    CStatisticDlg* stats = Add<CStatisticDlg>(DLG_STATISTIC);

    LevelStats level = {};
    level.nScore = 1234;
    level.nShots = 7;
    level.nHits = 3;
    level.nReward = 99;
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        Script({KeyOf(key)});
        EXPECT_EQ(manager.DoModal(DLG_PASS, &level),
                  key == VK_RETURN ? MODAL_OK : MODAL_CANCELLED);
        // The dialog keeps the pointer given to DoModal and not a copy, so the statistics must
        // outlive the run.
        EXPECT_EQ(result->m_pStats, &level);
        // The level's score is 1234, so a zero here proves that nothing was handed over yet. These
        // runs must therefore come before the one that presses OK.
        EXPECT_EQ(stats->m_Stats.nScore, 0) << "statistics shown without the OK button";
    }

    // OK shows the statistics owned by the result dialog; their OK returns to it, and it ends.
    Script({ClickOn("okbtn"), ClickOn("okbtn")});
    EXPECT_EQ(manager.DoModal(DLG_PASS, &level), MODAL_OK);
    EXPECT_EQ(stats->m_pOwner, result);
    EXPECT_EQ(stats->m_nResult, MODAL_OK);
    // Comparing the whole structure also covers fields that no line here sets.
    EXPECT_EQ(memcmp(&stats->m_Stats, &level, sizeof(level)), 0);

    // The statistics end with Escape and Enter themselves.
    Script({KeyOf(VK_ESCAPE)});
    EXPECT_EQ(manager.DoModal(DLG_STATISTIC, &level), MODAL_CANCELLED);
    Script({KeyOf(VK_RETURN)});
    EXPECT_EQ(manager.DoModal(DLG_STATISTIC, &level), MODAL_OK);
}

namespace {

// The game's 2D sounds on the sound layer's pull output: the level-end music loops in its slots.
class StatisticSoundTest : public GameDialogsTest {
protected:
    void SetUp() override
    {
        GameDialogsTest::SetUp();
        ASSERT_TRUE(InitializeFileModule(false));
        // The output mode is a global setting, chosen before the engine starts and put back in
        // TearDown for the tests that follow.
        SoundLayerSetOutputMode(SOUND_OUTPUT_PULL);
        ASSERT_TRUE(m_engine.Init(nullptr));
        YMDeviceFormat format = {2, 44100, 16, 0, 0};
        ASSERT_TRUE(m_engine.InitSoundEngine(&format, true));
        ASSERT_TRUE(m_sounds.Init(m_engine.m_pSoundEngine));
        // One short constant signal serves all the slots, since the tests ask only whether a slot
        // plays.
        std::string wav = MakeWav(WavSpec(), Pcm16(std::vector<int16_t>(4000, 1000)));
        for (int slot : kSlots) {
            std::string name = "Music\\slot" + std::to_string(slot) + ".wav";
            // The file goes below Sounds, while the name passed to Load2DSound starts at Music.
            WriteFile("Sounds/Music/slot" + std::to_string(slot) + ".wav", wav);
            ASSERT_TRUE(m_sounds.Load2DSound(slot, name.c_str())) << slot;
        }
        game.m_pSoundMan = &m_sounds;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the game lets go of the sound manager before it is released,
        // and the sounds go before the engine they were initialised with.
        game.m_pSoundMan = nullptr;
        m_sounds.Release();
        m_engine.Release();
        SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
        FinalizeFileModule();
        GameDialogsTest::TearDown();
    }
    // What the sound layer's buffer says, not the buffer object's own flag.
    bool Playing(int slot)
    {
        DWORD status = 0;
        YMSoundBuffer* sound = m_sounds.m_p2DSounds[slot];
        // An empty slot, a missing buffer or a failed query also counts as not playing. A false
        // result means something only after the slot was seen to play.
        return sound && sound->m_pDSBuffer8 && SUCCEEDED(sound->m_pDSBuffer8->GetStatus(&status)) &&
               (status & DSBSTATUS_PLAYING);
    }

    static constexpr int kSlots[] = {SND_END, SND_VICTORY, SND_VICTORY_ALL, SND_AGAIN};
    // Declared before m_sounds, so the engine is destroyed after the sounds that use it.
    YMEngine m_engine;
    CSoundMan m_sounds;
};

} // namespace

TEST_F(StatisticSoundTest, ClosingTheStatisticsSilencesTheLevelEndMusic)
{
    CSRResultDlg* result = Add<CSRResultDlg>(DLG_PASS);
    result->m_nStartDelay = 0;
    Add<CStatisticDlg>(DLG_STATISTIC);
    LevelStats level = {};
    struct Case {
        int slot;
        std::vector<std::function<void()>> steps;
        int expected;
    } cases[] = {
            {DLG_PASS, {ClickOn("okbtn"), ClickOn("okbtn")}, MODAL_OK},
            {DLG_STATISTIC, {ClickOn("okbtn")}, MODAL_OK},
            {DLG_STATISTIC, {KeyOf(VK_RETURN)}, MODAL_OK},
            {DLG_STATISTIC, {KeyOf(VK_ESCAPE)}, MODAL_CANCELLED},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // The case before has stopped three of the slots, so all four are started and confirmed
        // again.
        for (int slot : kSlots) {
            ASSERT_TRUE(m_sounds.m_p2DSounds[slot]->Play(true));
            ASSERT_TRUE(Playing(slot)) << slot;
        }
        Script(cases[i].steps);
        EXPECT_EQ(manager.DoModal(cases[i].slot, &level), cases[i].expected) << i;
        for (int slot : {SND_VICTORY, SND_AGAIN, SND_END})
            EXPECT_FALSE(Playing(slot)) << "case " << i << ", slot " << slot;
        // The music of the whole game won is not the statistics' to stop.
        EXPECT_TRUE(Playing(SND_VICTORY_ALL)) << i;
    }

    // The result dialog ended without the statistics leaves the music alone.
    for (int slot : kSlots)
        ASSERT_TRUE(m_sounds.m_p2DSounds[slot]->Play(true));
    // Escape closes the result dialog before the statistics open, so all four slots must go on
    // playing.
    Script({KeyOf(VK_ESCAPE)});
    EXPECT_EQ(manager.DoModal(DLG_PASS, &level), MODAL_CANCELLED);
    for (int slot : kSlots)
        EXPECT_TRUE(Playing(slot)) << slot;
}

// The rate is hits times 100 over shots, cut and not rounded: 2 of 3 gives 66. No shots gives 0
// even with 5 hits, and the last case has a product far beyond 32 bits yet must give 99.
TEST_F(GameDialogsTest, StatisticRowsAndHitRate)
{
    LevelStats s = {};
    s.nScore = 1;
    s.nWolvesHit = 2;
    s.nEnemyDestroyed = 3;
    s.nPigGlidersHit = 9;
    s.nPeacockChickensHit = 7;
    s.nMagpiePigsHit = 8;
    s.nAirlinersHit = 10;
    s.nReward = 11;
    struct Case {
        int shots, hits, rate;
    } cases[] = {{0, 0, 0}, {0, 5, 0}, {3, 2, 66}, {4, 4, 100}, {2000000000, 1999999999, 99}};
    for (const Case& c : cases) {
        s.nShots = c.shots;
        s.nHits = c.hits;
        int values[STATDLG_ROWS];
        CStatisticDlg::RowValues(s, values);
        // Fixes the order of the rows. The distinct values show which field landed in which row.
        const int expected[STATDLG_ROWS] = {1, 2, 3, c.shots, c.hits, c.rate, 7, 8, 9, 10, 11};
        for (int i = 0; i < STATDLG_ROWS; i++)
            EXPECT_EQ(values[i], expected[i]) << "row " << i << " shots " << c.shots;
    }
}

TEST_F(GameDialogsTest, CreateFailsWithoutAButton)
{
    struct Case {
        const char* missing;
        // Creation is deferred because the ini file without the button has to be written first.
        std::function<bool()> create;
        const char* log;
    } cases[] = {
            {"help", [this] { return CSRMainMenu("m").Create(&manager, "", kIni, "dlg"); },
             "(CSRMainMenu::Create) Failed to call Create_Button() for help"},
            {"resume", [this] { return CSROptionDlg("o").Create(&manager, "", kIni, "dlg"); },
             "(CSROptionDlg::Create) Failed to call Create_Button() resume"},
            {"okbtn", [this] { return CStatisticDlg("s").Create(&manager, "", kIni, "dlg"); },
             "(CStatisticDlg::Create) Failed to call Create_Button() for okbtn"},
            {"okbtn", [this] { return CSRResultDlg("r").Create(&manager, "", kIni, "dlg"); },
             "(CSRResultDlg::Create) Failed to call Create_Button() for ok button"},
    };
    for (const Case& c : cases) {
        WriteFile("ini/gamedlg.ini", Ini(c.missing));
        EXPECT_FALSE(c.create()) << c.missing;
        // The text is compared as logged, and the wording differs between the dialogs, so a
        // changed message has to be changed here too.
        EXPECT_TRUE(Logged(c.log)) << c.log;
    }
}
