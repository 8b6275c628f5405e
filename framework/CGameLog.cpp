#include "framework/CGameLog.h"

#include <cstdarg>
#include <cstdlib>

#include "platform/core/Paths.h"

namespace {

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
    if (!path || !*path || m_pFile)
        return false;
    FILE* probe = PlatformFopen(path, "rt");
    bool exists = probe != nullptr;
    if (probe)
        fclose(probe);
    m_pFile = PlatformFopen(path, (!exists || truncate) ? "wt" : "at");
    return m_pFile != nullptr;
}

void CGameLog::Close()
{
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
    bool written = false;
    if (m_pFile) {
        fputs(LevelPrefix(level), m_pFile);
        if (source) {
            fputc('(', m_pFile);
            fputs(source, m_pFile);
            fputs(") ", m_pFile);
        }
        if (format) {
            va_list args;
            va_start(args, format);
            vfprintf(m_pFile, format, args);
            va_end(args);
        }
        fputc('\n', m_pFile);
        fflush(m_pFile);
        written = true;
    }
    if (level == GAMELOG_CRITICAL) {
        Close();
        exit(0);
    }
    return written;
}
