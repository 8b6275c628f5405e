#include "fuzz/base/FuzzUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/YObject.h"

namespace {
struct TempFile {
    std::string path;
    TempFile()
    {
        std::random_device rd;
        path = (std::filesystem::temp_directory_path() /
                ("sr_fuzz_" + std::to_string(rd()) + ".bin"))
                       .string();
    }
    ~TempFile()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};
TempFile g_temp;
} // namespace

std::string WriteInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(g_temp.path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return g_temp.path;
}

void QuietLogs()
{
    g_iMsgLogLevel = 0;
}
