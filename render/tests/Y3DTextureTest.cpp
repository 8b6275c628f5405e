/*
 * Checks how textures are loaded, shared, counted, bound, locked and released, using the device,
 * texture manager and engine log that the fixture supplies. The fixture writes three small
 * bitmaps, and the tests load them through the manager, or build textures directly on the device,
 * and then compare sizes, reference counts, the bound stage and the engine's texture total. The
 * total is compared with a value taken at the start of a test, so textures that already exist do
 * not matter. What a test loads it also releases, because the manager shares textures by path and
 * a leftover could answer a later load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/YFilePackage.h"
#include "platform/core/Paths.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/tests/RenderDeviceFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "tools/pcktool/PckWriter.h"

namespace {

class Texture : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        CreateDirectory("Textures", nullptr);
        // The size 8 x 4 differs from the other bitmaps here, so a test can tell from the
        // dimensions alone that this file was the one loaded.
        WriteBytes("Textures/MissingTex.bmp", SolidBmp(8, 4, 0x0000FF));
        WriteBytes("Textures/Wall.bmp", SolidBmp(256, 128, 0x808080));
        // The text starts with the two letters of a bitmap signature but has no usable header, so
        // the file is found and opened and fails only when the image is decoded.
        WriteBytes("Textures/Junk.bmp", "BM this is not an image at all");
    }
    // The render options are global. Putting the flag back here, not at the end of the test that
    // clears it, also covers the case where a failed assertion leaves that test early.
    void TearDown() override { g_pY3DRenderOptions->m_bFullSizeTexture = 1; }
    Y3DTextureMan& man() { return Env().textures; }
    int Total() { return Env().engine.m_nObjectTotal[Y3DTOTAL_TEXTURE]; }
    // Reads the dimensions of level 0 from Direct3D itself. A null texture, one without an image
    // or a failed query gives 0 x 0, so the caller's comparison fails instead of crashing.
    static void Size(const Y3DTexture* t, UINT* w, UINT* h)
    {
        D3DSURFACE_DESC desc = {};
        *w = *h = 0;
        if (t && t->m_pD3DTexture && SUCCEEDED(t->m_pD3DTexture->GetLevelDesc(0, &desc))) {
            *w = desc.Width;
            *h = desc.Height;
        }
    }
    IDirect3DBaseTexture8* Bound(DWORD stage)
    {
        IDirect3DBaseTexture8* t = nullptr;
        d3d()->GetTexture(stage, &t);
        // GetTexture adds a reference, which is dropped at once so that the check does not keep
        // the texture alive. The returned pointer is therefore good for comparing, not for owning.
        if (t) t->Release();
        return t;
    }
};

TEST_F(Texture, SharedByPathAndCountedByTheEngine)
{
    int before = Total();
    Y3DTexture *a = nullptr, *b = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Wall.bmp", &a, 0));
    // The spelling differs in case from the first load, yet the same object must come back with
    // its count raised to 2 and the engine total raised only once.
    ASSERT_TRUE(man().LoadTextureFromFile("TEXTURES\\wall.bmp", &b, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(man().GetRefCount(a), 2);
    EXPECT_NE(a->m_pD3DTexture, nullptr);
    EXPECT_EQ(a->m_nMipLevel, 0);
    EXPECT_EQ(Total(), before + 1);
    UINT w, h;
    Size(a, &w, &h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 128u);
    // A 256 x 128 image gets the full chain, whose longer side runs 256, 128, 64, 32, 16, 8, 4, 2,
    // 1: nine levels. m_nMipLevel stays 0 for a texture loaded from a file, so it can't be used as
    // the level count here.
    EXPECT_EQ(a->m_pD3DTexture->GetLevelCount(), 9u);

    ASSERT_TRUE(a->Bind(2));
    EXPECT_EQ(Bound(2), a->m_pD3DTexture);
    ASSERT_TRUE(a->Unbind(2));
    EXPECT_EQ(Bound(2), nullptr);

    // Releasing takes the address of the caller's pointer, so a separate copy is kept for asking
    // about the texture after both references are gone.
    Y3DTexture* stale = a;
    man().ReleaseTexture(&a);
    EXPECT_EQ(Total(), before + 1);
    man().ReleaseTexture(&b);
    EXPECT_EQ(Total(), before);
    EXPECT_EQ(man().GetRefCount(stale), 0);
    // Releasing a texture the manager no longer knows returns true and logs a message. The total
    // must not drop a second time.
    EXPECT_TRUE(man().ReleaseTexture(&stale));
    EXPECT_TRUE(EngineLogged("Y3DTextureMan::ReleaseTexture(), Can not find texture ["));
    EXPECT_EQ(Total(), before);
}

TEST_F(Texture, HalfSizeUnlessKeptFull)
{
    // Loads of one path share an object, so the full-size case gets a file of its own and can be
    // compared with the halved one.
    WriteBytes("Textures/Keep.bmp", SolidBmp(256, 128, 0x404040));
    g_pY3DRenderOptions->m_bFullSizeTexture = 0;
    Y3DTexture *half = nullptr, *full = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Wall.bmp", &half, 0));
    // The load flag overrides the global option for this texture: it stays 256 x 128 while
    // Wall.bmp is halved on both sides to 128 x 64.
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Keep.bmp", &full, Y3DTEXLOAD_KEEPFULLSIZE));
    UINT w, h;
    Size(half, &w, &h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 64u);
    Size(full, &w, &h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 128u);
    EXPECT_TRUE(full->m_bKeepFullSize);
    man().ReleaseTexture(&half);
    man().ReleaseTexture(&full);
}

TEST_F(Texture, MissingAndDamagedFilesBindAsNothing)
{
    int before = Total();
    Y3DTexture* missing = nullptr;
    // A missing file is not a failed load. The caller gets true and an object whose image pointer
    // is null, and the reason goes to the log.
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Nope.bmp", &missing, 0));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->m_pD3DTexture, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DTexture::LoadFromFile(), Can not init the file to be a "
                             "fileimage [Textures\\Nope.bmp]!"));
    Y3DTexture* junk = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Junk.bmp", &junk, 0));
    EXPECT_EQ(junk->m_pD3DTexture, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DTexture::Load Can't load Textures\\Junk.bmp!"));
    // Textures without an image are not part of the engine total, though the manager keeps and
    // counts references to them.
    EXPECT_EQ(Total(), before);

    Y3DTexture* wall = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Wall.bmp", &wall, 0));
    // Stage 0 is filled with a real texture first. Otherwise the later check for an empty stage
    // would pass even if binding the missing texture did nothing.
    wall->Bind(0);
    ASSERT_NE(Bound(0), nullptr);
    EXPECT_TRUE(missing->Bind(0));
    EXPECT_EQ(Bound(0), nullptr);
    // Shared and released like any other.
    Y3DTexture* again = nullptr;
    man().LoadTextureFromFile("textures\\nope.BMP", &again, 0);
    EXPECT_EQ(again, missing);
    // The missing texture is released twice, through both pointers, because the second load added
    // a reference to the same object.
    for (Y3DTexture** t : {&missing, &again, &junk, &wall}) man().ReleaseTexture(t);
    EXPECT_EQ(Total(), before);
}

// A mesh whose texture name is empty asks for its texture folder: a texture without image,
// from disk or from the package, without a file being looked for.
TEST_F(Texture, ANameWithoutAFileIsATextureWithoutImage)
{
    // The folder exists on disk, so the first pass names a real directory and not just an unknown
    // path.
    CreateDirectory("Models", nullptr);
    CreateDirectory("Models\\Textures", nullptr);
    {
        // The inner scope ends the writer's life, after its Close, before the package is opened
        // for reading.
        PckWriter writer;
        ASSERT_TRUE(writer.Create("Folder.pck"));
        std::string image = SolidBmp(4, 4, 0x00FF00);
        ASSERT_TRUE(writer.AddFile("Models\\Textures\\Wood.bmp", image.data(), image.size()));
        ASSERT_TRUE(writer.Close());
    }
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "package" : "disk");
        if (packed) {
            ASSERT_TRUE(OpenFilePackage("Folder.pck"));
        }
        // Both logs are copied before the loads and compared whole afterwards. Equal text shows
        // that no failed file lookup was reported.
        std::string engineLog = EngineLogText();
        std::string fileLog = ReadTestFile("Logs/YF.log");
        Y3DTexture *viaFolder = nullptr, *bare = nullptr;
        ASSERT_TRUE(man().LoadTexture("", "Models\\Textures", &viaFolder, 0));
        ASSERT_TRUE(man().LoadTextureFromFile("Models/", &bare, 0));
        // The package is closed before the pointer checks, so a null pointer that ends the test
        // there does not leave it open for the next test.
        if (packed) CloseFilePackage();
        for (Y3DTexture* t : {viaFolder, bare}) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->m_pD3DTexture, nullptr);
        }
        // The empty name is joined to the folder with a separator, so the stored name is the
        // folder path ending in a backslash.
        EXPECT_STREQ(viaFolder->m_szTextureName, "Models\\Textures\\");
        EXPECT_EQ(EngineLogText(), engineLog);
        EXPECT_EQ(ReadTestFile("Logs/YF.log"), fileLog);
        // Releasing both inside the loop makes the package pass load afresh instead of getting the
        // objects of the disk pass.
        man().ReleaseTexture(&viaFolder);
        man().ReleaseTexture(&bare);
    }
}

TEST_F(Texture, EmptyPathLoadsTheStandIn)
{
    Y3DTexture* stand = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("", &stand, 0));
    ASSERT_NE(stand->m_pD3DTexture, nullptr);
    UINT w, h;
    Size(stand, &w, &h);
    // The size 8 x 4 shows that the image came from MissingTex.bmp.
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 4u);
    EXPECT_STREQ(stand->m_szTextureName, "");
    Y3DTexture* byName = nullptr;
    // The texture is filed under the empty path it was asked for, not under the file that supplied
    // the image. A search by file name finds nothing, while a search for the empty name finds the
    // same object.
    man().FindTexture("Textures\\MissingTex.bmp", &byName);
    EXPECT_EQ(byName, nullptr);
    Y3DTexture* empty = nullptr;
    man().FindTexture("", &empty);
    EXPECT_EQ(empty, stand);
    man().ReleaseTexture(&empty);
    man().ReleaseTexture(&stand);
}

TEST_F(Texture, ReadFromThePackage)
{
    {
        PckWriter writer;
        ASSERT_TRUE(writer.Create("Textures.pck"));
        // Width and height differ, so a swap of the two would show in the size check.
        std::string image = SolidBmp(16, 32, 0x00FF00);
        ASSERT_TRUE(writer.AddFile("Textures\\Packed.bmp", image.data(), image.size()));
        ASSERT_TRUE(writer.Close());
    }
    ASSERT_TRUE(OpenFilePackage("Textures.pck"));
    Y3DTexture* packed = nullptr;
    ASSERT_TRUE(man().LoadTexture("Packed.bmp", "Textures", &packed, 0));
    // Loose files are not read while a package is open.
    Y3DTexture* loose = nullptr;
    ASSERT_TRUE(man().LoadTextureFromFile("Textures\\Wall.bmp", &loose, 0));
    CloseFilePackage();
    UINT w, h;
    Size(packed, &w, &h);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 32u);
    // Wall.bmp exists on disk but not in the package, so its load succeeded without an image.
    EXPECT_EQ(loose->m_pD3DTexture, nullptr);
    man().ReleaseTexture(&packed);
    man().ReleaseTexture(&loose);
}

TEST_F(Texture, CreatedTexturesAndTheirLocks)
{
    int before = Total();
    Y3DTexture t;
    // The request for 99 levels is cut to 5, following the shorter side: 16, 8, 4, 2, 1. The
    // longer side, 64, would have allowed 7.
    ASSERT_TRUE(t.Create(&dev(), 64, 16, D3DFMT_A8R8G8B8, 99));
    EXPECT_EQ(t.m_nMipLevel, 5);
    EXPECT_EQ(t.m_pD3DTexture->GetLevelCount(), 5u);
    EXPECT_EQ(Total(), before + 1);
    EXPECT_FALSE(t.Create(&dev(), 64, 16, D3DFMT_A8R8G8B8, 1));
    EXPECT_TRUE(EngineLogged(
            "Y3DTexture::Create This texture has been created, can not recreated!"));

    void* bits = nullptr;
    int pitch = 0;
    // Levels count from 0, so with five of them the valid range is 0 to 4 and level 5 is the first
    // one refused.
    EXPECT_FALSE(t.LockRect(nullptr, &bits, &pitch, 5));
    EXPECT_TRUE(EngineLogged("Y3DTexture::LockRect(), mip level [5] larger than m_nMipLevel [5]"));
    ASSERT_TRUE(t.LockRect(nullptr, &bits, &pitch, 0));
    // A row holds 64 pixels of 4 bytes, 256 bytes, but the driver may pad it, so the pitch is
    // checked as a minimum.
    EXPECT_GE(pitch, 64 * 4);
    ASSERT_TRUE(t.UnlockRect());
    t.Release();
    // The second release must not lower the engine total again.
    t.Release();
    EXPECT_EQ(Total(), before);
    EXPECT_FALSE(t.UnlockRect());

    // Each side is sized by itself. Up to 256 it goes up to the next power of two, so 20 becomes
    // 32, 3 becomes 4 and 5 becomes 8, while 128 and 256 stay. Above 256 it is kept as it is: 257
    // and 300 do not change.
    struct Case {
        int w, h, texW, texH;
    } cases[] = {{300, 20, 300, 32}, {3, 3, 4, 4}, {256, 257, 256, 257}, {5, 128, 8, 128}};
    for (const Case& k : cases) {
        Y3DTexture part;
        // The rectangle starts at 10, not 0, so the size has to come from the difference of its
        // edges. The surface passed with it is null, which still creates the texture.
        RECT r = {10, 10, 10 + k.w, 10 + k.h};
        int w = 0, h = 0;
        ASSERT_TRUE(part.CreateFromD3DSurface(&dev(), nullptr, &r, &w, &h, D3DFMT_A8R8G8B8));
        EXPECT_EQ(w, k.texW) << k.w;
        EXPECT_EQ(h, k.texH) << k.h;
        EXPECT_EQ(part.m_nMipLevel, 1);
        part.Release();
    }
    EXPECT_EQ(Total(), before);
}

TEST_F(Texture, PartOfASurfaceGoesToTheTopLeftCorner)
{
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(d3d()->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &image), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Each pixel carries its own column in red and its row in green, so a copy shifted by
            // even one pixel is noticed.
            uint32_t v = 0xFF000000u | (uint32_t)(x << 16) | (uint32_t)(y << 8);
            // Rows lie Pitch bytes apart, which may be more than the 32 bytes that eight pixels
            // need.
            memcpy((BYTE*)locked.pBits + y * locked.Pitch + x * 4, &v, 4);
        }
    image->UnlockRect();

    Y3DTexture t;
    // Right and bottom are exclusive: this covers columns 2 to 4 and rows 3 to 5, a 3 x 3 part
    // that is rounded up to a 4 x 4 texture.
    RECT part = {2, 3, 5, 6};
    int w = 0, h = 0;
    ASSERT_TRUE(t.CreateFromD3DSurface(&dev(), image, &part, &w, &h, D3DFMT_R5G6B5));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    D3DSURFACE_DESC desc;
    t.m_pD3DTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);  // the surface's, not the argument
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t.LockRect(nullptr, &bits, &pitch, 0));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) {
            uint32_t v;
            memcpy(&v, (BYTE*)bits + y * pitch + x * 4, 4);
            // Texture pixel (0, 0) must hold source pixel (2, 3), which is 0xFF020300. The fourth
            // row and column lie outside the copied part and are not checked.
            EXPECT_EQ(v, 0xFF000000u | (uint32_t)((x + 2) << 16) | (uint32_t)((y + 3) << 8));
        }
    t.UnlockRect();
    t.Release();
    image->Release();
}

}  // namespace
