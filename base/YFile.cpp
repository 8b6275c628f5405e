/*
 * Wraps a stdio stream whose first four bytes can mark it as text or binary, and resolves
 * backslash paths against a work directory. Open writes or examines the mark, and later reads and
 * writes go straight to the stream. InitializeFileModule sets the work directory and creates the
 * module log, and FinalizeFileModule clears both; the full and relative path helpers depend on
 * that shared directory. Paths put together from parts go through Join, which yields an empty
 * string rather than a shortened path.
 */
#include "base/YFile.h"

#include <cstring>
#include <new>
#include <string>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Paths.h"

char g_szWorkDir[MAX_PATH] = "";
bool g_bPackageReadBuffer = false;

namespace {

// Cleared from the caller's flags on reading, so that the file's own mark decides the kind.
const DWORD kKindBits = YFILE_TEXT | YFILE_BINARY;

// Bytes above 127 are compared as they are, whatever the locale.
inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c;
}

void StripLineEnd(char* s)
{
    // Two passes take off both halves of "\r\n", the '\n' first.
    for (int i = 0; i < 2; i++) {
        size_t n = strlen(s);
        if (n && (s[n - 1] == '\n' || s[n - 1] == '\r'))
            s[n - 1] = 0;
    }
}

// dst = a + b + c when it fits in size bytes; empty otherwise.
void Join(char* dst, size_t size, const char* a, const char* b = "", const char* c = "")
{
    if (!dst || size == 0)
        return;
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    // An equal length is refused too, because the terminator needs a byte: size 8 holds 7
    // characters.
    if (la + lb + lc >= size) {
        dst[0] = 0;
        return;
    }
    // memmove lets a lie inside dst, as when GetRelativePath shortens a path in place.
    memmove(dst, a, la);
    memmove(dst + la, b, lb);
    memmove(dst + la + lb, c, lc);
    dst[la + lb + lc] = 0;
}

// The first rules of both full-path helpers. True when they decide the result.
bool SpecialName(char* dst, size_t size, const char*& name)
{
    size_t n = name ? strlen(name) : 0;
    // An empty name, or a longer one that starts with a backslash, gives an empty result. A drive
    // path such as "C:\a" is taken unchanged. For ".\a" the caller's own pointer moves on to "a",
    // and the caller then does the joining.
    if (n == 0 || (n > 1 && name[0] == '\\')) {
        dst[0] = 0;
        return true;
    }
    if (n > 3 && name[1] == ':' && name[2] == '\\') {
        Join(dst, size, name);
        return true;
    }
    if (n > 2 && name[0] == '.' && name[1] == '\\')
        name += 2;
    return false;
}

bool EndsWithBackslash(const char* s)
{
    size_t n = strlen(s);
    return n > 0 && s[n - 1] == '\\';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// YFile

YFile::YFile() : m_pFile(nullptr), m_dwOpenFlags(0), m_bOpened(false)
{
    m_szFullPath[0] = 0;
    m_szRelativePath[0] = 0;
}

YFile::~YFile()
{
    YFile::Close();
}

bool YFile::OpenInFolder(const char* folder, const char* name, DWORD flags)
{
    char path[MAX_PATH];
    GetFullPathInFolder(path, folder, name);
    return Open(path, flags);
}

bool YFile::Open(const char* path, DWORD flags)
{
    if (m_bOpened || m_pFile)
        Close();
    if (!path)
        return false;
    SafeStrCopy(m_szFullPath, path);
    GetRelativePath(path, m_szRelativePath);

    char mode[8];
    int n = 0;
    if (flags & YFILE_READ)
        mode[n++] = 'r';
    if (flags & YFILE_WRITE)
        mode[n++] = 'w';
    if (flags & YFILE_APPEND)
        mode[n++] = 'a';
    // The letters follow the flags: YFILE_READ with YFILE_TEXT gives "rt", and YFILE_WRITE alone
    // gives "wb".
    mode[n++] = (flags & YFILE_TEXT) ? 't' : 'b';
    mode[n] = 0;
    m_pFile = PlatformFopen(path, mode);
    if (!m_pFile)
        return false;

    if (flags & YFILE_WRITE) {
        m_dwOpenFlags = flags;
        fwrite((flags & YFILE_TEXT) ? "MOXT" : "MOXB", 1, 4, m_pFile);
    } else {
        // After a recognised mark the stream stands at byte 4, so the first Read returns data and
        // not the mark.
        m_dwOpenFlags = flags & ~kKindBits;
        char head[4];
        size_t got = fread(head, 1, 4, m_pFile);
        if (got == 4 && memcmp(head, "MOXB", 4) == 0) {
            m_dwOpenFlags |= YFILE_BINARY;
        } else if (got == 4 && memcmp(head, "MOXT", 4) == 0) {
            m_dwOpenFlags |= YFILE_TEXT;
        } else {
            m_dwOpenFlags |= YFILE_TEXT;
            // Without a mark the four bytes are content and must be read again. clearerr drops the
            // end-of-file state that a file shorter than four bytes has set.
            clearerr(m_pFile);
            fseek(m_pFile, 0, SEEK_SET);
        }
    }
    m_bOpened = true;
    return true;
}

// Goes to byte 0, which in a marked file is the mark itself and not the first byte of data.
bool YFile::ResetPointer()
{
    if (m_pFile)
        fseek(m_pFile, 0, SEEK_SET);
    return true;
}

bool YFile::Close()
{
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bOpened = false;
    return true;
}

// The result is true even at the end of the file or with no file open; *count is what tells how
// much arrived. Write reports in the same way.
bool YFile::Read(void* buffer, DWORD length, DWORD* count)
{
    size_t got = 0;
    if (m_pFile && buffer && length)
        got = fread(buffer, 1, length, m_pFile);
    if (count)
        *count = (DWORD)got;
    return true;
}

bool YFile::Write(const void* data, DWORD length, DWORD* count)
{
    size_t put = 0;
    if (m_pFile && data && length)
        put = fwrite(data, 1, length, m_pFile);
    if (count)
        *count = (DWORD)put;
    return true;
}

// *length includes the terminator: "abc" with its line end gives 4. A line longer than the buffer
// arrives in pieces over several calls.
bool YFile::ReadLine(char* buffer, int size, int* length)
{
    if (!m_pFile || !buffer || size <= 0)
        return false;
    if (!fgets(buffer, size, m_pFile))
        return false;
    StripLineEnd(buffer);
    if (length)
        *length = (int)strlen(buffer) + 1;
    return true;
}

// Returns true only when the NUL was found. At the end of the file the part read so far is
// terminated; when the buffer fills up, its last character gives way to the terminator. *length is
// left alone in both cases.
bool YFile::ReadString(char* buffer, int size, int* length)
{
    if (!m_pFile || !buffer || size <= 0)
        return false;
    for (int n = 0; n < size; n++) {
        int c = fgetc(m_pFile);
        if (c == EOF) {
            buffer[n] = 0;
            return false;
        }
        buffer[n] = (char)c;
        if (c == 0) {
            if (length)
                *length = n + 1;
            return true;
        }
    }
    buffer[size - 1] = 0;
    return false;
}

bool YFile::WriteLine(const char* text)
{
    if (!m_pFile || !text)
        return false;
    return fputs(text, m_pFile) >= 0 && fputc('\n', m_pFile) != EOF;
}

bool YFile::GetStringAfter(const char* line, const char* prefix, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return false;
    // Cleared first, so a line without the prefix leaves out empty. For this reason out must not
    // be the buffer that holds line.
    out[0] = 0;
    if (!line || !prefix)
        return false;
    size_t n = strlen(prefix);
    if (strncmp(line, prefix, n) != 0)
        return false;
    lstrcpyn(out, line + n, outSize);
    return true;
}

LONG YFile::GetPos()
{
    return m_pFile ? (LONG)ftell(m_pFile) : 0;
}

// Offsets from the start include the four-byte mark. An origin other than 0, 1 or 2 is refused
// without moving.
bool YFile::Seek(LONG offset, int origin)
{
    if (!m_pFile)
        return false;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return false;
    }
    return fseek(m_pFile, offset, whence) == 0;
}

// ---------------------------------------------------------------------------------------------
// File module

bool InitializeFileModule(bool packageReadBuffer)
{
    // A second call ends the first session, so that its log is released before the pointer is
    // replaced.
    if (g_pYFLog)
        FinalizeFileModule();
    g_bPackageReadBuffer = packageReadBuffer;
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectory(sizeof(cwd), cwd);
    // GetCurrentDirectory returns the size it needs when the buffer is too small, hence the upper
    // test; the work directory is then left empty.
    SetWorkDir(n > 0 && n < sizeof(cwd) ? cwd : "");
    g_pYFLog = new (std::nothrow) YLogFile;
    if (!g_pYFLog)
        return false;
    g_pYFLog->Init("YF.log", "Yrvantis File Module Error Log", false);
    return true;
}

bool FinalizeFileModule()
{
    if (g_pYFLog) {
        g_pYFLog->Release();
        delete g_pYFLog;
        g_pYFLog = nullptr;
    }
    g_szWorkDir[0] = 0;
    return true;
}

bool SetWorkDir(const char* dir)
{
    SafeStrCopy(g_szWorkDir, dir);
    // One trailing backslash is cut, because the helpers put in their own: "C:\game\" becomes
    // "C:\game".
    size_t n = strlen(g_szWorkDir);
    if (n > 0 && g_szWorkDir[n - 1] == '\\')
        g_szWorkDir[n - 1] = 0;
    return true;
}

const char* GetWorkDir()
{
    return g_szWorkDir;
}

// ---------------------------------------------------------------------------------------------
// Path helpers

void GetFullPathInFolder(char* dst, size_t dstSize, const char* folder, const char* name)
{
    if (!dst || dstSize == 0)
        return;
    if (SpecialName(dst, dstSize, name))
        return;
    // With "C:\game" and folder "data", name "a.txt" gives "C:\game\data\a.txt". A null or empty
    // folder leaves first ending in a backslash, so no second one is added.
    std::string first = std::string(g_szWorkDir) + "\\" + (folder ? folder : "");
    Join(dst, dstSize, first.c_str(), EndsWithBackslash(first.c_str()) ? "" : "\\", name);
}

void GetFullPath(char* dst, size_t dstSize, const char* name)
{
    if (!dst || dstSize == 0)
        return;
    if (SpecialName(dst, dstSize, name))
        return;
    if (g_szWorkDir[0])
        Join(dst, dstSize, g_szWorkDir, EndsWithBackslash(g_szWorkDir) ? "" : "\\", name);
    else
        Join(dst, dstSize, name);
}

void GetRelativePath(const char* path, char* dst, size_t dstSize)
{
    if (!dst || dstSize == 0)
        return;
    if (!path) {
        dst[0] = 0;
        return;
    }
    const char* rest = path;
    if (g_szWorkDir[0]) {
        size_t i = 0;
        while (g_szWorkDir[i] &&
               FoldAscii((unsigned char)path[i]) == FoldAscii((unsigned char)g_szWorkDir[i]))
            i++;
        if (g_szWorkDir[i] == 0) {
            rest = path + i;
            if (*rest == '\\')
                rest++;
        }
    } else if (*rest == '\\') {
        rest++;
    }
    Join(dst, dstSize, rest);
}

bool GetFileTitleFromPath(const char* path, char* dst, size_t dstSize)
{
    if (!dst || dstSize == 0)
        return false;
    dst[0] = 0;
    // An empty path counts as success with an empty title, whereas one that ends in a separator
    // fails below.
    if (!path || !path[0])
        return true;
    const char* title = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            title = p + 1;
    if (!*title)
        return false;
    Join(dst, dstSize, title);
    // Join leaves dst empty when the title does not fit, which turns into false here.
    return dst[0] != 0;
}

bool GetFolderOfPath(const char* path, char* dst, size_t size)
{
    if (!dst || size == 0)
        return true;
    dst[0] = 0;
    if (!path || !path[0])
        return true;
    const char* last = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            last = p;
    if (!last || last == path)
        return true;
    // The separator is left out: in "a\b\c.txt" the last one is at index 3, so "a\b" is copied.
    size_t n = (size_t)(last - path);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, path, n);
    dst[n] = 0;
    return true;
}
