// The program the window layer's tests start. It always writes "helper.txt" in its current
// directory (that directory, then its arguments, one a line), then does what its first
// argument says:
//   (none)              exit 0
//   <number>            exit with that code
//   sleep <ms>          wait, then exit 0
//   env <name>          append the variable's value (or "(unset)"), exit 0
//   abort               abort()
//   gamma <how> <file>  set a dim ramp through a recording backend, then end by <how>
//                       (exit, abort, term); the backend appends each ramp it is given to <file>
//   msgbox <file>       MessageBox with standard error sent to <file>
//   parent <file>       start "sleep 60000" of its own, write the child's process id to <file>,
//                       then wait a minute
//   guardian <file>     start "ward <file>" and sleep for a minute
//   ward <file>         end with the parent, write its process id to <file>, sleep for a minute
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/ParentWatch.h"
#include "platform/win/GammaBackend.h"
#include "platform/win/Windows.h"

namespace {

class RecordingGamma : public GammaBackend {
public:
    explicit RecordingGamma(const char* file) : m_file(file) {}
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
        return true;
    }

private:
    const char* m_file;
};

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
    if (mode == "gamma" && argc > 3) {
        static RecordingGamma backend(argv[3]);
        SetGammaBackendForTesting(&backend);
        WORD ramp[3][256];
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 256; i++)
                ramp[c][i] = (WORD)(i * 100);
        if (!SetDeviceGammaRamp(GetDC(nullptr), ramp))
            return 92;
        std::string how = argv[2];
        if (how == "abort")
            abort();
        if (how == "term")
            raise(SIGTERM);
        return 0;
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
        std::string cmd = std::string("platform_win_helper ward ") + argv[2];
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
        EndWithParent();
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
