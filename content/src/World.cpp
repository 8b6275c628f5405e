// The level's building (ground, houses), its collision world, the sky faces and the texture
// drawn for a missing one. The houses are listed once and make both the mesh and the ESP.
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
    float roof;           // roof ridge above the walls
};

const House kHouses[] = {
    {-120, 160, 30, 22, 14, 9},
    {-60, 210, 24, 20, 12, 8},
    {150, 120, 36, 26, 16, 10},
    {90, -180, 28, 28, 18, 0},
    {-200, -90, 22, 30, 12, 7},
};

Image GrassTexture()
{
    Image img(256, 256, Hex(0x4E7A34));
    img.Modulate(PerlinNoise(256, 256, 8, 4, 11), 0.35f);
    img.Splotch(ValueNoise(256, 256, 4, 3, 12), Hex(0x6B8A3A), 0.62f, 0.15f);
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

// +X, -X, +Y, -Y, +Z, -Z; the four sides share the horizon gradient, cloud noise differs.
Image SkyFace(int face)
{
    const int n = 256;
    Image img(n, n);
    if (face == 2) {
        img.RadialGradient(n / 2.0f, n / 2.0f, n * 0.75f, Hex(0x2E5FA8), Hex(0x5C8CCB));
    } else if (face == 3) {
        img.Fill(Hex(0x55663F));
    } else {
        img.Gradient(Hex(0x5C8CCB), Hex(0xC9DCEB));
    }
    if (face != 3) {
        std::vector<float> clouds = PerlinNoise(n, n, 4, 4, 100 + (uint32_t)face);
        if (face != 2)
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++)
                    clouds[(size_t)y * n + (size_t)x] *= 1.0f - 0.6f * (float)y / (float)n;
        img.Splotch(clouds, Hex(0xF4F6F8), 0.5f, 0.2f);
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

std::string EspText()
{
    std::string text = "cell 64\nblock 2048\n";
    text += Format("ground 0 %g %g %g %g\n", -kGroundHalf, -kGroundHalf, kGroundHalf,
                   kGroundHalf);
    for (const House& h : kHouses)
        text += Format("box %g %g %g %g %g %g\n", h.x - h.w / 2, 0.0, h.z - h.d / 2,
                       h.x + h.w / 2, h.h + h.roof, h.z + h.d / 2);
    return text;
}

} // namespace

void BuildWorld(ContentOutput& out)
{
    FrameData root;
    root.Name = "base";
    root.Transforms = Still(1);

    Geometry ground = Grid(-kGroundHalf, -kGroundHalf, kGroundHalf, kGroundHalf, 24, 24,
                           nullptr);
    MeshData groundMesh = ground.ToMesh("ground", 0, 24);
    groundMesh.Texture = "grass.bmp";
    groundMesh.Material.Name = "ground";
    root.Meshes.push_back(groundMesh);

    Geometry walls, roofs;
    for (const House& h : kHouses) {
        walls.Merge(HouseWalls(h));
        if (h.roof > 0)
            roofs.Merge(HouseRoof(h));
    }
    MeshData wallMesh = walls.ToMesh("walls", 0);
    wallMesh.Texture = "wall.bmp";
    wallMesh.Material.Name = "wall";
    root.Meshes.push_back(wallMesh);
    MeshData roofMesh = roofs.ToMesh("roofs", 0);
    roofMesh.Texture = "roof.bmp";
    roofMesh.Material.Name = "roof";
    root.Meshes.push_back(roofMesh);

    std::string error;
    if (!CheckFrame(root, &error))
        out.Error("Models\\Scenes\\base.mox: " + error);
    out.AddText("Models\\Scenes\\base.mox", WriteFrameText(root));
    AddImage(out, "Models\\Scenes\\Textures\\grass.bmp", GrassTexture());
    AddImage(out, "Models\\Scenes\\Textures\\wall.bmp", WallTexture());
    AddImage(out, "Models\\Scenes\\Textures\\roof.bmp", RoofTexture());

    std::vector<uint8_t> esp;
    if (!EspBuildFromText(EspText(), &esp, &error))
        out.Error("Models\\Scenes\\base.esp: " + error);
    else
        out.Add("Models\\Scenes\\base.esp", esp);

    for (int face = 0; face < 6; face++)
        AddImage(out, Format("Textures\\Sky\\sky%02d.bmp", face), SkyFace(face));
    AddImage(out, "Textures\\MissingTex.bmp", MissingTexture());
}

} // namespace content
