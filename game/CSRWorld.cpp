/*
 * Drives the game from menu to play and back through a message queue. Tick empties the queue into
 * ProcessMessage, then ticks the scene and the player; handlers mostly post further messages
 * instead of calling the next step, so the order of posting is the order of the flow. Dialogs are
 * modal and block inside a handler, and a close request can arrive during one, which is why
 * Quitting is tested after them. The score and the highest level are saved once per game, guarded
 * by m_bScoreSaved.
 */
#include "game/CSRWorld.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CMsgQueue.h"
#include "framework/CNameDlg.h"
#include "framework/CScoreBoard.h"
#include "framework/CSoundMan.h"
#include "framework/CWinInput.h"
#include "framework/GameUtil.h"
#include "framework/MWndManager.h"
#include "game/CSRGame.h"
#include "game/CSRScene.h"
#include "game/GameMsg.h"
#include "game/GameObjects.h"
#include "game/GameStartup.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundStream.h"
#include "platform/core/Crt.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DModelMan.h"

namespace {

const char kMenuMusic[] = "Sounds\\Music\\main.wav";
const char kLevelMusic[] = "Sounds\\Music\\background.wav";
const char kRecordFile[] = "Records.dat";
const char kDefaultName[] = "Player";

// The level flow leaves one line per step in the game log, with the engine's live objects at
// each level's start, so that a long run shows what it holds: the totals, and of them the model
// files read and the models and effects handed back that wait for reuse.
void LogLevelStart(CCommonGame* game, int level, bool bonus)
{
    const Y3DEngine* engine = game ? game->m_pY3DEngine : nullptr;
    if (!engine)
        return;
    const int* t = engine->m_nObjectTotal;
    const Y3DModelMan* models = engine->GetModelMan();
    const Y3DGFXMan* effects = engine->GetGFXMan();
    g_GameLog.Log(GAMELOG_LOG, "CSRWorld::BeginScene",
                  "Level %d%s begins: models %d, effects %d, textures %d, sprites %d, strings %d, "
                  "streams %d; model files %d, pooled models %d, pooled effects %d",
                  level + 1, bonus ? " (bonus)" : "", t[Y3DTOTAL_MODEL], t[Y3DTOTAL_GFX],
                  t[Y3DTOTAL_TEXTURE], t[Y3DTOTAL_SPRITE], t[Y3DTOTAL_STRING], t[Y3DTOTAL_STREAM],
                  models ? models->GetCount() : 0, models ? models->GetPooledCount() : 0,
                  effects ? effects->GetCachedCount() : 0);
}

// Keeps the number of lives from 0 to 99.
int ClampLives(int lives)
{
    return lives < 0 ? 0 : (lives > 99 ? 99 : lives);
}

} // namespace

CSRWorld::CSRWorld()
    : m_pPlayer(nullptr), m_pScene(nullptr), m_nLevel(0), m_bBonus(0), m_nHighestLevel(0),
      m_bScoreSaved(false), m_bAskingName(false)
{
}

CSRWorld::~CSRWorld()
{
}

// snprintf returns the length it wanted to write, so a result of size or more means the path was
// cut off, and false is returned.
bool CSRWorld::MakePath(char* out, int size, const char* file) const
{
    int n = snprintf(out, (size_t)size, "%s%s", m_pGame ? m_pGame->m_szProgramDir : "", file);
    return n >= 0 && n < size;
}

// The order matters. The base class comes first because its input and queue are handed to the
// translator, and the scene comes before the player, whose Init takes it. A failure returns at
// once and leaves what was built so far to Release, which tests each pointer.
bool CSRWorld::Init(CCommonGame* game)
{
    static const char* kSource = "CSRWorld::Init";
    if (!CCommonWorld::Init(game))
        return false;
    m_pInput->m_nCenterX = game->m_nWidth / 2;
    m_pInput->m_nCenterY = game->m_nHeight / 2;

    CSRTranslator* translator = new (std::nothrow) CSRTranslator;
    if (!translator) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create CSRTranslator object.");
        return false;
    }
    m_pTranslator = translator;
    if (!translator->Init(m_pInput, m_pQueue)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize CSRTranslator object.");
        return false;
    }
    m_pScene = new (std::nothrow) CSRScene;
    if (!m_pScene) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create CSRScene object.");
        return false;
    }
    m_pScene->m_pSRWorld = this;
    if (!m_pScene->Init(game)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize CLXScene object.");
        return false;
    }
    if (!LoadScoreRecord()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to load score records.");
        return false;
    }
    if (!CreatePlayer())
        return false;
    char path[GAME_PROGRAM_DIR_SIZE + 16];
    if (!MakePath(path, sizeof(path), "AI\\AI.txt") || !m_AI.Init(path)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize AI object.");
        return false;
    }
    // The menu starts on the highest level reached. This needs both the loaded record and the AI
    // parameters, since the level is clamped to their level count.
    if (game->m_pWndManager) {
        MWindow* menu = game->m_pWndManager->m_Slots[DLG_MAIN_MENU].pWindow;
        if (menu)
            static_cast<CSRMainMenu*>(menu)->m_nChosenLevel = ReachedLevel();
    }
    return true;
}

bool CSRWorld::CreatePlayer()
{
    static const char* kSource = "CSRWorld::CreatePlayer";
    m_pPlayer = new CSRPlayer(OBJ_PLAYER);
    if (!m_pPlayer) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create CSRPlayer object.");
        return false;
    }
    if (!m_pPlayer->Init(m_pScene)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize CSRPlayer object.");
        return false;
    }
    if (m_pGame && m_pGame->m_pCamera)
        m_pPlayer->AttachCamera(m_pGame->m_pCamera, true);
    Y3DVector3 pos(0.0f, 5.0f, 0.0f);
    Y3DVector3 dir(0.0f, 0.0f, 1.0f);
    Y3DVector3 up(0.0f, 1.0f, 0.0f);
    m_pPlayer->SetPos(&pos);
    m_pPlayer->SetDirAndUp(&dir, &up);
    return true;
}

// A record file that cannot be loaded is not an error: a fresh table is set up in its place and
// the highest level starts at 0. False is left for a path that does not fit or a table that cannot
// be set up.
bool CSRWorld::LoadScoreRecord()
{
    char path[GAME_PROGRAM_DIR_SIZE + 16];
    if (!MakePath(path, sizeof(path), kRecordFile))
        return false;
    bool exists = FileExists(path);
    if (exists) {
        if (m_ScoreRecorder.Load(path)) {
            // Only a block of one int32 holds the highest level.
            m_nHighestLevel = 0;
            if (m_ScoreRecorder.m_nUserDataSize == (int32_t)sizeof(int32_t) &&
                m_ScoreRecorder.m_pUserData)
                memcpy(&m_nHighestLevel, m_ScoreRecorder.m_pUserData, sizeof(int32_t));
            return true;
        }
        g_GameLog.Log(GAMELOG_WARNING, "CSRWorld::LoadScoreRecord",
                      "Failed to open record file %s, a new one will be created", path);
    }
    m_nHighestLevel = 0;
    if (!m_ScoreRecorder.Init(WORLD_SCORE_RECORDS, SCORE_RECORD_SIZE, kDefaultName)) {
        g_GameLog.Log(GAMELOG_WARNING, "CSRWorld::LoadScoreRecord",
                      "Failed to create record file %s.", path);
        return false;
    }
    return true;
}

// The player goes before the scene it was initialised with, and the translator before the base
// class, whose input and queue it was given.
bool CSRWorld::Release()
{
    m_ScoreRecorder.Release();
    if (m_pPlayer) {
        m_pPlayer->Release();
        delete m_pPlayer;
        m_pPlayer = nullptr;
    }
    if (m_pScene) {
        m_pScene->Release();
        delete m_pScene;
        m_pScene = nullptr;
    }
    if (m_pTranslator) {
        m_pTranslator->Release();
        delete m_pTranslator;
        m_pTranslator = nullptr;
    }
    return CCommonWorld::Release();
}

bool CSRWorld::Start()
{
    // With no state set, the first EnterState has nothing to leave. The menu itself opens when
    // Tick handles the message.
    m_nState = WORLD_NONE;
    PostMessage(GM_MAIN_MENU, 0, 0);
    return true;
}

// The message waits in the queue. One posted by a handler is still taken by the same loop in Tick,
// as that runs until the queue is empty.
void CSRWorld::PostMessage(int id, int param1, int param2)
{
    if (!m_pQueue)
        return;
    GameMsgRecord record = {id, param1, param2, m_pGame ? m_pGame->m_nFrameCounter : 0, 0};
    m_pQueue->Push(&record);
}

// A slot out of range or without a sound is passed over silently.
void CSRWorld::PlaySound2D(int slot)
{
    CSoundMan* sounds = m_pGame ? m_pGame->m_pSoundMan : nullptr;
    if (sounds && slot >= 0 && slot < SOUNDMAN_SLOTS && sounds->m_p2DSounds[slot])
        sounds->m_p2DSounds[slot]->Play(false);
}

// Messages are handled before the scene and the player tick, so both work with this frame's input.
// False tells the caller that the game is to end.
bool CSRWorld::Tick()
{
    CCommonWorld::Tick();
    TickHud();
    CSoundMan* sounds = m_pGame ? m_pGame->m_pSoundMan : nullptr;
    if (sounds && sounds->m_pMusic)
        sounds->m_pMusic->Tick();
    GameMsgRecord record;
    // A close request inside a dialog ends the flow that opened it: nothing more is handled.
    while (!Quitting() && m_pQueue && m_pQueue->Pop(&record)) {
        if (!ProcessMessage(&record))
            return false;
    }
    if (Quitting())
        return false;
    if (m_pScene)
        m_pScene->Tick();
    if (m_pPlayer)
        m_pPlayer->Tick();
    return true;
}

bool CSRWorld::Quitting() const
{
    return m_pGame && m_pGame->m_bQuitting;
}

bool CSRWorld::Render()
{
    Y3DViewport* viewport = m_pGame ? m_pGame->m_pViewport : nullptr;
    if (viewport) {
        viewport->Active();
        viewport->Clear();
    }
    if (m_pScene)
        m_pScene->Render(viewport);
    DrawRadar();
    DrawLives();
    DrawLevel();
    DrawScore();
    DrawWolfCounters();
    DrawMustHit();
    // The sight is hidden while a modal dialog is open.
    if (!m_pGame->m_pWndManager || !m_pGame->m_pWndManager->GetModalWindow())
        DrawSight();
    return true;
}

// With 10 levels, 12 becomes 9 and -1 becomes 0. With no levels the result is 0 as well, because
// the lower bound is applied last.
int CSRWorld::ClampLevel(int level) const
{
    int count = m_AI.m_Params.nLevelCount;
    if (level >= count)
        level = count - 1;
    return level < 0 ? 0 : level;
}

int CSRWorld::ReachedLevel() const
{
    return ClampLevel(m_nHighestLevel);
}

int CSRWorld::FirstLevel() const
{
    return ClampLevel(GameSettings.nFirstLevel);
}

// Returns false for GM_QUIT alone, which makes Tick stop; unknown messages are ignored.
bool CSRWorld::ProcessMessage(const GameMsgRecord* record)
{
    switch (record->id) {
    case GM_KEY_ESCAPE:
        // Escape opens the options only in play.
        if (m_nState == WORLD_PLAYING)
            PostMessage(GM_OPTION_DIALOG, 0, 0);
        break;
    case GM_QUIT:
        return false;
    case GM_START_LEVEL:
        StartLevel(record->param1);
        break;
    case GM_OPTION_DIALOG:
        OptionDialog();
        break;
    case GM_MAIN_MENU: {
        CSoundMan* sounds = m_pGame ? m_pGame->m_pSoundMan : nullptr;
        if (sounds && sounds->LoadBackgroundMusic(kMenuMusic))
            sounds->m_pMusic->Play(kMenuMusic);
        EnterState(WORLD_MAIN_MENU);
        break;
    }
    case GM_ENTER_PLAY:
        EnterState(WORLD_PLAYING);
        break;
    case GM_LEVEL_END:
        EndLevel(record->param1 != 0);
        break;
    case GM_BEGIN_SCENE:
        // Level and bonus flag are stored first because BeginScene reads them from the members.
        m_nLevel = record->param1;
        m_bBonus = record->param2 != 0;
        BeginScene();
        break;
    case GM_PITCH:
        if (m_pPlayer)
            m_pPlayer->Pitch((float)record->param1 * 0.01f);
        break;
    case GM_YAW:
        if (m_pPlayer)
            m_pPlayer->Yaw((float)record->param1 * 0.01f);
        break;
    case GM_FIRE:
        if (m_pPlayer)
            m_pPlayer->Fire();
        break;
    case GM_ENABLE_FIRE:
        if (m_pPlayer)
            m_pPlayer->m_bFireEnabled = record->param1 != 0;
        break;
    case GM_SELECT_GUN:
        if (m_pPlayer)
            m_pPlayer->SelectGun(record->param1, record->param2);
        break;
    case GM_ADD_SCORE:
        if (m_pPlayer)
            m_pPlayer->m_nScore = AddScore(m_pPlayer->m_nScore, record->param1);
        break;
    default:
        break;
    }
    return true;
}

// The old state is left before the new one is set. Entering the main menu runs its dialog here and
// posts what the player chose, while entering play does nothing more, as the level comes with its
// own message.
void CSRWorld::EnterState(int state)
{
    if (m_nState != WORLD_NONE)
        LeaveState(m_nState);
    m_nState = state;
    g_GameLog.Log(GAMELOG_LOG, "CSRWorld::EnterState", state == WORLD_MAIN_MENU ? "Main menu"
                                                                                : "Playing");
    if (state != WORLD_MAIN_MENU)
        return;
    int result = DoModalDialog(DLG_MAIN_MENU, nullptr);
    if (result == MAINMENU_NEWGAME) {
        // Play is entered before the level starts.
        PostMessage(GM_ENTER_PLAY, 0, 0);
        PostMessage(GM_START_LEVEL, FirstLevel(), 0);
    } else if (result == MAINMENU_CONTINUE) {
        int level = 0;
        MWindow* menu = m_pGame && m_pGame->m_pWndManager
                                ? m_pGame->m_pWndManager->m_Slots[DLG_MAIN_MENU].pWindow
                                : nullptr;
        if (menu)
            level = static_cast<CSRMainMenu*>(menu)->m_nChosenLevel;
        PostMessage(GM_ENTER_PLAY, 0, 0);
        PostMessage(GM_START_LEVEL, level, 0);
    } else if (result == MAINMENU_EXIT) {
        PostMessage(GM_QUIT, 0, 0);
    }
}

// Only play holds a level and its sounds, so leaving any other state needs no work.
void CSRWorld::LeaveState(int state)
{
    if (state != WORLD_PLAYING)
        return;
    UnloadScene(true);
    if (m_pGame && m_pGame->m_pSoundMan)
        m_pGame->m_pSoundMan->StopAll();
}

void CSRWorld::UnloadScene(bool releaseBuilding)
{
    if (m_pScene)
        m_pScene->Unload(releaseBuilding);
}

// Blocks until the dialog closes. While the game is quitting no dialog opens and MODAL_CLOSED is
// returned; without a window manager the result stays MODAL_RUNNING.
int CSRWorld::DoModalDialog(int slot, void* data)
{
    if (Quitting())
        return MODAL_CLOSED;
    if (m_pTranslator)
        static_cast<CSRTranslator*>(m_pTranslator)->m_bEscapeLatch = 1;
    // Keys pressed before the dialog were play's: the Escape that opened the options would
    // otherwise reach them as a message and close them at once.
    MSG key;
    while (::PeekMessage(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        // The quit comes through any filter: it is the main loop's to take.
        if (key.message == WM_QUIT) {
            ::PostQuitMessage((int)key.wParam);
            // The loop has to end here: the quit message just posted again would be fetched by the
            // next PeekMessage, without end.
            break;
        }
    }
    int result = MODAL_RUNNING;
    if (m_pGame && m_pGame->m_pWndManager)
        result = m_pGame->m_pWndManager->DoModal(slot, data);
    CentreCursor();
    return result;
}

void CSRWorld::CentreCursor()
{
    // Once the window is gone the cursor is the desktop's.
    if (m_pInput && !Quitting())
        m_pInput->m_pfnSetCursorPos(m_pInput->m_nCenterX, m_pInput->m_nCenterY);
}

// Pauses the game and then the scene's objects, and resumes them in the reverse order.
int CSRWorld::DoModalPaused(int slot, void* data)
{
    if (Quitting())
        return MODAL_CLOSED;
    if (m_pGame)
        m_pGame->Pause(true);
    if (m_pScene)
        m_pScene->PauseObjects(true);
    int result = DoModalDialog(slot, data);
    // After a close nothing resumes: the sounds stay paused until they are released.
    if (Quitting())
        return result;
    if (m_pScene)
        m_pScene->PauseObjects(false);
    if (m_pGame)
        m_pGame->Pause(false);
    return result;
}

void CSRWorld::OptionDialog()
{
    PlaySound2D(SND_MENU_POP);
    int result = DoModalPaused(DLG_OPTION, nullptr);
    if (result == OPTIONDLG_EXIT) {
        // Leaving play unloads the scene later, through LeaveState, when the main menu message is
        // handled.
        SaveScoreLeavingPlay(true);
        PostMessage(GM_MAIN_MENU, 0, 0);
    } else if (result == OPTIONDLG_NEWGAME) {
        SaveScoreLeavingPlay(true);
        // A new game stays in the playing state, so LeaveState does not run and the scene must be
        // unloaded here.
        UnloadScene(true);
        PostMessage(GM_START_LEVEL, FirstLevel(), 0);
    }
}

// Begins a whole game at the given level: lives and score are reset and the score may be saved
// again. The gun message is posted before the scene message, so the gun is selected by the time
// the scene loads.
void CSRWorld::StartLevel(int level)
{
    level = ClampLevel(level);
    if (m_pPlayer) {
        m_pPlayer->m_nLives = ClampLives(m_AI.m_Params.nLives);
        m_pPlayer->m_nScore = 0;
    }
    m_bScoreSaved = false;
    PostMessage(GM_SELECT_GUN, GUN_RAPID, m_AI.m_Params.nRapidInterval);
    PostMessage(GM_BEGIN_SCENE, level, 0);
    CSoundMan* sounds = m_pGame ? m_pGame->m_pSoundMan : nullptr;
    if (sounds && sounds->LoadBackgroundMusic(kLevelMusic))
        sounds->m_pMusic->Play(kLevelMusic);
}

// Loads the scene for the stored level and bonus flag, puts the player back at the gun post and
// starts the intro. If loading fails, it returns before the player is touched.
bool CSRWorld::BeginScene()
{
    LevelParams record;
    m_AI.GetLevelParams(m_nLevel, m_bBonus != 0, &record);
    char script[GAME_PROGRAM_DIR_SIZE + 32];
    char name[32];
    // Bonus levels share one scene name; a normal level 2 loads "Scene_2".
    if (m_bBonus)
        snprintf(name, sizeof(name), "Scene_Bonus");
    else
        snprintf(name, sizeof(name), "Scene_%d", m_nLevel);
    if (!m_pScene || !MakePath(script, sizeof(script), "Models\\Scenes\\Scenes.txt") ||
        !m_pScene->LoadScene(script, name, &record)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRWorld::BeginScene", "Failed to load scene %d",
                      m_bBonus ? -1 : m_nLevel);
        return false;
    }
    if (m_pPlayer) {
        Y3DVector3 pos(0.0f, 5.0f, 0.0f);
        Y3DVector3 dir(0.0f, 0.0f, 1.0f);
        Y3DVector3 up(0.0f, 1.0f, 0.0f);
        m_pPlayer->SetPos(&pos);
        m_pPlayer->SetDirAndUp(&dir, &up);
        m_pPlayer->m_nAmmo = -1;
    }
    m_pScene->StartIntro();
    LogLevelStart(m_pGame, m_nLevel, m_bBonus != 0);
    return true;
}

// A win leads to the next level or, after the last one, to the final dialog and the main menu. A
// loss costs a life and repeats the level, or ends the game when none is left.
void CSRWorld::EndLevel(bool won)
{
    if (m_pPlayer)
        m_pPlayer->m_bFireEnabled = false;
    g_GameLog.Log(GAMELOG_LOG, "CSRWorld::EndLevel", "Level %d %s, score %d", m_nLevel + 1,
                  won ? "won" : "lost", m_pPlayer ? m_pPlayer->m_nScore : 0);
    LevelStats stats = {};
    if (won) {
        PlaySound2D(SND_VICTORY);
        if (m_pScene)
            m_pScene->GetStatistics(&stats);
        int bonus = 0;
        int level = LevelAfterWin(&bonus);
        // Levels count from 0, so with 10 levels winning level 9 gives 10, which is past the last.
        // This is tested before the bonus flag is used, so no bonus level follows the last level.
        bool gameWon = level >= m_AI.m_Params.nLevelCount;
        // Reached before the pass dialog, whose close saves the table; the HUD behind the
        // dialogs keeps showing the level just won.
        ReachLevel(level);
        DoModalDialog(DLG_PASS, &stats);
        if (Quitting())
            return;
        if (gameWon) {
            PlaySound2D(SND_VICTORY_ALL);
            DoModalDialog(DLG_WIN, nullptr);
            SaveScoreRecord(true);
            PostMessage(GM_MAIN_MENU, 0, 0);
            return;
        }
        m_nLevel = level;
        m_bBonus = bonus;
        // Between levels the scene is told not to release its building, unlike on the way out of
        // play.
        UnloadScene(false);
        PostMessage(GM_BEGIN_SCENE, m_nLevel, m_bBonus);
        return;
    }
    // Three lives become two and the level is played again; one life becomes zero and the game is
    // over.
    int lives = m_pPlayer ? ClampLives(m_pPlayer->m_nLives - 1) : 0;
    if (m_pPlayer)
        m_pPlayer->m_nLives = lives;
    if (m_pScene)
        m_pScene->GetStatistics(&stats);
    if (lives == 0) {
        PlaySound2D(SND_END);
        DoModalDialog(DLG_LOSE, &stats);
        SaveScoreRecord(true);
        PostMessage(GM_MAIN_MENU, 0, 0);
        return;
    }
    PlaySound2D(SND_AGAIN);
    DoModalDialog(DLG_REDO, &stats);
    UnloadScene(false);
    // The repeated level starts with the rapid gun again, as a new game does.
    PostMessage(GM_SELECT_GUN, GUN_RAPID, m_AI.m_Params.nRapidInterval);
    PostMessage(GM_BEGIN_SCENE, m_nLevel, 0);
}

// With a spacing of 3, winning level 2 gives level 3 with the bonus flag set, so the bonus level
// is played first. Winning that bonus gives level 3 again without the flag, and the normal level
// follows.
int CSRWorld::LevelAfterWin(int* bonus) const
{
    int level = m_nLevel;
    int next = 0;
    if (!m_bBonus) {
        level++;
        int spacing = m_AI.m_Params.nBonusSpacing;
        // A spacing of 1 or less means a bonus after every normal level; testing it first also
        // keeps a zero out of the modulo.
        next = spacing <= 1 || level % spacing == 0;
    }
    if (bonus)
        *bonus = next;
    return level;
}

// The highest level only rises, and the number past the last level is not recorded.
void CSRWorld::ReachLevel(int level)
{
    if (level < m_AI.m_Params.nLevelCount && level > m_nHighestLevel)
        m_nHighestLevel = level;
}

// The sum is made in 64 bits so that it cannot overflow before it is limited: 100 with a change of
// -150 gives 0, and a sum above INT32_MAX stays at INT32_MAX.
int32_t CSRWorld::AddScore(int32_t score, int32_t change)
{
    int64_t sum = (int64_t)score + change;
    return sum < 0 ? 0 : (sum > INT32_MAX ? INT32_MAX : (int32_t)sum);
}

// Reads the queue without removing anything. Each change is limited in turn, just as
// ProcessMessage would do it: 50 with -80 and then +30 gives 30, where adding them all at once
// would give 0.
int32_t CSRWorld::ScoreWithQueued() const
{
    if (!m_pPlayer)
        return 0;
    int32_t score = m_pPlayer->m_nScore;
    GameMsgRecord record;
    for (int i = 0; m_pQueue && m_pQueue->PeekAt(i, &record); i++)
        if (record.id == GM_ADD_SCORE)
            score = AddScore(score, record.param1);
    return score;
}

void CSRWorld::SaveScoreRecord(bool showBoard)
{
    SaveScore(true, showBoard, m_pPlayer ? m_pPlayer->m_nScore : 0);
}

void CSRWorld::SaveScoreOnClose()
{
    // Outside play there is no running game whose score needs saving.
    if (m_nState == WORLD_PLAYING)
        SaveScoreLeavingPlay(false);
}

// The order matters: ending a reached goal may post the reward, and only then does ScoreWithQueued
// add up the queue. The level is also recorded before SaveScore writes the file that holds it.
void CSRWorld::SaveScoreLeavingPlay(bool askName)
{
    if (m_pScene) {
        // The reward of a goal reached in the last frame, which the scene's next tick posts.
        m_pScene->EndReachedGoal(true);
        // The scene posts a won level's end after its ending phase: the level is reached
        // already.
        if (m_pScene->WonEndPending())
            ReachLevel(LevelAfterWin(nullptr));
    }
    // The score changes still queued: a close never handles them, the options' way out only
    // after the save.
    SaveScore(askName, askName, ScoreWithQueued());
}

// Enters the score in the table if it is good enough, writes the file once per game and shows the
// board on request. It can be entered a second time while the name dialog is open, when the window
// is closed; m_bAskingName and the repeated tests of m_bScoreSaved keep that from adding two rows.
void CSRWorld::SaveScore(bool askName, bool showBoard, int score)
{
    int row = -1;
    int last = m_ScoreRecorder.m_nCount > 0 ? m_ScoreRecorder.GetScore(m_ScoreRecorder.m_nCount - 1)
                                            : 0;
    // The score has to beat the last row: against 100, a score of 100 stays out and 101 goes in.
    // With an empty table it must be above 0.
    if (!m_bScoreSaved && score > last) {
        char name[WORLD_NAME_SIZE];
        snprintf(name, sizeof(name), "%s", kDefaultName);
        if (askName) {
            NameDlgData data = {name, (int32_t)sizeof(name)};
            // A close request before the dialog takes its data reads the box, which still
            // holds the name typed in an earlier game.
            if (CNameDlg* dialog = NameDialog())
                dialog->SetName(name);
            // Tells a nested call that the dialog is open, so that it takes the name typed so far
            // instead of the default.
            m_bAskingName = true;
            DoModalDialog(DLG_INPUT_NAME, &data);
            m_bAskingName = false;
            if (Quitting())
                TypedName(name, (int)sizeof(name));
        } else if (m_bAskingName) {
            // The window closes while the name is asked for: the name typed so far.
            TypedName(name, (int)sizeof(name));
        }
        // A close request while the name was asked for has saved the score already.
        if (!m_bScoreSaved) {
            ScoreRecord record;
            memset(&record, 0, sizeof(record));
            record.nSize = SCORE_RECORD_SIZE;
            lstrcpyn(record.szName, name, sizeof(record.szName));
            record.nScore = score;
            row = m_ScoreRecorder.Insert(&record);
        }
    }
    // The file is written even when the score missed the table, because it also carries the
    // highest level.
    if (!m_bScoreSaved) {
        m_bScoreSaved = true;
        char path[GAME_PROGRAM_DIR_SIZE + 16];
        if (MakePath(path, sizeof(path), kRecordFile))
            m_ScoreRecorder.Save(path, &m_nHighestLevel, (int)sizeof(m_nHighestLevel));
    }
    if (!showBoard || !m_pGame)
        return;
    ScoreBoardData board;
    // The row is still -1 when nothing was inserted in this call.
    FillScoreBoard(&board, row);
    DoModalPaused(DLG_SCORE_BOARD, &board);
}

CNameDlg* CSRWorld::NameDialog() const
{
    MWndManager* manager = m_pGame ? m_pGame->m_pWndManager : nullptr;
    return manager ? static_cast<CNameDlg*>(manager->m_Slots[DLG_INPUT_NAME].pWindow) : nullptr;
}

// Leaves the name as it is when there is no dialog or its box is empty, so the default survives.
void CSRWorld::TypedName(char* name, int size)
{
    CNameDlg* dialog = NameDialog();
    char typed[WORLD_NAME_SIZE];
    if (dialog && dialog->GetName(typed, (int)sizeof(typed)) && typed[0])
        snprintf(name, (size_t)size, "%s", typed);
}

// Without a game only the table, colours and area are filled in; the device, font and scales stay
// zero from the memset.
void CSRWorld::FillScoreBoard(ScoreBoardData* board, int highlightRow)
{
    memset(board, 0, sizeof(*board));
    board->pRecorder = &m_ScoreRecorder;
    board->nDigitImage = 7;
    board->NormalColor = 0xFFFF0000;
    board->nHighlightRow = highlightRow;
    board->HighlightColor = 0xFF00FF00;
    board->rcArea = {90, 90, 432, 432};
    board->pGame = m_pGame;
    if (!m_pGame)
        return;
    CSRGame* game = static_cast<CSRGame*>(m_pGame);
    board->pDevice = m_pGame->m_pY3DDevice;
    // A width of 800 or more takes font 6, a smaller one font 5.
    board->nFont = m_pGame->m_nWidth > 799 ? game->m_nFontIds[6] : game->m_nFontIds[5];
    board->fScaleX = m_pGame->m_fScaleX;
    board->fScaleY = m_pGame->m_fScaleY;
}
