// The program the window layer's tests start. It always writes "helper.txt" in its current
// directory (that directory, then its arguments, one a line), then does what its first
// argument says:
//   (none)              exit 0
//   <number>            exit with that code
//   sleep <ms>          wait, then exit 0
//   env <name>          append the variable's value (or "(unset)"), exit 0
//   abort               abort()
//   gamma <how> <file>  set a dim ramp through a recording backend, then end by <how>
//                       (exit, abort, term, hung, hup-hung); the backend appends each ramp it
//                       is given to <file>; hung: as stuck (below), hup-hung: a hang-up signal,
//                       then exit 0; both with a backend that never returns from the restore
//   mode <how> <file>   change the display mode to 640x480x16 of a made-up list, then end by
//                       <how> (exit, abort, segv, term, int2, stuck); the mode left on the
//                       display is written to <file> as WxHxBITS after the program's own restore
//   lost <how> <file>   dims the gamma as gamma does, shows a window and writes "shown" to
//                       <file>, then runs its message loop; the window writes "close" for its
//                       WM_CLOSE and then closes (how: close) or stays (keep); busy: as close,
//                       but the loss is met by a cursor read and the loop comes 3 s after it
//   msgbox <file>       MessageBox with standard error sent to <file>
//   parent <file>       start "sleep 60000" of its own, write the child's process id to <file>,
//                       then wait a minute
//   guardian <file>     start "ward <file> parent:<its own id>" and sleep for a minute
//   ward <file>         end with the parent, write its process id to <file>, sleep for a minute
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/ParentWatch.h"
#include "platform/win/DisplayConnection.h"
#include "platform/win/GammaBackend.h"
#include "platform/win/Windows.h"

namespace {

class RecordingGamma : public GammaBackend {
public:
    RecordingGamma(const char* file, bool hangOnRestore) : m_file(file), m_hang(hangOnRestore) {}
    bool Get(WORD ramp[3][256]) override
    {
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                ramp[c][i] = (WORD)(i * 200 + c);
        return true;
    }
    bool Set(const WORD ramp[3][256]) override
    {
        FILE* f = fopen(m_file, "a");
        if (!f)
            return false;
        fprintf(f, "%u %u %u %u %u\n", ramp[0][0], ramp[0][128], ramp[0][255], ramp[1][128],
                ramp[2][128]);
        fclose(f);
        for (; m_hang && m_sets > 0;)
            Sleep(1000);
        m_sets++;
        return true;
    }

private:
    const char* m_file;
    bool m_hang;
    int m_sets = 0;
};

const char* g_modeFile = nullptr;
const char* g_lostFile = nullptr;
bool g_keepOpen = false;

void AppendLine(const char* file, const char* line)
{
    if (FILE* f = fopen(file, "a")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

LRESULT LostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        AppendLine(g_lostFile, "close");
        if (g_keepOpen)
            return 0;
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A small shown window of the program's one class; null when none could be made.
HWND ShowHelperWindow(WNDPROC proc)
{
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "helper";
    if (!RegisterClassEx(&wc))
        return nullptr;
    HWND w = CreateWindowEx(0, "helper", "helper", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr,
                            GetModuleHandle(nullptr), nullptr);
    if (w)
        ShowWindow(w, SW_SHOW);
    return w;
}

int RunUntilQuit(const char* how, const char* file)
{
    g_lostFile = file;
    g_keepOpen = strcmp(how, "keep") == 0;
    if (!ShowHelperWindow(LostProc))
        return 99;
    AppendLine(file, "shown");
    // busy: the loss is met outside the message loop, which then comes only after a long frame.
    if (strcmp(how, "busy") == 0) {
        POINT p;
        while (!DisplayConnectionLost()) {
            GetCursorPos(&p);
            Sleep(1);
        }
        Sleep(3000);
    }
    MSG m;
    for (;;) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        if (m.message == WM_QUIT)
            return (int)m.wParam;
        DispatchMessage(&m);
    }
}

// Runs after the program's own restore: registered before it (exit), or the handler it passes
// the signal on to.
void WriteModeLeft()
{
    DEVMODE m = {};
    FILE* f = fopen(g_modeFile, "w");
    if (!f)
        return;
    if (EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &m))
        fprintf(f, "%lux%lux%lu\n", (unsigned long)m.dmPelsWidth, (unsigned long)m.dmPelsHeight,
                (unsigned long)m.dmBitsPerPel);
    fclose(f);
}

void WriteModeLeftOnSignal(int sig)
{
    WriteModeLeft();
    signal(sig, SIG_DFL);
    raise(sig);
}

// int2: a shown window takes an interrupt as its close request and closes; a second interrupt
// ends the program while its message loop runs. stuck: a shown window is sent a terminate signal
// as its close request, and the message loop never runs again.
int EndBy(const std::string& how)
{
    if (how == "int2" || how == "stuck" || how == "hung") {
        HWND w = ShowHelperWindow(DefWindowProc);
        if (!w)
            return 99;
        if (how != "int2") {
            raise(SIGTERM);
            Sleep(20000);
            return 87;
        }
        raise(SIGINT);
        MSG m;
        for (DWORD until = GetTickCount() + 20000; IsWindow(w) && GetTickCount() < until;)
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                Sleep(1);
        if (IsWindow(w))
            return 88;
        raise(SIGINT);
        for (DWORD until = GetTickCount() + 20000; GetTickCount() < until;)
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                Sleep(1);
        return 89;
    }
    if (how == "abort")
        abort();
    if (how == "term")
        raise(SIGTERM);
    if (how == "hup-hung")
        raise(SIGHUP);
    if (how == "segv")
        raise(SIGSEGV);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
        return 90;
    FILE* out = fopen("helper.txt", "w");
    if (!out)
        return 91;
    fprintf(out, "%s\n", cwd);
    for (int i = 0; i < argc; i++)
        fprintf(out, "%s\n", argv[i]);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "env" && argc > 2) {
        const char* v = getenv(argv[2]);
        fprintf(out, "%s\n", v ? v : "(unset)");
    }
    fclose(out);

    if (mode.empty())
        return 0;
    if (mode == "sleep" && argc > 2) {
        Sleep((DWORD)atoi(argv[2]));
        return 0;
    }
    if (mode == "abort")
        abort();
    if ((mode == "gamma" || mode == "lost") && argc > 3) {
        static RecordingGamma backend(argv[3], strstr(argv[2], "hung") != nullptr);
        SetGammaBackendForTesting(&backend);
        WORD ramp[3][256];
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                ramp[c][i] = (WORD)(i * 100);
        if (!SetDeviceGammaRamp(GetDC(nullptr), ramp))
            return 92;
        return mode == "lost" ? RunUntilQuit(argv[2], argv[3]) : EndBy(argv[2]);
    }
    if (mode == "mode" && argc > 3) {
        g_modeFile = argv[3];
        atexit(WriteModeLeft);
        for (int sig : {SIGABRT, SIGSEGV, SIGTERM, SIGINT})
            signal(sig, WriteModeLeftOnSignal);
        DEVMODE modes[2] = {};
        modes[0].dmPelsWidth = 640;
        modes[0].dmPelsHeight = 480;
        modes[0].dmBitsPerPel = 16;
        modes[0].dmDisplayFrequency = 60;
        modes[1] = modes[0];
        modes[1].dmBitsPerPel = 32;
        SetDisplayModesForTesting(modes, 2, false);
        DEVMODE ask = modes[0];
        ask.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (ChangeDisplaySettings(&ask, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
            return 97;
        return EndBy(argv[2]);
    }
    if (mode == "msgbox" && argc > 2) {
        if (!freopen(argv[2], "w", stderr))
            return 93;
        MessageBox(nullptr, "line one\nline \xD6\xD0", "Notice", MB_OK); // 中
        return 0;
    }
    if (mode == "parent" && argc > 2) {
        char self[MAX_PATH];
        if (!GetModuleFileName(nullptr, self, sizeof(self)))
            return 94;
        char cmd[] = "platform_win_helper sleep 60000";
        STARTUPINFO si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcess(self, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 95;
        std::string part = std::string(argv[2]) + ".part";
        FILE* f = fopen(part.c_str(), "w");
        if (!f)
            return 96;
        fprintf(f, "%lu\n", (unsigned long)pi.dwProcessId);
        fclose(f);
        rename(part.c_str(), argv[2]);
        Sleep(60000);
        return 0;
    }
    if (mode == "guardian" && argc > 2) {
        char self[MAX_PATH];
        if (!GetModuleFileName(nullptr, self, sizeof(self)))
            return 94;
        std::string cmd = std::string("platform_win_helper ward ") + argv[2] + " parent:" +
                          std::to_string(GetCurrentProcessId());
        STARTUPINFO si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcess(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &pi))
            return 95;
        Sleep(60000);
        return 0;
    }
    if (mode == "ward" && argc > 2) {
        EndWithParent(ParentIdArgument(argc, argv));
        std::string part = std::string(argv[2]) + ".part";
        FILE* f = fopen(part.c_str(), "w");
        if (!f)
            return 96;
        fprintf(f, "%d\n", (int)getpid());
        fclose(f);
        rename(part.c_str(), argv[2]);
        Sleep(60000);
        return 0;
    }
    if (mode == "env" || mode == "abort")
        return 0;
    return atoi(mode.c_str());
}
