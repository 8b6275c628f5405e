/*
 * Draws text into in-memory DIBs and compares pixels, extents and metrics, mostly by producing the
 * same picture in two ways and requiring equal bytes. No reference images are stored, so the
 * checks do not hang on the exact shape of a glyph, though they do need the named faces to resolve
 * to suitable fonts. Two backgrounds are used: zeroed memory when pictures are compared, and a
 * sentinel byte when a test must see which pixels were touched. Font objects are declared before
 * the selections that use them, because destruction runs in reverse and a font should be released
 * before it is deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/tests/GdiTestUtil.h"

namespace {

const char kSongFace[] = "\xCB\xCE\xCC\xE5"; // 宋体
// What Pixel returns after Clear(0xAA). Drawing sets the fourth byte to 0, so a painted pixel can
// never equal it.
const uint32_t kSentinel = 0xAAAAAAAA;

// The characters of a GBK string, each one or two bytes.
std::vector<std::string> Characters(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        // Looks only at the lead byte and whether another byte follows, without checking the
        // trail. That suits texts whose pairs are well formed, and a lone lead byte at the end
        // still counts as one character.
        size_t n = (unsigned char)s[i] >= 0x81 && i + 1 < s.size() ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Passes the length explicitly, so embedded NULs are drawn as well. A failed ASSERT leaves only
// this function; the calling test carries on.
void Draw(TestDib& dib, int x, int y, const std::string& s, UINT options = 0,
          const RECT* rect = nullptr)
{
    ASSERT_TRUE(ExtTextOut(dib.dc, x, y, options, rect, s.data(), (UINT)s.size(), nullptr));
}

// Draws white text on black in its own DIB and returns the pixels.
std::vector<uint8_t> Render(HFONT font, const std::string& s, int w, int h, int x = 2, int y = 2)
{
    TestDib dib(w, h);
    EXPECT_TRUE(dib.Ok());
    Selected sel(dib.dc, font);
    SetTextColor(dib.dc, RGB(255, 255, 255));
    SetBkMode(dib.dc, TRANSPARENT);
    Draw(dib, x, y, s);
    return dib.Pixels();
}

struct TextCase {
    const char* what;
    std::string text;
};

// Shared by the measuring and the background tests. The empty text checks zero width, and the last
// one ends in half a character.
const TextCase kTexts[] = {
    {"ascii", "Hello, World"},
    {"gbk", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"},              // 中文测试
    {"mixed", "Score: \xB7\xD6\xCA\xFD 100"},                   // Score: 分数 100
    {"empty", ""},
    {"lone lead byte", "abc\xD6"},
};

} // namespace

// Draws each text in one call, then character by character at the measured offsets, then
// right-aligned. All three must match, which holds only if advances are plain sums with no
// adjustment between neighbouring characters.
TEST(GdiText, MeasuredExtentIsTheDrawnAdvance)
{
    for (const char* face : {"Arial", kSongFace, "Courier New"}) {
        TestFont font(face, -16);
        ASSERT_NE(font.font, nullptr) << face;
        for (const TextCase& c : kTexts) {
            SCOPED_TRACE(std::string(c.what) + " in " + face);
            TestDib whole(400, 40), pieces(400, 40);
            ASSERT_TRUE(whole.Ok() && pieces.Ok());
            Selected s1(whole.dc, font.font), s2(pieces.dc, font.font);
            TEXTMETRIC tm;
            ASSERT_TRUE(GetTextMetrics(whole.dc, &tm));
            SIZE size = Extent(whole.dc, c.text);
            EXPECT_EQ(size.cy, tm.tmHeight);
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);

            // Character by character at the measured prefix widths gives the same pixels.
            for (TestDib* d : {&whole, &pieces}) {
                SetTextColor(d->dc, RGB(255, 255, 255));
                SetBkMode(d->dc, TRANSPARENT);
            }
            Draw(whole, 10, 5, c.text);
            std::string prefix;
            for (const std::string& ch : Characters(c.text)) {
                // Measuring the prefix gives the offset: the first character lands at 10, the next
                // at 10 plus the first one's width.
                Draw(pieces, 10 + Extent(pieces.dc, prefix).cx, 5, ch);
                prefix += ch;
            }
            EXPECT_EQ(Extent(pieces.dc, prefix).cx, size.cx);
            EXPECT_TRUE(whole.Pixels() == pieces.Pixels());
            if (c.text.empty()) {
                EXPECT_EQ(size.cx, 0);
                EXPECT_EQ(whole.CountNot(0), 0);
            } else {
                EXPECT_GT(size.cx, 0);
                EXPECT_GT(whole.CountNot(0), 0);
            }

            // Right-aligned at the extent lands where left-aligned at 0 does.
            TestDib right(400, 40);
            Selected s3(right.dc, font.font);
            SetTextColor(right.dc, RGB(255, 255, 255));
            SetBkMode(right.dc, TRANSPARENT);
            SetTextAlign(right.dc, TA_RIGHT | TA_BASELINE);
            // Right alignment subtracts the width and baseline alignment the ascent, which leads
            // back to the same corner at (10, 5).
            Draw(right, 10 + size.cx, 5 + tm.tmAscent, c.text);
            EXPECT_TRUE(right.Pixels() == whole.Pixels());
        }
    }
}

// The edges of the double-byte ranges: leads 0x81 to 0xFE, trails 0x40 to 0x7E and 0x80 to
// 0xFE; 0x80 alone is the euro sign.
TEST(GdiText, GbkDecodingAtTheEdgesOfItsRanges)
{
    // For every entry the lengths add up to the number of input bytes. ExtTextOut relies on that
    // when it walks the spacing array. A bad trail byte is not swallowed: 0x81 0x39 gives '?' and
    // then '9', whereas a well-formed but unmapped pair gives one '?' for both bytes.
    const struct {
        std::string text;
        std::vector<uint32_t> chars;
        std::vector<uint8_t> lengths;
    } cases[] = {
            {"\x81\x40", {0x4E02}, {2}},
            {"\x81\x7E", {0x4E8A}, {2}},
            {"\x81\x7F", {'?', 0x7F}, {1, 1}},
            {"\x81\x80", {0x4E90}, {2}},
            {"\x81\xFE", {0x4FA2}, {2}},
            {"\x81\xFF", {'?', '?'}, {1, 1}},
            {"\x81\x39", {'?', '9'}, {1, 1}},
            {"\xFE\x40", {0xFA0C}, {2}},
            {"\xFE\x50", {'?'}, {2}},  // well formed, mapped to nothing
            {"\x80", {0x20AC}, {1}},
            {"\x7F\x80", {0x7F, 0x20AC}, {1, 1}},
            {"\xFF\x40", {'?', 0x40}, {1, 1}},
            {"a\x81", {'a', '?'}, {1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> chars;
        std::vector<uint8_t> lengths;
        // Called directly rather than through drawing, because here the code points and byte
        // lengths themselves matter.
        gdi::DecodeGbk(c.text.data(), c.text.size(), &chars, &lengths);
        EXPECT_EQ(chars, c.chars) << testing::PrintToString(c.text);
        EXPECT_EQ(lengths, c.lengths) << testing::PrintToString(c.text);
    }
}

TEST(GdiText, InvalidSequencesDrawAsOneReplacementEach)
{
    // Pairs a broken text with a clean one that must look the same. The literal "a\xFF" "b" is
    // split because a hex escape takes in all the hex digits that follow, and b is one.
    struct Case {
        std::string bad;
        std::string same;
    } cases[] = {
        {"A\x81", "A?"},                 // lone lead byte at the end
        {"\x81\x30Z", "?0Z"},            // lead byte before a byte that cannot trail
        {"a\xFF" "b", "a?b"},            // never a lead byte
        {"x\xA1\x40y", "x?y"},           // a well-formed pair that GBK leaves unmapped
        {"\xD6\xD0\xD6", "\xD6\xD0?"},   // 中 then a lone lead byte
    };
    TestFont font("Arial", -16);
    ASSERT_NE(font.font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    Selected sel(dc, font.font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.same);
        // Compared first on width and then on pixels, since different characters could happen to
        // share an advance.
        EXPECT_EQ(Extent(dc, c.bad).cx, Extent(dc, c.same).cx);
        EXPECT_TRUE(Render(font.font, c.bad, 120, 30) == Render(font.font, c.same, 120, 30));
    }
    // The text goes on after any number of bad bytes.
    std::string noise(50, '\xFF');
    EXPECT_EQ(Extent(dc, noise + "end").cx, Extent(dc, std::string(50, '?') + "end").cx);
    // A NUL inside the counted bytes does not end the text.
    EXPECT_GT(Extent(dc, std::string("a\0WWW", 5)).cx, Extent(dc, std::string("a\0", 2)).cx);
    SIZE size;
    EXPECT_FALSE(GetTextExtentPoint32(dc, nullptr, 1, &size));
    EXPECT_FALSE(GetTextExtentPoint32(dc, "a", -1, &size));
    // Null text is an error only when there are bytes to read.
    EXPECT_TRUE(GetTextExtentPoint32(dc, nullptr, 0, &size));
    EXPECT_EQ(size.cx, 0);
    DeleteDC(dc);
}

// Looks for stray writes: every pixel of the surface is checked against either the expected colour
// or the sentinel.
TEST(GdiText, OpaqueModeFillsExactlyTheTextCell)
{
    TestFont font("Arial", -16);
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.what);
        TestDib dib(300, 40);
        ASSERT_TRUE(dib.Ok());
        dib.Clear(0xAA);
        Selected sel(dib.dc, font.font);
        SIZE size = Extent(dib.dc, c.text);
        // Text in the background colour: only the cell changes, all of it to that colour.
        SetBkColor(dib.dc, RGB(10, 20, 30));
        // With equal text and background colours blending changes nothing: (255c + 127) / 255 is c
        // at any coverage. Glyph edges therefore cannot disturb the check of the cell.
        SetTextColor(dib.dc, RGB(10, 20, 30));
        Draw(dib, 7, 4, c.text);
        for (int y = 0; y < dib.height; y++)
            for (int x = 0; x < dib.width; x++) {
                bool inside = x >= 7 && x < 7 + size.cx && y >= 4 && y < 4 + size.cy;
                // RGB(10, 20, 30) has blue 0x1E in the low byte, then green 0x14 and red 0x0A,
                // which reads as 0x000A141E. For empty text the cell has no width and the whole
                // surface must keep the sentinel.
                ASSERT_EQ(dib.Pixel(x, y), inside ? 0x000A141Eu : kSentinel) << x << "," << y;
            }
    }

    // ETO_OPAQUE fills the whole rectangle; ETO_CLIPPED keeps the ink inside it.
    TestDib dib(200, 40);
    dib.Clear(0xAA);
    Selected sel(dib.dc, font.font);
    SetBkColor(dib.dc, RGB(0, 0, 0));
    SetTextColor(dib.dc, RGB(255, 255, 255));
    SetBkMode(dib.dc, TRANSPARENT);
    RECT r = {20, 5, 60, 25};
    // The text starts at 10, left of the rectangle, and is long enough to run past its right edge
    // at 60, so clipping is tested on both sides.
    Draw(dib, 10, 5, "WWWWWWWWWW", ETO_OPAQUE | ETO_CLIPPED, &r);
    int inkInside = 0;
    for (int y = 0; y < dib.height; y++)
        for (int x = 0; x < dib.width; x++) {
            bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside)
                ASSERT_EQ(dib.Pixel(x, y), kSentinel) << x << "," << y;
            else
                inkInside += dib.Pixel(x, y) != 0;
        }
    EXPECT_GT(inkInside, 0);

    // Transparent mode without ETO_OPAQUE touches only the ink.
    TestDib ink(100, 30);
    ink.Clear(0xAA);
    Selected sel2(ink.dc, font.font);
    SetBkMode(ink.dc, TRANSPARENT);
    Draw(ink, 0, 0, "i");
    int changed = ink.CountNot(kSentinel);
    EXPECT_GT(changed, 0);
    // Fewer changed pixels than the cell holds shows that no background was filled.
    EXPECT_LT(changed, Extent(ink.dc, "i").cx * Extent(ink.dc, "i").cy);
}

// Uses a large bold font so that there are plenty of fully covered pixels as well as partly
// covered edges.
TEST(GdiText, ColoursLandInBgraOrderAndBlendBetweenTextAndBackground)
{
    TestFont font("Arial", -40, true);
    TestDib dib(120, 60);
    ASSERT_TRUE(dib.Ok());
    Selected sel(dib.dc, font.font);
    // Text and background differ by 0xB3 in every channel, and all six values are distinct, so
    // swapped channels would show.
    const int bk[3] = {0x11, 0x22, 0x33}, fg[3] = {0xC4, 0xD5, 0xE6}; // r, g, b
    SetBkColor(dib.dc, RGB(bk[0], bk[1], bk[2]));
    SetTextColor(dib.dc, RGB(fg[0], fg[1], fg[2]));
    Draw(dib, 0, 0, "IH");
    // The top left pixel belongs to the opaque cell but not to a glyph, so it shows the pure
    // background colour.
    EXPECT_EQ(dib.Row(0)[0], 0x33); // blue first
    EXPECT_EQ(dib.Row(0)[1], 0x22);
    EXPECT_EQ(dib.Row(0)[2], 0x11);
    EXPECT_EQ(dib.Row(0)[3], 0x00);
    int full = 0, partial = 0;
    SIZE size = Extent(dib.dc, "IH");
    for (int y = 0; y < size.cy; y++)
        for (int x = 0; x < size.cx; x++) {
            const uint8_t* p = dib.Row(y) + x * 4;
            int r = p[2], g = p[1], b = p[0];
            ASSERT_EQ(p[3], 0);
            full += r == fg[0] && g == fg[1] && b == fg[2];
            // Every channel sits at the same fraction of the way from background to text.
            double t = (double)(r - bk[0]) / (fg[0] - bk[0]);
            ASSERT_GE(t, 0.0);
            ASSERT_LE(t, 1.0);
            EXPECT_NEAR(g, bk[1] + t * (fg[1] - bk[1]), 1.0);
            EXPECT_NEAR(b, bk[2] + t * (fg[2] - bk[2]), 1.0);
            partial += t > 0.05 && t < 0.95;
        }
    EXPECT_GT(full, 100);
    EXPECT_GT(partial, 0); // antialiased edges

    // Without antialiasing every pixel is text or background.
    TestFont mono("Arial", -40, true, false, NONANTIALIASED_QUALITY);
    std::vector<uint8_t> px = Render(mono.font, "O", 60, 60);
    // Coverage is then either 0 or 255, so white on zeroed memory leaves no value in between; the
    // unused fourth byte is 0 and passes as well.
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 0 || v == 255; }));
}

// A negative height asks for the character height, which is the cell without its internal leading,
// while a positive one asks for the whole cell. With -16, tmHeight less tmInternalLeading must be
// 16; with 16, tmHeight itself must be.
TEST(GdiText, HeightRulesAndMetrics)
{
    HDC dc = CreateCompatibleDC(nullptr);
    for (const char* face : {"Arial", "Courier New", kSongFace}) {
        for (int h : {12, 16, 21, 35}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(h));
            TestFont charHeight(face, -h), cellHeight(face, h);
            ASSERT_NE(charHeight.font, nullptr);
            TEXTMETRIC tm;
            Selected sel(dc, charHeight.font);
            ASSERT_TRUE(GetTextMetrics(dc, &tm));
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h);
            EXPECT_EQ(Extent(dc, "W").cy, tm.tmHeight);
            // Replaces the first font in the same DC. The two guards unwind in reverse, so the DC
            // passes through charHeight back to the stock font before either font is deleted.
            Selected sel2(dc, cellHeight.font);
            ASSERT_TRUE(GetTextMetrics(dc, &tm));
            EXPECT_EQ(tm.tmHeight, h);
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
        }
    }
    DeleteDC(dc);
}

// Compares widths for a Latin and a Chinese text, so emboldening has to widen the advances of CJK
// glyphs too and not only thicken their strokes.
TEST(GdiText, BoldIsWiderThanNormal)
{
    HDC dc = CreateCompatibleDC(nullptr);
    for (const char* face : {"Arial", kSongFace}) {
        for (const std::string text : {"Hello World", "\xD6\xD0\xCE\xC4"}) { // 中文
            SCOPED_TRACE(std::string(face) + " " + text);
            TestFont normal(face, -16), bold(face, -16, true);
            Selected s1(dc, normal.font);
            TEXTMETRIC tm;
            GetTextMetrics(dc, &tm);
            // The weight reported is the one requested in CreateFont.
            EXPECT_EQ(tm.tmWeight, FW_NORMAL);
            LONG w = Extent(dc, text).cx;
            Selected s2(dc, bold.font);
            GetTextMetrics(dc, &tm);
            EXPECT_EQ(tm.tmWeight, FW_BOLD);
            EXPECT_GT(Extent(dc, text).cx, w);
        }
    }
    // Italic draws differently but keeps the cell.
    TestFont upright("Arial", -20), italic("Arial", -20, false, true);
    EXPECT_FALSE(Render(upright.font, "Hello", 100, 30) == Render(italic.font, "Hello", 100, 30));
    DeleteDC(dc);
}

// Checks how face names resolve, by requiring a requested face and its expected substitute to give
// identical pixels. The fonts named here must be available to the library for the comparisons to
// mean anything.
TEST(GdiText, FacesMapToTheirStandIns)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // Arial is drawn with the metric-compatible Liberation Sans.
    TestFont arial("Arial", -16), liberation("Liberation Sans", -16), lower("arial", -16);
    EXPECT_TRUE(Render(arial.font, "Arial 123", 120, 30) ==
                Render(liberation.font, "Arial 123", 120, 30));
    EXPECT_TRUE(Render(arial.font, "Arial 123", 120, 30) ==
                Render(lower.font, "Arial 123", 120, 30));

    // Courier New is fixed-pitch.
    TestFont courier("Courier New", -16);
    {
        Selected sel(dc, courier.font);
        EXPECT_EQ(Extent(dc, "iiii").cx, Extent(dc, "WWWW").cx);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        // GDI's flag is reversed: a clear bit means fixed pitch.
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    }
    {
        Selected sel(dc, arial.font);
        EXPECT_LT(Extent(dc, "iiii").cx, Extent(dc, "WWWW").cx);
    }

    // 宋体 by its GBK name is a Song-style CJK face; Arial lacks 中 and borrows the same glyph.
    const std::string zhong = "\xD6\xD0"; // 中
    TestFont song(kSongFace, -16), uming("AR PL UMing CN", -16);
    EXPECT_TRUE(Render(song.font, zhong, 40, 30) == Render(uming.font, zhong, 40, 30));
    TEXTMETRIC songTm, arialTm;
    LONG songWidth, arialWidth;
    {
        Selected sel(dc, song.font);
        GetTextMetrics(dc, &songTm);
        songWidth = Extent(dc, zhong).cx;
        EXPECT_EQ(songTm.tmCharSet, GB2312_CHARSET);
    }
    {
        Selected sel(dc, arial.font);
        GetTextMetrics(dc, &arialTm);
        arialWidth = Extent(dc, zhong).cx;
    }
    EXPECT_EQ(arialWidth, songWidth);
    // Same glyph on the same baseline.
    auto onBaseline = [&](HFONT f, const TEXTMETRIC& tm) {
        TestDib dib(40, 40);
        Selected sel(dib.dc, f);
        SetTextColor(dib.dc, RGB(255, 255, 255));
        SetBkMode(dib.dc, TRANSPARENT);
        // The two fonts may have different ascents, so the top is chosen to put both baselines on
        // row 30; only then can the pictures be compared byte for byte.
        Draw(dib, 2, 30 - tm.tmAscent, zhong);
        return dib.Pixels();
    };
    std::vector<uint8_t> borrowed = onBaseline(arial.font, arialTm);
    EXPECT_TRUE(borrowed == onBaseline(song.font, songTm));
    // Guards against two blank pictures passing as equal.
    EXPECT_TRUE(std::any_of(borrowed.begin(), borrowed.end(), [](uint8_t v) { return v != 0; }));
    DeleteDC(dc);
}

// An unknown, an empty and a null face name must all end at the same font, for Latin as well as
// Chinese text.
TEST(GdiText, UnknownFaceFallsBackToTheDefaultSansFace)
{
    TestFont unknown("No Such Face 123", -16), empty("", -16), null(nullptr, -16);
    ASSERT_NE(unknown.font, nullptr);
    ASSERT_NE(empty.font, nullptr);
    ASSERT_NE(null.font, nullptr);
    std::vector<uint8_t> px = Render(unknown.font, "Hello \xD6\xD0", 120, 30);
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t v) { return v != 0; }));
    EXPECT_TRUE(px == Render(empty.font, "Hello \xD6\xD0", 120, 30));
    EXPECT_TRUE(px == Render(null.font, "Hello \xD6\xD0", 120, 30));
    // A face name longer than GDI keeps is cut, not refused.
    TestFont longName(std::string(100, 'x').c_str(), -16);
    EXPECT_NE(longName.font, nullptr);
    // Heights no font can have are refused.
    TestFont huge("Arial", -100000);
    EXPECT_EQ(huge.font, nullptr);
}

// Draws the same text into both row orders and compares raw memory with the rows reversed, so the
// drawing code has to honour the DIB's orientation in its fills and its glyphs.
TEST(GdiText, BottomUpDibHoldsTheSamePictureUpsideDown)
{
    TestFont font("Arial", -16);
    TestDib down(80, 24, true), up(80, 24, false);
    ASSERT_TRUE(down.Ok() && up.Ok());
    for (TestDib* d : {&down, &up}) {
        Selected sel(d->dc, font.font);
        SetBkColor(d->dc, RGB(0, 0, 128));
        SetTextColor(d->dc, RGB(255, 255, 0));
        Draw(*d, 3, 2, "Tg\xD6\xD0");
    }
    EXPECT_GT(down.CountNot(0), 0);
    for (int y = 0; y < 24; y++)
        EXPECT_EQ(memcmp(down.bits + (size_t)y * 320, up.bits + (size_t)(23 - y) * 320, 320), 0)
            << "row " << y;
}

// Moves the reference point for each alignment so that the text should always land at the same
// place, then compares with the plain top left drawing. The background stays opaque, so the
// position of the cell is compared along with the glyphs.
TEST(GdiText, AlignmentAndCurrentPosition)
{
    TestFont font("Arial", -16);
    HDC dc = CreateCompatibleDC(nullptr);
    Selected sel(dc, font.font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SIZE size = Extent(dc, "Centre");
    DeleteDC(dc);

    auto draw = [&](UINT align, int x, int y, const std::vector<std::string>& parts) {
        TestDib dib(200, 50);
        Selected s(dib.dc, font.font);
        SetTextColor(dib.dc, RGB(255, 255, 255));
        SetBkColor(dib.dc, RGB(0, 0, 255));
        // The DIB's DC is new for every call, so alignment and current position never carry over
        // from one picture to the next.
        SetTextAlign(dib.dc, align);
        for (const std::string& p : parts)
            Draw(dib, x, y, p);
        return dib.Pixels();
    };
    std::vector<uint8_t> ref = draw(TA_TOP | TA_LEFT, 40, 10, {"Centre"});
    EXPECT_TRUE(draw(TA_BOTTOM | TA_LEFT, 40, 10 + tm.tmHeight, {"Centre"}) == ref);
    EXPECT_TRUE(draw(TA_BASELINE | TA_LEFT, 40, 10 + tm.tmAscent, {"Centre"}) == ref);
    // The halving rounds down here just as it does in ExtTextOut, so an odd width cancels too: 49
    // adds 24 and then takes off 24.
    EXPECT_TRUE(draw(TA_TOP | TA_CENTER, 40 + size.cx / 2, 10, {"Centre"}) == ref);
    // With TA_UPDATECP the text continues where the last call ended, from (0, 0).
    EXPECT_TRUE(draw(TA_UPDATECP, 99, 99, {"Cen", "tre"}) ==
                draw(TA_TOP | TA_LEFT, 0, 0, {"Centre"}));
}

// Draws one string with caller-given spacing and compares it with its characters drawn separately
// at the positions that spacing implies.
TEST(GdiText, SpacingArrayGivesEachByteItsShare)
{
    TestFont font("Arial", -16);
    auto draw = [&](const std::vector<std::pair<int, std::string>>& parts, const INT* dx) {
        TestDib dib(120, 30);
        Selected s(dib.dc, font.font);
        SetTextColor(dib.dc, RGB(255, 255, 255));
        SetBkMode(dib.dc, TRANSPARENT);
        for (const auto& p : parts)
            EXPECT_TRUE(ExtTextOut(dib.dc, p.first, 0, 0, nullptr, p.second.data(),
                                   (UINT)p.second.size(), dx));
        return dib.Pixels();
    };
    // A中B: the two bytes of 中 add up to its advance.
    const INT dx[] = {30, 12, 13, 30};
    EXPECT_TRUE(draw({{4, "A\xD6\xD0" "B"}}, dx) ==
                draw({{4, "A"}, {34, "\xD6\xD0"}, {59, "B"}}, nullptr));
}
