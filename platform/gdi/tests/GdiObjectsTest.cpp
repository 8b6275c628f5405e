/*
 * Exercises device contexts, DIB sections and object selection through the public GDI calls alone,
 * watching return values and pixel memory. The tests follow objects through creation, selection,
 * replacement and deletion, including deletion while a DC still holds them. Others feed in
 * malformed headers and handles that were never issued, and expect a refusal instead of a crash.
 * Fonts and most drawing surfaces come from the helper types, which release what they hold at
 * scope end, so a DC made by hand must be deleted within its test.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/tests/GdiTestUtil.h"

namespace {

// A header that CreateDIBSection accepts for sensible sizes; the refusal cases start from it and
// spoil one field.
BITMAPINFO Header(LONG w, LONG h)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

} // namespace

// Uses ETO_OPAQUE with empty text as a plain rectangle fill, so the result depends on row order
// and colour but not on any font's glyphs.
TEST(GdiObjects, DibSectionIsZeroedAndRowsFollowTheHeightSign)
{
    for (bool topDown : {true, false}) {
        TestDib dib(7, 5, topDown);
        ASSERT_TRUE(dib.Ok());
        EXPECT_EQ(dib.CountNot(0), 0);
        // A fill at the picture's top row lands in memory row 0 only when top-down.
        RECT top = {0, 0, 7, 1};
        SetBkColor(dib.dc, RGB(1, 2, 3));
        ASSERT_TRUE(ExtTextOut(dib.dc, 0, 0, ETO_OPAQUE, &top, "", 0, nullptr));
        const uint8_t* first = dib.bits;
        // Start of the fifth and last row in memory: 4 rows of 7 pixels at 4 bytes, offset 112. A
        // bottom-up DIB keeps the picture's top row there.
        const uint8_t* last = dib.bits + 4 * 7 * 4;
        const uint8_t* filled = topDown ? first : last;
        const uint8_t* untouched = topDown ? last : first;
        for (int x = 0; x < 7; x++) {
            // RGB(1, 2, 3) appears as 3, 2, 1 because blue comes first in memory.
            EXPECT_EQ(filled[x * 4 + 0], 3);
            EXPECT_EQ(filled[x * 4 + 1], 2);
            EXPECT_EQ(filled[x * 4 + 2], 1);
            EXPECT_EQ(untouched[x * 4], 0);
        }
    }
}

TEST(GdiObjects, BadDibHeadersAreRefused)
{
    struct Case {
        const char* what;
        BITMAPINFO bmi;
    };
    std::vector<Case> cases;
    cases.push_back({"zero width", Header(0, 4)});
    cases.push_back({"zero height", Header(4, 0)});
    // 65536 x 65536 x 4 bytes is 2^34, above the 2^30 limit, though both dimensions are valid on
    // their own.
    cases.push_back({"too large", Header(65536, -65536)});
    // This height has no positive counterpart in 32 bits, so it shows that the sign is removed in
    // a wider type.
    cases.push_back({"most negative height", Header(4, INT32_MIN)});
    Case c = {"24 bits", Header(4, 4)};
    c.bmi.bmiHeader.biBitCount = 24;
    cases.push_back(c);
    c = {"two planes", Header(4, 4)};
    c.bmi.bmiHeader.biPlanes = 2;
    cases.push_back(c);
    c = {"bit fields", Header(4, 4)};
    c.bmi.bmiHeader.biCompression = 3;
    cases.push_back(c);
    c = {"short header", Header(4, 4)};
    c.bmi.bmiHeader.biSize = 12;
    cases.push_back(c);
    for (const Case& k : cases) {
        // Starts non-null so that the check below proves the call cleared it.
        void* bits = (void*)1;
        EXPECT_EQ(CreateDIBSection(nullptr, &k.bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << k.what;
        EXPECT_EQ(bits, nullptr) << k.what;
    }
    void* bits = (void*)1;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// Walks one DC through several fonts and a bitmap; the handle returned at each step must be the
// one selected just before.
TEST(GdiObjects, SelectObjectReturnsWhatItReplaces)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    TestFont a("Arial", -12), b("Arial", -20);
    ASSERT_NE(a.font, nullptr);
    ASSERT_NE(b.font, nullptr);

    HGDIOBJ stockFont = SelectObject(dc, a.font);
    ASSERT_NE(stockFont, nullptr);
    EXPECT_EQ(SelectObject(dc, b.font), (HGDIOBJ)a.font);
    // The stock font can be selected again by the handle that the first call returned.
    EXPECT_EQ(SelectObject(dc, stockFont), (HGDIOBJ)b.font);

    BITMAPINFO bmi = Header(4, -4);
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ stockBitmap = SelectObject(dc, bm);
    ASSERT_NE(stockBitmap, nullptr);
    // Fonts and bitmaps are replaced separately.
    EXPECT_EQ(SelectObject(dc, a.font), stockFont);

    // A bitmap lives in one DC at a time.
    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(other, nullptr);
    // Refused because dc still holds bm. Once the stock bitmap has replaced it there, the same
    // call succeeds.
    EXPECT_EQ(SelectObject(other, bm), nullptr);
    EXPECT_EQ(SelectObject(dc, stockBitmap), (HGDIOBJ)bm);
    HGDIOBJ otherStock = SelectObject(other, bm);
    EXPECT_NE(otherStock, nullptr);
    // Puts the stock bitmap back so that bm is held by no DC when it is deleted below, and goes at
    // once.
    SelectObject(other, otherStock);

    SelectObject(dc, stockFont);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
}

// Covers both ways a postponed delete completes: another object being selected in its place, and
// the DC itself being deleted.
TEST(GdiObjects, DeletingASelectedObjectWaitsForItsRelease)
{
    TestDib dib(32, 32);
    ASSERT_TRUE(dib.Ok());
    HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dib.dc, font);
    EXPECT_TRUE(DeleteObject(font));
    // Still usable where it is selected, but no longer by its handle.
    SIZE size;
    EXPECT_TRUE(GetTextExtentPoint32(dib.dc, "W", 1, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_TRUE(TextOut(dib.dc, 0, 0, "W", 1));
    // The handle is already dead although the font still draws, so a second delete fails.
    EXPECT_FALSE(DeleteObject(font));
    // Drops the last selection and frees the font, so selecting it again below finds nothing.
    SelectObject(dib.dc, old);
    EXPECT_EQ(SelectObject(dib.dc, font), nullptr);

    // A DIB deleted while selected stays drawable until its DC goes.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi = Header(8, 8);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    SelectObject(dc, bm);
    EXPECT_TRUE(DeleteObject(bm));
    RECT r = {0, 0, 8, 8};
    // Writes into the bitmap's pixels after DeleteObject, which works only while the DC keeps them
    // allocated.
    EXPECT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "x", 1, nullptr));
    EXPECT_TRUE(DeleteDC(dc));
}

// The first value each setter returns is also the DC's initial state: MM_TEXT, black text on
// white, OPAQUE, and top left alignment.
TEST(GdiObjects, StateSettersReturnThePreviousValue)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 2), 0); // only MM_TEXT is supported
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    // An unknown mode returns 0 and must leave the current mode unchanged.
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE | TA_RIGHT), (UINT)(TA_TOP | TA_LEFT));
    EXPECT_EQ(SetTextAlign(dc, TA_TOP | TA_LEFT), (UINT)(TA_BASELINE | TA_RIGHT));
    EXPECT_TRUE(GdiFlush());
    EXPECT_TRUE(DeleteDC(dc));

    // A deleted or foreign DC is refused everywhere.
    EXPECT_FALSE(DeleteDC(dc));
    // A real address that was never registered, so the calls have to reject it by lookup without
    // reading through it.
    HDC bogus = reinterpret_cast<HDC>(&dc);
    SIZE size;
    EXPECT_EQ(SetTextColor(bogus, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(bogus, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(bogus, OPAQUE), 0);
    EXPECT_EQ(SetTextAlign(bogus, 0), GDI_ERROR);
    EXPECT_EQ(SetMapMode(bogus, MM_TEXT), 0);
    EXPECT_EQ(SelectObject(bogus, nullptr), nullptr);
    EXPECT_FALSE(GetTextExtentPoint32(bogus, "a", 1, &size));
    EXPECT_FALSE(TextOut(bogus, 0, 0, "a", 1));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&size)));
    EXPECT_FALSE(DeleteObject(nullptr));
}

// Compares text extents from two DCs created with different arguments, since the argument should
// make no difference.
TEST(GdiObjects, MemoryDcsAreCompatibleWithAnyDc)
{
    // The screen's DC comes from the window layer; any handle, or none, gives the same DC.
    int screenStandIn = 0;
    HDC screen = reinterpret_cast<HDC>(&screenStandIn);
    TestFont font("Arial", -16);
    SIZE sizes[2];
    HDC dcs[2] = {CreateCompatibleDC(nullptr), CreateCompatibleDC(screen)};
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(dcs[i], nullptr);
        HGDIOBJ old = SelectObject(dcs[i], font.font);
        ASSERT_TRUE(GetTextExtentPoint32(dcs[i], "Hello", 5, &sizes[i]));
        // Drawing with nothing but the DC's own 1 x 1 bitmap draws nowhere and succeeds.
        EXPECT_TRUE(TextOut(dcs[i], 0, 0, "Hello", 5));
        SelectObject(dcs[i], old);
    }
    EXPECT_GT(sizes[0].cx, 0);
    EXPECT_EQ(sizes[0].cx, sizes[1].cx);
    EXPECT_EQ(sizes[0].cy, sizes[1].cy);
    BITMAPINFO bmi = Header(2, 2);
    HBITMAP bm = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_NE(bm, nullptr);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(dcs[0]));
    EXPECT_TRUE(DeleteDC(dcs[1]));
    EXPECT_FALSE(DeleteDC(screen));
}
