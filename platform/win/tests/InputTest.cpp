#include "platform/win/tests/WindowFixture.h"

#include "platform/win/tests/OtherClient.h"
#include "platform/win/WindowScale.h"

#include <algorithm>
#include <cmath>
#include <string>

using InputTest = WindowFixture;

TEST_F(InputTest, AsyncKeyStateAcrossPressAndRelease)
{
    for (int vk : {(int)'K', VK_LBUTTON, VK_MBUTTON, VK_RBUTTON})
        GetAsyncKeyState(vk); // forget presses earlier tests left unread
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0);
    PushKey(true, SDL_SCANCODE_K, SDLK_k);
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0x8001); // down, and pressed since the last call
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0x8000);
    PushKey(true, SDL_SCANCODE_K, SDLK_k, true); // auto-repeat is no new press
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0x8000);
    PushKey(false, SDL_SCANCODE_K, SDLK_k);
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0);
    // A press and release between two calls leaves only the low bit.
    PushKey(true, SDL_SCANCODE_K, SDLK_k);
    PushKey(false, SDL_SCANCODE_K, SDLK_k);
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0x0001);
    EXPECT_EQ(GetAsyncKeyState('K') & 0xFFFF, 0);

    // Either shift key stands for VK_SHIFT.
    PushKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
    PushKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);

    // Mouse buttons, as the polled input reads them.
    PushButton(true, SDL_BUTTON_LEFT, 10, 10);
    PushButton(true, SDL_BUTTON_MIDDLE, 10, 10);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_MBUTTON) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON) & 0xFFFF, 0);
    PushButton(false, SDL_BUTTON_LEFT, 10, 10);
    PushButton(false, SDL_BUTTON_MIDDLE, 10, 10);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_MBUTTON) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
    Pump();
}

TEST_F(InputTest, WhatIsHeldWhenTheFocusGoesIsReleased)
{
    // The releases that happen while another program has the focus never arrive: whatever was
    // held is up from the focus loss on, and stays up when the focus comes back.
    PushKey(true, SDL_SCANCODE_K, SDLK_k);
    PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    PushButton(true, SDL_BUTTON_LEFT, 10, 10);
    PushButton(true, SDL_BUTTON_RIGHT, 10, 10);
    Pump();
    const int held[] = {'K', VK_SHIFT, VK_LSHIFT, VK_LBUTTON, VK_RBUTTON};
    for (int vk : held)
        EXPECT_EQ(GetAsyncKeyState(vk) & 0x8000, 0x8000) << "vk " << vk;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    for (int vk : held)
        EXPECT_EQ(GetAsyncKeyState(vk) & 0x8000, 0) << "vk " << vk << " after the focus loss";
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushMotion(20, 20);
    Pump();
    for (int vk : held)
        EXPECT_EQ(GetAsyncKeyState(vk) & 0x8000, 0) << "vk " << vk << " after the focus is back";
    WPARAM flags = ~(WPARAM)0;
    for (const Received& r : Log())
        if (r.message == WM_MOUSEMOVE)
            flags = r.wParam;
    EXPECT_EQ(flags, 0u) << "the move after the focus came back";
}

TEST_F(InputTest, KeysCarryVirtualKeyAndScanCode)
{
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        WPARAM vk;
        DWORD lParamDown; // repeat count, scan code, extended bit
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 'A', 0x001E0001},
        {SDL_SCANCODE_Q, SDLK_a, 'A', 0x00100001}, // a layout that puts A on the Q key
        {SDL_SCANCODE_1, SDLK_1, '1', 0x00020001},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN, 0x001C0001},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN, 0x011C0001},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x014B0001},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE, 0x01530001},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, 0x002A0001},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, 0x011D0001},
        {SDL_SCANCODE_TAB, SDLK_TAB, VK_TAB, 0x000F0001},
        {SDL_SCANCODE_F12, SDLK_F12, VK_F12, 0x00580001},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, VK_NUMPAD5, 0x004C0001},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, VK_OEM_1, 0x00270001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.scancode);
        Log().clear();
        PushKey(true, c.scancode, c.sym);
        PushKey(true, c.scancode, c.sym, true);
        PushKey(false, c.scancode, c.sym);
        Pump();
        std::vector<Received> keys;
        for (const Received& r : Log())
            if (r.message == WM_KEYDOWN || r.message == WM_KEYUP)
                keys.push_back(r);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0].message, (UINT)WM_KEYDOWN);
        EXPECT_EQ(keys[0].wParam, c.vk);
        EXPECT_EQ(keys[0].lParam, (LPARAM)c.lParamDown);
        EXPECT_EQ(keys[1].lParam, (LPARAM)(c.lParamDown | 0x40000000u)); // was down before
        EXPECT_EQ(keys[2].message, (UINT)WM_KEYUP);
        EXPECT_EQ(keys[2].wParam, c.vk);
        EXPECT_EQ(keys[2].lParam, (LPARAM)(c.lParamDown | 0xC0000000u));
    }
}

TEST_F(InputTest, ControlKeysTranslateToCharacters)
{
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        int ch; // 0: no WM_CHAR
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},       {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_X, SDLK_x, 0},                    {SDL_SCANCODE_LEFT, SDLK_LEFT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.scancode);
        Log().clear();
        PushKey(true, c.scancode, c.sym);
        PushKey(false, c.scancode, c.sym);
        Pump();
        std::vector<int> chars;
        for (const Received& r : Log())
            if (r.message == WM_CHAR)
                chars.push_back((int)r.wParam);
        EXPECT_EQ(chars, c.ch ? std::vector<int>{c.ch} : std::vector<int>{});
    }
    // Ctrl with a letter gives its control character.
    Log().clear();
    PushKey(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    PushKey(true, SDL_SCANCODE_C, SDLK_c);
    PushKey(false, SDL_SCANCODE_C, SDLK_c);
    PushKey(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    Pump();
    std::vector<int> chars;
    for (const Received& r : Log())
        if (r.message == WM_CHAR)
            chars.push_back((int)r.wParam);
    EXPECT_EQ(chars, std::vector<int>{3});
}

TEST_F(InputTest, MouseFlagsFollowButtonsAndKeys)
{
    PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    PushButton(true, SDL_BUTTON_RIGHT, 1, 2);
    PushMotion(3, 4);
    PushButton(false, SDL_BUTTON_RIGHT, 3, 4);
    PushKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    // No context menu.
    Hook() = [](HWND, UINT message, WPARAM, LPARAM) { return message == WM_RBUTTONUP; };
    Pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Received& r : Log())
        if (r.message >= WM_MOUSEFIRST && r.message <= WM_MOUSELAST)
            got.push_back({r.message, r.wParam});
    std::vector<std::pair<UINT, WPARAM>> want = {{WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT},
                                                 {WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT},
                                                 {WM_RBUTTONUP, MK_SHIFT}};
    EXPECT_EQ(got, want);
}

// The cursor as GetCursorPos reads it, on the screen and in the window's client area.
static void ExpectCursor(HWND hwnd, POINT screen, POINT client)
{
    POINT p = {};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, screen.x);
    EXPECT_EQ(p.y, screen.y);
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, client.x);
    EXPECT_EQ(p.y, client.y);
}

TEST_F(InputTest, CursorPositionInScreenAndClientTerms)
{
    ASSERT_TRUE(SetCursorPos(kX + 40, kY + 30));
    ExpectCursor(hwnd, {kX + 40, kY + 30}, {40, 30});
    POINT p = {40, 30};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    EXPECT_EQ(p.x, kX + 40);

    // The re-centring of the polled input: move, read, put back.
    ASSERT_TRUE(SetCursorPos(kX + 100, kY + 100));
    ASSERT_TRUE(SetCursorPos(kX + 160, kY + 120));
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x - (kX + 100), 60);
    EXPECT_EQ(p.y - (kY + 100), 20);
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

// The pointer as GetCursorPos reports it, once it differs from NOT (or after a generous bound).
static POINT CursorOnceNot(POINT not_)
{
    POINT p = {};
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; SDL_Delay(5)) {
        WindowFixture::Pump();
        GetCursorPos(&p);
        if (p.x != not_.x || p.y != not_.y)
            break;
    }
    return p;
}

TEST_F(InputTest, AWindowShownElsewhereReadsThePointerWhereItsPixelsAre)
{
    // A window manager's frame or a move the program did not make: the client's pixels are
    // shown away from where the program put them, and the program's screen keeps the window
    // where it put it.
    const POINT shown = {kX + 230, kY + 170};
    ASSERT_TRUE(MoveWindowAsAnotherClient(hwnd->sdlWindow, shown.x, shown.y));
    int x = 0, y = 0;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; SDL_Delay(5)) {
        Pump();
        SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
        if (x == shown.x && y == shown.y)
            break;
    }
    ASSERT_EQ(x, shown.x);
    ASSERT_EQ(y, shown.y);
    Drain();
    RECT r = {};
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, kX);
    EXPECT_EQ(r.top, kY);

    SDL_WarpMouseGlobal(shown.x + 40, shown.y + 30);
    Drain();
    SDL_Delay(2);
    ExpectCursor(hwnd, {kX + 40, kY + 30}, {40, 30});

    PushMotion(60, 50);
    std::vector<MSG> got = Pump();
    auto move = std::find_if(got.begin(), got.end(),
                             [](const MSG& m) { return m.message == WM_MOUSEMOVE; });
    ASSERT_NE(move, got.end());
    EXPECT_EQ(move->pt.x, kX + 60);
    EXPECT_EQ(move->pt.y, kY + 50);

    // A put-back lands on the shown pixel and reads back as put.
    ASSERT_TRUE(SetCursorPos(kX + 160, kY + 120));
    ASSERT_TRUE(PointerAsAnotherClient(&x, &y));
    EXPECT_EQ(x, shown.x + 160);
    EXPECT_EQ(y, shown.y + 120);
    SDL_Delay(2);
    ExpectCursor(hwnd, {kX + 160, kY + 120}, {160, 120});

    // The re-centring of play keeps a move made between its look and its put-back.
    ASSERT_TRUE(MovePointerAsAnotherClient(10, 4));
    ASSERT_TRUE(SetCursorPos(kX + 160, kY + 120));
    POINT p = CursorOnceNot({kX + 160, kY + 120});
    EXPECT_EQ(p.x, kX + 170);
    EXPECT_EQ(p.y, kY + 124);

    // Past the shown window's edge the pointer reads in its terms still.
    SDL_WarpMouseGlobal(shown.x - 20, shown.y + 30);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; SDL_Delay(5)) {
        Pump();
        GetCursorPos(&p);
        if (p.x == kX - 20 && p.y == kY + 30)
            break;
    }
    EXPECT_EQ(p.x, kX - 20);
    EXPECT_EQ(p.y, kY + 30);
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

TEST_F(InputTest, MotionEventsMoveTheCursorBetweenWarps)
{
    // Once the display has told where the pointer is, motion events keep the cursor current
    // even when the display's cached answer stays the same (no warp, no raw motion seen).
    ASSERT_TRUE(SetCursorPos(kX + 10, kY + 10));
    Drain();
    POINT p = {};
    ASSERT_TRUE(GetCursorPos(&p));
    for (POINT to : {POINT{70, 40}, POINT{200, 150}}) {
        PushMotion(to.x, to.y);
        Pump();
        SDL_Delay(2);
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, kX + to.x);
        EXPECT_EQ(p.y, kY + to.y);
    }
    // A warp is what the display reports next.
    ASSERT_TRUE(SetCursorPos(kX + 30, kY + 20));
    SDL_Delay(2);
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, kX + 30);
    EXPECT_EQ(p.y, kY + 20);
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

TEST_F(InputTest, ReCentringKeepsAMoveMadeAfterTheLook)
{
    // The polled input reads the pointer and puts it back to the centre. A move the mouse makes
    // between the two is not undone: the next look reports it.
    const POINT centre = {kX + 160, kY + 120};
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    Drain();
    POINT p = {};
    ASSERT_TRUE(GetCursorPos(&p));
    ASSERT_EQ(p.x, centre.x);
    ASSERT_EQ(p.y, centre.y);
    ASSERT_TRUE(MovePointerAsAnotherClient(10, 4));
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    p = CursorOnceNot(centre);
    EXPECT_EQ(p.x, centre.x + 10);
    EXPECT_EQ(p.y, centre.y + 4);

    // A move that was read is put back.
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    p = CursorOnceNot({centre.x + 10, centre.y + 4});
    EXPECT_EQ(p.x, centre.x);
    EXPECT_EQ(p.y, centre.y);
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

// The fixture's window at the screen's origin, shown at width x height, showing an 800x600
// picture. Returns the window pixel the picture's (400, 300) is put back at.
static POINT ShowScaled(HWND hwnd, int width, int height)
{
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    int w = 0, h = 0;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000 && (w != width || h != height);
         SDL_Delay(5)) {
        WindowFixture::Pump();
        SDL_GetWindowSize(hwnd->sdlWindow, &w, &h);
    }
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    SetWindowPictureScale(hwnd, 800, 600, width, height);
    POINT o = {0, 0};
    ClientToScreen(hwnd, &o);
    SetCursorPos(o.x + 10, o.y + 10);
    SetCursorPos(o.x + 400, o.y + 300);
    WindowFixture::Drain();
    // The display has said where the pointer is: the motion events tell the moves from here.
    POINT p = {};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, o.x + 400);
    EXPECT_EQ(p.y, o.y + 300);
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x - o.x, y - o.y};
}

// The polled input's look after a move to window pixel (x, y), and its put-back (made putBacks
// times): the move read, in picture pixels. A frame is shown between (the device gives the
// scale at each).
static POINT ReadAndPutBack(const WindowFixture& f, POINT window, int putBacks = 1)
{
    POINT o = {0, 0};
    ClientToScreen(f.hwnd, &o);
    int w = 0, h = 0;
    SDL_GetWindowSize(f.hwnd->sdlWindow, &w, &h);
    SetWindowPictureScale(f.hwnd, 800, 600, w, h);
    f.PushMotion(window.x, window.y);
    WindowFixture::Pump();
    POINT p = {};
    EXPECT_TRUE(GetCursorPos(&p));
    for (int i = 0; i < putBacks; i++)
        SetCursorPos(o.x + 400, o.y + 300);
    WindowFixture::Drain();
    return POINT{p.x - o.x - 400, p.y - o.y - 300};
}

TEST_F(InputTest, UnderAScaledPictureEqualMovesReadEqualAndSlowMovesAddUp)
{
    const struct {
        int w, h;
        double scale; // picture pixels per window pixel
    } sizes[] = {{1024, 768, 800.0 / 1024}, {1280, 960, 800.0 / 1280}, {500, 300, 2.0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        POINT back = ShowScaled(hwnd, size.w, size.h);
        // Read after a fresh put-back, a move of k window pixels either way reads as the same
        // size, the nearest whole number of picture pixels.
        for (int k : {1, 2, 3, 4, 5, 9}) {
            SCOPED_TRACE(k);
            POINT read[2];
            for (int side = 0; side < 2; side++) {
                int d = side ? -k : k;
                ShowScaled(hwnd, size.w, size.h);
                read[side] = ReadAndPutBack(*this, POINT{back.x + d, back.y + d});
            }
            EXPECT_EQ(read[0].x, -read[1].x);
            EXPECT_EQ(read[0].y, -read[1].y);
            EXPECT_LE(std::abs(read[0].x - k * size.scale), 0.5);
            EXPECT_LE(std::abs(read[0].y - k * size.scale), 0.5);
        }
        // One-pixel moves, each read and put back (again before the next read, as a frame
        // that reads nothing does), add up to what they cover within one.
        const int n = 12;
        for (auto [d, putBacks] : {std::pair{1, 1}, {-1, 1}, {1, 2}}) {
            SCOPED_TRACE(std::to_string(d) + " put back " + std::to_string(putBacks));
            ShowScaled(hwnd, size.w, size.h);
            POINT sum = {0, 0};
            for (int i = 0; i < n; i++) {
                POINT r = ReadAndPutBack(*this, POINT{back.x + d, back.y - d}, putBacks);
                sum.x += r.x;
                sum.y += r.y;
            }
            EXPECT_LE(std::abs(sum.x - d * n * size.scale), 1.0) << sum.x;
            EXPECT_LE(std::abs(sum.y + d * n * size.scale), 1.0) << sum.y;
        }
    }
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

// The picture in windows it does not fill by a whole number of pixels: the nearest whole width or
// height, centred, and the pointer read as the picture pixel under it; on the bars, the first
// one beside the picture included, as the picture's nearest edge pixel. Each size is stated
// after the one before, one of them changing the height alone.
TEST_F(InputTest, APictureNotAWholeSizeIsCentredAndThePointerReadsWhereItIsShown)
{
    const struct Case {
        int w, h;
        RECT picture;
        std::vector<std::pair<int, int>> x, y; // window pixel, picture pixel read there
    } cases[] = {
        {1000, 701, {32, 0, 967, 701},
         {{0, 0}, {31, 0}, {32, 0}, {34, 1}, {500, 400}, {966, 799}, {967, 799}, {999, 799}},
         {{0, 0}, {350, 299}, {700, 599}}},
        {1000, 600, {100, 0, 900, 600}, {{99, 0}, {100, 0}, {899, 799}, {900, 799}}, {{599, 599}}},
        {801, 700, {0, 49, 801, 650},
         {{0, 0}, {400, 399}, {800, 799}},
         {{0, 0}, {48, 0}, {49, 0}, {51, 1}, {350, 300}, {649, 599}, {650, 599}, {699, 599}}},
        {800, 800, {0, 100, 800, 700}, {{799, 799}}, {{99, 0}, {100, 0}, {699, 599}, {700, 599}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RECT r = PictureRectInWindow(800, 600, c.w, c.h);
        EXPECT_EQ(r.left, c.picture.left);
        EXPECT_EQ(r.top, c.picture.top);
        EXPECT_EQ(r.right, c.picture.right);
        EXPECT_EQ(r.bottom, c.picture.bottom);
        SetWindowPictureScale(hwnd, 800, 600, c.w, c.h);
        auto readAt = [this](int x, int y) {
            PushMotion(x, y);
            MSG move = {};
            for (const MSG& m : Pump())
                if (m.message == WM_MOUSEMOVE)
                    move = m;
            EXPECT_EQ(move.message, (UINT)WM_MOUSEMOVE);
            return POINT{GET_X_LPARAM(move.lParam), GET_Y_LPARAM(move.lParam)};
        };
        for (auto [at, want] : c.x)
            EXPECT_EQ(readAt(at, c.h / 2).x, want) << "at x " << at;
        for (auto [at, want] : c.y)
            EXPECT_EQ(readAt(c.w / 2, at).y, want) << "at y " << at;
    }
}

// Put back at a picture pixel, the real pointer is on the window pixel that shows that pixel's
// middle, and it reads as that pixel.
TEST_F(InputTest, APutBackLandsWhereThePicturePixelsMiddleIsShown)
{
    const struct {
        int w, h;
        POINT picture, window;
    } cases[] = {
        {1024, 768, {157, 157}, {201, 201}},
        {1280, 1024, {157, 157}, {252, 284}},
        {1024, 768, {799, 0}, {1023, 0}},
        {500, 300, {157, 599}, {128, 299}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.picture.x) + "," + std::to_string(c.picture.y));
        ShowScaled(hwnd, c.w, c.h);
        POINT o = {0, 0};
        ClientToScreen(hwnd, &o);
        ASSERT_TRUE(SetCursorPos(o.x + c.picture.x, o.y + c.picture.y));
        int x = -1, y = -1;
        SDL_GetGlobalMouseState(&x, &y);
        EXPECT_EQ(x - o.x, c.window.x);
        EXPECT_EQ(y - o.y, c.window.y);
        Drain();
        POINT p = {};
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x - o.x, c.picture.x);
        EXPECT_EQ(p.y - o.y, c.picture.y);
    }
    // A picture shown at another scale forgets the put-back: the pointer reads by the new scale.
    ShowScaled(hwnd, 1024, 768);
    SetWindowPictureScale(hwnd, 800, 600, 1280, 960);
    PushMotion(640, 480);
    MSG move = {};
    for (const MSG& m : Pump())
        if (m.message == WM_MOUSEMOVE)
            move = m;
    EXPECT_EQ(GET_X_LPARAM(move.lParam), 400);
    EXPECT_EQ(GET_Y_LPARAM(move.lParam), 300);
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

// A move of k window pixels from a fresh put-back that covers exactly half a picture pixel more
// than a whole number reads as that whole number, either way: a half rounds towards zero.
TEST_F(InputTest, UnderAScaledPictureAHalfPixelMoveRoundsTowardsZero)
{
    const struct {
        int w, h, k, read;
    } cases[] = {
        {960, 720, 3, 2},   {960, 720, 9, 7},  {1280, 960, 4, 2},
        {1280, 960, 12, 7}, {640, 480, 2, 2},  {640, 480, 6, 7},
        {1024, 768, 16, 12}, {1280, 960, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " +
                     std::to_string(c.k));
        POINT back = ShowScaled(hwnd, c.w, c.h);
        for (int d : {c.k, -c.k}) {
            ShowScaled(hwnd, c.w, c.h);
            POINT r = ReadAndPutBack(*this, POINT{back.x + d, back.y - d});
            EXPECT_EQ(r.x, d > 0 ? c.read : -c.read);
            EXPECT_EQ(r.y, d > 0 ? -c.read : c.read);
        }
    }
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

// Dragged past the window's edge, the pointer reads beyond the picture by the scale, left and
// above as well (a fraction of a picture pixel out is a pixel out), and the cursor agrees.
TEST_F(InputTest, DraggedPastAScaledWindowsEdgeTheCursorAgreesWithTheMessages)
{
    const struct {
        int w, h;
        POINT at, read;
    } cases[] = {
        {400, 300, {450, 100}, {900, 200}}, {400, 300, {200, -30}, {400, -60}},
        {400, 300, {400, 150}, {800, 300}}, {400, 300, {200, 300}, {400, 600}},
        {1024, 768, {-1, -1}, {-1, -1}},
        {1024, 768, {1030, 770}, {804, 601}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        SetWindowPos(hwnd, nullptr, kX, kY, c.w, c.h, SWP_NOZORDER | SWP_NOACTIVATE);
        Drain();
        SetWindowPictureScale(hwnd, 800, 600, c.w, c.h);
        POINT o = {0, 0};
        ClientToScreen(hwnd, &o);
        // As SDL reports a drag there.
        SDL_WarpMouseGlobal(o.x + c.at.x, o.y + c.at.y);
        Drain();
        PushMotion(c.at.x, c.at.y);
        MSG move = {};
        for (const MSG& m : Pump())
            if (m.message == WM_MOUSEMOVE)
                move = m;
        ASSERT_EQ(move.message, (UINT)WM_MOUSEMOVE);
        EXPECT_EQ(GET_X_LPARAM(move.lParam), c.read.x);
        EXPECT_EQ(GET_Y_LPARAM(move.lParam), c.read.y);
        SDL_Delay(2);
        POINT p = {};
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, move.pt.x);
        EXPECT_EQ(p.y, move.pt.y);
        EXPECT_EQ(p.x, o.x + c.read.x);
        EXPECT_EQ(p.y, o.y + c.read.y);
    }
    SDL_WarpMouseGlobal(1270, 1010);
    Drain();
}

TEST(Metrics, ScreenSizeAndFrames)
{
    HWND probe = CreateWindowEx(0, TestClassName(), "probe", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop.w);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktop.h);

    struct Case {
        DWORD style;
        BOOL menu;
        RECT want;
    } cases[] = {
        {WS_POPUP, FALSE, {0, 0, 800, 600}},
        {WS_POPUP | WS_CAPTION, FALSE, {-3, -22, 803, 603}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 801, 601}},
        {WS_OVERLAPPEDWINDOW, FALSE, {-4, -23, 804, 604}},
        {WS_POPUP | WS_CAPTION, TRUE, {-3, -41, 803, 603}},
    };
    for (const Case& c : cases) {
        RECT r = {0, 0, 800, 600};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
    DestroyWindow(probe);
}

TEST(Metrics, CaptionedWindowMovedToItsGrownRectangleHasItsClientAtTheOrigin)
{
    // The windowed game: created at (0, 0) with the client size, then grown and moved.
    const DWORD style = WS_POPUP | WS_CAPTION;
    HWND w = CreateWindowEx(0, TestClassName(), "game", style, 0, 0, 640, 480, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT r = {0, 0, 640, 480};
    AdjustWindowRect(&r, style, FALSE);
    POINT created = {0, 0};
    ClientToScreen(w, &created);
    EXPECT_EQ(created.x, -r.left);
    EXPECT_EQ(created.y, -r.top);
    ASSERT_TRUE(MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE));
    ShowWindow(w, SW_SHOW);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(w, &outer));
    EXPECT_EQ(outer.left, r.left);
    EXPECT_EQ(outer.top, r.top);
    EXPECT_EQ(outer.right, r.right);
    EXPECT_EQ(outer.bottom, r.bottom);
    EXPECT_TRUE(SetWindowText(w, "\xD6\xD0\xCE\xC4")); // 中文
    EXPECT_STREQ(SDL_GetWindowTitle(w->sdlWindow), "\xE4\xB8\xAD\xE6\x96\x87");
    DestroyWindow(w);
    WindowFixture::Drain();
}
