// The binary file list of FFileMan on any file.
#include <cstdint>

#include "base/FFileMan.h"
#include "fuzz/base/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    std::string path = WriteInput(data, size);
    FFileMan list;
    if (list.Init(path.c_str()))
        list.Release();
    return 0;
}
