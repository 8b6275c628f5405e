// A push, check or radio button drawn from a five-item image; a click notifies the parent,
// holding the left button on it repeats a notification.
#pragma once
#include "ui/YWnd.h"

enum YButtonStyle {
    YBUTTON_PUSH = 0,
    YBUTTON_CHECK = 1,
    YBUTTON_RADIO = 2,
};

class YButton : public YWinControl {
public:
    explicit YButton(const char* name = nullptr);
    ~YButton() override;

    int GetState() override;
    bool OnDefaultMessage(const MSG* message) override;
    bool CanFocus() override;
    void OnHover(int ticks) override;
    virtual void OnClick();
    virtual void OnDblClick();

    YButtonStyle m_Style;
    bool m_bChecked;
    bool m_bPressed;
};
