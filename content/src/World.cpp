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
     20, -600, 600, 600, 0x2A5E8A},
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
    {"night", 0x060A1E, 0x202A48, 0x101418, 0x303850, 0.7f, true},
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

// +X, -X, +Y, -Y, +Z, -Z. The colour follows the elevation of the view direction only, so
// the faces meet without a seam whichever way each is turned; clouds and stars keep off the
// face edges.
Image SkyFace(const Sky& sky, int face, uint32_t seed)
{
    const int n = 256;
    Image img(n, n);
    std::vector<float> clouds = PerlinNoise(n, n, 4, 4, seed);
    std::vector<float> speck = ValueNoise(n, n, 128, 1, seed + 7);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = ((float)x + 0.5f) / (float)n * 2 - 1;
            float v = 1 - ((float)y + 0.5f) / (float)n * 2;
            float e;  // elevation in degrees
            if (face == 2)
                e = std::atan2(1.0f, std::sqrt(u * u + v * v));
            else if (face == 3)
                e = -std::atan2(1.0f, std::sqrt(u * u + v * v));
            else
                e = std::atan2(v, std::sqrt(u * u + 1));
            e *= 57.29578f;
            Rgba c;
            if (e < 0)
                c = Mix(Hex(sky.horizon), Hex(sky.ground), std::min(1.0f, -e / 8));
            else
                c = Mix(Hex(sky.horizon), Hex(sky.zenith), std::pow(e / 90, 0.5f));
            float edge = std::min(std::min(u + 1, 1 - u), std::min(v + 1, 1 - v));
            float window = std::min(1.0f, edge * 4);
            if (e > 3 && face != 3) {
                size_t at = (size_t)y * n + (size_t)x;
                float cl = clouds[at] - (1 - sky.cloudCover);
                float amount = std::clamp(cl * 4, 0.0f, 0.8f) * window *
                               std::min(1.0f, (e - 3) / 10);
                c = Mix(c, Hex(sky.cloud), amount);
                if (sky.stars && speck[at] > 0.985f && cl < 0)
                    c = Mix(c, Hex(0xFFFFF0), window);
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
    for (const Sky& sky : kSkies)
        for (int face = 0; face < 6; face++)
            AddImage(out, Format("Textures\\Sky\\%s%02d.bmp", sky.base, face),
                     SkyFace(sky, face, 100 + seed++));
    AddImage(out, "Textures\\MissingTex.bmp", MissingTexture());
}

} // namespace content
