// Image surfaces, 2D sprites and the filled screen rectangle on a real device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d/D3DLayer.h"
#include "platform/win/Input.h"
#include "render/Y2DSprite.h"
#include "render/Y3DCursor.h"
#include "render/Y3DGDI.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTexture.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// A colour that tells the pixel it came from.
uint32_t Code(int x, int y)
{
    // Red and green hold the low 8 bits of x and y; blue holds the bits above them, x in bits 6-7
    // and y in bits 4-5. Code(257, 299) is 0x012B50. Colours stay distinct while both coordinates
    // are below 1024.
    return (uint32_t)(((x & 255) << 16) | ((y & 255) << 8) | ((x >> 8) << 6) | ((y >> 8) << 4));
}

// Fills the pixels row by row from the top, the order PatternBmp takes, so pixel (x, y) of the
// picture carries Code(x, y).
std::string CodedBmp(int width, int height)
{
    std::vector<uint32_t> px((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px[(size_t)y * width + x] = Code(x, y);
    return PatternBmp(width, height, px);
}

// Copies the item's four corners out of its vertex buffer, because the locked pointer is good only
// until the unlock. A null item or a failed lock gives an empty vector.
std::vector<Y3DScreenVertex> ItemVertices(Y2DSpriteItem* item)
{
    std::vector<Y3DScreenVertex> out;
    BYTE* data = nullptr;
    if (!item || !item->m_pStream->LockVertexBuffer(0, 0, &data, D3DLOCK_READONLY))
        return out;
    out.assign((const Y3DScreenVertex*)data, (const Y3DScreenVertex*)data + 4);
    item->m_pStream->UnlockVertexBuffer();
    return out;
}

// Null when the list has no node at i, so a test can assert on the pointer before reading the
// tile.
const Y2DSpriteTile* Tile(const Y2DSprite& s, int i)
{
    YLinkedListNode* n = s.m_Tiles.GetNodeAt(i);
    return n ? (const Y2DSpriteTile*)n->m_pData : nullptr;
}

// The item itself must not be null: it is dereferenced at once. Only an index without a node gives
// null.
const Y2DSpritePiece* Piece(Y2DSpriteItem* item, int i)
{
    YLinkedListNode* n = item->m_Pieces.GetNodeAt(i);
    return n ? (const Y2DSpritePiece*)n->m_pData : nullptr;
}

class SurfaceTest : public Render2DTest {};
class SpriteTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        // 600 x 300 exceeds 256 both ways, so the picture needs three columns and two rows of
        // tiles and has seams to test on each axis.
        WriteTestFile("Surfaces\\coded.bmp", CodedBmp(600, 300));
    }
};

} // namespace

// Each case loads one file and reads the format from the traced CreateImageSurface call. An opaque
// bitmap takes the back buffer's format, a colour key switches it to the key format, and a tga
// takes the alpha format.
TEST_F(SurfaceTest, FormatFollowsTheExtensionAndTheColourKey)
{
    WriteTestFile("Surfaces\\pic.bmp", SolidBmp(8, 8, 0x102030));
    WriteTestFile("Surfaces\\PIC2.BMP", SolidBmp(8, 8, 0x102030));
    WriteTestFile("Surfaces\\pic.tga", Tga32(8, 8, std::vector<uint32_t>(64, 0x80FF0000)));
    WriteTestFile("Surfaces\\pic.png", "not an image");
    Y3DDevice& d = dev();
    const struct {
        const char* name;
        Y3DPackedColor key;
        D3DFORMAT format;
        bool ok;
    } cases[] = {
            {"pic.bmp", 0, d.m_BackBufferFormat, true},
            {"PIC2.BMP", 0, d.m_BackBufferFormat, true},
            {"pic.bmp", 0xFFFF00FF, d.m_ColorKeyTexFormat, true},
            {"pic.tga", 0, d.m_AlphaTexFormat, true},
            {"pic.png", 0, D3DFMT_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the failure line looked for below can only come from this
        // load.
        ClearEngineLog();
        StartTrace();
        Y3DSurface* s = nullptr;
        bool ok = Env2D().surfaces.LoadSurfaceFromFile(16, 12, c.name, c.key, &s);
        std::vector<std::string> trace = TakeTrace();
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(CountLines(trace, "CreateImageSurface(16, 12, " +
                                            std::to_string((unsigned)c.format) + ")"),
                  1)
                << c.name;
        if (ok) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->m_nWidth, 16) << "resampled to the size asked for";
            EXPECT_EQ(s->m_nHeight, 12);
            EXPECT_EQ(s->m_Format, c.format);
            EXPECT_STREQ(s->GetName(), c.name);
            // Takes the pointer's address and sets it to null, which the next line relies on.
            Env2D().surfaces.ReleaseSurface(&s);
            EXPECT_EQ(s, nullptr);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_TRUE(
                    EngineLogged("Y3DSurfaceMan::LoadSurfaceFromFile CreateImageSurface Fail!"));
        }
    }
}

TEST_F(SurfaceTest, SixteenBitDeviceFormatsAndTheKeyBecomesTransparent)
{
    std::vector<uint32_t> px(16, 0xFF00FF);
    px[0] = 0x00FF00;
    WriteTestFile("Surfaces\\keyed.bmp", PatternBmp(4, 4, px));
    Y3DDevice& d = dev();
    // The loader picks its format from these three device fields, so putting 16-bit formats there
    // is enough to test the conversion without a 16-bit display mode.
    D3DFORMAT saved[3] = {d.m_BackBufferFormat, d.m_ColorKeyTexFormat, d.m_AlphaTexFormat};
    d.m_BackBufferFormat = D3DFMT_R5G6B5;
    d.m_ColorKeyTexFormat = D3DFMT_A1R5G5B5;
    d.m_AlphaTexFormat = D3DFMT_A4R4G4B4;
    Y3DSurface* plain = nullptr;
    Y3DSurface* keyed = nullptr;
    bool ok1 = Env2D().surfaces.LoadSurfaceFromFile(4, 4, "keyed.bmp", 0, &plain);
    bool ok2 = Env2D().surfaces.LoadSurfaceFromFile(4, 4, "keyed.bmp", 0xFFFF00FF, &keyed);
    // Restored before the first ASSERT: a failing ASSERT returns from the test and would leave the
    // device with the 16-bit formats.
    d.m_BackBufferFormat = saved[0];
    d.m_ColorKeyTexFormat = saved[1];
    d.m_AlphaTexFormat = saved[2];
    ASSERT_TRUE(ok1);
    ASSERT_TRUE(ok2);
    EXPECT_EQ(plain->m_Format, D3DFMT_R5G6B5);
    EXPECT_EQ(keyed->m_Format, D3DFMT_A1R5G5B5);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(keyed->m_pD3DSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pixel 0 is the green one and pixel 1 has the key colour; both are read as 16-bit words from
    // the first row.
    WORD green = ((const WORD*)lr.pBits)[0];
    WORD key = ((const WORD*)lr.pBits)[1];
    keyed->m_pD3DSurface->UnlockRect();
    // A1R5G5B5 keeps alpha in bit 15 and green in bits 5-9: 0x8000 + (31 << 5) = 0x83E0.
    EXPECT_EQ(green, 0x83E0) << "opaque green";
    EXPECT_EQ(key, 0) << "key colour becomes transparent black";
    Env2D().surfaces.ReleaseSurface(&plain);
    Env2D().surfaces.ReleaseSurface(&keyed);
}

// Three loads fail at three stages: the name check, finding the file and decoding it. The same
// pointer is passed each time and must still be null at the end.
TEST_F(SurfaceTest, BadNamesAndMissingFilesFail)
{
    Y3DSurface* s = nullptr;
    StartTrace();
    EXPECT_FALSE(Env2D().surfaces.LoadSurfaceFromFile(8, 8, "a.b", 0, &s));
    EXPECT_TRUE(TakeTrace().empty()) << "refused before any Direct3D call";
    EXPECT_TRUE(EngineLogged("Y3DSurfaceMan::LoadSurfaceFromFile Filename [a.b] not valid"));
    EXPECT_FALSE(Env2D().surfaces.LoadSurfaceFromFile(8, 8, "missing.bmp", 0, &s));
    EXPECT_TRUE(EngineLogged("Y3DSurfaceMan::LoadSurfaceFromFile(), Can not locate [missing.bmp] "
                             "in package!"));
    // The file exists and starts like a bitmap but has no usable header, so it gets past the
    // lookup and fails while the image is read.
    WriteTestFile("Surfaces\\broken.bmp", "BM broken");
    EXPECT_FALSE(Env2D().surfaces.LoadSurfaceFromFile(8, 8, "broken.bmp", 0, &s));
    EXPECT_TRUE(EngineLogged("create surface from file [broken.bmp] fail!"));
    EXPECT_EQ(s, nullptr);
}

TEST_F(SpriteTest, ImageIsCutIntoTilesColumnByColumn)
{
    RECT items[] = {{200, 200, 300, 280}, {0, 0, 600, 300}};
    Y2DSprite sprite;
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 2, items, true, false));
    EXPECT_EQ(sprite.m_pSurface, nullptr) << "the surface goes once the tiles exist";
    ASSERT_EQ(sprite.m_nTileCount, 6);
    // Each row is x0, y0, x1, y1, texture width, texture height. The index runs down a column
    // first, so tile 3 is column 1, row 1. Texture sizes are rounded up to powers of two: the last
    // column is 600 - 512 = 88 wide and gets 128, the lower row is 300 - 256 = 44 high and gets
    // 64.
    const int expected[6][6] = {{0, 0, 256, 256, 256, 256},   {0, 256, 256, 300, 256, 64},
                                {256, 0, 512, 256, 256, 256}, {256, 256, 512, 300, 256, 64},
                                {512, 0, 600, 256, 128, 256}, {512, 256, 600, 300, 128, 64}};
    for (int i = 0; i < 6; i++) {
        const Y2DSpriteTile* t = Tile(sprite, i);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->x0, expected[i][0]) << i;
        EXPECT_EQ(t->y0, expected[i][1]) << i;
        EXPECT_EQ(t->x1, expected[i][2]) << i;
        EXPECT_EQ(t->y1, expected[i][3]) << i;
        EXPECT_EQ(t->nTexWidth, expected[i][4]) << i;
        EXPECT_EQ(t->nTexHeight, expected[i][5]) << i;
        EXPECT_EQ(sprite.GetTileTexture(i), t->pTexture);
    }

    Y2DSpriteItem* item = sprite.GetItem(0);
    ASSERT_NE(item, nullptr);
    // The item spans 200-300 by 200-280 and so crosses both the x = 256 and the y = 256 seam,
    // which cuts it into four pieces.
    ASSERT_EQ(item->m_Pieces.GetCount(), 4);
    const int tiles[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Piece(item, i)->nTile, tiles[i]);
    const Y2DSpritePiece* p = Piece(item, 0);
    // Piece rectangles are relative to the item's own corner: the part left of the seam is 256 -
    // 200 = 56 wide.
    EXPECT_EQ(p->left, 0);
    EXPECT_EQ(p->top, 0);
    EXPECT_EQ(p->right, 56);
    EXPECT_EQ(p->bottom, 56);
    EXPECT_FLOAT_EQ(p->uMin, 200.0f / 256);
    EXPECT_FLOAT_EQ(p->uMax, 1.0f);
    EXPECT_FLOAT_EQ(p->vMin, 200.0f / 256);
    EXPECT_FLOAT_EQ(p->vMax, 1.0f);
    p = Piece(item, 3);  // from tile 3, (256, 256)-(512, 300), 256 x 64 texels
    EXPECT_EQ(p->left, 56);
    EXPECT_EQ(p->top, 56);
    EXPECT_EQ(p->right, 100);
    EXPECT_EQ(p->bottom, 80);
    // Texture coordinates divide by the texture's size, not by the part the image fills: the item
    // reaches 300 - 256 = 44 texels across and 280 - 256 = 24 down, hence 24 / 64 although the
    // tile has only 44 rows of image.
    EXPECT_FLOAT_EQ(p->uMax, 44.0f / 256);
    EXPECT_FLOAT_EQ(p->vMax, 24.0f / 64);
    EXPECT_EQ(sprite.GetItem(1)->m_Pieces.GetCount(), 6);
    // An index past the last item gives null rather than wrapping, unlike SetCurrentItem.
    EXPECT_EQ(sprite.GetItem(2), nullptr);
    sprite.Release();
}

TEST_F(SpriteTest, DrawnImageLandsOnItsPixelsAcrossTiles)
{
    RECT whole = {0, 0, 600, 300};
    Y2DSprite sprite;
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 1, &whole, true, false));
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(sprite.DrawToBack(10, 20));
    std::vector<std::string> trace = TakeTrace();
    ASSERT_TRUE(dev().EndScene());
    EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive(4, 0, 4, 0, 2)"), 6) << "one per tile";
    // 5 and 6 are SRCALPHA and INVSRCALPHA. These checks look at the last value set, that is, at
    // the state the draw leaves for whatever is drawn next.
    EXPECT_EQ(LastValue(trace, "SetRenderState(SRCBLEND, "), 5);
    EXPECT_EQ(LastValue(trace, "SetRenderState(DESTBLEND, "), 6);
    EXPECT_EQ(LastValue(trace, "SetTextureStageState(0, MINFILTER, "), 2) << "filter back";
    EXPECT_EQ(LastValue(trace, "SetTextureStageState(0, ADDRESSU, "), 1) << "wrap again";

    std::vector<uint32_t> px = ReadScreen();
    // The columns and rows sit on the outer edges and on both sides of each tile seam, where a
    // half-pixel shift or filtering would mix in a neighbour. A difference of 1 per channel allows
    // for rounding.
    for (int x : {0, 1, 255, 256, 257, 511, 512, 599}) {
        for (int y : {0, 1, 255, 256, 257, 299}) {
            EXPECT_LE(ColourDiff(ScreenPixel(px, 10 + x, 20 + y), 0xFF000000 | Code(x, y)), 1)
                    << x << ", " << y;
        }
    }
    // Drawn at (10, 20), the image covers x 10-609 and y 20-319, so 9, 19, 320 and 610 are the
    // first coordinates outside it.
    for (int y : {20, 100, 319})
        EXPECT_EQ(ScreenPixel(px, 9, y), 0xFF000000u) << "nothing left of the image";
    for (int x : {10, 300, 609}) {
        EXPECT_EQ(ScreenPixel(px, x, 19), 0xFF000000u) << "nothing above the image";
        EXPECT_EQ(ScreenPixel(px, x, 320), 0xFF000000u) << "nothing below the image";
    }
    EXPECT_EQ(ScreenPixel(px, 610, 100), 0xFF000000u);
    sprite.Release();
}

TEST_F(SpriteTest, ScaleAndRotationMoveTheCorners)
{
    RECT items[] = {{0, 0, 10, 10}, {0, 0, 20, 10}};
    Y2DSprite sprite;
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 2, items, true, false));
    sprite.m_fScaleX = 1.25f;
    ASSERT_TRUE(sprite.DrawToBack(100, 50));
    std::vector<Y3DScreenVertex> v = ItemVertices(sprite.GetItem(0));
    // Corners are moved by -0.5 so that texels meet pixel centres. The scale applies to the size
    // and not to the position: 100 + 10 * 1.25 - 0.5 = 112, while y is unscaled and ends at 50 +
    // 10 - 0.5 = 59.5.
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v[1].x, 112.0f);
    EXPECT_FLOAT_EQ(v[0].y, 49.5f);
    EXPECT_FLOAT_EQ(v[2].y, 59.5f);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // Scaling stretches the quad but leaves the texture range at the item's 10 texels.
    EXPECT_FLOAT_EQ(v[3].u, 10.0f / 256);

    // 90 degrees turns clockwise on screen: the item's right edge ends up below its corner.
    ClearScreen(0xFF000000);
    sprite.m_fScaleX = 1.0f;
    sprite.m_nRotation = 90;
    sprite.m_Color = 0xFFFFFFFF;
    ASSERT_TRUE(sprite.SetCurrentItem(1));
    ASSERT_TRUE(dev().BeginScene());
    ASSERT_TRUE(sprite.DrawToBack(200, 200));
    ASSERT_TRUE(dev().EndScene());
    v = ItemVertices(sprite.GetItem(1));
    EXPECT_NEAR(v[1].x, 200.5f, 1e-4);  // (19.5, -0.5) turned to (0.5, 19.5)
    EXPECT_NEAR(v[1].y, 219.5f, 1e-4);
    EXPECT_NEAR(v[2].x, 190.5f, 1e-4);  // (-0.5, 9.5) turned to (-9.5, -0.5)
    std::vector<uint32_t> px = ReadScreen();
    // Turned, the item covers x 191-200 and y 200-219. The pixel at (195, 210) shows source pixel
    // (10, 5), a dark 0x0A0500, so the test asks only that it is not black.
    EXPECT_NE(ScreenPixel(px, 195, 210), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(px, 205, 210), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(px, 210, 205), 0xFF000000u) << "not drawn unturned";
    sprite.Release();
}

TEST_F(SpriteTest, ItemRectanglesAndTheCurrentItem)
{
    RECT ok[] = {{0, 0, 600, 300}, {10, 10, 20, 20}, {590, 290, 600, 300}};
    Y2DSprite sprite;
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 3, ok, true, false));
    EXPECT_TRUE(sprite.SetCurrentItem(2));
    EXPECT_EQ(sprite.m_pCurrentItem, sprite.GetItem(2));
    // An index out of range is no error: the call succeeds and selects item 0.
    EXPECT_TRUE(sprite.SetCurrentItem(7));
    EXPECT_EQ(sprite.m_nCurrentItem, 0);
    EXPECT_EQ(sprite.m_pCurrentItem, sprite.GetItem(0));
    sprite.Release();

    // One pixel wider than the image is enough for BuildItems to refuse the rectangle, and Init
    // fails with it.
    RECT bad[] = {{0, 0, 601, 300}};
    Y2DSprite wide;
    EXPECT_FALSE(wide.Init(&dev(), "coded.bmp", 600, 300, 0, 1, bad, true, false));
    EXPECT_TRUE(EngineLogged("Y2DSprite::BuildItems one of the item rects is invalid"));
    EXPECT_TRUE(EngineLogged("Y2DSprite::Init BuildTextures Fail!"));
    wide.Release();

    Y2DSprite empty;
    // Zero items with a null array is valid input: Init succeeds, there is no current item, and
    // drawing succeeds without a draw call.
    ASSERT_TRUE(empty.Init(&dev(), "coded.bmp", 600, 300, 0, 0, nullptr, true, false));
    EXPECT_EQ(empty.m_pCurrentItem, nullptr);
    StartTrace();
    EXPECT_TRUE(empty.DrawToBack(0, 0));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0);
    empty.Release();
}

TEST_F(SpriteTest, DeferredBuildHappensOnTheFirstDrawWhileTheSurfaceIsKept)
{
    RECT whole = {0, 0, 600, 300};
    Y2DSprite sprite;
    // The last two arguments are the point here: the first, false, puts off building tiles and
    // items; the second, true, keeps the surface they are cut from.
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 1, &whole, false, true));
    EXPECT_FALSE(sprite.m_bTexturesBuilt);
    EXPECT_EQ(sprite.m_pCurrentItem, nullptr);
    // The index is already 0 while the pointer is null; the forced build then sets the pointer.
    EXPECT_EQ(sprite.m_nCurrentItem, 0);
    ASSERT_TRUE(sprite.DrawToBack(0, 0));
    EXPECT_TRUE(EngineLogged("Y2DSprite::DrawToBack() BuildTextures and BuildItems has not been "
                             "called! Now force build them..."));
    EXPECT_TRUE(EngineLogged("Y2DSprite::DrawToBack() Force BuildTextures and BuildItems "
                             "success, now continue to work..."));
    EXPECT_NE(sprite.m_pCurrentItem, nullptr);

    // Released and built again from the kept surface.
    sprite.ReleaseItems();
    sprite.ReleaseTextures();
    EXPECT_EQ(sprite.m_pCurrentItem, nullptr);
    ASSERT_TRUE(sprite.DrawToBack(0, 0));
    // Six and not twelve: ReleaseTextures dropped the first set of tiles, so the rebuild does not
    // add to it.
    EXPECT_EQ(sprite.m_nTileCount, 6);
    sprite.Release();
}

TEST_F(SpriteTest, BuildingAfterTheSurfaceWentFailsAndCountsStayBalanced)
{
    // A reference to the engine's live counter, so each later check sees the current total without
    // fetching it again.
    int& total = Env2D().engine.m_nObjectTotal[Y3DTOTAL_SPRITE];
    int before = total;
    RECT whole = {0, 0, 600, 300};
    Y2DSprite sprite;
    // Here the surface is not kept, so once the tiles are released there is nothing left to build
    // them from, and the draw must fail instead of building.
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 1, &whole, true, false));
    EXPECT_EQ(total, before + 1);
    sprite.ReleaseItems();
    sprite.ReleaseTextures();
    EXPECT_FALSE(sprite.DrawToBack(0, 0));
    EXPECT_TRUE(EngineLogged("Y2DSprite::BuildTextures(), the surface has been released"));
    EXPECT_FALSE(sprite.BuildTextures());
    sprite.Release();
    EXPECT_EQ(total, before);
    sprite.Release();
    EXPECT_EQ(total, before) << "a second release lowers nothing";

    Y2DSprite missing;
    EXPECT_FALSE(missing.Init(&dev(), "missing.bmp", 8, 8, 0, 1, &whole, true, false));
    EXPECT_TRUE(EngineLogged("Y2DSprite::Init LoadSurfaceFromFile Fail!"));
    missing.Release();
    EXPECT_EQ(total, before) << "a failed Init raised nothing, so its Release lowers nothing";
}

TEST_F(SpriteTest, ColourKeyedPixelsLetTheBackgroundThrough)
{
    std::vector<uint32_t> px(16 * 16, 0xFF00FF);
    for (int i = 0; i < 8 * 16; i++)
        px[i] = 0x00FF00;  // top half green, bottom half the key
    WriteTestFile("Surfaces\\keyed.bmp", PatternBmp(16, 16, px));
    RECT whole = {0, 0, 16, 16};
    Y2DSprite sprite;
    ASSERT_TRUE(sprite.Init(&dev(), "keyed.bmp", 16, 16, 0xFFFF00FF, 1, &whole, true, false));
    // Blue differs from both the green half and the key colour, so a key pixel drawn by mistake
    // could not pass for background.
    ClearScreen(0xFF0000FF);
    ASSERT_TRUE(dev().BeginScene());
    ASSERT_TRUE(sprite.DrawToBack(30, 30));
    ASSERT_TRUE(dev().EndScene());
    std::vector<uint32_t> screen = ReadScreen();
    // With the image at (30, 30), (35, 33) is row 3 in the green half and (35, 42) is row 12 in
    // the keyed half.
    EXPECT_LE(ColourDiff(ScreenPixel(screen, 35, 33), 0xFF00FF00), 1);
    EXPECT_LE(ColourDiff(ScreenPixel(screen, 35, 42), 0xFF0000FF), 1) << "blue background";
    sprite.Release();
}

TEST_F(SpriteTest, NoRenderModeCreatesNothing)
{
    // The run mode is global. The checks up to its restoration are EXPECTs, which do not leave the
    // test early and skip it.
    int saved = g_Y3DRunMode;
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    RECT whole = {0, 0, 600, 300};
    Y2DSprite sprite;
    StartTrace();
    EXPECT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 1, &whole, true, false));
    EXPECT_TRUE(sprite.DrawToBack(0, 0));
    EXPECT_EQ(sprite.GetItem(0), nullptr);
    EXPECT_EQ(sprite.GetTileTexture(0), nullptr);
    EXPECT_TRUE(sprite.Release());
    Y3DSurface* s = nullptr;
    // Even a name without an extension succeeds in this mode. The caller still gets a surface
    // object, empty of any Direct3D surface, and has to release it.
    EXPECT_TRUE(Env2D().surfaces.LoadSurfaceFromFile(8, 8, "x", 0, &s));
    EXPECT_EQ(s->m_pD3DSurface, nullptr);
    Env2D().surfaces.ReleaseSurface(&s);
    g_Y3DRunMode = saved;
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(SpriteTest, FilledRectangleCoversExactlyItsPixels)
{
    Y3DGDI gdi;
    ASSERT_TRUE(gdi.Init(&dev(), nullptr));
    // Right and bottom are exclusive, so the filled pixels are x 10-109 and y 20-69. The corners
    // of that range are checked below, then the pixels just beyond its edges.
    RECT r = {10, 20, 110, 70};
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(gdi.Draw2DRectangle(&r, 0xFFFF8000));
    std::vector<std::string> trace = TakeTrace();
    ASSERT_TRUE(dev().EndScene());
    // Depth testing and depth writing must be on again after the call, or later 3D drawing would
    // lose its depth order.
    EXPECT_EQ(LastValue(trace, "SetRenderState(ZENABLE, "), 1);
    EXPECT_EQ(LastValue(trace, "SetRenderState(ZWRITEENABLE, "), 1);
    std::vector<uint32_t> px = ReadScreen();
    for (auto p : {std::pair{10, 20}, {109, 20}, {10, 69}, {109, 69}, {60, 45}})
        EXPECT_EQ(ScreenPixel(px, p.first, p.second), 0xFFFF8000u) << p.first << "," << p.second;
    for (auto p : {std::pair{9, 20}, {110, 20}, {10, 19}, {10, 70}, {110, 70}})
        EXPECT_EQ(ScreenPixel(px, p.first, p.second), 0xFF000000u) << p.first << "," << p.second;
    gdi.Release();

    int saved = g_Y3DRunMode;
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    Y3DGDI none;
    EXPECT_TRUE(none.Init(&dev(), nullptr));
    EXPECT_TRUE(none.Draw2DRectangle(&r, 0xFFFFFFFF));
    EXPECT_TRUE(none.Release());
    g_Y3DRunMode = saved;
}

// The device's software cursor is a sprite: each EndScene draws its next frame at the cursor.
TEST_F(SpriteTest, SoftwareCursorDrawsItsFramesAtTheCursor)
{
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) pixels[(size_t)y * 16 + x] = x < 8 ? 0xFF0000 : 0x00FF00;
    WriteTestFile("Surfaces\\cursor.bmp", PatternBmp(16, 8, pixels));
    RECT frames[2] = {{0, 0, 8, 8}, {8, 0, 16, 8}};
    Y3DCursor cursor;
    ASSERT_TRUE(cursor.Init(&dev(), "cursor.bmp", 16, 8, 0, 2, frames, true, false));
    ASSERT_TRUE(cursor.Init(&dev(), nullptr, 2));
    ASSERT_TRUE(SetCursorPos(40, 30));
    // The position is read back rather than assumed, as Windows may confine the cursor, and then
    // turned into client coordinates to match the pixels of the target.
    POINT at;
    ASSERT_TRUE(GetCursorPos(&at));
    ScreenToClient(dev().m_hWnd, &at);
    ASSERT_GE(at.x, 0);
    ASSERT_GE(at.y, 0);
    dev().m_pCursor = &cursor;
    dev().m_nCursorShown = 1;
    // Three scenes over two frames: red, green, and red again shows that the frame index wraps.
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u}) {
        // Clearing in each round keeps the previous frame's pixels from satisfying the checks.
        ClearScreen(0xFF000000);
        ASSERT_TRUE(dev().BeginScene());
        ASSERT_TRUE(dev().EndScene());
        std::vector<uint32_t> px = ReadScreen();
        EXPECT_EQ(ScreenPixel(px, at.x, at.y), colour);
        EXPECT_EQ(ScreenPixel(px, at.x + 7, at.y + 7), colour);
        // The frame is 8 x 8, so an offset of 8 is the first pixel outside it.
        EXPECT_EQ(ScreenPixel(px, at.x + 8, at.y + 8), 0xFF000000u);
    }
    // The device holds a plain pointer to this local cursor, so it is detached before the cursor
    // is released and goes out of scope.
    dev().m_pCursor = nullptr;
    dev().m_nCursorShown = 0;
    cursor.Release();
}

// Init on a sprite that holds an image frees it first (LeakSanitizer reports what is lost); an
// item index at the item count wraps to item 0.
TEST_F(SpriteTest, InitAgainFreesWhatWasHeldAndTheItemIndexWraps)
{
    int before = Env2D().engine.m_nObjectTotal[Y3DTOTAL_SPRITE];
    RECT items[3] = {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}};
    Y2DSprite sprite;
    // Built at once and with its surface kept, the sprite holds a surface, tiles and items, all of
    // which the second Init has to free.
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 3, items, true, true));
    ASSERT_TRUE(sprite.Init(&dev(), "coded.bmp", 600, 300, 0, 3, items, true, false));
    // Up by one, not two: the second Init takes the first one's count back before adding its own.
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_SPRITE], before + 1);
    ASSERT_TRUE(sprite.SetCurrentItem(2));
    EXPECT_EQ(sprite.m_pCurrentItem, sprite.GetItem(2));
    ASSERT_TRUE(sprite.SetCurrentItem(3));
    EXPECT_EQ(sprite.m_nCurrentItem, 0);
    EXPECT_EQ(sprite.m_pCurrentItem, sprite.GetItem(0));
    sprite.Release();
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_SPRITE], before);
}
