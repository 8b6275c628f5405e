/*
 * Holds a text in one heap buffer and walks it with a cursor, copying one token at a time into
 * m_szToken. Load fills the buffer and has to succeed before a token can be read; m_pCurrent then
 * moves from m_pStart towards m_pEnd. GetNextToken does the scanning, and the peek and match calls
 * are built on it, so they overwrite m_szToken too.
 */
#include "base/YScriptFile.h"

#include <cstring>
#include <new>

#include "platform/core/Crt.h"

namespace {
// The cast matters where char is signed: bytes from 0x80 up would compare as negative and count as
// separators.
inline bool IsSeparator(char c)
{
    return (unsigned char)c <= 0x20 || c == ',' || c == ';';
}
} // namespace

YScriptFile::YScriptFile() : m_pStart(nullptr), m_pEnd(nullptr), m_pCurrent(nullptr), m_nLine(0)
{
    m_szToken[0] = 0;
}

YScriptFile::~YScriptFile() {}

bool YScriptFile::Load(YFile* file)
{
    Close();
    if (!file || !file->Seek(0, 2))
        return false;
    LONG length = file->GetPos();
    file->Seek(0, 0);
    if (length < 0)
        return false;
    char* text = new (std::nothrow) char[(size_t)length + 1];
    if (!text)
        return false;
    DWORD got = 0;
    file->Read(text, (DWORD)length, &got);
    if (got > (DWORD)length)
        got = (DWORD)length;
    // The text ends after the bytes Read reported, so a short read gives a shorter text; the extra
    // byte allocated above holds this terminator.
    text[got] = 0;
    file->Seek(0, 0);
    m_pStart = m_pCurrent = text;
    m_pEnd = text + got;
    m_nLine = 0;
    return true;
}

void YScriptFile::Close()
{
    delete[] m_pStart;
    m_pStart = m_pEnd = m_pCurrent = nullptr;
    m_nLine = 0;
}

void YScriptFile::Rewind()
{
    m_pCurrent = m_pStart;
    m_nLine = 0;
}

// Without crossLine the cursor stays on the line feed, so further calls keep failing until
// SkipLine or a crossing call passes it. A block comment that spans lines also ends such a call,
// but with the cursor already behind the comment.
bool YScriptFile::GetNextToken(bool crossLine)
{
    for (;;) {
        if (!m_pCurrent || m_pCurrent >= m_pEnd)
            return false;
        while (m_pCurrent < m_pEnd && IsSeparator(*m_pCurrent)) {
            if (*m_pCurrent == '\n') {
                if (!crossLine)
                    return false;
                m_nLine++;
            }
            m_pCurrent++;
        }
        if (m_pCurrent >= m_pEnd)
            return false;

        if (m_pCurrent[0] == '/' && m_pCurrent + 1 < m_pEnd && m_pCurrent[1] == '/') {
            char* lf = (char*)memchr(m_pCurrent, '\n', (size_t)(m_pEnd - m_pCurrent));
            if (!lf) {
                m_pCurrent = m_pEnd;
                return false;
            }
            m_pCurrent = lf;
            if (!crossLine)
                return false;
            m_pCurrent++;
            m_nLine++;
            continue;
        }

        if (m_pCurrent[0] == '/' && m_pCurrent + 1 < m_pEnd && m_pCurrent[1] == '*') {
            m_pCurrent += 2;
            bool lineEnd = false;
            while (m_pCurrent < m_pEnd &&
                    !(m_pCurrent[0] == '*' && m_pCurrent + 1 < m_pEnd && m_pCurrent[1] == '/')) {
                if (*m_pCurrent == '\n') {
                    m_nLine++;
                    lineEnd = true;
                }
                m_pCurrent++;
            }
            if (m_pCurrent >= m_pEnd)
                return false;
            m_pCurrent += 2;
            if (lineEnd && !crossLine)
                return false;
            continue;
        }
        break;
    }

    int n = 0;
    // The delimiters are dropped, so "" succeeds with an empty token. In the other branch only a
    // separator ends a token: a//b stays whole.
    if (*m_pCurrent == '"' || *m_pCurrent == '(') {
        char close = *m_pCurrent == '"' ? '"' : ')';
        m_pCurrent++;
        while (m_pCurrent < m_pEnd && *m_pCurrent != close) {
            if (n >= YSCRIPT_MAX_TOKEN - 1) {
                m_szToken[n] = 0;
                return false;
            }
            m_szToken[n++] = *m_pCurrent++;
        }
        if (m_pCurrent < m_pEnd)
            m_pCurrent++;
    } else {
        while (m_pCurrent < m_pEnd && !IsSeparator(*m_pCurrent)) {
            if (n >= YSCRIPT_MAX_TOKEN - 1) {
                m_szToken[n] = 0;
                return false;
            }
            m_szToken[n++] = *m_pCurrent++;
        }
    }
    m_szToken[n] = 0;
    return true;
}

// Puts back the cursor and the line count, but m_szToken keeps the peeked token.
bool YScriptFile::PeekNextToken(bool crossLine)
{
    char* current = m_pCurrent;
    int line = m_nLine;
    bool ok = GetNextToken(crossLine);
    m_pCurrent = current;
    m_nLine = line;
    return ok;
}

// Uses up the tokens before the match and the match itself, so the next call returns what follows
// it.
bool YScriptFile::MatchToken(const char* text, bool caseSensitive)
{
    if (!text)
        return false;
    while (GetNextToken(true)) {
        if (caseSensitive ? strcmp(m_szToken, text) == 0 : _stricmp(m_szToken, text) == 0)
            return true;
    }
    return false;
}

bool YScriptFile::SkipLine()
{
    if (m_pCurrent && m_pCurrent < m_pEnd) {
        char* lf = (char*)memchr(m_pCurrent, '\n', (size_t)(m_pEnd - m_pCurrent));
        m_pCurrent = lf ? lf + 1 : m_pEnd;
    }
    m_nLine++;
    return true;
}
