// The numbers of a finished level.
#pragma once

#include "framework/MWindow.h"
#include "game/CSRScene.h"

#define STATDLG_VALUE_X 270
#define STATDLG_FIRST_Y 88
#define STATDLG_ROW_STEP 40
#define STATDLG_ROWS 11

class CStatisticDlg : public MWindow {
public:
    explicit CStatisticDlg(const char* name);

    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void OnCommand(YWnd* child, int code) override;
    void Render(YWndImage* overrideImage) override;
    void EndDialog(int result) override;
    void Close() override {}
    bool SetData(void* data) override;

    // The row values in drawing order; the hit rate is row 5.
    static void RowValues(const LevelStats& stats, int values[STATDLG_ROWS]);

    YButton* m_pOkButton;
    LevelStats m_Stats;
};
