// The tuning rules on any script, then the parameters of a few levels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "game/CSRAI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so each run in this process reuses one path; the random part keeps parallel
    // processes apart.
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("sr_fuzz_tuning_" + std::to_string(std::random_device()()) + ".txt"))
            .string();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    // Closing flushes the data, so Init reads the whole script.
    fclose(f);

    CSRAI ai;
    if (ai.Init(path.c_str())) {
        // Besides ordinary levels, a negative one and 1073741824 test the arithmetic at its
        // extremes.
        const int levels[] = {0, 1, 7, 99, -3, 1 << 30};
        for (int level : levels) {
            LevelParams p;
            ai.GetLevelParams(level, false, &p);
            ai.GetLevelParams(level, true, &p);
            // The minimum must hold whatever the script says and however extreme the level.
            if (p.nParachuteTime < SRAI_MIN_PARACHUTE_TIME)
                __builtin_trap();
        }
    }
    remove(path.c_str());
    return 0;
}
