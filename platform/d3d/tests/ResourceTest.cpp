// Textures, surfaces and buffers: memory layouts and pitch per format, texels drawn back,
// CopyRects between formats, render targets and buffer locks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/D3DFormats.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/d3d/tests/D3DTestDevice.h"

namespace {

// Channels are shifted in without masking, so each argument must lie in 0..255; a larger red, for
// instance, would spill into the alpha bits.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Widens a 5-bit channel to 8 bits by repeating its top bits in the low ones, so both ends of the
// range are reached: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. The input must already be
// masked to 0..31.
uint32_t X5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
// The 6-bit counterpart, for the green of R5G6B5: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 =
// 130.
uint32_t X6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}
// Multiplying by 17 repeats the nibble, the same as v << 4 | v: 15 becomes 255 and 3 becomes 51.
uint32_t X4(uint32_t v)
{
    return v * 17;
}

// Draws stage 0's texture 1:1 at (0, 0) with point sampling: colour on the left, alpha (as grey)
// on the right of the target.
void DrawTexture(IDirect3DTexture8* t, UINT w, UINT h)
{
    // The stage's COLOROP and COLORARG1 are not put back here, so a later draw that needs other
    // values must set them itself.
    IDirect3DDevice8* d = TestDevice();
    d->SetTexture(0, t);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Direct3D 8 puts pixel centres on whole coordinates, so a quad from -0.5 to w - 0.5 covers
    // pixels 0 to w - 1 and samples each texel at its centre. Without the half-pixel shift,
    // samples would fall on the borders between texels.
    DrawScreenQuad(-0.5f, -0.5f, w - 0.5f, h - 0.5f, 0xFFFFFFFF);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    // The alpha copy begins at pixel 32, which is why the tests read alpha at 32 + x. A texture
    // wider than 32 texels would have its colour half overdrawn.
    DrawScreenQuad(31.5f, -0.5f, 31.5f + w, h - 0.5f, 0xFFFFFFFF);
    d->SetTexture(0, nullptr);
}

// One row of the format table. The write function both encodes a texel and predicts its decoded
// colour, so the quantised value that is stored and the value expected back come from the same
// numbers.
struct FormatCase {
    const char* name;
    D3DFORMAT format;
    UINT bytesPerTexel; // 0 for DXT
    INT pitch8;         // pitch of an 8-texel-wide level
    // Writes texel (x, y) of the pattern at p; returns the A8R8G8B8 it must read as.
    std::function<uint32_t(BYTE* p, UINT x, UINT y)> write;
};

// A repeatable byte pattern, wrapping at 256; k picks the channel. The factors are odd, so
// neighbouring texels differ even after masking to a few low bits, and swapped axes show up:
// Pat(1, 2, 0) is 219 while Pat(2, 1, 0) is 165.
uint32_t Pat(UINT x, UINT y, UINT k)
{
    return (x * 37 + y * 91 + k * 53) & 255;
}

// For each format the test writes level 0 through a lock, checks the layout the lock reports, then
// draws the texture and compares both colour and alpha with what the writer predicted.
TEST(D3DTextureFormats, LockWriteDrawBack)
{
    const FormatCase cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, 4, 32,
         [](BYTE* p, UINT x, UINT y) {
             // Memory order is little-endian: blue is the lowest byte and alpha the highest, the
             // reverse of the order in the format's name.
             p[0] = (BYTE)Pat(x, y, 0), p[1] = (BYTE)Pat(x, y, 1), p[2] = (BYTE)Pat(x, y, 2),
             p[3] = (BYTE)Pat(x, y, 3);
             return Argb(p[3], p[2], p[1], p[0]);
         }},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, 32,
         [](BYTE* p, UINT x, UINT y) {
             // The unused byte gets 0x12 rather than 255, so a reader that passes it through as
             // alpha fails the comparison with opaque.
             p[0] = (BYTE)Pat(x, y, 0), p[1] = (BYTE)Pat(x, y, 1), p[2] = (BYTE)Pat(x, y, 2),
             p[3] = 0x12;
             return Argb(255, p[2], p[1], p[0]);
         }},
        {"R5G6B5", D3DFMT_R5G6B5, 2, 16,
         [](BYTE* p, UINT x, UINT y) {
             uint32_t r = Pat(x, y, 0) & 31, g = Pat(x, y, 1) & 63, b = Pat(x, y, 2) & 31;
             uint16_t v = (uint16_t)(r << 11 | g << 5 | b);
             // memcpy stores the 16-bit value without assuming anything about the alignment of p.
             memcpy(p, &v, 2);
             return Argb(255, X5(r), X6(g), X5(b));
         }},
        {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, 16,
         [](BYTE* p, UINT x, UINT y) {
             uint32_t r = Pat(x, y, 0) & 31, g = Pat(x, y, 1) & 31, b = Pat(x, y, 2) & 31;
             // Bit 15 stays clear here, yet the texel must read as opaque because the format has
             // no alpha.
             uint16_t v = (uint16_t)(r << 10 | g << 5 | b);
             memcpy(p, &v, 2);
             return Argb(255, X5(r), X5(g), X5(b));
         }},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 16,
         [](BYTE* p, UINT x, UINT y) {
             // The single alpha bit alternates like a chessboard, so both of its values occur in
             // each row; it must widen to 0 or 255.
             uint32_t a = (x + y) & 1, r = Pat(x, y, 0) & 31, g = Pat(x, y, 1) & 31,
                      b = Pat(x, y, 2) & 31;
             uint16_t v = (uint16_t)(a << 15 | r << 10 | g << 5 | b);
             memcpy(p, &v, 2);
             return Argb(a ? 255 : 0, X5(r), X5(g), X5(b));
         }},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, 2, 16,
         [](BYTE* p, UINT x, UINT y) {
             uint32_t a = Pat(x, y, 3) & 15, r = Pat(x, y, 0) & 15, g = Pat(x, y, 1) & 15,
                      b = Pat(x, y, 2) & 15;
             uint16_t v = (uint16_t)(a << 12 | r << 8 | g << 4 | b);
             memcpy(p, &v, 2);
             return Argb(X4(a), X4(r), X4(g), X4(b));
         }},
        {"A8", D3DFMT_A8, 1, 8,
         [](BYTE* p, UINT x, UINT y) {
             // An alpha-only texel reads as black, not white, in its colour channels.
             p[0] = (BYTE)Pat(x, y, 3);
             return Argb(p[0], 0, 0, 0);
         }},
        {"L8", D3DFMT_L8, 1, 8,
         [](BYTE* p, UINT x, UINT y) {
             // Luminance is copied to red, green and blue, and the absent alpha reads as 255.
             p[0] = (BYTE)Pat(x, y, 0);
             return Argb(255, p[0], p[0], p[0]);
         }},
        {"A8L8", D3DFMT_A8L8, 2, 16,
         [](BYTE* p, UINT x, UINT y) {
             // Luminance is the low byte and alpha the high one.
             p[0] = (BYTE)Pat(x, y, 0);
             p[1] = (BYTE)Pat(x, y, 3);
             return Argb(p[1], p[0], p[0], p[0]);
         }},
    };
    for (const FormatCase& c : cases) {
        // The device is reset for each format so that state left by the previous case's draw does
        // not carry over.
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        IDirect3DTexture8* t = nullptr;
        // A level count of 0 asks for the full mip chain; for 8x8 that is 8, 4, 2, 1, hence the
        // four levels expected next.
        ASSERT_EQ(d->CreateTexture(8, 8, 0, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK) << c.name;
        EXPECT_EQ(t->GetLevelCount(), 4u);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 2u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        // Valid levels are 0 to 3, so 4 is the first index past the end.
        EXPECT_EQ(t->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, c.pitch8) << c.name;
        BYTE* base = (BYTE*)lr.pBits;
        uint32_t want[64];
        for (UINT y = 0; y < 8; y++)
            for (UINT x = 0; x < 8; x++)
                want[y * 8 + x] = c.write(base + y * lr.Pitch + x * c.bytesPerTexel, x, y);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        // The level is no longer locked, so a second unlock has to be refused.
        EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
        // A sub-rectangle lock points into the same layout.
        RECT r = {3, 2, 5, 4};
        ASSERT_EQ(t->LockRect(0, &lr, &r, D3DLOCK_READONLY), D3D_OK);
        // The offset is top rows plus left texels; for A8R8G8B8 that is 2 * 32 + 3 * 4 = 76 bytes.
        // Comparing with the base from the earlier lock also requires the level to keep its
        // address between locks.
        EXPECT_EQ((BYTE*)lr.pBits, base + 2 * lr.Pitch + 3 * c.bytesPerTexel);
        t->UnlockRect(0);
        // The right edge of 9 lies one texel beyond the 8-texel level; the rectangle must be
        // rejected, not clipped.
        RECT bad = {0, 0, 9, 1};
        EXPECT_EQ(t->LockRect(0, &lr, &bad, 0), D3DERR_INVALIDCALL);

        DrawTexture(t, 8, 8);
        auto px = ReadTarget();
        for (UINT y = 0; y < 8; y++)
            for (UINT x = 0; x < 8; x++) {
                uint32_t w = want[y * 8 + x];
                uint32_t rgb = PixelAt(px, x, y), a = PixelAt(px, 32 + x, y);
                // Alpha is forced to 255 on the expected side because this half shows colour
                // alone. A distance of 1 allows for rounding on the way through the draw.
                EXPECT_LE(ColourDistance(rgb, w | 0xFF000000u), 1)
                    << c.name << " texel " << x << "," << y << std::hex << " got " << rgb
                    << " want " << w;
                // Alpha was drawn as grey, so the expected pixel repeats it in the three colour
                // channels.
                uint32_t wa = w >> 24;
                EXPECT_LE(ColourDistance(a, Argb(255, wa, wa, wa)), 1)
                    << c.name << " alpha " << x << "," << y;
            }
        t->Release();
    }
}

TEST(D3DTextureFormats, CompressedBlocksDecode)
{
    // One 4x4 block per format: red and blue end points, index i % 4 for texel i.
    const uint16_t red = 0xF800, blue = 0x001F;
    // Writes the 8-byte colour block: two little-endian end points, then one index byte per row.
    // Indices are read from the low bits up, so 0xE4, binary 11 10 01 00, gives 0, 1, 2, 3 from
    // left to right.
    auto colourBlock = [&](BYTE* p, uint16_t c0, uint16_t c1) {
        memcpy(p, &c0, 2);
        memcpy(p + 2, &c1, 2);
        for (int i = 0; i < 4; i++)
            p[4 + i] = 0xE4; // indices 0, 1, 2, 3 in each row
    };
    struct {
        D3DFORMAT format;
        INT pitch8;
    } cases[] = {{D3DFMT_DXT1, 16}, {D3DFMT_DXT3, 32}, {D3DFMT_DXT5, 32}};
    for (auto& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        IDirect3DTexture8* t = nullptr;
        // 8x4 texels make two blocks side by side in a single row of blocks. Pitch counts a row of
        // blocks, not of texels: 2 * 8 = 16 bytes for DXT1 and 2 * 16 = 32 for DXT3 and DXT5. With
        // one such row, the level's size equals its pitch.
        ASSERT_EQ(d->CreateTexture(8, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Size, (UINT)(c.pitch8));
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, c.pitch8);
        RECT unaligned = {1, 0, 4, 4};
        D3DLOCKED_RECT lr2;
        EXPECT_EQ(t->LockRect(0, &lr2, &unaligned, 0), D3DERR_INVALIDCALL);
        BYTE* p = (BYTE*)lr.pBits;
        uint32_t want[16];
        // The four-colour palette: both end points, then the mixes at one third and two thirds.
        // Index 2 is (2 * c0 + c1) / 3, so red is 2 * 255 / 3 = 170 and blue is 85.
        const uint32_t pal4[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 0, 255), Argb(255, 170, 0, 85),
                                  Argb(255, 85, 0, 170)};
        if (c.format == D3DFMT_DXT1) {
            // In DXT1 the order of the end points selects the mode, so the same two colours
            // swapped give the other kind of block.
            colourBlock(p, red, blue);     // four colours (c0 > c1)
            colourBlock(p + 8, blue, red); // three colours and transparent black
            for (int i = 0; i < 16; i++)
                want[i] = pal4[i % 4];
        } else if (c.format == D3DFMT_DXT3) {
            // DXT3 stores four alpha bits per texel, the even texel in the low nibble. The
            // expression reduces to 2i | (2i + 1) << 4, so byte 1 is 0x32: texel 2 has alpha 2 and
            // texel 3 has alpha 3, which widens to 51.
            for (int i = 0; i < 8; i++)
                p[i] = (BYTE)(0x10 * (2 * i) / 16 | (((2 * i + 1) * 0x10 / 16) << 4)); // alpha i
            colourBlock(p + 8, red, blue);
            for (int i = 0; i < 16; i++)
                want[i] = (pal4[i % 4] & 0xFFFFFF) | (X4((uint32_t)i) << 24);
            // Fills the right-hand block with the same data; the comparison below reads just the
            // left one for this format.
            memcpy(p + 16, p, 16);
        } else {
            // The first alpha end point being greater selects the mode with six interpolated
            // alphas; 40 before 200 would select four plus fixed 0 and 255.
            p[0] = 200;
            p[1] = 40; // eight alphas
            // Sixteen 3-bit indices make 48 bits, texel 0 in the lowest three. They are gathered
            // in a 64-bit value because indices straddle byte borders, then written out as six
            // bytes, lowest first.
            uint64_t bits = 0;
            for (int i = 0; i < 16; i++)
                bits |= (uint64_t)(i % 8) << (3 * i);
            for (int i = 0; i < 6; i++)
                p[2 + i] = (BYTE)(bits >> (8 * i));
            colourBlock(p + 8, red, blue);
            // Index order is the two end points, then the mixes moving from the first to the
            // second. Adding 3 before dividing by 7 rounds to nearest: the last entry is 443 / 7 =
            // 63, where plain truncation of 440 / 7 would give 62.
            const uint32_t alphas[8] = {200,
                                        40,
                                        (6 * 200 + 40 + 3) / 7,
                                        (5 * 200 + 2 * 40 + 3) / 7,
                                        (4 * 200 + 3 * 40 + 3) / 7,
                                        (3 * 200 + 4 * 40 + 3) / 7,
                                        (2 * 200 + 5 * 40 + 3) / 7,
                                        (200 + 6 * 40 + 3) / 7};
            for (int i = 0; i < 16; i++)
                want[i] = (pal4[i % 4] & 0xFFFFFF) | (alphas[i % 8] << 24);
            memcpy(p + 16, p, 16);
        }
        t->UnlockRect(0);
        DrawTexture(t, 8, 4);
        auto px = ReadTarget();
        for (UINT y = 0; y < 4; y++)
            for (UINT x = 0; x < 4; x++) {
                uint32_t w = want[y * 4 + x];
                EXPECT_LE(ColourDistance(PixelAt(px, x, y), w | 0xFF000000u), 1)
                    << c.format << " texel " << x << "," << y << std::hex << " got "
                    << PixelAt(px, x, y);
                uint32_t wa = w >> 24;
                EXPECT_LE(ColourDistance(PixelAt(px, 32 + x, y), Argb(255, wa, wa, wa)), 1)
                    << c.format << " alpha " << x << "," << y;
            }
        if (c.format == D3DFMT_DXT1) {
            // Second block: c0 <= c1 gives red, blue, their mean and transparent black.
            const uint32_t pal3[4] = {Argb(255, 0, 0, 255), Argb(255, 255, 0, 0),
                                      Argb(255, 127, 0, 127), 0};
            for (UINT x = 0; x < 4; x++) {
                EXPECT_LE(ColourDistance(PixelAt(px, 4 + x, 1), pal3[x] | 0xFF000000u), 1)
                    << "dxt1 3-colour " << x;
                // The alpha copy of the second block starts at 32 + 4 = 36. The first three
                // columns are opaque and show white; the fourth is transparent and shows black.
                EXPECT_LE(
                    ColourDistance(PixelAt(px, 36 + x, 1), x == 3 ? 0xFF000000u : 0xFFFFFFFFu), 1);
            }
        }
        t->Release();
    }
}

// The edges of the compressed blocks, decoded straight: equal colour end points make DXT1's
// three-colour block, with transparent black; equal or rising alpha end points make DXT5's
// six-alpha block, with 0 and 255; full-range end points; a rectangle smaller than the block.
TEST(D3DTextureFormats, CompressedBlocksAtTheEdgesOfTheirModes)
{
    // Colour end points; texel i takes index i % 4.
    auto colour = [](uint16_t c0, uint16_t c1) {
        return std::vector<BYTE>{(BYTE)c0, (BYTE)(c0 >> 8), (BYTE)c1, (BYTE)(c1 >> 8),
                                 0xE4, 0xE4, 0xE4, 0xE4};
    };
    // Alpha end points over a white colour block; texel i takes index i % 8.
    auto alpha = [&](BYTE a0, BYTE a1) {
        uint64_t bits = 0;
        for (int i = 0; i < 16; i++)
            bits |= (uint64_t)(i % 8) << (3 * i);
        std::vector<BYTE> b = {a0, a1};
        for (int i = 0; i < 6; i++)
            b.push_back((BYTE)(bits >> (8 * i)));
        std::vector<BYTE> white = colour(0xFFFF, 0xFFFF);
        // Clearing the colour indices makes each texel take the first end point, white. With 0xE4
        // left in place, the other palette entries would also be used, and the result would depend
        // on how equal colour end points are treated.
        for (int i = 4; i < 8; i++)
            white[i] = 0;
        b.insert(b.end(), white.begin(), white.end());
        return b;
    };
    // Spreads a list of alphas over the 16 texels by repetition, with white as the colour, to
    // match the blocks built above.
    auto withAlpha = [](const std::vector<uint32_t>& a) {
        std::vector<uint32_t> texels;
        for (int i = 0; i < 16; i++)
            texels.push_back(a[i % a.size()] << 24 | 0xFFFFFF);
        return texels;
    };
    // Expected values carry the rounding rules. Between 0 and 253 the six-alpha mode steps by 253
    // / 5 = 50.6, giving 51, 101, 152, 202; from 255 down to 0 the first mix is 6 * 255 / 7 =
    // 218.6, so 219. The colour mean of 0 and 255 is 127, rounded down.
    const struct {
        const char* what;
        D3DFORMAT format;
        std::vector<BYTE> block;
        std::vector<uint32_t> want;  // a period of the 16 texels
    } cases[] = {
            {"dxt1 equal end points", D3DFMT_DXT1, colour(0xFFFF, 0xFFFF),
             {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}},
            {"dxt1 white to black", D3DFMT_DXT1, colour(0xFFFF, 0x0000),
             {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555}},
            {"dxt1 black to white", D3DFMT_DXT1, colour(0x0000, 0xFFFF),
             {0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F, 0x00000000}},
            {"dxt5 equal end points", D3DFMT_DXT5, alpha(128, 128),
             withAlpha({128, 128, 128, 128, 128, 128, 0, 255})},
            {"dxt5 rising end points", D3DFMT_DXT5, alpha(0, 253),
             withAlpha({0, 253, 51, 101, 152, 202, 0, 255})},
            {"dxt5 falling end points", D3DFMT_DXT5, alpha(255, 0),
             withAlpha({255, 0, 219, 182, 146, 109, 73, 36})},
    };
    for (const auto& c : cases) {
        uint32_t texels[16];
        // The data size passed is that of one block, which is also the pitch of a 4-texel-wide
        // image. No drawing is involved, so the results must match exactly.
        D3DDecodeRect(c.format, c.block.data(), (UINT)c.block.size(), 4, 4, texels);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(texels[i], c.want[i % c.want.size()])
                    << c.what << " texel " << i << std::hex << " got " << texels[i];
    }
    // Three by two texels of a block: its top left, row by row.
    std::vector<BYTE> block = colour(0xFFFF, 0x0000);
    // The seventh element is a sentinel: a 3x2 decode must write six texels and leave it
    // unchanged. Output is packed to the rectangle's width, so the second row starts at part[3]
    // and again takes indices 0, 1, 2.
    uint32_t part[7] = {0, 0, 0, 0, 0, 0, 0x12345678};
    D3DDecodeRect(D3DFMT_DXT1, block.data(), 8, 3, 2, part);
    const uint32_t wantPart[7] = {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFFFFFFFF,
                                  0xFF000000, 0xFFAAAAAA, 0x12345678};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(part[i], wantPart[i]) << "part texel " << i;
}

TEST(D3DTextureFormats, MipChainSizes)
{
    ResetTestDevice();
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(TestDevice()->CreateTexture(256, 64, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 9u);
    // The chain runs until both sides are 1. Height reaches 1 at level 6 and stays there while
    // width goes on halving, which gives nine levels for a width of 256.
    const UINT w[9] = {256, 128, 64, 32, 16, 8, 4, 2, 1}, h[9] = {64, 32, 16, 8, 4, 2, 1, 1, 1};
    for (UINT l = 0; l < 9; l++) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(t->GetLevelDesc(l, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, w[l]);
        EXPECT_EQ(desc.Height, h[l]);
        // Rows are padded to a multiple of 4 bytes. It shows at the last level: one 2-byte texel
        // still takes (2 + 3) & ~3 = 4 bytes.
        EXPECT_EQ(desc.Size, ((w[l] * 2 + 3) & ~3u) * h[l]);
    }
    // A level keeps its texture alive.
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(3, &level), D3D_OK);
    // One reference remains, the one held through the level. From here the test works through the
    // level pointer alone.
    EXPECT_EQ(t->Release(), 1u);
    D3DSURFACE_DESC desc;
    EXPECT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    IDirect3DBaseTexture8* container = nullptr;
    // GetContainer adds a reference, which is dropped at once; the level's own release must then
    // bring the count to 0.
    ASSERT_EQ(level->GetContainer(&container), D3D_OK);
    container->Release();
    EXPECT_EQ(level->Release(), 0u);
}

// A8R8G8B8 image surface filled with a pattern.
IDirect3DSurface8* PatternSurface(UINT w, UINT h)
{
    IDirect3DSurface8* s = nullptr;
    if (FAILED(TestDevice()->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &s)))
        return nullptr;
    D3DLOCKED_RECT lr;
    s->LockRect(&lr, nullptr, 0);
    for (UINT y = 0; y < h; y++)
        for (UINT x = 0; x < w; x++) {
            uint32_t v = Argb(Pat(x, y, 3), Pat(x, y, 0), Pat(x, y, 1), Pat(x, y, 2));
            memcpy((BYTE*)lr.pBits + y * lr.Pitch + x * 4, &v, 4);
        }
    s->UnlockRect();
    return s;
}

// Each case copies two rectangles of one source into a new texture, then checks the stored texels
// exactly, a texel that was left alone, and one drawn pixel.
TEST(D3DCopyRects, ConvertsBetweenFormats)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    IDirect3DSurface8* src = PatternSurface(16, 16);
    ASSERT_NE(src, nullptr);
    struct {
        D3DFORMAT format;
        std::function<uint32_t(const BYTE*)> read; // the destination texel as A8R8G8B8
        std::function<uint32_t(uint32_t)> expect;  // what an A8R8G8B8 source becomes
    } cases[] = {
        {D3DFMT_R5G6B5,
         [](const BYTE* p) {
             uint16_t v;
             memcpy(&v, p, 2);
             return Argb(255, X5(v >> 11), X6((v >> 5) & 63), X5(v & 31));
         },
         [](uint32_t c) {
             // Reduces 8 bits to the given number, rounding to nearest: for 5 bits, 128 gives (128
             // * 31 + 127) / 255 = 16, which widens back to 132. Truncating conversion would fail
             // these comparisons.
             auto n = [](uint32_t v, uint32_t bits) {
                 return (v * ((1u << bits) - 1) + 127) / 255;
             };
             return Argb(255, X5(n((c >> 16) & 255, 5)), X6(n((c >> 8) & 255, 6)),
                         X5(n(c & 255, 5)));
         }},
        {D3DFMT_A4R4G4B4,
         [](const BYTE* p) {
             uint16_t v;
             memcpy(&v, p, 2);
             return Argb(X4(v >> 12), X4((v >> 8) & 15), X4((v >> 4) & 15), X4(v & 15));
         },
         [](uint32_t c) {
             // Rounds to nearest here too: 100 gives (1500 + 127) / 255 = 6, which reads back as
             // 102.
             auto n = [](uint32_t v) { return X4((v * 15 + 127) / 255); };
             return Argb(n(c >> 24), n((c >> 16) & 255), n((c >> 8) & 255), n(c & 255));
         }},
        {D3DFMT_A1R5G5B5,
         [](const BYTE* p) {
             uint16_t v;
             memcpy(&v, p, 2);
             return Argb(v >> 15 ? 255 : 0, X5((v >> 10) & 31), X5((v >> 5) & 31), X5(v & 31));
         },
         [](uint32_t c) {
             auto n = [](uint32_t v) { return X5((v * 31 + 127) / 255); };
             // One bit of alpha is split at the midpoint: 128 and above become opaque, 127 and
             // below transparent.
             return Argb((c >> 24) >= 128 ? 255 : 0, n((c >> 16) & 255), n((c >> 8) & 255),
                         n(c & 255));
         }},
        {D3DFMT_X8R8G8B8, [](const BYTE* p) { return Argb(255, p[2], p[1], p[0]); },
         [](uint32_t c) { return c | 0xFF000000u; }},
    };
    for (auto& c : cases) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(d->CreateTexture(16, 16, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        IDirect3DSurface8* dst = nullptr;
        t->GetSurfaceLevel(0, &dst);
        // Rectangle i goes to point i. The destinations are x 10..13, y 2..5 and x 0..3, y 12..13,
        // so they neither overlap nor leave the 16x16 level.
        RECT rects[2] = {{0, 0, 4, 4}, {8, 8, 12, 10}};
        POINT pts[2] = {{10, 2}, {0, 12}};
        ASSERT_EQ(d->CopyRects(src, rects, 2, dst, pts), D3D_OK);
        // Reaches x = 17 in a 16-texel source, so the copy must fail.
        RECT outside = {14, 14, 17, 16};
        EXPECT_EQ(d->CopyRects(src, &outside, 1, dst, nullptr), D3DERR_INVALIDCALL);
        // Here the source rectangle is valid but the destination is not: 14 + 4 = 18 passes the
        // edge.
        POINT far = {14, 14};
        EXPECT_EQ(d->CopyRects(src, rects, 1, dst, &far), D3DERR_INVALIDCALL);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(dst->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        UINT bpp = c.format == D3DFMT_X8R8G8B8 ? 4 : 2;
        auto at = [&](UINT x, UINT y) {
            return c.read((const BYTE*)lr.pBits + y * lr.Pitch + x * bpp);
        };
        for (int i = 0; i < 2; i++)
            for (LONG y = rects[i].top; y < rects[i].bottom; y++)
                for (LONG x = rects[i].left; x < rects[i].right; x++) {
                    uint32_t s = Argb(Pat(x, y, 3), Pat(x, y, 0), Pat(x, y, 1), Pat(x, y, 2));
                    // Moves the texel by its offset within the rectangle: source (9, 9) in the
                    // second one lands at (1, 13).
                    UINT dx = pts[i].x + (x - rects[i].left), dy = pts[i].y + (y - rects[i].top);
                    EXPECT_EQ(at(dx, dy), c.expect(s))
                        << "format " << c.format << " at " << dx << "," << dy;
                }
        // No destination rectangle covers (5, 5), so it must still hold the zeros of a new
        // texture. They read as transparent black with an alpha channel and as opaque black
        // without one.
        EXPECT_EQ(at(5, 5),
                  c.format == D3DFMT_A4R4G4B4 || c.format == D3DFMT_A1R5G5B5 ? 0u : 0xFF000000u);
        dst->UnlockRect();
        // Drawn, the converted level shows the same texels.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        DrawScreenQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        d->SetTexture(0, nullptr);
        // Source texel (0, 0) was copied to (10, 2), the pixel compared below.
        uint32_t s = Argb(Pat(0, 0, 3), Pat(0, 0, 0), Pat(0, 0, 1), Pat(0, 0, 2));
        EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 10, 2), c.expect(s) | 0xFF000000u), 1);
        dst->Release();
        t->Release();
    }
    src->Release();
}

TEST(D3DCopyRects, BackBufferIntoMemoryAndCompressedBlocks)
{
    ResetTestDevice(0xFF336699);
    IDirect3DDevice8* d = TestDevice();
    DrawScreenQuad(10, 10, 20, 20, 0xFFFF8000);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface8* shot = nullptr;
    ASSERT_EQ(d->CreateImageSurface(kTestWidth, kTestHeight, D3DFMT_A8R8G8B8, &shot), D3D_OK);
    // Null rectangles with a count of 0 mean the whole surface.
    ASSERT_EQ(d->CopyRects(back, nullptr, 0, shot, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto at = [&](UINT x, UINT y) {
        uint32_t v;
        memcpy(&v, (const BYTE*)lr.pBits + y * lr.Pitch + x * 4, 4);
        return v;
    };
    // The quad from 10 to 20 covers pixels 10 to 19, so (15, 15) has its colour and (20, 20) still
    // has the clear colour.
    EXPECT_EQ(at(0, 0), 0xFF336699u);
    EXPECT_EQ(at(15, 15), 0xFFFF8000u);
    EXPECT_EQ(at(20, 20), 0xFF336699u);
    shot->UnlockRect();
    // An image surface into the back buffer, offset.
    ASSERT_EQ(d->CopyRects(shot, nullptr, 0, back, nullptr), D3D_OK);
    IDirect3DSurface8* small = PatternSurface(4, 4);
    POINT p = {40, 40};
    ASSERT_EQ(d->CopyRects(small, nullptr, 0, back, &p), D3D_OK);
    auto px = ReadTarget();
    // With the 4x4 surface placed at (40, 40), pixel (41, 42) holds its texel (1, 2): red 219,
    // green 16, blue 69.
    EXPECT_EQ(PixelAt(px, 41, 42), Argb(255, Pat(1, 2, 0), Pat(1, 2, 1), Pat(1, 2, 2)));
    EXPECT_EQ(PixelAt(px, 15, 15), 0xFFFF8000u);

    // DXT blocks copy as they are, block-aligned only.
    IDirect3DSurface8* a = nullptr;
    IDirect3DSurface8* b = nullptr;
    ASSERT_EQ(d->CreateImageSurface(8, 8, D3DFMT_DXT1, &a), D3D_OK);
    ASSERT_EQ(d->CreateImageSurface(8, 8, D3DFMT_DXT1, &b), D3D_OK);
    ASSERT_EQ(a->LockRect(&lr, nullptr, 0), D3D_OK);
    // An 8x8 DXT1 surface is four blocks of 8 bytes, 32 in total, two blocks to a row.
    for (int i = 0; i < 32; i++)
        ((BYTE*)lr.pBits)[i] = (BYTE)(i * 7 + 1);
    a->UnlockRect();
    // Selects the top-right block, bytes 8 to 15, and sends it to the bottom-left one, bytes 16 to
    // 23. That is why the check below compares byte 16 + i with the pattern value of 8 + i.
    RECT r = {4, 0, 8, 4};
    POINT q = {0, 4};
    ASSERT_EQ(d->CopyRects(a, &r, 1, b, &q), D3D_OK);
    // A left edge of 2 cuts through a block, and blocks are copied without being decoded.
    RECT odd = {2, 0, 6, 4};
    EXPECT_EQ(d->CopyRects(a, &odd, 1, b, nullptr), D3DERR_INVALIDCALL);
    // Uncompressed texels are not compressed on copy, so this pair of formats must be refused.
    EXPECT_EQ(d->CopyRects(small, nullptr, 0, b, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(b->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(((BYTE*)lr.pBits)[16 + i], (BYTE)((8 + i) * 7 + 1));
    b->UnlockRect();
    a->Release();
    b->Release();
    small->Release();
    shot->Release();
    back->Release();
}

TEST(D3DRenderTargets, DrawIntoATextureThenWithIt)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(
        d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt),
        D3D_OK);
    IDirect3DTexture8* bad = nullptr;
    // Render targets belong in the default pool; asking for a managed one has to fail.
    EXPECT_EQ(
        d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad),
        D3DERR_INVALIDCALL);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(d->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    IDirect3DSurface8* oldColour = nullptr;
    IDirect3DSurface8* oldDepth = nullptr;
    // Both getters add a reference. The pointers are kept to restore the original targets twice
    // and are released at the end.
    d->GetRenderTarget(&oldColour);
    d->GetDepthStencilSurface(&oldDepth);

    ASSERT_EQ(d->SetRenderTarget(level, depth), D3D_OK);
    D3DVIEWPORT8 vp;
    // Setting a render target resets the viewport to the new target's size.
    d->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    DrawScreenQuad(0, 0, 16, 32, 0xFFFFFF00);
    auto inRt = ReadTarget();
    // ReadTarget follows the current target, so the result is 32 pixels wide and is indexed here
    // as row * 32 + column.
    ASSERT_EQ(inRt.size(), 32u * 32u);
    EXPECT_EQ(inRt[5 * 32 + 5], 0xFFFFFF00u);
    EXPECT_EQ(inRt[5 * 32 + 20], 0xFF0000FFu);

    // The texture has to stop being the render target before it can be sampled.
    ASSERT_EQ(d->SetRenderTarget(oldColour, oldDepth), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->SetTexture(0, rt);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawScreenQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF);
    d->SetTexture(0, nullptr);
    auto px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 5, 5), 0xFFFFFF00u); // top-left stays top-left
    EXPECT_EQ(PixelAt(px, 20, 25), 0xFF0000FFu);

    // The motion-blur path: a render-target surface copied into a default-pool texture.
    IDirect3DSurface8* colour = nullptr;
    ASSERT_EQ(d->CreateRenderTarget(32, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &colour),
              D3D_OK);
    ASSERT_EQ(d->SetRenderTarget(colour, nullptr), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The source has no alpha and the destination does; the green drawn back below shows that the
    // colour survives the change of format.
    ASSERT_EQ(d->CopyRects(colour, nullptr, 0, level, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    // The surface was created with its lockable argument FALSE.
    EXPECT_EQ(colour->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL); // not lockable
    ASSERT_EQ(d->SetRenderTarget(oldColour, oldDepth), D3D_OK);
    d->SetTexture(0, rt);
    DrawScreenQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF);
    d->SetTexture(0, nullptr);
    EXPECT_EQ(PixelAt(ReadTarget(), 5, 5), 0xFF00FF00u);

    colour->Release();
    level->Release();
    depth->Release();
    rt->Release();
    oldColour->Release();
    oldDepth->Release();
}

TEST(D3DBuffers, LocksAndDescriptions)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kTLFvf,
                                    D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 256u);
    EXPECT_EQ(desc.FVF, kTLFvf);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    BYTE* p = nullptr;
    // 200 + 100 = 300 runs past the 256 bytes. The lock must fail and leave the pointer null.
    EXPECT_EQ(vb->Lock(200, 100, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    BYTE* whole = nullptr;
    // Offset 0 with size 0 locks the whole buffer; at offset 64 below, size 0 means the rest of
    // it.
    ASSERT_EQ(vb->Lock(0, 0, &whole, D3DLOCK_DISCARD), D3D_OK);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Lock(64, 0, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    // A NOOVERWRITE lock must return the same memory as the DISCARD lock before it, since data
    // already written there has to stay valid. The old pointer is used just as an address for
    // comparison.
    EXPECT_EQ(p, whole + 64);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();
    IDirect3DIndexBuffer8* ib = nullptr;
    // An index buffer accepts the index formats alone, so a colour format is rejected.
    EXPECT_EQ(d->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(d->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib), D3D_OK);
    D3DINDEXBUFFER_DESC idesc;
    ib->GetDesc(&idesc);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
    ib->Release();
}

} // namespace
