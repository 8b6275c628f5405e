/*
 * Runs the image loaders, the error-string function and the shader assembler on tiny inputs and
 * checks what they leave behind. Image files are built in memory by the fixture makers and handed
 * to the loader with a fake::Device, whose textures and surfaces keep their rows in ordinary
 * vectors. A test then calls Argb() on a stored level, which turns any supported format back into
 * A8R8G8B8, so one comparison of DWORDs serves them all. Each test makes its own device, and
 * whatever texture, surface or buffer a call returns is released by the test. The string and
 * shader tests need no device; the file-based ones write their sources to the working directory
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/tests/FakeDevice.h"
#include "platform/d3dx/tests/ImageFixtures.h"

using namespace fixtures;

namespace {

// A 24-bit BMP whose texel (x, y) is colour(x, y).
std::vector<BYTE> Bmp24(UINT w, UINT h, DWORD (*colour)(UINT, UINT))
{
    // The mask drops the alpha byte, since a 24-bit file has no room for it. The colour arrives as
    // a plain function pointer, so only lambdas without captures fit, and a test with a varying
    // colour has to keep it in a static.
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bpp = 24;
    return MakeBmp(s, [colour](UINT x, UINT y) { return colour(x, y) & 0xFFFFFF; });
}

// Red grows with x and green with y while blue stays at 0x40, so neighbouring texels differ and a
// swapped axis shows: (3, 1) gives 0xFF301040. The pattern is distinct only for coordinates below
// 16; beyond that the products run past their byte, which is harmless where only sizes are
// checked.
DWORD Gradient(UINT x, UINT y)
{
    return 0xFF000000u | ((x * 16) << 16) | ((y * 16) << 8) | 0x40;
}

// Calls the loader with usage 0 and no palette, and defaults every argument a test may not care
// about. The caller owns the one reference in the returned texture and must release it; on failure
// the result is null and the code is found through the last parameter.
fake::Texture* Make(fake::Device& dev, const std::vector<BYTE>& file, UINT w, UINT h, UINT mips,
    D3DFORMAT f, D3DPOOL pool = D3DPOOL_MANAGED, DWORD filter = D3DX_DEFAULT,
    DWORD mipFilter = D3DX_DEFAULT, D3DCOLOR key = 0, D3DXIMAGE_INFO* info = nullptr,
    HRESULT* result = nullptr)
{
    IDirect3DTexture8* tex = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(&dev, file.data(), (UINT)file.size(), w, h,
        mips, 0, f, pool, filter, mipFilter, key, info, nullptr, &tex);
    if (result)
        *result = hr;
    // A success code and a non-null texture must come together, so every failing call made through
    // here also proves that no pointer leaks out.
    EXPECT_EQ(SUCCEEDED(hr), tex != nullptr);
    // The downcast holds because the only textures this device hands out are fake::Texture
    // objects.
    return static_cast<fake::Texture*>(tex);
}

TEST(D3DXTexture, SizesRoundToPowersOfTwoAndLevelsFollow)
{
    // What is asked for, then what the finished texture must report. D3DX_DEFAULT and 0 are both
    // accepted as "take it from the image".
    struct Case {
        UINT imageW, imageH;
        UINT w, h, mips;
        bool pow2Device;
        UINT expectW, expectH, expectLevels;
    };
    // Image sizes taken by default round up, so 300 x 20 becomes 512 x 32, and its chain 512, 256,
    // ... 1 has 10 levels. An explicit 150 x 10 is kept unless the device demands powers of two,
    // where it becomes 256 x 16 with 9 levels. A request for 99 levels on 32 x 32 is cut to the
    // full chain of 6.
    const Case cases[] = {
        {3, 2, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, false, 4, 2, 3},
        {300, 20, D3DX_DEFAULT, D3DX_DEFAULT, 0, false, 512, 32, 10},
        {256, 128, 0, 0, D3DX_DEFAULT, false, 256, 128, 9},
        {300, 20, 150, 10, D3DX_DEFAULT, false, 150, 10, 8},
        {300, 20, 150, 10, D3DX_DEFAULT, true, 256, 16, 9},
        {64, 64, D3DX_DEFAULT, D3DX_DEFAULT, 2, false, 64, 64, 2},
        {64, 64, 32, 32, 99, false, 32, 32, 6},
    };
    for (const Case& c : cases) {
        // The default size prints as a negative number thanks to the casts, which is easier to
        // spot in a failure than a huge unsigned one.
        SCOPED_TRACE(testing::Message()
            << c.imageW << "x" << c.imageH << " asked " << (int)c.w << "x" << (int)c.h);
        fake::Device dev;
        dev.pow2Only = c.pow2Device;
        D3DXIMAGE_INFO info;
        fake::Texture* tex = Make(dev, Bmp24(c.imageW, c.imageH, Gradient), c.w, c.h, c.mips,
            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->levels()[0].width, c.expectW);
        EXPECT_EQ(tex->levels()[0].height, c.expectH);
        EXPECT_EQ(tex->GetLevelCount(), c.expectLevels);
        // The info describes the file and not the texture, so it keeps the unrounded size and the
        // 24-bit format even where the texture was enlarged and stored as something else.
        EXPECT_EQ(info.Width, c.imageW);
        EXPECT_EQ(info.Height, c.imageH);
        EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
        EXPECT_EQ(info.MipLevels, 1u);
        tex->Release();
    }
}

// With D3DFMT_UNKNOWN the loader chooses the format from the file. A colour key forces a format
// with alpha, because the keyed texels have to become transparent.
TEST(D3DXTexture, FileFormatsPickTheirTextureFormat)
{
    TgaSpec tga32;
    tga32.depth = 32;
    tga32.alphaBits = 8;
    TgaSpec tga16;
    tga16.depth = 16;
    tga16.alphaBits = 1;
    TgaSpec grey;
    grey.type = 3;
    grey.depth = 8;
    BmpSpec p8;
    p8.bpp = 8;
    p8.palette = {0x112233, 0x445566};
    p8.clrUsed = 2;
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        D3DCOLOR key;
        D3DFORMAT expect;
    };
    // The key pairs show the rule: a 24-bit file goes from X8R8G8B8 to A8R8G8B8 and a grey one
    // from L8 to A8L8. Both keys match a texel that is really there; 0xFF000040 is Gradient(0, 0),
    // and 0xFF404040 is the grey 0x40 spread over three channels.
    const Case cases[] = {
        {"bmp 24-bit", Bmp24(4, 4, Gradient), 0, D3DFMT_X8R8G8B8},
        {"bmp 24-bit with a colour key", Bmp24(4, 4, Gradient), 0xFF000040, D3DFMT_A8R8G8B8},
        {"bmp palette", MakeBmp(p8, [](UINT x, UINT) { return x & 1; }), 0, D3DFMT_X8R8G8B8},
        {"tga 32-bit", MakeTga(tga32, [](UINT, UINT) { return 0x80FFFFFFu; }), 0, D3DFMT_A8R8G8B8},
        {"tga 16-bit", MakeTga(tga16, [](UINT, UINT) { return 0x7FFFu; }), 0, D3DFMT_A1R5G5B5},
        {"tga grey", MakeTga(grey, [](UINT, UINT) { return 0x40u; }), 0, D3DFMT_L8},
        {"tga grey with a colour key", MakeTga(grey, [](UINT, UINT) { return 0x40u; }), 0xFF404040,
            D3DFMT_A8L8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Device dev;
        fake::Texture* tex = Make(dev, c.file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT, c.key);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->levels()[0].format, c.expect);
        tex->Release();
    }
}

TEST(D3DXTexture, TexelsLandInEveryFormatWithThePitch)
{
    // 4 x 4 with exact 5:6:5 and 4:4:4:4 values, so every format reads back what was written.
    auto colour = [](UINT x, UINT y) -> DWORD {
        // Every channel is 0 or 255, the two values that survive any bit depth. Adding x and y
        // shifts the pattern by one texel per row, so rows written at the wrong offset do not
        // match.
        static const DWORD c[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        return c[(x + y) % 4];
    };
    // A block holds two colours exactly.
    auto twoColours = [](UINT x, UINT y) -> DWORD { return (x + y) % 2 ? 0xFFFF0000 : 0xFF0000FF; };
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
             D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8, D3DFMT_DXT1,
             D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(f);
        bool block = f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5;
        fake::Device dev;
        // The unary plus turns each lambda into a function pointer; without it the two branches of
        // the conditional would have unrelated closure types. D3DX_FILTER_NONE keeps resampling
        // and dithering out of the comparison.
        fake::Texture* tex = Make(dev, Bmp24(4, 4, block ? +twoColours : +colour), D3DX_DEFAULT,
            D3DX_DEFAULT, 1, f, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
        ASSERT_TRUE(tex);
        const fake::Level& l = tex->levels()[0];
        ASSERT_EQ(l.format, f);
        std::vector<DWORD> got = l.Argb();
        for (UINT y = 0; y < 4; y++) {
            for (UINT x = 0; x < 4; x++) {
                DWORD want = block ? twoColours(x, y) : colour(x, y);
                // The luminance formats lose colour, so the expectation is the grey they decode
                // to. The weights 54, 183 and 19 add up to 256, and 128 rounds before the shift:
                // pure red gives (255 * 54 + 128) >> 8 = 54, and white stays 255.
                if (f == D3DFMT_L8 || f == D3DFMT_A8L8) {
                    DWORD lum = ((want >> 16 & 0xFF) * 54 + (want >> 8 & 0xFF) * 183 +
                                    (want & 0xFF) * 19 + 128) >>
                        8;
                    want = 0xFF000000u | lum * 0x010101u;
                } else if (f == D3DFMT_A8) {
                    // An alpha-only format keeps the opaque alpha of the source and reads back
                    // with black colour channels.
                    want = 0xFF000000u;
                }
                EXPECT_EQ(got[y * 4 + x], want)
                    << x << "," << y << std::hex << " got " << got[y * 4 + x];
            }
        }
        // The padding past each row stays untouched.
        for (UINT y = 0; y < l.rows; y++)
            EXPECT_EQ(l.bytes[(size_t)y * l.pitch + l.pitch - 1], 0xCD);
        tex->Release();
    }
}

// The keyed texels form column 1 and row 2, a cross that would be misplaced if x and y were
// exchanged. They must lose colour as well as alpha, hence the plain 0.
TEST(D3DXTexture, ColourKeyMakesTransparentBlack)
{
    auto colour = [](UINT x, UINT y) -> DWORD {
        return (x == 1 || y == 2) ? 0xFFFF00FF : 0xFF102030;
    };
    std::vector<BYTE> file = Bmp24(4, 4, +colour);
    fake::Device dev;
    fake::Texture* tex = Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8,
        D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT, 0xFFFF00FF);
    ASSERT_TRUE(tex);
    std::vector<DWORD> got = tex->levels()[0].Argb();
    for (UINT y = 0; y < 4; y++)
        for (UINT x = 0; x < 4; x++)
            EXPECT_EQ(got[y * 4 + x], (x == 1 || y == 2) ? 0u : 0xFF102030u) << x << "," << y;
    tex->Release();
    // A key without alpha matches nothing in an opaque image.
    tex = Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
        D3DX_FILTER_POINT, D3DX_DEFAULT, 0x00FF00FF);
    ASSERT_TRUE(tex);
    // Texel 1 is (1, 0), part of the cross. The key differs from it in alpha alone, which shows
    // that the comparison takes in all 32 bits.
    EXPECT_EQ(tex->levels()[0].Argb()[1], 0xFFFF00FFu);
    tex->Release();
}

TEST(D3DXTexture, MipLevelsFollowTheMipFilter)
{
    std::vector<BYTE> file = Bmp24(4, 4, Gradient);
    fake::Device dev;
    fake::Texture* tex = Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    // The box filter: each texel of a level is the mean of the four above it.
    for (int level = 1; level < 3; level++) {
        std::vector<DWORD> above = tex->levels()[level - 1].Argb();
        std::vector<DWORD> got = tex->levels()[level].Argb();
        // The levels are square here, 4, 2 and 1 wide, so one width bounds both loops.
        UINT w = tex->levels()[level].width, aw = tex->levels()[level - 1].width;
        for (UINT y = 0; y < w; y++) {
            for (UINT x = 0; x < w; x++) {
                // Steps through blue, green, red and alpha, so the opaque alpha has to survive the
                // averaging too.
                for (int k = 0; k < 32; k += 8) {
                    int sum = 0;
                    for (UINT j = 0; j < 2; j++)
                        for (UINT i = 0; i < 2; i++)
                            sum += (int)((above[(2 * y + j) * aw + 2 * x + i] >> k) & 0xFF);
                    // The margin of just over a half accepts either way of rounding a mean that
                    // ends in .5. In red, the first texel of level 1 averages 0, 16, 0 and 16 to
                    // 8.
                    EXPECT_NEAR((int)((got[y * w + x] >> k) & 0xFF), sum / 4.0, 0.51)
                        << level << ":" << x << "," << y;
                }
            }
        }
    }
    tex->Release();

    // The point filter picks one texel of each 2 x 2 instead.
    tex = Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
        D3DX_DEFAULT, D3DX_FILTER_POINT);
    ASSERT_TRUE(tex);
    // The texel picked is the lower right one of the four, 0xFF101040. The box filter would have
    // given 0xFF080840, so the two filters cannot be confused.
    EXPECT_EQ(tex->levels()[1].Argb()[0], Gradient(1, 1));
    tex->Release();
}

// A file that brings its own levels must have them used as they are, and a default-pool texture
// cannot be locked, so the loader has to fill another texture and pass it on with UpdateTexture.
TEST(D3DXTexture, DdsLevelsAreCopiedAndDefaultPoolGoesThroughUpdate)
{
    DdsSpec s;
    s.width = s.height = 4;
    s.mipCount = 3;
    s.fourCC = D3DFMT_DXT1;
    // Level 0: red/blue block; levels 1 and 2: an all-green block each (not the mean of level 0).
    std::vector<BYTE> payload = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // In little-endian 5:6:5, E0 07 is 0x07E0, pure green, and the zero indices select it for all
    // texels. Levels of 2 x 2 and 1 x 1 still take a whole 8-byte block each.
    for (int i = 0; i < 2; i++)
        payload.insert(payload.end(), {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
    std::vector<BYTE> file = MakeDds(s, payload);
    fake::Device dev;
    D3DXIMAGE_INFO info;
    fake::Texture* tex = Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN,
        D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info);
    ASSERT_TRUE(tex);
    EXPECT_EQ(dev.updates, 1);
    EXPECT_EQ(info.MipLevels, 3u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    EXPECT_EQ(tex->levels()[0].format, D3DFMT_DXT1);
    // The block must arrive byte for byte; decoding and recompressing it could change the
    // endpoints or indices. Only 8 bytes are compared because the row's padding follows them.
    EXPECT_EQ(0, memcmp(tex->levels()[0].bytes.data(), payload.data(), 8));
    // Green proves that the file's level was used, since averaging the red and blue block above
    // could not produce it.
    EXPECT_EQ(tex->levels()[1].Argb()[0], 0xFF00FF00u);
    EXPECT_EQ(tex->levels()[2].Argb()[0], 0xFF00FF00u);
    tex->Release();
}

TEST(D3DXTexture, BadCallsAndDamagedImagesFail)
{
    fake::Device dev;
    std::vector<BYTE> file = Bmp24(4, 4, Gradient);
    // The header is intact and still promises a 4 x 4 image, but the last 5 bytes of texels are
    // gone.
    std::vector<BYTE> damaged(file.begin(), file.end() - 5);
    HRESULT hr;
    EXPECT_EQ(Make(dev, damaged, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, &hr),
        nullptr);
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    // The image has to be decoded before the device is asked for anything, so bad data leaves no
    // texture behind.
    EXPECT_EQ(dev.texturesCreated, 0);
    // Here the file is good and an argument is wrong: first a filter value that is not accepted,
    // then a paletted target format. These give D3DERR_INVALIDCALL, not the code for bad data.
    EXPECT_EQ(Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 9,
                  D3DX_DEFAULT, 0, nullptr, &hr),
        nullptr);
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    EXPECT_EQ(Make(dev, file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_P8, D3DPOOL_MANAGED,
                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, &hr),
        nullptr);
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    // A non-null start value, never dereferenced, shows that the failing call itself writes null
    // to the output.
    IDirect3DTexture8* tex = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, file.data(), (UINT)file.size(), &tex),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(tex, nullptr);
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemory(&dev, file.data(), (UINT)file.size(), &tex), D3D_OK);
    tex->Release();

    D3DXIMAGE_INFO info;
    // Ten bytes are fewer than a BMP file header holds, so not even the size can be read.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(damaged.data(), 10, &info), D3DXERR_INVALIDDATA);
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), (UINT)file.size(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
}

TEST(D3DXSurface, LoadsResampledIntoTheRectangleWithTheColourKey)
{
    fake::Device dev;
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(dev.CreateImageSurface(6, 4, D3DFMT_A1R5G5B5, &s), D3D_OK);
    // Two flat columns, black and red. Black is the key in the first load, and red is far enough
    // from it for blending to show in the second.
    auto colour = [](UINT x, UINT) -> DWORD { return x == 0 ? 0xFF000000 : 0xFFFF0000; };
    std::vector<BYTE> file = Bmp24(2, 2, +colour);
    D3DXIMAGE_INFO info;
    // Point sampling stretches 2 columns to 6, so each source column covers three texels. The
    // 1-bit alpha of the target is enough to hold the keyed result, which decodes to 0.
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), (UINT)file.size(),
                  nullptr, D3DX_FILTER_POINT, 0xFF000000, &info),
        D3D_OK);
    EXPECT_EQ(info.Width, 2u);
    std::vector<DWORD> got = static_cast<fake::Surface*>(s)->level().Argb();
    for (UINT y = 0; y < 4; y++)
        for (UINT x = 0; x < 6; x++)
            EXPECT_EQ(got[y * 6 + x], x < 3 ? 0u : 0xFFFF0000u) << x << "," << y;

    // Into a rectangle: only its texels change. The triangle filter blends the two columns.
    static_cast<fake::Surface*>(s)->level().bytes.assign(
        static_cast<fake::Surface*>(s)->level().bytes.size(), 0);
    // Right and bottom are exclusive, so this is the single row y = 1 with x from 1 to 4.
    RECT dst = {1, 1, 5, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, &dst, file.data(), (UINT)file.size(),
                  nullptr, D3DX_DEFAULT, 0, nullptr),
        D3D_OK);
    got = static_cast<fake::Surface*>(s)->level().Argb();
    for (UINT y = 0; y < 4; y++) {
        for (UINT x = 0; x < 6; x++) {
            if (y != 1 || x < 1 || x >= 5) {
                EXPECT_EQ(got[y * 6 + x], 0u) << x << "," << y;
            }
        }
    }
    // No key is given this time, so even the black side has to arrive opaque over the cleared
    // surface.
    EXPECT_EQ(got[6 + 1] >> 24, 0xFFu);
    // Texel (2, 1) is the second of four. Point sampling would take it from the black column, so
    // some red here means that the columns were blended.
    EXPECT_GT((got[6 + 2] >> 16) & 0xFF, 0u);

    // A source rectangle outside the image, and a damaged image, fail.
    RECT src = {0, 0, 3, 1};
    // The rectangle asks for 3 columns of an image that has 2. It is refused and not clipped.
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), (UINT)file.size(),
                  &src, D3DX_DEFAULT, 0, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(
                  s, nullptr, nullptr, file.data(), 20, nullptr, D3DX_DEFAULT, 0, nullptr),
        D3DXERR_INVALIDDATA);
    s->Release();
}

// At its own size the image goes in texel for texel: whole, keyed, or a part of it.
TEST(D3DXSurface, LoadsAtItsOwnSizeWholeOrFromASourceRectangle)
{
    fake::Device dev;
    // Texels (0, 0) and (1, 0) both come out as opaque black, so the black key removes two texels
    // of the whole image. The others have distinct red and green, which identifies the source
    // position.
    auto colour = [](UINT x, UINT y) -> DWORD {
        return x == 1 && y == 0 ? 0xFF000000 : 0xFF000000 | (x * 0x40 << 16) | (y * 0x80 << 8);
    };
    std::vector<BYTE> file = Bmp24(3, 2, +colour);
    struct Case {
        const char* what;
        UINT width, height;
        RECT src;
        bool useSrc;
        DWORD key;
    };
    // The rows without useSrc still fill in the rectangle, because the expected colours are looked
    // up through it. The surface is as large as the rectangle each time, so no resampling is
    // called for.
    const Case cases[] = {
        {"whole", 3, 2, {0, 0, 3, 2}, false, 0},
        {"whole, keyed", 3, 2, {0, 0, 3, 2}, false, 0xFF000000},
        {"right part, keyed", 2, 2, {1, 0, 3, 2}, true, 0xFF000000},
        {"bottom row", 3, 1, {0, 1, 3, 2}, true, 0},
    };
    for (const Case& c : cases) {
        IDirect3DSurface8* s = nullptr;
        ASSERT_EQ(dev.CreateImageSurface(c.width, c.height, D3DFMT_A8R8G8B8, &s), D3D_OK);
        ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(),
                      (UINT)file.size(), c.useSrc ? &c.src : nullptr, D3DX_DEFAULT, c.key,
                      nullptr),
            D3D_OK)
            << c.what;
        std::vector<DWORD> got = static_cast<fake::Surface*>(s)->level().Argb();
        for (UINT y = 0; y < c.height; y++) {
            for (UINT x = 0; x < c.width; x++) {
                // Moves from surface to image coordinates. For the right part, surface texel (1,
                // 1) is image texel (2, 1), 0xFF808000.
                DWORD want = colour(c.src.left + x, c.src.top + y);
                // The unkeyed cases have key 0, which no opaque texel equals, so this leaves them
                // alone.
                if (want == c.key)
                    want = 0;
                EXPECT_EQ(got[y * c.width + x], want) << c.what << " " << x << "," << y;
            }
        }
        s->Release();
    }
}

// The default filter dithers into the narrower formats: a colour between two levels spreads
// over both in the right share, a colour the format holds stays as it is; without the dither
// flag the whole surface takes one level.
TEST(D3DXSurface, DitherSpreadsAColourOverTheLevelsOfANarrowFormat)
{
    struct Case {
        D3DFORMAT format;
        DWORD colour;
        DWORD filter;
        bool spread;
    };
    // 0x2A in four bits is 42 * 15 / 255 = 2.47, between levels 2 and 3, so it can spread. 0x33,
    // 0xAA and 0x11 are multiples of 17 and fall on levels 3, 10 and 1 exactly, so they must stay
    // flat even with the dithering default filter.
    const Case cases[] = {
        {D3DFMT_R5G6B5, 0xFF88A340, D3DX_DEFAULT, true},
        {D3DFMT_A4R4G4B4, 0xFF2A1A60, D3DX_DEFAULT, true},
        {D3DFMT_A1R5G5B5, 0xFF88A340, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, true},
        {D3DFMT_A4R4G4B4, 0xFF2A1A60, D3DX_FILTER_TRIANGLE, false},
        {D3DFMT_R5G6B5, 0xFFFF00FF, D3DX_DEFAULT, false},
        {D3DFMT_A4R4G4B4, 0xFF33AA11, D3DX_DEFAULT, false},
    };
    // A static can be read by a lambda without captures, which is what Bmp24 needs. It must be set
    // before the file is built.
    static DWORD s_colour;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << std::hex << " " << c.colour);
        s_colour = c.colour;
        std::vector<BYTE> file = Bmp24(16, 16, [](UINT, UINT) { return s_colour; });
        fake::Device dev;
        IDirect3DSurface8* s = nullptr;
        ASSERT_EQ(dev.CreateImageSurface(16, 16, c.format, &s), D3D_OK);
        ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(),
                      (UINT)file.size(), nullptr, c.filter, 0, nullptr),
            D3D_OK);
        std::vector<DWORD> got = static_cast<fake::Surface*>(s)->level().Argb();
        s->Release();
        // The image has one colour, so the number of different texels tells directly whether
        // dithering took place.
        std::set<DWORD> seen(got.begin(), got.end());
        if (!c.spread) {
            EXPECT_EQ(seen.size(), 1u);
            continue;
        }
        EXPECT_GE(seen.size(), 2u);
        for (int shift : {16, 8, 0}) {
            double sum = 0;
            for (DWORD t : got)
                sum += (t >> shift) & 0xFF;
            // The mean within a fifth of the narrowest step (17 for four bits, 8 for five).
            double step = c.format == D3DFMT_A4R4G4B4 ? 17 : 8.2;
            EXPECT_NEAR(sum / (double)got.size(), (c.colour >> shift) & 0xFF, step / 5)
                << "shift " << shift;
        }
        // Over every 4x4 tile the ordered dither takes each of its sixteen thresholds once, so
        // the tile's mean level is the colour's within a sixteenth of a step (1/32 exactly).
        const int bits[3] = {c.format == D3DFMT_A4R4G4B4 ? 4 : 5,
            c.format == D3DFMT_A4R4G4B4 ? 4 : c.format == D3DFMT_R5G6B5 ? 6 : 5,
            c.format == D3DFMT_A4R4G4B4 ? 4 : 5};
        for (int k = 0; k < 3; k++) {
            const int shift = 16 - 8 * k;
            // Both sides are measured in levels and not in bytes. With 0x2A in four bits max is 15
            // and want is 2.47, so about half of a tile's sixteen texels should be at level 3 and
            // the rest at 2.
            const double max = (1 << bits[k]) - 1, want = ((c.colour >> shift) & 0xFF) * max / 255;
            for (UINT ty = 0; ty < 16; ty += 4)
                for (UINT tx = 0; tx < 16; tx += 4) {
                    double sum = 0;
                    for (UINT y = ty; y < ty + 4; y++)
                        for (UINT x = tx; x < tx + 4; x++)
                            sum += std::round(((got[y * 16 + x] >> shift) & 0xFF) * max / 255);
                    EXPECT_NEAR(sum / 16, want, 1.0 / 16)
                        << "shift " << shift << " tile " << tx << "," << ty;
                }
        }
        // Opaque alpha sits on the highest level and has to stay there; the dither may not make
        // holes.
        for (DWORD t : got)
            EXPECT_EQ(t >> 24, 0xFFu);
    }
}

// Each level is stored with its own filter: the dither of the top level's filter does not
// reach the mip levels, and a dithering mip filter dithers them alone.
TEST(D3DXTexture, EachLevelIsDitheredByItsOwnFilter)
{
    // A flat image passes through the triangle and box filters unchanged, so a second colour in a
    // level can come only from dithering.
    const DWORD colour = 0xFF88A340; // between two levels in every channel of R5G6B5
    std::vector<BYTE> file = Bmp24(16, 16, [](UINT, UINT) { return colour; });
    const struct {
        DWORD filter, mipFilter;
        bool spread[2]; // level 0, level 1
    } cases[] = {
        {D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, {true, false}},
        {D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX | D3DX_FILTER_DITHER, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "filter " << c.filter << " mip filter "
                                        << c.mipFilter);
        fake::Device dev;
        fake::Texture* tex = Make(dev, file, 16, 16, 2, D3DFMT_R5G6B5, D3DPOOL_MANAGED, c.filter,
            c.mipFilter);
        ASSERT_NE(tex, nullptr);
        for (UINT level = 0; level < 2; level++) {
            // The surface is a view into the texture's level, so it is released before the texture
            // is; the texels were copied out by then.
            IDirect3DSurface8* s = nullptr;
            ASSERT_EQ(tex->GetSurfaceLevel(level, &s), D3D_OK);
            std::vector<DWORD> got = static_cast<fake::Surface*>(s)->level().Argb();
            s->Release();
            std::set<DWORD> seen(got.begin(), got.end());
            EXPECT_EQ(seen.size() > 1, c.spread[level]) << "level " << level;
        }
        tex->Release();
    }
}

TEST(D3DXUtilities, ErrorStrings)
{
    char text[1024];
    ASSERT_EQ(D3DXGetErrorString(D3DERR_OUTOFVIDEOMEMORY, text, sizeof text), D3D_OK);
    EXPECT_STREQ(text, "D3DERR_OUTOFVIDEOMEMORY: out of video memory");
    D3DXGetErrorString(D3DXERR_INVALIDDATA, text, sizeof text);
    EXPECT_STREQ(text, "D3DXERR_INVALIDDATA: the data is invalid");
    // A code without a known name is printed in hexadecimal.
    D3DXGetErrorString((HRESULT)0x80001234, text, sizeof text);
    EXPECT_STREQ(text, "Unrecognized error value (0x80001234)");
    char small[8];
    // The fill makes a missing terminator visible. Seven characters and the zero are all that fit,
    // so the text is cut after "D3DERR_".
    memset(small, 'x', sizeof small);
    D3DXGetErrorString(D3DERR_DEVICELOST, small, sizeof small);
    EXPECT_STREQ(small, "D3DERR_");
    EXPECT_EQ(D3DXGetErrorString(D3D_OK, nullptr, 10), D3DERR_INVALIDCALL);
}

TEST(D3DXUtilities, AssembleShaderFromFileAndMemory)
{
    const char* source = "ps.1.1\ntex t0\nmov r0, t0\n";
    FILE* f = fopen("good.psh", "wb");
    ASSERT_TRUE(f);
    fputs(source, f);
    fclose(f);
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    // Starts non-null so that the check below shows the call clearing it; errors starts as null
    // and has to remain so on success.
    LPD3DXBUFFER constants = reinterpret_cast<LPD3DXBUFFER>(1);
    // The path differs from the file written above in case and has a backslash, so the lookup has
    // to cope with both on systems where names are case-sensitive.
    ASSERT_EQ(D3DXAssembleShaderFromFile(".\\GOOD.psh", 0, &constants, &code, &errors), D3D_OK);
    EXPECT_EQ(constants, nullptr);
    EXPECT_EQ(errors, nullptr);
    ASSERT_TRUE(code);
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    // One version token, two for tex (opcode and target), three for mov (opcode, target and
    // source) and one end token make 7 DWORDs.
    ASSERT_EQ(code->GetBufferSize(), 7u * 4);
    EXPECT_EQ(tokens[0], 0xFFFF0101u);
    EXPECT_EQ(tokens[6], 0x0000FFFFu);
    code->Release();

    // The caller of the game passes no error buffer; the failure still shows in the result.
    f = fopen("bad.psh", "wb");
    fputs("ps.1.1\ntex t0\n\nmul r0, t0, r9\n", f);
    fclose(f);
    EXPECT_EQ(
        D3DXAssembleShaderFromFile("bad.psh", 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
    // The variable still held the address of the released buffer, so null here was written by the
    // failing call.
    EXPECT_EQ(code, nullptr);
    ASSERT_EQ(
        D3DXAssembleShaderFromFile("bad.psh", 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA);
    ASSERT_TRUE(errors);
    // Building the string from a bare pointer relies on the error text ending in a zero.
    std::string text(static_cast<const char*>(errors->GetBufferPointer()));
    EXPECT_EQ(text.find("bad.psh(4): error: "), 0u) << text;
    EXPECT_NE(text.find("r9"), std::string::npos);
    errors->Release();

    // A file that cannot be found has its own result code but still fills the error buffer.
    EXPECT_EQ(
        D3DXAssembleShaderFromFile("missing.psh", 0, nullptr, &code, &errors), D3DERR_NOTFOUND);
    ASSERT_TRUE(errors);
    errors->Release();

    // The same source from memory must assemble to the same length as from the file. Its length is
    // passed without the terminator.
    ASSERT_EQ(D3DXAssembleShader(source, (UINT)strlen(source), 0, nullptr, &code, nullptr), D3D_OK);
    EXPECT_EQ(code->GetBufferSize(), 7u * 4);
    code->Release();
    EXPECT_EQ(D3DXAssembleShader(nullptr, 0, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
