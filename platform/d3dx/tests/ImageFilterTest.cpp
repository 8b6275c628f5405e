/*
 * Checks resampling, colour keying and texel format conversion against values worked out
 * independently. Halving is compared with a slow reference that computes each texel from its
 * definition, using repeatable pseudo-random images. Enlarging, edge handling and the packed
 * formats use inputs small enough to verify by hand. Block formats are encoded and decoded again,
 * with a tolerance only where the format cannot hold the value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/d3dx/ImageFilter.h"
#include "platform/d3dx/ImageFormat.h"

using namespace d3dximage;

namespace {

// The same seed gives the same image, so a failure can be repeated. The low bits of such a
// generator repeat after a few steps, so higher bits are multiplied and mixed in to vary all four
// channels.
std::vector<DWORD> RandomImage(UINT w, UINT h, unsigned seed)
{
    std::vector<DWORD> img((size_t)w * h);
    for (DWORD& t : img) {
        seed = seed * 1103515245u + 12345u;
        t = seed ^ (seed >> 13) * 2654435761u;
    }
    return img;
}

// Channel 0 is blue and channel 3 alpha. The result is signed so that differences between channels
// can go below zero.
int Channel(DWORD c, int k)
{
    return (int)((c >> (8 * k)) & 0xFF);
}

// Straightforward 2:1 reductions, one per filter, written out texel by texel.
DWORD ReferenceHalf(const std::vector<DWORD>& src, UINT w, UINT h, UINT x, UINT y, DWORD filter)
{
    // Coordinates wrap around the edges, as the filters do by default. The size is added once
    // before the remainder, which is enough here because the lowest coordinate asked for is -1.
    auto at = [&](long sx, long sy) {
        sx = (sx + (long)w) % (long)w;
        sy = (sy + (long)h) % (long)h;
        return src[(size_t)sy * w + sx];
    };
    DWORD out = 0;
    for (int k = 0; k < 4; k++) {
        double v = 0;
        switch (filter) {
        case FILTER_POINT:
            // The centre of target texel x lies at 2x + 1 in the source, which falls in texel 2x +
            // 1.
            v = Channel(at(2 * x + 1, 2 * y + 1), k);
            break;
        case FILTER_BOX:
        case FILTER_LINEAR:
            // At exactly half size the sampling point lies midway between two texels on each axis,
            // so linear filtering gives the same mean of four as the box.
            v = (Channel(at(2 * x, 2 * y), k) + Channel(at(2 * x + 1, 2 * y), k) +
                    Channel(at(2 * x, 2 * y + 1), k) + Channel(at(2 * x + 1, 2 * y + 1), k)) /
                4.0;
            break;
        case FILTER_TRIANGLE: {
            // The triangle reaches two source texels to each side of the centre. Distances of 0.5
            // and 1.5 weigh 3 to 1, and the weights of both axes together sum to 8 * 8 = 64.
            static const double weight[4] = {1, 3, 3, 1};
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++)
                    v += weight[i] * weight[j] *
                        Channel(at(2 * (long)x - 1 + i, 2 * (long)y - 1 + j), k) / 64.0;
            break;
        }
        }
        // Adding 0.5 rounds to the nearest level. The value is at most 255, so it cannot carry
        // into the next channel.
        out |= (DWORD)(v + 0.5) << (8 * k);
    }
    return out;
}

TEST(ImageFilter, HalvingMatchesAReferenceForEachFilter)
{
    // Width and height differ, so swapped axes would show. The comparison below allows a
    // difference of one level for rounding.
    const UINT w = 8, h = 4;
    std::vector<DWORD> src = RandomImage(w, h, 7);
    for (DWORD filter : {FILTER_POINT, FILTER_LINEAR, FILTER_TRIANGLE, FILTER_BOX}) {
        SCOPED_TRACE(filter);
        std::vector<DWORD> dst(w / 2 * h / 2);
        Resample(src.data(), w, h, dst.data(), w / 2, h / 2, filter);
        for (UINT y = 0; y < h / 2; y++) {
            for (UINT x = 0; x < w / 2; x++) {
                DWORD expect = ReferenceHalf(src, w, h, x, y, filter);
                DWORD got = dst[y * (w / 2) + x];
                for (int k = 0; k < 4; k++)
                    EXPECT_NEAR(Channel(got, k), Channel(expect, k), 1)
                        << x << "," << y << " channel " << k;
            }
        }
    }
}

TEST(ImageFilter, EnlargingAndEdges)
{
    const DWORD src[2] = {0xFF000000, 0xFFFFFFFF};
    DWORD dst[4];
    Resample(src, 2, 1, dst, 4, 1, FILTER_POINT);
    EXPECT_EQ(
        std::vector<DWORD>(dst, dst + 4), (std::vector<DWORD>{src[0], src[0], src[1], src[1]}));

    // Linear wraps around the edge unless mirrored.
    Resample(src, 2, 1, dst, 4, 1, FILTER_LINEAR);
    // The first target centre lies a quarter texel before the centre of source texel 0, so it
    // takes a quarter of the wrapped neighbour: 255 / 4 rounds to 64. The last takes a quarter of
    // black: 255 * 3 / 4 gives 191.
    EXPECT_EQ(dst[0] & 0xFF, 64u);
    EXPECT_EQ(dst[3] & 0xFF, 191u);
    Resample(src, 2, 1, dst, 4, 1, FILTER_LINEAR | FILTER_MIRROR_U);
    // Mirrored, the neighbour beyond the edge is the edge texel itself, so both ends keep their
    // pure values.
    EXPECT_EQ(dst[0] & 0xFF, 0u);
    EXPECT_EQ(dst[1] & 0xFF, 64u);
    EXPECT_EQ(dst[3] & 0xFF, 255u);

    // No filter: the overlap is copied, the rest is transparent black.
    const DWORD grid[4] = {1, 2, 3, 4};
    DWORD big[9];
    Resample(grid, 2, 2, big, 3, 3, FILTER_NONE);
    EXPECT_EQ(std::vector<DWORD>(big, big + 9), (std::vector<DWORD>{1, 2, 0, 3, 4, 0, 0, 0, 0}));

    // A box filter over three texels into one weighs each a third.
    const DWORD three[3] = {0xFF000000, 0xFF000030, 0xFF000060};
    DWORD one;
    Resample(three, 3, 1, &one, 1, 1, FILTER_BOX);
    EXPECT_EQ(one, 0xFF000030u);

    // Flags such as dithering may be added to a filter, but zero, the value 6 and the extra bit
    // 0x100 are refused.
    EXPECT_TRUE(IsValidFilter(FILTER_TRIANGLE | FILTER_DITHER));
    EXPECT_FALSE(IsValidFilter(0));
    EXPECT_FALSE(IsValidFilter(6));
    EXPECT_FALSE(IsValidFilter(FILTER_BOX | 0x100));
}

TEST(ImageFilter, ColourKeyComparesAllThirtyTwoBits)
{
    // The second texel differs from the key only in alpha and the third only in the lowest bit of
    // blue, so both must stay. Matches become 0, with their alpha cleared as well.
    std::vector<DWORD> t = {0xFFFF00FF, 0x00FF00FF, 0xFFFF00FE, 0xFFFF00FF};
    ApplyColorKey(t.data(), t.size(), 0xFFFF00FF);
    EXPECT_EQ(t, (std::vector<DWORD>{0, 0x00FF00FF, 0xFFFF00FE, 0}));
    ApplyColorKey(t.data(), t.size(), 0);
    EXPECT_EQ(t[1], 0x00FF00FFu);
}

// The bytes are what in must be stored as, and back is what those bytes expand to, which differs
// from in where the format drops bits.
struct FormatCase {
    Format format;
    DWORD in;
    std::vector<BYTE> bytes;
    DWORD back;
};

TEST(ImageFormat, ConversionsToAndFromEachFormat)
{
    // In 5:6:5 green 0x80 becomes 32 and widens to 128 + 2 = 0x82. One-bit alpha switches between
    // 0x7F and 0x80. Unused X bits are written as ones, and pure red has a luminance of 54.
    const FormatCase cases[] = {
        {FMT_A8R8G8B8, 0x80112233, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
        {FMT_X8R8G8B8, 0x80112233, {0x33, 0x22, 0x11, 0xFF}, 0xFF112233},
        {FMT_R8G8B8, 0x80112233, {0x33, 0x22, 0x11}, 0xFF112233},
        {FMT_R5G6B5, 0x00FF8000, {0x00, 0xFC}, 0xFFFF8200},
        {FMT_X1R5G5B5, 0x00FF8000, {0x00, 0xFE}, 0xFFFF8400},
        {FMT_A1R5G5B5, 0x7F0000FF, {0x1F, 0x00}, 0x000000FF},
        {FMT_A1R5G5B5, 0x800000FF, {0x1F, 0x80}, 0xFF0000FF},
        {FMT_A4R4G4B4, 0x88FF0011, {0x01, 0x8F}, 0x88FF0011},
        {FMT_A8, 0x7F123456, {0x7F}, 0x7F000000},
        {FMT_L8, 0xFF808080, {0x80}, 0xFF808080},
        {FMT_L8, 0xFFFF0000, {54}, 0xFF363636},
        {FMT_A8L8, 0x40FFFFFF, {0xFF, 0x40}, 0x40FFFFFF},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.in);
        ASSERT_EQ(BytesPerTexel(c.format), c.bytes.size());
        std::vector<BYTE> out(c.bytes.size());
        ConvertFromArgb(&c.in, 1, c.format, out.data());
        EXPECT_EQ(out, c.bytes);
        DWORD back = 0;
        // Reading starts from the listed bytes and not from out, so an error in one direction
        // cannot cancel one in the other.
        ConvertToArgb(c.bytes.data(), 1, c.format, &back);
        EXPECT_EQ(back, c.back) << std::hex << back;
    }
}

TEST(ImageFormat, BlocksSurviveEncodingWhereTheyCan)
{
    // Two colours per block survive DXT1 exactly when they are 5:6:5 colours; a transparent
    // texel takes the transparent index.
    std::vector<DWORD> img(8 * 4);
    for (UINT i = 0; i < img.size(); i++)
        img[i] = (i % 3) ? 0xFFFF0000 : 0xFF0000FF;
    // This texel is in the second block only, so the first can stay fully opaque while the second
    // must use the mode with a transparent index.
    img[5] = 0;
    std::vector<BYTE> blocks(LevelBytes(FMT_DXT1, 8, 4));
    ASSERT_EQ(blocks.size(), 16u);
    EncodeBlocks(img.data(), 8, 4, FMT_DXT1, blocks.data());
    std::vector<DWORD> back(img.size());
    DecodeBlocks(blocks.data(), 8, 4, FMT_DXT1, back.data());
    EXPECT_EQ(back, img);

    // DXT5 keeps alpha endpoints exactly; DXT3 to four bits.
    for (UINT i = 0; i < img.size(); i++)
        img[i] = ((i % 2) ? 0x20000000u : 0xE0000000u) | 0x00FFFFFF;
    for (Format f : {FMT_DXT3, FMT_DXT5}) {
        blocks.assign(LevelBytes(f, 8, 4), 0);
        EncodeBlocks(img.data(), 8, 4, f, blocks.data());
        DecodeBlocks(blocks.data(), 8, 4, f, back.data());
        for (UINT i = 0; i < img.size(); i++) {
            // The sixteen DXT3 levels are 17 apart, so the nearest is at most 8 away: 0xE0 = 224
            // becomes 13 * 17 = 221. Keeping just the top four bits would give 14 * 17 = 238, too
            // far off.
            EXPECT_NEAR((int)(back[i] >> 24), (int)(img[i] >> 24), f == FMT_DXT3 ? 8 : 0);
            EXPECT_EQ(back[i] & 0xFFFFFF, 0xFFFFFFu);
        }
    }
    // A 2 x 2 level still takes one whole block.
    EXPECT_EQ(LevelBytes(FMT_DXT5, 2, 2), 16u);
    // Six texels span two blocks of 8 bytes, so the pitch counts a row of blocks and not a row of
    // texels.
    EXPECT_EQ(RowPitch(FMT_DXT1, 6), 16u);
}

} // namespace
