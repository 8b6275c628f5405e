// What the X server shows of a window (apart from the tests: X11's names clash with GoogleTest's).
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/d3d/tests/D3DTestDevice.h"

unsigned long ShownPixel(SDL_Window* window, int x, int y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return ~0ul;
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return p;
}

bool ShownSize(SDL_Window* window, int* width, int* height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes a;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a))
        return false;
    *width = a.width;
    *height = a.height;
    return true;
}

namespace {

// Whether a window manager holds the screen's manager selection, asked over a connection of
// its own (absent: false).
bool ManagerHolds(bool* held)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    char name[32];
    snprintf(name, sizeof name, "WM_S%d", DefaultScreen(display));
    *held = XGetSelectionOwner(display, XInternAtom(display, name, False)) != None;
    XCloseDisplay(display);
    return true;
}

bool WaitForManager(bool held)
{
    bool now = !held;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 30000; SDL_Delay(10))
        if (ManagerHolds(&now) && now == held)
            return true;
    return false;
}

// The manager takes the selection before it handles windows, and a window asked to be shown
// while it starts is never shown: a probe is asked until it is.
bool ManagerMapsWindows()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    bool shown = false;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 30000 && !shown;) {
        XMapWindow(display, probe);
        XSync(display, False);
        for (Uint32 asked = SDL_GetTicks(); SDL_GetTicks() - asked < 200 && !shown;
             SDL_Delay(10)) {
            XWindowAttributes a;
            shown = XGetWindowAttributes(display, probe, &a) && a.map_state == IsViewable;
        }
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return shown;
}

} // namespace

TestWindowManager::TestWindowManager()
{
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "openbox", option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    pid_t pid = 0;
    m_pid = posix_spawnp(&pid, program, &quiet, nullptr, argv, environ) == 0 ? pid : 0;
    posix_spawn_file_actions_destroy(&quiet);
    m_up = m_pid > 0 && WaitForManager(true) && ManagerMapsWindows();
}

TestWindowManager::~TestWindowManager()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    WaitForManager(false);
}
