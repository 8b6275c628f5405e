#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

namespace {

// The helper program, beside the test binary, named as the game names its setup program.
std::string HelperPath()
{
    char module[MAX_PATH];
    GetModuleFileName(nullptr, module, sizeof(module));
    std::string dir(module);
    return dir.substr(0, dir.find_last_of('\\') + 1) + "platform_win_helper.exe";
}

std::string Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gone, or a zombie its new parent has not reaped yet.
bool Ended(unsigned long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return true;
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

struct HelperRun {
    bool started = false;
    DWORD exitCode = 0;
};

HelperRun RunHelper(const char* commandLine, const char* folder, void* environment = nullptr)
{
    std::string app = HelperPath();
    std::string cmd = commandLine ? commandLine : "";
    STARTUPINFO si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    HelperRun r;
    r.started = CreateProcess(app.c_str(), commandLine ? cmd.data() : nullptr, nullptr, nullptr,
                              FALSE, NORMAL_PRIORITY_CLASS, environment, folder, &si, &pi) != FALSE;
    if (!r.started)
        return r;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &r.exitCode));
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0); // the thread handle ends with it
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

} // namespace

TEST(Process, RunsInTheGivenFolderAndKeepsTheExitCode)
{
    mkdir("run", 0777);
    // As the game starts its setup program: no command line, a Windows folder path.
    std::string folder = ToWindowsPath(Cwd() + "/run");
    HelperRun r = RunHelper(nullptr, folder.c_str());
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    std::vector<std::string> lines = ReadLines("run/helper.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Cwd() + "/run");
    EXPECT_EQ(lines[1], HelperPath()); // the program's name as given is its argv[0]

    r = RunHelper("platform_win_helper 7", "run");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 7u);

    r = RunHelper("platform_win_helper abort", nullptr);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 128u + SIGABRT);
    EXPECT_EQ(ReadLines("helper.txt").at(0), Cwd()); // no folder given: the parent's
}

TEST(Process, WaitTimesOutWhileTheChildRuns)
{
    std::string app = HelperPath();
    char cmd[] = "platform_win_helper sleep 400";
    STARTUPINFO si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    DWORD t0 = timeGetTime();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
    EXPECT_GE(timeGetTime() - t0, 49u);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[2] = {event, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20000), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(event);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(Process, HandlesClosedBeforeTheChildEnds)
{
    std::string app = HelperPath();
    char cmd[] = "platform_win_helper sleep 100";
    STARTUPINFO si = {};
    PROCESS_INFORMATION pi = {};
    // In a folder of its own: a child slow to start must not write over a later test's file.
    mkdir("unheld", 0777);
    remove("unheld/helper.txt");
    ASSERT_TRUE(CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr, "unheld",
                              &si, &pi));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    // The child ends with nobody holding a handle; nothing may touch the freed ones.
    for (int i = 0; i < 200 && ReadLines("unheld/helper.txt").empty(); i++) Sleep(50);
    Sleep(300);
}

// A terminating signal to a program ends the children it started: a setup dialog would
// otherwise stay on screen with nobody waiting for its answer.
TEST(Process, ATerminatingSignalEndsTheChildrenToo)
{
    std::string app = HelperPath();
    mkdir("signalled", 0777);
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        remove("signalled/child.pid");
        char cmd[] = "platform_win_helper parent child.pid";
        STARTUPINFO si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr,
                                  "signalled", &si, &pi));
        std::vector<std::string> lines;
        for (int i = 0; i < 400 && lines.empty(); i++) {
            Sleep(50);
            lines = ReadLines("signalled/child.pid");
        }
        ASSERT_EQ(lines.size(), 1u) << "the parent started its child";
        unsigned long child = std::stoul(lines[0]);
        ASSERT_GT(child, 0ul);
        kill((pid_t)pi.dwProcessId, sig);
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, (DWORD)(128 + sig)) << "the parent ends by the signal";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        bool gone = false;
        for (int i = 0; i < 200 && !(gone = Ended(child)); i++)
            Sleep(50);
        EXPECT_TRUE(gone) << "the child still runs";
        if (!gone)
            kill((pid_t)child, SIGKILL);
    }
}

TEST(Process, ProgramsThatCannotStart)
{
    STARTUPINFO si = {};
    PROCESS_INFORMATION pi = {};
    EXPECT_FALSE(CreateProcess("no\\such\\Prepdesk.exe", nullptr, nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &si, &pi));
    EXPECT_FALSE(CreateProcess(nullptr, const_cast<char*>("no_such_program_here arg"), nullptr,
                               nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    std::string app = HelperPath();
    EXPECT_FALSE(CreateProcess(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               "no\\such\\folder", &si, &pi));
    // A file that is no program.
    { std::ofstream("notaprogram") << "text"; }
    EXPECT_FALSE(CreateProcess("notaprogram", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    EXPECT_FALSE(CreateProcess(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, nullptr));
}

TEST(Process, CommandLineSplitAsTheWindowsRuntimeDoes)
{
    struct Case {
        const char* commandLine;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"prog  \"two words\"\tx", {"prog", "two words", "x"}},
        {"prog a\\\\b \\\"q\\\"", {"prog", "a\\\\b", "\"q\""}},
        {"prog \"end\\\\\" next", {"prog", "end\\", "next"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"", {"prog", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        HelperRun r = RunHelper(c.commandLine, nullptr);
        ASSERT_TRUE(r.started);
        std::vector<std::string> lines = ReadLines("helper.txt");
        ASSERT_GE(lines.size(), 1u);
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.args);
    }
}

TEST(Process, EnvironmentInheritedOrGiven)
{
    setenv("WIN_TEST_VALUE", "inherited", 1);
    HelperRun r = RunHelper("helper env WIN_TEST_VALUE", nullptr);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(ReadLines("helper.txt").back(), "inherited");

    const char block[] = "WIN_TEST_VALUE=given\0OTHER=1\0";
    r = RunHelper("helper env WIN_TEST_VALUE", nullptr, const_cast<char*>(block));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(ReadLines("helper.txt").back(), "given");
    r = RunHelper("helper env HOME", nullptr, const_cast<char*>(block));
    EXPECT_EQ(ReadLines("helper.txt").back(), "(unset)");
    unsetenv("WIN_TEST_VALUE");
}

namespace {

// A zenity in bin/ that fails as the real one does without a display: its warning on standard
// error, exit code 1.
void WriteFailingZenity()
{
    mkdir("bin", 0777);
    {
        std::ofstream zenity("bin/zenity");
        zenity << "#!/bin/sh\necho \"zenity: cannot open display\" >&2\nexit 1\n";
    }
    ASSERT_EQ(chmod("bin/zenity", 0755), 0);
}

// An environment of only PATH (with bin/ first when asked), DISPLAY when given and
// SDL_VIDEODRIVER; it keeps the sanitizer settings.
std::string BoxEnvironment(bool ownZenity, const char* display, const char* driver)
{
    const char* path = getenv("PATH");
    std::string env;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = getenv(name))
            env += std::string(name) + "=" + v + '\0';
    env += "PATH=" + (ownZenity ? Cwd() + "/bin:" : std::string()) + (path ? path : "/usr/bin:/bin");
    env += '\0';
    if (display)
        env += std::string("DISPLAY=") + display + '\0';
    env += std::string("SDL_VIDEODRIVER=") + driver + '\0';
    return env;
}

// What the helper's MessageBox wrote to standard error, but the window layer's debug lines.
std::vector<std::string> BoxStandardError()
{
    std::vector<std::string> lines;
    for (const std::string& line : ReadLines("box.txt"))
        if (!line.starts_with("[debug] "))
            lines.push_back(line);
    return lines;
}

} // namespace

// Where no box can be shown the text reaches the terminal (UTF-8): without an X display that
// answers, or on a video driver that shows nothing (also beside an X display), also where a
// zenity is found that fails without a display.
TEST(Process, MessageBoxWithoutADisplayWritesToStandardError)
{
    WriteFailingZenity();
    const char* live = getenv("DISPLAY");
    const struct {
        const char* what;
        bool ownZenity;
        const char* display;
        const char* driver;
    } cases[] = {
        {"no display", false, nullptr, "x11"},
        {"no display, failing zenity", true, nullptr, "x11"},
        {"a display that does not answer, failing zenity", true, ":4095", "x11"},
        {"offscreen driver, failing zenity", true, nullptr, "offscreen"},
        {"dummy driver, failing zenity", true, nullptr, "dummy"},
        {"offscreen driver beside an X display, failing zenity", true, live, "offscreen"},
        {"dummy driver beside an X display, failing zenity", true, live, "dummy"},
    };
    const std::vector<std::string> want = {"Notice: line one", "line \xE4\xB8\xAD"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string env = BoxEnvironment(c.ownZenity, c.display, c.driver);
        HelperRun r = RunHelper("helper msgbox box.txt", nullptr, env.data());
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(BoxStandardError(), want);
    }
}

// On an X display the text goes to a box, not to the terminal: the box's window appears and
// nothing is written.
TEST(Process, MessageBoxOnAnXDisplayShowsTheBox)
{
    const char* live = getenv("DISPLAY");
    if (!live || !*live)
        GTEST_SKIP() << "no X display";
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing";
    unlink("box.txt");
    std::string env = BoxEnvironment(false, live, "x11");
    std::string app = HelperPath();
    char cmd[] = "platform_win_helper msgbox box.txt";
    STARTUPINFO si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, env.data(), nullptr,
                              &si, &pi));
    bool shown = false;
    for (int i = 0; i < 400 && !shown; i++) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0)
            break;
        shown = std::system("xdotool search --name '^Notice$' >/dev/null 2>&1") == 0;
    }
    EXPECT_TRUE(shown) << "no box";
    kill(pi.dwProcessId, SIGKILL);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(BoxStandardError(), std::vector<std::string>());
}

namespace {

volatile sig_atomic_t g_ownHangups = 0;
volatile sig_atomic_t g_clobberErrno = 0;

void CountHangup(int)
{
    g_ownHangups = g_ownHangups + 1;
    if (g_clobberErrno)
        errno = ERANGE;
}

// A child that sleeps for a minute; 0 when it could not be started.
HANDLE StartSleeper(PROCESS_INFORMATION* pi)
{
    std::string app = HelperPath();
    char cmd[] = "platform_win_helper sleep 60000";
    STARTUPINFO si = {};
    if (!CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi))
        return nullptr;
    return pi->hProcess;
}

// Ended within 20 s by the terminate signal.
bool EndedByTerm(HANDLE process)
{
    DWORD code = 0;
    return WaitForSingleObject(process, 20000) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process, &code) && code == 128u + SIGTERM;
}

} // namespace

// A terminating signal the program handles itself ends the children every time it comes; the
// program's handler still runs, and errno is as it was.
TEST(ProcessDeathTest, EveryTerminatingSignalEndsTheChildren)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, CountHangup);
            for (int round = 1; round <= 2; round++) {
                PROCESS_INFORMATION pi = {};
                HANDLE child = StartSleeper(&pi);
                if (!child)
                    std::_Exit(10 * round + 1);
                auto fail = [&](int code) {
                    kill((pid_t)pi.dwProcessId, SIGKILL);
                    std::_Exit(10 * round + code);
                };
                g_clobberErrno = round == 2;
                errno = EDOM;
                raise(SIGHUP);
                int after = errno;
                if (g_ownHangups != round)
                    fail(2);
                if (!EndedByTerm(child))
                    fail(3);
                if (after != EDOM)
                    fail(4);
                CloseHandle(pi.hThread);
                CloseHandle(pi.hProcess);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child that asked to end with its parent ends when the parent is killed outright.
TEST(Process, ChildEndsWhenItsParentIsKilled)
{
    mkdir("orphan", 0777);
    remove("orphan/child.txt");
    std::string app = HelperPath();
    char cmd[] = "platform_win_helper guardian child.txt";
    STARTUPINFO si = {};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        CreateProcess(app.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr, "orphan", &si, &pi));
    pid_t child = 0;
    for (int i = 0; i < 400 && child == 0; i++) {
        std::vector<std::string> lines = ReadLines("orphan/child.txt");
        if (!lines.empty())
            child = (pid_t)atoi(lines[0].c_str());
        else
            Sleep(50);
    }
    ASSERT_GT(child, 0) << "the child did not start";
    kill((pid_t)pi.dwProcessId, SIGKILL);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    for (int i = 0; i < 400 && !Ended(child); i++)
        Sleep(50);
    EXPECT_TRUE(Ended(child)) << "the child outlived its parent";
    if (!Ended(child))
        kill(child, SIGKILL);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
