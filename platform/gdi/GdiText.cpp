// Fonts, text measurement and text output into DIB sections.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/Crt.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiInternal.h"

namespace gdi {
namespace {

// Decoded text ready to measure or draw. The two vectors run in parallel, and width is the sum of
// the advances, kept in 64 bits so that long text or large caller spacing does not overflow.
struct Layout {
    std::vector<uint32_t> chars;
    std::vector<int64_t> advances;
    int64_t width = 0;
};

// Advances of every character: the glyphs' own, or the caller's per-byte spacing.
void LayOut(FontInstance* font, const char* text, size_t count, const INT* dx, Layout* out)
{
    std::vector<uint8_t> lengths;
    // Byte lengths are needed only to walk dx, which has one entry per byte of text and not per
    // character.
    DecodeGbk(text, count, &out->chars, dx ? &lengths : nullptr);
    out->advances.resize(out->chars.size());
    out->width = 0;
    size_t byte = 0;
    for (size_t i = 0; i < out->chars.size(); i++) {
        int64_t advance = 0;
        if (dx) {
            // A two-byte character takes the sum of both entries: 12 and 13 make an advance of 25.
            for (int k = 0; k < lengths[i]; k++)
                advance += dx[byte + k];
            byte += lengths[i];
        } else {
            advance = font->GetGlyph(out->chars[i]).advance;
        }
        out->advances[i] = advance;
        out->width += advance;
    }
}

// Gives null for an unknown DC as well as for a font object without an instance, so callers need a
// single check.
FontInstance* DcFont(DcObject* dc)
{
    return dc && dc->font ? dc->font->font.get() : nullptr;
}

// Half-open rectangle in bitmap coordinates. Intersecting boxes that do not meet gives crossed
// edges, which Empty reports. The 64-bit edges let a position near INT_MAX plus a text width stay
// exact.
struct Box {
    int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
    Box Intersect(const Box& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

// Does no clipping of its own: the box must already lie within the bitmap, or the writes leave its
// memory.
void Fill(BitmapObject* bm, const Box& box, COLORREF color)
{
    if (box.Empty())
        return;
    // COLORREF keeps red in the low byte, while the DIB stores blue first: RGB(1, 2, 3) is written
    // as 3, 2, 1, 0.
    uint8_t b = (uint8_t)(color >> 16), g = (uint8_t)(color >> 8), r = (uint8_t)color;
    for (int64_t y = box.top; y < box.bottom; y++) {
        uint8_t* p = bm->Row((int)y) + box.left * 4;
        for (int64_t x = box.left; x < box.right; x++, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0;
        }
    }
}

// Weighted mean, with 127 added so the division rounds to nearest. Coverage 255 gives exactly fg
// and 0 exactly bg; with fg 255 over bg 0, coverage 128 gives 32767 / 255 = 128.
uint8_t Blend(int fg, int bg, int a)
{
    return (uint8_t)((fg * a + bg * (255 - a) + 127) / 255);
}

// Coverage blends the text colour over what the bitmap holds.
void DrawGlyph(BitmapObject* bm, const Glyph& g, int64_t x0, int64_t y0, const Box& clip,
               COLORREF color)
{
    Box box = Box{x0, y0, x0 + g.width, y0 + g.rows}.Intersect(clip);
    if (box.Empty())
        return;
    int b = (int)((color >> 16) & 0xFF), gr = (int)((color >> 8) & 0xFF), r = (int)(color & 0xFF);
    for (int64_t y = box.top; y < box.bottom; y++) {
        // Starts at the first visible column: a glyph placed at x0 = -3 has box.left = 0 and skips
        // three coverage bytes in every row.
        const uint8_t* cov = &g.coverage[(size_t)(y - y0) * g.width + (size_t)(box.left - x0)];
        uint8_t* p = bm->Row((int)y) + box.left * 4;
        for (int64_t x = box.left; x < box.right; x++, p += 4, cov++) {
            int a = *cov;
            // Uncovered pixels keep all four bytes, the fourth included.
            if (a == 0)
                continue;
            p[0] = Blend(b, p[0], a);
            p[1] = Blend(gr, p[1], a);
            p[2] = Blend(r, p[2], a);
            p[3] = 0;
        }
    }
}

LONG ClampLong(int64_t v)
{
    return (LONG)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// The face name as GDI keeps it: at most LF_FACESIZE - 1 bytes, no half character.
std::string FaceName(const char* face)
{
    if (!face)
        return std::string();
    size_t n = strlen(face), i = 0;
    while (i < n) {
        // A lead byte that ends the name counts as one byte. Sixteen two-byte characters need 32
        // bytes, so the name is cut after fifteen, at 30.
        size_t len = IsGbkLeadByte((unsigned char)face[i]) && i + 1 < n ? 2 : 1;
        if (i + len > LF_FACESIZE - 1)
            break;
        i += len;
    }
    return std::string(face, i);
}

} // namespace
} // namespace gdi

using namespace gdi;

// The unnamed parameters have no effect. Returns null when FontInstance::Create refuses the
// request, and nothing is registered then.
HFONT CreateFont(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face)
{
    FontRequest req;
    req.height = height;
    req.width = width;
    req.weight = weight;
    req.italic = italic != 0;
    req.underline = underline != 0;
    req.strikeOut = strikeOut != 0;
    req.charSet = (int)(charSet & 0xFF);
    req.quality = (int)(quality & 0xFF);
    req.pitchAndFamily = (int)(pitchAndFamily & 0xFF);
    req.face = FaceName(face);
    std::lock_guard<std::mutex> lock(GdiLock());
    std::unique_ptr<FontInstance> inst = FontInstance::Create(req);
    if (!inst)
        return nullptr;
    auto* obj = new FontObject();
    obj->font = std::move(inst);
    return reinterpret_cast<HFONT>(RegisterObject(obj));
}

// Measures with the same LayOut that ExtTextOut draws with, so the extent matches the drawn
// advance. Null text is accepted when count is 0, and a failed call leaves size as it was.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    FontInstance* font = DcFont(FindDc(hdc));
    if (!font || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    Layout layout;
    LayOut(font, text, (size_t)count, nullptr, &layout);
    size->cx = ClampLong(layout.width);
    size->cy = font->Metrics().height;
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    FontInstance* font = DcFont(FindDc(hdc));
    if (!font || !tm)
        return FALSE;
    const FontMetrics& m = font->Metrics();
    const FontRequest& req = font->Request();
    memset(tm, 0, sizeof(*tm));
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    tm->tmWeight = req.weight;
    tm->tmOverhang = m.overhang;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = req.italic ? 0xFF : 0;
    tm->tmUnderlined = req.underline ? 0xFF : 0;
    tm->tmStruckOut = req.strikeOut ? 0xFF : 0;
    int family = req.pitchAndFamily & 0xF0;
    // A caller that named no family gets one derived from the pitch of the font actually found.
    if (family == FF_DONTCARE)
        family = font->IsFixedPitch() ? FF_MODERN : FF_SWISS;
    // In GDI a set TMPF_FIXED_PITCH bit means variable pitch, hence the reversed test.
    tm->tmPitchAndFamily = (BYTE)(family | TMPF_VECTOR | TMPF_TRUETYPE |
                                  (font->IsFixedPitch() ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = font->IsCjk() ? GB2312_CHARSET : ANSI_CHARSET;
    return TRUE;
}

// Lays out the text, turns the alignment into the cell's top left corner, moves the current
// position if asked, then paints background before glyphs.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const INT* dx)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    FontInstance* font = DcFont(dc);
    if (!font || (count > 0 && !text))
        return FALSE;
    Layout layout;
    LayOut(font, text, count, dx, &layout);
    const FontMetrics& m = font->Metrics();

    int64_t ox = x, oy = y;
    // With TA_UPDATECP the x and y arguments are ignored.
    if (dc->textAlign & TA_UPDATECP) {
        ox = dc->pos.x;
        oy = dc->pos.y;
    }
    int64_t left = ox, top = oy;
    // The mask isolates the horizontal bits; TA_LEFT needs no case. With ox = 100 and a width of
    // 49, right alignment starts at 51 and centring at 76.
    switch (dc->textAlign & TA_CENTER) {
    case TA_RIGHT:
        left = ox - layout.width;
        break;
    case TA_CENTER:
        left = ox - layout.width / 2;
        break;
    }
    switch (dc->textAlign & TA_BASELINE) {
    case TA_BOTTOM:
        top = oy - m.height;
        break;
    case TA_BASELINE:
        top = oy - m.ascent;
        break;
    }
    // Done before the bitmap check, so the position advances even on a DC that draws nowhere.
    // Centred text leaves it alone.
    if (dc->textAlign & TA_UPDATECP) {
        if ((dc->textAlign & TA_CENTER) == TA_LEFT)
            dc->pos.x = ClampLong(left + layout.width);
        else if ((dc->textAlign & TA_CENTER) == TA_RIGHT)
            dc->pos.x = ClampLong(left);
    }

    BitmapObject* bm = dc->bitmap;
    if (!bm || !bm->bits)
        return TRUE;
    Box clip{0, 0, bm->width, bm->height};
    Box given{0, 0, 0, 0};
    if (rect)
        given = {rect->left, rect->top, rect->right, rect->bottom};
    // Narrows both the cell background and the glyphs below.
    if (rect && (options & ETO_CLIPPED))
        clip = clip.Intersect(given);
    if (rect && (options & ETO_OPAQUE))
        Fill(bm, given.Intersect(Box{0, 0, bm->width, bm->height}), dc->bkColor);
    // Painted over the rectangle and before any glyph, since glyphs blend with what is already
    // there.
    if (dc->bkMode == OPAQUE)
        Fill(bm, Box{left, top, left + layout.width, top + m.height}.Intersect(clip), dc->bkColor);

    int64_t pen = left, baseline = top + m.ascent;
    for (size_t i = 0; i < layout.chars.size(); i++) {
        const Glyph& g = font->GetGlyph(layout.chars[i]);
        // A glyph without coverage draws nothing but still moves the pen.
        if (!g.coverage.empty())
            DrawGlyph(bm, g, pen + g.left, baseline - g.top, clip, dc->textColor);
        pen += layout.advances[i];
    }
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    // Checked before the cast, which would turn -1 into a huge unsigned count. The lock is left to
    // ExtTextOut, because taking it here as well would deadlock.
    if (count < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, (UINT)count, nullptr);
}
