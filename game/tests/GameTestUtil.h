// Helpers of the game's tests on a window: a gamma ramp that stays put, and the game object
// with its managers, fonts and images but without its dialogs and world.
#pragma once
#include <cstring>

#include "game/CSRGame.h"
#include "platform/win/GammaBackend.h"

class KeptGamma : public GammaBackend {
public:
    bool Get(WORD ramp[3][256]) override
    {
        memset(ramp, 0, sizeof(WORD) * 3 * 256);
        return true;
    }
    bool Set(const WORD[3][256]) override { return true; }
};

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
