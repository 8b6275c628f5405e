// Splits a text held in memory into tokens: bytes 0x00 to 0x20, ',' and ';' separate them,
// "//" and "/* */" are comments, "..." and (...) keep their separators.
#pragma once
#include "base/YFile.h"

#define YSCRIPT_MAX_TOKEN 2048

class YScriptFile {
public:
    YScriptFile();
    virtual ~YScriptFile();

    // Reads the whole opened file from offset 0 (a kind header included).
    bool Load(YFile* file);
    void Close();
    void Rewind();
    bool GetNextToken(bool crossLine);
    bool PeekNextToken(bool crossLine);
    bool MatchToken(const char* text, bool caseSensitive);
    bool SkipLine();

    char m_szToken[YSCRIPT_MAX_TOKEN];
    char* m_pStart;
    char* m_pEnd;
    char* m_pCurrent;
    int m_nLine;
};
