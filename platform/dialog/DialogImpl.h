// The records behind the dialog classes' handles, drawn with GTK 3 (dialog platform only).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/core/WindowHandle.h"
#include "platform/dialog/AfxWin.h"

enum class AfxWindowKind { Dialog, PushButton, GroupBox, ComboBox, Static };

struct AfxDialogState;

struct AfxWindow {
    HWND__ handle;
    AfxWindowKind kind = AfxWindowKind::Static;
    int id = 0;
    DWORD style = 0;
    std::string text;               // GBK
    std::vector<std::string> items; // a combo box's items, GBK
    GtkWidget* widget = nullptr;
    AfxDialogState* dialog = nullptr;
    CWnd* attached = nullptr;        // the object bound by DDX_Control (or the dialog itself)
    std::unique_ptr<CWnd> temporary; // GetDlgItem's object when none is bound
    RECT layout = {0, 0, 0, 0};      // pixels in the dialog's client area
    AfxWindow() { handle.impl = this; }
};

struct AfxIcon {
    GdkPixbuf* pixbuf = nullptr;
    int width = 0, height = 0;
};

struct AfxDialogState {
    CDialog* owner = nullptr;
    const AfxDialogTemplate* dialogTemplate = nullptr;
    AfxWindow window;
    std::vector<std::unique_ptr<AfxWindow>> controls;
    GtkWidget* fixed = nullptr;
    GtkCssProvider* css = nullptr;
    std::string cssClass;
    int baseX = 1, baseY = 1; // dialog base units in pixels
    int fontHeight = 1;
    GMainLoop* loop = nullptr;
    bool ended = false;
    int result = 0;
    HICON icons[2] = {nullptr, nullptr};
    cairo_t* paint = nullptr; // while OnPaint runs
    bool defaultPaint = false;
};

inline AfxWindow* AfxWindowOf(HWND hWnd)
{
    return hWnd ? static_cast<AfxWindow*>(hWnd->impl) : nullptr;
}
inline AfxIcon* AfxIconOf(HICON icon)
{
    return reinterpret_cast<AfxIcon*>(icon);
}

// The CWnd that stands for a window record (the bound object or a temporary one).
CWnd* AfxWndOf(AfxWindow* window);
// GTK, initialised on first use with LC_NUMERIC kept at "C"; false without a display.
bool AfxEnsureGtk();
// GBK to UTF-8 for GTK; bytes that do not convert become '?'.
std::string AfxToUtf8(const char* gbk);
bool AfxThreeDimensionalLook();
// The dialogs running modally, innermost last.
std::vector<AfxDialogState*>& AfxModalStack();
