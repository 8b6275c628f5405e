/*
 * Checks a 36-byte header, finds the data chunk and then hands out its bytes piece by piece. Open
 * leaves the file on the first data byte, so ReadData can follow it without a Seek. From then on
 * the file's own position and m_dwReadPos move together; code that moves the file by other means
 * must call Seek before the next read. Close only drops the pointer.
 */
#include "media/YMWaveFile.h"

#include <cstring>

#include "base/YFile.h"
#include "media/YMEngine.h"
#include "platform/core/Crt.h"

namespace {

// Builds the value from single bytes, so neither alignment nor the host's byte order matters: 44
// AC 00 00 gives 44100.
DWORD Le32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

WORD Le16(const BYTE* p)
{
    return WORD(p[0] | p[1] << 8);
}

// A short read counts as a failure, so no header field is used half filled.
bool ReadExact(YFile* file, void* dst, DWORD n)
{
    DWORD got = 0;
    return file->Read(dst, n, &got) && got == n;
}

// Walks the chunks from `at` by their sizes (padded to even) to the "data" chunk's offset.
bool FindDataChunk(YFile* file, LONG start, DWORD length, DWORD at, DWORD* found)
{
    BYTE chunk[8];
    // length is tested first because length - 8 would wrap around for a shorter file.
    while (length >= 8 && at <= length - 8) {
        if (!file->Seek(LONG(start + at), 0) || !ReadExact(file, chunk, 8))
            return false;
        if (memcmp(chunk, "data", 4) == 0) {
            *found = at;
            return true;
        }
        DWORD size = Le32(chunk + 4);
        // The loop condition keeps at + 8 within length, so this subtraction cannot wrap.
        if (size > length - at - 8)
            return false;
        // An odd size has one pad byte: a chunk of 5 bytes at 36 puts the next one at 36 + 8 + 5 +
        // 1 = 50.
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

YMWaveFile::YMWaveFile()
    : m_dwDataStart(0), m_dwChunkId(0), m_dwDataBytes(0), m_dwReadPos(0), m_Format{},
      m_Header{}, m_szFileName{}, m_pFile(nullptr)
{
}

bool YMWaveFile::Open(YFile* file)
{
    m_pFile = file;
    m_dwDataStart = m_dwDataBytes = m_dwReadPos = 0;
    if (!file)
        return false;
    SafeStrCopy(m_szFileName, file->m_szFullPath);

    // The file's length, to check the sizes it declares against.
    LONG start = file->GetPos();
    if (!file->Seek(0, 2))
        return false;
    LONG end = file->GetPos();
    // Measuring moved the file to its end; the header is read from the entry position, from which
    // length and all chunk offsets are counted.
    file->Seek(start, 0);
    DWORD length = end > start ? DWORD(end - start) : 0;

    if (!ReadExact(file, m_Header, sizeof(m_Header))) {
        YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
        return false;
    }
    if (memcmp(m_Header, "RIFF", 4) != 0 || memcmp(m_Header + 8, "WAVE", 4) != 0) {
        YMLog("YMWaveFile::Open, File [%s]'s wave header type error!", m_szFileName);
        return false;
    }
    if (memcmp(m_Header + 12, "fmt ", 4) != 0) {
        YMLog("YMWaveFile::Open, File [%s]'s wave format error!", m_szFileName);
        return false;
    }
    DWORD formatSize = Le32(m_Header + 16);
    // The format fields up to offset 35 are read below, hence at least 16 bytes. The 36 header
    // bytes were read, so length - 20 does not wrap.
    if (formatSize < 16 || formatSize > length - 20) {
        YMLog("YMWaveFile::Open, File [%s]'s wave header size error!", m_szFileName);
        return false;
    }

    // The "data" chunk: the chunks after the format chunk are walked by their sizes (text in
    // another chunk may read "data"); a file whose chunk sizes do not add up is searched byte
    // by byte from the end of the header.
    DWORD at = 0;
    BYTE id[4];
    if (!FindDataChunk(file, start, length, 20 + formatSize + (formatSize & 1), &at)) {
        at = 36;
        if (!file->Seek(LONG(start + at), 0) || !ReadExact(file, id, 4)) {
            YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
            return false;
        }
        while (memcmp(id, "data", 4) != 0) {
            at++;
            if (!file->Seek(LONG(start + at), 0) || !ReadExact(file, id, 4)) {
                YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
                return false;
            }
        }
    }
    // The two searches leave the file at different positions, so the chunk is read again from its
    // start.
    if (!file->Seek(LONG(start + at), 0) || !ReadExact(file, id, 4)) {
        YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
        return false;
    }
    m_dwChunkId = Le32(id);
    BYTE size[4];
    if (!ReadExact(file, size, 4)) {
        YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
        return false;
    }
    m_dwDataStart = DWORD(start) + at + 8;
    m_dwDataBytes = Le32(size);
    if (m_dwDataBytes > length - (at + 8)) {
        YMLog("YMWaveFile::Open, File [%s] has corrupt!", m_szFileName);
        return false;
    }
    m_dwReadPos = 0;

    m_Format.wFormatTag = Le16(m_Header + 20);
    m_Format.nChannels = Le16(m_Header + 22);
    m_Format.nSamplesPerSec = Le32(m_Header + 24);
    m_Format.nAvgBytesPerSec = Le32(m_Header + 28);
    m_Format.nBlockAlign = Le16(m_Header + 32);
    m_Format.wBitsPerSample = Le16(m_Header + 34);
    m_Format.cbSize = 0;
    // Seek divides by the sample rate and takes a remainder by the block size, so neither may be
    // zero.
    if (m_Format.nSamplesPerSec == 0 || m_Format.nAvgBytesPerSec == 0 ||
        m_Format.nBlockAlign == 0) {
        YMLog("YMWaveFile::Open, File [%s]'s wave format error!", m_szFileName);
        return false;
    }
    return true;
}

bool YMWaveFile::Seek(DWORD sample)
{
    if (!m_pFile)
        return false;
    // sample / rate x bytes per second, exact in integers so that reads start on a whole
    // sample frame.
    uint64_t bytes = uint64_t(sample) * m_Format.nAvgBytesPerSec / m_Format.nSamplesPerSec;
    // The product needs 64 bits: sample 30000 at 176400 bytes per second gives 5292000000. A
    // sample past the end lands on the end of the data.
    DWORD pos = bytes >= m_dwDataBytes ? m_dwDataBytes : DWORD(bytes);
    pos -= pos % m_Format.nBlockAlign;
    m_dwReadPos = pos;
    return m_pFile->Seek(LONG(m_dwDataStart + m_dwReadPos), 0);
}

bool YMWaveFile::ReadData(void* dst, DWORD length, DWORD* count, bool* end)
{
    if (count)
        *count = 0;
    if (end)
        *end = false;
    if (!m_pFile)
        return false;
    DWORD left = m_dwDataBytes - m_dwReadPos;
    // Taking exactly the remaining bytes does not set end. With 100 bytes left, a read of 100
    // reports end false, and the next one succeeds with count 0 and end true.
    if (left < length) {
        if (end)
            *end = true;
        length = left;
    }
    DWORD got = 0;
    if (length > 0) {
        // On failure count stays 0 and m_dwReadPos is not advanced, though the file itself may
        // have moved.
        if (!m_pFile->Read(dst, length, &got) || got != length) {
            YMLog("YMWaveFile::ReadData, File [%s] can not be read!", m_szFileName);
            if (end)
                *end = true;
            return false;
        }
    }
    m_dwReadPos += got;
    if (count)
        *count = got;
    return true;
}

void YMWaveFile::Close()
{
    m_pFile = nullptr;
}
