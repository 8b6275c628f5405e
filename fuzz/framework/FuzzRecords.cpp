// The score table from any file; a table that loads survives an insert and a save.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/CScoreRecorder.h"
#include "fuzz/base/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputFile in(data, size);
    CScoreRecorder r;
    if (r.Load(in.Path())) {
        for (int i = 0; i < r.m_nCount; i++) {
            // GetName must return a terminated string of at most 63 characters.
            if (strlen(r.GetName(i)) > 63)
                __builtin_trap();
        }
        ScoreRecord rec{};
        rec.nSize = 72;
        // Fills the whole field and leaves no terminator, so Insert has to cope with a name that
        // never ends.
        memset(rec.szName, 'N', sizeof(rec.szName));
        // Derived from the first record's score: 100 gives 51, and 0 gives 1.
        rec.nScore = r.GetScore(0) / 2 + 1;
        r.Insert(&rec);
        const std::string out = std::string(in.Path()) + ".out";
        if (!r.Save(out.c_str(), r.m_pUserData, r.m_nUserDataSize))
            __builtin_trap();
        // A second recorder reloads the saved file, and its records must match byte for byte.
        CScoreRecorder back;
        if (!back.Load(out.c_str()) || back.m_nCount != r.m_nCount ||
            memcmp(back.m_pRecords, r.m_pRecords, (size_t)r.m_nCount * 72) != 0)
            __builtin_trap();
        back.Release();
        // InputFile removes only its own path, so this second file is deleted here.
        remove(out.c_str());
    } else if (r.m_pRecords || r.m_nCount) {
        // A failed load must leave neither records nor a count behind.
        __builtin_trap();
    }
    r.Release();
    return 0;
}
