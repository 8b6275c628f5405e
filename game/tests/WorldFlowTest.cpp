// The world's level flow driven by game messages, and the level scene's phases, on a scripted
// clock in the no-render mode with a test package of the rules and the scene list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/CGameLog.h"
#include "framework/CMsgQueue.h"
#include "framework/CNameDlg.h"
#include "framework/CSceneConfig.h"
#include "framework/CScoreBoard.h"
#include "framework/GameUtil.h"
#include "framework/CScoreRecorder.h"
#include "framework/CWinInput.h"
#include "framework/MWindow.h"
#include "base/YFile.h"
#include "base/tests/TestUtil.h"
#include "framework/tests/AppTestUtil.h"
#include "game/CSRBullet.h"
#include "game/CSRGame.h"
#include "game/tests/GameTestUtil.h"
#include "game/tests/SceneTestUtil.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "game/GameObjects.h"
#include "game/GameStartup.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "framework/MWndManager.h"
#include "ui/YEdit.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DWorld.h"
#include "scene/tests/EspTestUtil.h"

namespace {

KeptGamma g_gamma;

// The pointer as the polled input reads and moves it.
POINT g_pointer;
int g_pointerMoves;
BOOL FakeGetCursorPos(POINT* point)
{
    *point = g_pointer;
    return TRUE;
}
BOOL FakeSetCursorPos(int x, int y)
{
    g_pointer = {x, y};
    g_pointerMoves++;
    return TRUE;
}

// A world whose dialogs answer from a script: each slot's results in order, then cancel. The
// world's own dialog path runs first; its window manager has no dialogs, so it answers only
// where the world refuses one.
class ScriptedWorld : public CSRWorld {
public:
    int DoModalDialog(int slot, void* data) override
    {
        // As the dialog is about to start, before it has taken its data.
        if (slot == m_nCloseBefore)
            Close();
        int own = CSRWorld::DoModalDialog(slot, data);
        if (own != MODAL_RUNNING) {
            m_Refused.push_back(slot);
            return own;
        }
        m_Dialogs.push_back(slot);
        // A name dialog of the test's gets the name typed into its box.
        MWndManager* manager = m_pGame ? m_pGame->m_pWndManager : nullptr;
        MWindow* nameDlg = manager ? manager->m_Slots[DLG_INPUT_NAME].pWindow : nullptr;
        if (slot == DLG_INPUT_NAME && nameDlg)
            static_cast<CNameDlg*>(nameDlg)->SetName(m_Name.c_str());
        if (slot == m_nCloseAt) {
            Close();
            return MODAL_CLOSED;
        }
        if (slot == DLG_INPUT_NAME && data) {
            NameDlgData* name = (NameDlgData*)data;
            m_NameOffered = name->pName;
            snprintf(name->pName, (size_t)name->nSize, "%s", m_Name.c_str());
        }
        if (slot == DLG_SCORE_BOARD && data)
            m_Board = *(const ScoreBoardData*)data;
        std::deque<int>& results = m_Results[slot];
        if (results.empty())
            return MODAL_CANCELLED;
        int result = results.front();
        results.pop_front();
        return result;
    }
    // The close box: the game's close hook, then the window goes.
    void Close()
    {
        SaveScoreOnClose();
        SendMessage(m_pGame->m_hWnd, WM_CLOSE, 0, 0);
    }
    // Drains the queue once, as the world's Tick does, without the scene's tick.
    bool Drain()
    {
        GameMsgRecord record;
        while (m_pQueue->Pop(&record)) {
            m_Handled.push_back(record.id);
            if (!ProcessMessage(&record))
                return false;
        }
        return true;
    }
    std::map<int, std::deque<int>> m_Results;
    std::vector<int> m_Dialogs;
    std::vector<int> m_Refused;
    std::vector<int> m_Handled;
    int m_nCloseAt = -1;
    int m_nCloseBefore = -1;
    std::string m_Name = "Tester";
    std::string m_NameOffered;
    ScoreBoardData m_Board = {};
};

// The rules: keyword index and value.
std::string RulesText(const std::vector<std::pair<int, int>>& values)
{
    std::string text;
    for (const auto& v : values)
        text += std::string(CSRAI::GetKeyword(v.first)) + " " + std::to_string(v.second) + "\n";
    return text;
}

std::string SceneList()
{
    std::string text;
    for (const char* name : {"Scene_0", "Scene_1", "Scene_2", "Scene_Bonus"})
        text += std::string(name) + "\n{\n" SCENE_KEY_AMBIENT " 90 90 100\n}\n";
    return text;
}

// The window descriptions of the game's twelve dialogs, loose files in the current folder as
// in the program folder: one text that holds every window's section and every button and edit
// box any of them asks for.
void WriteDialogFiles()
{
    std::string ini = "[winrect]\nleft=0\ntop=0\nright=320\nbottom=240\n"
                      "[item]\nleft=0\ntop=0\nright=40\nbottom=20\n";
    for (const char* window : {"mainwnd", "optionwnd", "scoreboard", "inputname", "statisticwnd",
                               "helpwnd", "winwnd", "aboutwnd", "jumpscenewnd", "passwnd",
                               "redownd", "losewnd"})
        ini += std::string("[") + window + "]\nrect=winrect\nimage=dialog.bmp\n";
    for (const char* button : {"newgame", "continue", "topscore", "about", "help", "exit",
                               "resume", "okbtn", "uparrow", "downarrow"})
        ini += std::string("[") + button +
               "]\nimage=buttons.bmp\nrect=item\nimagerect=item\nnormal=item\n"
               "disibled=item\npushed=item\nhover=item\nfocused=item\n";
    ini += "[name_edit]\nrect=item\ntext=\nmaxchars=8\nmaskchar= \n";
    for (const char* file : {"mainmenu", "optiondlg", "scoreboard", "inputname", "statisticdlg",
                             "helpdlg", "windlg", "aboutdlg", "jumpscenedlg", "passscenedlg",
                             "redoscenedlg", "losedlg"})
        WriteFile(std::string("ini/") + file + ".ini", ini);
}

class WorldFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGammaBackendForTesting(&g_gamma);
        SrD3DSetVSync(false);
        InstallScriptedClock();
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
        ParseCommandLine("fullscreen:0 rendersize:320x240");
        char folder[MAX_PATH];
        ASSERT_TRUE(GetModuleDirectory(folder, sizeof(folder)));
        m_folder = folder;
        m_scenes = SceneList();
        DeleteFile((m_folder + "Records.dat").c_str());
        // 3 levels, 2 lives, a bonus level after every second level, 5 bonus transports.
        SetRules({{0, 3}, {1, 2}, {2, 2}, {3, 5}, {4, 2000}, {5, 1000}, {9, 4}, {11, 20}});
    }
    void TearDown() override
    {
        if (m_bWorld)
            m_world.Release();
        if (m_bGame) {
            if (IsWindow(m_game.m_hWnd))
                DestroyWindow(m_game.m_hWnd);
            m_game.Release();
        }
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_Y3DRunMode = -1;
        RemoveScriptedClock();
        SetGammaBackendForTesting(nullptr);
    }
    void SetRules(const std::vector<std::pair<int, int>>& values) { m_rules = RulesText(values); }
    // More entries of the test package.
    std::vector<PackFile> m_extraFiles;
    // The test package holds the rules and the scene list.
    void WritePackage()
    {
        std::string linuxFolder = m_folder;
        for (char& c : linuxFolder)
            if (c == '\\')
                c = '/';
        // The gun post's four models, empty.
        const std::string gun = "MODEL: gun\n{\nCHILDFRAME: 0\nCHILDMODEL: 0\nACTIONS: 0\n"
                                "GROUPACTIONS: 0\n}\n";
        std::vector<PackFile> files = {{"AI\\AI.txt", m_rules},
                     {"Models\\Scenes\\Scenes.txt", m_scenes},
                     {"Models\\\xC6\xD5\xCD\xA8\xC5\xDA.mod", gun},
                     {"Models\\\xCB\xD9\xC9\xE4\xC5\xDA.mod", gun},
                     {"Models\\\xC5\xDA\xCC\xA8.mod", gun},
                     {"Models\\\xC5\xDA\xCC\xA8\xB5\xD7\xD7\xF9.mod", gun}};
        files.insert(files.end(), m_extraFiles.begin(), m_extraFiles.end());
        MakePackage(linuxFolder + "WorldFlow.pck", files);
    }
    void Start()
    {
        WritePackage();
        GameInitParams params = {nullptr, "WorldFlow.log", "World test", 0, "WorldFlow.pck", 0};
        ASSERT_TRUE(m_game.Init(&params));
        m_bGame = true;
        m_logPath = m_folder + "WorldFlow.log";
        ASSERT_TRUE(m_world.Init(&m_game));
        m_bWorld = true;
        ASSERT_EQ(m_world.m_AI.m_Params.nLevelCount, 3);
        ASSERT_EQ(m_world.m_AI.m_Params.nLives, 2);
        ASSERT_EQ(m_world.m_AI.m_Params.nBonusSpacing, 2);
    }
    // The world's queue gets the message, then is drained.
    void Send(int id, int p1 = 0, int p2 = 0)
    {
        m_world.PostMessage(id, p1, p2);
        ASSERT_TRUE(m_world.Drain());
    }
    // The queue emptied; the level ends it held (1 won, 0 lost).
    std::vector<int> PopLevelEnds()
    {
        GameMsgRecord record;
        std::vector<int> ends;
        while (m_world.m_pQueue->Pop(&record))
            if (record.id == GM_LEVEL_END)
                ends.push_back(record.param1);
        return ends;
    }
    bool Logged(const char* text)
    {
        return ReadText(m_logPath).find(text) != std::string::npos;
    }

    std::string m_folder;
    std::string m_rules;
    std::string m_scenes;
    std::string m_logPath;
    BareGame m_game;
    ScriptedWorld m_world;
    bool m_bGame = false;
    bool m_bWorld = false;
};

TEST_F(WorldFlowTest, NewGameLostLivesGameOverNameAndTable)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME, MODAL_CANCELLED};
    m_world.Start();
    ASSERT_TRUE(m_world.Drain());
    EXPECT_EQ(m_world.m_nState, WORLD_PLAYING);
    EXPECT_EQ(m_world.m_nLevel, 0);
    EXPECT_EQ(m_world.m_bBonus, 0);
    EXPECT_EQ(m_world.m_pPlayer->m_nLives, 2);
    EXPECT_EQ(m_world.m_pScene->m_nPhase, SCENE_INTRO);
    EXPECT_EQ(m_world.m_pPlayer->m_nAmmo, -1);

    Send(GM_ADD_SCORE, 500);
    Send(GM_ADD_SCORE, -200);
    EXPECT_EQ(m_world.m_pPlayer->m_nScore, 300);
    Send(GM_ENABLE_FIRE, 1);
    Send(GM_LEVEL_END, 0);
    EXPECT_FALSE(m_world.m_pPlayer->m_bFireEnabled);
    EXPECT_EQ(m_world.m_pPlayer->m_nLives, 1);
    EXPECT_EQ(m_world.m_nLevel, 0) << "the same level again";
    EXPECT_EQ(m_world.m_Dialogs.back(), DLG_REDO);
    EXPECT_EQ(m_world.m_pPlayer->m_nGun, GUN_RAPID);

    Send(GM_LEVEL_END, 0);
    EXPECT_EQ(m_world.m_pPlayer->m_nLives, 0);
    const std::vector<int> tail = {DLG_LOSE, DLG_INPUT_NAME, DLG_SCORE_BOARD, DLG_MAIN_MENU};
    ASSERT_GE(m_world.m_Dialogs.size(), tail.size());
    EXPECT_EQ(std::vector<int>(m_world.m_Dialogs.end() - 4, m_world.m_Dialogs.end()), tail);
    EXPECT_EQ(m_world.m_NameOffered, "Player");
    EXPECT_EQ(m_world.m_Board.pRecorder, &m_world.m_ScoreRecorder);
    EXPECT_EQ(m_world.m_Board.nHighlightRow, 0) << "the new score's row stands out";
    EXPECT_EQ(m_world.m_nState, WORLD_MAIN_MENU);
    EXPECT_EQ(m_world.m_pScene->m_nPhase, SCENE_IDLE) << "leaving play unloads the scene";

    CScoreRecorder saved;
    ASSERT_TRUE(saved.Load((m_folder + "Records.dat").c_str()));
    EXPECT_STREQ(saved.GetName(0), "Tester");
    EXPECT_EQ(saved.GetScore(0), 300);
    EXPECT_EQ(saved.m_nUserDataSize, 4);
    saved.Release();

    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_EXIT};
    m_world.PostMessage(GM_MAIN_MENU, 0, 0);
    EXPECT_FALSE(m_world.Drain()) << "exit in the main menu ends the loop";
}

TEST_F(WorldFlowTest, BonusLevelsWinAndTheHighestLevel)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.Start();
    ASSERT_TRUE(m_world.Drain());
    struct Step {
        int won;
        int level;
        int bonus;
        int highest;
    };
    // Spacing 2: level 1 passed is followed by a bonus level, a bonus level keeps the number,
    // a lost bonus level continues with the normal level.
    const Step steps[] = {
        {1, 1, 0, 1}, {1, 2, 1, 2}, {0, 2, 0, 2}, {1, 3, 1, 2},
    };
    for (const Step& s : steps) {
        Send(GM_LEVEL_END, s.won);
        if (s.level >= 3)
            break;
        EXPECT_EQ(m_world.m_nLevel, s.level);
        EXPECT_EQ(m_world.m_bBonus, s.bonus);
        EXPECT_EQ(m_world.m_nHighestLevel, s.highest);
        EXPECT_EQ(m_world.m_pScene->m_nPhase, SCENE_INTRO);
        EXPECT_EQ((int)m_world.m_pScene->m_Level.bBonus, s.bonus);
    }
    EXPECT_EQ(m_world.m_nHighestLevel, 2) << "winning the game does not raise it";
    EXPECT_EQ(m_world.m_nState, WORLD_MAIN_MENU);
    const std::vector<int> tail = {DLG_PASS, DLG_WIN};
    bool found = false;
    for (size_t i = 0; i + 1 < m_world.m_Dialogs.size(); ++i)
        found |= m_world.m_Dialogs[i] == DLG_PASS && m_world.m_Dialogs[i + 1] == DLG_WIN;
    EXPECT_TRUE(found);

    // The highest level is stored and read back as the chosen level of "continue".
    // The gun post's four models leave the engine's list with the world and come back once.
    YLinkedList& engineModels = m_game.m_pY3DEngine->m_ModelList;
    const int withGuns = engineModels.GetCount();
    ASSERT_GE(withGuns, 4);
    m_world.Release();
    m_bWorld = false;
    EXPECT_EQ(engineModels.GetCount(), withGuns - 4);
    ScriptedWorld again;
    ASSERT_TRUE(again.Init(&m_game));
    EXPECT_EQ(engineModels.GetCount(), withGuns);
    EXPECT_EQ(again.m_nHighestLevel, 2);
    again.m_Results[DLG_MAIN_MENU] = {MAINMENU_CONTINUE};
    again.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(again.Drain());
    EXPECT_EQ(again.m_nLevel, 0) << "without the main menu's window the chosen level is 0";
    again.Release();
}

TEST_F(WorldFlowTest, LevelsOutsideTheRulesAreClamped)
{
    // A stored level beyond the rules and a first level of 0 or 999 stay within the script.
    CScoreRecorder table;
    ASSERT_TRUE(table.Init(10, SCORE_RECORD_SIZE, "Player"));
    int32_t highest = 40;
    ASSERT_TRUE(table.Save((m_folder + "Records.dat").c_str(), &highest, 4));
    table.Release();
    Start();
    EXPECT_EQ(m_world.ReachedLevel(), 2);
    EXPECT_EQ(m_world.m_nHighestLevel, 40) << "what was stored is kept";

    for (int first : {0, 999}) {
        ParseCommandLine(("fullscreen:0 firstscene:" + std::to_string(first)).c_str());
        m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
        m_world.EnterState(WORLD_MAIN_MENU);
        ASSERT_TRUE(m_world.Drain());
        EXPECT_EQ(m_world.m_nLevel, first == 0 ? 0 : 2) << first;
        EXPECT_EQ(m_world.m_pScene->m_nPhase, SCENE_INTRO) << first;
    }
    EXPECT_FALSE(Logged("Failed to load scene"));

    // A level won and a save in a package of fewer levels do not lower the saved progress.
    Send(GM_LEVEL_END, 1);
    m_world.SaveScoreRecord(false);
    CScoreRecorder saved;
    ASSERT_TRUE(saved.Load((m_folder + "Records.dat").c_str()));
    ASSERT_EQ(saved.m_nUserDataSize, 4);
    int32_t stored = 0;
    memcpy(&stored, saved.m_pUserData, 4);
    EXPECT_EQ(stored, 40);
    saved.Release();
}

TEST_F(WorldFlowTest, UserDataOfAnotherSizeIsNotTheHighestLevel)
{
    CScoreRecorder table;
    ASSERT_TRUE(table.Init(10, SCORE_RECORD_SIZE, "Player"));
    const char bytes[2] = {1, 0};
    ASSERT_TRUE(table.Save((m_folder + "Records.dat").c_str(), bytes, 2));
    table.Release();
    Start();
    EXPECT_EQ(m_world.m_nHighestLevel, 0);
}

TEST_F(WorldFlowTest, EscapeOptionDialogAndScoreNeverBelowZero)
{
    Start();
    Send(GM_KEY_ESCAPE);
    EXPECT_TRUE(m_world.m_Dialogs.empty()) << "no option dialog outside play";
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    Send(GM_ADD_SCORE, 100);
    Send(GM_ADD_SCORE, -400);
    EXPECT_EQ(m_world.m_pPlayer->m_nScore, 0);

    m_world.m_Dialogs.clear();
    Send(GM_KEY_ESCAPE);
    EXPECT_EQ(m_world.m_Dialogs, std::vector<int>{DLG_OPTION}) << "resume: nothing more";
    EXPECT_FALSE(m_game.m_bPaused) << "the pause ends with the dialog";
    EXPECT_EQ(m_world.m_nState, WORLD_PLAYING);

    // A score of 0 does not enter a table whose last score is 0.
    m_world.m_Dialogs.clear();
    m_world.m_Results[DLG_OPTION] = {OPTIONDLG_EXIT};
    Send(GM_KEY_ESCAPE);
    const std::vector<int> want = {DLG_OPTION, DLG_SCORE_BOARD, DLG_MAIN_MENU};
    EXPECT_EQ(m_world.m_Dialogs, want);
    EXPECT_EQ(m_world.m_Board.nHighlightRow, -1);
}

// "New game" in the option dialog saves the score with the board, unloads the building and
// starts again at the first level.
TEST_F(WorldFlowTest, OptionNewGameSavesWithTheBoardUnloadsTheBuildingAndStartsOver)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    Send(GM_LEVEL_END, 1);
    ASSERT_EQ(m_world.m_nLevel, 1);
    Send(GM_ADD_SCORE, 300);
    CSRScene* scene = m_world.m_pScene;
    snprintf(scene->m_szBuildingName, sizeof(scene->m_szBuildingName), "Models\\hall.mox");
    m_world.m_Dialogs.clear();
    m_world.m_Results[DLG_OPTION] = {OPTIONDLG_NEWGAME};
    Send(GM_KEY_ESCAPE);
    const std::vector<int> want = {DLG_OPTION, DLG_INPUT_NAME, DLG_SCORE_BOARD};
    EXPECT_EQ(m_world.m_Dialogs, want);
    EXPECT_STREQ(scene->m_szBuildingName, "") << "the building was unloaded";
    EXPECT_EQ(m_world.m_nState, WORLD_PLAYING);
    EXPECT_EQ(m_world.m_nLevel, 0);
    EXPECT_EQ(m_world.m_pPlayer->m_nScore, 0);
    EXPECT_EQ(scene->m_nPhase, SCENE_INTRO);
    CScoreRecorder saved;
    ASSERT_TRUE(saved.Load((m_folder + "Records.dat").c_str()));
    EXPECT_EQ(saved.GetScore(0), 300);
    saved.Release();
}

// The ground under a point is the top of the collision world's box below it, or 0 where there
// is none.
TEST_F(WorldFlowTest, GroundHeightIsTheCollisionWorldUnderThePoint)
{
    std::vector<uint8_t> image = EspWriteImage(
        BuildData(ParseWorld("cell 4\nbox 0 0 20 5 10 30\nbox 40 0 40 50 120 50\n")));
    m_extraFiles.push_back({"Models\\ground.esp", std::string(image.begin(), image.end())});
    Start();
    CSRScene* scene = m_world.m_pScene;
    Y3DVector3 open(60, 50, -60);
    EXPECT_FLOAT_EQ(scene->GroundHeight(&open), 0.0f) << "no collision world";
    const std::string esp = std::string(GetWorkDir()) + "\\Models\\ground.esp";
    ASSERT_TRUE(scene->m_pWorld->LoadESP(esp.c_str()));
    struct Case {
        Y3DVector3 point;
        float ground;
    };
    const Case cases[] = {
        {Y3DVector3(2, 50, 25), 10.0f},
        {Y3DVector3(2, 5, 25), 10.0f},  // inside the box: its top
        {Y3DVector3(45, 150, 45), 120.0f},
        {Y3DVector3(45, 0, 45), 120.0f},
        {open, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scene->GroundHeight(&c.point), c.ground, 0.05f)
            << c.point.x << " " << c.point.y << " " << c.point.z;
    scene->m_pWorld->LoadESP(nullptr);
}

// Keys already queued when a dialog opens were meant for play: the Escape that opened the
// options, read from the key state, must not close them again as a message.
TEST_F(WorldFlowTest, ADialogDropsTheKeysQueuedBeforeIt)
{
    Start();
    HWND hwnd = m_game.m_hWnd;
    ASSERT_TRUE(::PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0));
    ASSERT_TRUE(::PostMessage(hwnd, WM_CHAR, 0x1B, 0));
    ASSERT_TRUE(::PostMessage(hwnd, WM_KEYUP, VK_ESCAPE, 0));
    ASSERT_TRUE(::PostMessage(hwnd, WM_USER + 7, 0, 0));
    m_world.CSRWorld::DoModalDialog(DLG_OPTION, nullptr);
    MSG msg;
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE))
            << "other messages stay";
}

// The quit comes through the key filter too: the drain hands it on to the main loop.
TEST_F(WorldFlowTest, ADialogsKeyDrainKeepsTheQuit)
{
    Start();
    ASSERT_TRUE(::PostMessage(m_game.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0));
    ::PostQuitMessage(5);
    m_world.CSRWorld::DoModalDialog(DLG_OPTION, nullptr);
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "once";
}

TEST_F(WorldFlowTest, AFailedSceneLeavesAnIdleScene)
{
    m_scenes = "Scene_9\n{\n}\n";
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    EXPECT_TRUE(Logged("Failed to load scene 0"));
    EXPECT_EQ(m_world.m_nState, WORLD_PLAYING);
    EXPECT_EQ(m_world.m_pScene->m_nPhase, SCENE_IDLE);
}

// A won level whose next scene fails to load: the level after it is reached, and a close in the
// idle scene that is left reaches no further.
TEST_F(WorldFlowTest, ACloseAfterTheNextSceneFailedReachesNoFurther)
{
    m_scenes = "Scene_0\n{\n" SCENE_KEY_AMBIENT " 90 90 100\n}\n";
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    CSRScene* scene = m_world.m_pScene;
    scene->m_nPhase = SCENE_PLAYING;
    scene->m_nEnemyDestroyed = scene->m_Level.nMustDestroy;
    scene->Tick();
    g_nScriptedMs += SCENE_ENDING_MS;
    scene->Tick();
    ASSERT_TRUE(m_world.Drain());
    EXPECT_TRUE(Logged("Failed to load scene 1"));
    ASSERT_EQ(scene->m_nPhase, SCENE_IDLE);
    EXPECT_EQ(m_world.m_nHighestLevel, 1);
    m_world.SaveScoreOnClose();
    CScoreRecorder saved;
    ASSERT_TRUE(saved.Load((m_folder + "Records.dat").c_str()));
    ASSERT_EQ(saved.m_nUserDataSize, 4);
    int32_t highest = -1;
    memcpy(&highest, saved.m_pUserData, 4);
    EXPECT_EQ(highest, 1);
    saved.Release();
}

// The scene's phases on the scripted clock: intro, ready with the fire switched on from
// 1000 ms, playing until the goal, ending, then the level's end.
TEST_F(WorldFlowTest, ScenePhasesOnTheClock)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    CSRScene* scene = m_world.m_pScene;
    ASSERT_EQ(scene->m_nPhase, SCENE_INTRO);
    EXPECT_EQ(scene->m_Level.nMustDestroy, 4);

    auto tickAt = [&](int64_t advance) {
        g_nScriptedMs += advance;
        scene->Tick();
        return m_world.Drain();
    };
    ASSERT_TRUE(tickAt(2999));
    EXPECT_EQ(scene->m_nPhase, SCENE_INTRO);
    ASSERT_TRUE(tickAt(1));
    EXPECT_EQ(scene->m_nPhase, SCENE_READY);
    ASSERT_TRUE(tickAt(999));
    EXPECT_FALSE(m_world.m_pPlayer->m_bFireEnabled);
    ASSERT_TRUE(tickAt(1));
    EXPECT_TRUE(m_world.m_pPlayer->m_bFireEnabled);
    ASSERT_TRUE(tickAt(2000));
    EXPECT_EQ(scene->m_nPhase, SCENE_PLAYING);

    m_world.m_pPlayer->m_nScore = 50;
    scene->m_nEnemyDestroyed = 4;
    ASSERT_TRUE(tickAt(10));
    EXPECT_EQ(scene->m_nPhase, SCENE_ENDING);
    EXPECT_EQ(m_world.m_pPlayer->m_nScore, 1050) << "the all-wolves reward";
    EXPECT_EQ(scene->m_nLevelReward, 1000);
    LevelStats stats;
    scene->GetStatistics(&stats);
    EXPECT_EQ(stats.nScore, 1000);
    EXPECT_EQ(stats.nEnemyDestroyed, 4);

    m_world.m_Dialogs.clear();
    ASSERT_TRUE(tickAt(999));
    EXPECT_EQ(scene->m_nPhase, SCENE_ENDING);
    ASSERT_TRUE(tickAt(1));
    EXPECT_EQ(m_world.m_Dialogs.front(), DLG_PASS) << "the level was won";
    EXPECT_EQ(m_world.m_nLevel, 1);
    EXPECT_EQ(scene->m_nPhase, SCENE_INTRO);
}

// A bonus level ends when every transport is gone; its reward is paid only when every one of
// them was destroyed.
TEST_F(WorldFlowTest, BonusLevelEndsWhenAllTransportsAreGoneAndRewardsOnlyAllDestroyed)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    Send(GM_LEVEL_END, 1);
    Send(GM_LEVEL_END, 1);
    CSRScene* scene = m_world.m_pScene;
    ASSERT_TRUE(scene->m_Level.bBonus);
    ASSERT_EQ(scene->m_Level.nBonusTransports, 5);
    ASSERT_EQ(scene->m_Level.nBonusReward, 2000);
    struct Case {
        int gone, destroyed;
        bool ends;
        int reward;
    };
    const Case cases[] = {
        {4, 4, false, 0},
        {5, 5, true, 2000},
        {5, 4, true, 0},
        {5, 0, true, 0},  // every transport escaped
        {6, 6, true, 2000},
    };
    for (const Case& c : cases) {
        scene->m_nPhase = SCENE_PLAYING;
        scene->m_nLevelReward = 0;
        scene->m_nEnemyGone = c.gone;
        scene->m_nEnemyDestroyed = c.destroyed;
        scene->m_nEnemySpawned = 5;  // nothing more to spawn
        m_world.m_pPlayer->m_nScore = 100;
        scene->Tick();
        ASSERT_TRUE(m_world.Drain());
        EXPECT_EQ(scene->m_nPhase, c.ends ? SCENE_ENDING : SCENE_PLAYING) << c.gone;
        EXPECT_EQ(m_world.m_pPlayer->m_nScore, 100 + c.reward) << c.gone << " " << c.destroyed;
        EXPECT_EQ(scene->m_nLevelReward, c.reward) << c.gone << " " << c.destroyed;
        if (!c.ends)
            continue;
        // Its end is a win, whichever transports escaped.
        g_nScriptedMs += SCENE_ENDING_MS;
        scene->Tick();
        EXPECT_EQ(PopLevelEnds(), std::vector<int>{1}) << c.gone << " " << c.destroyed;
    }
}

TEST_F(WorldFlowTest, TooManyLandedWolvesLoseTheLevel)
{
    Start();
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    CSRScene* scene = m_world.m_pScene;
    // The aircraft the level asks for destroyed in its last second count: the level is won.
    for (bool lastSecond : {false, true}) {
        SCOPED_TRACE(lastSecond);
        scene->m_nEnemyDestroyed = 0;
        scene->m_nPhase = SCENE_PLAYING;
        scene->m_nLandedWolves = scene->m_Level.nLandedWolves;
        scene->Tick();
        EXPECT_EQ(scene->m_nPhase, SCENE_ENDING);
        g_nScriptedMs += 500;
        if (lastSecond)
            scene->m_nEnemyDestroyed = scene->m_Level.nMustDestroy;
        scene->Tick();
        g_nScriptedMs += 500;
        scene->Tick();
        EXPECT_EQ(PopLevelEnds(), std::vector<int>{lastSecond ? 1 : 0});
    }
}

// An object of the list that follows a script in its tick.
class ScriptedObject : public CSRPlane {
public:
    ScriptedObject(int type, std::vector<std::string>* trace, const char* name)
        : CSRPlane(type), m_pTrace(trace), m_Name(name)
    {
    }
    bool Tick() override
    {
        m_pTrace->push_back(m_Name);
        if (m_OnTick)
            m_OnTick(this);
        return true;
    }
    std::vector<std::string>* m_pTrace;
    std::string m_Name;
    std::function<void(ScriptedObject*)> m_OnTick;
};

ScriptedObject* Append(CSRScene* scene, int type, std::vector<std::string>* trace,
                       const char* name)
{
    ScriptedObject* object = new ScriptedObject(type, trace, name);
    scene->m_ObjectList.AddTail(object, &object->m_pNode);
    return object;
}

// A tick may append objects (reached in the same pass) and its own object may die (removed
// without losing the walk).
TEST_F(WorldFlowTest, ObjectWalkToleratesAppendsAndRemovals)
{
    Start();
    CSRScene* scene = m_world.m_pScene;
    std::vector<std::string> trace;
    ScriptedObject* a = Append(scene, OBJ_WOLF, &trace, "a");
    ScriptedObject* b = Append(scene, OBJ_TRANSPORT, &trace, "b");
    ScriptedObject* c = Append(scene, OBJ_AIRLINER, &trace, "c");
    a->m_OnTick = [&](ScriptedObject*) {
        if (trace.size() == 1)
            Append(scene, OBJ_HELICOPTER, &trace, "wreck");
    };
    b->m_OnTick = [](ScriptedObject* self) { self->m_bDead = true; };
    c->m_bDropBox = true;
    scene->TickObjects();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c", "wreck"}));
    EXPECT_EQ(scene->m_ObjectList.GetCount(), 3);
    EXPECT_EQ(scene->m_nEnemyGone, 1);
    EXPECT_FALSE(c->m_bDropBox) << "the airliner's box was dropped";

    // Every object dies in one pass.
    trace.clear();
    for (YLinkedListNode* n = scene->m_ObjectList.First(); n != scene->m_ObjectList.End();
         n = n->m_pNext)
        ((ScriptedObject*)n->m_pData)->m_OnTick = [](ScriptedObject* self) {
            self->m_bDead = true;
        };
    scene->TickObjects();
    EXPECT_EQ(trace.size(), 3u);
    EXPECT_EQ(scene->m_ObjectList.GetCount(), 0);
    EXPECT_EQ(scene->m_nEnemyGone, 2) << "the helicopter is gone too";

    // What the last object appends, and what the last bullet adds, is reached in the same pass.
    trace.clear();
    ScriptedObject* alone = Append(scene, OBJ_AIRLINER, &trace, "alone");
    alone->m_OnTick = [&](ScriptedObject*) { Append(scene, OBJ_WOLF, &trace, "box"); };
    Y3DVector3 at(0, 50, 0), still(0, 0, 0);
    struct Added : CSRBullet {
        using CSRBullet::CSRBullet;
        bool Tick() override
        {
            m_bTicked = true;
            return true;
        }
        bool m_bTicked = false;
    };
    Added* blast = new Added(OBJ_BULLET);
    blast->Init(BULLET_CRASH, &at, &still);
    blast->m_pScene = scene;
    struct Appender : CSRBullet {
        using CSRBullet::CSRBullet;
        bool Tick() override
        {
            if (m_pAppend) {
                m_pScene->m_BulletList.AddTail(m_pAppend, &m_pAppend->m_pNode);
                m_pAppend = nullptr;
            }
            m_bDead = true;
            return true;
        }
        CSRBullet* m_pAppend = nullptr;
    };
    Appender* shell = new Appender(OBJ_BULLET);
    shell->Init(BULLET_SHELL, &at, &still);
    shell->m_pScene = scene;
    shell->m_pAppend = blast;
    scene->m_BulletList.AddTail(shell, &shell->m_pNode);
    scene->TickObjects();
    EXPECT_EQ(trace, (std::vector<std::string>{"alone", "box"}));
    EXPECT_TRUE(blast->m_bTicked) << "the blast of the last bullet waits no frame";
    EXPECT_EQ(scene->m_BulletList.GetCount(), 1);
}

TEST_F(WorldFlowTest, ValueQueriesAndTheGlyphSizeWithoutImages)
{
    Start();
    CSRScene* scene = m_world.m_pScene;
    scene->m_Level.nRapidPower = 7;
    scene->m_Level.nExplosivePower = 30;
    scene->m_Level.nPenalty = -400;
    scene->m_Level.nWolfScore = 100;
    scene->m_Level.nAircraftScore = 300;
    scene->m_Level.nHelicopterLife = 60;
    EXPECT_EQ(scene->GetPower(0), 7);
    EXPECT_EQ(scene->GetPower(5), 30);
    EXPECT_EQ(scene->GetPower(4), 1000);
    EXPECT_EQ(scene->GetPower(6), 0);
    EXPECT_EQ(scene->GetScore(OBJ_MAGPIE_PIG), -400);
    EXPECT_EQ(scene->GetScore(OBJ_AIRLINER), -400);
    EXPECT_EQ(scene->GetScore(OBJ_WOLF), 100);
    EXPECT_EQ(scene->GetScore(OBJ_HELICOPTER), 300);
    EXPECT_EQ(scene->GetScore(OBJ_BULLET), 0);
    EXPECT_EQ(scene->GetLife(OBJ_HELICOPTER), 60);
    EXPECT_EQ(scene->GetLife(OBJ_WOLF), 0);

    // No image is loaded in the no-render mode: no glyph size, and drawing does nothing.
    EXPECT_EQ(m_game.m_nGlyphWidth, 0);
    EXPECT_EQ(m_game.m_nGlyphHeight, 0);
    m_game.DrawNumberText(3, "75", 10, 10, 0xFFFFFFFF);
    scene->m_nPhase = SCENE_INTRO;
    EXPECT_TRUE(scene->Render(m_game.m_pViewport));
}

TEST_F(WorldFlowTest, ModelLinesOfTheSceneList)
{
    std::string text = "Scene_0\n{\n";
    for (int i = 0; i < 11; ++i)
        text += "model m" + std::to_string(i) + ".mod trailing\n";
    text += "colour 1 2 3\n}\n";
    m_scenes = text;
    Start();
    CSRScene* scene = m_world.m_pScene;
    EXPECT_FALSE(scene->LoadScene((m_folder + "Models\\Scenes\\Scenes.txt").c_str(), "Scene_0",
                                  nullptr))
        << "the listed models cannot be loaded";
    EXPECT_EQ(scene->m_nOtherModelCount, 10);
    EXPECT_STREQ(scene->m_szOtherModelNames[9], "m9.mod");
    EXPECT_TRUE(Logged("Too many other models !"));
    EXPECT_TRUE(Logged("Unknown keyword colour"));
    EXPECT_TRUE(Logged("Failed to load other models."));
    scene->Unload(false);
    EXPECT_EQ(scene->m_nOtherModelCount, 0);
}

// The window closing during a game keeps the score in the table, without dialogs.
TEST_F(WorldFlowTest, CloseDuringPlaySavesTheScore)
{
    Start();
    m_world.SaveScoreOnClose();
    EXPECT_FALSE(FileExists((m_folder + "Records.dat").c_str())) << "nothing to keep outside play";
    m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
    m_world.EnterState(WORLD_MAIN_MENU);
    ASSERT_TRUE(m_world.Drain());
    Send(GM_ADD_SCORE, 700);
    m_world.m_Dialogs.clear();
    m_world.SaveScoreOnClose();
    EXPECT_TRUE(m_world.m_Dialogs.empty());
    CScoreRecorder saved;
    ASSERT_TRUE(saved.Load((m_folder + "Records.dat").c_str()));
    EXPECT_STREQ(saved.GetName(0), "Player");
    EXPECT_EQ(saved.GetScore(0), 700);
    saved.Release();
}

// A close request inside any dialog ends the flow at once and leaves the score in the table
// exactly once, in the file and in the table in memory: the close hook saves it, and the flow
// that the dialog returns into does not insert it again.
// The table keeps the level just won, also in the level's last second before its end reaches
// the world, never lowers a higher stored level, and holds the name typed in this game's name
// dialog, never one an earlier game left in its box; the HUD behind the dialog keeps the level
// played, and nothing paused resumes. A close in play keeps the last frame's points: the score
// changes still queued and the reward that the level's end would post.
TEST_F(WorldFlowTest, ACloseInsideAnyDialogEndsTheFlowWithTheScoreSavedOnce)
{
    // The rules of SetUp, 300 for an aircraft.
    SetRules({{0, 3}, {1, 2}, {2, 2}, {3, 5}, {4, 2000}, {5, 1000}, {6, 300}, {9, 4}, {11, 20}});
    const int kInPlay = -2;  // the close comes during play, no dialog up
    // Where a level stands when the close comes in play.
    enum LastSecond {
        PLAYING,      // in play, nothing more
        DOWNED,       // the last aircraft it asks for is down; the scene has not seen it yet
        KILLED,       // as DOWNED, shot in this frame: the kill's score is still queued
        ENDING,       // won, in its ending phase
        POSTED,       // won, its end posted and not yet handled by the world
        LOST_ENDING,  // lost, in its ending phase
        LOST_POSTED,  // lost, its end posted and not yet handled by the world
        FALLING,      // a bonus level's last transport shot in this frame, not yet gone
        FLYING,       // as FALLING, one more transport still flying
    };
    const struct {
        const char* what;
        int closeAt;
        std::vector<int> ends = {};   // level ends before the close (1 won, 0 lost)
        bool escape = false;          // the options are opened
        const char* name;             // in the table; null: no score kept
        int highest;                  // the table's highest level; -1: no table written
        int level;                    // the level played when the dialog closed
        int start = 0;                // the level the game starts at
        const char* typed = nullptr;  // typed in this game's name dialog
        int stored = -1;              // the highest level in the table before; -1: no table
        const char* older = nullptr;  // typed in the name dialog of an earlier game of the run
        bool before = false;          // the close comes as the dialog is about to start
        LastSecond last = PLAYING;    // in play when the close or the options come
        int landed = 1;               // wolves landed in play; 0 earns the all-wolves reward
        int score = 700;              // the score kept
        bool bonus = false;           // the level played is a bonus level
        int option = MODAL_CANCELLED; // the options' answer
    } cases[] = {
        {"main menu", DLG_MAIN_MENU, {}, false, nullptr, -1, 0},
        {"options", DLG_OPTION, {}, true, "Player", 0, 0},
        {"pass", DLG_PASS, {1}, false, "Player", 1, 0},
        {"pass of the last level", DLG_PASS, {1}, false, "Player", 0, 2, 2},
        // Levels 1 and 2, the bonus level, level 3: the game is won.
        {"win", DLG_WIN, {1, 1, 1, 1}, false, "Player", 2, 2},
        {"redo", DLG_REDO, {0}, false, "Player", 0, 0},
        {"lose", DLG_LOSE, {0, 0}, false, "Player", 0, 0},
        {"name", DLG_INPUT_NAME, {0, 0}, false, "Player", 0, 0},
        {"name typed", DLG_INPUT_NAME, {0, 0}, false, "Zo\xA8\xA6", 0, 0, 0, "Zo\xA8\xA6"},
        {"name erased", DLG_INPUT_NAME, {0, 0}, false, "Player", 0, 0, 0, ""},
        {"score board", DLG_SCORE_BOARD, {0, 0}, false, "Tester", 0, 0},
        {.what = "pass below a higher stored level", .closeAt = DLG_PASS, .ends = {1},
         .name = "Player", .highest = 2, .level = 0, .stored = 2},
        {.what = "in play", .closeAt = kInPlay, .name = "Player", .highest = 0, .level = 0},
        {.what = "in play, the last aircraft down", .closeAt = kInPlay, .name = "Player",
         .highest = 1, .level = 0, .last = DOWNED},
        {.what = "in play, ending won", .closeAt = kInPlay, .name = "Player", .highest = 1,
         .level = 0, .last = ENDING},
        // 300 for the aircraft and 1,000 for no wolf landed, each counted once.
        {.what = "in play, the last aircraft shot in this frame", .closeAt = kInPlay,
         .name = "Player", .highest = 1, .level = 0, .last = KILLED, .landed = 0,
         .score = 2000},
        {.what = "in play, the last aircraft down, no wolf landed", .closeAt = kInPlay,
         .name = "Player", .highest = 1, .level = 0, .last = DOWNED, .landed = 0,
         .score = 1700},
        {.what = "in play, no wolf landed, the goal not reached", .closeAt = kInPlay,
         .name = "Player", .highest = 0, .level = 0, .landed = 0},
        {.what = "in play, ending won, its reward queued", .closeAt = kInPlay, .name = "Player",
         .highest = 1, .level = 0, .last = ENDING, .landed = 0, .score = 1700},
        {.what = "in play, the won end posted", .closeAt = kInPlay, .name = "Player",
         .highest = 1, .level = 0, .last = POSTED},
        {.what = "in play, ending lost", .closeAt = kInPlay, .name = "Player", .highest = 0,
         .level = 0, .last = LOST_ENDING},
        {.what = "in play, the lost end posted", .closeAt = kInPlay, .name = "Player",
         .highest = 0, .level = 0, .last = LOST_POSTED},
        {.what = "in play, ending won below a higher stored level", .closeAt = kInPlay,
         .name = "Player", .highest = 2, .level = 0, .stored = 2, .last = ENDING},
        {.what = "in play, ending won the last level", .closeAt = kInPlay, .name = "Player",
         .highest = 0, .level = 2, .start = 2, .last = ENDING},
        {.what = "name typed after an earlier game", .closeAt = DLG_INPUT_NAME, .ends = {0, 0},
         .name = "Zo\xA8\xA6", .highest = 0, .level = 0, .typed = "Zo\xA8\xA6", .older = "Old"},
        {.what = "before the name dialog", .closeAt = DLG_INPUT_NAME, .ends = {0, 0},
         .name = "Player", .highest = 0, .level = 0, .older = "Old", .before = true},
        {.what = "in play after an earlier game's name", .closeAt = kInPlay, .name = "Player",
         .highest = 0, .level = 0, .older = "Old"},
        // Levels 1 and 2 won: the bonus level, 300 for the transport, 2,000 for all of them.
        {.what = "in play, a bonus level's last transport falling", .closeAt = kInPlay,
         .ends = {1, 1}, .name = "Player", .highest = 2, .level = 2, .last = FALLING,
         .score = 3000, .bonus = true},
        {.what = "in play, a bonus level's transport still flying", .closeAt = kInPlay,
         .ends = {1, 1}, .name = "Player", .highest = 2, .level = 2, .last = FLYING,
         .score = 1000, .bonus = true},
        // The options' ways out save as the close does; the close then comes in the board.
        {.what = "options' exit, the last aircraft down, no wolf landed",
         .closeAt = DLG_SCORE_BOARD, .escape = true, .name = "Tester", .highest = 1, .level = 0,
         .last = DOWNED, .landed = 0, .score = 1700, .option = OPTIONDLG_EXIT},
        {.what = "options' new game, the last aircraft down, no wolf landed",
         .closeAt = DLG_SCORE_BOARD, .escape = true, .name = "Tester", .highest = 1, .level = 0,
         .last = DOWNED, .landed = 0, .score = 1700, .option = OPTIONDLG_NEWGAME},
        {.what = "options' exit, ending won", .closeAt = DLG_SCORE_BOARD, .escape = true,
         .name = "Tester", .highest = 1, .level = 0, .last = ENDING,
         .option = OPTIONDLG_EXIT},
        {.what = "options' new game, ending won, its reward handled",
         .closeAt = DLG_SCORE_BOARD, .escape = true, .name = "Tester", .highest = 1, .level = 0,
         .last = ENDING, .landed = 0, .score = 1700, .option = OPTIONDLG_NEWGAME},
        {.what = "options' exit in a bonus level, its last transport falling",
         .closeAt = DLG_SCORE_BOARD, .ends = {1, 1}, .escape = true, .name = "Tester",
         .highest = 2, .level = 2, .last = FALLING, .score = 3000, .bonus = true,
         .option = OPTIONDLG_EXIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFile((m_folder + "Records.dat").c_str());
        if (c.stored >= 0) {
            CScoreRecorder table;
            ASSERT_TRUE(table.Init(10, SCORE_RECORD_SIZE, "Player"));
            int32_t stored = c.stored;
            ASSERT_TRUE(table.Save((m_folder + "Records.dat").c_str(), &stored, 4));
            table.Release();
        }
        Start();
        // The name dialog as the player left it, inside its loop, which the scripted dialogs
        // stand in for.
        CNameDlg nameDlg("name");
        YEdit edit("name_edit");
        ModalWindowSlot& nameSlot = m_game.m_pWndManager->m_Slots[DLG_INPUT_NAME];
        if (c.typed || c.older) {
            nameDlg.m_pEdit = &edit;
            nameSlot.pWindow = &nameDlg;
            nameSlot.bInModalLoop = true;
        }
        m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME};
        if (c.older) {
            // An earlier game ends with its score under a name typed in the name dialog.
            m_world.m_Name = c.older;
            m_world.m_Results[DLG_MAIN_MENU] = {MAINMENU_NEWGAME, MODAL_CANCELLED,
                                                MAINMENU_NEWGAME};
            m_world.EnterState(WORLD_MAIN_MENU);
            ASSERT_TRUE(m_world.Drain());
            Send(GM_ADD_SCORE, 300);
            Send(GM_LEVEL_END, 0);
            Send(GM_LEVEL_END, 0);
            ASSERT_EQ(m_world.m_nState, WORLD_MAIN_MENU);
        }
        m_world.m_Name = c.typed ? c.typed : "Tester";
        if (c.closeAt == DLG_MAIN_MENU)
            m_world.m_nCloseAt = DLG_MAIN_MENU;
        GameSettings.nFirstLevel = c.start;
        m_world.EnterState(WORLD_MAIN_MENU);
        GameSettings.nFirstLevel = 0;
        if (c.closeAt != DLG_MAIN_MENU) {
            ASSERT_TRUE(m_world.Drain());
            Send(GM_ADD_SCORE, 700);
            (c.before ? m_world.m_nCloseBefore : m_world.m_nCloseAt) = c.closeAt;
            for (int won : c.ends) {
                m_world.PostMessage(GM_LEVEL_END, won, 0);
                // To the level played when the close or the options come, one end at a time.
                if (c.last != PLAYING || c.closeAt == kInPlay) {
                    ASSERT_TRUE(m_world.Drain());
                }
            }
            if (c.escape) {
                m_world.m_Results[DLG_OPTION] = {c.option};
                m_world.PostMessage(GM_KEY_ESCAPE, 0, 0);
            }
        }
        if (c.last != PLAYING || c.closeAt == kInPlay) {
            CSRScene* scene = m_world.m_pScene;
            ASSERT_EQ((int)scene->m_Level.bBonus, (int)c.bonus);
            scene->m_nPhase = SCENE_PLAYING;
            scene->m_nEnemySpawned = 10;  // nothing more to spawn
            bool lost = c.last == LOST_ENDING || c.last == LOST_POSTED;
            scene->m_nLandedWolves = lost ? scene->m_Level.nLandedWolves : c.landed;
            if (c.last == KILLED) {
                ASSERT_EQ(scene->m_Level.nAircraftScore, 300);
                scene->m_nEnemyDestroyed = scene->m_Level.nMustDestroy - 1;
                CSRPlane* plane = AddToScene(*scene, new CSRPlane(OBJ_HELICOPTER),
                                             Y3DVector3(0.0f, 0.0f, 0.0f));
                plane->m_nLife = 10;
                scene->OnHit(plane, 10);
                ASSERT_TRUE(scene->GoalReached());
            } else if (c.last == FALLING || c.last == FLYING) {
                const int transports = scene->m_Level.nBonusTransports;
                scene->m_nEnemyDestroyed = scene->m_nEnemyGone = transports - 1;
                if (c.last == FLYING)
                    scene->m_nEnemyDestroyed = scene->m_nEnemyGone = transports - 2;
                CSRPlane* plane = AddToScene(*scene, new CSRPlane(OBJ_TRANSPORT),
                                             Y3DVector3(0.0f, 0.0f, 0.0f));
                plane->m_nLife = 10;
                scene->OnHit(plane, 10);
                ASSERT_FALSE(scene->GoalReached()) << "the transport is still falling";
            } else if (c.last != PLAYING && !lost) {
                scene->m_nEnemyDestroyed = scene->m_Level.nMustDestroy;
            }
            if (c.last != PLAYING && c.last != DOWNED && c.last != KILLED && c.last != FALLING &&
                c.last != FLYING) {
                scene->Tick();
                ASSERT_EQ(scene->m_nPhase, SCENE_ENDING);
            }
            if (c.last == POSTED || c.last == LOST_POSTED) {
                g_nScriptedMs += SCENE_ENDING_MS;
                scene->Tick();
                ASSERT_EQ(scene->m_nPhase, SCENE_IDLE);
            }
            if (c.closeAt == kInPlay)
                m_world.Close();
        }
        EXPECT_FALSE(m_world.Tick()) << "the flow ends with the close";
        nameSlot.pWindow = nullptr;
        nameSlot.bInModalLoop = false;
        nameDlg.m_pEdit = nullptr;
        EXPECT_TRUE(m_game.m_bQuitting);
        if (c.closeAt != kInPlay) {
            const std::vector<int>& reached = c.before ? m_world.m_Refused : m_world.m_Dialogs;
            ASSERT_FALSE(reached.empty());
            EXPECT_EQ(reached.back(), c.closeAt);
        }
        EXPECT_TRUE(m_world.m_Refused.size() <= 2u) << "at most the dialogs the flow was in";
        for (int refused : m_world.m_Refused)
            EXPECT_NE(refused, DLG_WIN) << "a closed pass dialog goes on to no win";
        EXPECT_EQ(m_world.m_nLevel, c.level);
        EXPECT_EQ(m_world.m_bBonus, (int)c.bonus);
        if (c.closeAt == DLG_OPTION) {
            EXPECT_TRUE(m_game.m_bPaused) << "the game and its sounds stay paused";
        }

        // The file, and the table in memory that anything saving it later would write.
        CScoreRecorder saved;
        int highest = -1;
        bool loaded = saved.Load((m_folder + "Records.dat").c_str());
        if (loaded && saved.m_nUserDataSize == 4)
            memcpy(&highest, saved.m_pUserData, 4);
        for (CScoreRecorder* table : {&saved, &m_world.m_ScoreRecorder}) {
            const char* where = table == &saved ? "in the file" : "in memory";
            int copies = 0;
            for (int i = 0; (loaded || table != &saved) && i < table->m_nCount; i++)
                if (table->GetScore(i) == c.score) {
                    copies++;
                    EXPECT_STREQ(table->GetName(i), c.name) << where;
                }
            EXPECT_EQ(copies, c.name ? 1 : 0) << where;
        }
        if (loaded)
            saved.Release();
        EXPECT_EQ(highest, c.highest);

        m_world.Release();
        m_bWorld = false;
        m_game.Release();
        m_bGame = false;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        m_world.m_Dialogs.clear();
        m_world.m_Refused.clear();
        m_world.m_Results.clear();
        m_world.m_nCloseAt = -1;
        m_world.m_nCloseBefore = -1;
        m_game.m_bQuitting = false;
        m_game.m_bPaused = false;
    }
}

// The whole game object, its dialogs included, on a real device: the command line's texture:0
// reaches the engine's switch through CSRGame::Init, after the engine has set its defaults,
// and the halved textures still draw.
TEST_F(WorldFlowTest, TheTextureSwitchOfTheCommandLineThroughTheGameInit)
{
    g_Y3DRunMode = -1;
    WriteDialogFiles();
    // Quarters of red, green, yellow and white.
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0xFFFF00, 0xFFFFFF};
    std::vector<uint32_t> quarters(64);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            quarters[(size_t)y * 8 + x] = colours[(y / 4) * 2 + x / 4];
    m_extraFiles.push_back({"Textures\\Quarters.bmp", PatternBmp(8, 8, quarters)});
    WritePackage();
    const struct {
        const char* line;
        UINT side;
    } cases[] = {{"texture:0", 4}, {"", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ParseCommandLine((std::string("fullscreen:0 rendersize:320x240 ") + c.line).c_str());
        CSRGame game;
        GameInitParams params = {nullptr, "GameInit.log", "Init test", 0, "WorldFlow.pck", 0};
        ASSERT_TRUE(game.Init(&params)) << ReadText(m_folder + "GameInit.log");
        ASSERT_NE(game.m_pWndManager->m_Slots[DLG_LOSE].pWindow, nullptr) << "all dialogs made";

        Y3DTexture* texture = nullptr;
        ASSERT_TRUE(game.m_pY3DEngine->m_pY3DTextureMan->LoadTextureFromFile(
                "Textures\\Quarters.bmp", &texture, 0));
        ASSERT_NE(texture->m_pD3DTexture, nullptr);
        D3DSURFACE_DESC desc = {};
        ASSERT_TRUE(SUCCEEDED(texture->m_pD3DTexture->GetLevelDesc(0, &desc)));
        EXPECT_EQ(desc.Width, c.side);
        EXPECT_EQ(desc.Height, c.side);

        // The texture on a 64 x 64 screen quad at (32, 32).
        Y3DDevice* device = game.m_pY3DDevice;
        IDirect3DDevice8* d3d = device->GetD3DDevice();
        ASSERT_TRUE(game.BeginRender());
        game.m_pViewport->Active();
        game.m_pViewport->Clear();
        d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->EnableZTest(false);
        device->SetCullMode(1);
        ASSERT_TRUE(texture->Bind(0));
        struct {
            float x, y, z, rhw;
            DWORD colour;
            float u, v;
        } quad[4] = {{32, 32, 0, 1, 0xFFFFFFFF, 0, 0},
                     {96, 32, 0, 1, 0xFFFFFFFF, 1, 0},
                     {32, 96, 0, 1, 0xFFFFFFFF, 0, 1},
                     {96, 96, 0, 1, 0xFFFFFFFF, 1, 1}};
        d3d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_TRUE(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])));
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadTarget(device, false, &w, &h);
        game.EndRender();
        ASSERT_EQ(w, 320);
        SavePng(std::string("TextureSwitch") + (c.line[0] ? "Half" : "Full") + ".png", px, w, h);
        for (int q = 0; q < 4; q++) {
            int x = 48 + (q % 2) * 32, y = 48 + (q / 2) * 32;
            EXPECT_LE(ColourDiff(px[(size_t)y * w + x], 0xFF000000u | colours[q]), 2)
                    << "quarter " << q << std::hex << " " << px[(size_t)y * w + x];
        }

        game.m_pY3DEngine->m_pY3DTextureMan->ReleaseTexture(&texture);
        DestroyWindow(game.m_hWnd);
        game.Release();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// Play turns the gun by the pointer's way from the centre: the way it went while the game was
// inactive turns nothing, and only an activation outside a dialog puts it back. Once the window
// is gone the cursor is the desktop's: the dialog that the close ended does not put it back.
TEST_F(WorldFlowTest, ThePointerAfterAWindowSwitchAndAfterAClose)
{
    g_Y3DRunMode = -1;
    WriteDialogFiles();
    WritePackage();
    CSRGame game;
    GameInitParams params = {nullptr, "GameInit.log", "Init test", 0, "WorldFlow.pck", 0};
    ASSERT_TRUE(game.Init(&params)) << ReadText(m_folder + "GameInit.log");
    CSRWorld& world = game.m_World;
    CWinInput* input = world.m_pInput;
    input->m_pfnGetCursorPos = FakeGetCursorPos;
    input->m_pfnSetCursorPos = FakeSetCursorPos;
    g_pointer = {input->m_nCenterX, input->m_nCenterY};
    Y3DCamera* camera = world.m_pPlayer->m_pCamera;
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(world.Tick());
    const float yaw = camera->m_fYaw;
    const Y3DVector3 dir = camera->m_vDirection;

    g_pointerMoves = 0;
    SendMessage(game.m_hWnd, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(g_pointerMoves, 0) << "the pointer is another program's while the game is inactive";
    g_pointer = {g_pointer.x + 300, g_pointer.y - 200};
    SendMessage(game.m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(g_pointerMoves, 1);
    ASSERT_TRUE(world.Tick());
    EXPECT_EQ(camera->m_fYaw, yaw);
    EXPECT_EQ(camera->m_vDirection.y, dir.y);
    g_pointer.x += 10;
    ASSERT_TRUE(world.Tick());
    EXPECT_NE(camera->m_fYaw, yaw) << "the pointer's way while active turns the gun";

    // A window switch while a dialog is up leaves the dialog's pointer where the player put it.
    g_pointerMoves = 0;
    PostMessage(game.m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
    PostMessage(game.m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(world.DoModalDialog(DLG_ABOUT, nullptr), MODAL_CLOSED);
    EXPECT_FALSE(IsWindow(game.m_hWnd));
    EXPECT_EQ(g_pointerMoves, 0);
    game.Release();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
