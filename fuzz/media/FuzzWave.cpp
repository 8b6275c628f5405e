// The WAV reader on any bytes: open, seek and read the data to its end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/YFile.h"
#include "media/YMWaveFile.h"

namespace {

// A read-only file over the fuzzer's bytes.
class MemoryFile : public YFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : m_data(data), m_size((LONG)size), m_pos(0) {}
    bool Read(void* buffer, DWORD length, DWORD* count) override
    {
        DWORD n = (DWORD)(m_size - m_pos) < length ? (DWORD)(m_size - m_pos) : length;
        if (n)
            memcpy(buffer, m_data + m_pos, n);
        m_pos += (LONG)n;
        if (count)
            *count = n;
        return true;
    }
    LONG GetPos() override { return m_pos; }
    bool Seek(LONG offset, int origin) override
    {
        if (origin < 0 || origin > 2)
            return false;
        LONG base = origin == 0 ? 0 : origin == 1 ? m_pos : m_size;
        m_pos = base + offset < 0 ? 0 : base + offset > m_size ? m_size : base + offset;
        return true;
    }

private:
    const uint8_t* m_data;
    LONG m_size;
    LONG m_pos;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    MemoryFile file(data, size);
    YMWaveFile wave;
    if (!wave.Open(&file))
        return 0;
    std::vector<uint8_t> buf(4096);
    // The last bytes choose a seek; the data are then read in pieces to the end.
    DWORD sample = size >= 4 ? DWORD(data[size - 1]) << 8 | data[size - 2] : 0;
    for (int pass = 0; pass < 2; pass++) {
        DWORD total = 0;
        for (;;) {
            DWORD count = 0;
            bool end = false;
            if (!wave.ReadData(buf.data(), DWORD(buf.size()), &count, &end))
                break;
            if (count > buf.size() || (total += count) > wave.m_dwDataBytes)
                __builtin_trap();
            if (end)
                break;
        }
        wave.Seek(pass == 0 ? sample : 0);
    }
    wave.Close();
    return 0;
}
