// The common game layer: its managers, the layout scale, the package path, the message ring
// and the DirectX test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cmake/tests/ExitGuard.h"
#include "base/tests/TestUtil.h"
#include "framework/CCommonGame.h"
#include "framework/CDecalObject.h"
#include "framework/CGFXMan.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CSoundMan.h"
#include "framework/CStringMan.h"
#include "framework/GameUtil.h"
#include "framework/CMsgQueue.h"
#include "framework/CWinInput.h"
#include "framework/CWorld.h"
#include "framework/MWndManager.h"
#include "framework/tests/AppTestUtil.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DGFXMan.h"
#include "ui/YInput.h"

namespace {

// A game in a window of the size the test asks for.
class SizedGame : public CCommonGame {
public:
    SizedGame(int width, int height) : m_nWantWidth(width), m_nWantHeight(height) {}
    bool BeforeInitY3DEngine() override
    {
        if (!CCommonGame::BeforeInitY3DEngine())
            return false;
        // Set after the base call, so that these values win over whatever the base chose.
        m_bWindowed = true;
        m_nWidth = m_nWantWidth;
        m_nHeight = m_nWantHeight;
        return true;
    }
    int m_nWantWidth;
    int m_nWantHeight;
};

// Sets up the process-wide state a game needs to start without a picture: a replaced gamma
// backend, no wait for the vertical sync and the run mode without rendering. TearDown undoes the
// gamma backend and the run mode.
class CommonGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGammaBackendForTesting(UnchangedGamma());
        SrD3DSetVSync(false);
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    }
    void TearDown() override
    {
        MSG msg;
        // Empties the thread's message queue, for messages left by one game, a quit message among
        // them, would otherwise be pumped by the game of the next test.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_Y3DRunMode = -1;
        SetGammaBackendForTesting(nullptr);
    }
    static void Finish(CCommonGame& game)
    {
        // The window goes before Release, while the game still has its objects; it may be gone
        // already, hence the check.
        if (IsWindow(game.m_hWnd))
            DestroyWindow(game.m_hWnd);
        game.Release();
    }
};

} // namespace

TEST_F(CommonGameTest, ManagersScaleAndPackagePath)
{
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    // The module directory comes with backslashes, while the package is written under a path with
    // forward slashes. Both end in a separator, so a file name can be appended directly.
    std::string linuxDir = dir;
    for (char& c : linuxDir)
        if (c == '\\')
            c = '/';
    MakePackage(linuxDir + "CommonGame.pck", {{"Sounds\\x.wav", "RIFF"}});

    struct Case {
        int width, height;
        const char* package;
        float scaleX, scaleY;
    } cases[] = {
        {800, 600, nullptr, 1.0f, 1.0f},
        {1024, 768, "CommonGame.pck", 1.28f, 1.28f},
    };
    // The scale is the window size over the 800x600 layout: 1024 / 800 and 768 / 600 both give
    // 1.28.
    for (const Case& c : cases) {
        SizedGame game(c.width, c.height);
        GameInitParams params = {nullptr, "CommonGame.log", nullptr, 0, c.package, 101};
        ASSERT_TRUE(game.Init(&params));
        EXPECT_FLOAT_EQ(game.m_fScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(game.m_fScaleY, c.scaleY);
        EXPECT_FLOAT_EQ(game.m_pImageMan->m_fScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(game.m_pImageMan->m_fScaleY, c.scaleY);
        ASSERT_NE(game.m_pMsgInput, nullptr);
        EXPECT_STREQ(game.m_pMsgInput->m_szName, "Msg input");
        ASSERT_NE(game.m_pSoundMan, nullptr);
        EXPECT_EQ(game.m_pSoundMan->m_pSoundEngine, game.m_pY3DEngine->GetSoundEngine());
        ASSERT_NE(game.m_pStringMan, nullptr);
        ASSERT_NE(game.m_pGFXMan, nullptr);
        EXPECT_EQ(game.m_pGFXMan->m_pGFXMan, game.m_pY3DEngine->m_pY3DGFXMan);
        ASSERT_NE(game.m_pWndManager, nullptr);
        // Without a package the path must stay empty; with one it is the name put behind the
        // module directory, and the window manager has to hold the same path.
        std::string wantPath = c.package ? std::string(dir) + c.package : "";
        EXPECT_EQ(game.m_szPackagePath, wantPath);
        EXPECT_EQ(game.m_pWndManager->m_szPackagePath, wantPath);
        EXPECT_FALSE(game.m_pY3DEngine->m_bShowFPS);
        std::string log = ReadText(std::string(dir) + "CommonGame.log");
        EXPECT_NE(log.find("- Log: (CCommonGame::BeforeInitY3DEngine) Check DirectX version..."),
                  std::string::npos);
        Finish(game);
        // Release must also clear the pointers to the managers, not just free them.
        EXPECT_EQ(game.m_pMsgInput, nullptr);
        EXPECT_EQ(game.m_pWndManager, nullptr);
        EXPECT_EQ(game.m_pGFXMan, nullptr);
    }
}

TEST_F(CommonGameTest, PumpedMessagesFillTheRingUntilItIsFull)
{
    SizedGame game(800, 600);
    GameInitParams params = {nullptr, "CommonGame.log", nullptr, 0, nullptr, 0};
    ASSERT_TRUE(game.Init(&params));
    MSG drop;
    // Emptied once for what Init left, then again after a pump has brought in the messages still
    // waiting from the window's creation. A leftover would take up a place and change the count
    // below.
    while (game.m_pMsgInput->Get(&drop, true)) {
    }
    ASSERT_TRUE(game.PumpMessages());
    while (game.m_pMsgInput->Get(&drop, true)) {
    }
    for (int i = 0; i < 512; ++i)
        PostMessage(game.m_hWnd, WM_USER, (WPARAM)i, 0);
    ASSERT_TRUE(game.PumpMessages());
    MSG m;
    int held = 0;
    WPARAM last = 0;
    while (game.m_pMsgInput->Get(&m, true)) {
        if (m.message == WM_USER) {
            // The numbers must come out in the order they were posted, without a gap.
            EXPECT_EQ(m.wParam, (WPARAM)held);
            last = m.wParam;
            ++held;
        }
    }
    // Messages 0 to 510 are kept and 511 is lost, so a full ring turns away the newest message and
    // does not overwrite the oldest.
    EXPECT_EQ(held, 511) << "the 512th message is dropped";
    EXPECT_EQ(last, (WPARAM)510);
    Finish(game);
}

namespace {

bool NoDirectX()
{
    return false;
}

// Takes the place of the message box, which would wait for a click. It logs its arguments and
// whether the game's window exists at that moment, so the parent process can check both from the
// log file.
int RecordingBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    g_GameLog.Log(GAMELOG_LOG, nullptr, "box window=%d owner=%d type=%u caption=%s text=%s",
                  g_pGame && g_pGame->m_hWnd ? 1 : 0, owner ? 1 : 0, type, caption, text);
    return IDOK;
}

// Returns the text after the switch, or null when the process was started without it.
const char* ChildCase()
{
    const char* at = strstr(GetCommandLine(), "--common-child=");
    return at ? at + strlen("--common-child=") : nullptr;
}

} // namespace

TEST(CommonGameChild, Run)
{
    // In an ordinary run of all tests this one must not go on, since it ends the process.
    if (!ChildCase())
        GTEST_SKIP() << "runs only as the child of CommonGameDirectX";
    AllowExitInsideThisTest();
    SetGammaBackendForTesting(UnchangedGamma());
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    SizedGame game(800, 600);
    game.m_pfnCheckDirectX = NoDirectX;
    game.m_pfnMessageBox = RecordingBox;
    GameInitParams params = {nullptr, "CommonChild.log", nullptr, 0, nullptr, 0};
    bool ok = game.Init(&params);
    g_GameLog.Log(GAMELOG_LOG, nullptr, "Init returned %d", ok ? 1 : 0);
    g_GameLog.Close();
    // Reached only if Init comes back. The parent then sees exit code 3 instead of 1, and a line
    // "Init returned" in the log that it does not expect.
    exit(3);
}

TEST(CommonGameDirectX, AMissingDirectXShowsTheNoticeAndEndsTheProcess)
{
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileName(nullptr, exe, sizeof(exe)), 0u);
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    // CreateProcess may write to the command line, so it is kept in a string that can be changed.
    // The first word merely fills the place of the program name, as the file to run is passed
    // separately.
    std::string cmd = "framework_game_tests --gtest_filter=CommonGameChild.Run --common-child=1";
    STARTUPINFO si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &pi));
    // A child that hangs fails the test after 60 seconds instead of blocking the run.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // A start value that differs from the expected 1, so a failed query cannot pass for it.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 1u);
    // The log is compared as a whole. "window=0" shows that the notice comes before the game
    // window is created, and the last line that Init stops there.
    std::string want =
            "- Log: (CCommonGame::BeforeInitY3DEngine) Check DirectX version...\n"
            "- Log: box window=0 owner=0 type=0 caption=Notice text=This game needs Microsoft "
            "DirectX 8.1, you can downoad it from http://www.microsoft.com/directx, \n"
            "please contact your game vendor if any difficulty.\n"
            "- Critical Error: (CGame::Init) BeforeInitY3DEngine return false.\n";
    EXPECT_EQ(ReadText(std::string(dir) + "CommonChild.log"), want);
}

namespace {

// A game on the scripted clock for the world and the decal objects.
class ClockedGameTest : public CommonGameTest {
protected:
    void SetUp() override
    {
        CommonGameTest::SetUp();
        // The clock is replaced before Init, so that the game's timers start from the scripted
        // time.
        InstallScriptedClock();
        GameInitParams params = {nullptr, "CommonGame.log", nullptr, 0, nullptr, 0};
        ASSERT_TRUE(m_game.Init(&params));
        // Stays false if Init failed, and TearDown then skips a game that did not start.
        m_bStarted = true;
    }
    void TearDown() override
    {
        if (m_bStarted)
            Finish(m_game);
        RemoveScriptedClock();
        CommonGameTest::TearDown();
    }
    SizedGame m_game{800, 600};
    bool m_bStarted = false;
};

} // namespace

TEST_F(ClockedGameTest, TheWorldsPeriodElapsesEveryQuarterSecondOfGameTime)
{
    CCommonWorld world;
    ASSERT_TRUE(world.Init(&m_game));
    world.m_pInput->m_bKeyboard = false;
    world.m_pInput->m_bMouse = false;
    std::string flags;
    for (int i = 0; i < 9; ++i) {
        // Steps of 100 ms pass the 250 ms mark at the third tick. Counting starts again from that
        // tick, not from the mark: the next hits are at 600 and 900 ms, whereas a fixed grid would
        // already hit at 500.
        g_nScriptedMs += 100;
        if (i == 4) {
            // Paused time does not count.
            m_game.Pause(true);
            // Falls in the middle of the second period. If these 5000 ms counted, the fifth tick
            // would be flagged.
            g_nScriptedMs += 5000;
            m_game.Pause(false);
        }
        ASSERT_TRUE(world.Tick());
        flags += world.m_bPeriodElapsed ? 'x' : '.';
    }
    EXPECT_EQ(flags, "..x..x..x");
    ASSERT_TRUE(world.Release());
}

TEST_F(ClockedGameTest, DecalObjectsMoveAndDieAfterTheirLife)
{
    struct Case {
        int life;
        int ticks;  // 100 ms apart
        bool dead;
    } cases[] = {{0, 50, false}, {500, 4, false}, {500, 5, true}};
    // A life of 0 means no end: 50 ticks are 5 seconds and the object still lives. With a life of
    // 500 it lives at 400 ms and is dead at exactly 500, and the 3000 ms of pause after StartLife
    // do not count.
    for (const Case& c : cases) {
        CDecalObject* decal = new CDecalObject(7);
        ASSERT_TRUE(decal->Init(&m_game, nullptr, 0, c.life));
        decal->StartLife();
        m_game.Pause(true);
        g_nScriptedMs += 3000;
        m_game.Pause(false);
        for (int i = 0; i < c.ticks; ++i) {
            g_nScriptedMs += 100;
            decal->Tick();
        }
        EXPECT_EQ(decal->m_bDead, c.dead) << c.life << "/" << c.ticks;
        // Dying merely sets m_bDead; the object stays allocated, and its owner has to release and
        // delete it.
        decal->Release();
        delete decal;
    }

    CDecalObject moving(8);
    ASSERT_TRUE(moving.Init(&m_game, nullptr, 0, 0));
    Y3DVector3 velocity(10, 0, 0);
    moving.SetVelocity(&velocity);
    m_game.m_nFrameTime = 33;
    // The velocity is per second: 10 * 33 ms is 0.33. Tick has to pass the new position on to the
    // decal that is drawn as well.
    moving.Tick();
    EXPECT_NEAR(moving.m_vPosition.x, 0.33f, 1e-5);
    EXPECT_NEAR(moving.m_Decal.m_vPosition.x, 0.33f, 1e-5);
    moving.Release();
    EXPECT_EQ(moving.m_pGame, nullptr);
}

TEST_F(ClockedGameTest, EffectAndStringManagersReachTheEngines)
{
    EXPECT_EQ(m_game.m_pStringMan->m_pDevice, m_game.m_pY3DDevice);
    CStringMan strings;
    EXPECT_FALSE(strings.Init(nullptr));

    // An engine that does not make its effect manager yet gets the test's own.
    Y3DGFXMan own;
    Y3DEngine* engine = m_game.m_pY3DEngine;
    bool ownManager = engine->m_pY3DGFXMan == nullptr;
    if (ownManager) {
        ASSERT_TRUE(own.Init(m_game.m_pY3DDevice));
        engine->m_pY3DGFXMan = &own;
        // The game's own effect manager is initialised again, now that the engine has a manager
        // for it to use.
        ASSERT_TRUE(m_game.m_pGFXMan->Init(engine));
    }
    // Without rendering every effect loads empty; one handed back is handed out again.
    Y3DGraphicsFX* fx = m_game.m_pGFXMan->CreateGFXFromFile("Tracer.gfx");
    ASSERT_NE(fx, nullptr);
    m_game.m_pGFXMan->ReleaseGFX(fx);
    // The effect handed back is kept in the cache, so the next request for the same file returns
    // the same pointer.
    EXPECT_EQ(engine->m_pY3DGFXMan->GetCachedCount(), 1);
    EXPECT_EQ(m_game.m_pGFXMan->CreateGFXFromFile("Tracer.gfx"), fx);
    m_game.m_pGFXMan->ReleaseGFX(fx);
    m_game.m_pGFXMan->ReleaseGFX(nullptr);
    if (ownManager) {
        m_game.m_pGFXMan->Release();
        own.Release();
        // The engine outlives the local manager, so its pointer has to be cleared before the test
        // returns.
        engine->m_pY3DGFXMan = nullptr;
    }

    CGFXMan effects;
    EXPECT_FALSE(effects.Init(nullptr));
    // Without a successful Init a request yields null instead of reaching for an engine.
    EXPECT_EQ(effects.CreateGFXFromFile("missing.gfx"), nullptr);
    effects.Release();
}
