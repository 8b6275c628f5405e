/*
 * Edits one line of text held as GBK bytes and shows the part of it that fits the box. Typed bytes
 * go through OnDefaultMessage to OnChar and keys to OnKey; an edit changes m_Text and m_nCaret,
 * then calls OnTextChanged, which rebuilds the drawn string and tells the parent. BuildText has
 * FitShownPart choose the shown range before it makes that string. A double-byte character arrives
 * as two messages, so g_pYEditLeadPending holds the box waiting for the second byte, and
 * DropLeadByte must run before anything else moves the caret or replaces the text.
 */
#include "ui/YEdit.h"

#include "platform/core/Crt.h"
#include "platform/win/Input.h"
#include "render/Y3DString.h"
#include "ui/YWndManager.h"

YEdit* g_pYEditLeadPending = nullptr;

YEdit::YEdit(const char* name)
    : YLabel(name), m_nFormat(YEDIT_ANY), m_nMaxLength(0), m_nBlink(0), m_bCaretShown(false),
      m_cMask(' '), m_nCaret(0), m_nFirstShown(0), m_nShownEnd(0), m_bLeadInserted(false)
{
    SetClassName("YEdit");
}

// Clears the shared pointer, which OnChar of another box would otherwise follow into a deleted
// object.
YEdit::~YEdit()
{
    if (g_pYEditLeadPending == this)
        g_pYEditLeadPending = nullptr;
}

bool YEdit::Create(YWndManager* manager, YWnd* parent, const RECT* rect, int format,
                   int maxLength, char mask)
{
    if (!YLabel::Create(manager, parent, rect, YFONT_NORMAL, ""))
        return false;
    m_nAlign = YALIGN_LEFT | YALIGN_VCENTER;
    m_cMask = mask;
    // The text grows as it is typed; it is not sized to the maximum ahead, which a
    // description may give as any number.
    m_nMaxLength = maxLength;
    m_nFormat = format;
    return true;
}

// The lead byte goes first, because DropLeadByte deletes at the old caret in the old text. The
// caret is set before SetLabelText, whose BuildText scrolls to keep it shown.
void YEdit::SetText(const YString& text)
{
    DropLeadByte();
    m_SavedText.Assign(text);
    m_nCaret = text.GetLength();
    SetLabelText(text);
}

void YEdit::SetLabelText(const YString& text)
{
    m_Text.Assign(text);
    OnTextChanged();
}

void YEdit::OnTextChanged()
{
    BuildText();
    if (m_pParent)
        m_pParent->OnCommand(this, YWNDNOTIFY_TEXTCHANGED);
}

int YEdit::ShownWidth(int from, int to) const
{
    if (to <= from || !m_pManager)
        return 0;
    YString part;
    // One mask character stands for each byte, so a double-byte character shows two and byte
    // offsets still match the drawn string.
    if (m_cMask != ' ' && m_cMask != 0)
        part = YString(m_cMask, to - from);
    else
        m_Text.Mid(&part, from, to);
    return m_pManager->GetTextWidth(part, YFONT_NORMAL);
}

// BuildText calls this with a manager set and text that is not empty. Starting from 0, with
// characters and the end cell 10 wide, room 50 and the caret after 8 single-byte characters, first
// moves to 4 and end to 8.
void YEdit::FitShownPart()
{
    int length = m_Text.GetLength();
    if (m_nCaret > length)
        m_nCaret = length;
    // Steps the old start back to a character boundary, since an edit may leave it on a trail
    // byte: with two double-byte characters, 3 becomes 2.
    int first = 0;
    while (first < m_nFirstShown && NextPos(first) <= m_nFirstShown && first < length)
        first = NextPos(first);
    if (m_nCaret < first)
        first = m_nCaret;
    int room = m_Rect.right - m_Rect.left;
    // The caret marks its character, or a letter's width after the text's end.
    int caretEnd = m_nCaret < length ? NextPos(m_nCaret) : length;
    int endCell = m_nCaret < length ? 0 : m_pManager->GetTextWidth(YString("A"), YFONT_NORMAL);
    while (first < m_nCaret && ShownWidth(first, caretEnd) + endCell > room)
        first = NextPos(first);
    // Text taken away: what went before takes the room up to the end.
    while (first > 0 && ShownWidth(PrevPos(first), length) + endCell <= room)
        first = PrevPos(first);
    int end = first;
    while (end < length && ShownWidth(first, NextPos(end)) <= room)
        end = NextPos(end);
    m_nFirstShown = first;
    m_nShownEnd = end;
}

void YEdit::BuildText()
{
    DeleteTextString();
    if (m_Text.IsEmpty() || !m_pManager) {
        m_nFirstShown = m_nShownEnd = 0;
        return;
    }
    FitShownPart();
    YString shown;
    if (m_cMask != ' ' && m_cMask != 0)
        shown = YString(m_cMask, m_nShownEnd - m_nFirstShown);
    else
        m_Text.Mid(&shown, m_nFirstShown, m_nShownEnd);
    m_pTextString = m_pManager->CreateString(shown, YFONT_NORMAL);
}

int YEdit::NextPos(int pos) const
{
    int length = m_Text.GetLength();
    if (pos < 0)
        return 0;
    if (pos >= length)
        return length;
    int next = pos + (IsGbkLeadByte((unsigned char)m_Text.CharAt(pos)) ? 2 : 1);
    return next > length ? length : next;
}

int YEdit::PrevPos(int pos) const
{
    // Walk from the start: a trail byte may have any value, so it says nothing by itself.
    int prev = 0;
    // For a single-byte character followed by a double-byte one, PrevPos(3) visits 0 and 1 and
    // returns 1.
    for (int i = 0; i < pos;) {
        prev = i;
        i = NextPos(i);
    }
    return prev;
}

// Takes back a half-typed character. It neither rebuilds nor notifies, matching OnChar, which
// inserts a lead byte without calling OnTextChanged.
void YEdit::DropLeadByte()
{
    if (g_pYEditLeadPending != this)
        return;
    g_pYEditLeadPending = nullptr;
    if (m_bLeadInserted)
        m_Text.DeleteAt(m_nCaret);
    m_bLeadInserted = false;
}

bool YEdit::OnKillFocus(YWnd* newFocus)
{
    DropLeadByte();
    return YLabel::OnKillFocus(newFocus);
}

bool YEdit::OnDefaultMessage(const MSG* message)
{
    if (YLabel::OnDefaultMessage(message))
        return true;
    if (message->message == WM_CHAR)
        OnChar((unsigned char)message->wParam);
    else {
        // Other messages that get this far break off a half-typed character before OnKey can move
        // the caret, which marks where the lead byte stands.
        DropLeadByte();
        if (message->message == WM_KEYDOWN)
            OnKey(message->wParam);
    }
    m_bCaretShown = true;
    m_nBlink = 0;
    return true;
}

void YEdit::OnKey(WPARAM key)
{
    int length = m_Text.GetLength();
    int caret = m_nCaret;
    switch (key) {
    case VK_BACK:
        if (m_nCaret > 0) {
            int prev = PrevPos(m_nCaret);
            // Each deletion shifts the rest left, so the same index is deleted once per byte of
            // the character.
            for (int i = prev; i < m_nCaret; i++)
                m_Text.DeleteAt(prev);
            m_nCaret = prev;
            OnTextChanged();
        }
        break;
    case VK_RETURN:
        if (m_pParent)
            m_pParent->OnCommand(this, YWNDNOTIFY_ENTER);
        break;
    case VK_ESCAPE:
        m_nCaret = 0;
        SetLabelText(m_SavedText);
        if (m_pParent)
            m_pParent->OnCommand(this, YWNDNOTIFY_ESCAPE);
        break;
    case VK_PRIOR:
    case VK_HOME:
        m_nCaret = 0;
        break;
    case VK_NEXT:
    case VK_END:
        m_nCaret = length;
        break;
    case VK_LEFT:
    case VK_UP:
        m_nCaret = PrevPos(m_nCaret);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        m_nCaret = NextPos(m_nCaret);
        break;
    case VK_DELETE:
        if (m_nCaret < length) {
            int next = NextPos(m_nCaret);
            for (int i = m_nCaret; i < next; i++)
                m_Text.DeleteAt(m_nCaret);
            OnTextChanged();
        }
        break;
    default:
        break;
    }
    // A caret moved past the shown part brings the text along.
    if (m_nCaret != caret && (m_nCaret < m_nFirstShown || m_nCaret >= m_nShownEnd))
        BuildText();
}

void YEdit::OnChar(unsigned char c)
{
    if (g_pYEditLeadPending && g_pYEditLeadPending != this)
        g_pYEditLeadPending->DropLeadByte();
    int length = m_Text.GetLength();
    if (m_nFormat == YEDIT_DIGITS) {
        DropLeadByte();
        if (c >= '0' && c <= '9' && length < m_nMaxLength) {
            m_Text.InsertAt(m_nCaret, (char)c);
            m_nCaret = NextPos(m_nCaret);
            OnTextChanged();
        }
        return;
    }
    if (g_pYEditLeadPending == this) {
        // The byte after a lead byte is its trail byte, whatever its value; the trail of a
        // refused lead byte goes with it.
        g_pYEditLeadPending = nullptr;
        if (m_bLeadInserted) {
            m_bLeadInserted = false;
            // The caret did not move for the lead byte, so the trail byte goes one after it and
            // NextPos then steps over both.
            m_Text.InsertAt(m_nCaret + 1, (char)c);
            m_nCaret = NextPos(m_nCaret);
            OnTextChanged();
        }
        return;
    }
    if (c < 32)
        return;
    if (IsGbkLeadByte(c)) {
        g_pYEditLeadPending = this;
        // Both bytes must fit: with a maximum of 10, a length of 8 takes the lead byte and 9
        // refuses it, yet the box still waits so that the trail byte is swallowed.
        m_bLeadInserted = length < m_nMaxLength - 1;
        if (m_bLeadInserted)
            m_Text.InsertAt(m_nCaret, (char)c);
        return;
    }
    if (length < m_nMaxLength) {
        m_Text.InsertAt(m_nCaret, (char)c);
        m_nCaret = NextPos(m_nCaret);
        OnTextChanged();
    }
}

void YEdit::Draw(Y2DSprite* sprite)
{
    // The caret flips every 18 draws; OnDefaultMessage restarts the count, so it stays visible
    // while typing.
    if (++m_nBlink % 18 == 0)
        m_bCaretShown = !m_bCaretShown;
    YLabel::Draw(sprite);
    if (!HasFocus() || !m_bCaretShown || !m_pManager)
        return;
    int offset = 0, width = 0;
    if (m_pTextString && m_nCaret >= m_nFirstShown && m_nCaret < m_nShownEnd) {
        // The drawn string starts at m_nFirstShown, so with a start of 4 and the caret at 6, at is
        // 2 and the offset is the extent of bytes 0 to 1.
        int at = m_nCaret - m_nFirstShown, next = NextPos(m_nCaret) - m_nFirstShown;
        if (at > 0)
            m_pTextString->GetExtent(0, at - 1, &offset, nullptr);
        m_pTextString->GetExtent(at, next - 1, &width, nullptr);
    } else {
        offset = m_pTextString ? m_pTextString->m_nTextWidth : 0;
        width = m_pManager->GetTextWidth(YString("A"), YFONT_NORMAL);
    }
    RECT caret = {m_Rect.left + offset, m_Rect.bottom - 2, m_Rect.left + offset + width,
                  m_Rect.bottom};
    m_pManager->DrawRect(&caret, 0xFF00FF00);
}
