/*
 * Provides Win32-style windows on top of SDL. An HWND pairs an SDL window with a record of its
 * procedure, style, placement and picture scale, and one shared state holds the classes, the live
 * windows and the active one. Record turns a handle into its record only while the window is in
 * the live list, and most calls start there. CreateWindowEx needs a registered class and working
 * video, and sends the creation messages before showing anything. ShowWindow and DestroyWindow
 * hand the activation on through Activate, while the scale functions convert pointer positions
 * between window and picture pixels.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/win/Input.h"
#include "platform/win/WinInternal.h"
#include "platform/win/WindowScale.h"

namespace {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

struct WindowState {
    std::vector<WindowClass> classes;
    // Atoms count up from 0xC000, where Windows begins its string atoms; 0 is RegisterClassEx's
    // failure result.
    ATOM nextAtom = 0xC000;
    // Being in this list is what makes a handle valid. It is in creation order, which NextActive
    // follows.
    std::vector<HWND> live;
    // Handles and records stay allocated after DestroyWindow, so a stale HWND never points at
    // freed memory.
    std::vector<std::unique_ptr<HWND__>> handles;
    std::vector<std::unique_ptr<win::WindowRecord>> records;
    HWND active = nullptr;
};

WindowState& State()
{
    // Never destroyed, so code running at exit can still look up windows.
    static WindowState* state = new WindowState;
    return *state;
}

// The drivers that show nothing; SDL falls back to one of them when no display answers. The
// Wayland driver cannot connect without either variable, and its library would say so on the
// terminal.
bool SkippedDriver(const char* driver)
{
    if (!strcmp(driver, "wayland"))
        return !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR");
    return !strcmp(driver, "offscreen") || !strcmp(driver, "dummy") || !strcmp(driver, "evdev");
}

// SDL reads these when it starts, whichever platform area starts it first: no signal handlers
// of its own (the process ends on SIGINT as any program does), no quit event when the last
// window closes (WM_CLOSE is the window's business), the first click of an inactive window
// counts, full-screen windows are not minimised behind the program's back, and a driver that
// shows nothing is taken only when SDL_VIDEODRIVER names it.
bool SetSdlHints()
{
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (!named || !*named) {
        std::string drivers;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
            const char* name = SDL_GetVideoDriver(i);
            if (!name || SkippedDriver(name))
                continue;
            if (!drivers.empty())
                drivers += ',';
            drivers += name;
        }
        // No SDL driver is called "none", so when every driver is skipped the start fails instead
        // of falling back to one that shows nothing. Override priority is needed because SDL
        // otherwise lets a set environment variable, even an empty one, win over the hint.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str(),
                                SDL_HINT_OVERRIDE);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    return true;
}
// Exists for its initialiser, which sets the hints during static initialisation; EnsureVideo sets
// them again just before it starts the video.
[[maybe_unused]] const bool g_hintsSet = SetSdlHints();

// A failure is final: EnsureVideo tries only while this is 0.
int g_videoState = 0; // 0 not tried, 1 up, -1 failed
std::thread::id g_videoThread;

// The result points into the class vector, so registering or unregistering a class can invalidate
// it. CreateWindowEx has finished with it before it sends the first message, whose handler might
// do either.
WindowClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (WindowClass& c : State().classes)
        if (_stricmp(c.name.c_str(), name) == 0)
            return &c;
    return nullptr;
}

// The window that takes the activation when the active one goes: another shown window.
HWND NextActive(HWND leaving)
{
    for (HWND h : State().live) {
        auto* rec = static_cast<win::WindowRecord*>(h->impl);
        if (h != leaving && rec->visible && !rec->minimized && !rec->destroying)
            return h;
    }
    return nullptr;
}

bool HasCaption(DWORD style)
{
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a test for
    // non-zero would give a merely bordered window a title bar.
    return (style & WS_CAPTION) == WS_CAPTION;
}

} // namespace

namespace win {

bool EnsureVideo()
{
    if (g_videoState == 0) {
        SetSdlHints();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            g_videoState = 1;
            // Whichever thread first gets the video up becomes the video thread.
            g_videoThread = std::this_thread::get_id();
            SDL_StartTextInput();
            WatchDisplayConnection();
        } else {
            g_videoState = -1;
            std::string line = std::string("Window layer: no display (") + SDL_GetError() + ")";
            OutputDebugString(line.c_str());
        }
    }
    return g_videoState == 1;
}

bool OnVideoThread()
{
    return g_videoState == 1 && std::this_thread::get_id() == g_videoThread;
}

WindowRecord* Record(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // The handle is looked for by value and followed only once found, so a stale or foreign one
    // gives null.
    const std::vector<HWND>& live = State().live;
    if (std::find(live.begin(), live.end(), hwnd) == live.end())
        return nullptr;
    return static_cast<WindowRecord*>(hwnd->impl);
}

HWND WindowFromSdlId(Uint32 id)
{
    // 0 is SDL's failure value and the record's default, so it must not match a window.
    if (id == 0)
        return nullptr;
    for (HWND h : State().live)
        if (static_cast<WindowRecord*>(h->impl)->sdlId == id)
            return h;
    return nullptr;
}

std::vector<HWND> LiveWindows()
{
    return State().live;
}

HWND LiveWindowAt(size_t i)
{
    const std::vector<HWND>& live = State().live;
    return i < live.size() ? live[i] : nullptr;
}

// The first matching style sets all four sides, and the caption and menu add to the top alone. If
// a dialog frame were 3 wide and a caption 19 high, WS_CAPTION would give 3, 22, 3, 3 for left,
// top, right, bottom.
RECT FrameInsets(DWORD style, DWORD, bool menu)
{
    int side = 0;
    if (style & WS_THICKFRAME)
        side = GetSystemMetrics(SM_CXFRAME);
    else if (style & WS_DLGFRAME)
        side = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        side = GetSystemMetrics(SM_CXBORDER);
    RECT r = {side, side, side, side};
    if (HasCaption(style))
        r.top += GetSystemMetrics(SM_CYCAPTION);
    if (menu)
        r.top += GetSystemMetrics(SM_CYMENU);
    return r;
}

POINT ClientOrigin(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    return rec ? rec->placed : POINT{0, 0};
}

POINT ShownOrigin(HWND hwnd)
{
    POINT p = {0, 0};
    if (Record(hwnd) && hwnd->sdlWindow) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
        p.x = x;
        p.y = y;
    }
    return p;
}

namespace {

// True once SetWindowPictureScale has given usable sizes, even equal ones. Scaled builds on it and
// so guarantees the non-zero divisors the conversions need.
bool Stated(const WindowRecord* rec)
{
    return rec && rec->pictureW > 0 && rec->pictureH > 0 && rec->windowW > 0 && rec->windowH > 0;
}

bool Scaled(const WindowRecord* rec)
{
    return Stated(rec) && (rec->pictureW != rec->windowW || rec->pictureH != rec->windowH);
}

// The last picture position put back into a window: reading the pointer there gives exactly that
// position again, whatever the rounding (the re-centring of play relies on it), and a move from
// there reads as the same size either way. carry is what the readings since have left over, in
// picture pixels times the shown size.
struct PutBack {
    HWND hwnd = nullptr;
    POINT window = {0, 0}, picture = {0, 0};
    long long carry[2] = {0, 0};
    long long left[2] = {0, 0}; // of the last reading since the put-back
    // While false, a repeated put-back keeps the old carry, as left holds nothing yet.
    bool read = false;
} g_putBack;

HWND g_pointerWindow = nullptr;

long long FloorDiv(long long n, long long d)
{
    // C++ division cuts towards zero, which would merge positions just before the picture into
    // pixel 0. Here -1 / 3 gives -((1 + 2) / 3) = -1. The divisor must be positive.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// n / d rounded to the nearest, a half towards zero (so that -n reads as the negative of n).
long long RoundDiv(long long n, long long d)
{
    // For 3 / 2 this is (6 + 1) / 4 = 1, the half going down; for 5 / 3 it is (10 + 2) / 6 = 2.
    long long q = (2 * (n < 0 ? -n : n) + d - 1) / (2 * d);
    return n < 0 ? -q : q;
}

} // namespace

HWND PointerWindow()
{
    return Record(g_pointerWindow) ? g_pointerWindow : nullptr;
}

// Without a put-back the position is scaled directly and floored. After one, only the move since
// then is scaled, and its remainder kept. Take a picture of 640 shown 1280 wide and a put-back of
// picture 100, which is window 201. Reading 204 gives n = 3 * 640 = 1920, so q = 1, the result is
// 101 and 640 is left. After another put-back to 100, the same reading has n = 2560, so q = 2 and
// nothing is left: 6 window pixels made 3 picture pixels.
POINT PictureFromWindow(HWND hwnd, int x, int y)
{
    WindowRecord* rec = Record(hwnd);
    // Noted before the scale is checked, so that unscaled windows count as the pointer's window
    // too.
    if (rec)
        g_pointerWindow = hwnd;
    if (!Scaled(rec))
        return POINT{x, y};
    bool inside = x >= 0 && y >= 0 && x < rec->windowW && y < rec->windowH;
    bool relative = g_putBack.hwnd == hwnd;
    const int at[2] = {x, y};
    const long long origin[2] = {rec->shown.left, rec->shown.top};
    const long long to[2] = {rec->pictureW, rec->pictureH};
    const long long from[2] = {rec->shown.right - rec->shown.left,
                               rec->shown.bottom - rec->shown.top};
    const long long backW[2] = {g_putBack.window.x, g_putBack.window.y};
    const long long backP[2] = {g_putBack.picture.x, g_putBack.picture.y};
    long long out[2], left[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        if (relative) {
            long long n = (at[i] - backW[i]) * to[i] + g_putBack.carry[i];
            long long q = RoundDiv(n, from[i]);
            out[i] = backP[i] + q;
            left[i] = n - q * from[i];
        } else {
            out[i] = FloorDiv((at[i] - origin[i]) * to[i], from[i]);
        }
        // Only positions within the window are pulled to the picture's edge, such as those on the
        // bars beside it; positions outside the window keep their out-of-range values.
        if (inside && (out[i] < 0 || out[i] >= to[i])) {
            out[i] = out[i] < 0 ? 0 : to[i] - 1;
            // The clamped position no longer matches the move, so its remainder is dropped rather
            // than carried into the next reading.
            left[i] = 0;
        }
    }
    if (relative) {
        g_putBack.left[0] = left[0];
        g_putBack.left[1] = left[1];
        g_putBack.read = true;
    }
    return POINT{(LONG)out[0], (LONG)out[1]};
}

POINT WindowFromPicture(HWND hwnd, int x, int y)
{
    WindowRecord* rec = Record(hwnd);
    if (!Scaled(rec))
        return POINT{x, y};
    // Doubling both sides lets integers express the pixel's middle, v + 1/2. With 640 shown as
    // 1920, picture 100 gives 201 * 1920 / 1280, floored to 301, the middle of the pixels 300 to
    // 302 that show it.
    auto map = [](int v, int to, int from, int origin) {
        return origin + (int)FloorDiv((2LL * v + 1) * to, 2LL * from);
    };
    POINT w = {map(x, rec->shown.right - rec->shown.left, rec->pictureW, rec->shown.left),
               map(y, rec->shown.bottom - rec->shown.top, rec->pictureH, rec->shown.top)};
    PutBack next;
    next.hwnd = hwnd;
    next.window = w;
    next.picture = POINT{x, y};
    // The remainder survives only a put-back to the same picture position; another place or window
    // starts from zero.
    if (g_putBack.hwnd == hwnd && g_putBack.picture.x == x && g_putBack.picture.y == y) {
        for (int i = 0; i < 2; i++)
            next.carry[i] = g_putBack.read ? g_putBack.left[i] : g_putBack.carry[i];
    }
    g_putBack = next;
    return w;
}

void ClientSize(HWND hwnd, bool picture, int* width, int* height)
{
    WindowRecord* rec = Record(hwnd);
    *width = *height = 0;
    // Without a stated scale the picture and the window have one size, SDL's. A dead handle leaves
    // both results 0.
    if (Stated(rec)) {
        *width = picture ? rec->pictureW : rec->windowW;
        *height = picture ? rec->pictureH : rec->windowH;
    } else if (rec) {
        SDL_GetWindowSize(hwnd->sdlWindow, width, height);
    }
}

HWND ActiveWindow()
{
    return State().active;
}

// Only a change between some active window and none is announced. A switch from one window to
// another just replaces the active handle, since the program as a whole stays active.
void Activate(HWND hwnd, std::vector<QueueEntry>* queued)
{
    WindowState& s = State();
    bool was = s.active != nullptr;
    // Set before any message goes out, so a procedure asking for the active window gets the new
    // one.
    s.active = hwnd;
    bool now = hwnd != nullptr;
    if (was == now)
        return;
    // Works on a copy because a procedure may create or destroy windows while handling the
    // message; on the direct path each handle is checked again before its turn.
    for (HWND h : std::vector<HWND>(s.live)) {
        if (queued) {
            QueueEntry e = {};
            e.msg.hwnd = h;
            e.msg.message = WM_ACTIVATEAPP;
            e.msg.wParam = now ? TRUE : FALSE;
            e.sent = true;
            queued->push_back(e);
        } else if (Record(h)) {
            SendMessage(h, WM_ACTIVATEAPP, now ? TRUE : FALSE, 0);
        }
    }
}

} // namespace win

using win::Record;
using win::WindowRecord;

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    // Names are compared without regard to case, and a second registration fails instead of
    // replacing the first.
    if (FindClass(wc->lpszClassName))
        return 0;
    WindowState& s = State();
    WindowClass c;
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.instance = wc->hInstance;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    c.atom = s.nextAtom++;
    s.classes.push_back(c);
    return c.atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    WindowState& s = State();
    for (size_t i = 0; i < s.classes.size(); i++) {
        if (className && _stricmp(s.classes[i].name.c_str(), className) == 0) {
            // Windows of this class keep working, since each record has its own copy of the
            // procedure and cursor.
            s.classes.erase(s.classes.begin() + (ptrdiff_t)i);
            return TRUE;
        }
    }
    return FALSE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param)
{
    WindowClass* cls = FindClass(className);
    if (!cls || !win::EnsureVideo() || DisplayConnectionLost())
        return nullptr;

    // A default x makes y default as well, whatever its value; the width does the same for the
    // height.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    // The caller gives the outer size, SDL takes the client area. With insets of 3, 22, 3, 3, an
    // outer 646 by 505 at 0, 0 becomes a client area of 640 by 480 at 3, 22. A size smaller than
    // the frame still yields one pixel.
    RECT in = win::FrameInsets(style, exStyle, menu != nullptr);
    int cx = x + in.left, cy = y + in.top;
    int cw = std::max(1, width - in.left - in.right);
    int ch = std::max(1, height - in.top - in.bottom);
    // Created hidden, so that nothing appears before the procedure has accepted the creation
    // messages.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!HasCaption(style) && !(style & WS_THICKFRAME))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    std::string utf8 = win::GbkToUtf8(title ? title : "");
    SDL_Window* window = SDL_CreateWindow(utf8.c_str(), cx, cy, cw, ch, flags);
    if (!window) {
        std::string line = std::string("CreateWindowEx: ") + SDL_GetError();
        OutputDebugString(line.c_str());
        return nullptr;
    }

    WindowState& s = State();
    auto handle = std::make_unique<HWND__>();
    auto rec = std::make_unique<WindowRecord>();
    HWND hwnd = handle.get();
    hwnd->sdlWindow = window;
    // The raw pointer stays good when the record's owner is moved into the state, because the
    // record itself does not move.
    hwnd->impl = rec.get();
    rec->hwnd = hwnd;
    rec->proc = cls->proc;
    rec->cursor = cls->cursor;
    // Visibility is kept in the visible field, which ShowWindow sets, not in the stored style.
    rec->style = style & ~WS_VISIBLE;
    rec->exStyle = exStyle;
    rec->sdlId = SDL_GetWindowID(window);
    rec->placed = POINT{cx, cy};
    s.handles.push_back(std::move(handle));
    s.records.push_back(std::move(rec));
    // Must come before the creation messages: SendMessage drops anything for a window that is not
    // in this list.
    s.live.push_back(hwnd);
    win::WatchWindowConnection(hwnd);

    if (SDL_Surface* icon = win::IconSurface(cls->icon))
        SDL_SetWindowIcon(window, icon);
    win::ApplyDisplayToNewWindow(window);
    win::ArmExitRestore();
    win::AcceptSignalsAsClose();

    // Carries the outer position and size, with the defaults already filled in, and not the client
    // area computed above.
    CREATESTRUCT cs = {};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = (LONG)style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window, and WM_CREATE is not sent
    // after the first refusal.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, (LPARAM)&cs) ||
        SendMessage(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling WM_CREATE, hence the new lookup.
    if ((style & WS_VISIBLE) && Record(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

bool PrepareDisplay()
{
    // A failed load does not change the result, which tells only whether video is up; the next
    // call tries again.
    static bool loaded = false;
    if (!win::EnsureVideo())
        return false;
    // The reference taken here keeps the driver loaded for the windows that follow.
    if (!loaded)
        loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    return true;
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec || rec->destroying)
        return FALSE;
    // Set before any message is sent, so a procedure calling DestroyWindow again from its handler
    // gets FALSE instead of recursing, and NextActive passes this window over.
    rec->destroying = true;
    // Nothing is asked of a display that has lost the window (a show would wait for it).
    bool reachable = !WindowOutOfReach(hwnd);
    if (rec->visible) {
        if (reachable)
            SDL_HideWindow(hwnd->sdlWindow);
        rec->visible = false;
    }
    // Done while the window is still live, so that it hears the deactivation if no other window
    // takes over.
    if (win::ActiveWindow() == hwnd)
        win::Activate(NextActive(hwnd), nullptr);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);

    WindowState& s = State();
    // The position is searched for only now because the handlers above may have added or removed
    // other windows. This one is certain to be present, as the destroying flag stops a nested call
    // from removing it.
    s.live.erase(std::find(s.live.begin(), s.live.end(), hwnd));
    win::PurgeWindowMessages(hwnd);
    if (reachable)
        SDL_DestroyWindow(hwnd->sdlWindow);
    hwnd->sdlWindow = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return Record(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    return rec && rec->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    return rec && rec->minimized ? TRUE : FALSE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    RECT in = win::FrameInsets(style, exStyle, menu != FALSE);
    // Grows a client rectangle by the insets CreateWindowEx takes off, so a window created with
    // the resulting size gets the client area asked for.
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec)
        return FALSE;
    RECT in = win::FrameInsets(rec->style, rec->exStyle, false);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(hwnd->sdlWindow, std::max(1, cx - (int)in.left - (int)in.right),
                          std::max(1, cy - (int)in.top - (int)in.bottom));
    if (!(flags & SWP_NOMOVE)) {
        // GetWindowRect subtracts the same insets from this origin, so it reports the x and y
        // given here.
        rec->placed = POINT{x + in.left, y + in.top};
        SDL_SetWindowPosition(hwnd->sdlWindow, rec->placed.x, rec->placed.y);
    }
    // The only order kept is topmost or not; any other insertAfter value clears topmost.
    if (!(flags & SWP_NOZORDER))
        SDL_SetWindowAlwaysOnTop(hwnd->sdlWindow,
                                 insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    // Comes after the size and position, so the window appears where it belongs. When both flags
    // are given, showing wins.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND hwnd, int command)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec)
        return FALSE;
    BOOL wasVisible = rec->visible ? TRUE : FALSE;
    // The record stays unchanged as well, so the visibility reported is the last one that was
    // carried out.
    if (WindowOutOfReach(hwnd))
        return wasVisible;
    SDL_Window* w = hwnd->sdlWindow;
    if (command != SW_HIDE)
        win::NoteWindowShown();
    switch (command) {
    case SW_HIDE:
        if (rec->visible)
            SDL_HideWindow(w);
        rec->visible = false;
        if (win::ActiveWindow() == hwnd)
            win::Activate(NextActive(hwnd), nullptr);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!rec->visible)
            SDL_ShowWindow(w);
        SDL_MinimizeWindow(w);
        rec->visible = true;
        // A minimised window still counts as visible, as on Windows; this flag is what keeps
        // NextActive from choosing it.
        rec->minimized = true;
        if (win::ActiveWindow() == hwnd)
            win::Activate(NextActive(hwnd), nullptr);
        break;
    case SW_SHOWNOACTIVATE:
    // Shows the window but leaves the activation where it is.
    case SW_SHOWNA:
        SDL_ShowWindow(w);
        rec->visible = true;
        break;
    default: // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, SW_SHOWDEFAULT, SW_MAXIMIZE
        SDL_ShowWindow(w);
        if (rec->minimized)
            SDL_RestoreWindow(w);
        if (command == SW_MAXIMIZE)
            SDL_MaximizeWindow(w);
        SDL_RaiseWindow(w);
        rec->visible = true;
        rec->minimized = false;
        // Last, because it may call window procedures at once, and they should find the window
        // visible and no longer minimised.
        win::Activate(hwnd, nullptr);
        break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd)
{
    // Sends no paint message; the result tells only whether the window is live.
    return Record(hwnd) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!Record(hwnd) || !rect)
        return FALSE;
    int w = 0, h = 0;
    // Asks for the picture's size, so the program keeps working in its own pixels however large
    // the window is shown.
    win::ClientSize(hwnd, true, &w, &h);
    rect->left = 0;
    rect->top = 0;
    rect->right = w;
    rect->bottom = h;
    return TRUE;
}

RECT PictureRectInWindow(int width, int height, int windowWidth, int windowHeight)
{
    RECT r = {0, 0, std::max(windowWidth, 0), std::max(windowHeight, 0)};
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return r;
    // Compares the two shapes by cross-multiplying, in 64 bits so that large sizes do not
    // overflow. For 640 by 480 in 1920 by 1080, wide is 921600 and tall 691200, so the height is
    // filled: the width is 1440 and the picture spans 240 to 1680. The minimum of 1 below keeps
    // the result usable as a divisor in PictureFromWindow.
    long long wide = (long long)windowWidth * height, tall = (long long)windowHeight * width;
    if (wide > tall) {
        int w = std::max(1, (int)(((long long)windowHeight * width + height / 2) / height));
        r.left = (windowWidth - w) / 2;
        r.right = r.left + w;
    } else if (wide < tall) {
        int h = std::max(1, (int)(((long long)windowWidth * height + width / 2) / width));
        r.top = (windowHeight - h) / 2;
        r.bottom = r.top + h;
    }
    return r;
}

void SetWindowPictureScale(HWND hwnd, int width, int height, int shownWidth, int shownHeight)
{
    WindowRecord* rec = Record(hwnd);
    // Stating the same sizes again must change nothing, or it would throw away the put-back and
    // its carried remainder.
    if (!rec || (rec->pictureW == width && rec->pictureH == height && rec->windowW == shownWidth &&
                 rec->windowH == shownHeight))
        return;
    rec->pictureW = width;
    rec->pictureH = height;
    rec->windowW = shownWidth;
    rec->windowH = shownHeight;
    rec->shown = PictureRectInWindow(width, height, shownWidth, shownHeight);
    // The put-back was measured at the old scale and would give wrong positions at the new one.
    if (win::g_putBack.hwnd == hwnd)
        win::g_putBack = win::PutBack();
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec || !rect)
        return FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(hwnd->sdlWindow, &w, &h);
    // The position is where the program put the window, while the size is SDL's current one.
    POINT o = win::ClientOrigin(hwnd);
    RECT in = win::FrameInsets(rec->style, rec->exStyle, false);
    rect->left = o.x - in.left;
    rect->top = o.y - in.top;
    rect->right = o.x + w + in.right;
    rect->bottom = o.y + h + in.bottom;
    return TRUE;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    if (!Record(hwnd))
        return FALSE;
    std::string utf8 = win::GbkToUtf8(text ? text : "");
    SDL_SetWindowTitle(hwnd->sdlWindow, utf8.c_str());
    return TRUE;
}

HWND GetActiveWindow()
{
    return win::ActiveWindow();
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // CreateWindowEx takes a zero here as a refusal, so a procedure that passes this message
        // on still gets its window.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETCURSOR:
        // The class cursor applies to the client area alone; elsewhere FALSE reports that no
        // cursor was set.
        if (LOWORD(lParam) == HTCLIENT) {
            if (WindowRecord* rec = Record(hwnd))
                SetCursor(rec->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_RBUTTONUP: {
        // The button message has client coordinates, but WM_CONTEXTMENU carries screen ones.
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        SendMessage(hwnd, WM_CONTEXTMENU, (WPARAM)hwnd, MAKELPARAM(p.x, p.y));
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec || !rec->proc)
        return 0;
    // Runs the procedure directly on the calling thread, without the queue. It may destroy the
    // window, so rec is not used afterwards.
    return rec->proc(hwnd, message, wParam, lParam);
}
