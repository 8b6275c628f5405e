#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/WinInternal.h"

namespace {

// A box can be shown only on an X or Wayland display that answers. SDL is not asked otherwise:
// its box runs zenity first, and a zenity that cannot open a display counts there as a box the
// user closed.
bool DisplayForBox()
{
    if (!win::EnsureVideo() || DisplayConnectionLost())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0);
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    std::string body = win::GbkToUtf8(text ? text : "");
    std::string title = win::GbkToUtf8(caption ? caption : "Error");
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    win::WindowRecord* rec = win::Record(owner);
    SDL_Window* parent = rec ? owner->sdlWindow : nullptr;
    if (!DisplayForBox() ||
        SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), parent) != 0) {
        fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
        fflush(stderr);
    }
    return IDOK;
}
