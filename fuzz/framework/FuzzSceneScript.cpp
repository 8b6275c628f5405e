// A scene section from any scene list; the names always fit their buffers.
#include <cstdint>
#include <cstring>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "framework/CSceneConfig.h"
#include "fuzz/base/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputFile in(data, size);
    YFileImage image;
    YScriptFile script;
    // The script is loaded only from an image that opened; otherwise parsing is skipped.
    if (image.Open(in.Path(), YFILE_READ | YFILE_BINARY) && script.Load(&image)) {
        CSceneConfig config;
        for (const char* scene : {"Scene_1", "Scene_Bonus"}) {
            // Each parse moves the script position, so the search for the next scene restarts at
            // the top. The config is reused, so the second parse runs over the first one's values.
            script.Rewind();
            config.ParseConfigFile(&script, scene);
            if (strlen(config.m_szBuildingName) >= SCENE_NAME_SIZE ||
                strlen(config.m_szESPName) >= SCENE_NAME_SIZE ||
                strlen(config.m_szSkyName) >= SCENE_NAME_SIZE)
                __builtin_trap();
        }
    }
    // Both are closed on every path, even if Open or Load failed.
    image.Close();
    script.Close();
    return 0;
}
