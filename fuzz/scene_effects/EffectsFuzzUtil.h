// Shared by the effect fuzz targets: an engine on a device that draws nothing, whose effect
// manager still reads every file, and the load-and-play round each effect goes through.
#pragma once
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DTextureMan.h"

class Y3DGFXMan;
class Y3DGraphicsFX;

struct EffectsFuzzEnv {
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DTextureMan textures;
};

// Made once in the current folder, with its Gfx folder: quiet logs, the math tables.
EffectsFuzzEnv& EffectsEnv();
// Scales, starts, moves and ticks the effect, stops it and releases it to the manager.
void PlayEffect(Y3DGFXMan* man, Y3DGraphicsFX* fx);
