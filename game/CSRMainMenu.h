// The game's main menu: starts a new game, continues at a chosen level, shows the score
// board, the about and help pages, or exits.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class CSRGame;

class CSRMainMenu : public MWindow {
public:
    explicit CSRMainMenu(const char* name);

    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void OnCommand(YWnd* child, int code) override;
    void OnCancel() override {}
    void OnOK() override {}
    void Close() override {}

    YButton* m_pNewGame;
    YButton* m_pContinue;
    YButton* m_pTopScore;
    YButton* m_pAbout;
    YButton* m_pHelp;
    YButton* m_pExit;
    int32_t m_nChosenLevel;
};

// Shared by the game's menus: the game behind the manager (null when it is not the game's),
// the menu click sound and the score board run owned by a menu.
CSRGame* MenuGame(MWndManager* manager);
void PlayMenuSound(MWndManager* manager, int slot);
void StopMenuSound(MWndManager* manager, int slot);
int RunOwnedDialog(MWindow* owner, int slot, void* data);
int RunScoreBoard(MWindow* owner);
