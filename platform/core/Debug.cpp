#include "platform/core/Debug.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

void OutputDebugString(const char* text)
{
    if (!text)
        return;
    size_t n = strlen(text);
    fprintf(stderr, "[debug] %s%s", text, (n && text[n - 1] == '\n') ? "" : "\n");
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
    return g_cmdLine.c_str();
}

void SetCommandLineForTesting(const char* commandLine)
{
    std::lock_guard<std::mutex> lock(g_cmdMutex);
    if (commandLine) {
        g_cmdLine = commandLine;
        g_cmdOverride = true;
    } else {
        g_cmdOverride = false;
        g_cmdRead = false;
    }
}
