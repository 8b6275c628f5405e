// A shown test window with a recording window procedure, and helpers that inject SDL events.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/win/Windows.h"

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The static local in an inline function gives one log to every source file that includes this
// header, so the window procedure and the tests see the same entries.
inline std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

// Runs for each message the procedure receives, before DefWindowProc; returning true skips it.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM)>& Hook()
{
    static std::function<bool(HWND, UINT, WPARAM, LPARAM)> hook;
    return hook;
}

// What the procedure returns for a message the hook took.
inline LRESULT& HookResult()
{
    static LRESULT result = 0;
    return result;
}

// Logs the message before asking the hook, so messages the hook takes are recorded too. The hook
// is tested first because calling an empty std::function throws.
inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back(Received{hwnd, message, wParam, lParam});
    if (Hook() && Hook()(hwnd, message, wParam, lParam))
        return HookResult();
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the class on first use and returns its name. The flag is set only on success, so a
// failed registration is tried again by the next call.
inline const char* TestClassName()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSEX wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; // even asked for, no double click comes
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "Win test class";
        registered = RegisterClassEx(&wc) != 0;
    }
    return "Win test class";
}

class WindowFixture : public ::testing::Test {
public:
    static constexpr int kX = 100, kY = 50, kW = 320, kH = 240;

    void SetUp() override
    {
        // Cleared before the window is created, since creation can already send messages through
        // RecordingProc.
        Hook() = nullptr;
        HookResult() = 0;
        hwnd = CreateWindowEx(0, TestClassName(), "test", WS_POPUP, kX, kY, kW, kH, nullptr,
                              nullptr, GetModuleHandle(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr) << "no display";
        // Keep the real pointer away from the window so only injected input arrives.
        SDL_WarpMouseGlobal(1270, 1010);
        ShowWindow(hwnd, SW_SHOW);
        Drain();
        // Comes last so that a test's log starts without the messages from creating and showing
        // the window.
        Log().clear();
    }

    void TearDown() override
    {
        // Dropped before DestroyWindow, because a test's hook may refer to its local variables,
        // which are gone by now.
        Hook() = nullptr;
        // The test may have destroyed the window itself.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        Drain();
        Log().clear();
    }

    // Handles what the display sends while the window settles.
    static void Drain()
    {
        // Returns after 60 ms without a message; each message found restarts the wait. The
        // unsigned subtraction also holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        DWORD quietSince = GetTickCount();
        while (GetTickCount() - quietSince < 60) {
            MSG m;
            bool any = false;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                // Taken off the queue but not dispatched, so a quit left by one test does not
                // reach the next.
                if (m.message == WM_QUIT)
                    continue;
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            if (any)
                quietSince = GetTickCount();
            SDL_Delay(5);
        }
    }

    // The retrieved messages of one pass over the queue, translated and dispatched.
    static std::vector<MSG> Pump()
    {
        // Unlike Drain it does not wait: it stops as soon as the queue is empty. WM_QUIT is listed
        // in the result but not dispatched.
        std::vector<MSG> got;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            got.push_back(m);
            if (m.message == WM_QUIT)
                continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return got;
    }

    Uint32 Id() const { return SDL_GetWindowID(hwnd->sdlWindow); }

    // SDL copies the event into its queue, so the local may go out of scope. Nothing reaches the
    // window until Pump, Drain or the test itself fetches messages. SDL_PushEvent returns 1 when
    // the event was queued, 0 when a filter dropped it and a negative value on error.
    void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false) const
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    void PushText(const char* utf8) const
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Id();
        // Copies at most one byte less than the array holds; the zeroed event supplies the
        // terminator. Longer text is cut.
        strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Position is relative to the window. The relative motion and button state stay zero.
    void PushMotion(int x, int y) const
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    void PushButton(bool down, Uint8 button, int x, int y, Uint8 clicks = 1) const
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Takes an SDL_WINDOWEVENT_ value. The event's data1 and data2 stay zero, so no size or
    // position goes with it.
    void PushWindowEvent(Uint8 event) const
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Id();
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    HWND hwnd = nullptr;
};
