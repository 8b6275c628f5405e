// Loads graphics effects through the engine's effect manager for their callers and takes
// them back.
#pragma once

class Y3DEngine;
class Y3DGFXMan;
class Y3DGraphicsFX;

#define GFXMAN_SLOTS 256

class CGFXMan {
public:
    CGFXMan();
    virtual ~CGFXMan();

    bool Init(Y3DEngine* engine);
    void Release();
    // The caller owns the effect and hands it back with ReleaseGFX.
    Y3DGraphicsFX* CreateGFXFromFile(const char* file);
    void ReleaseGFX(Y3DGraphicsFX* effect);

    Y3DGFXMan* m_pGFXMan;
    Y3DGraphicsFX* m_pSlots[GFXMAN_SLOTS];
};
