/*
 * Gives access to many named files stored in one archive. Opening for reading starts from the
 * footer at the end, follows its offset to the entry table, checks the records against the file
 * length and sorts them by name. FindFile then searches the sorted table and copies out an entry,
 * which ReadFile uses to fetch the bytes directly or to inflate them through a shared buffer.
 * ReadFile moves the single file handle and reuses that buffer, so calls on one package must not
 * overlap. Close writes the table back for a new or modified package before everything is freed.
 */
#include "base/YFilePackage.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Paths.h"

YFilePackage* g_pFilePackage = nullptr;

namespace {

// Deflate cannot expand data by more than this factor.
const uint64_t kMaxInflateRatio = 1032;
// Name length, at least one name byte, offset, size and stored size.
const int64_t kMinRecordSize = 4 + 1 + 12;

// Assembles the value byte by byte, lowest first, so neither host byte order nor alignment
// matters: 03 00 01 00 gives 0x10003. The unsigned casts keep the shift of the top byte out of the
// sign bit.
int32_t GetInt32(const BYTE* p)
{
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                     ((uint32_t)p[3] << 24));
}

void PutInt32(BYTE* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (BYTE)u;
    p[1] = (BYTE)(u >> 8);
    p[2] = (BYTE)(u >> 16);
    p[3] = (BYTE)(u >> 24);
}

bool ReadAt(FILE* f, int64_t offset, void* dst, size_t size)
{
    if (fseek(f, (long)offset, SEEK_SET) != 0)
        return false;
    // A zero-length read succeeds without touching dst, which ReadFile allows to be null in that
    // case.
    return size == 0 || fread(dst, 1, size, f) == size;
}

} // namespace

YFilePackage::YFilePackage()
    : m_bModified(false), m_nMode(0), m_nCount(0), m_pEntries(nullptr), m_pFile(nullptr),
      m_pReadBuffer(nullptr), m_dwReadBufferSize(0), m_bSorted(false)
{
    memset(&m_Header, 0, sizeof(m_Header));
    m_szPath[0] = 0;
}

YFilePackage::~YFilePackage()
{
    Close();
}

bool YFilePackage::Open(const char* path, int mode)
{
    // Reopening closes the previous package first, and that may write its table to disk.
    if (m_pFile || m_pEntries || m_pReadBuffer)
        Close();
    if (!path)
        path = "";
    // Reserves 1 MiB up front when the flag is set, so compressed entries with up to that many
    // stored bytes need no reallocation later.
    if (g_bPackageReadBuffer && !PrepareBuffer(0x100000))
        return false;
    // Kept because Close has to reopen the same path to write back a modified table.
    SafeStrCopy(m_szPath, path);

    if (mode == 0)
        return ReadPackage(path);
    if (mode == 1) {
        m_pFile = PlatformFopen(path, "wb");
        if (!m_pFile) {
            YFLog("YFilePackage::Open(), Can not create file [%s]", path);
            return false;
        }
        // Nothing is written yet. If no entries are added, Close writes just the 272-byte footer
        // at offset 0.
        memset(&m_Header, 0, sizeof(m_Header));
        m_Header.nVersion = YFILEPACKAGE_VERSION;
        m_Header.nTableOffset = 0;
        SafeStrCopy(m_Header.szDescription, YFILEPACKAGE_BANNER);
        m_nCount = 0;
        m_nMode = 1;
        m_bModified = false;
        m_bSorted = false;
        return true;
    }
    YFLog("YFilePackage::Open(), Unknown open mode [%d]!", mode);
    return false;
}

bool YFilePackage::ReadPackage(const char* path)
{
    FILE* f = PlatformFopen(path, "rb");
    if (!f) {
        YFLog("YFilePackage::Open(), Can not open file [%s]", path);
        return false;
    }
    bool ok = false;
    BYTE* table = nullptr;
    // The loop runs once; it lets each failed check break out to the shared cleanup below it.
    do {
        if (fseek(f, 0, SEEK_END) != 0)
            break;
        int64_t length = ftell(f);
        if (length < 4) {
            YFLog("YFilePackage::Open(), Incorrect version!");
            break;
        }
        BYTE word[4];
        // The version word in the last four bytes is tested first, so an unrelated file is turned
        // away before any other field is used.
        if (!ReadAt(f, length - 4, word, 4) || GetInt32(word) != YFILEPACKAGE_VERSION) {
            YFLog("YFilePackage::Open(), Incorrect version!");
            break;
        }
        if (length < YFILEPACKAGE_FOOTER_SIZE) {
            YFLog("YFilePackage::Open(), The file [%s] is too short!", path);
            break;
        }
        BYTE footer[YFILEPACKAGE_FOOTER_SIZE];
        if (!ReadAt(f, length - YFILEPACKAGE_FOOTER_SIZE, footer, sizeof(footer))) {
            YFLog("YFilePackage::Open(), Can not read the header of [%s]!", path);
            break;
        }
        // Footer layout: version at 0, table offset at 4, description at 8, entry count at 264 and
        // the version word again at 268. WriteTable must keep the same positions.
        m_Header.nVersion = GetInt32(footer);
        m_Header.nTableOffset = GetInt32(footer + 4);
        memcpy(m_Header.szDescription, footer + 8, sizeof(m_Header.szDescription));
        // The text comes from the file and may fill the array, so the terminator is forced.
        m_Header.szDescription[sizeof(m_Header.szDescription) - 1] = 0;
        int32_t count = GetInt32(footer + 264);

        int64_t tableEnd = length - YFILEPACKAGE_FOOTER_SIZE;
        int64_t tableOffset = m_Header.nTableOffset;
        if (tableOffset < 0 || tableOffset > tableEnd) {
            YFLog("YFilePackage::Open(), Entry table [%d] outside the file!",
                    m_Header.nTableOffset);
            break;
        }
        int64_t tableSize = tableEnd - tableOffset;
        // Bounds the count by what the table could hold before memory is allocated for it. At 17
        // bytes for the smallest record, a 170-byte table allows at most 10 entries.
        if (count < 0 || count > tableSize / kMinRecordSize) {
            YFLog("YFilePackage::Open(), Bad entry count [%d]!", count);
            break;
        }
        if (count > 0) {
            m_pEntries = new (std::nothrow) YFilePackageEntry[count];
            table = new (std::nothrow) BYTE[tableSize];
            if (!m_pEntries || !table) {
                YFLog("YFilePackage::Open(), Not enough memory!");
                break;
            }
        }
        if (count > 0 && !ReadAt(f, tableOffset, table, (size_t)tableSize)) {
            YFLog("YFilePackage::Open(), Can not read the entry table!");
            break;
        }

        int64_t pos = 0;
        int i = 0;
        for (; i < count; i++) {
            if (pos + 4 > tableSize) {
                YFLog("YFilePackage::Open(), Entry %d lies outside the entry table!", i);
                break;
            }
            // A record is the name length, the name with its NUL, then offset, size and stored
            // size, four bytes each. The length is checked against the szName array before
            // anything is copied there.
            int32_t n = GetInt32(table + pos);
            pos += 4;
            if (n < 1 || n > YFILEPACKAGE_MAX_NAME) {
                YFLog("YFilePackage::Open(), Bad name length [%d] of entry %d!", n, i);
                break;
            }
            if (pos + n + 12 > tableSize) {
                YFLog("YFilePackage::Open(), Entry %d lies outside the entry table!", i);
                break;
            }
            // Sorting and searching compare szName as a C string, so the NUL must really be there.
            if (table[pos + n - 1] != 0) {
                YFLog("YFilePackage::Open(), The name of entry %d is not terminated!", i);
                break;
            }
            YFilePackageEntry& e = m_pEntries[i];
            memcpy(e.szName, table + pos, (size_t)n);
            pos += n;
            int32_t offset = GetInt32(table + pos);
            int32_t size = GetInt32(table + pos + 4);
            int32_t stored = GetInt32(table + pos + 8);
            pos += 12;
            // A stored size equal to or above the real size marks uncompressed data, of which just
            // size bytes are read. Size 100 with stored 100 is raw; size 100 with stored 40 is
            // compressed.
            bool raw = stored >= size;
            int64_t held = raw ? size : stored;
            // The 64-bit sum cannot overflow when offset and length are both large. The ratio test
            // rejects impossible sizes: 10 stored bytes may claim at most 10320.
            if (offset < 0 || size < 0 || stored < 0 || (int64_t)offset + held > length ||
                (!raw && (uint64_t)size > (uint64_t)stored * kMaxInflateRatio)) {
                YFLog("YFilePackage::Open(), The data of entry [%s] lie outside the file!",
                        e.szName);
                break;
            }
            e.dwOffset = (DWORD)offset;
            e.dwSize = (DWORD)size;
            e.dwStoredSize = (DWORD)stored;
        }
        // A bad record left only the inner loop; this second break reaches the cleanup.
        if (i < count)
            break;
        m_nCount = count;
        ok = true;
    } while (false);

    delete[] table;
    // The handle is still held by f alone here, so it is closed directly and m_pFile stays null.
    if (!ok) {
        fclose(f);
        delete[] m_pEntries;
        m_pEntries = nullptr;
        m_nCount = 0;
        return false;
    }
    m_pFile = f;
    SortEntries();
    m_bModified = false;
    m_nMode = 0;
    return true;
}

// Writes the records in their current memory order at the table offset, then the footer. On
// success the file position is left just past the footer, and Close takes it as the new end of the
// file.
bool YFilePackage::WriteTable()
{
    if (!m_pFile || fseek(m_pFile, m_Header.nTableOffset, SEEK_SET) != 0)
        return false;
    bool ok = true;
    for (int i = 0; i < m_nCount; i++) {
        const YFilePackageEntry& e = m_pEntries[i];
        // The cap of 259 characters plus the NUL keeps the length within the 260 that ReadPackage
        // accepts.
        int32_t n = (int32_t)strnlen(e.szName, sizeof(e.szName) - 1) + 1;
        BYTE word[4];
        PutInt32(word, n);
        ok = ok && fwrite(word, 1, 4, m_pFile) == 4;
        ok = ok && fwrite(e.szName, 1, (size_t)n - 1, m_pFile) == (size_t)n - 1 &&
             fputc(0, m_pFile) != EOF;
        BYTE rest[12];
        PutInt32(rest, (int32_t)e.dwOffset);
        PutInt32(rest + 4, (int32_t)e.dwSize);
        PutInt32(rest + 8, (int32_t)e.dwStoredSize);
        ok = ok && fwrite(rest, 1, 12, m_pFile) == 12;
    }
    BYTE footer[YFILEPACKAGE_FOOTER_SIZE];
    PutInt32(footer, m_Header.nVersion);
    PutInt32(footer + 4, m_Header.nTableOffset);
    memcpy(footer + 8, m_Header.szDescription, sizeof(m_Header.szDescription));
    PutInt32(footer + 264, m_nCount);
    PutInt32(footer + 268, YFILEPACKAGE_VERSION);
    ok = ok && fwrite(footer, 1, sizeof(footer), m_pFile) == sizeof(footer);
    // The flush comes first in the expression so that it runs even after a failed write; errors
    // held back by buffering show up here.
    return fflush(m_pFile) == 0 && ok;
}

bool YFilePackage::Close()
{
    if (m_pFile && m_nMode == 1) {
        WriteTable();
    } else if (m_pFile && m_nMode == 0 && m_bModified) {
        // The package is read-only while open; only a write-back opens it for updating.
        fclose(m_pFile);
        m_pFile = PlatformFopen(m_szPath, "r+b");
        if (m_pFile && WriteTable()) {
            long end = ftell(m_pFile);
            // The handle is closed before the file is cut to its new length. Without the cut, a
            // shorter table would leave the old footer at the end, where the next open looks for
            // it.
            fclose(m_pFile);
            m_pFile = nullptr;
            std::error_code ec;
            std::filesystem::resize_file(MapPath(m_szPath), (uintmax_t)end, ec);
        } else {
            YFLog("YFilePackage::Close(), Can not write file [%s]", m_szPath);
        }
    }
    FreeAll();
    return true;
}

// Can be called repeatedly, since the pointers are nulled. The read buffer comes from realloc and
// so needs free, while the entries come from new[].
void YFilePackage::FreeAll()
{
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nCount = 0;
    free(m_pReadBuffer);
    m_pReadBuffer = nullptr;
    m_dwReadBufferSize = 0;
    m_bSorted = false;
    m_bModified = false;
}

bool YFilePackage::FindFile(const char* name, YFilePackageEntry* entry, int* index)
{
    if (!name)
        return false;
    size_t n = strlen(name);
    if (n > YFILEPACKAGE_MAX_NAME - 1)
        return false;
    char buffer[YFILEPACKAGE_MAX_NAME];
    memcpy(buffer, name, n + 1);
    for (char* p = buffer; *p; p++)
        if (*p == '/')
            *p = '\\';
    // Together with the slash conversion above and the trimming below, this turns "./maps/a.txt "
    // into "maps\a.txt", the form the stored names are compared with.
    char* key = buffer;
    if (n > 2 && key[0] == '.' && key[1] == '\\') {
        key += 2;
        n -= 2;
    }
    while (n > 0 && key[n - 1] == ' ')
        key[--n] = 0;

    int found = -1;
    if (m_nCount > 0 && m_pEntries) {
        // Halving the range depends on the order made by SortEntries with the same _stricmp. Code
        // that changes names or adds entries must sort again or clear m_bSorted, which selects the
        // linear scan.
        if (m_bSorted) {
            int lo = 0, hi = m_nCount - 1;
            while (lo <= hi) {
                int mid = lo + (hi - lo) / 2;
                int c = _stricmp(m_pEntries[mid].szName, key);
                if (c < 0) {
                    lo = mid + 1;
                } else if (c > 0) {
                    hi = mid - 1;
                } else {
                    found = mid;
                    break;
                }
            }
        } else {
            for (int i = 0; i < m_nCount && found < 0; i++)
                if (_stricmp(m_pEntries[i].szName, key) == 0)
                    found = i;
        }
    }
    if (found < 0)
        return false;
    if (entry)
        *entry = m_pEntries[found];
    if (index)
        *index = found;
    return true;
}

bool YFilePackage::ReadFile(const YFilePackageEntry* entry, void* dst, DWORD offset, DWORD* length)
{
    if (!entry || !length)
        return false;
    if (offset > entry->dwSize) {
        YFLog("YFilePackage::ReadFile(), Offset [%d] beyond the end of the file!", (int)offset);
        return false;
    }
    // The buffer must take everything from offset to the end; partial reads are refused. Size 100
    // with offset 60 needs a capacity of 40, and length is not updated with the result.
    DWORD want = entry->dwSize - offset;
    if (*length < want) {
        YFLog("YFilePackage::ReadFile(), Buffer is too small!");
        return false;
    }
    if (!m_pFile || (want > 0 && !dst))
        return false;

    if (entry->dwStoredSize >= entry->dwSize) {
        if (!ReadAt(m_pFile, (int64_t)entry->dwOffset + offset, dst, want)) {
            YFLog("YFilePackage::ReadFile(), Can not read file [%s] from the package!",
                    entry->szName);
            return false;
        }
        return true;
    }

    if (!PrepareBuffer(entry->dwStoredSize))
        return false;
    // uncompress inflates a whole stream from its start, so it cannot begin partway through the
    // file.
    if (offset != 0) {
        YFLog("YFilePackage::ReadFile(), use a offset for read is not allowed when using a "
              "compressed package!");
        return false;
    }
    if (!ReadAt(m_pFile, entry->dwOffset, m_pReadBuffer, entry->dwStoredSize)) {
        YFLog("YFilePackage::ReadFile(), Can not read file [%s] from the package!", entry->szName);
        return false;
    }
    // Passed in as the capacity of dst and returned as the number of bytes produced. Fewer than
    // dwSize counts as failure even when zlib reports success.
    uLongf outLength = entry->dwSize;
    int r = uncompress((Bytef*)dst, &outLength, m_pReadBuffer, entry->dwStoredSize);
    if (r != Z_OK || outLength != entry->dwSize) {
        YFLog("YFilePackage::ReadFile(), Can not uncompress file [%s]!", entry->szName);
        return false;
    }
    return true;
}

// The buffer grows but does not shrink until FreeAll. If realloc fails, the old block and its
// recorded size both remain valid.
bool YFilePackage::PrepareBuffer(DWORD size)
{
    if (m_dwReadBufferSize >= size)
        return true;
    BYTE* grown = (BYTE*)realloc(m_pReadBuffer, size);
    if (!grown) {
        YFLog("YFilePackage::PrepareBuffer(), Not enough memory!");
        return false;
    }
    m_pReadBuffer = grown;
    m_dwReadBufferSize = size;
    return true;
}

// Selection sort: comparisons grow with the square of the count, but at most count - 1 swaps of
// the 272-byte entries are made. Indexes obtained from FindFile earlier may no longer match
// afterwards.
void YFilePackage::SortEntries()
{
    for (int i = 0; i + 1 < m_nCount; i++) {
        int smallest = i;
        for (int j = i + 1; j < m_nCount; j++)
            if (_stricmp(m_pEntries[j].szName, m_pEntries[smallest].szName) < 0)
                smallest = j;
        if (smallest != i) {
            YFilePackageEntry t = m_pEntries[i];
            m_pEntries[i] = m_pEntries[smallest];
            m_pEntries[smallest] = t;
        }
    }
    m_bSorted = true;
}

// The current package is closed before the new one is tried, so after a failure no package is open
// and YFileImage reads from disk.
bool OpenFilePackage(const char* path)
{
    CloseFilePackage();
    YFilePackage* package = new (std::nothrow) YFilePackage;
    if (!package) {
        YFLog("OpenFilePackage(), Not enough memory!");
        return false;
    }
    g_pFilePackage = package;
    if (!package->Open(path, 0)) {
        YFLog("OpenFilePackage(), Can not open package [%s]", path ? path : "");
        g_pFilePackage = nullptr;
        delete package;
        return false;
    }
    return true;
}

bool CloseFilePackage()
{
    if (g_pFilePackage) {
        g_pFilePackage->Close();
        delete g_pFilePackage;
        g_pFilePackage = nullptr;
    }
    return true;
}
