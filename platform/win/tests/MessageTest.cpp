#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/DisplayConnection.h"
#include "platform/win/tests/OtherClient.h"
#include "platform/win/tests/WindowFixture.h"

namespace {

struct Expected {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The procedure's log without the messages the test does not look at.
std::vector<Received> LoggedExcept(std::initializer_list<UINT> skip)
{
    std::vector<Received> out;
    for (const Received& r : Log()) {
        bool skipped = false;
        for (UINT s : skip)
            skipped = skipped || r.message == s;
        if (!skipped)
            out.push_back(r);
    }
    return out;
}

void ExpectLog(const std::vector<Received>& got, const std::vector<Expected>& want, HWND hwnd)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(got[i].hwnd, hwnd);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].wParam, want[i].wParam);
        EXPECT_EQ(got[i].lParam, want[i].lParam);
    }
}

} // namespace

using MessageTest = WindowFixture;

TEST_F(MessageTest, InjectedEventsBecomeMessagesInOrder)
{
    DWORD t0 = GetTickCount();
    PushKey(true, SDL_SCANCODE_A, SDLK_a);
    PushText("a");
    PushKey(false, SDL_SCANCODE_A, SDLK_a);
    PushMotion(10, 20);
    PushButton(true, SDL_BUTTON_LEFT, 10, 20);
    PushButton(false, SDL_BUTTON_LEFT, 10, 20);
    PushButton(true, SDL_BUTTON_RIGHT, 30, 40);
    PushButton(false, SDL_BUTTON_RIGHT, 30, 40);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    std::vector<MSG> got = Pump();
    DWORD t1 = GetTickCount();

    auto setCursor = [](UINT mouse) {
        return Expected{WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, mouse)};
    };
    std::vector<Expected> want = {
        {WM_KEYDOWN, 'A', (LPARAM)0x001E0001},
        {WM_CHAR, 'a', 1},
        {WM_KEYUP, 'A', (LPARAM)(DWORD)0xC01E0001},
        setCursor(WM_MOUSEMOVE),
        {WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)},
        setCursor(WM_LBUTTONDOWN),
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)},
        setCursor(WM_LBUTTONUP),
        {WM_LBUTTONUP, 0, MAKELPARAM(10, 20)},
        setCursor(WM_RBUTTONDOWN),
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40)},
        setCursor(WM_RBUTTONUP),
        {WM_RBUTTONUP, 0, MAKELPARAM(30, 40)},
        {WM_CONTEXTMENU, 0, MAKELPARAM(kX + 30, kY + 40)}, // screen point, from DefWindowProc
        {WM_ACTIVATEAPP, FALSE, 0},
        {WM_ACTIVATEAPP, TRUE, 0},
        {WM_KEYDOWN, VK_ESCAPE, (LPARAM)0x00010001},
        {WM_CHAR, 0x1B, (LPARAM)0x00010001}, // from TranslateMessage
    };
    // wParam of WM_SETCURSOR and WM_CONTEXTMENU is the window itself.
    for (Expected& e : want)
        if (e.message == WM_SETCURSOR || e.message == WM_CONTEXTMENU)
            e.wParam = (WPARAM)hwnd;
    ExpectLog(Log(), want, hwnd);

    // What the queue handed out: the same less the sent messages, with time and screen point.
    std::vector<UINT> retrieved;
    for (const MSG& m : got) {
        retrieved.push_back(m.message);
        EXPECT_GE(m.time, t0 - 1);
        EXPECT_LE(m.time, t1);
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            EXPECT_EQ(m.pt.x, kX + GET_X_LPARAM(m.lParam));
            EXPECT_EQ(m.pt.y, kY + GET_Y_LPARAM(m.lParam));
        }
    }
    std::vector<UINT> wantRetrieved = {WM_KEYDOWN,     WM_CHAR,      WM_KEYUP,       WM_MOUSEMOVE,
                                       WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                       WM_KEYDOWN,     WM_CHAR};
    EXPECT_EQ(retrieved, wantRetrieved);
}

TEST_F(MessageTest, TwoQuickClicksAreNoDoubleClick)
{
    for (int i = 0; i < 2; i++) {
        PushButton(true, SDL_BUTTON_LEFT, 5, 5, (Uint8)(i + 1));
        PushButton(false, SDL_BUTTON_LEFT, 5, 5, (Uint8)(i + 1));
        PushButton(true, SDL_BUTTON_RIGHT, 6, 6, (Uint8)(i + 1));
        PushButton(false, SDL_BUTTON_RIGHT, 6, 6, (Uint8)(i + 1));
    }
    Pump();
    std::vector<UINT> got;
    for (const Received& r : LoggedExcept({WM_SETCURSOR, WM_CONTEXTMENU}))
        got.push_back(r.message);
    std::vector<UINT> one = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    std::vector<UINT> want = one;
    want.insert(want.end(), one.begin(), one.end());
    EXPECT_EQ(got, want);
}

// A character without a GBK form is not typed at all: a stand-in '?' would be stored as the
// player's own.
TEST_F(MessageTest, TextArrivesAsGbkBytesLeadByteFirst)
{
    struct Case {
        const char* utf8;
        std::vector<int> gbk;
    } cases[] = {
        {"\xE4\xB8\xAD", {0xD6, 0xD0}},              // 中
        {"\xE6\x96\x87" "a", {0xCE, 0xC4, 'a'}},     // 文 then a
        {"\xE2\x82\xAC", {0x80}},                    // € is one byte in GBK
        {"\xE7\x8E\x8B", {0xCD, 0xF5}},              // 王
        {"\xC3\xA9", {0xA8, 0xA6}},                  // é
        {"\xC3\xBC", {0xA8, 0xB9}},                  // ü
        {"\xD0\x96", {0xA7, 0xA8}},                  // Ж
        {"\xCE\xA9", {0xA6, 0xB8}},                  // Ω
        // A Latin letter GBK cannot hold comes as its plain letters; one without them is left out.
        {"Zo\xC3\xAB", {'Z', 'o', 'e'}},             // Zoë
        {"Nu\xC3\xB1" "ez", {'N', 'u', 'n', 'e', 'z'}}, // Nuñez
        {"\xC3\x9F", {'s', 's'}},                    // ß
        {"\xC3\x86", {'A', 'E'}},                    // Æ
        {"\xC3\x89", {'E'}},                         // É
        {"\xC3\xBF", {'y'}},                         // ÿ, the last of its block
        {"\xC4\x80", {'A'}},                         // Ā, the first of the next
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", {'L', 0xA8, 0xAE, 'd', 'z'}}, // Łódź, ó kept
        {"\xC5\x92", {'O', 'E'}},                    // Œ
        {"\xC5\xBF", {'s'}},                         // ſ
        {"\xC3\x9E", {}},                            // Þ has no plain letter
        {"\xC5\x8A", {}},                            // Ŋ
        {"e\xCC\x88", {'e'}},                        // e and a combining diaeresis
        {"\xF0\x9F\x98\x80", {}},                   // no GBK form
        {"\xE4\xB8", {}},                            // cut sequence
        {"Az 9?", {'A', 'z', ' ', '9', '?'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Log().clear();
        PushText(c.utf8);
        Pump();
        std::vector<int> got;
        for (const Received& r : Log()) {
            ASSERT_EQ(r.message, (UINT)WM_CHAR);
            got.push_back((int)r.wParam);
        }
        if (c.gbk.size() == 1 && c.gbk[0] == 0x80 && got.empty())
            continue; // an iconv without the euro sign in its GBK table
        EXPECT_EQ(got, c.gbk);
    }
}

TEST_F(MessageTest, PostedBeforeInputAndQuitLast)
{
    PostQuitMessage(3);
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    PostMessage(hwnd, WM_USER + 1, 7, 8);
    PostMessage(nullptr, WM_USER + 2, 0, 0);

    MSG m;
    // Thread messages only; the window's messages stay.
    ASSERT_TRUE(PeekMessage(&m, (HWND)(intptr_t)-1, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + 2));
    EXPECT_EQ(m.hwnd, nullptr);
    // Looking does not take.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 8);
    // A range filter skips the posted message for the input behind it.
    ASSERT_TRUE(PeekMessage(&m, hwnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
    // The quit comes through any filter, for a look and for the taking.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(GetMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST), FALSE);
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    PushKey(false, SDL_SCANCODE_B, SDLK_b);
    Pump();
}

TEST_F(MessageTest, NestedLoopsInsideTheProcedureKeepWorking)
{
    int depth = 0;
    std::vector<std::pair<UINT, int>> seen; // message and the loop depth it was dispatched at
    bool innerGotQuit = false;
    bool outerGotQuit = false;
    auto loopUntil = [&](WPARAM key) {
        depth++;
        MSG m;
        bool done = false;
        while (!done) {
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                SDL_Delay(1);
                continue;
            }
            if (m.message == WM_QUIT) {
                innerGotQuit = depth == 2 && m.wParam == 5;
                done = key == 0; // a modal loop swallows it
                continue;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            done = m.message == WM_KEYDOWN && m.wParam == key;
        }
        depth--;
    };
    Hook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        seen.push_back({message, depth});
        if (message == WM_USER + 1)
            loopUntil('B');
        if (message == WM_KEYDOWN && wParam == 'B') {
            PostQuitMessage(5);
            loopUntil(0); // until the quit message
        }
        return false;
    };

    PostMessage(hwnd, WM_USER + 1, 0, 0);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(true, SDL_SCANCODE_C, SDLK_c);
    for (const MSG& m : Pump())
        outerGotQuit = outerGotQuit || m.message == WM_QUIT;

    // The sent deactivation goes before the posted message, as sent messages do; the quit
    // message comes after the input that was waiting.
    std::vector<std::pair<UINT, int>> want = {
        {WM_ACTIVATEAPP, 0}, {WM_USER + 1, 0}, {WM_KEYDOWN, 1},
        {WM_ACTIVATEAPP, 2}, {WM_KEYDOWN, 2},
    };
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(innerGotQuit);
    EXPECT_FALSE(outerGotQuit);
    Hook() = nullptr;
    PushKey(false, SDL_SCANCODE_B, SDLK_b);
    PushKey(false, SDL_SCANCODE_C, SDLK_c);
    Pump();
}

TEST_F(MessageTest, ConsecutiveMovesMergeIntoTheLatest)
{
    PushMotion(1, 1);
    PushMotion(2, 3);
    PushButton(true, SDL_BUTTON_LEFT, 2, 3);
    PushMotion(4, 5); // buttons differ from the move before: kept apart
    PushButton(false, SDL_BUTTON_LEFT, 4, 5);
    Pump();
    std::vector<std::pair<UINT, LPARAM>> got;
    for (const Received& r : LoggedExcept({WM_SETCURSOR}))
        got.push_back({r.message, r.lParam});
    std::vector<std::pair<UINT, LPARAM>> want = {{WM_MOUSEMOVE, MAKELPARAM(2, 3)},
                                                 {WM_LBUTTONDOWN, MAKELPARAM(2, 3)},
                                                 {WM_MOUSEMOVE, MAKELPARAM(4, 5)},
                                                 {WM_LBUTTONUP, MAKELPARAM(4, 5)}};
    EXPECT_EQ(got, want);
}

TEST_F(MessageTest, CursorHiddenUnlessTheWindowSetsOne)
{
    PushMotion(3, 3);
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW)); // DefWindowProc: the class cursor
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    Hook() = [](HWND, UINT message, WPARAM, LPARAM) { return message == WM_SETCURSOR; };
    PushMotion(4, 4);
    Pump();
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    Hook() = nullptr;
    EXPECT_EQ(ShowCursor(FALSE), -1);
    PushMotion(5, 5);
    Pump();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE); // display count below 0
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(MessageTest, CloseRequestDestroysTheWindow)
{
    PostMessage(hwnd, WM_USER, 0, 0);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    PushKey(true, SDL_SCANCODE_D, SDLK_d); // after the window is gone: nowhere to go
    // Sent messages are dispatched before the posted one is reached; it dies with its window.
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    std::vector<UINT> got;
    for (const Received& r : Log())
        got.push_back(r.message);
    std::vector<UINT> want = {WM_CLOSE, WM_ACTIVATEAPP, WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(got, want);
    EXPECT_EQ(Log()[1].wParam, (WPARAM)FALSE);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(hwnd->sdlWindow, nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(GetMessage(&m, hwnd, 0, 0), -1);
    PushKey(false, SDL_SCANCODE_D, SDLK_d);
    Pump();
}

TEST_F(MessageTest, EveryCloseRequestFromTheDisplayArrivesOnce)
{
    // Requests sent the way a window manager sends them, one after another while the program
    // pumps: each is one WM_CLOSE (the procedure keeps the window).
    int closes = 0;
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM) {
        closes += message == WM_CLOSE;
        return message == WM_CLOSE;
    };
    const int kRequests = 30;
    for (int i = 0; i < kRequests; i++) {
        ASSERT_TRUE(AskToCloseAsAnotherClient(hwnd->sdlWindow));
        Pump();
    }
    for (DWORD start = GetTickCount(); closes < kRequests && GetTickCount() - start < 5000;)
        Pump(), SDL_Delay(5);
    Drain();
    EXPECT_EQ(closes, kRequests);
    EXPECT_TRUE(IsWindow(hwnd));
    Hook() = nullptr;
}

// Another client destroys the window. The window layer learns it from the X error of the next
// request on the window (an error ends nothing), or by asking before a frame is drawn: then the
// window hears one close, and showing, hiding and destroying it wait for nothing from the
// display. A call that hangs ends the test.
TEST_F(MessageTest, AWindowDestroyedByAnotherClientIsClosed)
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!done.wait_for(l, std::chrono::seconds(20), [&] { return finished; })) {
            fprintf(stderr, "a call on the destroyed window hangs\n");
            _exit(1);
        }
    });
    int closes = 0;
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM) {
        closes += message == WM_CLOSE;
        return message == WM_CLOSE;
    };
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "by an error");
        closes = 0;
        HWND w = hwnd;
        if (asked) {
            w = CreateWindowEx(0, TestClassName(), "second", WS_POPUP, kX, kY, kW, kH, nullptr,
                               nullptr, GetModuleHandle(nullptr), nullptr);
            ASSERT_NE(w, nullptr);
            ShowWindow(w, SW_SHOW);
            Drain();
        }
        ASSERT_TRUE(DestroyAsAnotherClient(w->sdlWindow));
        EXPECT_FALSE(WindowOutOfReach(w));
        // The window layer's lines go to standard error; X errors are told of once in the
        // program's life, here by the first case.
        fflush(stderr);
        int saved = dup(2);
        FILE* lines = tmpfile();
        ASSERT_NE(lines, nullptr);
        dup2(fileno(lines), 2);
        if (asked) {
            EXPECT_FALSE(WindowStillOnDisplay(w));
        } else {
            SetWindowText(w, "gone");
            SetWindowText(w, "gone again");
        }
        for (DWORD start = GetTickCount(); !closes && GetTickCount() - start < 5000;)
            Pump(), SDL_Delay(5);
        SetWindowText(w, "gone at last");
        Drain();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::string told;
        rewind(lines);
        for (int c; (c = fgetc(lines)) != EOF;)
            told += (char)c;
        fclose(lines);
        size_t errors = 0;
        for (size_t at = told.find("X error"); at != std::string::npos;
             at = told.find("X error", at + 1))
            errors++;
        EXPECT_EQ(errors, asked ? 0u : 1u) << told;
        EXPECT_TRUE(WindowOutOfReach(w));
        EXPECT_FALSE(DisplayConnectionLost());
        ShowWindow(w, SW_HIDE);
        ShowWindow(w, SW_SHOW);
        Drain();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(DestroyWindow(w));
        EXPECT_FALSE(IsWindow(w));
    }
    {
        std::lock_guard<std::mutex> l(lock);
        finished = true;
    }
    done.notify_one();
    watch.join();
    Hook() = nullptr;
}

TEST_F(MessageTest, ShowingActivatesAndMinimisingDeactivates)
{
    // Sent at once from ShowWindow, before any message is pumped.
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, (UINT)WM_ACTIVATEAPP);
    EXPECT_EQ(Log()[0].wParam, (WPARAM)FALSE);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    Log().clear();
    ShowWindow(hwnd, SW_RESTORE);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].wParam, (WPARAM)TRUE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(GetActiveWindow(), hwnd);

    // Focus coming back to a minimised window restores it.
    ShowWindow(hwnd, SW_MINIMIZE);
    Log().clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].wParam, (WPARAM)TRUE);
    EXPECT_FALSE(IsIconic(hwnd));

    // A second window takes the activation over, and hands it back, without WM_ACTIVATEAPP.
    Log().clear();
    HWND second = CreateWindowEx(0, TestClassName(), "second", WS_POPUP | WS_VISIBLE, 500, 50, 100,
                                 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetActiveWindow(), second);
    DestroyWindow(second);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    for (const Received& r : Log())
        EXPECT_NE(r.message, (UINT)WM_ACTIVATEAPP);
    Drain();
}

TEST_F(MessageTest, CreationMessagesAndRefusal)
{
    LPVOID param = nullptr;
    Hook() = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_CREATE)
            param = reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams;
        return false;
    };
    HWND ok = CreateWindowEx(0, TestClassName(), "y", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, (LPVOID)0x1234);
    ASSERT_NE(ok, nullptr);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, (UINT)WM_NCCREATE);
    EXPECT_EQ(Log()[1].message, (UINT)WM_CREATE);
    EXPECT_EQ(param, (LPVOID)0x1234);
    EXPECT_FALSE(IsWindowVisible(ok));
    DestroyWindow(ok);

    // WM_NCCREATE answered 0, or WM_CREATE answered -1, fails the creation.
    struct Case {
        UINT message;
        LRESULT result;
    } refusals[] = {{WM_NCCREATE, 0}, {WM_CREATE, -1}};
    for (const Case& c : refusals) {
        Hook() = [&](HWND, UINT message, WPARAM, LPARAM) { return message == c.message; };
        HookResult() = c.result;
        EXPECT_EQ(CreateWindowEx(0, TestClassName(), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr),
                  nullptr);
    }
    Hook() = nullptr;
    EXPECT_EQ(CreateWindowEx(0, "no such class", "z", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
}

TEST_F(MessageTest, GetMessageWaitsForAPostFromAnotherThread)
{
    HANDLE poster = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(30);
            PostMessage(nullptr, WM_USER + 9, 42, 0);
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(poster, nullptr);
    MSG m;
    DWORD t0 = timeGetTime();
    EXPECT_EQ(GetMessage(&m, nullptr, WM_USER + 9, WM_USER + 9), TRUE);
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_GE(timeGetTime() - t0, 25u);
    EXPECT_EQ(WaitForSingleObject(poster, 5000), WAIT_OBJECT_0);
    CloseHandle(poster);
}

namespace {

// For a death test's child: a window of the test class that counts its close requests. A child
// caught in its signal handlers never reaches a test's own bounds: it ends after 30 s.
HWND SignalledWindow(bool shown)
{
    std::thread([] {
        Sleep(30000);
        std::_Exit(6);
    }).detach();
    HWND hwnd = CreateWindowEx(0, TestClassName(), "signalled", WS_POPUP, 0, 0, 64, 64, nullptr,
                               nullptr, GetModuleHandle(nullptr), nullptr);
    if (!hwnd)
        std::_Exit(2);
    if (shown)
        ShowWindow(hwnd, SW_SHOW);
    Hook() = [](HWND, UINT message, WPARAM, LPARAM) { return message == WM_CLOSE; };
    Log().clear();
    return hwnd;
}

int Closes(HWND hwnd)
{
    int n = 0;
    for (const Received& r : Log())
        n += r.message == WM_CLOSE && r.hwnd == hwnd;
    return n;
}

// Pumps until the window has heard a close (20 s at most), then 20 passes more.
void PumpForClose(HWND hwnd)
{
    for (DWORD until = GetTickCount() + 20000; !Closes(hwnd) && GetTickCount() < until;) {
        WindowFixture::Pump();
        SDL_Delay(1);
    }
    for (int i = 0; i < 20; i++)
        WindowFixture::Pump();
}

// Raises the signal every 50 ms, with the message loop running or not, until the program ends
// by it; exit 5 when it still runs after 6 s (the close's few seconds and the end's second).
[[noreturn]] void RaiseUntilEnded(int sig, bool pump)
{
    for (DWORD until = GetTickCount() + 6000; GetTickCount() < until;) {
        raise(sig);
        for (DWORD next = GetTickCount() + 50; GetTickCount() < next;) {
            if (pump)
                WindowFixture::Pump();
            SDL_Delay(1);
        }
    }
    std::_Exit(5);
}

} // namespace

// A hang-up, interrupt or terminate signal is the shown window's close request, heard once
// however many passes follow, and the children stay for the close to end. Once the close has
// had its chance (a repeated interrupt, or the others a few seconds later) the signal ends the
// program, with the message loop running or stuck. A child, when there is one, is started
// before the window, as a setup program is, or after it.
TEST(MessageDeathTest, ATerminatingSignalIsACloseRequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum Child { kNone, kBefore, kAfter };
    struct Case {
        int sig;
        Child child;
        bool pumpAfter;
    } cases[] = {{SIGTERM, kNone, true},  {SIGTERM, kBefore, true}, {SIGINT, kAfter, true},
                 {SIGHUP, kBefore, false}, {SIGTERM, kAfter, true}, {SIGINT, kNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " child " + std::to_string(c.child) +
                     (c.pumpAfter ? " pumped" : " stuck"));
        EXPECT_EXIT(
            {
                // As from a terminal: a signal the test's starter ignores is handled.
                signal(c.sig, SIG_DFL);
                PROCESS_INFORMATION pi = {};
                STARTUPINFO si = {};
                char cmd[] = "sleep 60";
                auto startChild = [&] {
                    if (!CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &si, &pi))
                        std::_Exit(1);
                };
                if (c.child == kBefore)
                    startChild();
                HWND hwnd = SignalledWindow(true);
                if (c.child == kAfter)
                    startChild();
                raise(c.sig);
                PumpForClose(hwnd);
                if (Closes(hwnd) != 1)
                    std::_Exit(3);
                if (c.child != kNone && WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT)
                    std::_Exit(4);
                fprintf(stderr, "closed once\n");
                RaiseUntilEnded(c.sig, c.pumpAfter);
            },
            ::testing::KilledBySignal(c.sig), "closed once");
    }
}

// Input reads that find no new tick read nothing; each of these does.
void ReadInputInANewTick()
{
    for (DWORD t = GetTickCount(); GetTickCount() == t;) {
    }
    GetAsyncKeyState(VK_SPACE);
    POINT p;
    GetCursorPos(&p);
}

// A signal that whoever started the program ignores (a start under nohup) stays ignored: the
// window hears no close, the program runs on.
TEST(MessageDeathTest, ASignalTheStarterIgnoresStaysIgnored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            HWND hwnd = SignalledWindow(true);
            raise(SIGHUP);
            for (int i = 0; i < 20; i++)
                WindowFixture::Pump();
            if (Closes(hwnd) != 0)
                std::_Exit(3);
            fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "still running");
}

// Signals that come together (a closed terminal's two hang-ups, a session's end with terminate
// and hang-up, a doubled Ctrl+C) are one close request: the second comes before the first was
// sent to the window, once it waits in the queue for the window (input reads put it there), just
// after the window heard it or a second and a half later. Only a repeated interrupt after the
// window heard the close ends the program.
TEST(MessageDeathTest, SignalsThatComeTogetherAreOneClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum When { kBeforeSent, kQueued, kHeard, kHeardLater };
    const char* whenNames[] = {"before it was sent", "while it waits in the queue",
                               "after the window heard it", "1.5 s after the window heard it"};
    struct Case {
        int first, second;
        When when;
    } cases[] = {{SIGHUP, SIGHUP, kBeforeSent}, {SIGTERM, SIGHUP, kBeforeSent},
                 {SIGINT, SIGINT, kBeforeSent}, {SIGINT, SIGINT, kQueued},
                 {SIGTERM, SIGINT, kQueued},    {SIGHUP, SIGHUP, kHeard},
                 {SIGTERM, SIGHUP, kHeard},     {SIGTERM, SIGINT, kHeard},
                 {SIGHUP, SIGHUP, kHeardLater}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second) + " " +
                     whenNames[c.when]);
        EXPECT_EXIT(
            {
                signal(c.first, SIG_DFL);
                signal(c.second, SIG_DFL);
                HWND hwnd = SignalledWindow(true);
                raise(c.first);
                if (c.when == kQueued)
                    ReadInputInANewTick();
                if (c.when == kHeard || c.when == kHeardLater)
                    PumpForClose(hwnd);
                for (DWORD at = GetTickCount() + 1500; c.when == kHeardLater && GetTickCount() < at;)
                    WindowFixture::Pump();
                raise(c.second);
                if (c.when == kQueued)
                    ReadInputInANewTick();
                PumpForClose(hwnd);
                if (Closes(hwnd) != 1)
                    std::_Exit(3);
                fprintf(stderr, "one close\n");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "one close");
    }
}

// Until the alarm set before it has gone off: gone (nothing left) or set again (more left than
// before). 10 s at most.
void WaitForTheAlarm()
{
    itimerval last = {};
    getitimer(ITIMER_REAL, &last);
    for (DWORD until = GetTickCount() + 10000; GetTickCount() < until; SDL_Delay(1)) {
        itimerval now = {};
        getitimer(ITIMER_REAL, &now);
        if (!timerisset(&now.it_value) || timercmp(&now.it_value, &last.it_value, >))
            return;
        last = now;
    }
}

// A call that waits when the close request comes goes on waiting and gets its answer, whichever
// handler takes the signal first: the window layer's, or the one for the children started
// after the window; and so does a call waiting when the alarm comes that waits for a window to
// be shown after the signal.
TEST(MessageDeathTest, ACallWaitingWhenTheSignalComesIsNotCutShort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum Taker { kWindows, kChild, kAlarm };
    const char* names[] = {"no child", "a child started after the window",
                           "the alarm waiting for the window to be shown"};
    for (Taker taker : {kWindows, kChild, kAlarm}) {
        SCOPED_TRACE(names[taker]);
        EXPECT_EXIT(
            {
                signal(SIGTERM, SIG_DFL);
                // The alarm comes to this thread alone: the others start with it blocked.
                sigset_t alarmSet;
                sigemptyset(&alarmSet);
                sigaddset(&alarmSet, SIGALRM);
                pthread_sigmask(SIG_BLOCK, &alarmSet, nullptr);
                HWND hwnd = SignalledWindow(taker != kAlarm);
                PROCESS_INFORMATION pi = {};
                STARTUPINFO si = {};
                char cmd[] = "sleep 60";
                if (taker == kChild && !CreateProcess(nullptr, cmd, nullptr, nullptr, FALSE, 0,
                                                      nullptr, nullptr, &si, &pi))
                    std::_Exit(1);
                if (taker == kAlarm) {
                    raise(SIGTERM);
                    ShowWindow(hwnd, SW_SHOW);
                }
                int fds[2];
                if (pipe(fds) != 0)
                    std::_Exit(2);
                pthread_t reader = pthread_self();
                std::thread writer([&] {
                    if (taker == kAlarm) {
                        WaitForTheAlarm();
                    } else {
                        Sleep(200);
                        pthread_kill(reader, SIGTERM);
                        Sleep(200);
                    }
                    char c = 'x';
                    if (write(fds[1], &c, 1) != 1)
                        std::_Exit(3);
                });
                pthread_sigmask(SIG_UNBLOCK, &alarmSet, nullptr);
                char got = 0;
                ssize_t n = read(fds[0], &got, 1);
                writer.join();
                if (taker == kChild)
                    kill((pid_t)pi.dwProcessId, SIGKILL);
                if (n != 1 || got != 'x')
                    std::_Exit(4);
                fprintf(stderr, "read through the signal\n");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "read through the signal");
    }
}

// A close request from a signal that the program never carries out ends it by that signal ten
// seconds after it was taken (a second more when the message loop is stuck): a window procedure
// that takes the close and does nothing, with the message loop running or stuck once the close
// was heard (stuck before: the display tests), the window shown before the signal or after it.
TEST(MessageDeathTest, ACloseNotCarriedOutEndsTheProgramLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int sig;
        bool pumped, shownFirst;
        DWORD afterMs;
    } cases[] = {{SIGTERM, true, true, 10000}, {SIGHUP, false, false, 11000}};
    constexpr int kCases = sizeof(cases) / sizeof(cases[0]);
    // Each child writes when it raised the signal to a file named by the test's process. Read
    // once all have ended: the code around a case's child runs again in the later children.
    DWORD ended[kCases];
    auto fileOf = [](pid_t test, int i) {
        return "signalled-at-" + std::to_string(test) + "-" + std::to_string(i) + ".txt";
    };
    for (int i = 0; i < kCases; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.sig) + (c.pumped ? " pumped" : " stuck") +
                     (c.shownFirst ? "" : ", shown after the signal"));
        EXPECT_EXIT(
            {
                signal(c.sig, SIG_DFL);
                HWND hwnd = SignalledWindow(c.shownFirst);
                FILE* f = fopen(fileOf(getppid(), i).c_str(), "w");
                if (!f || fprintf(f, "%lu\n", (unsigned long)GetTickCount()) < 0 || fclose(f))
                    std::_Exit(2);
                raise(c.sig);
                if (!c.shownFirst)
                    ShowWindow(hwnd, SW_SHOW);
                PumpForClose(hwnd);
                if (Closes(hwnd) != 1)
                    std::_Exit(3);
                fprintf(stderr, "heard\n");
                for (;;) {
                    if (c.pumped)
                        WindowFixture::Pump();
                    SDL_Delay(1);
                }
            },
            ::testing::KilledBySignal(c.sig), "heard");
        ended[i] = GetTickCount();
    }
    for (int i = 0; i < kCases; i++) {
        SCOPED_TRACE(i);
        unsigned long signalledAt = 0;
        std::string name = fileOf(getpid(), i);
        FILE* f = fopen(name.c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fscanf(f, "%lu", &signalledAt), 1);
        fclose(f);
        remove(name.c_str());
        EXPECT_GE(ended[i] - (DWORD)signalledAt, cases[i].afterMs);
        // A stuck loop's end puts the display back in the alarm, and if that hangs, the alarm
        // two seconds later ends it without.
        DWORD latest = cases[i].afterMs + (cases[i].pumped ? 1500 : 2500);
        EXPECT_LT(ended[i] - (DWORD)signalledAt, latest);
    }
}

// A signal taken while the window is still hidden (a program in its start-up) is the window's
// close request once it is shown, also when the message loop comes only seconds later (a
// program loading); a window never shown does not keep the program from ending by the signal,
// with the message loop running or not.
TEST(MessageDeathTest, ASignalBeforeTheWindowIsShown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "shown before the signal" : "shown after it");
        EXPECT_EXIT(
            {
                signal(SIGTERM, SIG_DFL);
                HWND hwnd = SignalledWindow(shownFirst);
                raise(SIGTERM);
                if (!shownFirst) {
                    WindowFixture::Pump();
                    WindowFixture::Pump();
                    if (Closes(hwnd) != 0)
                        std::_Exit(3);
                    ShowWindow(hwnd, SW_SHOW);
                }
                SDL_Delay(3000);
                PumpForClose(hwnd);
                if (Closes(hwnd) != 1)
                    std::_Exit(4);
                fprintf(stderr, "closed once shown\n");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "closed once shown");
    }
    for (bool pump : {false, true}) {
        SCOPED_TRACE(pump ? "pumped" : "not pumped");
        int sig = pump ? SIGTERM : SIGINT;
        EXPECT_EXIT(
            {
                signal(sig, SIG_DFL);
                SignalledWindow(false);
                fprintf(stderr, "never shown\n");
                raise(sig);
                for (DWORD until = GetTickCount() + 10000; GetTickCount() < until;) {
                    if (pump)
                        WindowFixture::Pump();
                    SDL_Delay(1);
                }
                std::_Exit(5);
            },
            ::testing::KilledBySignal(sig), "never shown");
    }
}
