// Helpers of the game's tests on a window: a gamma ramp that stays put (KeptGamma), and the
// game object with its managers, fonts and images but without its dialogs and world.
#pragma once
#include "game/CSRGame.h"
#include "render/tests/RenderTestUtil.h"

class BareGame : public CSRGame {
public:
    bool Init(const GameInitParams* params) override
    {
        if (!CCommonGame::Init(params))
            return false;
        RegisterFonts();
        LoadImages();
        return true;
    }
    bool Release() override { return CCommonGame::Release(); }
};
