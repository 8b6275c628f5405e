/*
 * Formats messages into single lines and writes them to the log file, flushing after each. Until
 * Open succeeds ordinary messages are dropped with a false result, while critical ones still reach
 * standard error and end the process. Debug text enters through LogDebugLine, which passes it on
 * to the global log.
 */
#include "framework/CGameLog.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"

namespace {

// The union's empty destructor keeps the log's own from running at exit, and constant
// initialization makes it usable before other static objects are constructed.
union GameLogStorage {
    constexpr GameLogStorage() : log() {}
    ~GameLogStorage() {}
    CGameLog log;
};
constinit GameLogStorage g_GameLogStorage;

} // namespace

CGameLog& g_GameLog = g_GameLogStorage.log;

CGameLog::~CGameLog()
{
}

bool CGameLog::Open(const char* path, bool truncate)
{
    // An open log is not replaced; Close has to come first.
    if (!path || !*path || m_pFile)
        return false;
    FILE* probe = PlatformFopen(path, "rt");
    bool exists = probe != nullptr;
    if (probe)
        fclose(probe);
    m_pFile = PlatformFopen(path, (!exists || truncate) ? "wt" : "at");
    return m_pFile != nullptr;
}

void CGameLog::LogDebugLine(const char* text)
{
    size_t n = strlen(text);
    // Log adds a line end itself, so one at the end of the text is left out: "abc" with a newline
    // has n = 4 and prints 3 characters. Passing the text as an argument keeps its percent signs
    // from being read as a format.
    g_GameLog.Log(GAMELOG_LOG, "debug", "%.*s", (int)(n && text[n - 1] == '\n' ? n - 1 : n), text);
}

void CGameLog::Close()
{
    // No debug line is written once this returns.
    if (this == &g_GameLog)
        SetDebugLog(nullptr);
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

static const char* LevelPrefix(int level)
{
    switch (level) {
    case GAMELOG_LOG:
        return "- Log: ";
    case GAMELOG_WARNING:
        return "- Warning: ";
    case GAMELOG_ERROR:
        return "- Error: ";
    case GAMELOG_CRITICAL:
        return "- Critical Error: ";
    default:
        return "";
    }
}

bool CGameLog::Log(int level, const char* source, const char* format, ...)
{
    bool critical = level == GAMELOG_CRITICAL;
    if (!m_pFile && !critical)
        return false;
    // One write a line: debug lines may come from other threads meanwhile.
    std::string line = LevelPrefix(level);
    if (source)
        line += std::string("(") + source + ") ";
    if (format) {
        va_list args;
        va_start(args, format);
        char buffer[1024];
        // The first vsnprintf uses up args, so a second pass needs its own copy.
        va_list again;
        va_copy(again, args);
        int n = vsnprintf(buffer, sizeof(buffer), format, args);
        // n is the full length: 1500 characters overflow the buffer and are formatted again into
        // 1501 bytes. A negative n, a formatting error, adds nothing.
        if (n >= (int)sizeof(buffer)) {
            std::string text((size_t)n + 1, '\0');
            vsnprintf(&text[0], text.size(), format, again);
            line += text.c_str();
        } else if (n > 0) {
            line += buffer;
        }
        va_end(again);
        va_end(args);
    }
    line += '\n';
    bool written = false;
    if (m_pFile) {
        fputs(line.c_str(), m_pFile);
        fflush(m_pFile);
        written = true;
    }
    if (critical) {
        // The process fails, and says why where it was started.
        fputs(line.c_str(), stderr);
        fflush(stderr);
        Close();
        exit(1);
    }
    return written;
}
