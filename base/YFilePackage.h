// The package file: zlib-compressed or raw entries, an entry table and a footer at its end.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/core/WinTypes.h"

#define YFILEPACKAGE_VERSION 0x10003
#define YFILEPACKAGE_BANNER "Yrvantis File Package"
// Header, count and version word at the end of every package.
#define YFILEPACKAGE_FOOTER_SIZE 272
// The longest name a table record holds, its NUL included.
#define YFILEPACKAGE_MAX_NAME 260

struct YFilePackageHeader {
    int32_t nVersion;
    int32_t nTableOffset;
    char szDescription[256];
};
static_assert(sizeof(YFilePackageHeader) == 264, "package header");

struct YFilePackageEntry {
    char szName[YFILEPACKAGE_MAX_NAME];
    DWORD dwOffset;
    DWORD dwSize;
    DWORD dwStoredSize;
};
static_assert(sizeof(YFilePackageEntry) == 272, "package entry");

class YFilePackage {
public:
    YFilePackage();
    ~YFilePackage();

    // mode 0 reads an existing package, mode 1 creates an empty one.
    bool Open(const char* path, int mode);
    bool Close();
    bool FindFile(const char* name, YFilePackageEntry* entry, int* index);
    // Reads the entry's file from offset into dst; length holds dst's capacity.
    bool ReadFile(const YFilePackageEntry* entry, void* dst, DWORD offset, DWORD* length);
    bool PrepareBuffer(DWORD size);
    void SortEntries();

    bool m_bModified;
    YFilePackageHeader m_Header;
    int m_nMode;
    int m_nCount;
    YFilePackageEntry* m_pEntries;
    FILE* m_pFile;
    BYTE* m_pReadBuffer;
    DWORD m_dwReadBufferSize;
    bool m_bSorted;

private:
    bool ReadPackage(const char* path);
    bool WriteTable();
    void FreeAll();
    char m_szPath[MAX_PATH];
};

extern YFilePackage* g_pFilePackage;

bool OpenFilePackage(const char* path);
bool CloseFilePackage();
