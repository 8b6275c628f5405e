// Image synthesis for textures and 2D surfaces: a float RGBA canvas with gradients, noise,
// anti-aliased shapes, bevels, height-map lighting and text (through the GDI layer), written
// as 24-bit BMP (bottom-up) or 32-bit TGA (top-left origin, bit 5 of the descriptor set).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// 0xAARRGGBB to a colour; Hex(0xFF8040) is opaque (an alpha of 0 in the value means 1).
Rgba Hex(uint32_t argb);
Rgba Mix(const Rgba& a, const Rgba& b, float t);

class Image {
public:
    Image() = default;
    Image(int width, int height, const Rgba& fill = Rgba{0, 0, 0, 1});

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    Rgba& At(int x, int y) { return m_px[(size_t)y * (size_t)m_w + (size_t)x]; }
    const Rgba& At(int x, int y) const { return m_px[(size_t)y * (size_t)m_w + (size_t)x]; }
    // Source-over of colour with the given coverage (0..1) at a pixel; outside is ignored.
    void Blend(int x, int y, const Rgba& c, float coverage);

    void Fill(const Rgba& c);
    // From top to bottom (vertical) or left to right.
    void Gradient(const Rgba& from, const Rgba& to, bool vertical = true);
    void RadialGradient(float cx, float cy, float radius, const Rgba& inner, const Rgba& outer);
    // Multiplies every colour by 1 - amount + amount * noise (0..1).
    void Modulate(const std::vector<float>& noise, float amount);
    // Mixes `over` in where the noise exceeds the threshold (soft over `softness`).
    void Splotch(const std::vector<float>& noise, const Rgba& over, float threshold,
                 float softness);

    // Anti-aliased shapes (4 x 4 samples per pixel), in pixel coordinates.
    void Disc(float cx, float cy, float radius, const Rgba& c);
    void Ring(float cx, float cy, float radius, float width, const Rgba& c);
    void RoundRect(float x0, float y0, float x1, float y1, float radius, const Rgba& c);
    void RoundRectOutline(float x0, float y0, float x1, float y1, float radius, float width,
                          const Rgba& c);
    void Polygon(const std::vector<std::pair<float, float>>& points, const Rgba& c);
    void Line(float x0, float y0, float x1, float y1, float width, const Rgba& c);
    // Light upper-left and dark lower-right edges of `depth` pixels inside the rectangle.
    void Bevel(int x0, int y0, int x1, int y1, int depth, float strength);

    // Text in GBK through the GDI layer: face as the game names it ("Arial" is Liberation
    // Sans), pixel height, left top corner; centred on x when `center`. Returns the width.
    int Text(const std::string& gbk, const char* face, int height, bool bold, int x, int y,
             const Rgba& c, bool center = false);
    int TextWidth(const std::string& gbk, const char* face, int height, bool bold);

    // Rounds every colour channel to `bits` bits (alpha is kept), the rounding errors spread
    // to the neighbours (Floyd-Steinberg): for an image a 16-bit device stores with 4 bits a
    // channel, which then keeps its gradients without steps.
    void Quantise(int bits);
    // Sets every alpha from the pixel's brightness (white opaque, black clear).
    void AlphaFromLuminance();
    // Copies another image in at x, y (source-over).
    void Paste(const Image& src, int x, int y);
    Image Resized(int width, int height) const;  // box filter down, bilinear up

    std::vector<uint8_t> Bmp24() const;
    std::vector<uint8_t> Tga32() const;
    std::vector<uint8_t> Png() const;  // for looking at content

private:
    int m_w = 0, m_h = 0;
    std::vector<Rgba> m_px;
};

// Noise fields of width x height in 0..1, tiling when the cell count divides the size.
std::vector<float> ValueNoise(int width, int height, int cells, int octaves, uint32_t seed);
std::vector<float> PerlinNoise(int width, int height, int cells, int octaves, uint32_t seed);
// Lights a height field (0..1) from a direction: the result is 0..1 shading per pixel.
std::vector<float> LightHeightMap(const std::vector<float>& height, int width, int heightPx,
                                  float strength, float lx, float ly, float lz);

bool IsPowerOfTwo(int n);
// PNG of A8R8G8B8 texels, top row first.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& argb);

} // namespace content
