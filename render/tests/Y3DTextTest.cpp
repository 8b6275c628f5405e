// Fonts, glyph atlases, text strings and string sets on a real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DStream.h"
#include "render/Y3DString.h"
#include "render/Y3DStringSet.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

const char* const kFace = "Arial";

// Copies the first count vertices of a stream. Size 0 locks the whole buffer, and count is not
// checked against it, so callers pass four times the number of quads they have just drawn. A null
// stream or a failed lock gives an empty vector.
std::vector<Y3DScreenVertex> StreamVertices(Y3DStream* stream, int count)
{
    std::vector<Y3DScreenVertex> out;
    BYTE* data = nullptr;
    if (!stream || !stream->LockVertexBuffer(0, 0, &data, D3DLOCK_READONLY) || !data)
        return out;
    out.assign((const Y3DScreenVertex*)data, (const Y3DScreenVertex*)data + count);
    stream->UnlockVertexBuffer();
    return out;
}

// The texels of a texture's level 0, row by row.
std::vector<WORD> TextureTexels(Y3DTexture* texture, int width, int height)
{
    std::vector<WORD> out;
    void* bits = nullptr;
    int pitch = 0;
    if (!texture->LockRect(nullptr, &bits, &pitch, 0))
        return out;
    out.resize((size_t)width * height);
    // The pitch may be larger than the width times two bytes, so rows are copied one at a time
    // into a packed array. A texel at (x, y) is then found at y * width + x.
    for (int y = 0; y < height; y++)
        memcpy(&out[(size_t)y * width], (BYTE*)bits + (size_t)y * pitch, (size_t)width * 2);
    texture->UnlockRect();
    return out;
}

// The requested height whose measured pixel height is the largest not above target (with
// least, the smallest not below it), probed in font tables of their own.
int ProbeHeight(int target, bool least)
{
    // The height asked for and the height GDI measures can differ, so the search tries requests
    // from 4 to 79. A result of 0 means that nothing fitted or a table could not be set up.
    int best = 0, bestMeasured = 0;
    for (int h = 4; h < 80; h++) {
        // A fresh table for each height keeps the probes from using up slots in the table shared
        // by the tests.
        Y3DFontMan probe;
        if (!probe.Init())
            return 0;
        int measured = probe.GetPixelHeight(probe.RegisterFont(kFace, h, 0));
        probe.Release();
        bool fits = least ? measured >= target : measured <= target;
        // The comparison is strict, so of several requests with the same measured height the
        // smallest one is kept.
        bool better = !best || (least ? measured < bestMeasured : measured > bestMeasured);
        if (fits && better) {
            best = h;
            bestMeasured = measured;
        }
    }
    return best;
}

// The start values are turned inside out so that the first lit pixel sets all four sides. Right
// and bottom are exclusive: a single pixel at x = 5 gives left 5 and right 6. With nothing lit,
// count stays 0 and loops over the box do not run.
struct LitBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
};

LitBox LitPixels(const std::vector<uint32_t>& px, uint32_t background)
{
    LitBox b;
    for (int y = 0; y < kScreenHeight; y++) {
        for (int x = 0; x < kScreenWidth; x++) {
            // A difference of 40 or less counts as background, so very faint pixels do not widen
            // the box.
            if (ColourDiff(ScreenPixel(px, x, y), background) > 40) {
                b.count++;
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
    }
    return b;
}

// The same text rasterised by GDI, white on black in a top-down 32-bit DIB, each text at its
// own y: what the texture must hold texel for texel.
std::vector<DWORD> GdiRaster(int fontIndex, const std::vector<std::pair<std::string, int>>& texts,
                             int width, int height)
{
    std::vector<DWORD> out;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y of the result is y lines below the top.
    // At 32 bits a pixel the rows need no padding, and the whole block can be copied at once.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && dib && bits) {
        memset(bits, 0, (size_t)width * height * 4);
        HGDIOBJ oldFont = SelectObject(dc, Env2D().fonts.GetFont(fontIndex));
        HGDIOBJ oldBitmap = SelectObject(dc, dib);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_TOP | TA_LEFT);
        for (const auto& [text, y] : texts)
            ExtTextOut(dc, 0, y, ETO_OPAQUE, nullptr, text.c_str(), (UINT)text.size(), nullptr);
        // GDI may batch its drawing, so it has to be flushed before the bits are read directly.
        GdiFlush();
        out.assign((const DWORD*)bits, (const DWORD*)bits + (size_t)width * height);
        // The old objects go back first because a bitmap cannot be deleted while it is selected
        // into a device context. The font belongs to the font table and is not deleted here.
        SelectObject(dc, oldBitmap);
        SelectObject(dc, oldFont);
    }
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    return out;
}

// White with the top four bits of the grey as alpha; greys below 16 are clear.
WORD ExpectedTexel(DWORD pixel)
{
    // White on black gives equal channels, so the low byte is the grey. For example, 15 gives 0,
    // 16 gives 0x1FFF and 255 gives 0xFFFF.
    int grey = (int)(pixel & 0xFF);
    if (grey < 16) return 0;
    return (WORD)((grey >> 4) << 12 | 0x0FFF);
}

// Counts the texels that differ from the raster's pixels at (x, y), for a line laid into
// texture rows of rowHeight: raster column `start + x` goes to texture row (start + x) / width.
int CountTexelMismatches(const std::vector<WORD>& texels, int texWidth, int rowHeight,
                         const std::vector<DWORD>& raster, int rasterWidth, int rasterY,
                         int start, int width, int height, int* inked)
{
    // Adds to inked without clearing it, so the caller starts it at 0. That count shows whether a
    // match means anything, since a blank texture would also agree with a blank raster.
    int wrong = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int at = start + x;
            WORD want = ExpectedTexel(raster[(size_t)(rasterY + y) * rasterWidth + x]);
            WORD got = texels[(size_t)((at / texWidth) * rowHeight + y) * texWidth + at % texWidth];
            if (want) ++*inked;
            if (got != want) wrong++;
        }
    }
    return wrong;
}

class FontTest : public Render2DTest {};
class StringTest : public Render2DTest {};

} // namespace

TEST_F(FontTest, RegisteringFindsTheSameFaceHeightAndFlags)
{
    Y3DFontMan fonts;
    ASSERT_TRUE(fonts.Init());
    int a = fonts.RegisterFont(kFace, 14, 0);
    // Indices start at 1 and 0 stands for no font, which is why m_Fonts is read at the index minus
    // one further down.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(fonts.RegisterFont(kFace, 14, 0), a);
    EXPECT_EQ(fonts.FindFont(kFace, 14, 0), a);
    EXPECT_NE(fonts.RegisterFont("arial", 14, 0), a) << "faces compare with case";
    EXPECT_NE(fonts.RegisterFont(kFace, 14, Y3DFONT_BOLD), a);
    // Bit 8 is never stored, so such a request never matches.
    int b = fonts.RegisterFont(kFace, 14, 0x100);
    EXPECT_NE(b, a);
    EXPECT_NE(fonts.RegisterFont(kFace, 14, 0x100), b);
    EXPECT_EQ(fonts.m_Fonts[b - 1].dwFlags, 0u);
    EXPECT_GT(fonts.GetPixelHeight(a), 10);
    EXPECT_EQ(fonts.GetPixelHeight(0), 0);
    // Neither 0 nor an index past the registered fonts can be resized; both give 0 back.
    EXPECT_EQ(fonts.RegisterResized(0, 10), 0);
    EXPECT_EQ(fonts.RegisterResized(99, 10), 0);

    int w = 0, h = 0;
    EXPECT_TRUE(fonts.GetTextExtent(a, "WW", 2, &w, &h));
    int w1 = 0;
    // The height pointer may be null when just the width is wanted.
    EXPECT_TRUE(fonts.GetTextExtent(a, "W", 1, &w1, nullptr));
    EXPECT_EQ(w, 2 * w1);
    EXPECT_EQ(h, fonts.GetPixelHeight(a));
    // Five fonts are registered by now, so 17 names none of them.
    EXPECT_FALSE(fonts.GetTextExtent(17, "W", 1, &w, &h));
    fonts.Release();
}

TEST_F(FontTest, TheThirtyThirdFontIsRefused)
{
    Y3DFontMan fonts;
    ASSERT_TRUE(fonts.Init());
    for (int i = 0; i < Y3DFONT_MAX; i++)
        ASSERT_EQ(fonts.RegisterFont(kFace, 8 + i, 0), i + 1);
    // Height 100 is not among those registered, so it needs a new slot and none is left. The
    // repeated request for height 8 still succeeds because the lookup comes before the check for
    // room.
    EXPECT_EQ(fonts.RegisterFont(kFace, 100, 0), 0);
    EXPECT_TRUE(EngineLogged("Y3DFontMan::RegisterFont, Too many font registered."));
    EXPECT_EQ(fonts.RegisterFont(kFace, 8, 0), 1) << "a registered font is still found";
    fonts.Release();
    EXPECT_EQ(fonts.m_nFontCount, 0);
}

TEST_F(FontTest, AtlasSideFollowsThePixelHeight)
{
    Y3DFontMan& fonts = Env2D().fonts;
    // The cases sit on both sides of each limit: measured heights up to 20 use an atlas side of
    // 256, from 21 to 40 a side of 512, and from 41 a side of 1024. ProbeHeight finds requests
    // that measure as close to these limits as the face allows.
    const struct {
        int bound;
        bool least;
        int side;
    } cases[] = {{20, false, 256}, {21, true, 512}, {40, false, 512}, {41, true, 1024}};
    for (const auto& c : cases) {
        int height = ProbeHeight(c.bound, c.least);
        ASSERT_NE(height, 0);
        int index = fonts.RegisterFont(kFace, height, 0);
        int measured = fonts.GetPixelHeight(index);
        Y3DFont font;
        ASSERT_TRUE(font.Init(&dev(), index, false));
        EXPECT_EQ(font.m_nAtlasWidth, c.side) << measured;
        EXPECT_EQ(font.m_nAtlasHeight, c.side) << measured;
        EXPECT_EQ(font.m_nTextHeight, measured);
        EXPECT_FLOAT_EQ(font.m_fScale, 1.0f);
        font.Release();
    }
}

TEST_F(FontTest, SmallTextureLimitRasterisesAResizedFont)
{
    Y3DFontMan& fonts = Env2D().fonts;
    // A measured height of 30 to 40 would normally get a 512 atlas. With the limit lowered to 256,
    // the font has to be rasterised at half size and drawn at a scale of 0.5.
    int index = fonts.RegisterFont(kFace, ProbeHeight(30, true), 0);
    int measured = fonts.GetPixelHeight(index);
    ASSERT_GE(measured, 30);
    ASSERT_LE(measured, 40);
    DWORD saved = dev().m_Caps.MaxTextureWidth;
    dev().m_Caps.MaxTextureWidth = 256;
    Y3DFont font;
    bool ok = font.Init(&dev(), index, false);
    // The limit is put back before the assertion, because a failed ASSERT leaves the test at once
    // and the shared device would keep the low value.
    dev().m_Caps.MaxTextureWidth = saved;
    ASSERT_TRUE(ok);
    EXPECT_EQ(font.m_nAtlasWidth, 256);
    EXPECT_FLOAT_EQ(font.m_fScale, 0.5f);
    // The text height remains that of the font asked for; only the raster is smaller. A measured
    // height of 31, for example, registers a font of 15.
    EXPECT_EQ(font.m_nTextHeight, measured);
    EXPECT_NE(fonts.FindFont(kFace, measured / 2, 0), 0) << "registered again at half height";

    // Drawn at its own height, a glyph is as large as the unscaled font's: twice its texels.
    StartTrace();
    ASSERT_TRUE(font.RenderText(10, 10, "W", 0xFFFFFFFF, 0));
    TakeTrace();
    std::vector<Y3DScreenVertex> v = StreamVertices(font.m_pStream, 4);
    // The glyph table starts at the space, 0x20, so a character's entry is its code minus 0x20.
    const Y3DGlyphRect& g = font.m_Glyphs['W' - 0x20];
    EXPECT_NEAR(v[3].y - v[0].y, (float)measured, 1e-3);
    float texelsWide = (g.u1 - g.u0) * 256, texelsHigh = (g.v1 - g.v0) * 256;
    // The width follows from the glyph's proportions in the atlas: a glyph of 14 by 16 texels
    // drawn 32 pixels high must be 28 wide.
    EXPECT_NEAR(v[1].x - v[0].x, measured * texelsWide / texelsHigh, 1e-3);
    font.Release();
}

TEST_F(FontTest, AFullFontTableFailsTheResizedFontCleanly)
{
    Y3DFontMan full;
    ASSERT_TRUE(full.Init());
    // This font takes the first slot and heights from 101 upwards fill the rest. None of them has
    // the half height, so the resize cannot be met by a font that is already there.
    int index = full.RegisterFont(kFace, ProbeHeight(30, true), 0);
    for (int i = 1; i < Y3DFONT_MAX; i++)
        full.RegisterFont(kFace, 100 + i, 0);
    ASSERT_EQ(full.m_nFontCount, Y3DFONT_MAX);
    Y3DFontMan* saved = Env2D().engine.m_pY3DFontMan;
    DWORD savedWidth = dev().m_Caps.MaxTextureWidth;
    // The font takes its table from the engine, so the full one is swapped in for the Init call.
    // It is a local object, and the saved pointer goes back before any check so that the engine
    // does not keep the address of a dead table.
    Env2D().engine.m_pY3DFontMan = &full;
    dev().m_Caps.MaxTextureWidth = 256;
    Y3DFont font;
    bool ok = font.Init(&dev(), index, false);
    Env2D().engine.m_pY3DFontMan = saved;
    dev().m_Caps.MaxTextureWidth = savedWidth;
    EXPECT_FALSE(ok) << "no slot for the resized font";
    EXPECT_TRUE(EngineLogged("Y3DFont::Init failed to register the resized font."));
    EXPECT_EQ(font.m_pStream, nullptr);
    // Release is also called after a failed Init, so it has to cope with a font that has no
    // stream.
    font.Release();
    full.Release();
}

TEST_F(FontTest, AtlasHoldsWhiteGlyphsWithGreyAlpha)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DFont font;
    ASSERT_TRUE(font.Init(&dev(), index, false));
    int side = font.m_nAtlasWidth;
    std::vector<WORD> texels = TextureTexels(&font.m_Texture, side, side);
    ASSERT_EQ(texels.size(), (size_t)side * side);

    // Counts the texels with any bit set inside one glyph's rectangle, and those among them whose
    // low 12 bits, the colour, are not all ones. The texture coordinates are multiplied by the
    // side to get back to texels.
    auto inside = [&](char c, int* lit, int* bad) {
        const Y3DGlyphRect& g = font.m_Glyphs[c - 0x20];
        *lit = *bad = 0;
        for (int y = (int)(g.v0 * side); y < (int)(g.v1 * side); y++) {
            for (int x = (int)(g.u0 * side); x < (int)(g.u1 * side); x++) {
                WORD t = texels[(size_t)y * side + x];
                *lit += t != 0;
                *bad += t != 0 && (t & 0x0FFF) != 0x0FFF;
            }
        }
    };
    int lit, bad;
    inside('W', &lit, &bad);
    EXPECT_GT(lit, 20);
    EXPECT_EQ(bad, 0) << "every texel is white";
    inside(' ', &lit, &bad);
    EXPECT_EQ(lit, 0);

    // Layout: glyphs follow each other 2 texels apart; a glyph that does not fit opens a row.
    for (int c = 0x21; c < 0x7F; c++) {
        const Y3DGlyphRect& prev = font.m_Glyphs[c - 1 - 0x20];
        const Y3DGlyphRect& g = font.m_Glyphs[c - 0x20];
        // Equal v0 means that both glyphs share a row. Otherwise the glyph must start a lower row
        // at the left edge.
        if (g.v0 == prev.v0) {
            EXPECT_NEAR((g.u0 - prev.u1) * side, 2.0f, 1e-3) << (char)c;
        } else {
            EXPECT_EQ(g.u0, 0.0f) << (char)c;
            EXPECT_GT(g.v0, prev.v0);
        }
    }
    font.Release();
}

TEST_F(FontTest, RenderTextDrawsPrintableBytesOnly)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DFont font;
    ASSERT_TRUE(font.Init(&dev(), index, true));

    // One call draws at most 256 quads, so 300 letters are cut short. In the third text the
    // literal is split before the C because the hex escape would otherwise take that letter as
    // another digit.
    const struct {
        std::string text;
        int quads;
    } cases[] = {
            {"Hi", 2},
            {std::string(300, 'x'), 256},
            {"A\tB\xD6\xD0" "C\x7F", 3},  // a tab, "中" and DEL draw nothing
            {"", 0},
    };
    for (const auto& c : cases) {
        StartTrace();
        ASSERT_TRUE(font.RenderText(5, 5, c.text.c_str(), 0xFFFFFFFF, 0));
        std::vector<std::string> trace = TakeTrace();
        EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive("), c.quads ? 1 : 0) << c.text;
        if (c.quads) {
            // The leading 4 is the triangle list type. A quad has 4 vertices and 2 triangles, so
            // "Hi" must give 8 vertices and 4 triangles, and the text cut at 256 quads gives 1024
            // and 512.
            EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive(4, 0, " +
                                                std::to_string(4 * c.quads) + ", 0, " +
                                                std::to_string(2 * c.quads) + ")"),
                      1);
        }
        EXPECT_EQ(LastValue(trace, "SetRenderState(ZENABLE, "), 1) << "z test back on";
    }

    // The quads of "A\tBC" lie side by side; twice the height doubles every glyph.
    ASSERT_TRUE(font.RenderText(100, 50, "A\tBC", 0xFFFFFFFF, 0));
    std::vector<Y3DScreenVertex> v1 = StreamVertices(font.m_pStream, 12);
    // A height of 0 draws at the font's own height; here twice that height is passed, so the
    // widths must double as well.
    ASSERT_TRUE(font.RenderText(100, 50, "A\tBC", 0xFFFFFFFF, 2.0f * font.m_nTextHeight));
    std::vector<Y3DScreenVertex> v2 = StreamVertices(font.m_pStream, 12);
    // Positions are moved by half a pixel, from 100 to 99.5, because Direct3D 8 puts pixel centres
    // on whole coordinates and texels would otherwise fall between pixels.
    EXPECT_FLOAT_EQ(v1[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v1[0].y, 49.5f);
    EXPECT_FLOAT_EQ(v1[2].y - v1[0].y, (float)font.m_nTextHeight);
    for (int q = 0; q < 3; q++) {
        if (q > 0) {
            // Vertex 4q - 3 is the top right corner of the quad before: for q = 1, vertex 4 is
            // compared with vertex 1.
            EXPECT_FLOAT_EQ(v1[4 * q].x, v1[4 * q - 3].x) << "no gap between glyphs";
        }
        float w1 = v1[4 * q + 1].x - v1[4 * q].x, w2 = v2[4 * q + 1].x - v2[4 * q].x;
        EXPECT_NEAR(w2, 2.0f * w1, 1e-3);
    }
    font.Release();
}

TEST_F(FontTest, DrawnTextLandsWhereItsQuadsAre)
{
    int index = Env2D().fonts.RegisterFont(kFace, 20, 0);
    Y3DFont font;
    ASSERT_TRUE(font.Init(&dev(), index, false));
    ASSERT_TRUE(dev().BeginScene());
    ASSERT_TRUE(font.RenderText(40, 60, "HELLO", 0xFFFF0000, 0));
    ASSERT_TRUE(dev().EndScene());
    std::vector<Y3DScreenVertex> v = StreamVertices(font.m_pStream, 20);
    std::vector<uint32_t> px = ReadScreen();
    LitBox lit = LitPixels(px, 0xFF000000);
    ASSERT_GT(lit.count, 50);
    // The bounds leave a pixel or two of room around the text for the half-pixel shift and for
    // rounding at the edges.
    EXPECT_GE(lit.left, 39);
    EXPECT_GE(lit.top, 59);
    // Five letters make 20 vertices, so v[19] is the last corner of the O.
    EXPECT_LE(lit.right, (int)v[19].x + 2);
    EXPECT_LE(lit.bottom, 60 + font.m_nTextHeight + 1);
    // Edge pixels are blended with the black background and would look dark red. The scan
    // therefore looks for a strongly lit pixel, and the last one found is used for the colour
    // check.
    uint32_t p = ScreenPixel(px, lit.left, lit.top);
    for (int y = lit.top; y < lit.bottom; y++)
        for (int x = lit.left; x < lit.right; x++)
            if (ColourDiff(ScreenPixel(px, x, y), 0xFF000000) > 200)
                p = ScreenPixel(px, x, y);
    EXPECT_GT((p >> 16) & 255, 200u) << "red text";
    EXPECT_LT(p & 0xFFFF, 0x2020u);
    font.Release();
}

TEST(TextTextureSize, SearchAndGrowth)
{
    // A maxHeight of 0 sets no limit. In the first case an area of 8000 gets 128 by 64; a width of
    // 500 then needs 4 rows, and 4 rows of 16 fill the height of 64 exactly. In the fourth, 1000
    // texels would fit 32 by 32, but one row is 100 high, so the height doubles to 64 and then
    // 128. With a limit of 64 the same request fails.
    const struct {
        int area, width, rowHeight, maxHeight;
        bool ok;
        int texWidth, texHeight, rows;
    } cases[] = {
            {500 * 16, 500, 16, 0, true, 128, 64, 4},     // 8000 fits 2 x 4^6
            {4095, 4095, 1, 0, true, 64, 64, 64},         // below 4^6: square
            {100, 10, 10, 0, true, 16, 16, 1},            // the smallest texture
            {10 * 100, 10, 100, 0, true, 32, 128, 1},     // a tall font grows the height twice
            {10 * 100, 10, 100, 64, false, 0, 0, 0},      // beyond the device's limit
            {3 * 200, 3, 200, 0, true, 32, 256, 1},
            {-1, 0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0, rows = 0;
        bool ok = Y3DCalcTextTextureSize(c.area, c.width, c.rowHeight, c.maxHeight, &w, &h, &rows);
        EXPECT_EQ(ok, c.ok) << c.area;
        // After a refusal the sizes mean nothing and are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(w, c.texWidth) << c.area;
        EXPECT_EQ(h, c.texHeight) << c.area;
        EXPECT_EQ(rows, c.rows) << c.area;
        EXPECT_GE(h, rows * c.rowHeight) << "every row fits";
    }
}

TEST_F(StringTest, LongTextIsCutIntoRowsAndDrawnSideBySide)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    std::string text;
    for (int i = 0; i < 8; i++)
        text += "The quick brown fox jumps over the lazy dog. ";
    Y3DString s;
    ASSERT_TRUE(s.Init(&dev(), text.c_str(), index, false, false));
    ASSERT_TRUE(s.m_bReady);
    int w = 0, h = 0;
    Env2D().fonts.GetTextExtent(index, text.c_str(), (int)text.size(), &w, &h);
    EXPECT_EQ(s.m_nTextWidth, w);
    EXPECT_EQ(s.m_nRowHeight, h);
    EXPECT_GT(s.m_nRowCount, 1);
    // All rows but the last are full. A text 500 wide in a texture of 128 has 4 rows, and the last
    // holds 500 - 384 = 116.
    EXPECT_EQ(s.m_nLastRowWidth, w - (s.m_nRowCount - 1) * s.m_nTexWidth);
    EXPECT_GE(s.m_nTexHeight, s.m_nRowCount * s.m_nRowHeight);

    StartTrace();
    ASSERT_TRUE(s.DrawToBack(20, 30, 0xFFFFFFFF, 0));
    std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive(4, 0, " + std::to_string(4 * s.m_nRowCount) +
                                        ", 0, " + std::to_string(2 * s.m_nRowCount) + ")"),
              1);
    std::vector<Y3DScreenVertex> v = StreamVertices(s.m_pStream, 4 * s.m_nRowCount);
    // The rows are stacked in the texture but drawn next to each other on one line. x runs along
    // as the expected left edge, starting half a pixel left of 20.
    float x = 19.5f;
    for (int r = 0; r < s.m_nRowCount; r++) {
        const Y3DScreenVertex* q = &v[4 * r];
        bool last = r == s.m_nRowCount - 1;
        float width = last ? (float)s.m_nLastRowWidth : (float)s.m_nTexWidth;
        EXPECT_FLOAT_EQ(q[0].x, x);
        EXPECT_FLOAT_EQ(q[1].x - q[0].x, width);
        EXPECT_FLOAT_EQ(q[0].y, 29.5f);
        EXPECT_FLOAT_EQ(q[3].y, 29.5f + h);
        // A full row uses the whole texture width, while the last one stops where its text ends.
        EXPECT_FLOAT_EQ(q[1].u, last ? width / s.m_nTexWidth : 1.0f);
        EXPECT_FLOAT_EQ(q[0].v, (float)(r * h) / s.m_nTexHeight);
        EXPECT_FLOAT_EQ(q[3].v, (float)((r + 1) * h) / s.m_nTexHeight);
        x += width;
    }
    EXPECT_FLOAT_EQ(x - 19.5f, (float)w);
    s.Release();
}

// The texture holds the GDI raster of the line, cut at every texture width and stacked, with the
// grey-to-texel rule; drawn at its natural height with point filtering, the rows join again
// without a seam.
TEST_F(StringTest, TextureHoldsTheGdiRasterAndDrawsItBackWhole)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 WMW";
    Y3DString s;
    ASSERT_TRUE(s.Init(&dev(), text.c_str(), index, false, false));
    ASSERT_GT(s.m_nRowCount, 2);
    // The text is drawn from x = 20 and must end on the screen, otherwise the pixel comparison
    // would read past it.
    ASSERT_LT(s.m_nTextWidth, kScreenWidth - 40);
    std::vector<DWORD> raster = GdiRaster(index, {{text, 0}}, s.m_nTextWidth, s.m_nTextHeight);
    ASSERT_FALSE(raster.empty());
    std::vector<WORD> texels = TextureTexels(s.m_pTexture, s.m_nTexWidth, s.m_nTexHeight);
    ASSERT_FALSE(texels.empty());
    int inked = 0;
    EXPECT_EQ(CountTexelMismatches(texels, s.m_nTexWidth, s.m_nRowHeight, raster, s.m_nTextWidth,
                                   0, 0, s.m_nTextWidth, s.m_nTextHeight, &inked),
              0);
    // Without a minimum of inked texels, an empty raster and an empty texture would pass as equal.
    EXPECT_GT(inked, 200);

    ClearScreen(0xFF000000);
    ASSERT_TRUE(dev().BeginScene());
    ASSERT_TRUE(s.DrawToBack(20, 30, 0xFFFFFFFF, 0));
    ASSERT_TRUE(dev().EndScene());
    std::vector<uint32_t> px = ReadScreen();
    int wrong = 0;
    for (int y = 0; y < s.m_nTextHeight; y++) {
        for (int x = 0; x < s.m_nTextWidth; x++) {
            int alpha = ExpectedTexel(raster[(size_t)y * s.m_nTextWidth + x]) >> 12;
            // White blended over black gives a grey equal to the alpha. Four bits widen to eight
            // by 255 / 15, so an alpha of 8 gives 136, or 0x88. The comparison allows a difference
            // of 2 for rounding in the blend.
            uint32_t want = 0xFF000000u | 0x010101u * (uint32_t)(alpha * 255 / 15);
            if (ColourDiff(ScreenPixel(px, 20 + x, 30 + y), want) > 2) wrong++;
        }
    }
    EXPECT_EQ(wrong, 0) << "drawn pixels that differ from the raster";
    s.Release();
}

// Each entry of a set lies in the texture where its start row and x say, texel for texel the
// GDI raster of its text, also where it continues into the next row.
TEST_F(StringTest, SetTextureHoldsEachEntryAtItsPlace)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, false, true));
    const std::vector<std::string> lines = {"Score board", "", "1. Somebody with a long name 12345",
                                            "2. Another player 9999", "3. X 1",
                                            "4. The last one on the board 77"};
    for (const std::string& line : lines) ASSERT_TRUE(set.AddString(line.c_str(), 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.Build());
    std::vector<std::pair<std::string, int>> placed;
    int widest = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        // Each text that is not empty gets its own line in the raster, m_nTallest apart. Empty
        // ones are left out, and n below advances in the same way, so that entry and raster line
        // stay paired.
        placed.emplace_back(line, (int)placed.size() * set.m_nTallest);
    }
    // The raster is as wide as the widest entry, so that no text is cut off in the reference
    // image.
    for (int i = 0; i < set.m_nEntryCount; i++) widest = std::max(widest, set.m_Entries[i].nWidth);
    std::vector<DWORD> raster =
            GdiRaster(index, placed, widest, (int)placed.size() * set.m_nTallest);
    ASSERT_FALSE(raster.empty());
    std::vector<WORD> texels = TextureTexels(set.m_pTexture, set.m_nTexWidth, set.m_nTexHeight);
    ASSERT_FALSE(texels.empty());
    int n = 0, spanning = 0;
    for (int i = 0; i < set.m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = set.m_Entries[i];
        if (!e.pText) continue;
        int inked = 0;
        // Row and x are joined into one running column: row 1 and x = 30 in a texture 256 wide
        // give 286. CountTexelMismatches splits it again, which also covers an entry that runs on
        // into the next row.
        int start = e.nStartRow * set.m_nTexWidth + e.nStartX;
        EXPECT_EQ(CountTexelMismatches(texels, set.m_nTexWidth, set.m_nTallest, raster, widest,
                                       n * set.m_nTallest, start, e.nWidth, set.m_nTallest,
                                       &inked),
                  0)
                << e.pText;
        EXPECT_GT(inked, 20) << e.pText;
        if (e.nEndRow > e.nStartRow) spanning++;
        n++;
    }
    // Guards the test itself: if no entry crossed a row end, the split would go unchecked.
    EXPECT_GT(spanning, 0) << "some entry continues into the next row";
    set.Release();
}

TEST_F(StringTest, TallFontWithNarrowTextFitsItsTexture)
{
    // 120 pixels of height over a few pixels of width: the first size is far too low.
    int index = Env2D().fonts.RegisterFont(kFace, 120, 0);
    for (const char* text : {"i", "il", "\xD6\xD0"}) {  // "中"
        Y3DString s;
        ASSERT_TRUE(s.Init(&dev(), text, index, false, true)) << text;
        // Two conditions together mean that nothing is lost: the stacked rows fit the height, and
        // the rows taken together are at least as wide as the text.
        EXPECT_GE(s.m_nTexHeight, s.m_nRowCount * s.m_nRowHeight) << text;
        EXPECT_GE(s.m_nTexWidth * s.m_nRowCount, s.m_nTextWidth) << text;
        ASSERT_TRUE(s.DrawToBack(10, 10, 0xFFFFFFFF, 0));
        s.Release();
    }
    // A string set works out its own texture size for a single narrow entry, so the same condition
    // is checked there.
    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, false, true));
    ASSERT_TRUE(set.AddString("i", 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.Build());
    EXPECT_GE(set.m_nTexHeight, set.m_nRowCount * set.m_nTallest);
    set.Release();
}

TEST_F(StringTest, ExtentCountsADoubleByteCharacterAsTwoHalves)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    const char* text = "ab\xD6\xD0";  // "ab中"
    Y3DString s;
    ASSERT_TRUE(s.Init(&dev(), text, index, false, true));
    int wa, wb, wz, h;
    Env2D().fonts.GetTextExtent(index, "a", 1, &wa, &h);
    Env2D().fonts.GetTextExtent(index, "b", 1, &wb, &h);
    Env2D().fonts.GetTextExtent(index, Y3DSTRING_REFERENCE_CHAR, 2, &wz, &h);
    int width = 0, height = 0;
    ASSERT_TRUE(s.GetExtent(0, 3, &width, &height));
    // The range is inclusive and counts bytes, so 0 to 3 covers a, b and both halves of the
    // double-byte character. Each half is an integer division: a width of 17 counts as 8 + 8 = 16,
    // which is why the sum is not written as wz.
    EXPECT_EQ(width, wa + wb + 2 * (wz / 2));
    EXPECT_EQ(height, s.m_nTextHeight);
    ASSERT_TRUE(s.GetExtent(2, 2, &width, nullptr));
    EXPECT_EQ(width, wz / 2);

    // The refused ranges are a negative start, an end past the last byte, an end before the start,
    // and a start past the text.
    const int bad[][2] = {{-1, 0}, {0, 4}, {2, 1}, {4, 4}};
    for (const auto& b : bad)
        EXPECT_FALSE(s.GetExtent(b[0], b[1], &width, &height)) << b[0] << " " << b[1];
    s.Release();

    Y3DString plain;
    // The last argument of Init decides whether character widths are kept; without them GetExtent
    // has nothing to add up and refuses.
    ASSERT_TRUE(plain.Init(&dev(), text, index, false, false));
    EXPECT_FALSE(plain.GetExtent(0, 1, &width, &height)) << "no character widths kept";
    plain.Release();
}

TEST_F(StringTest, DoubleByteTextIsRasterised)
{
    int index = Env2D().fonts.RegisterFont(kFace, 24, 0);
    Y3DString s;
    ASSERT_TRUE(s.Init(&dev(), "\xD6\xD0", index, false, false));  // "中"
    ASSERT_TRUE(dev().BeginScene());
    ASSERT_TRUE(s.DrawToBack(100, 100, 0xFF00FF00, 0));
    ASSERT_TRUE(dev().EndScene());
    LitBox lit = LitPixels(ReadScreen(), 0xFF000000);
    EXPECT_GT(lit.count, 30);
    EXPECT_GE(lit.left, 99);
    // The lit area must lie within the measured text size, with one pixel of tolerance on each
    // side.
    EXPECT_LE(lit.right, 100 + s.m_nTextWidth + 1);
    EXPECT_GE(lit.top, 99);
    EXPECT_LE(lit.bottom, 100 + s.m_nTextHeight + 1);
    s.Release();
}

TEST_F(StringTest, EmptyTextDrawsNothingAndFontZeroIsRefused)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DString s;
    // Empty text is not an error: Init succeeds but leaves the string not ready, and drawing then
    // succeeds without issuing a draw call.
    ASSERT_TRUE(s.Init(&dev(), "", index, false, true));
    EXPECT_FALSE(s.m_bReady);
    StartTrace();
    EXPECT_TRUE(s.DrawToBack(0, 0, 0xFFFFFFFF, 0));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0);
    s.Release();

    Y3DString none;
    // Font 0 is the value that a failed registration returns, so Init refuses it.
    EXPECT_FALSE(none.Init(&dev(), "x", 0, false, false));
    EXPECT_TRUE(EngineLogged("Y3DString::Init, Invalid parameter."));
    none.Release();

    int before = Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING];
    Y3DString counted;
    ASSERT_TRUE(counted.Init(&dev(), "x", index, false, false));
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before + 1);
    counted.Release();
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before);
}

TEST_F(StringTest, SetPacksEntriesAcrossRows)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, false, true));
    const char* lines[] = {"Score board", "", "1. Somebody with a rather long name 12345",
                           "2. Another player 9999", "3. X 1"};
    for (const char* line : lines)
        ASSERT_TRUE(set.AddString(line, 0xFFFFFF00, 3));
    ASSERT_TRUE(set.Build());
    ASSERT_TRUE(set.m_bBuilt);

    // pos is the running column through all rows laid end to end. Entries must follow each other
    // without a gap, whichever row they fall in.
    int pos = 0, pieces = 0;
    for (int i = 0; i < set.m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = set.m_Entries[i];
        if (!e.pText) {
            EXPECT_EQ(e.nWidth, 0);
            EXPECT_EQ(set.GetPieceCount(e), 0);
            continue;
        }
        EXPECT_EQ(e.nStartRow * set.m_nTexWidth + e.nStartX, pos) << "continues the last entry";
        pos += e.nWidth;
        EXPECT_EQ(e.nEndRow * set.m_nTexWidth + e.nEndX, pos);
        EXPECT_GT(e.nEndX, 0);
        // An entry that stops exactly at the right edge ends at the full texture width, not at 0
        // of the next row. In a texture 256 wide, an end at column 512 is row 1, x = 256.
        EXPECT_LE(e.nEndX, set.m_nTexWidth);
        pieces += set.GetPieceCount(e);
    }
    // pos is one past the last column used, hence the minus one. With two full rows of 256, 511 /
    // 256 gives row 1, while 512 / 256 would name a row that does not exist.
    EXPECT_LT((pos - 1) / set.m_nTexWidth, set.m_nRowCount);
    EXPECT_GE(set.m_nTexHeight, set.m_nRowCount * set.m_nTallest);

    StartTrace();
    ASSERT_TRUE(set.DrawToBack(10, 20, 0));
    std::vector<std::string> trace = TakeTrace();
    // The pieces of all entries go out in a single draw call, four vertices and two triangles for
    // each.
    std::string draw = "DrawIndexedPrimitive(4, 0, " + std::to_string(4 * pieces) + ", 0, " +
                       std::to_string(2 * pieces) + ")";
    EXPECT_EQ(CountLines(trace, draw), 1);
    // Each entry's pieces are as wide together as the entry; lines go down by the line height.
    std::vector<Y3DScreenVertex> v = StreamVertices(set.m_pStream, 4 * pieces);
    int q = 0;
    float line = 20.0f;
    for (int i = 0; i < set.m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = set.m_Entries[i];
        int n = set.GetPieceCount(e);
        if (n) {
            // The entry's own offset of 3, given to AddString, is added to the draw position of 10
            // before the half-pixel shift.
            EXPECT_FLOAT_EQ(v[4 * q].x, 10.0f + 3 - 0.5f);
            EXPECT_FLOAT_EQ(v[4 * q].y, line - 0.5f);
            float total = 0;
            for (int k = 0; k < n; k++)
                total += v[4 * (q + k) + 1].x - v[4 * (q + k)].x;
            // Widths scale with the ratio of the line height to the tallest text, so the pieces
            // together must match the scaled entry.
            EXPECT_NEAR(total, (float)e.nWidth * set.m_nLineHeight / set.m_nTallest, 1e-3);
            EXPECT_EQ(v[4 * q].diffuse, 0xFFFFFF00u);
            q += n;
        }
        // This stands outside the check for pieces because a blank entry draws nothing but still
        // takes up a line.
        line += (float)set.m_nLineHeight;
    }

    // Once built, the set is closed to new strings until it is cleared.
    EXPECT_FALSE(set.AddString("late", 0xFFFFFFFF, 0));
    EXPECT_TRUE(EngineLogged("Y3DStringSet::AddString, Too many string in Y3DStringSet or Build "
                             "has been called"));
    // Cleared without freeing the entries, the set builds again.
    EXPECT_TRUE(set.Clear(false));
    EXPECT_FALSE(set.m_bBuilt);
    // Blank entries are counted too, so all five remain and Build can run again from them.
    EXPECT_EQ(set.m_nEntryCount, 5);
    ASSERT_TRUE(set.Build());
    EXPECT_TRUE(set.Clear(true));
    EXPECT_EQ(set.m_nEntryCount, 0);
    set.Release();
}

TEST_F(StringTest, SetWithoutLinePerStringSharesALineUntilABlank)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, false, false));
    set.m_nLineSpacing = 4;
    ASSERT_TRUE(set.AddString("first", 0xFFFFFFFF, 0));
    // A null string is accepted and serves as the blank entry that ends the shared line.
    ASSERT_TRUE(set.AddString(nullptr, 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.AddString("second", 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.Build());
    ASSERT_TRUE(set.DrawToBack(0, 100, 20));
    int first = set.GetPieceCount(set.m_Entries[0]);
    // The blank entry has no quads, so the vertices of "second" come straight after the pieces of
    // "first". One quad more than those is enough to see where it starts.
    std::vector<Y3DScreenVertex> v = StreamVertices(set.m_pStream, 4 * (first + 1));
    EXPECT_FLOAT_EQ(v[0].y, 99.5f);
    // One line down is the requested height of 20 plus the spacing of 4, which puts the top at
    // 123.5.
    EXPECT_FLOAT_EQ(v[4 * first].y, 99.5f + 20 + 4);
    EXPECT_FLOAT_EQ(v[4 * first + 2].y - v[4 * first].y, 20.0f);
    set.Release();
}

TEST_F(StringTest, SetHoldsAtMostSixtyFourEntries)
{
    int index = Env2D().fonts.RegisterFont(kFace, 12, 0);
    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, true, true));
    for (int i = 0; i < Y3DSTRINGSET_MAX; i++)
        ASSERT_TRUE(set.AddString(std::to_string(i).c_str(), 0xFFFFFFFF, 0));
    // The set is full although Build has not run, so this refusal comes from the number of entries
    // alone.
    EXPECT_FALSE(set.AddString("65", 0xFFFFFFFF, 0));
    EXPECT_TRUE(EngineLogged("Too many string in Y3DStringSet"));
    ASSERT_TRUE(set.Build());
    ASSERT_TRUE(set.DrawToBack(0, 0, 0));
    set.Release();

    Y3DStringSet none;
    EXPECT_FALSE(none.Init(&dev(), 0, false, false));
    EXPECT_TRUE(EngineLogged("Y3DStringSet::Init, invalid font handle."));
    none.Release();
}

// Init on a string or set that holds a texture frees it first (LeakSanitizer reports what is
// lost), and the engine counts each object once.
TEST_F(StringTest, InitAgainFreesWhatWasHeld)
{
    int index = Env2D().fonts.RegisterFont(kFace, 16, 0);
    int before = Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING];
    Y3DString s;
    ASSERT_TRUE(s.Init(&dev(), "first text", index, false, true));
    ASSERT_TRUE(s.Init(&dev(), "second, longer text", index, false, true));
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before + 1);
    int width = 0;
    // The second text has 19 characters. Index 18 being valid shows that the kept widths belong to
    // the new text and not to the shorter first one.
    EXPECT_TRUE(s.GetExtent(0, 18, &width, nullptr));
    ASSERT_TRUE(s.Init(&dev(), "", index, false, false));
    EXPECT_FALSE(s.m_bReady);
    // An empty string is not counted, so Init with empty text also takes back the count of the
    // string held before.
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before);
    s.Release();

    Y3DStringSet set;
    ASSERT_TRUE(set.Init(&dev(), index, false, true));
    ASSERT_TRUE(set.AddString("one", 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.Build());
    ASSERT_TRUE(set.Init(&dev(), index, false, true));
    EXPECT_EQ(set.m_nEntryCount, 0);
    EXPECT_FALSE(set.m_bBuilt);
    // Sets share the engine's string total. A second Init empties the set and leaves it counted
    // once.
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before + 1);
    ASSERT_TRUE(set.AddString("two", 0xFFFFFFFF, 0));
    ASSERT_TRUE(set.Build());
    set.Release();
    EXPECT_EQ(Env2D().engine.m_nObjectTotal[Y3DTOTAL_STRING], before);
}
