// The engine's file object, the file module (work directory, module log) and its path helpers.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform/core/WinTypes.h"

enum YFileOpenFlags {
    YFILE_READ = 0x01,
    YFILE_WRITE = 0x02,
    YFILE_APPEND = 0x04,
    YFILE_TEXT = 0x08,
    YFILE_BINARY = 0x10,
};

// A data file opened for reading, writing or appending. On reading, the open flags record the
// kind the file's four-byte header declares ("MOXB" binary, "MOXT" or none text).
class YFile {
public:
    YFile();
    virtual ~YFile();

    virtual bool OpenInFolder(const char* folder, const char* name, DWORD flags);
    virtual bool Open(const char* path, DWORD flags);
    virtual bool ResetPointer();
    virtual bool Close();
    virtual bool Read(void* buffer, DWORD length, DWORD* count);
    virtual bool Write(const void* data, DWORD length, DWORD* count);
    // One line of at most size - 1 characters without its line end.
    virtual bool ReadLine(char* buffer, int size, int* length);
    // A NUL-terminated string of at most size - 1 characters.
    virtual bool ReadString(char* buffer, int size, int* length);
    virtual bool WriteLine(const char* text);
    // When line begins with prefix, out (of outSize bytes) receives the rest of the line.
    virtual bool GetStringAfter(const char* line, const char* prefix, char* out, int outSize);
    virtual LONG GetPos();
    virtual bool Seek(LONG offset, int origin);

    template <size_t N>
    bool GetStringAfter(const char* line, const char* prefix, char (&out)[N])
    {
        return GetStringAfter(line, prefix, out, (int)N);
    }

    FILE* m_pFile;
    char m_szFullPath[MAX_PATH];
    char m_szRelativePath[MAX_PATH];
    DWORD m_dwOpenFlags;
    bool m_bOpened;
};

extern char g_szWorkDir[MAX_PATH];
extern bool g_bPackageReadBuffer;

bool InitializeFileModule(bool packageReadBuffer);
bool FinalizeFileModule();
bool SetWorkDir(const char* dir);
const char* GetWorkDir();

// Path helpers. Each writes into dst of dstSize bytes (an array passes its own size); a path
// that does not fit leaves dst empty.
void GetFullPathInFolder(char* dst, size_t dstSize, const char* folder, const char* name);
void GetFullPath(char* dst, size_t dstSize, const char* name);
void GetRelativePath(const char* path, char* dst, size_t dstSize);
bool GetFileTitleFromPath(const char* path, char* dst, size_t dstSize);
bool GetFolderOfPath(const char* path, char* dst, size_t size);

template <size_t N>
void GetFullPathInFolder(char (&dst)[N], const char* folder, const char* name)
{
    GetFullPathInFolder(dst, N, folder, name);
}
template <size_t N>
void GetFullPath(char (&dst)[N], const char* name)
{
    GetFullPath(dst, N, name);
}
template <size_t N>
void GetRelativePath(const char* path, char (&dst)[N])
{
    GetRelativePath(path, dst, N);
}
template <size_t N>
bool GetFileTitleFromPath(const char* path, char (&dst)[N])
{
    return GetFileTitleFromPath(path, dst, N);
}
