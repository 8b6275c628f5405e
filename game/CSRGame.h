// The game's application object: the engine parameters, the fonts, the dialogs, the sounds
// and images of the game, the number text of the glyph image, the preloaded models, and the
// world that the framework's per-frame hooks run.
#pragma once
#include <cstdint>

#include "framework/CCommonGame.h"
#include "game/CSRWorld.h"
#include "render/Y3DFontMan.h"

#define SRGAME_FONTS 8

class CSRGame : public CCommonGame {
public:
    CSRGame();
    ~CSRGame() override;

    bool Init(const GameInitParams* params) override;
    bool Release() override;
    bool Render() override;
    bool RenderPaused() override;
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool BeforeInitY3DEngine() override;
    bool BeforeReleaseY3DEngine() override;
    bool Tick() override;
    bool OnRun() override;

    bool CreateInterfaces();
    bool LoadSounds();
    bool LoadImages();
    bool RegisterFonts();
    void PreloadResource();
    // Draws the text with the cells of the glyph image (image slot 0) in layout coordinates.
    void DrawNumberText(int mode, const char* text, int x, int y, Y3DPackedColor color);

    CSRWorld m_World;
    Y3DFont m_SystemFont;
    int32_t m_nFontIds[SRGAME_FONTS];  // Arial 12, 16, 20, 24, then the same in bold
    int32_t m_nGlyphWidth;
    int32_t m_nGlyphHeight;
};

extern CSRGame g_Game;
