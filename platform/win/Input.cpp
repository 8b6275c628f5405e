/*
 * Keeps the state of keys, mouse buttons, pointer position and pointer shape, and answers the
 * Win32 input calls from it. The win:: functions write the key table and the tracked position;
 * GetAsyncKeyState and GetCursorPos pump stale events first and then read them, both under one
 * lock. GetCursorPos and SetCursorPos also convert between the display's pixels and the program's
 * own screen, and share a record of the last look at the display to decide whether an answer is
 * new or a warp is needed. Shape and show count are stored first and passed to SDL by ApplyCursor,
 * which acts on the video thread alone.
 */
#include "platform/win/Input.h"

#include <mutex>

#include "platform/core/Time.h"
#include "platform/win/Display.h"
#include "platform/win/Resource.h"
#include "platform/win/WinInternal.h"

namespace {

// One entry per virtual key, mouse buttons included. The two flags are separate so that a tap that
// starts and ends between two polls still shows: down is false again, but pressedSince stays set
// until GetAsyncKeyState reads it.
struct KeyState {
    bool down;
    bool pressedSince;
};

// Guards g_keys and g_cursor. It is not recursive, so code that holds it must use SetKeyLocked and
// not SetKeyDown.
std::mutex g_keyLock;
KeyState g_keys[256];
POINT g_cursor = {0, 0};
// This and the two fields below are read and written on the video thread alone, so they need no
// lock.
DWORD g_cursorReadTick = 0; // the millisecond the pointer was last asked of the display
// Starts at a place far off the screen, so that the first real answer differs from it and counts
// as news.
POINT g_displayCursor = {-100000, -100000}; // what the display said then
unsigned g_displayReadsAtLook = 0;           // the events taken in by then

struct ScanEntry {
    SDL_Scancode sdl;
    int vk;
    int scan;
    // Separates keys that share a scan code: 0x1C is Return when false and the keypad's Enter when
    // true.
    bool extended;
};

// Physical keys: virtual key and set-1 scan code. Letters and digits of the main block are
// taken from the layout's key code instead, as Win32 does.
const ScanEntry kScanTable[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false},
    {SDL_SCANCODE_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false},
    {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// Sets a key record; a key that goes down marks the pressed-since bit. Caller holds the lock.
void SetKeyLocked(int vk, bool down)
{
    // The mask keeps each index inside the 256 entries. A repeated down for a key already held
    // does not set pressedSince again.
    KeyState& k = g_keys[vk & 0xFF];
    if (down && !k.down)
        k.pressedSince = true;
    k.down = down;
}

// The generic key is down while either side is: with both Shift keys held, releasing the left one
// leaves VK_SHIFT down. Caller holds the lock.
void UpdateGeneric(int generic, int left, int right)
{
    SetKeyLocked(generic, g_keys[left].down || g_keys[right].down);
}

// Cursor shapes. System cursors are static records; HCURSOR points at one.
struct CursorRecord {
    SDL_SystemCursor id;
    // Created the first time the shape is shown, then kept for reuse.
    SDL_Cursor* cursor;
};
// The order must match the ids in LoadCursor, which picks the record by index.
CursorRecord g_systemCursors[] = {
    {SDL_SYSTEM_CURSOR_ARROW, nullptr},
    {SDL_SYSTEM_CURSOR_IBEAM, nullptr},
    {SDL_SYSTEM_CURSOR_WAIT, nullptr},
    {SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr},
    {SDL_SYSTEM_CURSOR_HAND, nullptr},
};
HCURSOR g_currentCursor = reinterpret_cast<HCURSOR>(&g_systemCursors[0]);
// The pointer shows while this is 0 or more.
int g_showCount = 0;
int g_shownState = -1; // what SDL was last told: -1 unknown, 0 hidden, 1 shown
// The shape last passed to SDL; it falls behind g_currentCursor while the pointer is hidden.
HCURSOR g_shownCursor = nullptr;

// Compares addresses and never reads through the handle, so null or an unknown handle simply gives
// null, which ApplyCursor shows as a hidden pointer.
CursorRecord* FindCursor(HCURSOR h)
{
    for (CursorRecord& c : g_systemCursors)
        if (reinterpret_cast<HCURSOR>(&c) == h)
            return &c;
    return nullptr;
}

} // namespace

namespace win {

KeyInfo MapKey(const SDL_Keysym& key)
{
    for (const ScanEntry& e : kScanTable) {
        if (e.sdl != key.scancode)
            continue;
        KeyInfo info = {e.vk, e.scan, e.extended};
        // Relies on SDL numbering A to Z, then 1 to 9, then 0 without a gap. With a French layout,
        // the key at the Q place sends 'a': vk becomes 'A' while the scan code stays 0x10. A
        // symbol that is neither letter nor digit keeps the table's key.
        bool mainBlock = (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_0);
        if (mainBlock) {
            if (key.sym >= 'a' && key.sym <= 'z')
                info.vk = (int)(key.sym - 'a' + 'A');
            else if (key.sym >= '0' && key.sym <= '9')
                info.vk = (int)key.sym;
        }
        return info;
    }
    // A key outside the table gives all zeros.
    return KeyInfo{0, 0, false};
}

bool KeyIsDown(int vk)
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    return g_keys[vk & 0xFF].down;
}

// Callers name the side for Shift, Ctrl and Alt: the generic codes are worked out again from both
// sides here, so a state passed for VK_SHIFT itself does not last. One lock covers it all, so no
// reader sees a side and its generic key disagree.
void SetKeyDown(int vk, bool down)
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    SetKeyLocked(vk, down);
    UpdateGeneric(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    UpdateGeneric(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    UpdateGeneric(VK_MENU, VK_LMENU, VK_RMENU);
}

// Leaves pressedSince alone, so a press made before the release is still reported by the next
// GetAsyncKeyState.
void ReleaseAllKeys()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    for (KeyState& k : g_keys)
        k.down = false;
}

WPARAM MouseKeyFlags()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    WPARAM f = 0;
    if (g_keys[VK_LBUTTON].down)
        f |= MK_LBUTTON;
    if (g_keys[VK_RBUTTON].down)
        f |= MK_RBUTTON;
    if (g_keys[VK_MBUTTON].down)
        f |= MK_MBUTTON;
    // Shift and Control are read from the generic entries, which SetKeyDown keeps in step with
    // both sides.
    if (g_keys[VK_SHIFT].down)
        f |= MK_SHIFT;
    if (g_keys[VK_CONTROL].down)
        f |= MK_CONTROL;
    return f;
}

// Takes a position on the program's screen, not the display's. The lock keeps x and y from being
// read as halves of two positions.
void TrackCursor(int x, int y)
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    g_cursor.x = x;
    g_cursor.y = y;
}

POINT TrackedCursor()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    return g_cursor;
}

// Clears the shape without telling SDL, so the pointer does not flicker; if no SetCursor follows
// before the next ApplyCursor, that call hides it.
void BeginSetCursor()
{
    g_currentCursor = nullptr;
}

void ApplyCursor()
{
    // The wanted state stays stored, so the next call on the video thread catches up.
    if (!OnVideoThread() || DisplayConnectionLost())
        return;
    CursorRecord* c = FindCursor(g_currentCursor);
    int show = (g_showCount >= 0 && c) ? 1 : 0;
    // The shape goes out before the pointer is shown, so it does not appear in the old one. While
    // hidden, a new shape waits for the next show.
    if (show && g_currentCursor != g_shownCursor) {
        if (!c->cursor)
            c->cursor = SDL_CreateSystemCursor(c->id);
        if (c->cursor)
            SDL_SetCursor(c->cursor);
        // Recorded even when SDL could not create the cursor, so the attempt is not repeated on
        // each call while the same shape stays set.
        g_shownCursor = g_currentCursor;
    }
    if (show != g_shownState) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        g_shownState = show;
    }
}

} // namespace win

namespace {

// The shown window a screen position lies in (false: none), with the position in its client
// area. A position on the display's screen (program false) is met where the client's pixels are
// shown, one on the program's screen (true) where the program put the client area, in its
// picture's pixels.
bool WindowAt(POINT at, bool program, HWND* hwnd, POINT* client)
{
    // The first match wins, so the order of LiveWindows decides between overlapping windows. The
    // outputs are written only on a match.
    for (HWND h : win::LiveWindows()) {
        win::WindowRecord* rec = win::Record(h);
        if (!rec->visible || rec->minimized)
            continue;
        POINT o = program ? win::ClientOrigin(h) : win::ShownOrigin(h);
        int w = 0, hgt = 0;
        win::ClientSize(h, program, &w, &hgt);
        // Left and top edges are inside, right and bottom outside: an origin x of 100 and a width
        // of 640 take 100 to 739.
        if (at.x >= o.x && at.y >= o.y && at.x < o.x + w && at.y < o.y + hgt) {
            *hwnd = h;
            *client = POINT{at.x - o.x, at.y - o.y};
            return true;
        }
    }
    return false;
}

} // namespace

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    // Pumped before the lock is taken, since an event that ends in SetKeyDown or TrackCursor needs
    // the same lock.
    win::PumpSdlEventsIfStale();
    std::lock_guard<std::mutex> lock(g_keyLock);
    KeyState& k = g_keys[virtualKey];
    // Held and newly pressed gives 0x8001, held since an earlier call 0x8000, a finished tap 1.
    // Reading clears the low bit, so a second caller no longer sees that press.
    int result = (k.down ? 0x8000 : 0) | (k.pressedSince ? 1 : 0);
    k.pressedSince = false;
    return (SHORT)result;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    win::PumpSdlEventsIfStale();
    // The display is asked once a millisecond at most; every window and control reads the
    // cursor in each frame.
    DWORD now = GetTickCount();
    // Off the video thread, or once the display is lost, the last tracked position is the answer.
    if (win::OnVideoThread() && now != g_cursorReadTick && !DisplayConnectionLost()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        // The display's answer is cached until the pointer is warped or raw motion is seen, so
        // it may lag behind the motion events; only a position it has not given before is news.
        if (x != g_displayCursor.x || y != g_displayCursor.y) {
            HWND h = nullptr;
            POINT c = {0, 0};
            POINT at = {x, y};
            // Outside every window the pointer is read in the picture's pixels of the window it
            // was last read in, as a drag past that window's edge reads in its messages.
            bool in = WindowAt(at, false, &h, &c);
            // Here c may be negative or beyond the client size. With no such window either, the
            // display's own position is kept as it is.
            if (!in && (h = win::PointerWindow()) != nullptr) {
                POINT o = win::ShownOrigin(h);
                c = POINT{x - o.x, y - o.y};
                in = true;
            }
            if (in) {
                // With the client shown at (100, 50) and the pointer at (420, 290), c is (320,
                // 240); if that is picture pixel (160, 120) and the program put the client at (0,
                // 0), the program reads (160, 120).
                POINT o = win::ClientOrigin(h), p = win::PictureFromWindow(h, c.x, c.y);
                at = POINT{o.x + p.x, o.y + p.y};
            }
            win::TrackCursor(at.x, at.y);
        }
        g_displayCursor = {x, y};
        g_cursorReadTick = now;
        // Stamped after the pump above, so a different count in SetCursorPos means events came in
        // since this look.
        g_displayReadsAtLook = win::DisplayReads();
    }
    *point = win::TrackedCursor();
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (!win::EnsureVideo() || !win::OnVideoThread() || DisplayConnectionLost())
        return FALSE;
    HWND h = nullptr;
    POINT c = {0, 0};
    bool inWindow = WindowAt(POINT{x, y}, true, &h, &c);
    // The reverse of the conversion in GetCursorPos: from the program's picture pixels to window
    // pixels, with the shown origin added below to compare with the display's answer.
    POINT to = inWindow ? win::WindowFromPicture(h, c.x, c.y) : POINT{x, y};
    POINT origin = inWindow ? win::ShownOrigin(h) : POINT{0, 0};
    // Put back where the display said it was at the last look, with no event taken in since:
    // the pointer stays. A warp would undo a move made since that look, which nobody has read
    // (the polled input's re-centring lost single small moves so).
    POINT tracked = win::TrackedCursor();
    // The tracked position is compared too, because it can differ from the last look, for example
    // after an earlier SetCursorPos.
    if (g_displayReadsAtLook == win::DisplayReads() && g_displayCursor.x == origin.x + to.x &&
        g_displayCursor.y == origin.y + to.y && tracked.x == x && tracked.y == y)
        return TRUE;
    if (inWindow) {
        SDL_WarpMouseInWindow(h->sdlWindow, to.x, to.y);
        win::TrackCursor(x, y);
        // Within this millisecond GetCursorPos returns the position just set. g_displayCursor
        // keeps its old value, so if the display still answers with the place from before the
        // warp, that is not taken for a move.
        g_cursorReadTick = GetTickCount();
        return TRUE;
    }
    // Outside the windows there is no picture to convert from, so the position goes to the display
    // unchanged. On failure the tracked position stays as it was.
    if (SDL_WarpMouseGlobal(x, y) != 0)
        return FALSE;
    win::TrackCursor(x, y);
    g_cursorReadTick = GetTickCount();
    return TRUE;
}

// Calls add up: two hides take the count from 0 to -2, and it needs two shows before the pointer
// is back.
int ShowCursor(BOOL show)
{
    g_showCount += show ? 1 : -1;
    win::ApplyCursor();
    return g_showCount;
}

// A null cursor hides the pointer whatever the show count is. The old handle is returned so that
// the caller can put it back.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_currentCursor;
    g_currentCursor = cursor;
    win::ApplyCursor();
    return old;
}

HCURSOR GetCursor()
{
    return g_currentCursor;
}

// The handles point at static records, so the same id gives the same handle each time and nothing
// has to be freed. A name given as a string gives null.
HCURSOR LoadCursor(HINSTANCE, LPCSTR name)
{
    static const uintptr_t ids[] = {32512, 32513, 32514, 32515, 32649};
    if (!IS_INTRESOURCE(name))
        return nullptr;
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); i++)
        if ((uintptr_t)name == ids[i])
            return reinterpret_cast<HCURSOR>(&g_systemCursors[i]);
    return nullptr;
}

// Uses the program's origin of the window, the same screen that GetCursorPos reports in, so its
// result can be passed straight in. On failure the point is unchanged.
BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!win::Record(hwnd) || !point)
        return FALSE;
    POINT o = win::ClientOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!win::Record(hwnd) || !point)
        return FALSE;
    POINT o = win::ClientOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        // Asked anew on each call, so the size follows a mode change; 0 when there is no current
        // mode.
        DEVMODE dm = {};
        dm.dmSize = sizeof(dm);
        if (!EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &dm))
            return 0;
        return (int)(index == SM_CXSCREEN ? dm.dmPelsWidth : dm.dmPelsHeight);
    }
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    default:
        return 0;
    }
}
