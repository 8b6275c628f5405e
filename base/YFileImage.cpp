/*
 * Loads a complete file into one heap block and then serves reads and seeks from it without going
 * back to the source. Open calls Init to fill the block, then uses the first four bytes to pick
 * text or binary mode and to place the cursor. The reading methods advance the shared cursor
 * m_dwPos, and Seek keeps it between 0 and m_dwSize. FreeData resets block, size and cursor
 * together, so a read after Close finds no data. Writing is refused.
 */
#include "base/YFileImage.h"

#include <cstring>
#include <new>

#include "base/YFilePackage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Paths.h"

YFileImage::YFileImage() : m_pData(nullptr), m_dwPos(0), m_dwSize(0) {}

YFileImage::~YFileImage()
{
    YFileImage::Close();
}

bool YFileImage::FreeData()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_dwSize = 0;
    m_dwPos = 0;
    return true;
}

bool YFileImage::Init(const char* path)
{
    // The old image goes first, so a failed load leaves the object empty instead of showing the
    // previous file.
    FreeData();
    if (!path)
        path = "";
    SafeStrCopy(m_szFullPath, path);
    GetRelativePath(path, m_szRelativePath);

    // While a package is open, a name missing from it is an error; the disk is not tried as a
    // second choice.
    if (g_pFilePackage) {
        YFilePackageEntry entry;
        if (!g_pFilePackage->FindFile(m_szRelativePath, &entry, nullptr)) {
            YFLog("YFileImage::Can not locate file [%s] in the package!", m_szRelativePath);
            return false;
        }
        // An empty entry still gets one byte and can load with size 0, whereas an empty file on
        // disk is refused below.
        m_pData = new (std::nothrow) BYTE[entry.dwSize ? entry.dwSize : 1];
        if (!m_pData) {
            YFLog("YFileImage::Init(), Not enough memory!");
            return false;
        }
        DWORD capacity = entry.dwSize;
        if (!g_pFilePackage->ReadFile(&entry, m_pData, 0, &capacity)) {
            YFLog("YFileImage::Init(), Error Reading file [%s] from package!", m_szRelativePath);
            FreeData();
            return false;
        }
        m_dwSize = entry.dwSize;
        return true;
    }

    FILE* f = PlatformFopen(path, "rb");
    if (!f) {
        YFLog("YFileImage::Init Can't open file [%s] to create image in memory", path);
        return false;
    }
    // Starting at -1 sends a failed seek down the same error path as a failed ftell.
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    // The upper limit keeps positions within the signed LONG that GetPos returns.
    if (length <= 0 || length > 0x7FFFFFFFl) {
        fclose(f);
        if (length == 0)
            YFLog("YFileImage::Init The file [%s] is zero length!", path);
        else
            YFLog("YFileImage::Init Can't open file [%s] to create image in memory", path);
        return false;
    }
    m_pData = new (std::nothrow) BYTE[length];
    if (!m_pData) {
        fclose(f);
        YFLog("YFileImage::Init Not enough memory!");
        return false;
    }
    bool complete =
            fseek(f, 0, SEEK_SET) == 0 && fread(m_pData, 1, (size_t)length, f) == (size_t)length;
    fclose(f);
    if (!complete) {
        YFLog("YFileImage::Init Can't read file [%s] to create image in memory", path);
        FreeData();
        return false;
    }
    m_dwSize = (DWORD)length;
    return true;
}

bool YFileImage::Open(const char* path, DWORD flags)
{
    if (m_bOpened)
        Close();
    if (!Init(path)) {
        YFLog("YFileImage::Open(), Can not init the file image!");
        return false;
    }
    if (!(flags & YFILE_READ)) {
        YFLog("YFileImage::Open Current we only support read flag to operate a file image");
        FreeData();
        return false;
    }
    // The caller's text or binary flag is dropped because the file's own tag decides. A 10-byte
    // file starting with MOXB opens as binary at position 4, with 6 bytes left to read.
    m_dwOpenFlags = flags & ~(DWORD)(YFILE_TEXT | YFILE_BINARY);
    m_dwPos = 0;
    if (m_dwSize >= 4 && memcmp(m_pData, "MOXB", 4) == 0) {
        m_dwOpenFlags |= YFILE_BINARY;
        m_dwPos = 4;
    } else if (m_dwSize >= 4 && memcmp(m_pData, "MOXT", 4) == 0) {
        m_dwOpenFlags |= YFILE_TEXT;
        m_dwPos = 4;
    } else {
        m_dwOpenFlags |= YFILE_TEXT;
    }
    m_bOpened = true;
    return true;
}

bool YFileImage::ResetPointer()
{
    // Goes to byte 0, not to the position after a tag that Open skipped.
    m_dwPos = 0;
    return true;
}

bool YFileImage::Close()
{
    // The opened flag stays, so a later Open closes again harmlessly; the size goes with the data.
    m_szFullPath[0] = 0;
    return FreeData();
}

// Returns true even at the end of the data, so callers must look at count. With size 10 and
// position 8, a request for 4 bytes copies 2.
bool YFileImage::Read(void* buffer, DWORD length, DWORD* count)
{
    DWORD n = 0;
    if (m_pData && m_dwPos < m_dwSize && buffer) {
        n = m_dwSize - m_dwPos;
        if (length < n)
            n = length;
        memcpy(buffer, m_pData + m_dwPos, n);
        m_dwPos += n;
    }
    if (count)
        *count = n;
    return true;
}

bool YFileImage::Write(const void*, DWORD, DWORD* count)
{
    if (count)
        *count = 0;
    return false;
}

bool YFileImage::WriteLine(const char*)
{
    return false;
}

bool YFileImage::ReadLine(char* buffer, int size, int* length)
{
    if (!m_pData || m_dwPos >= m_dwSize || !buffer || size <= 0)
        return false;
    int n = 0;
    // One byte is kept back for the NUL; a line that does not fit continues on the next call.
    while (n < size - 1 && m_dwPos < m_dwSize) {
        char c = (char)m_pData[m_dwPos++];
        buffer[n++] = c;
        if (c == '\r') {
            if (m_dwPos < m_dwSize && m_pData[m_dwPos] == '\n')
                m_dwPos++;
            break;
        }
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    for (int i = 0; i < 2 && n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'); i++)
        buffer[--n] = 0;
    // The length includes the NUL: "ab" followed by CR LF gives 3.
    if (length)
        *length = (int)strlen(buffer) + 1;
    return true;
}

bool YFileImage::ReadString(char* buffer, int size, int* length)
{
    if (!buffer || size <= 0)
        return false;
    for (int n = 0; n < size; n++) {
        char c;
        DWORD got = 0;
        Read(&c, 1, &got);
        if (got != 1) {
            buffer[n] = 0;
            return false;
        }
        buffer[n] = c;
        if (c == 0) {
            if (length)
                *length = n + 1;
            return true;
        }
    }
    // No NUL came within size bytes: the last one is overwritten to end the string, and the bytes
    // read stay consumed.
    buffer[size - 1] = 0;
    return false;
}

LONG YFileImage::GetPos()
{
    return (LONG)m_dwPos;
}

bool YFileImage::Seek(LONG offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_dwPos; break;
    case 2: base = m_dwSize; break;
    default: return false;
    }
    // The sum is 64-bit so it cannot wrap before clamping. With size 10 and origin 2, offset -3
    // gives 7 and offset 5 gives 10.
    int64_t pos = base + offset;
    if (pos < 0)
        pos = 0;
    if (pos > (int64_t)m_dwSize)
        pos = m_dwSize;
    m_dwPos = (DWORD)pos;
    return true;
}
