// What the head-up display's counters draw, read back from a real device: the numbers in the
// game's glyphs where the layout puts them, in yellow or red, and when they blink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/tests/DialogRenderFixture.h"
#include "game/CSRGame.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// A glyph sheet of 53 cells of 12 x 16 pixels; cell k has red 40 + 4k and green and blue 0x80,
// so that a yellow tint keeps the green and a red one does not.
const int kCellW = 12, kCellH = 16, kCells = 53;
const float kScale = 0.8f;  // layout pixels on the 640 x 480 test screen
// The counters' images: slot and width (all 20 high).
const int kImages[][2] = {{3, 18}, {10, 20}, {11, 24}, {12, 28}, {13, 30}, {17, 16}};

// The glyphs of count cells from layout (x, y) on: digits, or '?' for no glyph; and per glyph
// 'Y' for yellow, 'R' for red.
struct Glyphs {
    std::string text, colours;
};

Glyphs Read(const std::vector<uint32_t>& screen, int x, int y, int count, int step = kCellW)
{
    Glyphs g;
    for (int i = 0; i < count; i++, x += step) {
        uint32_t c = ScreenPixel(screen, (int)((x + kCellW / 2) * kScale),
                                 (int)((y + kCellH / 2) * kScale));
        int red = (int)((c >> 16) & 0xFF), green = (int)((c >> 8) & 0xFF), blue = (int)(c & 0xFF);
        int cell = -1;
        for (int k = 0; k < kCells && blue < 0x10; k++)
            if (std::abs(red - (40 + 4 * k)) <= 1)
                cell = k;
        g.text += cell < 0 ? '?' : cell < 10 ? (char)('0' + cell) : cell == 52 ? '/' : '#';
        g.colours += cell < 0 ? '?' : green > 0x60 ? 'Y' : green < 0x10 ? 'R' : '?';
    }
    return g;
}

class HudRenderTest : public DialogRenderFixture<CSRGame> {
protected:
    void SetUp() override
    {
        DialogRenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        game.m_nGlyphWidth = kCellW;
        game.m_nGlyphHeight = kCellH;
        images.m_fScaleX = images.m_fScaleY = kScale;
        LoadCellStrip(0, "glyphs.tga", kCellW, kCellH, kCells, [](int k) {
            return 0xFF000000u | (uint32_t)(40 + 4 * k) << 16 | 0x8080u;
        });
        for (const auto& image : kImages)
            LoadCellStrip(image[0], ("hud" + std::to_string(image[0]) + ".tga").c_str(),
                          image[1], 20, 1, [](int) { return 0xFF0000FFu; });
        world.m_pGame = &game;
        world.m_pScene = &scene;
        world.m_pPlayer = &player;
        player.m_nLives = 3;
        player.m_nScore = 1234;
        scene.m_nWolvesHit = 7;
        scene.m_nLandedWolves = 2;
        scene.m_Level.nLandedWolves = 5;
        scene.m_nEnemyDestroyed = 6;
        scene.m_Level.nMustDestroy = 10;
    }
    void TearDown() override
    {
        world.m_pGame = nullptr;
        world.m_pScene = nullptr;
        world.m_pPlayer = nullptr;
        DialogRenderFixture::TearDown();
    }
    std::vector<uint32_t> Draw()
    {
        ClearScreen(0xFF000000);
        d3d()->BeginScene();
        world.DrawLives();
        world.DrawScore();
        world.DrawWolfCounters();
        world.DrawMustHit();
        d3d()->EndScene();
        return ReadScreen();
    }
    // A tick that ends a 250 ms period.
    void PeriodTick()
    {
        world.m_bPeriodElapsed = true;
        world.TickHud();
    }
    // The landed count's and the destroyed count's colours.
    std::string Blink()
    {
        std::vector<uint32_t> screen = Draw();
        return Read(screen, 206, 579, 1).colours + Read(screen, 498, 579, 1).colours;
    }

    CSRWorld world;
    CSRScene scene;
    CSRPlayer player{OBJ_PLAYER};
};

} // namespace

TEST_F(HudRenderTest, CountersLivesAndScoreWhereTheLayoutPutsThem)
{
    std::vector<uint32_t> screen = Draw();
    // Lives as two digits at 800 - 2 glyphs; the score right-aligned at 795.
    Glyphs lives = Read(screen, 776, 579, 2);
    EXPECT_EQ(lives.text, "03");
    EXPECT_EQ(lives.colours, "YY");
    Glyphs score = Read(screen, 795 - 4 * kCellW, 5, 4);
    EXPECT_EQ(score.text, "1234");
    EXPECT_EQ(score.colours, "YYYY");
    EXPECT_EQ(Read(screen, 795 - 5 * kCellW, 5, 1).text, "?");
    // Wolves shot after image 10 (20 wide) at 140; image 11 (24) at 150 + 20 + one digit; the
    // landed count after it, the separator 5 pixels into the next glyph, then the allowed.
    Glyphs hit = Read(screen, 160, 579, 1);
    EXPECT_EQ(hit.text + hit.colours, "7Y");
    Glyphs landed = Read(screen, 206, 579, 1);
    EXPECT_EQ(landed.text + landed.colours, "2Y");
    Glyphs allowed = Read(screen, 213, 579, 2, kCellW - 5);
    EXPECT_EQ(allowed.text + allowed.colours, "/5YY");
    // Aircraft down after image 12 (28) at 470, in red below its blink range; image 17 (16) at
    // 480 + 28 + one digit, then the must-destroy count.
    Glyphs down = Read(screen, 498, 579, 1);
    EXPECT_EQ(down.text + down.colours, "6R");
    Glyphs needed = Read(screen, 536, 579, 2);
    EXPECT_EQ(needed.text + needed.colours, "10YY");

    // Two-digit counts move what follows them along.
    scene.m_nWolvesHit = 12;
    scene.m_nLandedWolves = 0;
    screen = Draw();
    EXPECT_EQ(Read(screen, 160, 579, 2).text, "12");
    EXPECT_EQ(Read(screen, 218, 579, 1).text, "0");
    EXPECT_EQ(Read(screen, 225, 579, 2, kCellW - 5).text, "/5");
}

// The landed count blinks from allowed - 2 on, the destroyed count from must destroy - 3 on;
// each toggle flips once in a tick that ends a period, however often the frame is drawn.
TEST_F(HudRenderTest, CountersBlinkNearTheirLimitsOncePerPeriod)
{
    struct Case {
        int landed, destroyed;
        bool landedBlinks, destroyedBlinks;
    };
    const Case cases[] = {
        {2, 6, false, false},
        {3, 7, true, true},
        {5, 12, true, true},
    };
    for (const Case& c : cases) {
        scene.m_nLandedWolves = c.landed;
        scene.m_nEnemyDestroyed = c.destroyed;
        std::string seen;
        for (int tick = 0; tick < 2; tick++) {
            PeriodTick();
            std::string first = Blink();
            // A dialog open in that tick redraws it many times: nothing changes.
            for (int draw = 0; draw < 3; draw++)
                EXPECT_EQ(Blink(), first) << c.landed << " " << c.destroyed;
            seen += first;
        }
        // Steady colours are yellow for the landed count and red for the destroyed one.
        EXPECT_EQ(seen[0] != seen[2], c.landedBlinks) << c.landed << ": " << seen;
        EXPECT_EQ(seen[1] != seen[3], c.destroyedBlinks) << c.destroyed << ": " << seen;
        if (!c.landedBlinks) {
            EXPECT_EQ(seen[0], 'Y');
        }
        if (!c.destroyedBlinks) {
            EXPECT_EQ(seen[1], 'R');
        }
    }
    // Without a period's end the toggles hold.
    world.m_bPeriodElapsed = false;
    scene.m_nLandedWolves = 3;
    scene.m_nEnemyDestroyed = 7;
    std::string before = Blink();
    world.TickHud();
    EXPECT_EQ(Blink(), before);
}

// The world's tick drives the blink: the counters flip in a tick that ends a period and hold
// in the others.
TEST_F(HudRenderTest, TheWorldsTickBlinksTheCounters)
{
    scene.m_nLandedWolves = 3;
    scene.m_nEnemyDestroyed = 7;
    // Without the scene and the player, which this bench does not load.
    auto tick = [&](bool periodEnds) {
        world.m_pScene = nullptr;
        world.m_pPlayer = nullptr;
        int32_t now = game.CurrentGameTime();
        world.m_nLastPeriod = periodEnds ? now - WORLD_PERIOD_MS : now + 3600000;
        EXPECT_TRUE(world.Tick());
        world.m_pScene = &scene;
        world.m_pPlayer = &player;
    };
    std::string before = Blink();
    tick(true);
    std::string flipped = Blink();
    EXPECT_NE(flipped[0], before[0]);
    EXPECT_NE(flipped[1], before[1]);
    tick(false);
    EXPECT_EQ(Blink(), flipped);
    tick(true);
    EXPECT_EQ(Blink(), before);
}
