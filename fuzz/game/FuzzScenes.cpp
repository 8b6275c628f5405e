// The scene list as the world reads it: every level's section and the bonus one parsed by the
// game's scene, whose own keyword lists extra models. Names fit their buffers, the model count
// stays within its limit, and a scene's models go when it is unloaded.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "fuzz/base/FuzzUtil.h"
#include "game/CSRScene.h"

namespace {

void Check(const CSRScene& scene)
{
    if (strnlen(scene.m_szBuildingName, SCENE_NAME_SIZE) >= SCENE_NAME_SIZE ||
        strnlen(scene.m_szESPName, SCENE_NAME_SIZE) >= SCENE_NAME_SIZE ||
        strnlen(scene.m_szSkyName, SCENE_NAME_SIZE) >= SCENE_NAME_SIZE ||
        scene.m_nOtherModelCount < 0 || scene.m_nOtherModelCount > SCENE_MAX_OTHER_MODELS)
        __builtin_trap();
    for (int i = 0; i < scene.m_nOtherModelCount; i++)
        if (strnlen(scene.m_szOtherModelNames[i], SCENE_MODEL_NAME_SIZE) >= SCENE_MODEL_NAME_SIZE)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    InputFile in(data, size);
    YFileImage image;
    YScriptFile script;
    if (image.Open(in.Path(), YFILE_READ | YFILE_BINARY) && script.Load(&image)) {
        CSRScene scene;
        for (const char* name : {"Scene_0", "Scene_1", "Scene_2", "Scene_9", "Scene_Bonus"}) {
            script.Rewind();
            scene.ParseConfigFile(&script, name);
            Check(scene);
            scene.Unload(false);
            if (scene.m_nOtherModelCount != 0)
                __builtin_trap();
        }
    }
    image.Close();
    script.Close();
    return 0;
}
