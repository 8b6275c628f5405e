// State shared by the window layer's sources; nothing outside platform/win includes it.
#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/win/Window.h"

namespace win {

struct WindowRecord {
    HWND hwnd = nullptr;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr; // the class cursor
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;
    Uint32 sdlId = 0;
};

struct QueueEntry {
    MSG msg;
    bool sent; // dispatched to the window procedure when reached, never returned
};

// SDL's video subsystem, started on first use; false without a display.
bool EnsureVideo();
// True on the thread that started the video subsystem.
bool OnVideoThread();

// The live window's record; null for anything else (also during and after DestroyWindow's end).
WindowRecord* Record(HWND hwnd);
HWND WindowFromSdlId(Uint32 id);
std::vector<HWND> LiveWindows();
// The window frame of a style, as the widths to add on each side of the client area.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// The client area's origin on the screen.
POINT ClientOrigin(HWND hwnd);

// The active window (null: the program is not active). A change sends WM_ACTIVATEAPP to every
// window, at once or, with a queue to fill, as sent entries in input order.
HWND ActiveWindow();
void Activate(HWND hwnd, std::vector<QueueEntry>* queued);

// Moves the waiting SDL events into the message queue as messages.
void PumpSdlEvents();
// The same, when the queue has not been filled for a millisecond (the polled-input calls).
void PumpSdlEventsIfStale();
// How many times the display's events have been taken in so far.
unsigned DisplayReads();
void PurgeWindowMessages(HWND hwnd);

// Keyboard and mouse state, as the translated events leave it.
struct KeyInfo {
    int vk; // 0: no virtual key
    int scan;
    bool extended;
};
KeyInfo MapKey(const SDL_Keysym& key);
bool KeyIsDown(int vk);
void SetKeyDown(int vk, bool down);
void ReleaseAllKeys();
WPARAM MouseKeyFlags();
void TrackCursor(int x, int y);
POINT TrackedCursor();

// Cursor shape: WM_SETCURSOR dispatch clears it first, so a window that sets none shows none.
void BeginSetCursor();
void ApplyCursor();

// Icons for the window class.
SDL_Surface* IconSurface(HICON icon);

// Gamma ramp and display mode for windows made after a change.
void ApplyDisplayToNewWindow(SDL_Window* window);
// Arms the restore that runs at exit and on fatal signals.
void ArmExitRestore();

// Text conversion. Typed text: what GBK cannot hold (or a cut sequence) is left out, so that
// no stand-in is taken for the player's own character. Shown text: invalid bytes become '?'.
std::string Utf8ToGbk(const char* text);
std::string GbkToUtf8(const char* text);

} // namespace win
