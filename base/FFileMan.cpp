/*
 * Loads a list file into heap-allocated records: a 32-bit count, then for each record a
 * NUL-terminated name, a second string that is read and dropped, and three numbers. Init frees
 * what an earlier load left, then ends with either the full list and an open stream or with
 * nothing at all. Free is the one place that drops both records and stream, and Init, Release and
 * the destructor all go through it.
 */
#include "base/FFileMan.h"

#include <cstring>
#include <new>

#include "base/YFile.h"
#include "platform/core/Paths.h"

namespace {

// The low byte comes first whatever the host's order: 00 08 00 00 gives 2048. A short read leaves
// *v as it was.
bool ReadInt32(FILE* f, int* v)
{
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *v = (int)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
               ((uint32_t)b[3] << 24));
    return true;
}

// A NUL-terminated string of at most size - 1 characters; false when longer or cut short.
bool ReadCString(FILE* f, char* dst, size_t size)
{
    for (size_t n = 0; n < size; n++) {
        int c = fgetc(f);
        if (c == EOF)
            return false;
        dst[n] = (char)c;
        if (c == 0)
            return true;
    }
    dst[size - 1] = 0;
    return false;
}

} // namespace

FFileMan::FFileMan(const char* name) : YControl(name), m_pFile(nullptr), m_nNumEntries(0)
{
    SetClassName("FFileMan");
    memset(m_pEntries, 0, sizeof(m_pEntries));
}

FFileMan::~FFileMan()
{
    while (m_nInitCount > 0)
        Release();
    Free();
}

void FFileMan::Free()
{
    for (int i = 0; i < m_nNumEntries; i++) {
        delete m_pEntries[i];
        m_pEntries[i] = nullptr;
    }
    m_nNumEntries = 0;
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool FFileMan::Release()
{
    Free();
    if (m_nInitCount > 0)
        m_nInitCount--;
    return true;
}

bool FFileMan::Init(const char* path)
{
    Free();
    char title[MAX_PATH];
    GetFileTitleFromPath(path ? path : "", title);
    SetName(title);

    m_pFile = PlatformFopen(path ? path : "", "rb");
    bool ok = m_pFile != nullptr;
    int count = 0;
    if (ok)
        ok = ReadInt32(m_pFile, &count) && count >= 0 && count <= FFILEMAN_MAX_ENTRIES;
    char skipped[260];
    for (int i = 0; ok && i < count; i++) {
        FFileManEntry* entry = new (std::nothrow) FFileManEntry();
        if (!entry) {
            ok = false;
            break;
        }
        // The entry is counted before its fields are read, so that Free also deletes one whose
        // reading broke off.
        m_pEntries[m_nNumEntries++] = entry;
        ok = ReadCString(m_pFile, entry->szName, sizeof(entry->szName)) &&
             ReadCString(m_pFile, skipped, sizeof(skipped)) &&
             ReadInt32(m_pFile, &entry->nValues[0]) && ReadInt32(m_pFile, &entry->nValues[1]) &&
             ReadInt32(m_pFile, &entry->nValues[2]);
    }
    if (!ok) {
        Free();
        g_bMsgLogError = 1;
        LogMessage(this, "Init(): Error occurs.");
        return false;
    }
    m_nInitCount++;
    return true;
}
