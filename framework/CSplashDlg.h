// Shows a picture, with an optional OK button; without it only Enter or Esc end it.
#pragma once
#include "framework/MWindow.h"

class YButton;

class CSplashDlg : public MWindow {
public:
    explicit CSplashDlg(const char* name);
    ~CSplashDlg() override;

    void OnCommand(YWnd* child, int code) override;
    void Close() override;
    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section, bool okButton);

    YButton* m_pOkButton;  // null without one
};
