// The smoke sprite as the content builds it: its edge is clear, so that no puff shows a square,
// and the puff reaches close to that edge, so that the quads drawn for smoke spend few pixels on
// clear texels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/src/Recipes.h"

using namespace content;

namespace {

std::string SourceDir()
{
    const char* dir = getenv("SR_SOURCE_DIR");
    return std::string(dir ? dir : "../../..") + "/content";
}

TEST(SmokeSprite, EdgeIsClearAndThePuffFillsTheSprite)
{
    ContentOutput out(SourceDir());
    BuildEffects(out);
    auto it = out.Package().find("Gfx\\Textures\\smoke.tga");
    ASSERT_NE(it, out.Package().end());
    const std::vector<uint8_t>& tga = it->second;
    ASSERT_GE(tga.size(), 18u);
    int w = tga[12] | tga[13] << 8, h = tga[14] | tga[15] << 8;
    size_t at = 18 + tga[0];
    ASSERT_EQ(tga[16], 32);
    ASSERT_EQ(tga.size(), at + (size_t)w * h * 4);
    auto alpha = [&](int x, int y) { return (int)tga[at + ((size_t)y * w + x) * 4 + 3]; };

    for (int i = 0; i < w; i++) {
        EXPECT_EQ(alpha(i, 0), 0) << "top edge at " << i;
        EXPECT_EQ(alpha(i, h - 1), 0) << "bottom edge at " << i;
    }
    for (int i = 0; i < h; i++) {
        EXPECT_EQ(alpha(0, i), 0) << "left edge at " << i;
        EXPECT_EQ(alpha(w - 1, i), 0) << "right edge at " << i;
    }
    // The ring between 85% and 95% of the sprite's half width still shows smoke.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d >= 0.85 && d < 0.95) {
                sum += alpha(x, y);
                count++;
            }
        }
    ASSERT_GT(count, 0);
    EXPECT_GE(sum / count, 5.0) << "the puff leaves a clear rim inside the sprite";
}

} // namespace
