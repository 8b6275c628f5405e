/*
 * Checks the image code in three ways. Encoded BMP and TGA bytes go through the engine's own
 * decoder and are compared pixel by pixel with the source. Shapes, text, noise and lighting are
 * judged by what can be measured, such as area, extent, range or relative brightness, with
 * tolerances where exact pixels may differ. Quantising is tested for exact steps in each byte and
 * for correct averages over blocks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/ImageDecoder.h"
#include "tools/contentkit/Image.h"

using namespace content;

namespace {

// Packs the colour as the decoder returns it, alpha in the top byte. Channels must lie in 0 to 1;
// adding 0.5 rounds to the nearest byte, so 0.5 becomes 128.
uint32_t Argb(const Rgba& p)
{
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(p.a) << 24 | b(p.r) << 16 | b(p.g) << 8 | b(p.b);
}

// Every pixel different, rows and columns told apart, alpha varying.
Image Pattern(int w, int h)
{
    Image img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.At(x, y) = Rgba{(float)x / (float)w, (float)y / (float)h,
                                (float)((x * 7 + y * 3) % 11) / 10.0f,
                                (float)((x + 2 * y) % 5) / 4.0f};
    return img;
}

} // namespace

TEST(Image, BmpAndTgaDecodeToTheSamePixelsWithTheirOrigins)
{
    // 5 wide: BMP rows need padding to four bytes.
    for (int w : {5, 8}) {
        // A row of 5 pixels has 15 bytes and needs one byte of padding, while 8 pixels make 24
        // bytes and need none.
        Image img = Pattern(w, 3);
        for (bool tga : {false, true}) {
            std::vector<uint8_t> bytes = tga ? img.Tga32() : img.Bmp24();
            d3dximage::Image decoded;
            std::string error;
            ASSERT_TRUE(d3dximage::DecodeImage(bytes.data(), bytes.size(), decoded, error))
                << error;
            ASSERT_EQ(decoded.width, (UINT)w);
            ASSERT_EQ(decoded.height, 3u);
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < w; x++) {
                    uint32_t want = Argb(img.At(x, y));
                    if (!tga)
                        want |= 0xFF000000;  // BMP has no alpha
                    // The decoded rows run from the top in both formats, though the BMP is stored
                    // bottom-up and the TGA top-down.
                    EXPECT_EQ(decoded.argb[(size_t)y * w + x], want)
                        << (tga ? "tga" : "bmp") << " at " << x << "," << y;
                }
        }
    }
    std::vector<uint8_t> tga = Pattern(4, 4).Tga32();
    // Bytes 16 and 17 of a TGA header are the bits per pixel and the image descriptor.
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 0x28) << "8 alpha bits, top-left origin";
    std::vector<uint8_t> bmp = Pattern(4, 4).Bmp24();
    // The headers take 14 + 40 bytes, and a row of 4 pixels is 12 bytes, already a multiple of
    // four.
    EXPECT_EQ(bmp.size(), 54u + 4 * 4 * 3);
    EXPECT_EQ(bmp[22], 4) << "positive height: bottom-up";
}

TEST(Image, AntiAliasedShapesCoverTheirAreaWithSoftEdges)
{
    Image img(64, 64, Rgba{0, 0, 0, 1});
    img.Disc(32, 32, 20, Rgba{1, 1, 1, 1});
    float sum = 0;
    bool partial = false;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            float v = img.At(x, y).r;
            sum += v;
            partial = partial || (v > 0.05f && v < 0.95f);
        }
    // White on black makes the red sum equal to the covered area in pixels: pi times 20 squared,
    // about 1257.
    EXPECT_NEAR(sum, 3.14159f * 400, 15);
    EXPECT_TRUE(partial) << "edge pixels are blended";
    EXPECT_EQ(img.At(32, 32).r, 1.0f);
    EXPECT_EQ(img.At(2, 2).r, 0.0f);
}

TEST(Image, TextGoesThroughTheGdiLayerInsideItsBox)
{
    Image img(200, 60, Rgba{0, 0, 0, 1});
    int width = img.Text("Wolf 100", "Arial", 24, true, 100, 10, Rgba{1, 1, 1, 1}, true);
    EXPECT_GT(width, 60);
    EXPECT_LT(width, 160);
    // Each bound starts at the opposite end, so the first lit pixel sets all four.
    int lit = 0, minX = 200, maxX = 0, minY = 60, maxY = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
            if (img.At(x, y).r > 0.5f) {
                lit++;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_GT(lit, 200);
    // The last argument of Text asks for centring, so x = 100 is the middle of the string, not its
    // left edge.
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 4) << "centred";
    EXPECT_GE(minY, 10);
    EXPECT_LE(maxY, 10 + 30);
    // GBK text draws with the CJK face.
    Image cjk(100, 40, Rgba{0, 0, 0, 1});
    EXPECT_GT(cjk.Text("\xB7\xD6\xCA\xFD", "\xCB\xCE\xCC\xE5", 20, false, 4, 4,  // 分数, 宋体
                       Rgba{1, 1, 1, 1}),
              20);
}

TEST(Image, NoiseIsSeededTilesAndStaysInRange)
{
    // Both generators have the same signature and must keep the same promises: equal seeds give
    // equal fields, and a different seed gives a different one.
    for (auto noise : {ValueNoise, PerlinNoise}) {
        std::vector<float> a = noise(64, 32, 4, 3, 7), b = noise(64, 32, 4, 3, 7);
        std::vector<float> c = noise(64, 32, 4, 3, 8);
        EXPECT_EQ(a, b);
        EXPECT_NE(a, c);
        float lo = 1, hi = 0, seam = 0, inner = 0;
        for (float v : a) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, 0.0f);
        EXPECT_LE(hi, 1.0f);
        EXPECT_GT(hi - lo, 0.2f);
        // Tiling: the step across the wrap is like any other step.
        for (int y = 0; y < 32; y++) {
            seam += std::fabs(a[(size_t)y * 64 + 63] - a[(size_t)y * 64]);
            inner += std::fabs(a[(size_t)y * 64 + 31] - a[(size_t)y * 64 + 32]);
        }
        // Compares the summed step from column 63 back to column 0 with the one from column 31 to
        // 32. The small constant keeps the limit usable when the inner steps happen to be almost
        // flat.
        EXPECT_LT(seam, 3 * inner + 0.05f);
    }
}

TEST(Image, HeightMapLightingFacesTheLight)
{
    // A ramp rising toward +x faces -x: a light toward -x lights it more than flat ground,
    // a light toward +x less.
    std::vector<float> ramp(16 * 16), flat(16 * 16, 0.5f);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ramp[(size_t)y * 16 + x] = (float)x / 16.0f;
    // The sample at (8, 8) is far from the borders, where the ramp ends and its slope says nothing
    // about the lighting.
    float toward = LightHeightMap(ramp, 16, 16, 4, -1, 0, 1)[8 * 16 + 8];
    float level = LightHeightMap(flat, 16, 16, 4, -1, 0, 1)[8 * 16 + 8];
    float away = LightHeightMap(ramp, 16, 16, 4, 1, 0, 1)[8 * 16 + 8];
    EXPECT_GT(toward, level);
    EXPECT_GT(level, away);
}

// A dark gradient rounded to 4 bits a channel: every value lands on a step (so a 4-bit device
// keeps it as it is), alpha is untouched, and the means of small blocks follow the gradient
// instead of jumping from step to step.
TEST(Image, QuantiseKeepsGradientsOnTheSteps)
{
    const int w = 64, h = 16;
    Image img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.At(x, y) = Rgba{0.05f + 0.15f * (float)x / (float)w, 0.1f, 0.3f, 0.5f};
    // The copy is quantised and the original kept as the reference for the block means.
    Image q = img;
    q.Quantise(4);
    std::vector<uint8_t> tga = q.Tga32();
    // Pixel data starts after the 18-byte header, four bytes a pixel with alpha last. Sixteen
    // levels spread over 0 to 255 are 255 / 15 = 17 apart, so every colour byte must be a multiple
    // of 17.
    for (size_t i = 18; i + 3 < tga.size(); i += 4) {
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(tga[i + k] % 17, 0) << "byte " << i + k;
        EXPECT_EQ(tga[i + 3], 128);
    }
    for (int bx = 0; bx < w; bx += 8) {
        double want = 0, got = 0;
        for (int y = 0; y < h; y++)
            for (int x = bx; x < bx + 8; x++) {
                want += img.At(x, y).r;
                got += q.At(x, y).r;
            }
        // One step is 1/15, about 0.067, so rounding each pixel by itself could put a block off by
        // up to 0.033. The limit of 0.01 holds only if neighbouring pixels are spread over the two
        // nearest steps.
        EXPECT_NEAR(got / (8 * h), want / (8 * h), 0.01) << "block at " << bx;
    }
}
