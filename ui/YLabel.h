// Static text built into a Y3DString with one of the manager's five font sizes and drawn
// aligned in the control's rectangle, optionally over a black shadow; a click notifies the
// parent.
#pragma once
#include "render/Y3DMath.h"
#include "ui/YWnd.h"

class Y3DString;

enum YTextAlign {
    YALIGN_LEFT = 0x01,
    YALIGN_HCENTER = 0x02,
    YALIGN_RIGHT = 0x04,
    YALIGN_TOP = 0x08,
    YALIGN_VCENTER = 0x10,
    YALIGN_BOTTOM = 0x20,
    YALIGN_SHADOW = 0x40,
};

class YLabel : public YWinControl {
public:
    explicit YLabel(const char* name = nullptr);
    ~YLabel() override;

    bool OnDefaultMessage(const MSG* message) override;
    void Draw(Y2DSprite* sprite) override;
    virtual void OnClick();
    virtual void OnDblClick();
    virtual void SetTextString(Y3DString* string);
    virtual Y3DString* GetTextString();
    virtual void SetText(const YString& text);
    virtual void BuildText();
    virtual bool Create(YWndManager* manager, YWnd* parent, const RECT* rect, int fontSize,
                        const char* text);
    using YWinControl::Create;

    Y3DPackedColor m_TextColor;
    YString m_Text;
    int m_nAlign;
    Y3DString* m_pTextString;
    int m_nFontSize;

protected:
    void DeleteTextString();
};
