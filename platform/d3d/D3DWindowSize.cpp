// The size of the X window behind an SDL window, as the GL driver sizes the window's buffers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/d3d/D3DImpl.h"

bool D3DWindowPixelSize(SDL_Window* window, int* width, int* height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window root;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                      &depth) ||
        !w || !h)
        return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}
