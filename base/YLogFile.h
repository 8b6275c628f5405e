// The engine modules' log files in the Logs folder of the current directory.
#pragma once
#include <cstdio>

// Writes one time-stamped line and flushes.
class YLogFile {
public:
    YLogFile();
    // Opens Logs\<name> afresh (or for appending) and writes the dated header; creates Logs.
    // True also when the file cannot be opened: the log then drops its lines.
    bool Init(const char* name, const char* title, bool append);
    bool Release();
    bool Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool LogLine(const char* text);

    FILE* m_pFile;
};

class Y3DErrorLog {
public:
    Y3DErrorLog();
    // As YLogFile::Init with the fixed title; does not create the folder.
    bool Init(const char* name, bool append);
    // Closes without a closing line.
    bool Release();
    // The engine-wide log function; a null log does nothing.
    static bool Log(Y3DErrorLog* log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    FILE* m_pFile;
};

// Creates the folder when the path does not exist; nothing is reported.
void CreateFolderIfMissing(const char* path);

extern YLogFile* g_pYFLog;
extern YLogFile* g_pYMLog;
extern Y3DErrorLog* g_pY3DLog;

// Logs to the file module's log while it exists.
void YFLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
