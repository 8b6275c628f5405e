/*
 * Writes time-stamped text logs for the engine's modules. Both log classes share the helpers that
 * open a file, write its dated header and append a line. The printf-style functions format into a
 * local buffer and pass the finished text on, and YFLog does this for the global g_pYFLog. Lines
 * are dropped quietly when there is no log object or no open file.
 */
#include "base/YLogFile.h"

#include <cstdarg>
#include <cstring>

#include "base/FPSCounter.h"
#include "platform/core/Paths.h"

YLogFile* g_pYFLog = nullptr;
YLogFile* g_pYMLog = nullptr;
Y3DErrorLog* g_pY3DLog = nullptr;

namespace {

// Longer messages are cut to 2047 characters plus the NUL.
const size_t kMessageSize = 2048;

FILE* OpenLog(const char* name, bool append)
{
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "Logs\\%s", name ? name : "");
    return PlatformFopen(path, append ? "at" : "wt");
}

void WriteHeader(FILE* f, const char* title)
{
    if (!f)
        return;
    WORD year, month, day, hour, minute, second;
    GetLocalDateTime(&year, &month, &day, nullptr, &hour, &minute, &second);
    // The date is day first: 5 March 2024 prints as 05/03/2024.
    fprintf(f, "%s\nCreated(or opened) on %02d/%02d/%04d %02d:%02d:%02d\n\n", title, day, month,
            year, hour, minute, second);
    fflush(f);
}

bool WriteLine(FILE* f, const char* text)
{
    if (!f)
        return true;
    WORD hour, minute, second;
    GetLocalDateTime(nullptr, nullptr, nullptr, nullptr, &hour, &minute, &second);
    fprintf(f, "[%02d:%02d:%02d] %s\n", hour, minute, second, text ? text : "");
    // Flushing after the line hands it to the system at once, so it is not lost in the stdio
    // buffer if the program crashes.
    fflush(f);
    return true;
}

} // namespace

void CreateFolderIfMissing(const char* path)
{
    if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES)
        CreateDirectory(path, nullptr);
}

YLogFile::YLogFile() : m_pFile(nullptr) {}

bool YLogFile::Init(const char* name, const char* title, bool append)
{
    // A second Init closes the earlier file first, without a closing line.
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    CreateFolderIfMissing("Logs");
    m_pFile = OpenLog(name, append);
    WriteHeader(m_pFile, title ? title : "");
    return true;
}

bool YLogFile::Release()
{
    if (m_pFile) {
        LogLine("Log file closed successfully!");
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    return true;
}

bool YLogFile::Log(const char* fmt, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // LogLine prints the text through "%s", so percent signs in the finished message are not read
    // as formats again.
    return LogLine(text);
}

bool YLogFile::LogLine(const char* text)
{
    return WriteLine(m_pFile, text);
}

Y3DErrorLog::Y3DErrorLog() : m_pFile(nullptr) {}

bool Y3DErrorLog::Init(const char* name, bool append)
{
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_pFile = OpenLog(name, append);
    WriteHeader(m_pFile, "Yrvantis 3D Error Log");
    return true;
}

bool Y3DErrorLog::Release()
{
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    return true;
}

bool Y3DErrorLog::Log(Y3DErrorLog* log, const char* fmt, ...)
{
    // Being static, it can take the global pointer before the log has been created.
    if (!log)
        return true;
    char text[kMessageSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return WriteLine(log->m_pFile, text);
}

void YFLog(const char* fmt, ...)
{
    if (!g_pYFLog)
        return;
    char text[kMessageSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    g_pYFLog->LogLine(text);
}
