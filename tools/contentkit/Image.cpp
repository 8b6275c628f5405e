/*
 * Paints images in floating-point colour and writes them out as BMP or TGA bytes. Shapes, lines,
 * text and pasted images all reach the pixels through Blend, which clips to the image and weighs
 * the colour by how much of the pixel is covered; gradients, noise effects and quantising write
 * the pixels directly. Alpha is kept apart from the colours, not multiplied in. The noise
 * functions return plain arrays of values from 0 to 1, which repeat seamlessly and can be applied
 * to an image of the same size or lit as a height map.
 */
#include "tools/contentkit/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "tools/contentkit/LittleEndian.h"

namespace content {

namespace {

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

uint8_t Byte(float v)
{
    // Rounds to the nearest step, so 0.5 becomes 128; the clamp keeps the cast from wrapping.
    return (uint8_t)std::lround(Clamp01(v) * 255.0f);
}

// Coverage of a pixel by an inside test, 4 x 4 samples.
template <typename Inside>
float Coverage(int x, int y, const Inside& inside)
{
    // Samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in both directions, so edges get
    // 16 steps of smoothing.
    int n = 0;
    for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++)
            if (inside((float)x + ((float)sx + 0.5f) / 4.0f, (float)y + ((float)sy + 0.5f) / 4.0f))
                n++;
    return (float)n / 16.0f;
}

// Signed distance to the edge of a rounded rectangle, negative inside. It measures from an inner
// rectangle shrunk by r and then takes r off again, which rounds the corners. For a square from 0
// to 10 with r = 2, the centre gives -5 and the corner (10, 10) gives about 0.83, so it lies
// outside.
float RoundRectDistance(float px, float py, float x0, float y0, float x1, float y1, float r)
{
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
    float dx = std::fabs(px - cx) - hx, dy = std::fabs(py - cy) - hy;
    float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - r;
}

// Mixes the coordinates with wrapping unsigned arithmetic. The same input gives the same value, so
// noise is repeatable for a seed.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Smooth(float t)
{
    // Rises from 0 to 1 with no slope at either end, so neighbouring noise cells join without
    // visible creases.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Blends random values placed at the four surrounding grid points.
float ValueAt(float x, float y, int cells, uint32_t seed)
{
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = Smooth(x - (float)x0), fy = Smooth(y - (float)y0);
    auto v = [&](int i, int j) {
        // The double remainder also wraps negative indices: with 4 cells, -1 becomes 3 and 4
        // becomes 0. This is what makes the noise tile.
        uint32_t a = (uint32_t)(((i % cells) + cells) % cells);
        uint32_t b = (uint32_t)(((j % cells) + cells) % cells);
        return (float)(Hash(a, b, seed) & 0xFFFF) / 65535.0f;
    };
    float top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx;
    float bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Each grid point holds a random direction instead of a value, and contributes the dot product of
// that direction with the offset to the sample. The noise is therefore 0 before scaling at the
// grid points themselves and varies between them.
float PerlinAt(float x, float y, int cells, uint32_t seed)
{
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - (float)x0, fy = y - (float)y0;
    auto grad = [&](int i, int j, float dx, float dy) {
        uint32_t a = (uint32_t)(((i % cells) + cells) % cells);
        uint32_t b = (uint32_t)(((j % cells) + cells) % cells);
        // Divides by 65536, not 65535, so a full turn, which would repeat angle 0, is not reached.
        float angle = (float)(Hash(a, b, seed) & 0xFFFF) / 65536.0f * 6.2831853f;
        return std::cos(angle) * dx + std::sin(angle) * dy;
    };
    float u = Smooth(fx), v = Smooth(fy);
    float n00 = grad(x0, y0, fx, fy), n10 = grad(x0 + 1, y0, fx - 1, fy);
    float n01 = grad(x0, y0 + 1, fx, fy - 1), n11 = grad(x0 + 1, y0 + 1, fx - 1, fy - 1);
    float top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
    // With unit directions the blend stays within about -0.7071 to 0.7071; scaling and shifting
    // brings that to 0 to 1, with 0.5 as the middle.
    return (top + (bottom - top) * v) * 0.7071f + 0.5f;
}

// Adds layers of noise f, each with twice the cells and half the weight of the one before, then
// divides by the sum of weights. With 4 cells and 3 octaves the grids are 4, 8 and 16 cells,
// weighted 1, 0.5 and 0.25 out of 1.75. Each layer passes its own cell count as the period, so the
// sum still tiles.
template <typename F>
std::vector<float> Octaves(int width, int height, int cells, int octaves, uint32_t seed, F f)
{
    std::vector<float> out((size_t)width * (size_t)height, 0);
    float total = 0;
    for (int o = 0, c = std::max(cells, 1); o < std::max(octaves, 1); o++, c *= 2) {
        float weight = 1.0f / (float)(1 << o);
        total += weight;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                out[(size_t)y * (size_t)width + (size_t)x] +=
                    weight * f((float)x * (float)c / (float)width,
                               (float)y * (float)c / (float)height, c, seed + (uint32_t)o * 7919u);
    }
    for (float& v : out)
        v = Clamp01(v / total);
    return out;
}

// A memory DC with a top-down 32-bit DIB and a font selected.
struct TextDib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    uint8_t* bits = nullptr;
    int w, h;
    TextDib(int width, int height, const char* face, int px, bool bold) : w(width), h(height)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        // A negative height makes the first row in memory the top one, as Text expects when it
        // reads the bits.
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = (uint8_t*)p;
        // bits stays null when the bitmap could not be made; Text checks for that before drawing.
        // The black background and white text let a pixel's brightness be read as glyph coverage.
        if (bits)
            memset(bits, 0, (size_t)w * (size_t)h * 4);
        oldBitmap = SelectObject(dc, bitmap);
        // A negative height asks GDI for the character height, not the height of the whole cell.
        font = CreateFont(-px, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                          DEFAULT_PITCH, face);
        oldFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
    }
    ~TextDib()
    {
        // The old objects go back first, because GDI objects must not be deleted while selected
        // into a DC.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

} // namespace

// An alpha byte of 0 means opaque, so colours can be written as plain RGB: 0xFF0000 is solid red.
// Full transparency cannot be expressed this way.
Rgba Hex(uint32_t argb)
{
    uint32_t a = argb >> 24;
    return Rgba{(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                (float)(argb & 0xFF) / 255.0f, a ? (float)a / 255.0f : 1.0f};
}

// t is not clamped here; values outside 0 to 1 extrapolate, so callers clamp where needed.
Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t};
}

Image::Image(int width, int height, const Rgba& fill)
    : m_w(width), m_h(height), m_px((size_t)width * (size_t)height, fill)
{
}

void Image::Blend(int x, int y, const Rgba& c, float coverage)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || coverage <= 0)
        return;
    Rgba& d = At(x, y);
    float sa = Clamp01(c.a * coverage);
    float oa = sa + d.a * (1 - sa);
    if (oa <= 0) {
        d = Rgba{0, 0, 0, 0};
        return;
    }
    // Dividing by the resulting alpha undoes the weighting, since colours are stored unmultiplied.
    // Over a fully transparent pixel the result is exactly c's colour, with no dark fringe.
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    d.a = oa;
}

void Image::Fill(const Rgba& c)
{
    std::fill(m_px.begin(), m_px.end(), c);
}

void Image::Gradient(const Rgba& from, const Rgba& to, bool vertical)
{
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) {
            // Dividing by size - 1 makes the last row or column reach the end colour exactly; an
            // image one pixel across takes the start colour.
            float t = vertical ? (m_h > 1 ? (float)y / (float)(m_h - 1) : 0)
                               : (m_w > 1 ? (float)x / (float)(m_w - 1) : 0);
            At(x, y) = Mix(from, to, t);
        }
}

void Image::RadialGradient(float cx, float cy, float radius, const Rgba& inner,
                           const Rgba& outer)
{
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) {
            // Measured at the pixel's centre. Beyond the radius the outer colour continues, and
            // old pixels are replaced, not blended.
            float d = std::hypot((float)x + 0.5f - cx, (float)y + 0.5f - cy) / radius;
            At(x, y) = Mix(inner, outer, Clamp01(d));
        }
}

void Image::Modulate(const std::vector<float>& noise, float amount)
{
    for (size_t i = 0; i < m_px.size() && i < noise.size(); i++) {
        // Noise can only darken: 1 leaves the pixel alone and 0 scales it by 1 - amount. With
        // amount 0.4, noise 0.5 gives a factor of 0.8. Alpha is untouched.
        float f = 1 - amount + amount * noise[i];
        m_px[i].r = Clamp01(m_px[i].r * f);
        m_px[i].g = Clamp01(m_px[i].g * f);
        m_px[i].b = Clamp01(m_px[i].b * f);
    }
}

void Image::Splotch(const std::vector<float>& noise, const Rgba& over, float threshold,
                    float softness)
{
    for (size_t i = 0; i < m_px.size() && i < noise.size(); i++) {
        // The ramp starts at threshold and is full at threshold + softness: with 0.5 and 0.2,
        // noise 0.6 mixes half of over in. The lower bound on softness avoids dividing by 0 and
        // gives a hard edge.
        float t = Clamp01((noise[i] - threshold) / std::max(softness, 1e-4f));
        float a = m_px[i].a;
        m_px[i] = Mix(m_px[i], over, t);
        // Only the colour is mixed; the pixel's own alpha is put back.
        m_px[i].a = a;
    }
}

void Image::Disc(float cx, float cy, float radius, const Rgba& c)
{
    // The box has a pixel to spare on each side so that partly covered edge pixels are not missed;
    // coverage decides the rest.
    int x0 = std::max(0, (int)(cx - radius) - 1), x1 = std::min(m_w - 1, (int)(cx + radius) + 1);
    int y0 = std::max(0, (int)(cy - radius) - 1), y1 = std::min(m_h - 1, (int)(cy + radius) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            Blend(x, y, c, Coverage(x, y, [&](float px, float py) {
                      return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
                  }));
}

void Image::Ring(float cx, float cy, float radius, float width, const Rgba& c)
{
    // The stroke is centred on the radius: radius 10 and width 4 cover distances 8 to 12.
    float outer = radius + width * 0.5f, inner = radius - width * 0.5f;
    int x0 = std::max(0, (int)(cx - outer) - 1), x1 = std::min(m_w - 1, (int)(cx + outer) + 1);
    int y0 = std::max(0, (int)(cy - outer) - 1), y1 = std::min(m_h - 1, (int)(cy + outer) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            Blend(x, y, c, Coverage(x, y, [&](float px, float py) {
                      float d = std::hypot(px - cx, py - cy);
                      return d <= outer && d >= inner;
                  }));
}

void Image::RoundRect(float x0, float y0, float x1, float y1, float radius, const Rgba& c)
{
    for (int y = std::max(0, (int)y0); y <= std::min(m_h - 1, (int)y1); y++)
        for (int x = std::max(0, (int)x0); x <= std::min(m_w - 1, (int)x1); x++)
            Blend(x, y, c, Coverage(x, y, [&](float px, float py) {
                      return RoundRectDistance(px, py, x0, y0, x1, y1, radius) <= 0;
                  }));
}

void Image::RoundRectOutline(float x0, float y0, float x1, float y1, float radius, float width,
                             const Rgba& c)
{
    for (int y = std::max(0, (int)y0); y <= std::min(m_h - 1, (int)y1); y++)
        for (int x = std::max(0, (int)x0); x <= std::min(m_w - 1, (int)x1); x++)
            Blend(x, y, c, Coverage(x, y, [&](float px, float py) {
                      float d = RoundRectDistance(px, py, x0, y0, x1, y1, radius);
                      // The stroke lies wholly inside the rectangle's edge, unlike Ring, whose
                      // stroke straddles the radius.
                      return d <= 0 && d >= -width;
                  }));
}

// Fills by the even-odd rule, so winding does not matter and areas that overlap twice become
// holes. Fewer than three points draw nothing.
void Image::Polygon(const std::vector<std::pair<float, float>>& pts, const Rgba& c)
{
    if (pts.size() < 3)
        return;
    float minX = pts[0].first, maxX = minX, minY = pts[0].second, maxY = minY;
    for (const auto& p : pts) {
        minX = std::min(minX, p.first);
        maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    auto inside = [&](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const auto &a = pts[i], &b = pts[j];
            // Counts the edges crossed to the right of the sample. The strict test on one side
            // only makes a corner shared by two edges count once, and it skips horizontal edges,
            // so the division is never by 0.
            if ((a.second > py) != (b.second > py) &&
                px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first)
                in = !in;
        }
        return in;
    };
    for (int y = std::max(0, (int)minY); y <= std::min(m_h - 1, (int)maxY); y++)
        for (int x = std::max(0, (int)minX); x <= std::min(m_w - 1, (int)maxX); x++)
            Blend(x, y, c, Coverage(x, y, inside));
}

void Image::Line(float x0, float y0, float x1, float y1, float width, const Rgba& c)
{
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    float r = width * 0.5f;
    int bx0 = std::max(0, (int)(std::min(x0, x1) - r) - 1);
    int bx1 = std::min(m_w - 1, (int)(std::max(x0, x1) + r) + 1);
    int by0 = std::max(0, (int)(std::min(y0, y1) - r) - 1);
    int by1 = std::min(m_h - 1, (int)(std::max(y0, y1) + r) + 1);
    for (int y = by0; y <= by1; y++)
        for (int x = bx0; x <= bx1; x++)
            Blend(x, y, c, Coverage(x, y, [&](float px, float py) {
                      // Finds the nearest point of the segment; the clamp to its ends gives round
                      // caps. A line of length 0 becomes a disc.
                      float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
                      t = Clamp01(t);
                      float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
                      return ex * ex + ey * ey <= r * r;
                  }));
}

// Here x1 and y1 are exclusive. Lightens the rim along the top and left and darkens it along the
// bottom and right, fading inwards: with depth 4 the rings get 1, 0.75, 0.5 and 0.25 of strength.
// A depth of 0 or less draws nothing.
void Image::Bevel(int x0, int y0, int x1, int y1, int depth, float strength)
{
    for (int y = std::max(0, y0); y < std::min(m_h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(m_w, x1); x++) {
            int dl = x - x0, dt = y - y0, dr = x1 - 1 - x, db = y1 - 1 - y;
            int d = std::min(std::min(dl, dt), std::min(dr, db));
            if (d >= depth)
                continue;
            // Ties go to the light side, so the two corners where light meets dark are split along
            // the diagonal.
            bool light = std::min(dl, dt) <= std::min(dr, db);
            float f = strength * (1 - (float)d / (float)depth);
            Blend(x, y, light ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1}, f);
        }
}

int Image::TextWidth(const std::string& gbk, const char* face, int height, bool bold)
{
    // The bitmap is only a placeholder; measuring needs just a DC with the font selected. The
    // length passed on is in bytes, not characters.
    TextDib dib(4, 4, face, height, bold);
    SIZE size{0, 0};
    GetTextExtentPoint32(dib.dc, gbk.data(), (int)gbk.size(), &size);
    return size.cx;
}

// Draws the text into a bitmap of its own, then blends c through it. y is the top in both modes;
// center only moves the text horizontally about x. Returns the text's width, or 0 when the bitmap
// could not be made.
int Image::Text(const std::string& gbk, const char* face, int height, bool bold, int x, int y,
                const Rgba& c, bool center)
{
    int width = TextWidth(gbk, face, height, bold);
    // The margin leaves room for glyphs that reach past their measured box. For height 16 the text
    // starts at (8, 4) in the bitmap, and left and top take those same offsets off again.
    int boxW = width + height, boxH = height * 2;
    TextDib dib(boxW, boxH, face, height, bold);
    if (!dib.bits)
        return 0;
    int pad = height / 2;
    TextOut(dib.dc, pad, pad / 2, gbk.data(), (int)gbk.size());
    // GDI may queue drawing calls; the flush makes sure the text is in memory before the bits are
    // read directly.
    GdiFlush();
    int left = (center ? x - width / 2 : x) - pad, top = y - pad / 2;
    for (int j = 0; j < boxH; j++)
        for (int i = 0; i < boxW; i++) {
            const uint8_t* p = dib.bits + ((size_t)j * (size_t)boxW + (size_t)i) * 4;
            float cover = (float)std::max(p[0], std::max(p[1], p[2])) / 255.0f;
            Blend(left + i, top + j, c, cover);
        }
    return width;
}

// Reduces each colour channel to the given number of bits, clamped to 1 to 8, and spreads the
// rounding error over pixels not yet visited (Floyd-Steinberg), so gradients dither instead of
// banding. With 4 bits the channels take multiples of 1/15. Alpha is unchanged.
void Image::Quantise(int bits)
{
    const float levels = (float)((1 << std::clamp(bits, 1, 8)) - 1);
    std::vector<Rgba> err((size_t)m_w * 2);  // this row and the next
    for (int y = 0; y < m_h; y++) {
        // The two rows trade places on each line: what was filled as next is read as cur.
        Rgba* cur = &err[(size_t)(y % 2) * (size_t)m_w];
        Rgba* next = &err[(size_t)((y + 1) % 2) * (size_t)m_w];
        // The row still holds errors used up by the previous line, so it must be cleared before
        // new ones are added.
        std::fill(next, next + m_w, Rgba{0, 0, 0, 0});
        for (int x = 0; x < m_w; x++) {
            Rgba& p = At(x, y);
            float* ch[3] = {&p.r, &p.g, &p.b};
            float* ce[3] = {&cur[x].r, &cur[x].g, &cur[x].b};
            for (int k = 0; k < 3; k++) {
                float want = Clamp01(*ch[k] + *ce[k]);
                float got = std::round(want * levels) / levels;
                float e = want - got;
                *ch[k] = got;
                auto spread = [&](Rgba* row, int i, float share) {
                    // Error pushed past the left or right border is dropped.
                    if (i < 0 || i >= m_w)
                        return;
                    float* t[3] = {&row[i].r, &row[i].g, &row[i].b};
                    *t[k] += e * share;
                };
                spread(cur, x + 1, 7.0f / 16);
                spread(next, x - 1, 3.0f / 16);
                spread(next, x, 5.0f / 16);
                spread(next, x + 1, 1.0f / 16);
            }
        }
    }
}

// Black becomes fully transparent and white opaque. The colours themselves stay as they are.
void Image::AlphaFromLuminance()
{
    for (Rgba& p : m_px)
        p.a = Clamp01(0.299f * p.r + 0.587f * p.g + 0.114f * p.b);
}

void Image::Paste(const Image& src, int x, int y)
{
    for (int j = 0; j < src.m_h; j++)
        for (int i = 0; i < src.m_w; i++)
            Blend(x + i, y + j, src.At(i, j), 1);
}

// Averages the source pixels under each target pixel. Pixels covered only in part count in full:
// shrinking 3 columns to 2 averages columns 0 and 1, then 1 and 2. When enlarging, at least one
// pixel is taken, which repeats source pixels without blending.
Image Image::Resized(int width, int height) const
{
    Image out(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float sx0 = (float)x * (float)m_w / (float)width;
            float sx1 = (float)(x + 1) * (float)m_w / (float)width;
            float sy0 = (float)y * (float)m_h / (float)height;
            float sy1 = (float)(y + 1) * (float)m_h / (float)height;
            Rgba sum{0, 0, 0, 0};
            int n = 0;
            for (int sy = (int)sy0; sy < std::max((int)sy0 + 1, (int)std::ceil(sy1)); sy++)
                for (int sx = (int)sx0; sx < std::max((int)sx0 + 1, (int)std::ceil(sx1)); sx++) {
                    const Rgba& p = At(std::min(sx, m_w - 1), std::min(sy, m_h - 1));
                    sum.r += p.r;
                    sum.g += p.g;
                    sum.b += p.b;
                    sum.a += p.a;
                    n++;
                }
            out.At(x, y) = Rgba{sum.r / (float)n, sum.g / (float)n, sum.b / (float)n,
                                sum.a / (float)n};
        }
    return out;
}

std::vector<uint8_t> Image::Bmp24() const
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    uint32_t stride = ((uint32_t)m_w * 3 + 3) & ~3u;
    uint32_t dataSize = stride * (uint32_t)m_h;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The pixels begin after 54 bytes, a 14-byte file header and a 40-byte info header.
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, (uint32_t)m_w);
    Put32(out, (uint32_t)m_h);  // positive: bottom-up rows
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    // Rows go out from the last to the first to match the positive height, with the channels in
    // blue, green, red order. Alpha is not written.
    for (int y = m_h - 1; y >= 0; y--) {
        size_t start = out.size();
        for (int x = 0; x < m_w; x++) {
            const Rgba& p = At(x, y);
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
        }
        while (out.size() - start < stride)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Image::Tga32() const
{
    // The third byte, 2, selects uncompressed true colour. With the size, depth and descriptor
    // that follow, the header is 18 bytes long; rows need no padding.
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, (uint32_t)m_w);
    Put16(out, (uint32_t)m_h);
    out.push_back(32);
    out.push_back(0x28);  // 8 alpha bits, top-left origin
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) {
            const Rgba& p = At(x, y);
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
            out.push_back(Byte(p.a));
        }
    return out;
}

std::vector<float> ValueNoise(int width, int height, int cells, int octaves, uint32_t seed)
{
    return Octaves(width, height, cells, octaves, seed, ValueAt);
}

std::vector<float> PerlinNoise(int width, int height, int cells, int octaves, uint32_t seed)
{
    return Octaves(width, height, cells, octaves, seed, PerlinAt);
}

// Treats h as a surface, takes its slope from the neighbours on either side and returns the
// diffuse light on it, 0 where it faces away. Borders wrap, so tiling noise gives a tiling result.
// h must hold width * height values and the light direction must not be zero.
std::vector<float> LightHeightMap(const std::vector<float>& h, int width, int height,
                                  float strength, float lx, float ly, float lz)
{
    std::vector<float> out(h.size(), 0);
    float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll;
    ly /= ll;
    lz /= ll;
    auto at = [&](int x, int y) {
        x = (x % width + width) % width;
        y = (y % height + height) % height;
        return h[(size_t)y * (size_t)width + (size_t)x];
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Points away from the rise: with 0.2 on the left and 0.6 on the right, nx is -0.4 *
            // strength, so light from the left (negative lx) brightens the slope.
            float nx = (at(x - 1, y) - at(x + 1, y)) * strength;
            float ny = (at(x, y - 1) - at(x, y + 1)) * strength;
            float nl = std::sqrt(nx * nx + ny * ny + 1);
            out[(size_t)y * (size_t)width + (size_t)x] =
                Clamp01((nx * lx + ny * ly + lz) / nl);
        }
    return out;
}

bool IsPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, leaving 0 only if there was just one: 64 gives 0, 96
    // gives 64. Zero and negative numbers are ruled out first.
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace content
