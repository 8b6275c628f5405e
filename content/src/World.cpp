// The level's building (ground, houses), its collision world, the sky faces and the texture
// drawn for a missing one. The houses are listed once and make both the mesh and the ESP.
#include <algorithm>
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
    // A flat strip drawn on the ground: a runway, a quay's water, a parade yard.
    float stripX0, stripZ0, stripX1, stripZ1;
    uint32_t strip;
};

const Level kLevels[] = {
    {"airfield", 0x4E7A34, 0xB8A68A, 0x6A7078,
     {{-150, 160, 60, 40, 18, 12},   // hangars
      {-60, 200, 60, 40, 18, 12},
      {150, 120, 14, 14, 34, 0},     // control tower
      {150, 120, 20, 20, 6, 0},
      {90, -180, 28, 28, 10, 0},
      {-200, -90, 22, 30, 12, 7}},
     -30, -500, 30, 500, 0x4A4A4C},
    {"harbour", 0xC8B078, 0xE0D6C0, 0xB04A30,
     {{-120, 120, 24, 20, 14, 9},
      {-80, 150, 20, 18, 12, 8},
      {-150, 60, 26, 22, 16, 10},
      {-60, 90, 18, 18, 10, 7},
      {-200, 160, 8, 8, 48, 0},      // lighthouse
      {-40, -160, 40, 20, 12, 0},    // warehouses
      {-100, -180, 40, 20, 12, 0}},
     kQuayEdge, -600, 600, 600, 0x2A5E8A},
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
     -60, -60, 60, 60, 0x7A6A50},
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
};

Image TintedGround(uint32_t colour, uint32_t seed)
{
    Rgba c = Hex(colour);
    Image img(256, 256, c);
    img.Modulate(PerlinNoise(256, 256, 8, 4, seed), 0.3f);
    img.Splotch(ValueNoise(256, 256, 4, 3, seed + 1), Mix(c, Hex(0xFFFFFF), 0.15f), 0.62f, 0.15f);
    return img;
}

Image WallTexture()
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

// Brightness of the stars around a view direction: a few lattice cells of space hold a star
// each, at a point of the cell seen from the centre.
float Starlight(const Y3DVector3& d, uint32_t seed)
{
    const float cells = 40, density = 0.06f, spread = 0.0045f;
    Y3DVector3 p = d * cells;
    int ix = (int)std::floor(p.x), iy = (int)std::floor(p.y), iz = (int)std::floor(p.z);
    float light = 0;
    for (int a = -1; a <= 1; a++)
        for (int b = -1; b <= 1; b++)
            for (int c = -1; c <= 1; c++) {
                uint32_t h = Hash3(ix + a, iy + b, iz + c, seed);
                if (Unit(h) >= density)
                    continue;
                Y3DVector3 star((float)(ix + a) + Unit(Hash3((int)h, 1, 0, seed)),
                                (float)(iy + b) + Unit(Hash3((int)h, 2, 0, seed)),
                                (float)(iz + c) + Unit(Hash3((int)h, 3, 0, seed)));
                float r = VecMagnitude(star);
                if (r < cells * 0.8f || r > cells * 1.2f)
                    continue;
                Y3DVector3 off = star * (1 / r) - d;
                float dist2 = VecDot(off, off);
                float bright = 0.35f + 0.65f * Unit(Hash3((int)h, 4, 0, seed));
                light += bright * std::exp(-dist2 / (spread * spread));
            }
    return std::min(1.0f, light);
}

// +X, -X, +Y, -Y, +Z, -Z, each texel coloured by the direction it is seen in (the sky box
// turns face i to look along its axis, up as CubeFaceAxes gives), so the faces meet without a
// seam: the colour follows the elevation, clouds and stars lie in space around the eye.
Image SkyFace(const Sky& sky, int face, uint32_t seed)
{
    const int n = 256;
    Y3DVector3 dir, up;
    CubeFaceAxes(face, &dir, &up);
    Y3DVector3 right = VecCross(up, dir);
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
                if (sky.stars)
                    c = Mix(c, Hex(0xFFFCF0), Starlight(d, seed) * rise * (1 - amount / 0.8f));
                c = Mix(c, Hex(sky.cloud), amount);
            }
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

Geometry HouseWalls(const House& h)
{
    return Box(Y3DVector3(h.x - h.w / 2, 0, h.z - h.d / 2),
               Y3DVector3(h.x + h.w / 2, h.h, h.z + h.d / 2));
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
    Geometry strip = Grid(level.stripX0, level.stripZ0, level.stripX1, level.stripZ1, 4, 4,
                          [](float, float) { return 0.15f; });
    MeshData stripMesh = Painted(strip, "strip", "", level.strip);
    root.Meshes.push_back(stripMesh);

    Geometry walls, roofs;
    for (const House& h : level.houses) {
        walls.Merge(HouseWalls(h));
        if (h.roof > 0)
            roofs.Merge(HouseRoof(h));
    }
    root.Meshes.push_back(Painted(walls, "walls", "wall.bmp", level.wall));
    root.Meshes.push_back(Painted(roofs, "roofs", "roof.bmp", level.roof));

    std::string error;
    const std::string key = "Models\\Scenes\\" + base;
    if (!CheckFrame(root, &error))
        out.Error(key + ".mox: " + error);
    out.AddText(key + ".mox", WriteFrameText(root));
    AddImage(out, "Models\\Scenes\\Textures\\" + base + "_ground.bmp",
             TintedGround(level.ground, seed));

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
    AddImage(out, "Models\\Scenes\\Textures\\wall.bmp", WallTexture());
    AddImage(out, "Models\\Scenes\\Textures\\roof.bmp", RoofTexture());
    // One seed for the six faces of a sky: its clouds and stars run on across the edges.
    for (const Sky& sky : kSkies) {
        seed += 10;
        for (int face = 0; face < 6; face++)
            AddImage(out, Format("Textures\\Sky\\%s%02d.bmp", sky.base, face),
                     SkyFace(sky, face, seed));
    }
    AddImage(out, "Textures\\MissingTex.bmp", MissingTexture());
}

} // namespace content
