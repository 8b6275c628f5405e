#include <cstdio>
#include <string>

#include "platform/win/WinInternal.h"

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
    if (SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), parent) != 0) {
        fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
        fflush(stderr);
    }
    return IDOK;
}
