// The package reader on any file: Open, lookups and every entry read.
#include <cstdint>
#include <vector>

#include "base/YFilePackage.h"
#include "fuzz/base/FuzzUtil.h"

static const DWORD kMaxBuffer = 1 << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputFile input(data, size);
    YFilePackage package;
    if (!package.Open(input.Path(), 0))
        return 0;
    std::vector<uint8_t> buffer;
    for (int i = 0; i < package.m_nCount; i++) {
        YFilePackageEntry entry = package.m_pEntries[i];
        package.FindFile(entry.szName, nullptr, nullptr);
        // Claimed sizes reach a thousand times the input; larger ones meet a small buffer.
        DWORD capacity = entry.dwSize < kMaxBuffer ? entry.dwSize : kMaxBuffer;
        buffer.resize(capacity + 1);
        package.ReadFile(&entry, buffer.data(), 0, &capacity);
        package.ReadFile(&entry, buffer.data(), 1, &capacity);
    }
    package.FindFile("./models/TREE.mod  ", nullptr, nullptr);
    package.Close();
    return 0;
}
