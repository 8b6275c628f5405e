// The INI readers of the window descriptions: separate INI files (mode 0), or every file at
// once from a text (mode 1) or binary (mode 2) INI package.
#pragma once
#include <cstddef>

#include "base/YObject.h"

#define FINI_MAX_FILES 40
#define FINI_MAX_SECTIONS 512
#define FINI_MAX_KEYS 512

enum FIniKeyType {
    FINI_KEY_STRING = 1,
    FINI_KEY_INTEGER = 2,
    FINI_KEY_FLOAT = 3,
};

struct FIniKey {
    int nType;
    char szName[80];
    char szValue[80];
};

struct FIniSection {
    char szName[40];
    int nNumKeys;
    FIniKey* pKeys[FINI_MAX_KEYS];
};

struct FIniFileRecord {
    char szName[40];
    int nNumSecs;
    FIniSection* pSecs[FINI_MAX_SECTIONS];
};

class FIniFile : public YData {
public:
    explicit FIniFile(const char* name = nullptr);
    ~FIniFile() override;

    bool Init(const char* packagePath, const char* iniPath);
    // out receives at most outSize - 1 characters.
    bool GetString(const char* section, const char* key, char* out, size_t outSize);
    bool GetInt(const char* section, const char* key, int* out);
    bool Release() override;
    bool FindFile(const char* title);
    bool FindKey(const char* title, const char* section, const char* key, FIniKey* out);
    bool LoadTxtPackageFile(const char* path);
    bool LoadBinPackageFile(const char* path);

    template <size_t N>
    bool GetString(const char* section, const char* key, char (&out)[N])
    {
        return GetString(section, key, out, N);
    }

    char m_szPackagePath[128];
    char m_szIniPath[128];
    int m_nMode;
    int m_nNumFiles;
    FIniFileRecord* m_pFiles[FINI_MAX_FILES];

private:
    void FreeFiles();
    bool LoadError(const char* message);
};
