// A one-line text input: caret, insertion and deletion with GBK double-byte characters kept
// whole, a maximum length in bytes, an optional digits-only format and a mask character; Esc
// restores the text given by SetText.
#pragma once
#include "ui/YLabel.h"

enum YEditFormat {
    YEDIT_ANY = 0,
    YEDIT_DIGITS = 1,
};

class YEdit : public YLabel {
public:
    explicit YEdit(const char* name = nullptr);
    ~YEdit() override;

    bool Create(YWndManager* manager, YWnd* parent, const RECT* rect, int format, int maxLength,
                char mask);
    using YLabel::Create;
    // The text to start from, restored by Esc; the caret goes to its end.
    void SetText(const YString& text) override;
    bool OnDefaultMessage(const MSG* message) override;
    void Draw(Y2DSprite* sprite) override;
    void BuildText() override;
    bool OnKillFocus(YWnd* newFocus) override;
    virtual void OnTextChanged();

    // The character positions after and before pos.
    int NextPos(int pos) const;
    int PrevPos(int pos) const;
    // Removes a typed lead byte whose trail byte has not come.
    void DropLeadByte();

    int m_nFormat;
    YString m_SavedText;
    int m_nMaxLength;
    int m_nBlink;
    bool m_bCaretShown;
    char m_cMask;
    int m_nCaret;
    // The part of the text the box shows, [first, end) in bytes: as much as fits, the caret in it.
    int m_nFirstShown;
    int m_nShownEnd;

private:
    bool m_bLeadInserted;  // the pending lead byte stands in the text at the caret

    void SetLabelText(const YString& text);
    // The width of bytes [from, to) as the box draws them (masked or not).
    int ShownWidth(int from, int to) const;
    void FitShownPart();
    void OnChar(unsigned char c);
    void OnKey(WPARAM key);
};

// The edit box between the lead byte and the trail byte of a double-byte character, if any
// (the double-byte toggle of the edit boxes).
extern YEdit* g_pYEditLeadPending;
