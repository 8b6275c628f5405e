#include "platform/win/DisplayConnection.h"

#include <setjmp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/win/WinInternal.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

std::atomic<bool> g_lost{false};
std::atomic<bool> g_errorLogged{false};
Display* g_display = nullptr; // SDL's connection, once a window showed which it is
thread_local sigjmp_buf* t_readDisplay = nullptr; // ReadDisplay's way out, while it reads

// The X windows an error named as missing. Written inside Xlib's error callback, read between
// SDL calls, all on the video thread.
constexpr int kMaxGone = 16;
std::atomic<unsigned long> g_gone[kMaxGone];
std::atomic<int> g_goneCount{0};

void NoteGone(unsigned long xwindow)
{
    int n = g_goneCount.load();
    for (int i = 0; i < n; i++)
        if (g_gone[i].load() == xwindow)
            return;
    if (n < kMaxGone) {
        g_gone[n] = xwindow;
        g_goneCount = n + 1;
    }
}

// Logged, never fatal, and no Xlib call from inside Xlib.
int OnXError(Display*, XErrorEvent* e)
{
    if (!g_errorLogged.exchange(true)) {
        char line[160];
        snprintf(line, sizeof(line),
                 "Window layer: X error %d of request %d on 0x%lx ignored (later ones unlogged)",
                 (int)e->error_code, (int)e->request_code, e->resourceid);
        OutputDebugString(line);
    }
    if (e->error_code == BadWindow || e->error_code == BadDrawable)
        NoteGone(e->resourceid);
    return 0;
}

// A close that has not ended the program this long after a window heard it ends it here, without
// the display; one that no window hears (a frame that never reaches the message loop) by the
// latest time after the loss.
constexpr auto kHeardEndAfter = std::chrono::milliseconds(1500);
constexpr auto kLostEndLatest = std::chrono::seconds(10);
std::atomic<long long> g_closeHeardAtNs{0};

long long SteadyNs()
{
    return (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void EndAfterTheClose()
{
    // Xlib may report the same loss again from later calls: one end is enough.
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    std::thread([] {
        const long long lost = SteadyNs();
        const long long heardEnd = std::chrono::nanoseconds(kHeardEndAfter).count();
        const long long latest = std::chrono::nanoseconds(kLostEndLatest).count();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            long long now = SteadyNs(), heard = g_closeHeardAtNs.load();
            if (now - lost >= latest || (heard && now - heard >= heardEnd))
                _exit(1);
        }
    }).detach();
}

int OnIoError(Display*)
{
    if (!g_lost.exchange(true))
        OutputDebugString("Window layer: the display connection is lost");
    return 0;
}

// Instead of Xlib's exit: the call returns (inside ReadDisplay, it is left), Xlib does no more
// I/O on the connection, and the windows hear a close.
void OnIoExit(Display*, void*)
{
    EndAfterTheClose();
    if (sigjmp_buf* out = t_readDisplay)
        siglongjmp(*out, 1);
}

} // namespace

namespace win {

void WatchDisplayConnection()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0)
        return;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIoError);
}

void WatchWindowConnection(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!rec || !SDL_GetWindowWMInfo(hwnd->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    rec->xwindow = info.info.x11.window;
    if (!g_display) {
        g_display = info.info.x11.display;
        XSetIOErrorExitHandler(g_display, OnIoExit, nullptr);
    }
}

void ReadDisplay(void (*read)())
{
    sigjmp_buf out;
    if (sigsetjmp(out, 0) == 0) {
        t_readDisplay = &out;
        read();
    }
    t_readDisplay = nullptr;
}

bool WindowDestroyedFromOutside(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    if (!rec || !rec->xwindow)
        return false;
    int n = g_goneCount.load();
    for (int i = 0; i < n; i++)
        if (g_gone[i].load() == rec->xwindow)
            return true;
    return false;
}

void NoteLostDisplayCloseHeard()
{
    long long none = 0;
    if (g_lost.load())
        g_closeHeardAtNs.compare_exchange_strong(none, SteadyNs());
}

} // namespace win

bool DisplayConnectionLost()
{
    return g_lost.load();
}

bool WindowOutOfReach(HWND hwnd)
{
    return g_lost.load() || win::WindowDestroyedFromOutside(hwnd);
}

bool WindowStillOnDisplay(HWND hwnd)
{
    win::WindowRecord* rec = win::Record(hwnd);
    if (rec && rec->xwindow && g_display && !g_lost.load() &&
        !win::WindowDestroyedFromOutside(hwnd)) {
        XEvent e;
        if (XCheckTypedWindowEvent(g_display, rec->xwindow, DestroyNotify, &e))
            NoteGone(rec->xwindow);
    }
    return !WindowOutOfReach(hwnd);
}
