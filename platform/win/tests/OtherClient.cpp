/*
 * Drives the pointer and SDL windows through a second X connection, so the server treats the
 * requests as another client's. Window functions first get the X window id from SDL, since ids
 * hold across connections. Each connection is closed before its function returns, so nothing
 * carries over between calls.
 */
#include "platform/win/tests/OtherClient.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

bool MovePointerAsAnotherClient(int dx, int dy)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    // With no destination window the offsets count from the current position: at (100, 50), dx 5
    // and dy 0 give (105, 50).
    XWarpPointer(d, None, None, 0, 0, 0, 0, dx, dy);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

namespace {

::Window XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL checks this version to know the struct's layout, so it must be set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

} // namespace

bool MoveWindowAsAnotherClient(SDL_Window* window, int x, int y)
{
    ::Window xwindow = XWindowOf(window);
    Display* d = xwindow ? XOpenDisplay(nullptr) : nullptr;
    if (!d)
        return false;
    XMoveWindow(d, xwindow, x, y);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool PointerAsAnotherClient(int* x, int* y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    ::Window root, child;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen than the default one.
    bool ok = XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask);
    XCloseDisplay(d);
    return ok;
}

bool AskToCloseAsAnotherClient(SDL_Window* window)
{
    ::Window xwindow = XWindowOf(window);
    Display* d = xwindow ? XOpenDisplay(nullptr) : nullptr;
    if (!d)
        return false;
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    // With an empty event mask the event goes to the client that created the window.
    Status sent = XSendEvent(d, xwindow, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0;
}

bool DestroyAsAnotherClient(SDL_Window* window)
{
    ::Window xwindow = XWindowOf(window);
    Display* d = xwindow ? XOpenDisplay(nullptr) : nullptr;
    if (!d)
        return false;
    XDestroyWindow(d, xwindow);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}
