// Dialogs drawn on the 2D test device: the game log, an engine on the device and its fonts, the
// message input, an image manager and a window manager, and a game of the given class made
// active on them. Also an image strip of coloured cells for the dialogs' digits and glyphs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/MWndManager.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DEngine.h"
#include "ui/YInput.h"

template <class Game>
class DialogRenderFixture : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
        Render2DEnv& env = Env2D();
        engine.m_pY3DDevice = &env.device;
        engine.m_pY3DFontMan = &env.fonts;
        ASSERT_TRUE(input.Init());
        game.m_pY3DEngine = &engine;
        game.m_pY3DDevice = &env.device;
        game.m_pMsgInput = &input;
        game.m_bActive = true;
        game.m_pImageMan = &images;
        ASSERT_TRUE(images.Init(&env.device));
        ASSERT_TRUE(manager.Init(&game, "", "Arial"));
    }
    void TearDown() override
    {
        manager.ReleaseAllWindows();
        images.Release();
        game.m_pY3DEngine = nullptr;
        game.m_pY3DDevice = nullptr;
        game.m_pMsgInput = nullptr;
        game.m_pImageMan = nullptr;
        game.m_pWndManager = nullptr;
        input.Release();
        g_GameLog.Close();
        Render2DTest::TearDown();
    }
    // Writes Surfaces\<file>, count cells of width x height side by side with cell k filled
    // in colour(k), and loads it into the image slot with one item a cell.
    template <class Colour>
    void LoadCellStrip(int slot, const char* file, int width, int height, int count,
                       Colour colour)
    {
        std::vector<uint32_t> strip((size_t)width * count * height);
        std::vector<RECT> items((size_t)count);
        for (int k = 0; k < count; k++) {
            items[(size_t)k] = RECT{k * width, 0, (k + 1) * width, height};
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    strip[(size_t)y * width * count + k * width + x] = colour(k);
        }
        WriteTestFile(std::string("Surfaces\\") + file, Tga32(width * count, height, strip));
        ASSERT_TRUE(images.LoadImage(slot, file, width * count, height, count, items.data()));
    }

    Y3DEngine engine;
    YInput input{"Msg input"};
    Game game;
    CImageMan images;
    MWndManager manager{"Interface"};
};
