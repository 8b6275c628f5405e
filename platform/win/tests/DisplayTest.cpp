#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/win/GammaBackend.h"
#include "platform/win/Windows.h"

namespace {

std::string HelperFile(const char* mode, const char* how)
{
    return std::string(mode) + "-" + how + ".txt";
}

// Starts the helper program in MODE, to end as HOW says, writing to HelperFile.
PROCESS_INFORMATION StartHelper(const char* mode, const char* how)
{
    char module[MAX_PATH];
    GetModuleFileName(nullptr, module, sizeof(module));
    std::string app(module);
    app = app.substr(0, app.find_last_of('\\') + 1) + "platform_win_helper";
    std::string file = HelperFile(mode, how);
    remove(file.c_str());
    std::string cmd = std::string("helper ") + mode + " " + how + " " + file;
    STARTUPINFO si = {};
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcess(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi));
    return pi;
}

std::vector<std::string> LinesOf(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

constexpr DWORD kAnyExitCode = ~0u;

// Waits up to MS for the helper's end and checks its exit code.
void ExpectEnd(PROCESS_INFORMATION pi, DWORD ms, DWORD exitCode)
{
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the helper still runs after " << ms << " ms";
        kill((pid_t)pi.dwProcessId, SIGKILL);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    if (exitCode != kAnyExitCode) {
        EXPECT_EQ(code, exitCode);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Runs the helper program in MODE, ending as HOW says, and returns the lines it wrote.
std::vector<std::string> HelperLines(const char* mode, const char* how, DWORD exitCode)
{
    PROCESS_INFORMATION pi = StartHelper(mode, how);
    if (!pi.hProcess)
        return {};
    ExpectEnd(pi, 20000, exitCode);
    return LinesOf(HelperFile(mode, how));
}

// An X server of the test's own, which the test may end.
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            int out = open("/dev/null", O_WRONLY);
            dup2(out, 1);
            dup2(out, 2);
            dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten",
                   "tcp", "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number and then, apart, the line's end; it dies where that
        // second write finds the pipe closed, so the line is read whole.
        std::string line;
        pollfd p = {fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && line.size() < 16 && poll(&p, 1, 30000) == 1 &&
               read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        if (c == '\n' && !line.empty())
            display = ":" + line;
        close(fds[0]);
    }
    ~OwnXServer() { End(); }
    void End()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    std::string display; // empty: it did not start

private:
    pid_t m_pid = 0;
};

using Ramp = WORD[3][256];

void FillRamp(Ramp r, int step)
{
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++)
            r[c][i] = (WORD)(i * step);
}

HWND MakeWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSEX wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Display test class";
        registered = RegisterClassEx(&wc) != 0;
    }
    return CreateWindowEx(0, "Display test class", "display", WS_POPUP, 0, 0, 64, 64, nullptr,
                          nullptr, nullptr, nullptr);
}

class MemoryGamma : public GammaBackend {
public:
    bool Get(WORD ramp[3][256]) override
    {
        memcpy(ramp, device, sizeof(device));
        return readable;
    }
    bool Set(const WORD ramp[3][256]) override
    {
        memcpy(device, ramp, sizeof(device));
        sets++;
        return true;
    }
    Ramp device;
    bool readable = true;
    int sets = 0;
};

} // namespace

// Unless SDL_VIDEODRIVER names one, SDL is offered no driver that shows nothing: a program
// without a display fails to open its window instead of drawing into nothing.
TEST(Display, DriversThatShowNothingAreLeftOutUnlessNamed)
{
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named && *named)
        GTEST_SKIP() << "SDL_VIDEODRIVER names " << named;
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    ASSERT_NE(hint, nullptr);
    const std::string list = std::string(",") + hint + ",";
    for (const char* quiet : {"dummy", "offscreen", "evdev"})
        EXPECT_EQ(list.find(std::string(",") + quiet + ","), std::string::npos)
            << quiet << " in " << hint;
    EXPECT_NE(list.find(",x11,"), std::string::npos) << hint;
}

TEST(Display, ModesAndTheScreenContext)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    DEVMODE current = {};
    current.dmSize = sizeof(current);
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &current));
    EXPECT_EQ(current.dmBitsPerPel, 32u);
    EXPECT_EQ((int)current.dmPelsWidth, GetSystemMetrics(SM_CXSCREEN));
    DEVMODE desktop = {};
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &desktop));
    EXPECT_EQ(desktop.dmPelsHeight, current.dmPelsHeight);

    // Every mode comes at 32 and at 16 bits; the walk ends with a false result.
    std::vector<DEVMODE> modes;
    DEVMODE m = {};
    for (DWORD i = 0; EnumDisplaySettings(nullptr, i, &m); i++)
        modes.push_back(m);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes.size() % 2, 0u);
    EXPECT_EQ(modes[0].dmBitsPerPel, 32u);
    EXPECT_EQ(modes[1].dmBitsPerPel, 16u);
    EXPECT_EQ(modes[1].dmPelsWidth, modes[0].dmPelsWidth);
    EXPECT_FALSE(EnumDisplaySettings("\\\\.\\DISPLAY2", 0, &m));

    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), (int)current.dmPelsWidth);
    EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), (int)current.dmDisplayFrequency);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);

    // Testing asks nothing of the display; a mode it does not have is refused.
    DEVMODE ask = modes[0];
    EXPECT_EQ(ChangeDisplaySettings(&ask, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    ask.dmPelsWidth = 123;
    EXPECT_EQ(ChangeDisplaySettings(&ask, CDS_TEST), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ChangeDisplaySettings(&ask, 0), DISP_CHANGE_BADMODE);

    // The desktop's size at 16 bits is a change, kept until the desktop mode comes back.
    DEVMODE sixteen = {};
    sixteen.dmSize = sizeof(sixteen);
    sixteen.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    sixteen.dmBitsPerPel = 16;
    sixteen.dmPelsWidth = desktop.dmPelsWidth;
    sixteen.dmPelsHeight = desktop.dmPelsHeight;
    ASSERT_EQ(ChangeDisplaySettings(&sixteen, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m));
    EXPECT_EQ(m.dmBitsPerPel, 16u);
    EXPECT_EQ(ChangeDisplaySettings(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    DestroyWindow(w);
}

TEST(Display, GammaOverTheWindowsIsSetAndPutBack)
{
    SetGammaBackendForTesting(nullptr);
    HDC dc = GetDC(nullptr);
    Ramp dim, original, read;
    FillRamp(dim, 100);
    EXPECT_FALSE(SetDeviceGammaRamp(dc, dim)); // no window yet
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(GetDeviceGammaRamp(dc, original));
    ASSERT_TRUE(SetDeviceGammaRamp(dc, dim));
    ASSERT_TRUE(GetDeviceGammaRamp(dc, read));
    EXPECT_EQ(memcmp(read, dim, sizeof(dim)), 0);
    // SDL's own view of the window's ramp.
    Uint16 r[256], g[256], b[256];
    ASSERT_EQ(SDL_GetWindowGammaRamp(w->sdlWindow, r, g, b), 0);
    EXPECT_EQ(r[128], dim[0][128]);
    // A window made later takes the ramp in force.
    HWND later = MakeWindow();
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(SDL_GetWindowGammaRamp(later->sdlWindow, r, g, b), 0);
    EXPECT_EQ(b[200], dim[2][200]);

    RestoreDisplayForExit();
    ASSERT_TRUE(GetDeviceGammaRamp(dc, read));
    EXPECT_EQ(memcmp(read, original, sizeof(original)), 0);
    ASSERT_EQ(SDL_GetWindowGammaRamp(w->sdlWindow, r, g, b), 0);
    EXPECT_EQ(r[128], original[0][128]);
    DestroyWindow(later);
    DestroyWindow(w);
}

TEST(Display, GammaSavedOnceAndRestoredOnlyWhenChanged)
{
    MemoryGamma device;
    FillRamp(device.device, 250);
    SetGammaBackendForTesting(&device);
    HDC dc = GetDC(nullptr);
    Ramp dim, bright, read;
    FillRamp(dim, 100);
    FillRamp(bright, 257);

    ASSERT_TRUE(SetDeviceGammaRamp(dc, dim));
    ASSERT_TRUE(SetDeviceGammaRamp(dc, bright)); // the first ramp stays the one saved
    ASSERT_TRUE(GetDeviceGammaRamp(dc, read));
    EXPECT_EQ(memcmp(read, bright, sizeof(bright)), 0);
    RestoreDisplayForExit();
    EXPECT_EQ(device.device[0][255], 255 * 250);
    int sets = device.sets;
    RestoreDisplayForExit(); // nothing more to put back
    EXPECT_EQ(device.sets, sets);

    // Setting the saved ramp again is no change: nothing to restore.
    Ramp saved;
    FillRamp(saved, 250);
    ASSERT_TRUE(SetDeviceGammaRamp(dc, saved));
    sets = device.sets;
    RestoreDisplayForExit();
    EXPECT_EQ(device.sets, sets);

    // A device that cannot tell its ramp is taken to hold the linear one.
    SetGammaBackendForTesting(&device);
    device.readable = false;
    ASSERT_TRUE(SetDeviceGammaRamp(dc, dim));
    RestoreDisplayForExit();
    EXPECT_EQ(device.device[1][255], 255 * 257);
    SetGammaBackendForTesting(nullptr);
}

// The ramp is put back however the program ends; a restore that hangs (the display held by the
// code the end interrupted) does not keep a program that a signal ends: it ends by that signal,
// a hang-up to a program without a window a second after it, a close request from a terminate
// signal two seconds after the restore began.
TEST(Display, GammaPutBackWhenTheProgramEnds)
{
    struct Case {
        const char* how;
        DWORD exitCode;
        DWORD atLeastMs;
    } cases[] = {{"exit", 0, 0},
                 {"abort", 128 + SIGABRT, 0},
                 {"term", 128 + SIGTERM, 0},
                 {"hung", 128 + SIGTERM, 13000},
                 {"hup-hung", 128 + SIGHUP, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The helper's device starts at i * 200 + channel; it was dimmed to i * 100.
        std::vector<std::string> want = {"0 12800 25500 12800 12800", "0 25600 51000 25601 25602"};
        DWORD t0 = GetTickCount();
        EXPECT_EQ(HelperLines("gamma", c.how, c.exitCode), want);
        EXPECT_GE(GetTickCount() - t0, c.atLeastMs);
    }
}

// A changed mode is the desktop's again after the program's end, however it ends: a terminate
// signal to a program without a window, and an interrupt to a program whose window has closed.
// The exit's restore takes a window out of a full screen of its own mode, which the display
// would keep after the program; a full screen over the desktop's mode stays as it is.
TEST(Display, ExitRestoreEndsAFullScreenOfItsOwnMode)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOW);
    struct Case {
        Uint32 flag;
        bool stays;
    } cases[] = {{SDL_WINDOW_FULLSCREEN, false}, {SDL_WINDOW_FULLSCREEN_DESKTOP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ASSERT_EQ(SDL_SetWindowFullscreen(w->sdlWindow, c.flag), 0);
        RestoreDisplayForExit();
        EXPECT_EQ((SDL_GetWindowFlags(w->sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == c.flag,
                  c.stays);
        SDL_SetWindowFullscreen(w->sdlWindow, 0);
    }
    DestroyWindow(w);
}

// The X server going away is the windows' close: the program ends within two seconds, by its
// window's close or, when that does not end it, without it; the gamma is not put back (there is
// no display to put it on). The server ends as soon as the window shows, while the events of its
// showing (focus, keymap), which SDL answers with a round trip, are still to be read.
TEST(Display, TheDisplaysEndIsAClose)
{
    struct Case {
        const char* how;
        DWORD exitCode;
        DWORD atLeastMs, withinMs;
    } cases[] = {// close: 1 where it was slow to end
                 {"close", kAnyExitCode, 0, 2000},
                 {"keep", 1, 0, 2000},
                 // A frame of 3 s after the loss: the close is heard after it, and carried out.
                 {"busy", 0, 3000, 4500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        OwnXServer server;
        ASSERT_FALSE(server.display.empty()) << "no X server of the test's own";
        std::string ours = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        // A sanitizer's leak check at the end stops every thread, the forced end's too.
        std::string sanitizer = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("ASAN_OPTIONS", (sanitizer + ":detect_leaks=0").c_str(), 1);
        PROCESS_INFORMATION pi = StartHelper("lost", c.how);
        setenv("DISPLAY", ours.c_str(), 1);
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
        ASSERT_TRUE(pi.hProcess);
        std::string file = HelperFile("lost", c.how);
        for (DWORD start = GetTickCount();
             LinesOf(file).size() < 2 && GetTickCount() - start < 20000;)
            Sleep(5);
        ASSERT_EQ(LinesOf(file).size(), 2u);
        DWORD killedAt = GetTickCount();
        server.End();
        ExpectEnd(pi, c.withinMs, c.exitCode);
        EXPECT_GE(GetTickCount() - killedAt, c.atLeastMs);
        EXPECT_EQ(LinesOf(file),
                  (std::vector<std::string>{"0 12800 25500 12800 12800", "shown", "close"}));
    }
}

// A changed mode is the desktop's again after the program's end, however it ends: a terminate
// signal to a program without a window, a repeated interrupt to a program whose window has
// closed, and a close request from a terminate signal that the program, stuck, never carries
// out: that one ends it ten seconds later, and a second more for the loop that does not run.
TEST(Display, ModePutBackWhenTheProgramEnds)
{
    DEVMODE desktop = {};
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &desktop));
    const std::string left = std::to_string(desktop.dmPelsWidth) + "x" +
                             std::to_string(desktop.dmPelsHeight) + "x32";
    ASSERT_NE(left, "640x480x32");
    struct Case {
        const char* how;
        DWORD exitCode;
        DWORD atLeastMs;
    } cases[] = {{"exit", 0, 0},
                 {"abort", 128 + SIGABRT, 0},
                 {"segv", 128 + SIGSEGV, 0},
                 {"term", 128 + SIGTERM, 0},
                 {"int2", 128 + SIGINT, 0},
                 {"stuck", 128 + SIGTERM, 11000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        DWORD t0 = GetTickCount();
        std::vector<std::string> lines = HelperLines("mode", c.how, c.exitCode);
        EXPECT_GE(GetTickCount() - t0, c.atLeastMs);
        EXPECT_EQ(lines, std::vector<std::string>{left});
    }
}
