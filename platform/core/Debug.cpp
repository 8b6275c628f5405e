/*
 * Routes debug and warning text to stderr or a log callback, and keeps the process's command line
 * as one string. Debug text goes to one of the two targets, as the terminal flag says, while a
 * warning goes to both. The callback and the command line have a mutex each; the flag is atomic
 * and needs none.
 */
#include "platform/core/Debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

#ifdef SR_RELEASE_BUILD
std::atomic<bool> g_debugOnTerminal{false};
#else
std::atomic<bool> g_debugOnTerminal{true};
#endif
std::mutex g_debugLogMutex;
void (*g_debugLog)(const char*) = nullptr;

void WriteDebugLog(const char* text)
{
    // The lock is held while the callback runs, so a callback must not print a warning or call
    // SetDebugLog, which would wait for the same mutex. In return, the old callback is no longer
    // running once SetDebugLog returns.
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    if (g_debugLog)
        g_debugLog(text);
}

const char* LineEnd(const char* text)
{
    size_t n = strlen(text);
    return (n && text[n - 1] == '\n') ? "" : "\n";
}

} // namespace

void OutputDebugString(const char* text)
{
    if (!text)
        return;
    if (g_debugOnTerminal)
        fprintf(stderr, "[debug] %s%s", text, LineEnd(text));
    else
        WriteDebugLog(text);
}

void OutputWarningString(const char* text)
{
    if (!text)
        return;
    fprintf(stderr, "%s%s", text, LineEnd(text));
    WriteDebugLog(text);
}

void SetDebugLog(void (*log)(const char* text))
{
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    g_debugLog = log;
}

void SetDebugLinesOnTerminal(bool on)
{
    g_debugOnTerminal = on;
}

namespace {
std::mutex g_cmdMutex;
std::string g_cmdLine;
bool g_cmdOverride = false;
bool g_cmdRead = false;

void ReadProcCmdline()
{
    FILE* f = fopen("/proc/self/cmdline", "rb");
    std::string all;
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            all.append(buf, n);
        fclose(f);
    }
    std::string out;
    size_t start = 0;
    // A zero byte ends each argument, so the last one brings start to the end of the text and adds
    // no empty argument. The three arguments a, an empty one and b c become a "" "b c".
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        std::string arg = all.substr(start, end - start);
        if (!out.empty())
            out += ' ';
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
            out += '"' + arg + '"';
        else
            out += arg;
        start = end + 1;
    }
    g_cmdLine = out;
}
} // namespace

const char* GetCommandLine()
{
    std::lock_guard<std::mutex> lock(g_cmdMutex);
    if (!g_cmdOverride && !g_cmdRead) {
        ReadProcCmdline();
        g_cmdRead = true;
    }
    // The pointer refers to g_cmdLine and holds only until that string is next assigned.
    return g_cmdLine.c_str();
}

void SetCommandLineForTesting(const char* commandLine)
{
    std::lock_guard<std::mutex> lock(g_cmdMutex);
    if (commandLine) {
        g_cmdLine = commandLine;
        g_cmdOverride = true;
    } else {
        // Both flags are cleared so that the next GetCommandLine reads the real command line over
        // the test's text.
        g_cmdOverride = false;
        g_cmdRead = false;
    }
}
