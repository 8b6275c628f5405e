// A scene section from any scene list; the names always fit their buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "framework/CSceneConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("sr_fuzz_scenes_" + std::to_string(std::random_device()()) + ".txt"))
            .string();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);

    YFileImage image;
    YScriptFile script;
    if (image.Open(path.c_str(), YFILE_READ | YFILE_BINARY) && script.Load(&image)) {
        CSceneConfig config;
        for (const char* scene : {"Scene_1", "Scene_Bonus"}) {
            script.Rewind();
            config.ParseConfigFile(&script, scene);
            if (strlen(config.m_szBuildingName) >= SCENE_NAME_SIZE ||
                strlen(config.m_szESPName) >= SCENE_NAME_SIZE ||
                strlen(config.m_szSkyName) >= SCENE_NAME_SIZE)
                __builtin_trap();
        }
    }
    image.Close();
    script.Close();
    remove(path.c_str());
    return 0;
}
