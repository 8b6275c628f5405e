/*
 * Builds one engine, device and texture manager on first use, shared by later calls, and drives a
 * loaded effect through a fixed play round on the effect manager the caller passes.
 */
#include "fuzz/scene_effects/EffectsFuzzUtil.h"

#include "base/YFile.h"
#include "fuzz/base/FuzzUtil.h"
#include "platform/core/Paths.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"

EffectsFuzzEnv& EffectsEnv()
{
    static EffectsFuzzEnv* env = [] {
        QuietLogs();
        g_Y3DRunMode = 0;
        g_pY3DMathUtility = new Y3DMathUtility;
        g_pY3DMathUtility->Init(3600);
        char dir[MAX_PATH];
        if (GetCurrentDirectory(MAX_PATH, dir))
            SetWorkDir(dir);
        // Never freed, since the engine and texture manager hold the address of a member of this
        // object.
        EffectsFuzzEnv* e = new EffectsFuzzEnv;
        Y3DDeviceFormat format = {true, 800, 600, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
        e->device.InitNoRender(&e->engine, nullptr, &format, D3DDEVTYPE_HAL, false);
        e->engine.m_pY3DDevice = &e->device;
        e->textures.Init(&e->device);
        e->engine.m_pY3DTextureMan = &e->textures;
        CreateDirectory("Gfx", nullptr);
        return e;
    }();
    return *env;
}

void PlayEffect(Y3DGFXMan* man, Y3DGraphicsFX* fx)
{
    fx->SetScale3(1.0f, 2.0f, 0.5f);
    fx->SetBillBoardLength(3.0f);
    if (!fx->Start(false)) {
        man->ReleaseGFX(&fx);
        return;
    }
    // At most 40 moves and ticks; an effect that ends by itself leaves the loop sooner, so its
    // activity is asked before each move.
    for (int t = 0; t < 40 && man->IsGFXActive(fx); t++) {
        fx->SetPos(Y3DVector3((float)t, 0.0f, 0.0f));
        man->TickAnimation();
    }
    fx->Stop(false);
    for (int t = 0; t < 4; t++)
        man->TickAnimation();
    man->ReleaseGFX(&fx);
}
