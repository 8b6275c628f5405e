// The application object's main loop on a scripted clock, in the no-render mode and with a
// real device under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cmake/tests/ExitGuard.h"
#include "framework/CGame.h"
#include "framework/CGameObject.h"
#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "framework/tests/AppTestUtil.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DSuperSpray.h"

namespace {

// One tick's values as ScriptedGame saw them on entry to Tick or TickPaused, so a test can compare
// a whole run with a table of expected frames.
struct FrameRecord {
    int counter;
    int frameTime;
    int gameTime;
    bool paused;
};

// A game whose hooks follow a script: each frame advances the scripted clock.
class ScriptedGame : public CGame {
public:
    // The size and mode must be set in this hook, which Init calls before it creates the engine.
    // The window and picture checks below rely on 320 x 240.
    bool BeforeInitY3DEngine() override
    {
        m_bWindowed = true;
        m_nWidth = 320;
        m_nHeight = 240;
        return true;
    }
    bool Tick() override
    {
        // The record is taken before the clock moves, so a frame's own step shows up in the next
        // record: with 33 ms steps frame 1 records 0 and frame 2 records 33.
        m_Frames.push_back({m_nFrameCounter, m_nFrameTime, m_nGameTime, false});
        // The clock moves before the callback runs, so a Pause called from m_OnTick starts after
        // this frame's step. Pausing in frame 3 thus happens at 99 ms, not at 66.
        g_nScriptedMs += m_nStepMs;
        if (m_OnTick)
            return m_OnTick(this);
        return true;
    }
    bool TickPaused() override
    {
        m_Frames.push_back({m_nFrameCounter, m_nFrameTime, m_nGameTime, true});
        // The larger step makes paused time easy to tell apart: if it leaked into game time, the
        // result would be off by whole seconds rather than by a frame.
        g_nScriptedMs += m_nPausedStepMs;
        if (m_OnTickPaused)
            return m_OnTickPaused(this);
        return true;
    }
    bool Render() override
    {
        // Counted before the base class draws, so the number tells how often the loop asked for a
        // picture, whatever the drawing returned.
        ++m_nRenders;
        return CGame::Render();
    }
    bool RenderPaused() override
    {
        ++m_nPausedRenders;
        return CGame::RenderPaused();
    }
    bool EndRender() override
    {
        // Holds the result of the latest call alone; each frame overwrites the one before.
        m_bLastEndRender = CGame::EndRender();
        return m_bLastEndRender;
    }
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_USER is the tests' own probe message. It is counted and stops here, so the count
        // shows how many posted messages were really dispatched to the window.
        if (message == WM_USER) {
            ++m_nUserMessages;
            return 0;
        }
        // The base class goes first because its handling of WM_ACTIVATEAPP sets m_bActive itself;
        // the assignment below has to come after it to win.
        LRESULT result = CGame::WndProc(hwnd, message, wParam, lParam);
        // Other test programs on the same display take the focus at will: the test says
        // whether the game is active.
        if (message == WM_ACTIVATEAPP)
            m_bActive = m_bStayActive;
        return result;
    }
    // Records what the message pump reports, in order, apart from what WndProc receives. A test
    // can thus tell which messages went through the pump.
    void OnMessage(const MSG* msg) override { m_Pumped.push_back(msg->message); }

    int m_nStepMs = 33;
    int m_nPausedStepMs = 1000;
    // An empty callback counts as success and lets the loop go on; a false result from m_OnTick
    // ends Run.
    std::function<bool(ScriptedGame*)> m_OnTick;
    std::function<bool(ScriptedGame*)> m_OnTickPaused;
    std::vector<FrameRecord> m_Frames;
    std::vector<UINT> m_Pumped;
    int m_nRenders = 0;
    int m_nPausedRenders = 0;
    int m_nUserMessages = 0;
    bool m_bLastEndRender = false;
    // The value m_bActive gets after an activation message of either kind. A test that wants an
    // idle loop sets it to false, so that a late focus event can't wake the game.
    bool m_bStayActive = true;
};

// Gives each test a fresh ScriptedGame on a scripted clock without rendering. Tests that need a
// real device or another game class put the run mode back to -1 and build their own local game;
// m_bStarted then stays false and TearDown leaves m_game alone.
class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGammaBackendForTesting(UnchangedGamma());
        SrD3DSetVSync(false);
        InstallScriptedClock();
        // Has to be set before Init runs, which is why it is done here and not in Start.
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    }
    void TearDown() override
    {
        if (m_bStarted) {
            // A test may have closed the window already through WM_CLOSE, so the handle is checked
            // before it is destroyed.
            if (IsWindow(m_game.m_hWnd))
                DestroyWindow(m_game.m_hWnd);
            m_game.Release();
        }
        // The quit message of the window's end is left for nobody.
        MSG msg;
        // The queue belongs to the thread, not to the window or the game. A WM_QUIT left in it
        // would end the Run of the next test in this process before its first frame.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_Y3DRunMode = -1;
        RemoveScriptedClock();
        SetGammaBackendForTesting(nullptr);
    }
    void Start(int fps = 0)
    {
        GameInitParams params = {nullptr, "GameLoop.log", "Loop test", fps, nullptr, 0};
        ASSERT_TRUE(m_game.Init(&params));
        // Set as soon as Init has succeeded and before the checks that follow, so TearDown still
        // releases the game when one of them fails.
        m_bStarted = true;
        ASSERT_NE(m_game.m_hWnd, nullptr);
        ASSERT_NE(m_game.m_pY3DEngine, nullptr);
        ASSERT_NE(m_game.m_pViewport, nullptr);
        // The loop runs no frames for an inactive game, and the window may not have received the
        // focus by now, so the flag is set by hand.
        m_game.m_bActive = true;
    }

    ScriptedGame m_game;
    bool m_bStarted = false;
};

} // namespace

TEST_F(GameLoopTest, FramesCountAndGameTimeStopsWhilePaused)
{
    Start();
    EXPECT_EQ(g_pGame, &m_game);
    EXPECT_EQ(m_game.m_dwFrameInterval, 0u);
    int pausedTicks = 0;
    // The pause starts inside frame 3, which is still drawn. The two paused ticks then repeat
    // counter 3 and game time 66, and frame 4 goes on at 99 as if no time had passed.
    m_game.m_OnTick = [](ScriptedGame* g) {
        if (g->m_nFrameCounter == 3)
            g->Pause(true);
        return g->m_nFrameCounter < 6;
    };
    m_game.m_OnTickPaused = [&pausedTicks](ScriptedGame* g) {
        // By the first paused tick 1000 ms of the pause have gone by. If the second Pause(true)
        // restarted the stopwatch, the total would come to 1000 instead of 2000.
        if (++pausedTicks == 1)
            g->Pause(true);  // no restart of the pause stopwatch
        else
            g->Pause(false);
        return true;
    };
    EXPECT_EQ(m_game.Run(), 0) << "a false Tick ends the loop through a quit message";

    const FrameRecord want[] = {
        {1, 0, 0, false},   {2, 33, 33, false}, {3, 33, 66, false},  {3, 33, 66, true},
        {3, 33, 66, true},  {4, 33, 99, false}, {5, 33, 132, false}, {6, 33, 165, false},
    };
    ASSERT_EQ(m_game.m_Frames.size(), sizeof(want) / sizeof(want[0]));
    for (size_t i = 0; i < m_game.m_Frames.size(); ++i) {
        EXPECT_EQ(m_game.m_Frames[i].counter, want[i].counter) << i;
        EXPECT_EQ(m_game.m_Frames[i].frameTime, want[i].frameTime) << i;
        EXPECT_EQ(m_game.m_Frames[i].gameTime, want[i].gameTime) << i;
        EXPECT_EQ(m_game.m_Frames[i].paused, want[i].paused) << i;
    }
    EXPECT_EQ(m_game.m_nPausedTotal, 2000);
    // Frame 6 recorded 165 and then moved the clock by 33, hence 198. The clock itself stands at
    // 2198, and the 2000 ms of pause are taken off.
    EXPECT_EQ(m_game.CurrentGameTime(), 198);
    EXPECT_EQ(m_game.m_nRenders, 5) << "the frame whose Tick failed draws nothing";
    EXPECT_EQ(m_game.m_nPausedRenders, 2);
    EXPECT_TRUE(m_game.m_bLastEndRender);
}

TEST_F(GameLoopTest, FrameIntervalAndTheRateOverThirtyOneFrames)
{
    Start(60);
    // 1000 / 60 in whole milliseconds is 16; the fraction is dropped.
    EXPECT_EQ(m_game.m_dwFrameInterval, 16u);
    g_GameTimer.Start(TIMER_SLOT_FRAME);
    g_GameTimer.Start(TIMER_SLOT_FPS);
    // With no step in Tick, the 5 ms added before each call are the one source of time in this
    // loop.
    m_game.m_nStepMs = 0;
    int calls = 0;
    // Calls that come too early return true without running a frame, so the frame counter is
    // watched and calls are counted apart. The limit of 100 keeps a loop that makes no frames from
    // hanging the test.
    while (m_game.m_nFrameCounter < 3 && calls < 100) {
        g_nScriptedMs += 5;
        ASSERT_TRUE(m_game.RunFrame());
        ++calls;
    }
    // After three calls 15 ms have passed, less than 16; the fourth makes 20 and runs the frame.
    // Twelve calls for three frames also show that the 4 ms left over are dropped: carried on,
    // they would bring the second frame at call 7 instead of 8.
    EXPECT_EQ(calls, 12) << "a frame every fourth call at 5 ms a call";

    // Without rendering 31 frames may take no time at all: no rate, and no division by zero.
    m_game.m_dwFrameInterval = 0;
    // The frame count and its timer describe the same stretch of time, so they are reset together
    // here and again below.
    m_game.m_nFpsFrameCount = 0;
    g_GameTimer.Start(TIMER_SLOT_FPS);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(m_game.RunFrame());
    EXPECT_EQ(m_game.m_fFps, 0.0f);
    // With no time elapsed the count isn't reset at 31 but keeps growing, and the rate stays at
    // its starting 0.
    EXPECT_EQ(m_game.m_nFpsFrameCount, 40);

    m_game.m_nFpsFrameCount = 0;
    g_GameTimer.Start(TIMER_SLOT_FPS);
    m_game.m_nStepMs = 10;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(m_game.RunFrame());
    EXPECT_EQ(m_game.m_fFps, 0.0f) << "the rate changes only every 31 frames";
    ASSERT_TRUE(m_game.RunFrame());
    // One frame every 10 ms gives 100 a second. The count is back at 0 because a new stretch
    // begins once a rate has been worked out.
    EXPECT_FLOAT_EQ(m_game.m_fFps, 100.0f);
    EXPECT_EQ(m_game.m_nFpsFrameCount, 0);
}

TEST_F(GameLoopTest, InactiveLoopSleepsAndStillHandlesMessagesUntilTheWindowCloses)
{
    Start();
    // The focus events of the window's start come in first.
    for (int i = 0; i < 3; ++i) {
        Sleep(20);
        ASSERT_TRUE(m_game.PumpMessages());
    }
    m_game.m_bStayActive = false;
    ShowWindow(m_game.m_hWnd, SW_MINIMIZE);
    for (int i = 0; i < 3; ++i) {
        Sleep(20);
        ASSERT_TRUE(m_game.PumpMessages());
    }
    m_game.m_bActive = false;
    m_game.m_Pumped.clear();
    HWND hwnd = m_game.m_hWnd;
    // The handle is captured by value, so the thread uses its own copy and doesn't touch the game
    // object while Run works on it.
    std::thread poster([hwnd] {
        for (int i = 0; i < 3; ++i) {
            Sleep(60);
            PostMessage(hwnd, WM_USER, 0, 0);
        }
        Sleep(60);
        PostMessage(hwnd, WM_CLOSE, 0, 0);
    });
    DWORD before = timeGetTime();
    int code = m_game.Run();
    DWORD took = timeGetTime() - before;
    // Joined before any check: destroying a std::thread that is still joinable terminates the
    // program.
    poster.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_game.m_nUserMessages, 3);
    EXPECT_TRUE(m_game.m_Frames.empty()) << "no frame while inactive";
    // Four waits of 60 ms put the close at about 240 ms. The bound of 200 leaves room for the
    // thread starting a little before the first time is read.
    EXPECT_GE(took, 200u);
    EXPECT_FALSE(IsWindow(m_game.m_hWnd));
}

TEST_F(GameLoopTest, AQuitInsideADialogsPumpEndsTheMainLoopToo)
{
    Start();
    bool pumped = true;
    m_game.m_OnTick = [&pumped](ScriptedGame* g) {
        if (g->m_nFrameCounter == 2) {
            PostMessage(g->m_hWnd, WM_USER, 0, 0);
            PostMessage(g->m_hWnd, WM_CLOSE, 0, 0);
            // A modal loop pumps the messages: the close destroys the window, whose quit
            // message ends the pump and is posted again.
            pumped = g->PumpMessages();
        }
        // Still true in frame 2, so the end of the run can't come from a failed tick; it has to
        // come from the quit message that the inner pump posted again.
        return g->m_nFrameCounter < 50;
    };
    EXPECT_EQ(m_game.Run(), 0);
    EXPECT_FALSE(pumped);
    EXPECT_EQ(m_game.m_Frames.size(), 2u) << "the loop ended right after the dialog's pump";
    EXPECT_EQ(m_game.m_nRenders, 1) << "the frame of the quit is not drawn";
    EXPECT_EQ(m_game.m_nUserMessages, 1);
    ASSERT_GE(m_game.m_Pumped.size(), 2u);
    EXPECT_EQ(m_game.m_Pumped[0], (UINT)WM_USER);
    // The pump acts on WM_QUIT itself and doesn't report it to OnMessage, neither in the inner
    // pump nor in the main loop.
    for (UINT m : m_game.m_Pumped)
        EXPECT_NE(m, (UINT)WM_QUIT);
}

TEST_F(GameLoopTest, WindowedClientAreaLiesAtTheScreenOrigin)
{
    Start();
    POINT origin = {0, 0};
    ClientToScreen(m_game.m_hWnd, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    RECT client;
    GetClientRect(m_game.m_hWnd, &client);
    // A client rectangle starts at 0, 0, so right and bottom are the width and height of the
    // picture without the window's frame.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    RECT outer;
    GetWindowRect(m_game.m_hWnd, &outer);
    EXPECT_LT(outer.top, 0) << "the caption lies above the screen";
    EXPECT_STREQ(m_game.m_szTitle, "Loop test");
    EXPECT_EQ(m_game.m_pViewport->m_pY3DCamera, m_game.m_pCamera);
}

namespace {

// A game that draws with a real device: each frame clears to the clear colour; the first
// frame's back buffer is read before it is presented; the window is closed after three frames.
class DrawingGame : public ScriptedGame {
public:
    // Without a window manager the desktop may take the focus away at any time; an inactive
    // game runs no frames, so the frame that asks for the close would never come.
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ACTIVATEAPP)
            return 0;
        return ScriptedGame::WndProc(hwnd, message, wParam, lParam);
    }
    bool Render() override
    {
        bool ok = ScriptedGame::Render();
        // Here the base class has drawn the frame but EndRender has not presented it yet, so the
        // target still holds this frame's picture.
        if (m_nFrameCounter == 1 && m_pY3DDevice && m_pY3DDevice->m_pRenderTarget) {
            IDirect3DSurface8* rt = m_pY3DDevice->m_pRenderTarget;
            D3DSURFACE_DESC desc;
            rt->GetDesc(&desc);
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Set only after a successful lock. If the surface could not be read, the width
                // stays 0 and the test's check for 320 fails rather than passing on a stale pixel.
                m_nReadWidth = (int)desc.Width;
                // Rows are Pitch bytes apart, which may be more than width times 4. Row 120 and
                // column 160 are the middle of a 320 x 240 picture at 4 bytes a pixel.
                const BYTE* row = (const BYTE*)locked.pBits + (size_t)120 * locked.Pitch;
                memcpy(&m_nCentrePixel, row + 160 * 4, 4);
                rt->UnlockRect();
            }
        }
        return ok;
    }
    int m_nReadWidth = 0;
    uint32_t m_nCentrePixel = 0;
};

} // namespace

TEST_F(GameLoopTest, TheGameWindowPresentsFramesAndClosesOnTheCloseRequest)
{
    // Undoes the no-render mode from SetUp; this must come before Init for the game to get a real
    // device.
    g_Y3DRunMode = -1;
    DrawingGame game;
    game.m_ClearColor = 0xFF3366CC;
    // The close is posted, not sent, so frame 3 is completed and the pump handles the message
    // afterwards. That gives three records and a last EndRender that succeeded.
    game.m_OnTick = [](ScriptedGame* g) {
        if (g->m_nFrameCounter == 3)
            PostMessage(g->m_hWnd, WM_CLOSE, 0, 0);
        return true;
    };
    GameInitParams params = {nullptr, "GameWindow.log", nullptr, 0, nullptr, 0};
    ASSERT_TRUE(game.Init(&params));
    // Debug lines kept off the terminal go to the game's log.
    SetDebugLinesOnTerminal(false);
    OutputDebugString("a line for the log alone");
    SetDebugLinesOnTerminal(true);
    game.m_bActive = true;
    ASSERT_NE(game.m_pY3DDevice, nullptr);
    ASSERT_FALSE(game.m_pY3DDevice->IsNoRender());
    game.m_pY3DEngine->SetShowFPS(false);
    // Init was given a null title, and this is the default it falls back to.
    EXPECT_STREQ(game.m_szTitle, "3D Game");
    int code = game.Run();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(game.m_Frames.size(), 3u);
    EXPECT_TRUE(game.m_bLastEndRender) << "frames were presented";
    EXPECT_EQ(game.m_nReadWidth, 320);
    // The mask drops the top byte, so the comparison covers red, green and blue but not alpha.
    EXPECT_EQ(game.m_nCentrePixel & 0xFFFFFF, 0x3366CCu);
    EXPECT_FALSE(IsWindow(game.m_hWnd));
    game.Release();
    EXPECT_EQ(game.m_pY3DEngine, nullptr);
    EXPECT_EQ(game.m_pY3DDevice, nullptr);
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    // Read after Release, once the game is done with its log.
    std::ifstream file(MapPath((std::string(dir) + "GameWindow.log").c_str()));
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_NE(log.str().find("- Log: (debug) a line for the log alone\n"), std::string::npos)
        << log.str();
}

namespace {

// A game in full screen or in a window, 320 x 240 unless told otherwise.
class ModeGame : public CGame {
public:
    explicit ModeGame(bool windowed, int width = 320, int height = 240)
        : m_bWantWindowed(windowed), m_nWantWidth(width), m_nWantHeight(height)
    {
    }
    bool BeforeInitY3DEngine() override
    {
        m_bWindowed = m_bWantWindowed;
        m_nWidth = m_nWantWidth;
        m_nHeight = m_nWantHeight;
        return true;
    }
    bool m_bWantWindowed;
    int m_nWantWidth, m_nWantHeight;
};

// The display's gamma ramp as the platform sets it.
class RecordedGamma : public GammaBackend {
public:
    RecordedGamma()
    {
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                m_Ramp[c][i] = (WORD)(i * 257);
    }
    bool Get(WORD ramp[3][256]) override
    {
        // The size is taken from the member because the parameter, though written as an array, is
        // a pointer, and sizeof on it would give the size of a pointer.
        memcpy(ramp, m_Ramp, sizeof(m_Ramp));
        return true;
    }
    bool Set(const WORD ramp[3][256]) override
    {
        memcpy(m_Ramp, ramp, sizeof(m_Ramp));
        return true;
    }
    WORD m_Ramp[3][256];
};

} // namespace

// Deactivated in full screen, the game hands the display back: its window is minimised and the
// device gives up its mode; activated again, the device takes its mode and gamma back. In a
// window the game leaves the window and the display alone.
TEST_F(GameLoopTest, FullScreenDeactivationMinimisesAndActivationTakesTheDisplayBack)
{
    g_Y3DRunMode = -1;
    // The top entry of a ramp at 60 percent is 255 * 255 * 60 / 100 = 39015, while the desktop's
    // straight ramp ends at 65535. The two are far enough apart to tell who set the ramp last.
    const WORD dimmed = 255 * 255 * 60 / 100, desktop = 255 * 257;
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        // Declared before the game and replaced by another backend before the loop body ends, so
        // the installed pointer doesn't outlive the object.
        RecordedGamma gamma;
        SetGammaBackendForTesting(&gamma);
        ModeGame g(windowed);
        GameInitParams params = {nullptr, "GameMode.log", nullptr, 0, nullptr, 0};
        ASSERT_TRUE(g.Init(&params));
        Y3DDevice* device = g.m_pY3DDevice;
        ASSERT_FALSE(device->IsNoRender());
        ASSERT_EQ(device->m_Format.Windowed != 0, windowed);
        ASSERT_TRUE(device->SetGammaPercent(60));
        ASSERT_EQ(gamma.m_Ramp[1][255], dimmed);
        HWND hwnd = g.m_hWnd;
        ASSERT_FALSE(IsIconic(hwnd));

        // What the platform sends when the focus leaves the program and comes back.
        SendMessage(hwnd, WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_FALSE(g.m_bActive);
        EXPECT_EQ(IsIconic(hwnd) != 0, !windowed);
        EXPECT_EQ((int)device->m_bInactive, windowed ? 0 : 1);
        // The desktop's ramp while the game is away.
        WORD linear[3][256];
        memcpy(linear, RecordedGamma().m_Ramp, sizeof(linear));
        HDC dc = GetDC(nullptr);
        ASSERT_TRUE(SetDeviceGammaRamp(dc, linear));
        ReleaseDC(nullptr, dc);

        SendMessage(hwnd, WM_ACTIVATEAPP, TRUE, 0);
        EXPECT_TRUE(g.m_bActive);
        EXPECT_EQ((int)device->m_bInactive, 0);
        // In full screen the device sets its 60 percent again over the desktop's ramp; in a window
        // the desktop's ramp stays. Entry 128 shows the same further down: 19584 against 32896.
        EXPECT_EQ(gamma.m_Ramp[1][255], windowed ? desktop : dimmed);
        EXPECT_EQ(gamma.m_Ramp[0][128], windowed ? 128 * 257 : 128 * 255 * 60 / 100);

        DestroyWindow(hwnd);
        g.Release();
        SetGammaBackendForTesting(UnchangedGamma());
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// A particle at a known world point is drawn where that point projects in the picture: in full
// screen on a screen larger than the picture (the test's 1280 x 1024, whose mode stays) as in a
// window of the picture's size.
TEST_F(GameLoopTest, AParticleIsDrawnWhereItsPointProjectsInFullScreenAsInAWindow)
{
    g_Y3DRunMode = -1;
    const Y3DVector3 at(3.0f, -2.0f, 20.0f);
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "in a window" : "full screen");
        ModeGame g(windowed, 800, 600);
        // Chosen before Init so that the back buffer has 4 bytes a pixel with plain 8-bit colours,
        // which the pixel scan below depends on.
        g.m_nBackBufferFormat = D3DFMT_X8R8G8B8;
        GameInitParams params = {nullptr, "GameParticle.log", nullptr, 0, nullptr, 0};
        ASSERT_TRUE(g.Init(&params));
        Y3DDevice* device = g.m_pY3DDevice;
        ASSERT_FALSE(device->IsNoRender());
        Y3DVector3 projected;
        ASSERT_FALSE(g.m_pCamera->TransformToProjection(&at, &projected));
        // Projected coordinates run from -1 to 1 with y upwards, pixels from 0 to 800 and 0 to 600
        // with y downwards. So x = 0 lands at 400, and y = 1 at the top row, 0.
        const float wantX = (projected.x + 1.0f) * 400.0f, wantY = (1.0f - projected.y) * 300.0f;

        Y3DSuperSpray spray;
        ASSERT_TRUE(spray.Init(device));
        spray.m_nStandardParticleType = Y3DPARTICLE_CONSTANT;
        ASSERT_TRUE(spray.CreateStandard());
        ASSERT_TRUE(spray.Start(0, 0));
        // Every field not set below is zero. The size of 9 is what the scan expects to find in
        // pixels, and the opaque white is what it searches for.
        Y3DParticle p = {};
        p.vPos = at;
        p.nLife = 100;
        p.fSize = 9.0f;
        p.Color = 0xFFFFFFFF;
        ASSERT_TRUE(spray.AddParticle(p));
        ASSERT_TRUE(device->BeginScene());
        ASSERT_TRUE(g.m_pViewport->Active());
        g.m_pViewport->Clear();
        EXPECT_TRUE(spray.Render(g.m_pViewport));
        ASSERT_TRUE(device->EndScene());

        // The lit square's centre in the back buffer (a pixel's centre is at its whole
        // coordinates).
        IDirect3DSurface8* rt = device->m_pRenderTarget;
        ASSERT_NE(rt, nullptr);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(rt->GetDesc(&desc), D3D_OK);
        ASSERT_EQ(desc.Width, 800u);
        ASSERT_EQ(desc.Format, D3DFMT_X8R8G8B8);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The bounds start inside out, so the first white pixel sets all four. If none is found x1
        // stays -1, which is caught before the size is worked out.
        int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
        for (int y = 0; y < (int)desc.Height; y++)
            for (int x = 0; x < (int)desc.Width; x++) {
                uint32_t v;
                memcpy(&v, (const BYTE*)locked.pBits + (size_t)y * locked.Pitch + x * 4, 4);
                // Any white pixel counts as part of the particle, so nothing else in the picture
                // may be white.
                if ((v & 0xFFFFFF) == 0xFFFFFF) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        rt->UnlockRect();
        ASSERT_GE(x1, 0) << "the particle is not in the picture";
        EXPECT_EQ(x1 - x0 + 1, 9);
        EXPECT_EQ(y1 - y0 + 1, 9);
        // The middle of the first and last lit pixel is the square's centre: 396..404 would be 9
        // wide with its centre at 400. Half a pixel is allowed for rounding to whole pixels.
        EXPECT_LE(std::abs((x0 + x1) * 0.5f - wantX), 0.5f) << x0 << ".." << x1;
        EXPECT_LE(std::abs((y0 + y1) * 0.5f - wantY), 0.5f) << y0 << ".." << y1;
        spray.Release();
        g.Release();
        DestroyWindow(g.m_hWnd);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// A critical error ends the process with exit code 1 and the error as the log's last line.
// The child is this test binary again, started with a case on its command line.
namespace {

// Returns a pointer into the command line itself, reaching to its end, or null when the switch is
// absent. Callers therefore compare only the beginning with strncmp.
const char* ChildCase()
{
    const char* at = strstr(GetCommandLine(), "--game-child=");
    return at ? at + strlen("--game-child=") : nullptr;
}

// Makes Init fail at its hook, before the engine is created, to reach the critical error for that
// case.
class RefusingGame : public CGame {
public:
    bool BeforeInitY3DEngine() override { return false; }
};

// A static owner that frees its game object while the program exits.
struct ExitOwner {
    ~ExitOwner()
    {
        // Only the "exit" case sets the pointer. In the other cases nothing is written here, so
        // the critical error remains the last line of the log.
        if (!pObject)
            return;
        delete pObject;
        g_GameLog.Log(GAMELOG_LOG, nullptr, "Freed at exit, %d left",
                      GetObjectRegistry().GetCount());
        g_GameLog.Close();
    }
    CMovingObject* pObject = nullptr;
};
ExitOwner g_exitOwner;

} // namespace

TEST(GameChild, Run)
{
    const char* which = ChildCase();
    if (!which)
        GTEST_SKIP() << "runs only as the child of GameCritical";
    // Has to come before the calls below that end the process from inside a running test.
    AllowExitInsideThisTest();
    SetGammaBackendForTesting(UnchangedGamma());
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    std::string longName(200, 'p');
    GameInitParams params = {nullptr, "GameChild.log", nullptr, 0, nullptr, 0};
    bool ok = false;
    if (strncmp(which, "package", 7) == 0) {
        params.packageFile = "NoSuchPackage.pck";
        ScriptedGame game;
        ok = game.Init(&params);
    } else if (strncmp(which, "longpackage", 11) == 0) {
        params.packageFile = longName.c_str();
        ScriptedGame game;
        ok = game.Init(&params);
    } else if (strncmp(which, "refuse", 6) == 0) {
        RefusingGame game;
        ok = game.Init(&params);
    } else if (strncmp(which, "exit", 4) == 0) {
        char dir[MAX_PATH];
        GetModuleDirectory(dir, sizeof(dir));
        g_GameLog.Open((std::string(dir) + "GameChild.log").c_str(), true);
        g_exitOwner.pObject = new CMovingObject(12);
        // exit doesn't unwind this function, but it does destroy static objects, so g_exitOwner
        // frees the object and writes the final line.
        exit(0);
    }
    // Reached only if Init came back, which the critical cases must not allow. The parent notices
    // it twice: by this line in the log and by exit code 3.
    g_GameLog.Log(GAMELOG_LOG, nullptr, "Init returned %d", ok ? 1 : 0);
    g_GameLog.Close();
    exit(3);
}

TEST(GameCritical, EndsTheProcessAsAFailure)
{
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileName(nullptr, exe, sizeof(exe)), 0u);
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    std::string logPath = std::string(dir) + "GameChild.log";
    struct Case {
        const char* name;
        std::string lastLine;
        DWORD code;
    } cases[] = {
        {"package", std::string("- Critical Error: (CGame::Init) Faliled to open package file ") +
                            dir + "NoSuchPackage.pck\n", 1},
        {"longpackage", "- Critical Error: (CGame::Init) Package file name is too long: " +
                                std::string(200, 'p') + "\n", 1},
        {"refuse", "- Critical Error: (CGame::Init) BeforeInitY3DEngine return false.\n", 1},
        {"exit", "- Log: Freed at exit, 0 left\n", 0},
    };
    // The cases share one log file, so they run one after another, and each log is read once its
    // process has ended.
    for (const Case& c : cases) {
        // The filter limits the child to GameChild.Run; without it the child would run this test
        // too and start children of its own.
        std::string cmd = std::string("framework_game_tests --gtest_filter=GameChild.Run "
                                      "--game-child=") + c.name;
        STARTUPINFO si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        // The program comes from exe, so the first word of the command line is just a name. The
        // command is passed through data() because CreateProcess takes a writable buffer.
        ASSERT_TRUE(CreateProcess(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &si, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        // 99 is none of the codes the child exits with, so a failed query can't look like a
        // result.
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(code, c.code) << c.name;
        std::string log = ReadText(logPath);
        // Checked first because the subtraction below is unsigned and would wrap around for a log
        // shorter than the expected line.
        ASSERT_GE(log.size(), c.lastLine.size()) << c.name;
        EXPECT_EQ(log.substr(log.size() - c.lastLine.size()), c.lastLine) << c.name;
        EXPECT_EQ(log.find("Init returned"), std::string::npos) << c.name;
    }
}
