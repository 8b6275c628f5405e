// The game's own log, Game.log in the program's folder.
#pragma once
#include <cstdio>

#define GAMELOG_LOG 1
#define GAMELOG_WARNING 2
#define GAMELOG_ERROR 3
#define GAMELOG_CRITICAL 4

class CGameLog {
public:
    constexpr CGameLog() : m_pFile(nullptr) {}
    virtual ~CGameLog();

    // Opens the file afresh when truncate is set or it does not exist yet, else appends.
    bool Open(const char* path, bool truncate);
    void Close();
    // One line: the level's prefix, "(source) " when a source is given, the formatted text.
    // A Critical message also goes to standard error, closes the log and ends the process with
    // exit code 1.
    bool Log(int level, const char* source, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The debug lines that stay off the terminal, as "(debug)" lines of g_GameLog; Close of
    // g_GameLog stops them.
    static void LogDebugLine(const char* text);

    FILE* m_pFile;
};

// The game's log; never destroyed, so objects freed while the program exits may still log.
extern CGameLog& g_GameLog;
