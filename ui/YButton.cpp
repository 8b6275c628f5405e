/*
 * Turns mouse messages into a pressed or checked state and into notifications. OnDefaultMessage
 * lets the base class take a message first, then arms on a left press and calls OnClick if the
 * release comes inside the rectangle. GetState reports the same flags as the pushed state.
 */
#include "ui/YButton.h"

#include "platform/win/Input.h"
#include "ui/YWndManager.h"

YButton::YButton(const char* name)
    : YWinControl(name), m_Style(YBUTTON_PUSH), m_bChecked(false), m_bPressed(false)
{
    SetClassName("YButton");
}

YButton::~YButton() = default;

int YButton::GetState()
{
    int state = YWnd::GetState();
    if (state == YWNDSTATE_DISABLED)
        return state;
    if (m_Style == YBUTTON_PUSH ? m_bPressed : m_bChecked)
        return YWNDSTATE_PUSHED;
    return state;
}

bool YButton::OnDefaultMessage(const MSG* message)
{
    if (YWinControl::OnDefaultMessage(message))
        return true;
    switch (message->message) {
    case WM_LBUTTONDOWN:
        m_bPressed = true;
        return true;
    case WM_LBUTTONUP:
    {
        bool click = m_bPressed && YPointInside(m_Rect, message->pt);
        // Cleared on a release anywhere, and before OnClick, so a click handler finds the button
        // up.
        m_bPressed = false;
        if (click)
            OnClick();
        return true;
    }
    case WM_LBUTTONDBLCLK:
        OnDblClick();
        return false;
    default:
        return false;
    }
}

bool YButton::CanFocus()
{
    return false;
}

void YButton::OnHover(int ticks)
{
    if (m_pManager && ticks > m_pManager->m_nTooltipDelay &&
        (GetAsyncKeyState(VK_LBUTTON) & 0x8000) && m_pParent)
        m_pParent->OnCommand(this, YWNDNOTIFY_REPEAT);
}

// A radio button turns only itself on, and a second click leaves it on. m_bChecked changes before
// Notify, so the parent reads the new state.
void YButton::OnClick()
{
    if (m_Style == YBUTTON_CHECK)
        m_bChecked = !m_bChecked;
    else if (m_Style == YBUTTON_RADIO)
        m_bChecked = true;
    Notify(YWNDNOTIFY_CLICKED);
}

void YButton::OnDblClick()
{
    Notify(YWNDNOTIFY_DBLCLICKED);
}
