// The toolkit's window: a rectangle in screen pixels with an image, a tooltip, visible and
// enabled flags, a parent and the ordered children it owns, and the focus among them.
// Mouse messages go to the child under the message's pt, other messages to the focused child.
#pragma once
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "ui/YPtrList.h"
#include "ui/YString.h"
#include "ui/YWndImage.h"

class Y2DSprite;
class Y3DStringSet;
class YWndManager;

// The state a window is drawn in; also the item of its image.
enum YWndState {
    YWNDSTATE_NORMAL = 0,
    YWNDSTATE_DISABLED = 1,
    YWNDSTATE_PUSHED = 2,
    YWNDSTATE_HOVER = 3,
    YWNDSTATE_FOCUSED = 4,
};

// What a control reports to its parent's OnCommand.
enum YWndNotify {
    YWNDNOTIFY_CLICKED = 1,
    YWNDNOTIFY_DBLCLICKED = 2,
    YWNDNOTIFY_TEXTCHANGED = 3,
    YWNDNOTIFY_ENTER = 4,
    YWNDNOTIFY_ESCAPE = 5,
    YWNDNOTIFY_REPEAT = 6,
};

// Strictly inside: left < x < right and top < y < bottom.
inline bool YPointInside(const RECT& r, const POINT& p)
{
    return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
}

class YWnd : public YData {
public:
    explicit YWnd(const char* name = nullptr);
    ~YWnd() override;

    virtual bool Create(YWndManager* manager, YWnd* parent, const RECT* rect, YWndImage* image);
    virtual int GetState();
    virtual void OnMessage(const MSG* message);
    // True when the window handled the message itself.
    virtual bool OnDefaultMessage(const MSG* message);
    virtual void OnChildMessage(const MSG* message);
    virtual void Render(YWndImage* overrideImage);
    virtual void Draw(Y2DSprite* sprite);
    virtual void OnCommand(YWnd* child, int code);
    virtual bool OnCreate(YWndManager* manager, YWnd* parent, const RECT* rect, YWndImage* image);
    virtual bool CanFocus();
    virtual bool CanProcessInput();
    virtual bool IsParentOf(YWnd* window);
    virtual bool IsChildOf(YWnd* window);
    // The manager moves its focus window away only when the old one agrees.
    virtual bool OnKillFocus(YWnd* newFocus);
    virtual void OnCancel();
    virtual void OnOK();
    virtual bool IsActive();
    virtual void SetKeepHover(bool keep);
    virtual bool GetKeepHover();
    virtual Y3DStringSet* GetTooltip(const POINT* point);
    // Every frame while the cursor rests on the window: 0, 1, 2, ...
    virtual void OnHover(int ticks);
    virtual void SetTooltip(const YString& text);
    virtual YString* GetTooltipText();
    virtual bool ReleaseResources();
    virtual bool BuildResources();
    virtual void Move(int dx, int dy);
    virtual bool Show(bool show);
    virtual YWnd* WindowFromPoint(const POINT* point);
    virtual YWnd* ChildFromPoint(const POINT* point);
    virtual bool SetImage(YWndImage* image);

    bool AddChild(YWnd* window);
    bool RemoveChild(YWnd* window);
    bool SetFocus(YWnd* child);
    YWnd* GetFocus() const { return m_pFocus; }
    // This window is its parent's focused child.
    bool HasFocus() const;
    bool Capture(bool on);

    YWnd* m_pFocus;
    YString m_Tooltip;
    Y3DStringSet* m_pTooltipSet;
    RECT m_Rect;
    RECT m_RawRect;
    bool m_bVisible;
    bool m_bEnabled;
    bool m_bKeepHover;
    YWnd* m_pParent;
    YPtrList m_Childs;
    YWndImage* m_pImage;
    YWndManager* m_pManager;

private:
    void DeleteTooltipSet();
};

// The base of buttons, labels and edit boxes: shown by Create and able to take the focus.
class YWinControl : public YWnd {
public:
    explicit YWinControl(const char* name = nullptr);
    ~YWinControl() override;

    bool OnCreate(YWndManager* manager, YWnd* parent, const RECT* rect,
                  YWndImage* image) override;
    bool CanFocus() override;
    virtual const char* GetSoundName(int event);

protected:
    // The event's sound, then the parent's OnCommand with the code; nothing without a parent.
    void Notify(int code);
};

// The package of the toolkit's sounds.
#define YWND_SOUND_PACKAGE "Sounds/RSounds.pck"
