/*
 * Implements the window tree: message routing, focus, hit tests, painting and resource handling.
 * OnMessage first offers a message to OnDefaultMessage and then passes it down, to the child under
 * the pointer or to the focused child. Painting runs through the children from tail to head and
 * hit tests from head to tail, so the first child is drawn last and hit first. Create links a
 * window to its parent and manager, and the destructor takes back the plain pointers that the
 * parent, the manager and the hover globals hold to it.
 */
#include "ui/YWnd.h"

#include "platform/win/Input.h"
#include "render/Y2DSprite.h"
#include "render/Y3DStringSet.h"
#include "ui/YWndManager.h"

namespace {

YWnd* ChildOf(const YPtrNode* node)
{
    return (YWnd*)node->m_pItem;
}

// The range covers the move and the left button's down, up and double click. Right button and
// wheel messages lie above it and take the focus route in OnMessage.
bool IsMouseMessage(UINT message)
{
    return message >= WM_MOUSEMOVE && message <= WM_LBUTTONDBLCLK;
}

} // namespace

YWnd::YWnd(const char* name)
    : YData(name), m_pFocus(nullptr), m_pTooltipSet(nullptr), m_Rect{0, 0, 0, 0},
      m_RawRect{0, 0, 0, 0}, m_bVisible(false), m_bEnabled(true), m_bKeepHover(false),
      m_pParent(nullptr), m_Childs("Childs"), m_pImage(nullptr), m_pManager(nullptr)
{
    SetClassName("YWnd");
}

YWnd::~YWnd()
{
    if (m_pParent) {
        if (m_pParent->m_pFocus == this)
            m_pParent->m_pFocus = nullptr;
        m_pParent->RemoveChild(this);
    }
    // The manager does not own these windows; a pointer left behind would receive the next message
    // after the window is gone.
    if (m_pManager) {
        if (m_pManager->m_pCaptureWnd == this)
            m_pManager->m_pCaptureWnd = nullptr;
        if (m_pManager->m_pFocusWnd == this)
            m_pManager->m_pFocusWnd = nullptr;
        if (m_pManager->m_pActiveWnd == this)
            m_pManager->m_pActiveWnd = nullptr;
    }
    if (g_pYWndLastHover == this)
        g_pYWndLastHover = nullptr;
    if (g_pYWndTooltipShown == this)
        g_pYWndTooltipShown = nullptr;
    // Derived parts are already destroyed at this point, so the call names this class's version.
    // The children are still whole and release their own resources through the virtual call.
    YWnd::ReleaseResources();
    delete m_pImage;
    m_pImage = nullptr;
    // ReleaseResources returns before the tooltip when the image refuses its release, so the set
    // is dropped here as well; a second call finds null.
    DeleteTooltipSet();
    // Each child unlinks itself from this list as it goes.
    while (m_Childs.m_pHead) {
        YPtrNode* node = m_Childs.m_pHead;
        YWnd* child = ChildOf(node);
        // A child that names another parent would unlink itself from that parent's list and not
        // from this one. Only its node is removed, otherwise the loop would keep meeting the same
        // head.
        if (child && child->m_pParent == this)
            delete child;
        else
            m_Childs.RemoveNode(node);
    }
    m_pFocus = nullptr;
}

void YWnd::DeleteTooltipSet()
{
    if (m_pTooltipSet) {
        m_pTooltipSet->Release();
        delete m_pTooltipSet;
        m_pTooltipSet = nullptr;
    }
}

// Once the first two checks have passed, the window owns the image, even if OnCreate then returns
// false. On the two early failures the image still belongs to the caller. A null rect keeps the
// present one.
bool YWnd::Create(YWndManager* manager, YWnd* parent, const RECT* rect, YWndImage* image)
{
    if (!manager)
        return false;
    if (parent && !parent->AddChild(this))
        return false;
    m_pManager = manager;
    m_pParent = parent;
    if (rect)
        m_Rect = *rect;
    if (image != m_pImage) {
        delete m_pImage;
        m_pImage = image;
    }
    return OnCreate(manager, parent, rect, image);
}

int YWnd::GetState()
{
    if (!m_bEnabled)
        return YWNDSTATE_DISABLED;
    POINT p = {0, 0};
    GetCursorPos(&p);
    // While another window holds the capture, this one does not show the hover state, even under
    // the cursor.
    YWnd* capture = m_pManager ? m_pManager->m_pCaptureWnd : nullptr;
    if (YPointInside(m_Rect, p) && (!capture || capture == this) && IsActive())
        return YWNDSTATE_HOVER;
    return YWNDSTATE_NORMAL;
}

// A mouse message over no child, or over a disabled one, ends at this window, which then becomes
// the manager's focus window; plain moves do not change the focus. Other messages go down the
// chain of focused children and end silently where a window has none.
void YWnd::OnMessage(const MSG* message)
{
    if (!message)
        return;
    if (!OnDefaultMessage(message)) {
        if (IsMouseMessage(message->message)) {
            YWnd* child = ChildFromPoint(&message->pt);
            if (child && child->m_bEnabled) {
                child->OnMessage(message);
                return;
            }
        } else {
            if (m_pFocus)
                m_pFocus->OnMessage(message);
            return;
        }
    }
    if (message->message != WM_MOUSEMOVE && m_pManager)
        m_pManager->SetFocusWindow(this);
}

// The parent hears of the message through OnChildMessage before this window acts on it. The result
// is false even for keys and clicks acted on here, so OnMessage goes on to pass them down.
bool YWnd::OnDefaultMessage(const MSG* message)
{
    if (m_pParent)
        m_pParent->OnChildMessage(message);
    switch (message->message) {
    case WM_KEYDOWN:
        if (message->wParam == VK_TAB) {
            if (m_Childs.GetCount() > 1) {
                // Each other child is tried once, in order after the focused one.
                YPtrNode* start = m_pFocus ? m_Childs.Find(m_pFocus) : nullptr;
                YPtrNode* node = start;
                // With children A, B, C and the focus on B, the tries are C, A and then B itself,
                // where the loop stops with the focus unchanged. Without a focused child the first
                // try is A.
                for (int tries = 0; tries < m_Childs.GetCount(); tries++) {
                    node = node && node->m_pNext ? node->m_pNext : m_Childs.m_pHead;
                    if (node == start || (ChildOf(node) && SetFocus(ChildOf(node))))
                        break;
                }
            }
        } else if (message->wParam == VK_RETURN) {
            OnOK();
        } else if (message->wParam == VK_ESCAPE) {
            OnCancel();
        }
        break;
    case WM_LBUTTONDOWN: {
        YWnd* child = ChildFromPoint(&message->pt);
        if (child) {
            if (child->m_bVisible && child->m_bEnabled && child->CanFocus())
                SetFocus(child);
        } else {
            // A press on the bare window takes the capture, so the manager sends later messages
            // here even when the pointer has left; the button's release ends it.
            Capture(true);
        }
        break;
    }
    case WM_LBUTTONUP:
        Capture(false);
        break;
    default:
        break;
    }
    return false;
}

void YWnd::OnChildMessage(const MSG*) {}

void YWnd::Render(YWndImage* overrideImage)
{
    if (!m_bVisible)
        return;
    // An override image whose sprite is not built passes null, and Draw then falls back to the
    // window's own image.
    Draw(overrideImage ? overrideImage->m_pSprite : nullptr);
    for (YPtrNode* n = m_Childs.m_pTail; n; n = n->m_pPrev) {
        YWnd* child = ChildOf(n);
        if (child && child->m_bVisible)
            child->Render(overrideImage);
    }
}

void YWnd::Draw(Y2DSprite* sprite)
{
    if (!sprite && m_pImage)
        sprite = m_pImage->m_pSprite;
    if (!sprite)
        return;
    // The state's number is used directly as the sprite's item, so an image's items must follow
    // the order of YWndState.
    sprite->SetCurrentItem(GetState());
    sprite->DrawToBack(m_Rect.left, m_Rect.top);
}

void YWnd::OnCommand(YWnd*, int) {}

bool YWnd::OnCreate(YWndManager*, YWnd*, const RECT*, YWndImage*)
{
    return true;
}

bool YWnd::CanFocus()
{
    return false;
}

bool YWnd::CanProcessInput()
{
    return true;
}

bool YWnd::IsParentOf(YWnd* window)
{
    return window && window->IsChildOf(this);
}

// Climbs the whole parent chain, so grandchildren count too, while a window is not a child of
// itself.
bool YWnd::IsChildOf(YWnd* window)
{
    for (YWnd* p = m_pParent; p; p = p->m_pParent) {
        if (p == window)
            return true;
    }
    return false;
}

bool YWnd::OnKillFocus(YWnd*)
{
    return true;
}

void YWnd::OnCancel() {}

void YWnd::OnOK() {}

// The question travels up to the root, so one ancestor answering false takes the hover state from
// everything below it that keeps this version.
bool YWnd::IsActive()
{
    return !m_pParent || m_pParent->IsActive();
}

void YWnd::SetKeepHover(bool keep)
{
    m_bKeepHover = keep;
}

bool YWnd::GetKeepHover()
{
    return m_bKeepHover;
}

Y3DStringSet* YWnd::GetTooltip(const POINT*)
{
    return m_pTooltipSet;
}

void YWnd::OnHover(int) {}

void YWnd::SetTooltip(const YString& text)
{
    m_Tooltip = text;
    // Without a manager or while hidden only the text is stored; BuildResources makes the string
    // set from it later.
    if (m_bVisible && m_pManager) {
        DeleteTooltipSet();
        m_pTooltipSet = m_pManager->CreateStringSet(m_Tooltip, YFONT_NORMAL);
    }
}

YString* YWnd::GetTooltipText()
{
    return &m_Tooltip;
}

// Stops at the first refusal, so a false result can leave part of the tree released and the rest
// not.
bool YWnd::ReleaseResources()
{
    if (m_pImage && !m_pImage->ReleaseSprite())
        return false;
    DeleteTooltipSet();
    for (YPtrNode* n = m_Childs.m_pTail; n; n = n->m_pPrev) {
        YWnd* child = ChildOf(n);
        if (child && !child->ReleaseResources())
            return false;
    }
    return true;
}

bool YWnd::BuildResources()
{
    // Releasing comes first because BuildSprite returns false when a sprite already exists. A
    // tooltip set that comes back null, as for an empty text, does not count as a failure.
    if (!ReleaseResources())
        return false;
    if (m_pImage && !m_pImage->BuildSprite())
        return false;
    if (m_pManager)
        m_pTooltipSet = m_pManager->CreateStringSet(m_Tooltip, YFONT_NORMAL);
    for (YPtrNode* n = m_Childs.m_pTail; n; n = n->m_pPrev) {
        YWnd* child = ChildOf(n);
        if (child && !child->BuildResources())
            return false;
    }
    return true;
}

void YWnd::Move(int dx, int dy)
{
    m_Rect.left += dx;
    m_Rect.right += dx;
    m_Rect.top += dy;
    m_Rect.bottom += dy;
    // Rectangles are in screen pixels and not relative to the parent, so the whole subtree has to
    // shift along.
    for (YPtrNode* n = m_Childs.m_pHead; n; n = n->m_pNext) {
        if (ChildOf(n))
            ChildOf(n)->Move(dx, dy);
    }
}

bool YWnd::Show(bool show)
{
    m_bVisible = show;
    // A hidden window must not keep the capture or the manager's focus, or input would still be
    // sent to it. The children's own flags stay as they are.
    if (!show && m_pManager) {
        if (m_pManager->m_pCaptureWnd == this)
            m_pManager->m_pCaptureWnd = nullptr;
        if (m_pManager->m_pFocusWnd == this)
            m_pManager->m_pFocusWnd = nullptr;
    }
    return true;
}

// Returns the deepest match: visible children are asked before the own rectangle is tested, so a
// child reaching outside its parent is still found. ChildFromPoint looks at direct children only.
YWnd* YWnd::WindowFromPoint(const POINT* point)
{
    if (!point)
        return nullptr;
    for (YPtrNode* n = m_Childs.m_pHead; n; n = n->m_pNext) {
        YWnd* child = ChildOf(n);
        if (child && child->m_bVisible) {
            if (YWnd* found = child->WindowFromPoint(point))
                return found;
        }
    }
    return YPointInside(m_Rect, *point) ? this : nullptr;
}

YWnd* YWnd::ChildFromPoint(const POINT* point)
{
    if (!point)
        return nullptr;
    for (YPtrNode* n = m_Childs.m_pHead; n; n = n->m_pNext) {
        YWnd* child = ChildOf(n);
        if (child && child->m_bVisible && YPointInside(child->m_Rect, *point))
            return child;
    }
    return nullptr;
}

// Takes ownership and deletes the former image. For a hidden window the sprite is not built here,
// so BuildResources has to do it before the image can appear.
bool YWnd::SetImage(YWndImage* image)
{
    if (image == m_pImage)
        return true;
    delete m_pImage;
    m_pImage = image;
    if (image && m_bVisible)
        return image->BuildSprite();
    return true;
}

bool YWnd::AddChild(YWnd* window)
{
    if (!window)
        return false;
    // Adding the same child twice succeeds without a second node, so one Remove is enough to
    // unlink it.
    if (m_Childs.Find(window))
        return true;
    if (!m_Childs.AddTail(window))
        return false;
    if (!m_pFocus)
        SetFocus(window);
    return true;
}

bool YWnd::RemoveChild(YWnd* window)
{
    m_Childs.Remove(window);
    return true;
}

// Refuses a child that is not this window's own, or is hidden, disabled or unwilling. The Tab
// search relies on that false result to move on to the next one. Null just clears the local focus
// and does not involve the manager.
bool YWnd::SetFocus(YWnd* child)
{
    if (!child) {
        m_pFocus = nullptr;
        return true;
    }
    if (child->m_pParent != this || !child->m_bVisible || !child->m_bEnabled ||
        !child->CanFocus())
        return false;
    if (child == m_pFocus)
        return true;
    if (!m_Childs.Find(child))
        return false;
    if (m_pManager)
        m_pManager->SetFocusWindow(child);
    m_pFocus = child;
    return true;
}

bool YWnd::HasFocus() const
{
    return m_pParent && m_pParent->m_pFocus == this;
}

bool YWnd::Capture(bool on)
{
    if (!m_bVisible || !m_bEnabled)
        return false;
    if (m_pManager)
        m_pManager->m_pCaptureWnd = on ? this : nullptr;
    return true;
}

YWinControl::YWinControl(const char* name) : YWnd(name)
{
    SetClassName("YWinControl");
}

YWinControl::~YWinControl() = default;

bool YWinControl::OnCreate(YWndManager*, YWnd*, const RECT*, YWndImage*)
{
    Show(true);
    return true;
}

bool YWinControl::CanFocus()
{
    return true;
}

const char* YWinControl::GetSoundName(int event)
{
    return m_pManager ? m_pManager->GetSoundName(event) : nullptr;
}

void YWinControl::Notify(int code)
{
    if (!m_pParent)
        return;
    if (m_pManager)
        m_pManager->PlaySound(YWND_SOUND_PACKAGE, GetSoundName(code));
    // The parent is called last, and nothing of this control is read after its handler returns.
    m_pParent->OnCommand(this, code);
}
