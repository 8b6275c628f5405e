// What an HWND points at, for the platform areas that share windows (the window layer fills
// it; the device draws into its SDL window). Nothing above platform/ includes this header.
#pragma once

struct SDL_Window;
struct HWND__ {
    SDL_Window* sdlWindow = nullptr;
    void* impl = nullptr; // the window layer's own record
};
