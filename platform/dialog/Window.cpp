/*
 * Carries out the CWnd, CComboBox and CPaintDC calls on GTK widgets. A CWnd holds a handle that
 * leads to an AfxWindow record with the widget, its text or items and its dialog; methods look
 * that record up on entry, and without one they affect no window. Texts are kept in GBK and
 * converted to UTF-8 on the way to GTK. DDX_Control binds a program's own object to a control,
 * while an unbound control is represented by a temporary CWnd from AfxWndOf. Focus queries look at
 * the innermost dialog of the modal stack.
 */
#include <clocale>
#include <cstring>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/dialog/DialogImpl.h"

bool AfxEnsureGtk()
{
    // The outcome is remembered, so a failed start is not tried again and later calls return false
    // at once.
    static int state = 0; // 0 untried, 1 ready, -1 no display
    if (state == 0) {
        // The program's name for the window system (class, group leader), not the first word
        // of the command line: a program started by path would be known by that path.
        g_set_prgname(AfxGetAppName());
        // Dialogs draw nothing with GL: without this GDK loads the GL driver to pick visuals.
        g_setenv("GDK_GL", "disable", FALSE);
        // This has to come before LC_NUMERIC is set below: GTK's initialisation applies the
        // environment's locale and would undo that setting.
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        // GTK takes the locale from the environment; numbers stay in the "C" form.
        setlocale(LC_NUMERIC, "C");
        if (state < 0)
            OutputDebugString("AfxEnsureGtk(), cannot open the display");
    }
    return state > 0;
}

// Converts the whole text or, if any part is not valid GBK, falls back to keeping the ASCII bytes
// and writing one '?' for each other byte. A null text gives an empty string.
std::string AfxToUtf8(const char* gbk)
{
    if (!gbk)
        return std::string();
    gsize written = 0;
    gchar* utf8 = g_convert(gbk, -1, "UTF-8", "GBK", nullptr, &written, nullptr);
    if (utf8) {
        std::string s(utf8, written);
        g_free(utf8);
        return s;
    }
    std::string s;
    for (const char* p = gbk; *p; p++)
        s += (unsigned char)*p < 0x80 ? *p : '?';
    return s;
}

// The last entry is the innermost running dialog. A function-local static is created on first use,
// so callers do not depend on the order of global constructors.
std::vector<AfxDialogState*>& AfxModalStack()
{
    static std::vector<AfxDialogState*> stack;
    return stack;
}

// Prefers the object bound by DDX_Control. Otherwise it creates one CWnd on demand and reuses it;
// the window record owns it, so callers must not delete it or keep it longer than the window.
CWnd* AfxWndOf(AfxWindow* window)
{
    if (!window)
        return nullptr;
    if (window->attached)
        return window->attached;
    if (!window->temporary) {
        window->temporary = std::make_unique<CWnd>();
        window->temporary->m_hWnd = &window->handle;
    }
    return window->temporary.get();
}

namespace {

// Copies at most maxCount - 1 bytes and a terminator, and reports the bytes copied without the
// terminator. A null or zero-sized buffer is left alone and counts as 0.
void CopyOut(const std::string& s, LPTSTR text, int maxCount, int* copied)
{
    *copied = 0;
    if (!text || maxCount <= 0)
        return;
    lstrcpyn(text, s.c_str(), maxCount);
    *copied = (int)strlen(text);
}

// The text a window shows: a drop-down list shows its selected item.
std::string ShownText(const AfxWindow* w)
{
    if (w->kind == AfxWindowKind::ComboBox) {
        int sel = gtk_combo_box_get_active(GTK_COMBO_BOX(w->widget));
        // GTK reports -1 when nothing is selected, which gives an empty text here.
        return sel >= 0 && sel < (int)w->items.size() ? w->items[sel] : std::string();
    }
    return w->text;
}

// The widget's rectangle relative to its toplevel, or the layout before it is placed.
RECT WidgetRect(const AfxWindow* w)
{
    RECT r = w->layout;
    if (w->kind == AfxWindowKind::Dialog) {
        // A dialog is its own origin, so its rectangle always starts at 0, 0 and carries just the
        // size.
        r.left = r.top = 0;
        if (w->dialog && w->dialog->fixed && gtk_widget_get_realized(w->dialog->fixed)) {
            r.right = gtk_widget_get_allocated_width(w->dialog->fixed);
            r.bottom = gtk_widget_get_allocated_height(w->dialog->fixed);
        }
        return r;
    }
    if (w->dialog && w->dialog->fixed && gtk_widget_get_realized(w->widget)) {
        int x = 0, y = 0;
        // If the translation fails, the layout rectangle set above remains the answer.
        if (gtk_widget_translate_coordinates(w->widget, w->dialog->fixed, 0, 0, &x, &y)) {
            r.left = x;
            r.top = y;
            r.right = x + gtk_widget_get_allocated_width(w->widget);
            r.bottom = y + gtk_widget_get_allocated_height(w->widget);
        }
    }
    return r;
}

// The screen position of the dialog's content area, or 0, 0 while it is not realized.
POINT ClientOrigin(const AfxWindow* w)
{
    POINT p = {0, 0};
    AfxDialogState* d = w->dialog;
    if (d && d->fixed && gtk_widget_get_realized(d->fixed)) {
        GdkWindow* win = gtk_widget_get_window(d->fixed);
        int x = 0, y = 0;
        gdk_window_get_origin(win, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(d->fixed, &a);
        // A widget without its own GdkWindow draws in an ancestor's window, so the origin found
        // above is the ancestor's and the widget's offset within it must be added.
        if (!gtk_widget_get_has_window(d->fixed)) {
            x += a.x;
            y += a.y;
        }
        p.x = x;
        p.y = y;
    }
    return p;
}

} // namespace

CWnd::CWnd() : m_hWnd(nullptr) {}

// Unbinds the control so that it does not keep pointing to a dead object. The comparison keeps a
// temporary CWnd with the same handle from unbinding the program's object.
CWnd::~CWnd()
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (w && w->attached == this)
        w->attached = nullptr;
}

// Returns the first control with the id, in the order of the controls list, or null. Called on
// anything but a dialog it finds nothing.
CWnd* CWnd::GetDlgItem(int id) const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w || w->kind != AfxWindowKind::Dialog || !w->dialog)
        return nullptr;
    for (auto& c : w->dialog->controls)
        if (c->id == id)
            return AfxWndOf(c.get());
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    return w && w->kind != AfxWindowKind::Dialog ? w->id : 0;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w)
        return;
    // The GBK original is kept because GetWindowText answers from it, not from the widget.
    w->text = text ? text : "";
    std::string utf8 = AfxToUtf8(w->text.c_str());
    switch (w->kind) {
    case AfxWindowKind::Dialog:
        gtk_window_set_title(GTK_WINDOW(w->widget), utf8.c_str());
        break;
    case AfxWindowKind::PushButton:
        gtk_button_set_label(GTK_BUTTON(w->widget), utf8.c_str());
        break;
    case AfxWindowKind::GroupBox:
        // A null label removes the caption altogether, where an empty string would leave a label
        // widget in the frame.
        gtk_frame_set_label(GTK_FRAME(w->widget), utf8.empty() ? nullptr : utf8.c_str());
        break;
    case AfxWindowKind::Static:
        gtk_label_set_text(GTK_LABEL(w->widget), utf8.c_str());
        break;
    // Nothing to show: a drop-down list displays its selected item, and ShownText ignores the
    // stored text.
    case AfxWindowKind::ComboBox:
        break;
    }
}

// Without a window the buffer still becomes an empty string, so a caller can read it in either
// case.
int CWnd::GetWindowText(LPTSTR text, int maxCount) const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    int copied = 0;
    if (w)
        CopyOut(ShownText(w), text, maxCount, &copied);
    else if (text && maxCount > 0)
        text[0] = 0;
    return copied;
}

int CWnd::GetWindowTextLength() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    return w ? (int)ShownText(w).size() : 0;
}

BOOL CWnd::IsWindowVisible() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    // GTK also checks the parents here, so a shown control in a hidden dialog is not visible.
    return w && gtk_widget_is_visible(w->widget);
}

BOOL CWnd::IsWindowEnabled() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    return w && gtk_widget_is_sensitive(w->widget);
}

BOOL CWnd::IsIconic() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w || w->kind != AfxWindowKind::Dialog)
        return FALSE;
    // There is no GdkWindow before the dialog is realized, and then it counts as not iconic.
    GdkWindow* win = gtk_widget_get_window(w->widget);
    return win && (gdk_window_get_state(win) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect)
        return;
    *rect = RECT{0, 0, 0, 0};
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w)
        return;
    RECT r = WidgetRect(w);
    rect->right = r.right - r.left;
    rect->bottom = r.bottom - r.top;
}

// Adds the content area's screen origin to the rectangle within the dialog. For a dialog this
// yields the content area itself.
void CWnd::GetWindowRect(LPRECT rect) const
{
    if (!rect)
        return;
    *rect = RECT{0, 0, 0, 0};
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w)
        return;
    RECT r = WidgetRect(w);
    POINT o = ClientOrigin(w);
    *rect = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// Shifts the rectangle without changing its size. With the content area at x 100 and a control at
// x 19 in it, a left edge of 130 becomes 11 for the control, but 30 for the dialog.
void CWnd::ScreenToClient(LPRECT rect) const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!rect || !w)
        return;
    POINT o = ClientOrigin(w);
    RECT r = w->kind == AfxWindowKind::Dialog ? RECT{0, 0, 0, 0} : WidgetRect(w);
    rect->left -= o.x + r.left;
    rect->right -= o.x + r.left;
    rect->top -= o.y + r.top;
    rect->bottom -= o.y + r.top;
}

// Stores the handle in the big or small slot, returns the one it replaces, and rebuilds the
// window's icon list from both slots, so setting one size keeps the other.
HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w || w->kind != AfxWindowKind::Dialog || !w->dialog)
        return nullptr;
    HICON& slot = w->dialog->icons[bigIcon ? ICON_BIG : ICON_SMALL];
    HICON previous = slot;
    slot = icon;
    GList* list = nullptr;
    if (AfxIcon* big = AfxIconOf(w->dialog->icons[ICON_BIG]))
        list = g_list_append(list, g_object_ref(big->pixbuf));
    if (AfxIcon* small = AfxIconOf(w->dialog->icons[ICON_SMALL]))
        list = g_list_append(list,
                             gdk_pixbuf_scale_simple(small->pixbuf, 16, 16, GDK_INTERP_BILINEAR));
    gtk_window_set_icon_list(GTK_WINDOW(w->widget), list);
    // GTK takes its own references, so the list is released here with the reference added for the
    // big pixbuf and the newly scaled small one.
    g_list_free_full(list, g_object_unref);
    return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w || w->kind != AfxWindowKind::Dialog || !w->dialog)
        return nullptr;
    return w->dialog->icons[bigIcon ? ICON_BIG : ICON_SMALL];
}

CWnd* CWnd::SetFocus()
{
    CWnd* previous = GetFocus();
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (w)
        gtk_widget_grab_focus(w->widget);
    return previous;
}

// Knows just the innermost modal dialog. It returns null when no dialog runs or when the focus is
// on none of its controls.
CWnd* CWnd::GetFocus()
{
    auto& stack = AfxModalStack();
    if (stack.empty())
        return nullptr;
    AfxDialogState* d = stack.back();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(d->window.widget));
    if (!focus)
        return nullptr;
    for (auto& c : d->controls)
        if (focus == c->widget || gtk_widget_is_ancestor(focus, c->widget))
            return AfxWndOf(c.get());
    return nullptr;
}

// Handles the icon background message alone; other messages return 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_ICONERASEBKGND: {
        cairo_t* cr = w->dialog ? w->dialog->paint : nullptr;
        // The wParam is merely tested for null. Drawing goes to the cairo context of the paint in
        // progress, so outside painting the message returns 0.
        if (!cr || (HDC)wParam == nullptr)
            return 0;
        gtk_render_background(gtk_widget_get_style_context(w->widget), cr, 0, 0,
                              gtk_widget_get_allocated_width(w->widget),
                              gtk_widget_get_allocated_height(w->widget));
        return 1;
    }
    default:
        (void)lParam;
        return 0;
    }
}

// Direction is carried by the CDataExchange, and the work is done by the DoDataExchange override.
// The result is TRUE whatever the exchange did.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// Records that the base handler was reached; an override that draws by itself and does not call
// this leaves the flag alone.
void CWnd::OnPaint()
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (w && w->dialog)
        w->dialog->defaultPaint = true;
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return nullptr;
}

// Passes the command id, the low word of wParam, to the application. Without an application the
// command counts as not handled.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(LOWORD(wParam)) : FALSE;
}

// Binds once: a control object that already has a handle is skipped, so repeated exchanges are
// harmless. From then on GetDlgItem returns this object for the id.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (!pDX || !pDX->m_pDlgWnd || control.m_hWnd)
        return;
    AfxWindow* dlg = AfxWindowOf(pDX->m_pDlgWnd->m_hWnd);
    if (!dlg || !dlg->dialog)
        return;
    for (auto& c : dlg->dialog->controls) {
        if (c->id == id) {
            // The first object bound to a control keeps it.
            if (c->attached)
                return;
            c->attached = &control;
            control.m_hWnd = &c->handle;
            return;
        }
    }
    OutputDebugString("DDX_Control(), the dialog has no control of that id");
}

// Combo boxes.

namespace {

AfxWindow* ComboOf(const CWnd* wnd)
{
    AfxWindow* w = AfxWindowOf(wnd->m_hWnd);
    return w && w->kind == AfxWindowKind::ComboBox ? w : nullptr;
}

} // namespace

// Finds the place and leaves the insertion to InsertString. A list without CBS_SORT appends.
int CComboBox::AddString(LPCTSTR text)
{
    AfxWindow* w = ComboOf(this);
    if (!w || !text)
        return CB_ERR;
    int index = (int)w->items.size();
    if (w->style & CBS_SORT) {
        index = 0;
        // Stops at the first greater item, so an equal text goes after those present. Adding "fig"
        // to "Apple", "pear" passes index 0 and stops at 1.
        while (index < (int)w->items.size() && lstrcmpi(w->items[index].c_str(), text) <= 0)
            index++;
    }
    return InsertString(index, text);
}

// Inserts exactly where told, even in a sorted list; -1 means the end. The items vector and the
// widget's rows must change together, since selections are indexes into both.
int CComboBox::InsertString(int index, LPCTSTR text)
{
    AfxWindow* w = ComboOf(this);
    if (!w || !text || index < -1 || index > (int)w->items.size())
        return CB_ERR;
    if (index == -1)
        index = (int)w->items.size();
    w->items.insert(w->items.begin() + index, text);
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(w->widget), index, AfxToUtf8(text).c_str());
    return index;
}

// Returns the number of items left. As the index is unsigned, a -1 becomes a huge value and fails
// the range check.
int CComboBox::DeleteString(UINT index)
{
    AfxWindow* w = ComboOf(this);
    if (!w || index >= w->items.size())
        return CB_ERR;
    w->items.erase(w->items.begin() + index);
    gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(w->widget), (int)index);
    return (int)w->items.size();
}

void CComboBox::ResetContent()
{
    AfxWindow* w = ComboOf(this);
    if (!w)
        return;
    w->items.clear();
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w->widget));
}

int CComboBox::GetCount() const
{
    AfxWindow* w = ComboOf(this);
    return w ? (int)w->items.size() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    AfxWindow* w = ComboOf(this);
    if (!w)
        return CB_ERR;
    int sel = gtk_combo_box_get_active(GTK_COMBO_BOX(w->widget));
    // The items change before the widget does, so the active index can briefly lie past them; this
    // check keeps it from being returned.
    return sel >= 0 && sel < (int)w->items.size() ? sel : CB_ERR;
}

// An index outside the list clears the selection and returns CB_ERR, also for -1, where clearing
// is what the caller wants.
int CComboBox::SetCurSel(int index)
{
    AfxWindow* w = ComboOf(this);
    if (!w)
        return CB_ERR;
    if (index < 0 || index >= (int)w->items.size()) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(w->widget), -1);
        return CB_ERR;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->widget), index);
    return index;
}

int CComboBox::GetLBTextLen(int index) const
{
    AfxWindow* w = ComboOf(this);
    if (!w || index < 0 || index >= (int)w->items.size())
        return CB_ERR;
    return (int)w->items[index].size();
}

// Returns the bytes copied, which is fewer than GetLBTextLen when the buffer is too small.
int CComboBox::GetLBText(int index, LPTSTR text, int maxCount) const
{
    AfxWindow* w = ComboOf(this);
    if (!w || index < 0 || index >= (int)w->items.size())
        return CB_ERR;
    int copied = 0;
    CopyOut(w->items[index], text, maxCount, &copied);
    return copied;
}

// Painting.

CPaintDC::CPaintDC(CWnd* wnd) : m_hDC(nullptr), m_pWnd(wnd)
{
    AfxWindow* w = wnd ? AfxWindowOf(wnd->m_hWnd) : nullptr;
    // The HDC is the dialog's cairo context in disguise, borrowed for the current paint. Outside
    // painting it stays null and DrawIcon returns FALSE.
    if (w && w->dialog && w->dialog->paint)
        m_hDC = reinterpret_cast<HDC>(w->dialog->paint);
}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    AfxIcon* i = AfxIconOf(icon);
    if (!m_hDC || !i || !i->pixbuf)
        return FALSE;
    cairo_t* cr = reinterpret_cast<cairo_t*>(m_hDC);
    gdk_cairo_set_source_pixbuf(cr, i->pixbuf, x, y);
    // Paints the whole clip area, but the source is transparent outside the pixbuf, so just the
    // icon appears.
    cairo_paint(cr);
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}
