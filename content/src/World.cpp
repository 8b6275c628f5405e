// The level's building (ground, houses), its collision world, the sky faces and the texture
// drawn for a missing one. The houses are listed once and make both the mesh and the ESP.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Geometry.h"
#include "tools/espbuild/EspWorld.h"

namespace content {

namespace {

constexpr float kGroundHalf = 600;
// Wolves fall straight down from aircraft within 150 of the gun post: a quay's water begins
// beyond that reach, so that every wolf lands on the ground.
constexpr float kWolfDropReach = 150;
constexpr float kQuayEdge = kWolfDropReach + 40;

struct House {
    float x, z;           // centre of the floor
    float w, d, h;        // width (x), depth (z), wall height
    float roof;           // roof ridge above the walls (0: flat)
};

// A level's building: the ground and its houses, towers and walls, all boxes with gables.
struct Level {
    const char* base;
    uint32_t ground, wall, roof;
    std::vector<House> houses;
    // A flat strip drawn on the ground: a runway, a quay's water, a parade yard, its texture
    // repeated every tileX by tileZ units.
    float stripX0, stripZ0, stripX1, stripZ1;
    uint32_t strip;
    Image (*stripTexture)(uint32_t colour, uint32_t seed);
    float tileX, tileZ;
    bool windows;  // the houses' walls have windows (the fort's have none)
};

uint32_t Hash3(int x, int y, int z, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ (uint32_t)x * 0x85EBCA6Bu ^ (uint32_t)y * 0xC2B2AE35u ^
                 (uint32_t)z * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

float Unit(uint32_t h)
{
    return (float)(h >> 8) / 16777216.0f;
}

// Asphalt of a 60-unit runway, 120 units of its length: a grain of fine noise and worn
// patches, tyre marks along the middle, the white edge lines and two centre-line dashes.
Image RunwayTexture(uint32_t colour, uint32_t seed)
{
    const int w = 256, h = 512;
    const float px = (float)w / 60;  // texels a unit
    Image img(w, h, Hex(colour));
    img.Modulate(PerlinNoise(w, h, 4, 3, seed), 0.22f);
    img.Modulate(ValueNoise(w, h, 128, 1, seed + 1), 0.18f);
    img.Splotch(PerlinNoise(w, h, 8, 2, seed + 2), Hex(0x545456), 0.6f, 0.2f);
    // Tyre marks: dark streaks either side of the centre line.
    std::vector<float> streaks = ValueNoise(w, h, 2, 3, seed + 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float off = std::fabs((float)x - (float)w / 2) / px;
            float band = std::exp(-(off - 6) * (off - 6) / 10.0f);
            float k = band * 0.35f * streaks[(size_t)y * (size_t)w + (size_t)x];
            Rgba& c = img.At(x, y);
            c = Mix(c, Hex(0x202022), k);
        }
    Rgba paint = Hex(0xE8E8E0);
    for (float side : {2.5f, 57.5f})
        img.Line(side * px, -4, side * px, (float)h + 4, 1.4f * px, paint);
    for (int dash = 0; dash < 2; dash++) {
        float y0 = ((float)dash * 60 + 15) * px, y1 = y0 + 30 * px;
        img.Line((float)w / 2, y0, (float)w / 2, y1, 1.0f * px, paint);
    }
    // Wear lets the asphalt show through the paint.
    img.Splotch(ValueNoise(w, h, 32, 2, seed + 4), Hex(colour), 0.78f, 0.1f);
    return img;
}

// Harbour water, 40 units square: a height field of waves running several ways (whole periods
// across the tile, so it repeats without a seam), lit from the sky, with foam on the crests.
Image WaterTexture(uint32_t colour, uint32_t seed)
{
    const int n = 256;
    struct Wave {
        int kx, ky;
        float amplitude, phase;
    };
    const Wave waves[] = {{3, 1, 0.5f, 0.3f}, {2, -3, 0.35f, 1.7f}, {5, 2, 0.2f, 4.1f},
                          {-1, 6, 0.15f, 2.6f}, {9, -4, 0.08f, 0.9f}};
    std::vector<float> height((size_t)n * (size_t)n);
    std::vector<float> chop = PerlinNoise(n, n, 16, 3, seed);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float v = 0;
            // Sharp crests and wide troughs.
            for (const Wave& wv : waves)
                v += wv.amplitude * std::pow(0.5f + 0.5f * std::sin(6.2831853f *
                                                 ((float)(wv.kx * x + wv.ky * y) / (float)n) +
                                                 wv.phase), 2.5f);
            size_t k = (size_t)y * (size_t)n + (size_t)x;
            height[k] = 0.2f + 0.55f * v + 0.15f * (chop[k] - 0.5f);
        }
    std::vector<float> shade = LightHeightMap(height, n, n, 24, -0.4f, -0.6f, 0.7f);
    Rgba deep = Hex(colour), light = Mix(Hex(colour), Hex(0x9CC8E0), 0.55f);
    Image img(n, n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            size_t k = (size_t)y * (size_t)n + (size_t)x;
            Rgba c = Mix(deep, light, std::clamp((shade[k] - 0.45f) * 1.4f, 0.0f, 1.0f));
            float foam = std::clamp((height[k] - 0.72f) * 6, 0.0f, 0.6f);
            img.At(x, y) = Mix(c, Hex(0xE8F0F4), foam);
        }
    return img;
}

// Packed earth of a parade yard, 30 units square: mottled and trodden, lit so its bumps
// show, with small stones pressed in.
Image EarthTexture(uint32_t colour, uint32_t seed)
{
    const int n = 256;
    Image img(n, n, Hex(colour));
    std::vector<float> bumps = PerlinNoise(n, n, 16, 4, seed);
    img.Modulate(LightHeightMap(bumps, n, n, 5, -0.5f, -0.5f, 0.7f), 0.35f);
    img.Modulate(PerlinNoise(n, n, 4, 3, seed + 1), 0.25f);
    img.Splotch(ValueNoise(n, n, 8, 3, seed + 2), Hex(0x8A7A5E), 0.6f, 0.25f);
    img.Modulate(ValueNoise(n, n, 128, 1, seed + 3), 0.12f);
    for (int i = 0; i < 90; i++) {
        float x = Unit(Hash3(i, 1, 3, seed)) * (float)n, y = Unit(Hash3(i, 2, 3, seed)) * (float)n;
        float r = 0.8f + 1.6f * Unit(Hash3(i, 3, 3, seed));
        float tone = Unit(Hash3(i, 4, 3, seed));
        img.Disc(x, y, r, tone < 0.5f ? Hex(0x5A4E3C) : Hex(0xB8AC94));
    }
    return img;
}

const Level kLevels[] = {
    {"airfield", 0x4E7A34, 0xB8A68A, 0x6A7078,
     {{-150, 160, 60, 40, 18, 12},   // hangars
      {-60, 200, 60, 40, 18, 12},
      {150, 120, 14, 14, 34, 0},     // control tower
      {150, 120, 20, 20, 6, 0},
      {90, -180, 28, 28, 10, 0},
      {-200, -90, 22, 30, 12, 7}},
     -30, -500, 30, 500, 0x4A4A4C, RunwayTexture, 60, 120, true},
    {"harbour", 0xC8B078, 0xE0D6C0, 0xB04A30,
     {{-120, 120, 24, 20, 14, 9},
      {-80, 150, 20, 18, 12, 8},
      {-150, 60, 26, 22, 16, 10},
      {-60, 90, 18, 18, 10, 7},
      {-200, 160, 8, 8, 48, 0},      // lighthouse
      {-40, -160, 40, 20, 12, 0},    // warehouses
      {-100, -180, 40, 20, 12, 0}},
     kQuayEdge, -600, 600, 600, 0x2A5E8A, WaterTexture, 40, 40, true},
    {"fort", 0x8A8474, 0x9A9284, 0x5A5248,
     {{0, 220, 300, 12, 22, 0},      // walls
      {0, -220, 300, 12, 22, 0},
      {-150, 0, 12, 440, 22, 0},
      {150, 0, 12, 440, 22, 0},
      {-150, 220, 30, 30, 36, 10},   // corner towers
      {150, 220, 30, 30, 36, 10},
      {-150, -220, 30, 30, 36, 10},
      {150, -220, 30, 30, 36, 10},
      {60, 120, 50, 30, 16, 10}},    // keep
     -60, -60, 60, 60, 0x7A6A50, EarthTexture, 30, 30, false},
};

// A sky's colours: zenith, horizon, below the horizon, clouds; stars for the night.
struct Sky {
    const char* base;
    uint32_t zenith, horizon, ground, cloud;
    float cloudCover;
    bool stars;
};

const Sky kSkies[] = {
    {"day", 0x2E5FA8, 0xC9DCEB, 0x6A7A5A, 0xF4F6F8, 0.55f, false},
    {"dusk", 0x3A3870, 0xF0A060, 0x4A3A3A, 0xE09080, 0.6f, false},
    {"night", 0x060A1E, 0x202A48, 0x101418, 0x262C40, 0.45f, true},
    {"dawn", 0x5A78B0, 0xF4C4A4, 0x4E5046, 0xF6D2C4, 0.45f, false},
    {"overcast", 0x8A9098, 0xB8BCC0, 0x4E5650, 0x7E838A, 0.72f, false},
};

Image TintedGround(uint32_t colour, uint32_t seed)
{
    Rgba c = Hex(colour);
    Image img(256, 256, c);
    img.Modulate(PerlinNoise(256, 256, 8, 4, seed), 0.3f);
    img.Splotch(ValueNoise(256, 256, 4, 3, seed + 1), Mix(c, Hex(0xFFFFFF), 0.15f), 0.62f, 0.15f);
    return img;
}

// Brick courses of 16 units square (the walls count their texture in units); with windows, a
// framed window of two panes in each, between 5 and 11 units up, and a lintel over it.
Image WallTexture(bool windows)
{
    Image img(128, 128, Hex(0xB8A68A));
    img.Modulate(ValueNoise(128, 128, 16, 3, 21), 0.2f);
    for (int row = 0; row < 8; row++) {
        float y = (float)row * 16;
        img.Line(0, y, 128, y, 1.2f, Rgba{0.35f, 0.3f, 0.25f, 0.6f});
        for (int b = 0; b < 4; b++) {
            float x = (float)b * 32 + (row % 2 ? 16 : 0);
            img.Line(x, y, x, y + 16, 1.2f, Rgba{0.35f, 0.3f, 0.25f, 0.6f});
        }
    }
    if (windows) {
        const float u = 8;  // texels a unit
        float x0 = 5.5f * u, x1 = 10.5f * u, top = (16 - 11) * u, bottom = (16 - 5) * u;
        img.RoundRect(x0 - 5, top - 9, x1 + 5, top - 1, 1, Hex(0x8A7A66));         // lintel
        img.RoundRect(x0 - 3, top - 1, x1 + 3, bottom + 4, 1, Hex(0xE6DED0));       // frame
        img.RoundRect(x0 - 5, bottom + 2, x1 + 5, bottom + 7, 1, Hex(0x9A8A74));    // sill
        Image glass(56, 56);
        glass.Gradient(Hex(0x2A3A4C), Hex(0x4A6480));
        for (int y = 0; y < (int)(bottom - top); y++)
            for (int x = 0; x < (int)(x1 - x0); x++)
                img.At((int)x0 + x, (int)top + y) = glass.At(x % 56, y % 56);
        img.Line((x0 + x1) / 2, top, (x0 + x1) / 2, bottom, 3, Hex(0xE6DED0));
        img.Line(x0, (top + bottom) / 2, x1, (top + bottom) / 2, 3, Hex(0xE6DED0));
    }
    return img;
}

Image RoofTexture()
{
    Image img(128, 128, Hex(0x8C3A2A));
    img.Modulate(ValueNoise(128, 128, 8, 2, 31), 0.25f);
    for (int row = 0; row < 16; row++)
        img.Line(0, (float)row * 8, 128, (float)row * 8, 1.5f, Rgba{0.2f, 0.05f, 0.02f, 0.5f});
    return img;
}

// Value noise over space, 0..1, smooth between the lattice points.
float Noise3(const Y3DVector3& p, uint32_t seed)
{
    int ix = (int)std::floor(p.x), iy = (int)std::floor(p.y), iz = (int)std::floor(p.z);
    auto s = [](float t) { return t * t * (3 - 2 * t); };
    float fx = s(p.x - (float)ix), fy = s(p.y - (float)iy), fz = s(p.z - (float)iz);
    float c[2][2][2];
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int d = 0; d < 2; d++)
                c[a][b][d] = Unit(Hash3(ix + a, iy + b, iz + d, seed));
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx);
    float x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

float Clouds3(const Y3DVector3& d, uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1, scale = 3;
    for (int octave = 0; octave < 5; octave++) {
        sum += amplitude * Noise3(d * scale, seed + (uint32_t)octave);
        weight += amplitude;
        amplitude *= 0.5f;
        scale *= 2;
    }
    return sum / weight;
}

// The stars of a night sky: directions over the upper half of the sphere, evenly spread
// (the height is uniform), most faint and a few bright, some bluish and some warm.
struct Star {
    Y3DVector3 d;
    float bright;
    Rgba colour;
};

std::vector<Star> Stars(uint32_t seed)
{
    const int count = 1500;
    std::vector<Star> stars;
    for (int i = 0; i < count; i++) {
        float y = 0.02f + 0.98f * Unit(Hash3(i, 1, 7, seed));
        float angle = 6.2831853f * Unit(Hash3(i, 2, 7, seed));
        float r = std::sqrt(std::max(0.0f, 1 - y * y));
        float b = Unit(Hash3(i, 3, 7, seed));
        float tint = Unit(Hash3(i, 4, 7, seed));
        Rgba colour = tint < 0.2f ? Hex(0xC8D8FF) : tint > 0.85f ? Hex(0xFFE2B8) : Hex(0xFFFCF0);
        stars.push_back({Y3DVector3(r * std::cos(angle), y, r * std::sin(angle)),
                         0.25f + 0.75f * b * b * b, colour});
    }
    return stars;
}

// Each star lands on the one face it is seen through, on the texels around its point with
// bilinear shares: a point of light one texel across, as sharp as the face's texels allow.
void SplatStars(std::vector<float>& light, std::vector<Rgba>& colour, int n, int face,
                const std::vector<Star>& stars)
{
    Y3DVector3 dir, up;
    CubeFaceAxes(face, &dir, &up);
    Y3DVector3 right = VecCross(up, dir);
    for (const Star& star : stars) {
        float depth = VecDot(star.d, dir);
        if (depth <= 0)
            continue;
        float u = VecDot(star.d, right) / depth, v = VecDot(star.d, up) / depth;
        if (std::fabs(u) > 1 || std::fabs(v) > 1)
            continue;
        float fx = (u + 1) / 2 * (float)n - 0.5f, fy = (1 - v) / 2 * (float)n - 0.5f;
        int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
        float ax = fx - (float)x0, ay = fy - (float)y0;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
                int x = std::clamp(x0 + i, 0, n - 1), y = std::clamp(y0 + j, 0, n - 1);
                float w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                size_t k = (size_t)y * (size_t)n + (size_t)x;
                light[k] += 1.6f * w * star.bright;
                colour[k] = star.colour;
            }
    }
}

// +X, -X, +Y, -Y, +Z, -Z, each texel coloured by the direction it is seen in (the sky box
// turns face i to look along its axis, up as CubeFaceAxes gives), so the faces meet without a
// seam: the colour follows the elevation, clouds and stars lie in space around the eye. A
// dither of half a step keeps the slow gradient near the zenith from showing its 8-bit steps.
Image SkyFace(const Sky& sky, int face, uint32_t seed, const std::vector<Star>& stars)
{
    const int n = sky.stars ? 512 : 256;
    Y3DVector3 dir, up;
    CubeFaceAxes(face, &dir, &up);
    Y3DVector3 right = VecCross(up, dir);
    std::vector<float> light((size_t)n * (size_t)n, 0);
    std::vector<Rgba> starColour(light.size());
    if (sky.stars)
        SplatStars(light, starColour, n, face, stars);
    Image img(n, n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = ((float)x + 0.5f) / (float)n * 2 - 1;
            float v = 1 - ((float)y + 0.5f) / (float)n * 2;
            Y3DVector3 d = VecNormalize(right * u + up * v + dir);
            float e = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 57.29578f;  // elevation
            Rgba c;
            if (e < 0)
                c = Mix(Hex(sky.horizon), Hex(sky.ground), std::min(1.0f, -e / 8));
            else
                c = Mix(Hex(sky.horizon), Hex(sky.zenith), std::pow(e / 90, 0.5f));
            if (e > 2) {
                float rise = std::min(1.0f, (e - 2) / 10);
                float cl = Clouds3(d, seed) - (1 - sky.cloudCover);
                float amount = std::clamp(cl * 4, 0.0f, 0.8f) * rise;
                size_t k = (size_t)y * (size_t)n + (size_t)x;
                if (light[k] > 0)
                    c = Mix(c, starColour[k],
                            std::min(1.0f, light[k]) * rise * (1 - amount / 0.8f));
                c = Mix(c, Hex(sky.cloud), amount);
            }
            float dither = (Unit(Hash3(x, y, face, seed + 5)) - 0.5f) / 255.0f;
            c.r += dither;
            c.g += dither;
            c.b += dither;
            img.At(x, y) = c;
        }
    return img;
}

Image MissingTexture()
{
    Image img(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            img.At(x, y) = ((x / 8 + y / 8) % 2) ? Hex(0xFF00FF) : Hex(0x101010);
    return img;
}

// The walls of a house with texture coordinates in units of 16 along each side and up from
// the ground, so that the courses and windows keep their size on any wall.
Geometry HouseWalls(const House& h)
{
    Geometry box = Box(Y3DVector3(h.x - h.w / 2, 0, h.z - h.d / 2),
                       Y3DVector3(h.x + h.w / 2, h.h, h.z + h.d / 2));
    Geometry g;
    for (std::array<Corner, 3> t : box.Triangles()) {
        Y3DVector3 n = VecCross(t[1].P - t[0].P, t[2].P - t[0].P);
        for (Corner& c : t) {
            bool alongX = std::fabs(n.z) >= std::fabs(n.x);
            c.U = (alongX ? c.P.x : c.P.z) / 16;
            c.V = std::fabs(n.y) > std::fabs(n.x) + std::fabs(n.z) ? c.P.z / 16 : 1 - c.P.y / 16;
        }
        g.Tri(t[0], t[1], t[2]);
    }
    return g;
}

// A gable along z: a triangle outline in x-y swept over the house's depth.
Geometry HouseRoof(const House& h)
{
    float over = 1.0f;
    Geometry g = Extrude({{-h.w / 2 - over, 0}, {h.w / 2 + over, 0}, {0, h.roof}},
                         -h.d / 2 - over, h.d / 2 + over);
    g.Transform(Translation(Y3DVector3(h.x, h.h, h.z)));
    return g;
}

std::string EspText(const Level& level)
{
    std::string text = "cell 64\nblock 2048\n";
    text += Format("ground 0 %g %g %g %g\n", -kGroundHalf, -kGroundHalf, kGroundHalf,
                   kGroundHalf);
    for (const House& h : level.houses)
        text += Format("box %g %g %g %g %g %g\n", h.x - h.w / 2, 0.0, h.z - h.d / 2,
                       h.x + h.w / 2, h.h + h.roof, h.z + h.d / 2);
    return text;
}

// The strip a little over the ground, its texture coordinates counting tiles.
Geometry StripGeometry(const Level& level)
{
    const int nx = 4, nz = 8;
    Geometry g;
    auto at = [&](int i, int j) {
        float x = level.stripX0 + (level.stripX1 - level.stripX0) * (float)i / (float)nx;
        float z = level.stripZ0 + (level.stripZ1 - level.stripZ0) * (float)j / (float)nz;
        return Corner{Y3DVector3(x, 0.15f, z), (x - level.stripX0) / level.tileX,
                      (z - level.stripZ0) / level.tileZ};
    };
    for (int i = 0; i < nx; i++)
        for (int j = 0; j < nz; j++)
            g.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    return g;
}

MeshData Painted(const Geometry& g, const std::string& name, const std::string& texture,
                 uint32_t tint, float uvScale = 1)
{
    MeshData m = g.ToMesh(name, 0, uvScale);
    m.Texture = texture;
    m.Material.Name = name;
    Rgba c = Hex(tint);
    float col[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; i++) {
        m.Material.Diffuse[i] = col[i];
        m.Material.Ambient[i] = col[i] * 0.6f;
    }
    return m;
}

void BuildLevel(ContentOutput& out, const Level& level, uint32_t seed)
{
    const std::string base = level.base;
    FrameData root;
    root.Name = base;
    root.Transforms = Still(1);

    Geometry ground = Grid(-kGroundHalf, -kGroundHalf, kGroundHalf, kGroundHalf, 24, 24,
                           nullptr);
    root.Meshes.push_back(Painted(ground, "ground", base + "_ground.bmp", 0xFFFFFF, 24));
    root.Meshes.push_back(Painted(StripGeometry(level), "strip", base + "_strip.bmp", 0xFFFFFF));

    Geometry walls, roofs;
    for (const House& h : level.houses) {
        walls.Merge(HouseWalls(h));
        if (h.roof > 0)
            roofs.Merge(HouseRoof(h));
    }
    root.Meshes.push_back(Painted(walls, "walls", level.windows ? "wall_windows.bmp" : "wall.bmp",
                                  level.wall));
    root.Meshes.push_back(Painted(roofs, "roofs", "roof.bmp", level.roof));

    std::string error;
    const std::string key = "Models\\Scenes\\" + base;
    if (!CheckFrame(root, &error))
        out.Error(key + ".mox: " + error);
    out.AddText(key + ".mox", WriteFrameText(root));
    AddImage(out, "Models\\Scenes\\Textures\\" + base + "_ground.bmp",
             TintedGround(level.ground, seed));
    AddImage(out, "Models\\Scenes\\Textures\\" + base + "_strip.bmp",
             level.stripTexture(level.strip, seed + 5));

    std::vector<uint8_t> esp;
    if (!EspBuildFromText(EspText(level), &esp, &error))
        out.Error(key + ".esp: " + error);
    else
        out.Add(key + ".esp", esp);
}

} // namespace

void BuildWorld(ContentOutput& out)
{
    uint32_t seed = 11;
    for (const Level& level : kLevels)
        BuildLevel(out, level, seed += 10);
    AddImage(out, "Models\\Scenes\\Textures\\wall.bmp", WallTexture(false));
    AddImage(out, "Models\\Scenes\\Textures\\wall_windows.bmp", WallTexture(true));
    AddImage(out, "Models\\Scenes\\Textures\\roof.bmp", RoofTexture());
    // One seed for the six faces of a sky: its clouds and stars run on across the edges.
    for (const Sky& sky : kSkies) {
        seed += 10;
        std::vector<Star> stars = sky.stars ? Stars(seed) : std::vector<Star>();
        for (int face = 0; face < 6; face++)
            AddImage(out, Format("Textures\\Sky\\%s%02d.bmp", sky.base, face),
                     SkyFace(sky, face, seed, stars));
    }
    AddImage(out, "Textures\\MissingTex.bmp", MissingTexture());
}

} // namespace content
