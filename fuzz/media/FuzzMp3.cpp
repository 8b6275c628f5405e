// The MP3 reader on any bytes: the frame search, the count, decoding, seeking.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/YMMp3File.h"

namespace {

// The input as this process's temporary file, since the reader opens files by path.
std::string WriteInput(const uint8_t* data, size_t size)
{
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("sr_fuzz_mp3_" + std::to_string(std::random_device()()) +
                                      ".mp3"))
                                        .string();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 18))
        return 0;
    std::string path = WriteInput(data, size);
    YMMp3File mp3;
    if (mp3.Open(path.c_str())) {
        std::vector<uint8_t> buf(4608 * 2 + 6);
        DWORD sample = size >= 2 ? DWORD(data[size - 1]) << 10 | DWORD(data[size - 2]) << 2 : 0;
        for (int pass = 0; pass < 2; pass++) {
            // Bounded: the decoded length is at most a few frames more than the count says.
            uint64_t limit = uint64_t(mp3.m_dwTotalBytes) + (1 << 20);
            uint64_t total = 0;
            for (;;) {
                DWORD count = 0;
                bool end = false;
                if (!mp3.ReadData(buf.data(), DWORD(buf.size()), &count, &end) || end ||
                    (total += count) > limit)
                    break;
            }
            mp3.Seek(sample);
        }
        mp3.Close();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
