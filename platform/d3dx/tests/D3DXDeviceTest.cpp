/*
 * Runs D3DX image loading and shader assembly against the shared test device and checks the
 * resulting pixels. Image files are built in memory from known ARGB texels, loaded through D3DX,
 * then read back by locking a level or by drawing a quad and sampling the target. The shader test
 * computes the same formula on the CPU in floats and compares it with the drawn colour. The
 * drawing code resets the device first and unbinds its texture or shader afterwards, because the
 * device outlives the single test.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/tests/D3DTestDevice.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/ImageFormat.h"
#include "platform/d3dx/tests/ImageFixtures.h"

using namespace fixtures;

namespace {

// Takes w * h ARGB texels, top row first, and returns a complete PNG file. The bytes are reordered
// because libpng's RGBA format wants red first in memory: 0x80FF00FF becomes FF 00 FF 80.
std::vector<BYTE> PngRgba(UINT w, UINT h, const std::vector<DWORD>& argb)
{
    std::vector<BYTE> rgba;
    for (DWORD c : argb)
        rgba.insert(rgba.end(), {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, (BYTE)(c >> 24)});
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing and
    // updates size to the bytes used.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<BYTE> out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Returns one mip level as tightly packed ARGB, whatever its stored format, so that texels can be
// compared by index. If the lock fails the test is marked failed and the caller gets zeros of the
// right size, which keeps its indexing in range.
std::vector<DWORD> ReadLevel(IDirect3DTexture8* tex, UINT level)
{
    D3DSURFACE_DESC desc;
    tex->GetLevelDesc(level, &desc);
    std::vector<DWORD> out((size_t)desc.Width * desc.Height);
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "LockRect failed";
        return out;
    }
    // The cast relies on d3dximage::Format using the same numeric values as D3DFORMAT.
    auto f = (d3dximage::Format)desc.Format;
    if (d3dximage::IsCompressed(f)) {
        std::vector<BYTE> packed;
        UINT row = d3dximage::RowPitch(f, desc.Width);
        // Compressed data is stored in rows of 4x4 blocks, so the count rounds up: a level 2
        // texels high still has one block row. The rows are copied together first because lr.Pitch
        // may be larger than the packed row that the decoder is given.
        for (UINT r = 0; r < (desc.Height + 3) / 4; r++)
            packed.insert(packed.end(), (const BYTE*)lr.pBits + (size_t)r * lr.Pitch,
                (const BYTE*)lr.pBits + (size_t)r * lr.Pitch + row);
        d3dximage::DecodeBlocks(packed.data(), desc.Width, desc.Height, f, out.data());
    } else {
        for (UINT y = 0; y < desc.Height; y++)
            d3dximage::ConvertToArgb((const BYTE*)lr.pBits + (size_t)y * lr.Pitch, desc.Width, f,
                out.data() + (size_t)y * desc.Width);
    }
    tex->UnlockRect(level);
    return out;
}

// Draws the texture over the whole target with point sampling and returns the target.
std::vector<uint32_t> DrawTextured(IDirect3DTexture8* tex)
{
    IDirect3DDevice8* d = TestDevice();
    ResetTestDevice(0xFF000000);
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->BeginScene();
    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels. White vertices are meant to leave the texture colour unchanged.
    DrawScreenQuad(-0.5f, -0.5f, kTestWidth - 0.5f, kTestHeight - 0.5f, 0xFFFFFFFF);
    d->EndScene();
    d->SetTexture(0, nullptr);
    return ReadTarget();
}

std::vector<DWORD> Checker()
{
    // Red rises by 16 per texel, so the 16 colours are distinct and a swapped or flipped texel
    // shows up. Texel 4, for example, is 0xFF40BF64.
    std::vector<DWORD> c(16);
    for (UINT i = 0; i < 16; i++)
        c[i] = 0xFF000000u | ((i * 16) << 16) | ((255 - i * 16) << 8) | ((i % 3) * 100);
    // The one translucent texel; it shows whether a loader keeps alpha or forces it to opaque.
    c[5] = 0x80FF00FF;
    return c;
}

// Each file passes through the loader with the format left unknown, so the texture format has to
// follow from the file: alpha sources give A8R8G8B8 and the 24-bit bitmap gives X8R8G8B8.
TEST(D3DXOnDevice, ImagesBecomeTexturesTheDeviceDraws)
{
    std::vector<DWORD> texels = Checker();
    TgaSpec tga;
    tga.width = tga.height = 4;
    tga.depth = 32;
    tga.alphaBits = 8;
    tga.type = 10;
    BmpSpec bmp;
    bmp.width = bmp.height = 4;
    bmp.bpp = 24;
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        D3DFORMAT format;
        bool alpha;
    };
    const Case cases[] = {
        {"png", PngRgba(4, 4, texels), D3DFMT_A8R8G8B8, true},
        {"tga rle", MakeTga(tga, [&](UINT x, UINT y) { return texels[y * 4 + x]; }),
            D3DFMT_A8R8G8B8, true},
        {"bmp", MakeBmp(bmp, [&](UINT x, UINT y) { return texels[y * 4 + x] & 0xFFFFFF; }),
            D3DFMT_X8R8G8B8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture8* tex = nullptr;
        D3DXIMAGE_INFO info;
        ASSERT_EQ(
            D3DXCreateTextureFromFileInMemoryEx(TestDevice(), c.file.data(), (UINT)c.file.size(),
                D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex),
            D3D_OK);
        EXPECT_EQ(info.Width, 4u);
        // The default level count asks for a full mip chain: 4x4, 2x2 and 1x1.
        EXPECT_EQ(tex->GetLevelCount(), 3u);
        D3DSURFACE_DESC desc;
        tex->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        std::vector<DWORD> level0 = ReadLevel(tex, 0);
        // The bitmap has no alpha to store, so its texels must read back opaque: texel 5 becomes
        // 0xFFFF00FF.
        for (UINT i = 0; i < 16; i++)
            EXPECT_EQ(level0[i], c.alpha ? texels[i] : texels[i] | 0xFF000000u) << i;
        std::vector<uint32_t> target = DrawTextured(tex);
        ASSERT_EQ(target.size(), (size_t)kTestWidth * kTestHeight);
        for (UINT i = 0; i < 16; i++) {
            // Samples the middle of a 16-pixel cell, which presumes a 64x64 target for this 4x4
            // image. Texel 5 is read at (24, 24). Alpha is masked out on both sides, so only
            // colour counts here.
            uint32_t px = PixelAt(target, (i % 4) * 16 + 8, (i / 4) * 16 + 8);
            EXPECT_LE(ColourDistance(px | 0xFF000000u, texels[i] | 0xFF000000u), 1)
                << i << std::hex << " " << px;
        }
        tex->Release();
    }
}

TEST(D3DXOnDevice, SurfaceLoadedThenCopiedIntoATexture)
{
    // The sprite path: an image surface loaded with a colour key, then copied to a texture.
    IDirect3DDevice8* d = TestDevice();
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(d->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &surface), D3D_OK);
    std::vector<DWORD> texels = Checker();
    std::vector<BYTE> png = PngRgba(4, 4, texels);
    // The 4x4 image is stretched to fill the 8x8 surface, and point filtering keeps the texels
    // exact instead of blending them. The colour key is the full ARGB value of texel 0, alpha
    // included.
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, png.data(),
                  (UINT)png.size(), nullptr, D3DX_FILTER_POINT, texels[0], nullptr),
        D3D_OK);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    RECT all = {0, 0, 8, 8};
    POINT at = {0, 0};
    ASSERT_EQ(d->CopyRects(surface, &all, 1, level, &at), D3D_OK);
    // GetSurfaceLevel added a reference, which is separate from the one held on the texture.
    level->Release();
    std::vector<DWORD> got = ReadLevel(tex, 0);
    for (UINT y = 0; y < 8; y++) {
        for (UINT x = 0; x < 8; x++) {
            // Each source texel covers a 2x2 square: pixel (3, 2) comes from texel 5. Pixels
            // matching the key must be zero in all four channels, not just in alpha.
            DWORD want = texels[(y / 2) * 4 + x / 2];
            EXPECT_EQ(got[y * 8 + x], want == texels[0] ? 0u : want) << x << "," << y;
        }
    }
    tex->Release();
    surface->Release();
}

// One texel texture of a colour, for the shader tests.
IDirect3DTexture8* Solid(DWORD colour)
{
    // A single texel gives the same colour at any texture coordinate, so the shader tests need not
    // care where they sample. The caller owns the returned reference and must check for null,
    // since a failed load does not stop the test here.
    std::vector<BYTE> png = PngRgba(1, 1, {colour});
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(TestDevice(), png.data(), (UINT)png.size(), &tex),
        D3D_OK);
    return tex;
}

// Channels as floats, where 1.0 stands for 255. Intermediate values may leave the 0 to 1 range;
// Pack clamps them.
struct Rgba {
    float r, g, b, a;
};

Rgba Unpack(DWORD c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
        (c >> 24) / 255.0f};
}

DWORD Pack(Rgba c)
{
    // Clamps as the render target does, then rounds to nearest, so 0.5 becomes 128 and anything
    // above 1 becomes 255.
    auto q = [](float v) {
        return (DWORD)std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f);
    };
    return (q(c.a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}

// Assembles each source, creates a shader from the tokens, draws with it and compares one pixel
// with the formula. In the first case red is 2 * 64/255 * 128/255 + 0.25, which packs to 128,
// while green slightly exceeds 1 and saturates to 255.
TEST(D3DXOnDevice, PixelShadersDrawTheirFormula)
{
    IDirect3DDevice8* d = TestDevice();
    const DWORD texColour = 0xFF408020, diffuse = 0xFF8080FF;
    const float c0[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    Rgba t = Unpack(texColour), v = Unpack(diffuse);
    struct Case {
        const char* source;
        Rgba expect;
    };
    const Case cases[] = {
        // 2 * t * v + def, saturated; the co-issued alpha reads c1.
        {"ps.1.1\n"
         "def c1, 0.25, 0.5, 0.0, 1.0\n"
         "tex t0\n"
         "mul_x2 r0.rgb, t0, v0\n"
         "+mov r0.a, c1\n"
         "add_sat r0.rgb, r0, c1\n",
            {2 * t.r * v.r + 0.25f, 2 * t.g * v.g + 0.5f, 2 * t.b * v.b, 1.0f}},
        // lrp by the constant set through SetPixelShaderConstant, and a complement.
        {"ps.1.1\n"
         "tex t0\n"
         "lrp r0, c0, t0, 1-v0\n",
            {c0[0] * t.r + (1 - c0[0]) * (1 - v.r), c0[1] * t.g + (1 - c0[1]) * (1 - v.g),
                c0[2] * t.b + (1 - c0[2]) * (1 - v.b), c0[3] * t.a}},
        // ps.1.4: dp3 of sign-expanded colours, replicated, then its absolute value by a compare.
        {"ps.1.4\n"
         "texld r0, t0\n"
         "dp3 r1, r0_bx2, v0_bx2\n"
         "cmp r0, r1, r1, -r1\n",
            {0, 0, 0, 0}},
    };
    // The third case: |dot((2t-1), (2v-1))|.
    Rgba sign = {2 * t.r - 1, 2 * t.g - 1, 2 * t.b - 1, 0};
    Rgba vs = {2 * v.r - 1, 2 * v.g - 1, 2 * v.b - 1, 0};
    // Comes to about -0.751 with these colours. Being negative, it makes cmp pick its last
    // operand, -r1, so the negated branch is the one tested.
    float dot = sign.r * vs.r + sign.g * vs.g + sign.b * vs.b;
    float absDot = std::fabs(dot);
    Rgba third = {absDot, absDot, absDot, absDot};

    IDirect3DTexture8* tex = Solid(texColour);
    ASSERT_TRUE(tex);
    // The bound and the index 2 used below are tied to the order of the table; adding or moving a
    // case means changing both.
    for (size_t i = 0; i < 3; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.source);
        LPD3DXBUFFER code = nullptr, errors = nullptr;
        ASSERT_EQ(D3DXAssembleShader(c.source, (UINT)strlen(c.source), 0, nullptr, &code, &errors),
            D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        DWORD handle = 0;
        ASSERT_EQ(
            d->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &handle),
            D3D_OK);
        code->Release();
        ResetTestDevice(0xFF000000);
        d->SetTexture(0, tex);
        d->SetPixelShaderConstant(0, c0, 1);
        d->SetPixelShader(handle);
        d->BeginScene();
        DrawScreenQuad(-0.5f, -0.5f, kTestWidth - 0.5f, kTestHeight - 0.5f, diffuse);
        d->EndScene();
        // The shader is deselected before it is deleted at the end of the pass.
        d->SetPixelShader(0);
        d->SetTexture(0, nullptr);
        std::vector<uint32_t> target = ReadTarget();
        // The third row's own expect value is only a filler, replaced here by the computed dot
        // product.
        Rgba want = i == 2 ? third : c.expect;
        DWORD expect = Pack(want) | 0xFF000000u;
        // Texture and diffuse are constant over the quad, so one pixel speaks for the rest. Alpha
        // is forced on both sides because the third case writes about 0.75 there.
        uint32_t px = PixelAt(target, 20, 30) | 0xFF000000u;
        EXPECT_LE(ColourDistance(px, expect), 2) << std::hex << px << " want " << expect;
        EXPECT_EQ(d->DeletePixelShader(handle), D3D_OK);
    }
    tex->Release();
}

} // namespace
