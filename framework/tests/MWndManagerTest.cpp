#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/TestUtil.h"
#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CGameTimer.h"
#include "framework/CSoundMan.h"
#include "framework/MWndManager.h"
#include "framework/tests/ModalTestUtil.h"
#include "media/YMSoundStream.h"
#include "ui/YButton.h"

namespace {
int Now()
{
    return (int)g_GameTimer.GetTime(TIMER_UNIT_MS);
}
} // namespace

TEST_F(ModalTest, InitScalesToTheGame)
{
    EXPECT_FLOAT_EQ(manager.GetScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetScaleY(), 1.0f);
    MWndManager big("Interface");
    game.m_nWidth = 1024;
    game.m_nHeight = 768;
    ASSERT_TRUE(big.Init(&game, "Pellowick_EN_1.pck", "Arial"));
    EXPECT_FLOAT_EQ(big.GetScaleX(), 1.28f);
    EXPECT_FLOAT_EQ(big.GetScaleY(), 1.28f);
    EXPECT_STREQ(big.m_szPackagePath, "Pellowick_EN_1.pck");
    EXPECT_EQ(big.GetModalWindow(), nullptr);
}

// A package path that does not fit ends the game with a Critical line that names it: one of
// the buffer's own size leaves no room for the terminator.
TEST(MWndManagerDeathTest, OverLongPackagePathIsNamed)
{
    for (size_t length : {(size_t)MWND_PACKAGE_PATH_SIZE, (size_t)310}) {
        SCOPED_TRACE(length);
        const std::string path = "Data\\" + std::string(length - 9, 'p') + ".pck";
        ASSERT_EQ(path.size(), length);
        const std::string line = "- Critical Error: (MWndManager::Init) Invalid parameters: "
                                 "package path too long: " + path + "\n";
        remove("LongPath.log");
        EXPECT_EXIT(
            {
                g_GameLog.Open("LongPath.log", true);
                CCommonGame game;
                MWndManager manager("Interface");
                manager.Init(&game, path.c_str(), "Arial");
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(line));
        EXPECT_EQ(ReadFile("LongPath.log"), line);
    }
}

TEST_F(ModalTest, RegistrationErrors)
{
    manager.m_nDefaultCursorImage = 3;
    TestWindow* w = AddWindow(0);
    EXPECT_EQ(w->m_nCursorImage, 3);
    EXPECT_TRUE(w->m_bRegistered);

    struct Case {
        int slot;
        bool fresh;
        const char* message;
    } cases[] = {
            {1, false, "(MWndManager::RegisterWindow) Window can't register more times"},
            {64, true, "(MWndManager::RegisterWindow) Invalid slot"},
            {-1, true, "(MWndManager::RegisterWindow) Invalid slot"},
            {0, true, "(MWndManager::RegisterWindow) Slot has been hold by other window"},
    };
    for (const Case& c : cases) {
        TestWindow* other = c.fresh ? new TestWindow("other") : w;
        EXPECT_FALSE(manager.RegisterWindow(c.slot, other)) << c.slot;
        EXPECT_TRUE(Logged(c.message)) << c.message;
        if (c.fresh)
            delete other;
    }
    manager.ReleaseWindow(-1);
    manager.ReleaseWindow(64);
    EXPECT_TRUE(Logged("(MWndManager::ReleaseWindow) Invalid slot"));
    manager.SetWindowOwner(-5, w);
    EXPECT_TRUE(Logged("(MWndManager::SetWindowOwner) Invalid slot"));
    manager.SetWindowOwner(9, w);
    EXPECT_TRUE(Logged("(MWndManager::SetWindowOwner) Slot it empty"));
    EXPECT_EQ(manager.DoModal(-1, nullptr), MODAL_RUNNING);
    EXPECT_TRUE(Logged("(MWndManager::DoModal) Invalid slot"));
    // Released and deleted; the slot takes another window.
    manager.ReleaseWindow(0);
    EXPECT_EQ(manager.m_Slots[0].pWindow, nullptr);
    AddWindow(0);
}

TEST_F(ModalTest, EmptySlotAndWindowAlreadyRunning)
{
    EXPECT_EQ(manager.DoModal(5, nullptr), MODAL_RUNNING);
    EXPECT_EQ(game.m_nPumps, 0);
    TestWindow* w = AddWindow(1);
    int inner = 0;
    w->m_OnFrame = [&](int frame) {
        EXPECT_EQ(manager.GetModalWindow(), w);
        inner = manager.DoModal(1, nullptr);
        w->EndDialog(frame == 2 ? MODAL_OK : MODAL_RUNNING);
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_OK);
    EXPECT_EQ(inner, MODAL_RUNNING);
    EXPECT_EQ(game.m_nPumps, 3);
    EXPECT_EQ(manager.GetModalWindow(), nullptr);
    EXPECT_FALSE(manager.m_Slots[1].bInModalLoop);
    EXPECT_FALSE(w->m_bVisible);
}

TEST_F(ModalTest, AQuitEndsEveryRunningDialogAsClosed)
{
    TestWindow* outer = AddWindow(1);
    AddWindow(2);
    int inner = 0;
    outer->m_OnFrame = [&](int frame) {
        if (frame == 1)
            inner = manager.DoModal(2, nullptr);
    };
    game.m_OnPump = [&](int pass) {
        if (pass == 3)
            game.m_bPumpResult = false;
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_CLOSED);
    EXPECT_EQ(inner, MODAL_CLOSED);
    EXPECT_EQ(game.m_nPumps, 4);
    EXPECT_EQ(manager.GetModalWindow(), nullptr);
}

// After a quit no dialog is built or drawn, and none waits out its start delay.
TEST_F(ModalTest, NothingOpensOrWaitsAfterAQuit)
{
    TestWindow* outer = AddWindow(1);
    TestWindow* later = AddWindow(2);
    int afterQuit = MODAL_RUNNING;
    // The window is closed while the outer dialog's frame opens another.
    outer->m_OnFrame = [&](int frame) {
        if (frame == 0) {
            PostQuitMessage(0);
            afterQuit = manager.DoModal(2, nullptr);
        }
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_CLOSED);
    EXPECT_EQ(afterQuit, MODAL_CLOSED);
    EXPECT_TRUE(game.m_bQuitting);
    EXPECT_EQ(manager.DoModal(2, nullptr), MODAL_CLOSED);
    EXPECT_TRUE(later->m_Calls.empty());
    EXPECT_EQ(later->m_nRenders, 0);
    EXPECT_FALSE(later->m_bVisible);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }

    // A quit posted while a dialog holds its start delay ends it at the next frame. A delay
    // that goes on is ended here after a few frames, so the test fails at once.
    game.m_bQuitting = false;
    game.m_nPumps = 0;
    TestWindow* delayed = AddWindow(3);
    delayed->m_nStartDelay = 60000;
    delayed->m_OnRender = [&] {
        if (delayed->m_nRenders == 1)
            PostQuitMessage(0);
        else if (delayed->m_nRenders > 5)
            delayed->EndDialog(MODAL_OK);
    };
    int start = Now();
    EXPECT_EQ(manager.DoModal(3, nullptr), MODAL_CLOSED);
    EXPECT_LT(Now() - start, 30000) << "the delay was not waited out";
    EXPECT_EQ(delayed->m_nRenders, 1);
    EXPECT_EQ(game.m_nPumps, 0) << "no message taken in the delay";
    EXPECT_TRUE(game.m_bQuitting);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(ModalTest, SixteenNestedLoopsAtMost)
{
    std::vector<TestWindow*> windows;
    std::vector<int> results(17, 0);
    for (int i = 0; i < 17; i++)
        windows.push_back(AddWindow(i));
    for (int i = 0; i < 17; i++) {
        TestWindow* w = windows[i];
        w->m_OnFrame = [&, i, w](int frame) {
            if (frame == 0 && i < 16) {
                results[i + 1] = manager.DoModal(i + 1, nullptr);
                EXPECT_EQ(manager.GetModalWindow(), w);
            }
            w->EndDialog(MODAL_CLOSED);
        };
    }
    EXPECT_EQ(manager.DoModal(0, nullptr), MODAL_CLOSED);
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(results[i], MODAL_CLOSED) << i;
    EXPECT_EQ(results[16], MODAL_RUNNING);
    EXPECT_TRUE(Logged("- Error: (MWndManager::DoModal) Too many windows are do modaling !"));
    EXPECT_EQ(manager.m_nStackTop, -1);
    EXPECT_EQ(windows[16]->m_Calls.size(), 0u);
}

TEST_F(ModalTest, EscEnterAndTheirData)
{
    TestWindow* w = AddWindow(2);
    int data = 0;
    struct Case {
        WPARAM key;
        int okCode;
        int result;
        bool gets;
    } cases[] = {
            {VK_ESCAPE, MODAL_OK, MODAL_CANCELLED, false},
            {VK_RETURN, MODAL_OK, MODAL_OK, true},
            {VK_RETURN, 7, 7, true},
            {VK_ESCAPE, 7, MODAL_CANCELLED, false},
    };
    for (const Case& c : cases) {
        w->m_Calls.clear();
        w->m_nOKCode = c.okCode;
        game.m_nPumps = 0;
        game.m_OnPump = [&](int pass) {
            if (pass == 1)
                Key(c.key);
        };
        EXPECT_EQ(manager.DoModal(2, &data), c.result) << c.key;
        std::vector<std::string> calls = {"set"};
        if (c.gets)
            calls.push_back("get");
        EXPECT_EQ(w->m_Calls, calls) << c.key;
        EXPECT_EQ(w->m_pLastData, &data);
    }
    // Close ends with the closed code.
    w->m_OnFrame = [w](int) { w->Close(); };
    game.m_OnPump = nullptr;
    EXPECT_EQ(manager.DoModal(2, nullptr), MODAL_CLOSED);
}

TEST_F(ModalTest, StartDelayHoldsMessagesBack)
{
    TestWindow* w = AddWindow(3);
    w->m_nStartDelay = 150;
    // An Esc waiting in the ring before the dialog starts.
    Key(VK_ESCAPE);
    int firstPump = -1;
    int start = Now();
    game.m_OnPump = [&](int pass) {
        if (pass == 1)
            firstPump = Now() - start;
    };
    EXPECT_EQ(manager.DoModal(3, nullptr), MODAL_CANCELLED);
    EXPECT_GE(firstPump, 150);
    EXPECT_EQ(game.m_nPumps, 1);
    // Drawn about every 20 ms meanwhile.
    EXPECT_GE(game.m_nBegins, 4);
}

TEST_F(ModalTest, ExclusiveOwnerHidesTheScene)
{
    TestWindow* owner = AddWindow(4);
    TestWindow* w = AddWindow(5, {200, 200, 300, 300});
    manager.SetWindowOwner(5, owner);
    struct Case {
        bool ownerExclusive, exclusive;
        bool scene;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        owner->m_bExclusive = c.ownerExclusive;
        w->m_bExclusive = c.exclusive;
        game.m_nBegins = game.m_nScenes = game.m_nEnds = 0;
        owner->m_nRenders = w->m_nRenders = 0;
        EndAt(w, 2, MODAL_OK);
        EXPECT_EQ(manager.DoModal(5, nullptr), MODAL_OK);
        EXPECT_EQ(game.m_nBegins, 3);
        EXPECT_EQ(game.m_nEnds, 3);
        EXPECT_EQ(game.m_nScenes, c.scene ? 3 : 0);
        // The owner is drawn behind in every frame.
        EXPECT_EQ(owner->m_nRenders, 3);
        EXPECT_EQ(w->m_nRenders, 3);
    }
}

TEST_F(ModalTest, OnlyTheInnermostDialogIsActive)
{
    TestWindow* owner = AddWindow(6);
    TestWindow* w = AddWindow(7, {200, 200, 300, 300});
    YButton* button = new YButton("okbtn");
    RECT r = {210, 210, 250, 250};
    ASSERT_TRUE(button->YWnd::Create(&manager, w, &r, nullptr));
    owner->m_OnFrame = [&](int) {
        EXPECT_TRUE(owner->IsActive());
        EXPECT_EQ(manager.DoModal(7, nullptr), MODAL_OK);
        owner->EndDialog(MODAL_OK);
    };
    w->m_OnFrame = [&](int) {
        EXPECT_TRUE(w->IsActive());
        EXPECT_TRUE(button->IsActive());
        EXPECT_FALSE(owner->IsActive());
        w->EndDialog(MODAL_OK);
    };
    EXPECT_FALSE(w->IsActive());
    EXPECT_EQ(manager.DoModal(6, nullptr), MODAL_OK);
    EXPECT_FALSE(w->IsActive());
}

TEST_F(ModalTest, InactiveProgramStillTakesMessages)
{
    AddWindow(8);
    game.m_bActive = false;
    int start = Now();
    game.m_OnPump = [&](int pass) {
        if (pass == 1)
            Key(VK_ESCAPE);
        if (pass == 3)
            game.m_bActive = true;
    };
    EXPECT_EQ(manager.DoModal(8, nullptr), MODAL_CANCELLED);
    EXPECT_EQ(game.m_nPumps, 3);
    // Not drawn while inactive (two passes of 55 ms), nor once the Esc has ended it.
    EXPECT_EQ(game.m_nBegins, 0);
    EXPECT_GE(Now() - start, 110);
}

// A dialog its messages end is not drawn again, nor is the owner a nested dialog's click
// ended: the last frame on the screen, which stays while the flow after them works, shows the
// dialog the player answered last.
TEST_F(ModalTest, ADialogEndedByItsMessagesIsNotDrawnAgain)
{
    struct Owner : TestWindow {
        using TestWindow::TestWindow;
        void OnCommand(YWnd*, int code) override
        {
            if (code == YWNDNOTIFY_CLICKED && m_OnClick)
                m_OnClick();
        }
        std::function<void()> m_OnClick;
    };
    Owner* owner = new Owner("owner");
    RECT rect = {100, 100, 500, 400};
    ASSERT_TRUE(owner->YWnd::Create(&manager, nullptr, &rect, nullptr));
    ASSERT_TRUE(manager.RegisterWindow(1, owner));
    YButton* button = new YButton("okbtn");
    RECT r = {300, 300, 400, 340};
    ASSERT_TRUE(button->YWnd::Create(&manager, owner, &r, nullptr));
    TestWindow* inner = AddWindow(2, {200, 200, 300, 300});
    owner->m_OnClick = [&] {
        manager.SetWindowOwner(2, owner);
        EXPECT_EQ(manager.DoModal(2, nullptr), MODAL_OK);
        owner->EndDialog(MODAL_OK);
    };
    // Pass 1 draws the owner, pass 2 clicks its button, pass 3 draws the inner dialog over it
    // and pass 4 ends that with Enter.
    game.m_OnPump = [&](int pass) {
        if (pass == 2)
            Click(350, 320);
        if (pass == 4)
            Key(VK_RETURN);
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_OK);
    EXPECT_EQ(game.m_nPumps, 4);
    // Two frames: the owner alone, then the inner dialog with its owner behind it.
    EXPECT_EQ(game.m_nBegins, 2);
    EXPECT_EQ(owner->m_nRenders, 2);
    EXPECT_EQ(inner->m_nRenders, 1);
}

TEST_F(ModalTest, FrameRateLimit)
{
    TestWindow* w = AddWindow(9);
    manager.m_fModalFrameRate = 30.0f;
    struct Case {
        int frameMs;
        bool sleeps;
    } cases[] = {{0, true}, {20, true}, {31, false}, {40, false}};
    for (const Case& c : cases) {
        int t0 = Now();
        w->LimitFrameRate(c.frameMs);
        int spent = Now() - t0;
        if (c.sleeps) {
            EXPECT_GE(spent, 33 - c.frameMs - 1) << c.frameMs;
        } else {
            EXPECT_LT(spent, 3) << c.frameMs;
        }
    }
    manager.m_fModalFrameRate = 0.0f;
    w->LimitFrameRate(0);
    // A real loop: three passes take at least 99 ms.
    manager.m_fModalFrameRate = 30.0f;
    EndAt(w, 2, MODAL_OK);
    int t0 = Now();
    EXPECT_EQ(manager.DoModal(9, nullptr), MODAL_OK);
    EXPECT_GE(Now() - t0, 96);
}

TEST_F(ModalTest, WindowWithoutManagerDoesNotLoop)
{
    TestWindow w;
    EXPECT_EQ(w.DoModalLoop(nullptr), MODAL_RUNNING);
    EXPECT_FALSE(w.RenderModalFrame());
    EXPECT_FALSE(w.Create(nullptr, "", "ini\\x.ini", "x"));
    EXPECT_TRUE(Logged("(MWindow::Create) Invalid parameters"));
}

// The world is not ticked while a dialog runs: every dialog's frame ticks the music stream,
// which stays stopped at the end of its file until a tick starts it again.
TEST_F(ModalTest, EveryDialogTicksTheMusic)
{
    YMSoundStream music;
    CSoundMan sounds;
    sounds.m_pMusic = &music;
    game.m_pSoundMan = &sounds;
    music.m_nState = YMSTREAM_ENDED;
    TestWindow* w = AddWindow(1);
    w->m_OnFrame = [&](int frame) {
        w->MWindow::OnModalFrame(frame);
        if (frame == 0) {
            EXPECT_EQ(music.m_nState, YMSTREAM_WAITING);
        }
        if (frame == 1)
            w->EndDialog(MODAL_OK);
    };
    EXPECT_EQ(manager.DoModal(1, nullptr), MODAL_OK);
    EXPECT_NE(music.m_nState, YMSTREAM_ENDED);
    game.m_pSoundMan = nullptr;
    sounds.m_pMusic = nullptr;
}

// A loop point in a dialog's start delay restarts the music on time: the passes that only
// draw tick the stream too, so it has left its end before the first message is read.
TEST_F(ModalTest, TheStartDelayTicksTheMusic)
{
    YMSoundStream music;
    CSoundMan sounds;
    sounds.m_pMusic = &music;
    game.m_pSoundMan = &sounds;
    music.m_nState = YMSTREAM_ENDED;
    music.m_dwReplayDelay = 0;
    TestWindow* w = AddWindow(3);
    w->m_nStartDelay = 500;
    int stateAtFirstPump = -1;
    game.m_OnPump = [&](int pass) {
        if (pass == 1) {
            stateAtFirstPump = music.m_nState;
            w->EndDialog(MODAL_OK);
        }
    };
    EXPECT_EQ(manager.DoModal(3, nullptr), MODAL_OK);
    EXPECT_EQ(stateAtFirstPump, YMSTREAM_WAITING);
    game.m_OnPump = nullptr;
    game.m_pSoundMan = nullptr;
    sounds.m_pMusic = nullptr;
}
