/*
 * Runs the game's menu windows: the main menu, the option dialog, the dialog after a level and the
 * statistics of that level. Each Create builds the window and then its buttons, and a failed
 * button fails the whole window. A click reaches OnCommand, which either ends the dialog with a
 * result code for whoever ran it, or opens a further dialog through RunOwnedDialog and stays open.
 * The helpers at the top look up the manager, game and sounds and accept null at each step, so a
 * menu without a game loses its sound or its data but still answers clicks.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/CGameLog.h"
#include "framework/CJumpDlg.h"
#include "framework/CScoreBoard.h"
#include "framework/CSoundMan.h"
#include "framework/MWndManager.h"
#include "game/CSRGame.h"
#include "game/CSRMainMenu.h"
#include "game/CSROptionDlg.h"
#include "game/CSRResultDlg.h"
#include "game/CStatisticDlg.h"
#include "game/GameMsg.h"
#include "media/YMSoundBuffer.h"
#include "ui/YButton.h"

namespace {

const Y3DPackedColor kMenuTextColor = 0xFFFF0000;

CSoundMan* MenuSounds(MWndManager* manager)
{
    CCommonGame* game = manager ? manager->m_pGame : nullptr;
    return game ? game->m_pSoundMan : nullptr;
}

YMSoundBuffer* MenuSound(MWndManager* manager, int slot)
{
    // A missing manager, game or sound manager and a slot outside 0 to SOUNDMAN_SLOTS - 1 all give
    // null, which the play and stop helpers treat as nothing to do.
    CSoundMan* sounds = MenuSounds(manager);
    if (!sounds || slot < 0 || slot >= SOUNDMAN_SLOTS)
        return nullptr;
    return sounds->m_p2DSounds[slot];
}

} // namespace

CSRGame* MenuGame(MWndManager* manager)
{
    // The manager holds the general game type, so the cast gives null when the game is not a
    // CSRGame. Callers must check the result.
    return manager ? dynamic_cast<CSRGame*>(manager->m_pGame) : nullptr;
}

void PlayMenuSound(MWndManager* manager, int slot)
{
    if (YMSoundBuffer* sound = MenuSound(manager, slot))
        sound->Play(false);
}

void StopMenuSound(MWndManager* manager, int slot)
{
    if (YMSoundBuffer* sound = MenuSound(manager, slot))
        sound->Stop();
}

// Runs the dialog in a slot on behalf of owner and returns its result. MODAL_RUNNING comes back
// when there is no manager, the slot is out of range or the slot is empty, so callers must compare
// with the result they want and not take any return as an answer.
int RunOwnedDialog(MWindow* owner, int slot, void* data)
{
    MWndManager* manager = owner ? owner->GetModalManager() : nullptr;
    if (!manager || slot < 0 || slot >= MWND_SLOTS || !manager->m_Slots[slot].pWindow)
        return MODAL_RUNNING;
    manager->SetWindowOwner(slot, owner);
    return manager->DoModal(slot, data);
}

int RunScoreBoard(MWindow* owner)
{
    CSRGame* game = MenuGame(owner ? owner->GetModalManager() : nullptr);
    ScoreBoardData board;
    memset(&board, 0, sizeof(board));
    // Without the game there is no table: the board refuses the data.
    if (game)
        game->m_World.FillScoreBoard(&board, -1);
    return RunOwnedDialog(owner, DLG_SCORE_BOARD, &board);
}

CSRMainMenu::CSRMainMenu(const char* name)
    : MWindow(name), m_pNewGame(nullptr), m_pContinue(nullptr), m_pTopScore(nullptr),
      m_pAbout(nullptr), m_pHelp(nullptr), m_pExit(nullptr), m_nChosenLevel(0)
{
    m_bExclusive = true;
}

bool CSRMainMenu::Create(MWndManager* manager, const char* packagePath, const char* file,
                         const char* section)
{
    static const char* src = "CSRMainMenu::Create";
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    // The two arrays run in parallel: names[i] is the section of the button stored through
    // buttons[i], so both must keep the same order.
    YButton** buttons[] = {&m_pNewGame, &m_pContinue, &m_pTopScore,
                           &m_pAbout,   &m_pHelp,     &m_pExit};
    const char* names[] = {"newgame", "continue", "topscore", "about", "help", "exit"};
    for (int i = 0; i < 6; i++) {
        *buttons[i] = CreateButton(packagePath, file, names[i], src, false);
        if (!*buttons[i]) {
            Release();
            return false;
        }
    }
    return true;
}

void CSRMainMenu::OnCommand(YWnd* child, int code)
{
    if (code != YWNDNOTIFY_CLICKED || !child)
        return;
    MWndManager* manager = GetModalManager();
    PlayMenuSound(manager, SND_MENU);
    if (child == m_pExit) {
        EndDialog(MAINMENU_EXIT);
    } else if (child == m_pNewGame) {
        EndDialog(MAINMENU_NEWGAME);
    } else if (child == m_pTopScore) {
        RunScoreBoard(this);
    } else if (child == m_pContinue) {
        CSRGame* game = MenuGame(manager);
        JumpDlgData jump;
        memset(&jump, 0, sizeof(jump));
        jump.nMinLevel = 0;
        // The jump range is 0 to the highest level reached. The upper bound is raised to 0 before
        // the chosen level is limited to it, so the level always lands in the range: with level 7
        // chosen earlier and 4 reached now, the dialog starts at 4.
        jump.nMaxLevel = game ? game->m_World.ReachedLevel() : 0;
        if (jump.nMaxLevel < 0)
            jump.nMaxLevel = 0;
        jump.nCurrentLevel = m_nChosenLevel;
        if (jump.nCurrentLevel > jump.nMaxLevel)
            jump.nCurrentLevel = jump.nMaxLevel;
        if (jump.nCurrentLevel < 0)
            jump.nCurrentLevel = 0;
        jump.nDigitImage = 0;
        jump.nDigitWidth = game ? game->m_nGlyphWidth : 0;
        jump.nDigitHeight = game ? game->m_nGlyphHeight : 0;
        jump.pGame = manager ? manager->m_pGame : nullptr;
        jump.DigitColor = kMenuTextColor;
        jump.nDigitItemBase = 0;
        // The dialog writes its choice back into jump. Only MODAL_OK stores it and ends the menu;
        // any other result keeps the earlier choice and leaves the menu open.
        if (RunOwnedDialog(this, DLG_JUMP, &jump) == MODAL_OK) {
            m_nChosenLevel = jump.nCurrentLevel;
            EndDialog(MAINMENU_CONTINUE);
        }
    } else if (child == m_pHelp) {
        RunOwnedDialog(this, DLG_HELP, nullptr);
    } else if (child == m_pAbout) {
        RunOwnedDialog(this, DLG_ABOUT, nullptr);
    }
}

CSROptionDlg::CSROptionDlg(const char* name)
    : MWindow(name), m_pNewGame(nullptr), m_pTopScore(nullptr), m_pAbout(nullptr),
      m_pHelp(nullptr), m_pExit(nullptr), m_pResume(nullptr)
{
}

bool CSROptionDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                          const char* section)
{
    static const char* src = "CSROptionDlg::Create";
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    YButton** buttons[] = {&m_pNewGame, &m_pTopScore, &m_pAbout,
                           &m_pHelp,    &m_pExit,     &m_pResume};
    const char* names[] = {"newgame", "topscore", "about", "help", "exit", "resume"};
    for (int i = 0; i < 6; i++) {
        YButton* button = new (std::nothrow) YButton(names[i]);
        if (!button) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create buttons %s", names[i]);
            Release();
            return false;
        }
        // AttachControl runs only when Create_Button succeeded. If either fails, the window has
        // not taken the button, so it is deleted here before the window is released.
        if (!manager->Create_Button(packagePath, file, names[i], button) ||
            !AttachControl(button)) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to call Create_Button() %s", names[i]);
            delete button;
            Release();
            return false;
        }
        *buttons[i] = button;
    }
    return true;
}

void CSROptionDlg::OnCommand(YWnd* child, int code)
{
    if (code != YWNDNOTIFY_CLICKED || !child)
        return;
    PlayMenuSound(GetModalManager(), SND_MENU);
    if (child == m_pExit)
        EndDialog(OPTIONDLG_EXIT);
    else if (child == m_pResume)
        EndDialog(OPTIONDLG_RESUME);
    else if (child == m_pNewGame)
        EndDialog(OPTIONDLG_NEWGAME);
    else if (child == m_pTopScore)
        RunScoreBoard(this);
    else if (child == m_pHelp)
        RunOwnedDialog(this, DLG_HELP, nullptr);
    else if (child == m_pAbout)
        RunOwnedDialog(this, DLG_ABOUT, nullptr);
}

CSRResultDlg::CSRResultDlg(const char* name)
    : MWindow(name), m_pOkButton(nullptr), m_pStats(nullptr)
{
    m_bExclusive = true;
    m_nStartDelay = 500;
}

bool CSRResultDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                          const char* section)
{
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    m_pOkButton = CreateButton(packagePath, file, "okbtn", "CSRResultDlg::Create", true);
    if (!m_pOkButton) {
        Release();
        return false;
    }
    return true;
}

bool CSRResultDlg::SetData(void* data)
{
    // Only the pointer is kept, so the caller's statistics must outlive this dialog until its
    // button is clicked.
    m_pStats = static_cast<LevelStats*>(data);
    return true;
}

void CSRResultDlg::OnCommand(YWnd* child, int code)
{
    if (code != YWNDNOTIFY_CLICKED || !child || child != m_pOkButton)
        return;
    // The statistics run on top of this dialog, which ends after they close. Their result is
    // ignored, so this dialog ends with MODAL_OK even when they could not run.
    RunOwnedDialog(this, DLG_STATISTIC, m_pStats);
    EndDialog(MODAL_OK);
}

CStatisticDlg::CStatisticDlg(const char* name) : MWindow(name), m_pOkButton(nullptr)
{
    memset(&m_Stats, 0, sizeof(m_Stats));
}

bool CStatisticDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                           const char* section)
{
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    m_pOkButton = CreateButton(packagePath, file, "okbtn", "CStatisticDlg::Create", false);
    if (!m_pOkButton) {
        Release();
        return false;
    }
    return true;
}

bool CStatisticDlg::SetData(void* data)
{
    // The numbers are copied, so later changes to the source do not reach the screen. Null shows
    // zeros instead of the numbers of an earlier level.
    if (data)
        memcpy(&m_Stats, data, sizeof(m_Stats));
    else
        memset(&m_Stats, 0, sizeof(m_Stats));
    return true;
}

void CStatisticDlg::OnCommand(YWnd* child, int code)
{
    if (code == YWNDNOTIFY_CLICKED && child && child == m_pOkButton)
        EndDialog(MODAL_OK);
}

void CStatisticDlg::RowValues(const LevelStats& s, int values[STATDLG_ROWS])
{
    // The hit rate is a whole percentage, rounded down: 7 hits of 12 shots give 700 / 12 = 58.
    // Without shots it stays 0, which avoids dividing by zero. The product is 64-bit because hits
    // times 100 could overflow an int.
    int rate = 0;
    if (s.nShots > 0)
        rate = (int)((int64_t)s.nHits * 100 / s.nShots);
    // The order here is the order on the screen. Render picks out the rate by its index 5, so
    // moving a row means changing Render too.
    const int rows[STATDLG_ROWS] = {s.nScore,  s.nWolvesHit,          s.nEnemyDestroyed,
                                    s.nShots,  s.nHits,               rate,
                                    s.nPeacockChickensHit, s.nMagpiePigsHit,
                                    s.nPigGlidersHit,      s.nAirlinersHit, s.nReward};
    // The size comes from rows because values is a pointer here, and its sizeof would not cover
    // the array.
    memcpy(values, rows, sizeof(rows));
}

void CStatisticDlg::Render(YWndImage* overrideImage)
{
    // The window is drawn first so that the numbers land on top of it.
    MWindow::Render(overrideImage);
    CSRGame* game = MenuGame(GetModalManager());
    if (!game)
        return;
    int values[STATDLG_ROWS];
    RowValues(m_Stats, values);
    for (int i = 0; i < STATDLG_ROWS; i++) {
        // The longest int, -2147483648, needs 12 bytes with its terminator.
        char text[16];
        snprintf(text, sizeof(text), "%d", values[i]);
        // Positions are relative to the window's corner: row 5 is drawn 88 + 5 * 40 = 288 below
        // its top.
        game->DrawNumberText(i == 5 ? 3 : 0, text, m_RawRect.left + STATDLG_VALUE_X,
                             m_RawRect.top + STATDLG_FIRST_Y + i * STATDLG_ROW_STEP,
                             kMenuTextColor);
    }
}

// Closing the statistics also silences the end-of-level sounds, whichever of them is playing.
void CStatisticDlg::EndDialog(int result)
{
    MWindow::EndDialog(result);
    MWndManager* manager = GetModalManager();
    StopMenuSound(manager, SND_VICTORY);
    StopMenuSound(manager, SND_AGAIN);
    StopMenuSound(manager, SND_END);
}
