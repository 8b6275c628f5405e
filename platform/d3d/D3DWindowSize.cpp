// The size of the X window behind an SDL window, as the GL driver sizes the window's buffers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/d3d/D3DImpl.h"

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info)
{
    // SDL fills the struct only if the caller has first stored the SDL version it was compiled
    // against.
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

} // namespace

bool D3DWindowPixelSize(SDL_Window* window, int* width, int* height)
{
    SDL_SysWMinfo info;
    if (!X11Info(window, &info))
        return false;
    ::Window root;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // XGetGeometry asks the X server and returns zero on failure. The caller's outputs stay
    // untouched unless both sizes are nonzero.
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                      &depth) ||
        !w || !h)
        return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

bool D3DPlaceWindow(SDL_Window* window, int x, int y, int width, int height)
{
    SDL_SysWMinfo info;
    // Negative sizes would become huge values in the unsigned casts.
    if (!X11Info(window, &info) || width <= 0 || height <= 0)
        return false;
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, (unsigned)width,
                      (unsigned)height);
    // Xlib buffers requests, so the flush sends this one now; true means sent, not yet applied.
    XFlush(info.info.x11.display);
    return true;
}
