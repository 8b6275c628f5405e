// A memory DC with a 32-bit DIB selected, and fonts that clean up after themselves.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

// Creates everything in the constructor without asserting; a test calls Ok() to learn whether all
// the steps worked. Copying is disabled because a copy would release the same handles twice.
struct TestDib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    bool topDown = true;

    TestDib(int w, int h, bool topDownRows = true) : width(w), height(h), topDown(topDownRows)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        // A negative height asks for top-down rows.
        bmi.bmiHeader.biHeight = topDown ? -h : h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = (uint8_t*)p;
        oldBitmap = SelectObject(dc, bitmap);
    }
    ~TestDib()
    {
        // The old bitmap goes back first, so that DeleteObject frees the DIB at once instead of
        // postponing it.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    TestDib(const TestDib&) = delete;
    TestDib& operator=(const TestDib&) = delete;

    bool Ok() const { return dc && bitmap && bits && oldBitmap; }
    // Row y as the picture shows it (0 at the top).
    uint8_t* Row(int y) const
    {
        // In a bottom-up DIB of height 5, picture row 0 is memory row 4.
        return bits + (size_t)(topDown ? y : height - 1 - y) * width * 4;
    }
    // B | G << 8 | R << 16 | A << 24: the bytes in memory order.
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = Row(y) + x * 4;
        return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    }
    void Clear(uint8_t byte) { memset(bits, byte, (size_t)width * height * 4); }
    std::vector<uint8_t> Pixels() const
    {
        // Raw memory order, so pictures from a top-down and a bottom-up DIB do not compare equal
        // directly.
        return std::vector<uint8_t>(bits, bits + (size_t)width * height * 4);
    }
    // Pixels that differ from a cleared byte.
    int CountNot(uint32_t value) const
    {
        // Compares whole pixels including the fourth byte, which drawing sets to 0; a pixel
        // painted on an 0xAA background therefore always counts.
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                n += Pixel(x, y) != value;
        return n;
    }
};

struct TestFont {
    HFONT font = nullptr;
    TestFont(const char* face, int height, bool bold = false, bool italic = false,
             DWORD quality = ANTIALIASED_QUALITY)
    {
        font = CreateFont(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                          VARIABLE_PITCH, face);
    }
    // Also runs when creation failed: DeleteObject refuses null without harm.
    ~TestFont() { DeleteObject(font); }
    TestFont(const TestFont&) = delete;
    TestFont& operator=(const TestFont&) = delete;
};

// Selects a font for the scope.
struct Selected {
    HDC dc;
    HGDIOBJ old;
    // Declare it after the DC and the object it uses, so that it is destroyed first and restores
    // the old selection while both still exist.
    Selected(HDC d, HGDIOBJ obj) : dc(d), old(SelectObject(d, obj)) {}
    ~Selected() { SelectObject(dc, old); }
};

inline SIZE Extent(HDC dc, const std::string& s)
{
    // Negative start values make a failed measurement stand out from an empty text, whose width is
    // 0.
    SIZE size = {-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32(dc, s.data(), (int)s.size(), &size));
    return size;
}
