// The binary file list of FFileMan on any file.
#include <cstdint>

#include "base/FFileMan.h"
#include "fuzz/base/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    InputFile input(data, size);
    FFileMan list;
    if (list.Init(input.Path()))
        list.Release();
    return 0;
}
