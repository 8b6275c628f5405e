/*
 * Puts the fuzzer's bytes in a temporary file for readers that open by path, and deletes it
 * afterwards. The name is chosen once per process, so two InputFile objects alive together would
 * share one file.
 */
#include "fuzz/base/FuzzUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/YObject.h"

InputFile::InputFile(const uint8_t* data, size_t size)
{
    static const std::string name = [] {
        std::random_device rd;
        std::string n = "sr_fuzz_" + std::to_string(rd()) + ".bin";
        return (std::filesystem::temp_directory_path() / n).string();
    }();
    m_path = name;
    FILE* f = fopen(m_path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

InputFile::~InputFile()
{
    remove(m_path.c_str());
}

void QuietLogs()
{
    g_iMsgLogLevel = 0;
}
