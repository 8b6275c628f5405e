// The number text and the level prompts drawn by a game on a real device under Xvfb, with a
// glyph image of the test's own: one square a cell, so the cells drawn can be read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tests/TestUtil.h"
#include "framework/CImageMan.h"
#include "framework/GameUtil.h"
#include "game/CSRGame.h"
#include "game/tests/GameTestUtil.h"
#include "game/GameStartup.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DViewport.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

KeptGamma g_gamma;

// A 32-bit TGA, top row first, of width x height; pixel (x, y) from the function.
template <typename Fn>
std::string Tga(int width, int height, Fn pixel)
{
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = (char)(width & 0xFF);
    data[13] = (char)(width >> 8);
    data[14] = (char)(height & 0xFF);
    data[15] = (char)(height >> 8);
    data[16] = 32;
    data[17] = 0x28;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixel(x, y);
            data += (char)(p & 0xFF);
            data += (char)((p >> 8) & 0xFF);
            data += (char)((p >> 16) & 0xFF);
            data += (char)(p >> 24);
        }
    return data;
}

TEST(PromptRenderTest, NumberTextCellsOnScreen)
{
    SetGammaBackendForTesting(&g_gamma);
    SrD3DSetVSync(false);
    ParseCommandLine("fullscreen:0 rendersize:800x600");
    char folder[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(folder, sizeof(folder)));
    std::string linuxFolder = folder;
    for (char& c : linuxFolder)
        if (c == '\\')
            c = '/';
    // Cell n: a white square of (n mod 8) * 2 + 12 pixels in the cell's top-left corner.
    std::string glyphs = Tga(256, 256, [](int x, int y) {
        int n = (y / 32) * 8 + x / 32;
        int side = (n % 8) * 2 + 12;
        return (x % 32 < side && y % 32 < side) ? 0xFFFFFFFFu : 0u;
    });
    MakePackage(linuxFolder + "PromptRender.pck", {{"Surfaces\\Images\\char32.tga", glyphs}});

    BareGame game;
    GameInitParams params = {nullptr, "PromptRender.log", "Prompt test", 0, "PromptRender.pck", 0};
    ASSERT_TRUE(game.Init(&params));
    EXPECT_EQ(game.m_nGlyphWidth, 32);
    EXPECT_EQ(game.m_nGlyphHeight, 32);

    ASSERT_TRUE(game.BeginRender());
    game.m_pViewport->Active();
    game.m_pViewport->Clear();
    game.DrawNumberText(2, "LEVEL 12", 100, 100, 0xFFFFFF00);
    game.DrawNumberText(3, "75", 100, 200, 0xFFFF0000);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadTarget(game.m_pY3DDevice, false, &w, &h);
    game.EndRender();
    ASSERT_EQ(w, 800);
    SavePng("PromptRender.png", px, w, h);

    // Mode 2 "LEVEL 12": cells 27 20 37 20 27, a blank, 1 2; the cell's square size tells it.
    const int cells[] = {27, 20, 37, 20, 27, -1, 1, 2};
    for (int i = 0; i < 8; ++i) {
        int side = cells[i] < 0 ? 0 : (cells[i] % 8) * 2 + 12;
        int x = 100 + i * 32;
        uint32_t inside = px[(size_t)(100 + 5) * w + x + 5];
        uint32_t edge = px[(size_t)(100 + 5) * w + x + side - 1];
        uint32_t past = px[(size_t)(100 + 5) * w + x + side + 1];
        if (side == 0) {
            EXPECT_EQ(inside & 0xFFFFFF, 0x0000FFu) << "the blank draws nothing (clear colour)";
            continue;
        }
        EXPECT_EQ(inside & 0xFFFFFF, 0xFFFF00u) << i;
        EXPECT_EQ(edge & 0xFFFFFF, 0xFFFF00u) << i;
        EXPECT_NE(past & 0xFFFFFF, 0xFFFF00u) << i;
    }
    // Mode 3 "75": 7, 5 and the percent cell 44.
    const int percent[] = {7, 5, 44};
    for (int i = 0; i < 3; ++i) {
        int side = (percent[i] % 8) * 2 + 12;
        int x = 100 + i * 32;
        EXPECT_EQ(px[(size_t)205 * w + x + side - 1] & 0xFFFFFF, 0xFF0000u) << i;
        EXPECT_NE(px[(size_t)205 * w + x + side + 1] & 0xFFFFFF, 0xFF0000u) << i;
    }
    game.Release();
    SetGammaBackendForTesting(nullptr);
}

} // namespace
