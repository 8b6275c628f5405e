// Effect files and effect lists on a device that draws nothing: a first byte with its low bit
// clear makes the rest an effect file, which is loaded, placed, started, ticked, scaled and
// stopped; with it set the rest is Gfx\gfxlist.txt, preloaded by the effect manager, and every
// listed name is then loaded as an effect. Seeds in fuzz/corpus/gfx_load.
#include <cstdint>
#include <cstdio>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "fuzz/base/FuzzUtil.h"
#include "fuzz/scene_effects/EffectsFuzzUtil.h"
#include "platform/core/Paths.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EffectsFuzzEnv& e = EffectsEnv();
    if (size < 1)
        return 0;
    Y3DGFXMan man;
    const bool list = data[0] & 1;
    if (list) {
        FILE* f = PlatformFopen("Gfx\\gfxlist.txt", "wb");
        if (!f)
            return 0;
        fwrite(data + 1, 1, size - 1, f);
        fclose(f);
    } else {
        DeleteFile("Gfx\\gfxlist.txt");
    }
    e.engine.m_pY3DGFXMan = &man;
    bool ready = man.Init(&e.device);
    if (list) {
        YFileImage names;
        char line[2048];
        int n = 0;
        if (ready && names.Open("Gfx\\gfxlist.txt", YFILE_READ)) {
            while (n++ < 8 && names.ReadLine(line, sizeof line, nullptr)) {
                Y3DGraphicsFX* fx = nullptr;
                if (line[0] && man.LoadGFXFromFile(line, nullptr, nullptr, false, &fx,
                                                   Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1),
                                                   Y3DVector3(0, 1, 0), false))
                    PlayEffect(&man, fx);
            }
        }
    } else {
        InputFile input(data + 1, size - 1);
        YFileImage image;
        if (image.Open(input.Path(), YFILE_READ)) {
            Y3DGraphicsFX* fx = new Y3DGraphicsFX;
            if (fx->Load(&e.device, &image) &&
                fx->CreateAllFX(nullptr, nullptr, false, Y3DVector3(0, 0, 5),
                                Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))
                PlayEffect(&man, fx);
            else {
                fx->Release();
                delete fx;
            }
        }
    }
    man.Release();
    e.engine.m_pY3DGFXMan = nullptr;
    return 0;
}
