// The one-button dialog at the end of a level (pass, redo, lose); its OK button shows the
// level's statistics.
#pragma once

#include "framework/MWindow.h"

struct LevelStats;

class CSRResultDlg : public MWindow {
public:
    explicit CSRResultDlg(const char* name);

    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void OnCommand(YWnd* child, int code) override;
    void Close() override {}
    bool SetData(void* data) override;

    YButton* m_pOkButton;
    LevelStats* m_pStats;
};
