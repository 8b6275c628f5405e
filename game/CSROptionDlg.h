// The dialog of Escape during play: resume, new game, score board, help, about or exit.
#pragma once

#include "framework/MWindow.h"

#define OPTIONDLG_RESUME 5

class CSROptionDlg : public MWindow {
public:
    explicit CSROptionDlg(const char* name);

    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void OnCommand(YWnd* child, int code) override;
    void OnOK() override {}
    void Close() override {}

    YButton* m_pNewGame;
    YButton* m_pTopScore;
    YButton* m_pAbout;
    YButton* m_pHelp;
    YButton* m_pExit;
    YButton* m_pResume;
};
