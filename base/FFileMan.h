// A binary list of file names, each with three numbers.
#pragma once
#include <cstdio>

#include "base/YObject.h"

#define FFILEMAN_MAX_ENTRIES 2048

struct FFileManEntry {
    char szName[128];
    int nValues[3];
};

class FFileMan : public YControl {
public:
    explicit FFileMan(const char* name = nullptr);
    ~FFileMan() override;

    // Reads the list; the file stays open until Release.
    bool Init(const char* path);
    bool Release() override;

    FILE* m_pFile;
    int m_nNumEntries;
    FFileManEntry* m_pEntries[FFILEMAN_MAX_ENTRIES];

private:
    void Free();
};
