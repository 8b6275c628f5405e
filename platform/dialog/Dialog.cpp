/*
 * Runs modal dialogs from dialog templates on GTK 3. DoModal keeps an AfxDialogState on its stack,
 * has BuildDialog turn the template into a window with a record and widget per item, calls
 * OnInitDialog, then spins a nested GLib loop until EndDialog quits it. Clicks, command keys and
 * the close box go through SendCommand to the owner's OnCommand, which decides whether the dialog
 * ends. Message boxes are dialogs whose template is computed from the measured text. A test hook
 * and the Afx test functions drive a running dialog through the same signal handlers.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/dialog/DialogImpl.h"
#include "platform/dialog/DialogTesting.h"

namespace {

// Holds the one process-wide hook, created on first use. It is returned by reference so that
// AfxSetModalTestHook can assign it; an empty function means no hook.
std::function<void(CDialog&)>& TestHook()
{
    static std::function<void(CDialog&)> hook;
    return hook;
}

// The 52 letters whose average width gives the horizontal base unit; MeasureFont's division by 26
// depends on this count.
const char* const kBaseUnitText = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The font families for a template's face name: the face itself, then what stands for it here.
std::string FontFamilies(const char* faceGbk)
{
    // A null or empty face falls back to "MS Shell Dlg". The result is a comma-separated list in
    // order of preference, which both Pango and CssQuotedFamilies take apart at the commas.
    std::string face = AfxToUtf8(faceGbk && *faceGbk ? faceGbk : "MS Shell Dlg");
    // "宋体", "新宋体" and their Latin names: a Ming face.
    static const char* const ming[] = {"\xCB\xCE\xCC\xE5", "SimSun", "\xD0\xC2\xCB\xCE\xCC\xE5",
                                       "NSimSun"};
    // The comparison is made on the template's raw GBK bytes, not on the UTF-8 copy, so the table
    // is in GBK too. Case is ignored: "simsun" counts as Ming.
    bool isMing = false;
    for (const char* m : ming)
        isMing = isMing || _stricmp(faceGbk ? faceGbk : "", m) == 0;
    return face +
           (isMing ? ",SimSun,AR PL UMing CN,WenQuanYi Zen Hei,serif" : ",DejaVu Sans,sans-serif");
}

// The dialog base units and line height of a font in pixels. All are at least 1 by default, since
// baseX and baseY are used as divisors in MessageBoxDialog.
struct FontMeasure {
    int baseX = 1, baseY = 1, height = 1;
};

// The caller owns the result and must free it with pango_font_description_free. A size of zero or
// less becomes 9 points, the same default that BuildDialog uses.
PangoFontDescription* FontDescription(const std::string& families, int points)
{
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, families.c_str());
    pango_font_description_set_size(desc, (points > 0 ? points : 9) * PANGO_SCALE);
    return desc;
}

// Derives the base units from the font as Pango lays it out on the default screen, so GTK must be
// initialised before this is called.
FontMeasure MeasureFont(const std::string& families, int points)
{
    FontMeasure m;
    PangoContext* ctx = gdk_pango_context_get();
    PangoFontDescription* desc = FontDescription(families, points);
    PangoFontMetrics* metrics = pango_context_get_metrics(ctx, desc, nullptr);
    // Ascent and descent are in Pango units; they are added first and then rounded up once, so the
    // pixel height never cuts into a line.
    m.height = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) +
                                 pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, kBaseUnitText, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(ctx);
    // w / 26 is twice the average letter width, and adding 1 before halving rounds it. With w =
    // 364: 364 / 26 = 14, then 15 / 2 = 7 pixels.
    m.baseX = (w / 26 + 1) / 2;
    m.baseY = m.height;
    if (m.baseX < 1)
        m.baseX = 1;
    if (m.baseY < 1)
        m.baseY = 1;
    return m;
}

// The pixel size of a text in a font.
void MeasureText(const std::string& families, int points, const std::string& utf8, int* w, int* h)
{
    PangoContext* ctx = gdk_pango_context_get();
    PangoFontDescription* desc = FontDescription(families, points);
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    pango_layout_get_pixel_size(layout, w, h);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(ctx);
}

// Scales in floating point and rounds halves away from zero. Template units are quarters of baseX
// and eighths of baseY: a width of 50 with baseX 7 gives 87.5, so 88 pixels.
int MulDivRound(int value, int mul, int div)
{
    return (int)std::lround((double)value * mul / div);
}

// Turns a plain family list into CSS: SimSun,serif becomes "SimSun", serif. Generic names stay
// unquoted because CSS would take a quoted one for the name of an actual font. Empty entries are
// dropped.
std::string CssQuotedFamilies(const std::string& families)
{
    std::string out;
    size_t start = 0;
    // When no comma is left, comma is set to the end of the string, so the last name is still
    // handled and start then passes size(), which ends the loop.
    while (start <= families.size()) {
        size_t comma = families.find(',', start);
        if (comma == std::string::npos)
            comma = families.size();
        std::string f = families.substr(start, comma - start);
        if (!f.empty()) {
            if (!out.empty())
                out += ", ";
            bool generic = f == "serif" || f == "sans-serif" || f == "monospace";
            out += generic ? f : "\"" + f + "\"";
        }
        start = comma + 1;
    }
    return out;
}

// Sizes that fit the template's rectangles, the font, and the popups of the drop-down lists.
const char* const kLayoutCss = R"(
$W, $W * { $FONT }
$W button { min-height: 0; min-width: 0; padding: 0 4px; }
$W combobox { -GtkComboBox-appears-as-list: true; }
$W combobox button.combo { min-height: 0; padding: 0 0 0 3px; }
$W combobox box, $W combobox arrow { min-height: 0; }
$W frame > label { margin: 0 6px; padding: 0 2px; }
#gtk-combobox-popup-window treeview { $FONT }
)";

// The three-dimensional look: grey faces, raised buttons, sunken fields, etched frames.
const char* const kThreeDimensionalCss = R"(
$W { background-color: #c0c0c0; color: #000000; }
$W label { color: #000000; text-shadow: none; }
$W button {
  background-image: none; background-color: #c0c0c0; color: #000000; text-shadow: none;
  -gtk-icon-shadow: none; border-radius: 0; border-style: solid; border-width: 1px;
  border-color: #ffffff #000000 #000000 #ffffff;
  box-shadow: inset -1px -1px #808080, inset 1px 1px #dfdfdf;
  outline-color: #000000; outline-style: dotted; outline-width: 1px; outline-offset: -4px;
  transition: none;
}
$W button:hover { background-color: #c0c0c0; background-image: none; }
$W button:active {
  border-color: #000000 #ffffff #ffffff #000000; box-shadow: inset 1px 1px #808080;
  padding: 1px 3px 0 5px;
}
$W button.default {
  border-color: #000000; outline-offset: -5px;
  box-shadow: inset -1px -1px #000000, inset 1px 1px #ffffff, inset -2px -2px #808080,
    inset 2px 2px #dfdfdf;
}
$W button.default:active {
  border-color: #000000; box-shadow: inset 1px 1px #808080, inset -1px -1px #808080;
}
$W combobox button.combo, $W combobox button.combo:active {
  background-color: #ffffff; border-width: 1px; border-color: #808080 #ffffff #ffffff #808080;
  box-shadow: inset 1px 1px #000000, inset -1px -1px #dfdfdf; outline-style: none;
  padding: 2px 2px 2px 3px;
}
$W combobox button.combo:focus cellview { background-color: #000080; color: #ffffff; }
$W combobox arrow {
  background-color: #c0c0c0; color: #000000; min-width: $ARROWpx; min-height: $ARROWpx;
  border-style: solid; border-width: 1px; border-color: #dfdfdf #000000 #000000 #dfdfdf;
  box-shadow: inset 1px 1px #ffffff, inset -1px -1px #808080;
  -gtk-icon-source: -gtk-icontheme("pan-down-symbolic"); margin-left: 2px;
}
#gtk-combobox-popup-window treeview {
  background-color: #ffffff; color: #000000; -GtkTreeView-vertical-separator: 0;
}
#gtk-combobox-popup-window treeview:selected { background-color: #000080; color: #ffffff; }
#gtk-combobox-popup-window scrolledwindow {
  border: 1px solid #000000; border-radius: 0; box-shadow: none;
}
$W frame > border {
  border-style: solid; border-width: 1px; border-radius: 0;
  border-color: #808080 #ffffff #ffffff #808080;
  box-shadow: inset 1px 1px #ffffff, inset -1px -1px #808080;
}
$W frame > label { background-color: #c0c0c0; }
)";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The style sheet of one dialog: its window carries the class `cls`.
std::string DialogCss(const std::string& cls, const std::string& families, int points,
                      int comboHeight)
{
    // The three-dimensional rules follow the layout rules so that, where both set a property with
    // equal specificity, such as a button's padding, the later one wins.
    std::string css = kLayoutCss;
    if (AfxThreeDimensionalLook())
        css += kThreeDimensionalCss;
    css = ReplaceAll(css, "$W", "window." + cls);
    css = ReplaceAll(css, "$FONT",
                     "font-family: " + CssQuotedFamilies(families) +
                         "; font-size: " + std::to_string(points) + "pt;");
    // The arrow is a square sized from the combo box height, less 4 pixels for the borders and
    // padding above and below. A font height of 16 gives a combo height of 24 and an arrow of 20.
    return ReplaceAll(css, "$ARROW", std::to_string(comboHeight - 4));
}

// Maps a template class name to a kind, ignoring case. The low four style bits hold the button
// type: a group box gets its own kind, and the other button types become push buttons. A missing
// or unknown class becomes Static.
AfxWindowKind KindOf(const AfxDialogItemTemplate& item)
{
    const char* cls = item.className ? item.className : "";
    if (_stricmp(cls, "Button") == 0)
        return (item.style & 0x0F) == BS_GROUPBOX ? AfxWindowKind::GroupBox
                                                  : AfxWindowKind::PushButton;
    if (_stricmp(cls, "ComboBox") == 0)
        return AfxWindowKind::ComboBox;
    return AfxWindowKind::Static;
}

// The single way from GTK events to the owner's OnCommand. The id is in the low word and the
// notification code is 0; lParam is the control's handle, or 0 for keys and the close box. Once
// the dialog has ended nothing is sent, so a late event cannot run a command twice.
void SendCommand(AfxDialogState* d, int id, AfxWindow* from)
{
    if (d->ended || !d->owner)
        return;
    d->owner->OnCommand(MAKELONG(id, 0), (LPARAM)(from ? &from->handle : nullptr));
}

// data is the control's record; it stays valid while the button exists because DestroyDialog
// destroys the widgets before it clears the records.
void OnButtonClicked(GtkButton*, gpointer data)
{
    AfxWindow* w = static_cast<AfxWindow*>(data);
    SendCommand(w->dialog, w->id, w);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
{
    // The close box is the cancel command.
    SendCommand(static_cast<AfxDialogState*>(data), IDCANCEL, nullptr);
    // TRUE keeps GTK from destroying the window itself. It closes only if the owner's handling of
    // IDCANCEL calls EndDialog, and DoModal then does the destroying.
    return TRUE;
}

// Lends the cairo context to the owner for the length of OnPaint. The handler runs before GTK's
// own drawing: TRUE stops that, child widgets included, while FALSE lets it go on. FALSE is
// returned when defaultPaint was set during OnPaint, or when there is no owner.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    AfxDialogState* d = static_cast<AfxDialogState*>(data);
    if (!d->owner)
        return FALSE;
    d->paint = cr;
    d->defaultPaint = false;
    d->owner->OnPaint();
    // The context belongs to GTK and is valid only during this signal, so the pointer must not
    // outlive it.
    d->paint = nullptr;
    return d->defaultPaint ? FALSE : TRUE;
}

AfxWindow* ControlWithFocus(AfxDialogState* d)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(d->window.widget));
    if (!focus)
        return nullptr;
    // GTK may focus an inner widget, such as the button inside a combo box, so a control also
    // counts as focused when the focus lies below its widget.
    for (auto& c : d->controls)
        if (focus == c->widget || gtk_widget_is_ancestor(focus, c->widget))
            return c.get();
    return nullptr;
}

// Asks three things: the WS_TABSTOP style, visibility and sensitivity. GTK's last two checks take
// the parents into account as well.
bool CanTakeFocus(const AfxWindow* c)
{
    return (c->style & WS_TABSTOP) && gtk_widget_is_visible(c->widget) &&
           gtk_widget_is_sensitive(c->widget);
}

// Moves the focus to the next (or previous) tab stop in template order, wrapping around.
void MoveFocus(AfxDialogState* d, bool backwards)
{
    int n = (int)d->controls.size();
    if (n == 0)
        return;
    AfxWindow* current = ControlWithFocus(d);
    int start = -1;
    for (int i = 0; i < n; i++)
        if (d->controls[i].get() == current)
            start = i;
    // With no focused control the start is chosen so that the first step lands on an end of the
    // list: item 0 going forwards, item n - 1 going backwards.
    if (start < 0)
        start = backwards ? 0 : n - 1;
    for (int step = 1; step <= n; step++) {
        // Adding n before the second modulo keeps the index from going negative. With n = 4, going
        // back from 0: -1 % 4 is -1, plus 4 is 3, the last item.
        int i = ((start + (backwards ? -step : step)) % n + n) % n;
        // Step n comes back to the starting control, so when no other can take the focus it stays
        // there; when none can, nothing changes.
        if (CanTakeFocus(d->controls[i].get())) {
            gtk_widget_grab_focus(d->controls[i]->widget);
            return;
        }
    }
}

// The first push button with the BS_DEFPUSHBUTTON type wins. Without one the answer is IDOK, even
// if no control has that id.
int DefaultButtonId(AfxDialogState* d)
{
    for (auto& c : d->controls)
        if (c->kind == AfxWindowKind::PushButton && (c->style & 0x0F) == BS_DEFPUSHBUTTON)
            return c->id;
    return IDOK;
}

// The push button that Enter presses: the focused one, else the template's default.
AfxWindow* CurrentDefaultButton(AfxDialogState* d)
{
    AfxWindow* focus = ControlWithFocus(d);
    // A focused push button takes over the default role, so Enter presses the button the user has
    // tabbed to and not the template's default.
    if (focus && focus->kind == AfxWindowKind::PushButton)
        return focus;
    int id = DefaultButtonId(d);
    for (auto& c : d->controls)
        if (c->kind == AfxWindowKind::PushButton && c->id == id)
            return c.get();
    return nullptr;
}

// Moves the "default" style class to the button that Enter would press and takes it off the
// others. The three-dimensional style sheet draws button.default from this class, and
// AfxTestIsDefaultButton reads it.
void UpdateDefaultLook(AfxDialogState* d)
{
    AfxWindow* current = CurrentDefaultButton(d);
    for (auto& c : d->controls) {
        if (c->kind != AfxWindowKind::PushButton)
            continue;
        GtkStyleContext* style = gtk_widget_get_style_context(c->widget);
        if (c.get() == current)
            gtk_style_context_add_class(style, "default");
        else
            gtk_style_context_remove_class(style, "default");
    }
}

void OnSetFocus(GtkWindow*, GtkWidget*, gpointer data)
{
    UpdateDefaultLook(static_cast<AfxDialogState*>(data));
}

// Sees keys before the focused widget does. TRUE consumes the key, so Enter, Escape, F1 and plain
// Tab never reach the controls; other keys, such as the arrows, go on to GTK.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    AfxDialogState* d = static_cast<AfxDialogState*>(data);
    if (d->ended)
        return TRUE;
    // The mask leaves out lock states such as Caps Lock, which would otherwise disturb the
    // modifier tests.
    GdkModifierType mods = (GdkModifierType)(event->state & gtk_accelerator_get_default_mod_mask());
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        AfxWindow* button = CurrentDefaultButton(d);
        // A dialog without a matching button still answers Enter, with IDOK and no sender.
        SendCommand(d, button ? button->id : IDOK, button);
        return TRUE;
    }
    case GDK_KEY_Escape:
        SendCommand(d, IDCANCEL, nullptr);
        return TRUE;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
        if (mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK))
            return FALSE;
        // Shift+Tab commonly arrives as ISO_Left_Tab, but a plain Tab with the Shift state is
        // accepted as backwards too.
        MoveFocus(d, event->keyval == GDK_KEY_ISO_Left_Tab || (mods & GDK_SHIFT_MASK));
        return TRUE;
    case GDK_KEY_F1:
        SendCommand(d, ID_HELP, nullptr);
        return TRUE;
    default:
        return FALSE;
    }
}

// Fills the state from the template and creates the widgets, leaving the window itself hidden so
// that OnInitDialog can work on the controls before anything shows. Signal handlers keep pointers
// to d and to the control records, so d must stay at its address until DestroyDialog.
bool BuildDialog(AfxDialogState* d, CDialog* owner, const AfxDialogTemplate* t, CWnd* parent)
{
    // The number gives each dialog its own CSS class. Style providers are added for the whole
    // screen, so with a shared class the rules of nested dialogs would style each other.
    static int serial = 0;
    d->owner = owner;
    d->dialogTemplate = t;
    d->cssClass = "afx-dialog-" + std::to_string(++serial);
    std::string families = FontFamilies(t->faceName);
    int points = t->pointSize > 0 ? t->pointSize : 9;
    FontMeasure m = MeasureFont(families, points);
    d->baseX = m.baseX;
    d->baseY = m.baseY;
    d->fontHeight = m.height;
    // The closed height of every combo box in this dialog: one line of text plus 8 pixels for
    // borders and padding.
    int comboHeight = m.height + 8;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    d->window.kind = AfxWindowKind::Dialog;
    d->window.id = (int)t->id;
    d->window.style = t->style;
    d->window.widget = window;
    d->window.dialog = d;
    d->window.attached = owner;
    d->window.layout = RECT{0, 0, MulDivRound(t->cx, d->baseX, 4), MulDivRound(t->cy, d->baseY, 8)};
    gtk_style_context_add_class(gtk_widget_get_style_context(window), d->cssClass.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), !(t->exStyle & WS_EX_APPWINDOW) && parent);
    gtk_window_set_deletable(GTK_WINDOW(window), (t->style & WS_SYSMENU) != 0);
    AfxWindow* parentWindow = parent ? AfxWindowOf(parent->m_hWnd) : nullptr;
    // Only a parent that is itself a dialog already on the screen can own this window. Otherwise,
    // as with a null parent or one without a handle, the dialog is centred on the screen and gets
    // no transient parent.
    if (parentWindow && parentWindow->kind == AfxWindowKind::Dialog &&
        gtk_widget_get_mapped(parentWindow->widget)) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parentWindow->widget));
        gtk_window_set_modal(GTK_WINDOW(window), TRUE);
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    d->window.text = t->caption ? t->caption : "";
    gtk_window_set_title(GTK_WINDOW(window), AfxToUtf8(d->window.text.c_str()).c_str());

    d->css = gtk_css_provider_new();
    std::string css = DialogCss(d->cssClass, families, points, comboHeight);
    gtk_css_provider_load_from_data(d->css, css.c_str(), -1, nullptr);
    // The screen keeps its own reference to the provider. DestroyDialog must remove it, or the
    // rules would stay in force after the dialog is gone.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(d->css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    d->fixed = gtk_fixed_new();
    // The window cannot be resized by the user, so it takes its size from this request, which is
    // the template's size in pixels.
    gtk_widget_set_size_request(d->fixed, d->window.layout.right, d->window.layout.bottom);
    gtk_container_add(GTK_CONTAINER(window), d->fixed);

    for (int i = 0; i < t->itemCount; i++) {
        const AfxDialogItemTemplate& item = t->items[i];
        // Each record lives on the heap because its handle points back to it and the "clicked"
        // handler holds its address; growth of the vector then moves only the owning pointers.
        auto c = std::make_unique<AfxWindow>();
        c->kind = KindOf(item);
        c->id = item.id;
        c->style = item.style;
        c->dialog = d;
        c->text = item.text ? item.text : "";
        int x = MulDivRound(item.x, d->baseX, 4), y = MulDivRound(item.y, d->baseY, 8);
        int cx = MulDivRound(item.cx, d->baseX, 4), cy = MulDivRound(item.cy, d->baseY, 8);
        std::string utf8 = AfxToUtf8(c->text.c_str());
        switch (c->kind) {
        case AfxWindowKind::PushButton:
            c->widget = gtk_button_new_with_label(utf8.c_str());
            gtk_widget_set_focus_on_click(c->widget, TRUE);
            g_signal_connect(c->widget, "clicked", G_CALLBACK(OnButtonClicked), c.get());
            break;
        case AfxWindowKind::GroupBox:
            c->widget = gtk_frame_new(utf8.empty() ? nullptr : utf8.c_str());
            gtk_frame_set_label_align(GTK_FRAME(c->widget), 0.0f, 0.5f);
            break;
        case AfxWindowKind::ComboBox:
            // A drop-down list: the template's height is that of the open list.
            c->widget = gtk_combo_box_text_new();
            cy = comboHeight;
            break;
        case AfxWindowKind::Static:
            c->widget = gtk_label_new(utf8.c_str());
            gtk_label_set_xalign(GTK_LABEL(c->widget), 0.0f);
            gtk_label_set_yalign(GTK_LABEL(c->widget), 0.0f);
            gtk_label_set_line_wrap(GTK_LABEL(c->widget), TRUE);
            break;
        // KindOf never returns Dialog; the case is there only to cover the enumeration.
        case AfxWindowKind::Dialog:
            break;
        }
        // Computed after the switch so that a combo box records its closed height, not the
        // template's.
        c->layout = RECT{x, y, x + cx, y + cy};
        gtk_widget_set_size_request(c->widget, cx, cy);
        gtk_fixed_put(GTK_FIXED(d->fixed), c->widget, x, y);
        d->controls.push_back(std::move(c));
    }

    g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), d);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), d);
    g_signal_connect(window, "draw", G_CALLBACK(OnDraw), d);
    // Connected after GTK's own handler so that gtk_window_get_focus already reports the new
    // widget when the default button is worked out.
    g_signal_connect_after(window, "set-focus", G_CALLBACK(OnSetFocus), d);
    // Nothing has the focus yet, so this marks the template's default button.
    UpdateDefaultLook(d);
    // Shows the container and the controls but not the window; DoModal shows that after
    // OnInitDialog.
    gtk_widget_show_all(d->fixed);
    return true;
}

// Takes the dialog down in a fixed order: detach the bound objects, destroy the widgets, remove
// the style sheet, then free the records. It also copes with a state whose window or style sheet
// was never created.
void DestroyDialog(AfxDialogState* d)
{
    for (auto& c : d->controls) {
        // Bound CWnd objects may outlive the records, as members of the dialog class do. Clearing
        // their handles keeps them from pointing at freed memory.
        if (c->attached)
            c->attached->m_hWnd = nullptr;
        c->attached = nullptr;
    }
    if (d->window.widget)
        gtk_widget_destroy(d->window.widget);
    d->window.widget = nullptr;
    if (d->css) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                     GTK_STYLE_PROVIDER(d->css));
        g_object_unref(d->css);
        d->css = nullptr;
    }
    // Must come after the widgets are destroyed, because their signal handlers point into these
    // records.
    d->controls.clear();
    // Let GTK finish with the destroyed windows before the next dialog.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// A timer callback that DoModal adds while a hook is set. It keeps polling until the window is
// mapped, runs the hook once and then removes itself.
gboolean RunTestHook(gpointer data)
{
    AfxDialogState* d = static_cast<AfxDialogState*>(data);
    if (d->ended)
        return G_SOURCE_REMOVE;
    if (!gtk_widget_get_mapped(d->window.widget))
        return G_SOURCE_CONTINUE;
    // A copy is called, so the hook may install another hook while it runs without destroying the
    // function being executed.
    auto hook = TestHook();
    if (hook && d->owner)
        hook(*d->owner);
    // Ends a dialog that the hook left open, with IDABORT, so that a test fails instead of waiting
    // forever in the modal loop.
    if (!d->ended) {
        OutputDebugString("CDialog::DoModal(), the test hook left the dialog open");
        d->owner->EndDialog(IDABORT);
    }
    return G_SOURCE_REMOVE;
}

} // namespace

// Dialogs.

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId),
      m_lpDialogTemplate(AfxFindDialogTemplate(templateId)),
      m_pParentWnd(parent)
{
}

// Leaves the dialog without a template; unless InitModalIndirect supplies one, DoModal returns -1.
CDialog::CDialog() : m_nIDHelp(0), m_lpDialogTemplate(nullptr), m_pParentWnd(nullptr) {}

CDialog::~CDialog() = default;

// Stores the pointer and does not copy the template, so the template and the strings and items it
// points to must live until DoModal returns.
BOOL CDialog::InitModalIndirect(const AfxDialogTemplate* dialogTemplate, CWnd* parent)
{
    m_lpDialogTemplate = dialogTemplate;
    m_pParentWnd = parent;
    return dialogTemplate != nullptr;
}

// Returns the value given to EndDialog, or -1 when there is no template, the dialog is already
// running or GTK cannot start. The state lives on this stack frame, so everything that refers to
// it must be undone before the return.
INT_PTR CDialog::DoModal()
{
    if (!m_lpDialogTemplate) {
        OutputDebugString("CDialog::DoModal(), no dialog template");
        return -1;
    }
    if (m_hWnd) {
        OutputDebugString("CDialog::DoModal(), the dialog is already running");
        return -1;
    }
    if (!AfxEnsureGtk())
        return -1;
    AfxDialogState state;
    if (!BuildDialog(&state, this, m_lpDialogTemplate, m_pParentWnd)) {
        DestroyDialog(&state);
        return -1;
    }
    // Set before OnInitDialog, because EndDialog, MapDialogRect and the focus functions find the
    // state through this handle.
    m_hWnd = &state.window.handle;
    AfxModalStack().push_back(&state);

    BOOL focusFirst = OnInitDialog();
    // OnInitDialog may already have called EndDialog. In that case the window is never shown, the
    // loop never starts and the result is returned after the clean-up.
    if (!state.ended) {
        if (focusFirst) {
            for (auto& c : state.controls) {
                if (CanTakeFocus(c.get())) {
                    gtk_widget_grab_focus(c->widget);
                    break;
                }
            }
        }
        gtk_widget_show(state.window.widget);
        if (TestHook())
            g_timeout_add(10, RunTestHook, &state);
        // Checked again because EndDialog can only quit a loop that exists. Had the dialog ended
        // while it was being shown, a loop started now would have nothing to stop it.
        if (!state.ended) {
            state.loop = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(state.loop);
            g_main_loop_unref(state.loop);
            state.loop = nullptr;
        }
    }
    // The hook timer may still be pending if the dialog ended early; it holds the address of this
    // stack variable and must not fire after the return.
    g_source_remove_by_user_data(&state);

    // Modal dialogs nest strictly: an inner DoModal returns before the outer one gets here, so the
    // last entry is this state.
    AfxModalStack().pop_back();
    // Cleared before the teardown so that calls made while the widgets are destroyed find no
    // handle; it also lets the same object run DoModal again.
    m_hWnd = nullptr;
    DestroyDialog(&state);
    return state.result;
}

// Only records the result, hides the window and asks the loop to stop. The widgets and records
// survive until DoModal resumes, so a handler that calls this can still use its controls
// afterwards. The first call wins; later ones, or one without a running dialog, do nothing.
void CDialog::EndDialog(int result)
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!w || !w->dialog || w->dialog->ended)
        return;
    AfxDialogState* d = w->dialog;
    d->ended = true;
    d->result = result;
    gtk_widget_hide(d->window.widget);
    // The loop is null while OnInitDialog runs; DoModal then sees the ended flag instead.
    if (d->loop)
        g_main_loop_quit(d->loop);
}

// Converts template units to pixels in place, with the same rounding as BuildDialog. With base
// units 7 and 16, the rectangle 0, 0, 50, 14 becomes 0, 0, 88, 28. The base units exist only while
// the dialog runs, so before that the rectangle is left unchanged.
void CDialog::MapDialogRect(LPRECT rect) const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (!rect || !w || !w->dialog)
        return;
    const AfxDialogState* d = w->dialog;
    rect->left = MulDivRound(rect->left, d->baseX, 4);
    rect->right = MulDivRound(rect->right, d->baseX, 4);
    rect->top = MulDivRound(rect->top, d->baseY, 8);
    rect->bottom = MulDivRound(rect->bottom, d->baseY, 8);
}

void CDialog::NextDlgCtrl() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (w && w->dialog)
        MoveFocus(w->dialog, false);
}

void CDialog::PrevDlgCtrl() const
{
    AfxWindow* w = AfxWindowOf(m_hWnd);
    if (w && w->dialog)
        MoveFocus(w->dialog, true);
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control)
        control->SetFocus();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// UpdateData(TRUE) moves the controls' contents into the members; if it reports failure the dialog
// stays open for the user to correct the input.
void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// Routes IDOK and IDCANCEL to the virtual OnOK and OnCancel, so an override also takes effect for
// Enter, Escape and the close box. Other ids go to CWnd's handling.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

// Message boxes: a dialog of the text and one OK button.

namespace {

// Builds its own template in memory from the measured text and then runs as an ordinary dialog.
// The template points into the object's own members, so the object must not be copied or moved.
class MessageBoxDialog : public CDialog {
public:
    MessageBoxDialog(const char* text, const char* caption, CWnd* parent)
        : m_text(text ? text : ""),
          m_caption(caption ? caption : "")
    {
        const char* face = "\xCB\xCE\xCC\xE5"; // 宋体
        const int points = 9;
        // The same face and size go into the template, so BuildDialog arrives at the same base
        // units and the conversion below matches its conversion back to pixels.
        FontMeasure m = MeasureFont(FontFamilies(face), points);
        int w = 0, h = 0;
        MeasureText(FontFamilies(face), points, AfxToUtf8(m_text.c_str()), &w, &h);
        // Pixels to template units, rounded up, plus 2 units of slack so that the label does not
        // wrap. With w = 200 and baseX 7: 806 / 7 = 115, plus 2 is 117, which maps back to 205
        // pixels.
        short textCx = (short)((w * 4 + m.baseX - 1) / m.baseX + 2);
        short textCy = (short)((h * 8 + m.baseY - 1) / m.baseY);
        const short margin = 10, buttonCx = 50, buttonCy = 14;
        // Wide enough for the text or the button, whichever is larger, with a margin on both
        // sides. A text of 117 units gives 137; a very short text gives the minimum of 70.
        short cx = (short)std::max(textCx + 2 * margin, buttonCx + 2 * margin);
        short buttonY = (short)(margin + textCy + margin);
        m_items[0] = AfxDialogItemTemplate{
            "Static", m_text.c_str(), 0xFFFF, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
            margin,   margin,         textCx, textCy};
        m_items[1] = AfxDialogItemTemplate{"Button",
                                           "OK",
                                           IDOK,
                                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                           (short)((cx - buttonCx) / 2),
                                           buttonY,
                                           buttonCx,
                                           buttonCy};
        m_template =
            AfxDialogTemplate{0,
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                              0,
                              0,
                              0,
                              cx,
                              (short)(buttonY + buttonCy + 7),
                              m_caption.c_str(),
                              points,
                              face,
                              m_items,
                              2};
        InitModalIndirect(&m_template, parent);
    }
    // With only an OK button, Esc and the close box answer OK.
    void OnCancel() override { EndDialog(IDOK); }

private:
    // The items and the template hold pointers to these strings, so they must not change after the
    // constructor.
    std::string m_text, m_caption;
    AfxDialogItemTemplate m_items[2];
    AfxDialogTemplate m_template;
};

// Returns the button's id, or 0 when the box could not be shown. A null caption becomes the
// application's name.
int RunMessageBox(CWnd* parent, LPCTSTR text, LPCTSTR caption)
{
    // Must come before the box is constructed, because the constructor already measures text
    // through GDK.
    if (!AfxEnsureGtk())
        return 0;
    MessageBoxDialog box(text, caption ? caption : AfxGetAppName(), parent);
    INT_PTR r = box.DoModal();
    return r < 0 ? 0 : (int)r;
}

} // namespace

// The type argument is ignored: the box has a single OK button whatever style is asked for.
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT)
{
    return RunMessageBox(this, text, caption);
}

// Uses the application's main window as parent if there is an application object, and the
// application's name as caption.
int AfxMessageBox(LPCTSTR text, UINT)
{
    CWinApp* app = AfxGetApp();
    return RunMessageBox(app ? app->m_pMainWnd : nullptr, text, nullptr);
}

// Test driving.

void AfxSetModalTestHook(std::function<void(CDialog& dialog)> hook)
{
    // DoModal looks at the hook when it shows a dialog, message boxes included, and RunTestHook
    // reads it again when its timer fires. An empty function switches it off for later dialogs.
    TestHook() = std::move(hook);
}

void AfxTestChooseItem(CWnd* comboBox, int index)
{
    AfxWindow* w = comboBox ? AfxWindowOf(comboBox->m_hWnd) : nullptr;
    if (!w || w->kind != AfxWindowKind::ComboBox)
        return;
    // Focus moves first, as it would for a user, so the default button is worked out again before
    // the selection changes.
    gtk_widget_grab_focus(w->widget);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->widget), index);
}

void AfxTestClick(CWnd* button)
{
    AfxWindow* w = button ? AfxWindowOf(button->m_hWnd) : nullptr;
    if (!w || w->kind != AfxWindowKind::PushButton)
        return;
    gtk_widget_grab_focus(w->widget);
    // Emits "clicked" at once, so the owner's command handler has run by the time this returns,
    // including any nested dialog that it opens.
    gtk_button_clicked(GTK_BUTTON(w->widget));
}

// Sends a press and a release through GTK's normal dispatch, so OnKeyPress and the focused widget
// see them as real input. The window must be realized, because the events need its GdkWindow.
void AfxTestPressKey(CDialog& dialog, AfxTestKey key, bool shift)
{
    AfxWindow* w = AfxWindowOf(dialog.m_hWnd);
    if (!w || !w->widget || !gtk_widget_get_realized(w->widget))
        return;
    guint keyval = GDK_KEY_Return;
    switch (key) {
    case AfxTestKey::Enter:
        keyval = GDK_KEY_Return;
        break;
    case AfxTestKey::Escape:
        keyval = GDK_KEY_Escape;
        break;
    case AfxTestKey::Tab:
        // Shift+Tab is sent as ISO_Left_Tab with the Shift state, as a keyboard commonly reports
        // it.
        keyval = shift ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
        break;
    case AfxTestKey::Down:
        keyval = GDK_KEY_Down;
        break;
    case AfxTestKey::Up:
        keyval = GDK_KEY_Up;
        break;
    case AfxTestKey::F1:
        keyval = GDK_KEY_F1;
        break;
    }
    GdkDisplay* display = gtk_widget_get_display(w->widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Stays 0 when the keymap has no key for the symbol; the event is sent all the same, and
    // OnKeyPress looks only at the symbol and the modifiers.
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0)
        keycode = (guint16)keys[0].keycode;
    g_free(keys);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    // A press that ends the dialog only hides its window, so when this is called from the hook the
    // record and the GdkWindow are still there for the release.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the window, so the event must be given one of its
        // own.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->widget)));
        event->key.send_event = FALSE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = shift ? GDK_SHIFT_MASK : 0;
        event->key.hardware_keycode = keycode;
        if (keyboard)
            gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// Dispatches a delete event as the window manager's close box would. OnDeleteEvent turns it into
// IDCANCEL, and its TRUE keeps GTK from destroying the window during the dispatch.
void AfxTestClickCloseBox(CDialog& dialog)
{
    AfxWindow* w = AfxWindowOf(dialog.m_hWnd);
    if (!w || !w->widget || !gtk_widget_get_realized(w->widget))
        return;
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->widget)));
    event->any.send_event = FALSE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Reads the style class that UpdateDefaultLook maintains, so it reports the button currently drawn
// as default, not the one marked in the template. A null, unbound or non-button object gives
// false.
bool AfxTestIsDefaultButton(CWnd* button)
{
    AfxWindow* w = button ? AfxWindowOf(button->m_hWnd) : nullptr;
    return w && w->kind == AfxWindowKind::PushButton &&
           gtk_style_context_has_class(gtk_widget_get_style_context(w->widget), "default");
}
