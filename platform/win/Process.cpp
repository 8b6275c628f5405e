#include "platform/win/Process.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Crt.h"
#include "platform/core/Paths.h"
#include "platform/win/WinInternal.h"

extern char** environ;

namespace {

struct ProcessShared;

// Both handles of a process (process and thread) are of this kind and share the child's record.
class ProcessHandle : public PlatformHandle {
public:
    explicit ProcessHandle(std::shared_ptr<ProcessShared> s)
        : PlatformHandle(true, false), shared(std::move(s))
    {
    }
    void Close() override;
    void MarkEnded() { SignalLocked(); }
    static void Notify() { NotifyWaiters(); }
    std::shared_ptr<ProcessShared> shared;
};

struct ProcessShared {
    pid_t pid = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    ProcessHandle* handles[2] = {nullptr, nullptr}; // guarded by PlatformHandleLock
};

void ProcessHandle::Close()
{
    {
        PlatformHandleLock lock;
        for (ProcessHandle*& h : shared->handles)
            if (h == this)
                h = nullptr;
    }
    delete this;
}

// The children still running. A terminating signal (the desktop's or a kill's) ends them with
// the program: a child such as a setup dialog would otherwise stay on screen with nobody
// waiting for its answer.
constexpr int kMaxChildren = 16;
volatile sig_atomic_t g_children[kMaxChildren];
const int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction g_endPrevious[sizeof(kEndSignals) / sizeof(kEndSignals[0])];

constexpr size_t kEndSignalCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);

// Ends the children, then does what the signal did before: the default action ends the
// process, a handler of the program's own runs and this one stays for the next signal. A signal
// the windows take as their close request does none of this: the program ends by that close.
void EndChildrenOnSignal(int sig, siginfo_t* info, void* context)
{
    if (win::TakeSignalAsClose(sig))
        return;
    int savedErrno = errno;
    for (int i = 0; i < kMaxChildren; i++)
        if (g_children[i] > 0)
            kill((pid_t)g_children[i], SIGTERM);
    for (size_t i = 0; i < kEndSignalCount; i++) {
        if (kEndSignals[i] != sig)
            continue;
        const struct sigaction& previous = g_endPrevious[i];
        if (previous.sa_flags & SA_SIGINFO) {
            previous.sa_sigaction(sig, info, context);
        } else if (previous.sa_handler == SIG_DFL) {
            // Blocked while this handler runs: delivered, by default, once it returns.
            sigaction(sig, &previous, nullptr);
            raise(sig);
        } else if (previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
        }
    }
    errno = savedErrno;
}

void InstallEndHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kEndSignalCount; i++) {
            struct sigaction sa;
            memset(&sa, 0, sizeof(sa));
            sa.sa_sigaction = EndChildrenOnSignal;
            sa.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&sa.sa_mask);
            struct sigaction old;
            if (sigaction(kEndSignals[i], nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                sigaction(kEndSignals[i], &sa, &g_endPrevious[i]);
        }
    });
}

void AddChild(pid_t pid)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < kMaxChildren; i++) {
        if (g_children[i] == 0) {
            g_children[i] = (sig_atomic_t)pid;
            return;
        }
    }
}

void RemoveChild(pid_t pid)
{
    for (int i = 0; i < kMaxChildren; i++)
        if (g_children[i] == (sig_atomic_t)pid)
            g_children[i] = 0;
}

void WaitForChild(std::shared_ptr<ProcessShared> s)
{
    // Out of the list before the child is reaped, so that its number is never signalled once
    // another process may have it.
    siginfo_t info;
    while (waitid(P_PID, (id_t)s->pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    RemoveChild(s->pid);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(s->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    DWORD code = 1;
    if (r >= 0 && WIFEXITED(status))
        code = (DWORD)WEXITSTATUS(status);
    else if (r >= 0 && WIFSIGNALED(status))
        code = 128u + (DWORD)WTERMSIG(status);
    {
        PlatformHandleLock lock;
        s->exitCode = code;
        s->finished = true;
        for (ProcessHandle* h : s->handles)
            if (h)
                h->MarkEnded();
    }
    ProcessHandle::Notify();
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && _stricmp(s.c_str() + s.size() - n, suffix) == 0;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Linux file of a program named by a Windows path; "X.exe" finds X. Empty when neither exists.
std::string ResolveProgram(const std::string& name)
{
    std::string p = MapPath(name.c_str());
    if (IsFile(p))
        return p;
    if (EndsWithNoCase(name, ".exe")) {
        std::string q = MapPath(name.substr(0, name.size() - 4).c_str());
        if (IsFile(q))
            return q;
    }
    return std::string();
}

// Splits a command line as the Windows C runtime does: blanks separate arguments, double
// quotes group them, 2n backslashes before a quote give n and the quote counts, 2n + 1 give n
// and a literal quote.
std::vector<std::string> SplitCommandLine(const char* line)
{
    std::vector<std::string> args;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    n++;
                    p++;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        p++;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    p++;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, void*, void*, BOOL inheritHandles,
                   DWORD, LPVOID environment, LPCSTR currentDirectory, STARTUPINFO*,
                   PROCESS_INFORMATION* processInformation)
{
    if (!processInformation || (!applicationName && !commandLine))
        return FALSE;
    std::vector<std::string> args;
    if (commandLine)
        args = SplitCommandLine(commandLine);
    if (applicationName && args.empty())
        args.push_back(applicationName);
    if (args.empty())
        return FALSE;

    std::string program;
    bool searchPath = false;
    std::string named = applicationName ? applicationName : args[0];
    if (applicationName || named.find_first_of("/\\") != std::string::npos) {
        program = ResolveProgram(named);
        if (program.empty())
            return FALSE;
    } else {
        program = EndsWithNoCase(named, ".exe") ? named.substr(0, named.size() - 4) : named;
        searchPath = true;
    }

    std::string dir;
    if (currentDirectory) {
        dir = MapPath(currentDirectory);
        if (!IsDirectory(dir))
            return FALSE;
    }

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    char** env = environ;
    if (environment) {
        for (char* e = static_cast<char*>(environment); *e; e += strlen(e) + 1)
            envp.push_back(e);
        envp.push_back(nullptr);
        env = envp.data();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (!inheritHandles)
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig = 1; sig < 32; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A terminating signal that comes before the child is in the list waits until it is.
    InstallEndHandlers();
    sigset_t endSignals, previousMask;
    sigemptyset(&endSignals);
    for (int sig : kEndSignals)
        sigaddset(&endSignals, sig);
    pthread_sigmask(SIG_BLOCK, &endSignals, &previousMask);
    pid_t pid = 0;
    int err = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env)
                         : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err == 0)
        AddChild(pid);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (err != 0)
        return FALSE;

    auto shared = std::make_shared<ProcessShared>();
    shared->pid = pid;
    ProcessHandle* process = new ProcessHandle(shared);
    ProcessHandle* thread = new ProcessHandle(shared);
    shared->handles[0] = process;
    shared->handles[1] = thread;
    std::thread(WaitForChild, shared).detach();

    processInformation->hProcess = static_cast<PlatformHandle*>(process);
    processInformation->hThread = static_cast<PlatformHandle*>(thread);
    processInformation->dwProcessId = (DWORD)pid;
    processInformation->dwThreadId = (DWORD)pid;
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    ProcessHandle* h = dynamic_cast<ProcessHandle*>(HandleObject(process));
    if (!h || !exitCode)
        return FALSE;
    PlatformHandleLock lock;
    *exitCode = h->shared->exitCode;
    return TRUE;
}
