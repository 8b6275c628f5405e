// Effect files and effect lists on a device that draws nothing: a first byte with its low bit
// clear makes the rest an effect file, which is loaded, placed, started, ticked, scaled and
// stopped; with it set the rest is Gfx\gfxlist.txt, preloaded by the effect manager, and every
// listed name is then loaded as an effect. Seeds in fuzz/corpus/gfx_load.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "fuzz/base/FuzzUtil.h"
#include "platform/core/Paths.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTextureMan.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"

namespace {

struct NoRenderEngine {
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DTextureMan textures;

    NoRenderEngine()
    {
        QuietLogs();
        g_Y3DRunMode = 0;
        g_pY3DMathUtility = new Y3DMathUtility;
        g_pY3DMathUtility->Init(3600);
        char dir[MAX_PATH];
        if (GetCurrentDirectory(MAX_PATH, dir))
            SetWorkDir(dir);
        Y3DDeviceFormat format = {true, 800, 600, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
        device.InitNoRender(&engine, nullptr, &format, D3DDEVTYPE_HAL, false);
        engine.m_pY3DDevice = &device;
        textures.Init(&device);
        engine.m_pY3DTextureMan = &textures;
        CreateDirectory("Gfx", nullptr);
    }
};

NoRenderEngine& Engine()
{
    static NoRenderEngine* e = new NoRenderEngine;
    return *e;
}

void Exercise(Y3DGFXMan* man, Y3DGraphicsFX* fx)
{
    fx->SetScale3(1.0f, 2.0f, 0.5f);
    fx->SetBillBoardLength(3.0f);
    if (!fx->Start(false)) {
        man->ReleaseGFX(&fx);
        return;
    }
    for (int t = 0; t < 40 && man->IsGFXActive(fx); t++) {
        fx->SetPos(Y3DVector3((float)t, 0.0f, 0.0f));
        man->TickAnimation();
    }
    fx->Stop(false);
    for (int t = 0; t < 4; t++)
        man->TickAnimation();
    man->ReleaseGFX(&fx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NoRenderEngine& e = Engine();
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
                    Exercise(&man, fx);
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
                Exercise(&man, fx);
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
