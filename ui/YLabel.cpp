/*
 * Keeps a drawable string built from m_Text and places it in the control's rectangle at each Draw.
 * Create and SetText rebuild that string, and SetTextString swaps in one made elsewhere; the label
 * owns whichever it holds and deletes it through DeleteTextString. Mouse messages go through
 * OnDefaultMessage to OnClick and OnDblClick.
 */
#include "ui/YLabel.h"

#include "render/Y3DString.h"
#include "ui/YWndManager.h"

YLabel::YLabel(const char* name)
    : YWinControl(name), m_TextColor(0xFFFF9D0A), m_nAlign(YALIGN_LEFT | YALIGN_VCENTER),
      m_pTextString(nullptr), m_nFontSize(YFONT_NORMAL)
{
    SetClassName("YLabel");
}

YLabel::~YLabel()
{
    DeleteTextString();
}

void YLabel::DeleteTextString()
{
    if (m_pTextString) {
        m_pTextString->Release();
        delete m_pTextString;
        m_pTextString = nullptr;
    }
}

bool YLabel::Create(YWndManager* manager, YWnd* parent, const RECT* rect, int fontSize,
                    const char* text)
{
    if (!YWnd::Create(manager, parent, rect, nullptr))
        return false;
    if (text)
        m_Text.Assign(text);
    m_nFontSize = fontSize;
    BuildText();
    return true;
}

bool YLabel::OnDefaultMessage(const MSG* message)
{
    if (YWinControl::OnDefaultMessage(message))
        return true;
    if (message->message == WM_LBUTTONUP && YPointInside(m_Rect, message->pt))
        OnClick();
    else if (message->message == WM_LBUTTONDBLCLK)
        OnDblClick();
    // Returns false even after a click, and YEdit relies on this to go on handling the message.
    return false;
}

void YLabel::Draw(Y2DSprite*)
{
    if (!m_pTextString || m_Text.IsEmpty())
        return;
    int w = m_pTextString->m_nTextWidth, h = m_pTextString->m_nTextHeight;
    int x = 0, y = 0;
    // In a box 100 wide, text 40 wide starts at 30 when centred and at 60 on the right; with both
    // flags set the later test wins.
    if (m_nAlign & YALIGN_HCENTER)
        x = (m_Rect.right - m_Rect.left - w) / 2;
    if (m_nAlign & YALIGN_RIGHT)
        x = m_Rect.right - m_Rect.left - w;
    if (m_nAlign & YALIGN_VCENTER)
        y = (m_Rect.bottom - m_Rect.top - h) / 2;
    if (m_nAlign & YALIGN_BOTTOM)
        y = m_Rect.bottom - m_Rect.top - h;
    float left = (float)(m_Rect.left + x), top = (float)(m_Rect.top + y);
    if (m_nAlign & YALIGN_SHADOW)
        m_pTextString->DrawToBack(left + 2.0f, top + 2.0f, 0xFF000000, 0.0f);
    Y3DPackedColor color = GetState() == YWNDSTATE_DISABLED ? 0xFF6C1C00 : m_TextColor;
    m_pTextString->DrawToBack(left, top, color, 0.0f);
}

void YLabel::OnClick()
{
    Notify(YWNDNOTIFY_CLICKED);
}

void YLabel::OnDblClick()
{
    Notify(YWNDNOTIFY_DBLCLICKED);
}

void YLabel::SetTextString(Y3DString* string)
{
    // Without this check the string would be deleted and then kept.
    if (string == m_pTextString)
        return;
    DeleteTextString();
    m_pTextString = string;
}

Y3DString* YLabel::GetTextString()
{
    return m_pTextString;
}

void YLabel::SetText(const YString& text)
{
    m_Text.Assign(text);
    // Names YLabel's version, so an override of BuildText is not called from here.
    YLabel::BuildText();
}

void YLabel::BuildText()
{
    DeleteTextString();
    if (m_pManager)
        m_pTextString = m_pManager->CreateString(m_Text, m_nFontSize);
}
