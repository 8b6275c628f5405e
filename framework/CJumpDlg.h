// Chooses a level with up and down arrows and shows it as two digit images.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"
#include "render/Y3DMath.h"

class CCommonGame;
class YButton;

// Handed in by SetData and back by GetData, copied whole.
struct JumpDlgData {
    int32_t nMinLevel;
    int32_t nMaxLevel;
    int32_t nCurrentLevel;  // 0-based, shown as current + 1; the result
    int32_t nDigitImage;    // image slot of the digits
    int32_t nDigitWidth;    // layout pixels from the tens digit to the units digit
    int32_t nDigitHeight;
    CCommonGame* pGame;
    Y3DPackedColor DigitColor;
    int32_t nDigitItemBase;  // image item of the digit 0
};

// Layout offset of the tens digit in the dialog.
#define JUMPDLG_DIGIT_X 144
#define JUMPDLG_DIGIT_Y 83

class CJumpDlg : public MWindow {
public:
    explicit CJumpDlg(const char* name);
    ~CJumpDlg() override;

    void Render(YWndImage* overrideImage) override;
    void OnCommand(YWnd* child, int code) override;
    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void Close() override;
    bool SetData(void* data) override;
    bool GetData(void* data) override;

    YButton* m_pUpArrow;
    YButton* m_pDownArrow;
    YButton* m_pOkButton;
    JumpDlgData m_Data;
};
