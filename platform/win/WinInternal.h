// State shared by the window layer's sources; nothing outside platform/win includes it.
#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/win/DisplayConnection.h"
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
    // The client area's origin where the program put it; a window manager may show it elsewhere.
    POINT placed = {0, 0};
    // The picture's size, the window's size it is shown in and the rectangle it fills there;
    // picture and window of one size, or 0: no scaling.
    int pictureW = 0, pictureH = 0, windowW = 0, windowH = 0;
    RECT shown = {0, 0, 0, 0};
    unsigned long xwindow = 0; // 0: not on an X display
    bool outOfReachCloseSent = false;
};

struct QueueEntry {
    MSG msg;
    bool sent; // dispatched to the window procedure when reached, never returned
    bool signalClose = false; // the close request a terminating signal was taken as
};

// SDL's video subsystem, started on first use; false without a display.
bool EnsureVideo();
// True on the thread that started the video subsystem.
bool OnVideoThread();

// Once SDL's video runs on X (after SDL's own handlers): an X error is logged once and the
// program goes on; the connection's loss marks the display lost (DisplayConnectionLost) instead
// of ending the process. Once the first window showed which connection is SDL's, Xlib's exit on
// that loss is replaced too: the windows hear a close and the program ends at the latest a
// moment later, without the display. A loss before any window ends the process as Xlib does.
void WatchDisplayConnection();
// Notes the window's X window, so that an error naming it as missing marks it destroyed.
void WatchWindowConnection(HWND hwnd);
// Another client destroyed the window (an X error named it missing).
bool WindowDestroyedFromOutside(HWND hwnd);
// Calls READ, which reads the display through SDL; where the connection is lost inside it, READ
// is left there and then: SDL would go on answering the events it holds with the lost
// connection's failed replies taken for answers.
void ReadDisplay(void (*read)());
// A window procedure is handed a WM_CLOSE after the display was lost: the close's own end
// counts from here.
void NoteLostDisplayCloseHeard();

// The live window's record; null for anything else (also during and after DestroyWindow's end).
WindowRecord* Record(HWND hwnd);
HWND WindowFromSdlId(Uint32 id);
std::vector<HWND> LiveWindows();
// The i-th live window, nullptr past the last. Allocates nothing: the exit restore calls it
// from a signal handler, which may have come while another thread held the allocator.
HWND LiveWindowAt(size_t i);
// The window frame of a style, as the widths to add on each side of the client area.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// The client area's origin on the program's screen: where the program put it. A window manager
// frames the window and moves it without the program's word; positions on the program's screen
// are read where the client's pixels are shown and given relative to this origin, so that the
// window stays where the program put it.
POINT ClientOrigin(HWND hwnd);
// The client area's origin on the display's screen, as the X server has it now.
POINT ShownOrigin(HWND hwnd);
// A pointer position in the window's pixels as a position in its picture's, and back (the
// middle of the picture's pixel). Unscaled windows keep the position. Within the window, a
// position beside the picture reads as its nearest edge. After a put-back, positions read as
// the put-back position plus the move from it, rounded alike either way, and the part of a pixel
// left over is carried into the reading after the next put-back to the same place.
POINT PictureFromWindow(HWND hwnd, int x, int y);
POINT WindowFromPicture(HWND hwnd, int x, int y);
// The window whose pointer position was read last (null: none).
HWND PointerWindow();
// The window's size on the screen (picture false) or in its picture's pixels (true).
void ClientSize(HWND hwnd, bool picture, int* width, int* height);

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
// A terminating signal that ends the program is carried out away from its handler: by the next
// message pump of the video thread (the display put back first; this call), by exit (the same),
// or, when neither comes within a second, by an alarm (nothing put back).
void EndIfSignalled();
// Arms that alarm to fire in the given seconds. Async-signal-safe.
void ArmSignalEnd(unsigned seconds);
// From now on a hang-up, interrupt or terminate signal is the program's close request: the
// first is sent to the shown windows as WM_CLOSE by the message loop, and more that come before
// a window procedure was handed it, or a few seconds after, are the same request. A repeated
// interrupt after that, or any such signal later, ends the program by that signal. A request
// taken while no window has ever been shown ends the program unless a window is shown within
// two seconds; one that has not ended the program ten seconds after it was taken ends it by its
// signal, the display put back first.
void AcceptSignalsAsClose();
// ShowWindow's note that a window has been shown.
void NoteWindowShown();
// For the signal handlers: true when the signal was taken as the close request and the handler
// is to do nothing more. Async-signal-safe.
bool TakeSignalAsClose(int sig);
// For the alarm: the close request's signal when the program is now to be ended by it (no
// window shown to hear it, or its time is over), else 0. Async-signal-safe.
int DueCloseSignal();

// Text conversion. Typed text: a Latin letter GBK cannot hold becomes its plain letters
// ("\xC3\xAB" e, "\xC3\x9F" ss); anything else GBK cannot hold (or a cut sequence) is left
// out, so that no stand-in is taken for the player's own character. Shown text: invalid bytes
// become '?'.
std::string Utf8ToGbk(const char* text);
std::string GbkToUtf8(const char* text);

} // namespace win
