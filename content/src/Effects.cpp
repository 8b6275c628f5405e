// The effects, their textures, the score pictures and the effect list.
#include <algorithm>
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/EffectFormats.h"

namespace content {

namespace {

// The alpha of a soft round spot at distance d from its centre (1 at the rim).
float SpotAlpha(float d, float hardness)
{
    d = std::min(1.0f, d);
    float a = 1 - d;
    a = a < hardness ? a / hardness : 1;
    return a * (1 - d);
}

// A soft round spot, white with alpha falling to the edge; tinted by the particle colours.
Image Spot(int n, float hardness)
{
    Image img(n, n, Rgba{1, 1, 1, 0});
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float dx = ((float)x + 0.5f) / (float)n * 2 - 1;
            float dy = ((float)y + 0.5f) / (float)n * 2 - 1;
            img.At(x, y) = Rgba{1, 1, 1, SpotAlpha(std::sqrt(dx * dx + dy * dy), hardness)};
        }
    return img;
}

// The smoke puff's rim beyond this part of its radius is all but clear: the sprite leaves it
// out and the smoke sprays draw their puffs this much smaller, so that the same smoke covers
// fewer pixels.
const float kSmokeReach = 0.8f;

Image SmokeTexture()
{
    const int n = 64;
    const float hardness = 0.8f;
    std::vector<float> noise = PerlinNoise(n, n, 4, 3, 51);
    auto noiseAt = [&](float fx, float fy) {
        fx = std::clamp(fx, 0.0f, (float)(n - 1));
        fy = std::clamp(fy, 0.0f, (float)(n - 1));
        int x0 = std::min((int)fx, n - 2), y0 = std::min((int)fy, n - 2);
        float s = fx - (float)x0, t = fy - (float)y0;
        auto at = [&](int x, int y) { return noise[(size_t)y * n + (size_t)x]; };
        return (1 - t) * ((1 - s) * at(x0, y0) + s * at(x0 + 1, y0)) +
               t * ((1 - s) * at(x0, y0 + 1) + s * at(x0 + 1, y0 + 1));
    };
    // What is left at the cut is taken off everywhere, so that the sprite's edge is clear.
    float rim = SpotAlpha(kSmokeReach, hardness);
    const float edge = (float)n / (float)(n - 1);
    Image img(n, n, Rgba{1, 1, 1, 0});
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // The texel's place in the whole puff, -1..1 across; the outer texels sit on the cut.
            float dx = (((float)x + 0.5f) / (float)n * 2 - 1) * edge * kSmokeReach;
            float dy = (((float)y + 0.5f) / (float)n * 2 - 1) * edge * kSmokeReach;
            float a = std::max(0.0f, SpotAlpha(std::sqrt(dx * dx + dy * dy), hardness) - rim) /
                      (1 - rim);
            float v = noiseAt((dx + 1) * 0.5f * (float)n - 0.5f, (dy + 1) * 0.5f * (float)n - 0.5f);
            float c = 0.7f + 0.3f * v;
            img.At(x, y) = Rgba{c, c, c, a * (0.4f + 0.6f * v)};
        }
    return img;
}

Image TracerTexture()
{
    Image img(64, 16, Rgba{1, 1, 1, 0});
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++) {
            float across = 1 - std::fabs(((float)y + 0.5f) / 8.0f - 1);
            float along = (float)x / 63.0f;
            img.At(x, y) = Rgba{1, 0.9f, 0.6f, across * across * along};
        }
    return img;
}

Image ScorePicture(const std::string& text, const Rgba& colour)
{
    Image img(128, 64, Rgba{0, 0, 0, 0});
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            img.Text(text, "Arial", 40, true, 64 + dx, 10 + dy, Rgba{0, 0, 0, 0.35f}, true);
    img.Text(text, "Arial", 40, true, 64, 10, colour, true);
    return img;
}

EffectData Explosion()
{
    EffectData e;
    e.Name = "explosion";
    SprayData fire;
    fire.Name = "fire";
    ParticleKeys& k = fire.Keys;
    k.Colors = {0xFFFFF0C0, 0xFFFFA040, 0xC0A03010, 0x00301008};
    k.ColorMapRange = 30;
    k.UseRate = 12;
    k.EmitEnd = 6;
    k.DisplayUntil = 40;
    k.Life = 28;
    k.LifeVariation = 8;
    k.Speed = 0.5f;
    k.SpeedVariation = 40;
    k.Size = 4;
    k.SizeVariation = 30;
    k.GrowFor = 4;
    k.FadeFor = 12;
    k.TextureMap = "flame.tga";
    k.DestBlend = 2;
    fire.OffAxisSpread = 180;
    e.Sprays.push_back(fire);

    SprayData smoke;
    smoke.Name = "smoke";
    ParticleKeys& s = smoke.Keys;
    s.Colors = {0xD0505050, 0x80404040, 0x00303030};
    s.ColorMapRange = 60;
    s.UseRate = 2;
    s.EmitStart = 3;
    s.EmitEnd = 15;
    s.DisplayUntil = 80;
    s.Life = 60;
    s.LifeVariation = 15;
    s.Speed = 0.15f;
    s.SpeedVariation = 50;
    s.Size = 6 * kSmokeReach;
    s.SizeVariation = 30;
    s.GrowFor = 20;
    s.FadeFor = 25;
    s.Gravity = -0.002f;
    s.TextureMap = "smoke.tga";
    smoke.OffAxisSpread = 60;
    e.Sprays.push_back(smoke);

    SprayData sparks;
    sparks.Name = "sparks";
    ParticleKeys& p = sparks.Keys;
    p.Colors = {0xFFFFFFD0, 0xFFFFC040, 0x00FF6010};
    p.ColorMapRange = 20;
    p.UseRate = 20;
    p.EmitEnd = 3;
    p.DisplayUntil = 30;
    p.Life = 18;
    p.LifeVariation = 6;
    p.Speed = 1.2f;
    p.SpeedVariation = 50;
    p.Size = 0.6f;
    p.FadeFor = 8;
    p.Gravity = 0.03f;
    p.TextureMap = "spark.tga";
    p.DestBlend = 2;
    sparks.OffAxisSpread = 180;
    e.Sprays.push_back(sparks);

    BillboardData flash;
    flash.Name = "flash";
    flash.TextureMap = "flare.tga";
    flash.Type = 3;
    flash.Keys = {{0, 2, 2, 0, 0, 0xFFFFFFE0}, {4, 14, 14, 0, 30, 0xC0FFC080},
                  {10, 6, 6, 0, 60, 0x00FF8040}};
    flash.RepeatNumber = 1;
    e.Billboards.push_back(flash);
    return e;
}

EffectData Tracer()
{
    EffectData e;
    e.Name = "tracer";
    BillboardData b;
    b.Name = "streak";
    b.TextureMap = "tracer.tga";
    b.Type = 0;
    b.Keys = {{0, 0.4f, 0.4f, 1, 0, 0xFFFFE8B0}};
    b.RepeatNumber = 0;
    e.Billboards.push_back(b);
    return e;
}

EffectData SmokeTail()
{
    EffectData e;
    e.Name = "smoketail";
    SprayData s;
    s.Name = "trail";
    ParticleKeys& k = s.Keys;
    k.Colors = {0xB0606060, 0x50505050, 0x00404040};
    k.ColorMapRange = 40;
    k.UseRate = 2;
    k.Life = 40;
    k.LifeVariation = 10;
    k.Speed = 0.05f;
    k.Size = 1.5f * kSmokeReach;
    k.SizeVariation = 30;
    k.GrowFor = 10;
    k.FadeFor = 20;
    k.TextureMap = "smoke.tga";
    s.OffAxisSpread = 20;
    e.Sprays.push_back(s);
    return e;
}

// The flash at a gun's muzzle: a star across the barrel's mouth, centred on it, that turns in
// its own plane. (A camera-facing one stands on its point and its turn swings it off the
// barrel.)
EffectData MuzzleFlash()
{
    EffectData e;
    e.Name = "muzzle";
    BillboardData b;
    b.Name = "flash";
    b.TextureMap = "flare.tga";
    b.Type = 1;
    b.Keys = {{0, 0.6f, 0.6f, 0, 0, 0xFFFFF0C0}, {2, 0.9f, 0.9f, 0, 40, 0xC0FFC060},
              {4, 0.3f, 0.3f, 0, 80, 0x00FF8020}};
    b.RepeatNumber = 1;
    e.Billboards.push_back(b);
    return e;
}

// A crashed aircraft's wreck bursts into fragments that trail smoke; the crash's explosion
// is the fireball.
EffectData AircraftBurst()
{
    EffectData e;
    e.Name = "burst";
    ParrayData fragments;
    fragments.Name = "fragments";
    ParticleKeys& k = fragments.Keys;
    // The hulls are painted by material, not texture: the fragments take these colours, charred.
    k.Colors = {0xFF6A6A66, 0xFF34322E};
    k.ColorMapRange = 30;
    k.UseRate = 2;
    k.EmitEnd = 2;
    k.DisplayUntil = 60;
    k.Life = 50;
    k.Speed = 0.6f;
    k.SpeedVariation = 60;
    k.Size = 1;
    k.Gravity = 0.02f;
    e.Parrays.push_back(fragments);
    return e;
}

// A scorch on a wall where a bullet hit: a dark flat spot fading out after a few seconds.
EffectData WallMark()
{
    EffectData e;
    e.Name = "mark";
    DecalData d;
    d.Name = "scorch";
    d.TextureMap = "scorch.tga";
    DecalKey a, b, c;
    a.ScaleX = a.ScaleY = 1.5f;
    a.Color = 0xE0FFFFFF;
    b = a;
    b.Frame = 200;
    c = a;
    c.Frame = 260;
    c.Color = 0x00FFFFFF;
    d.Keys = {a, b, c};
    d.RepeatTime = 1;
    e.Decals.push_back(d);
    return e;
}

Image ScorchTexture()
{
    Image img = Spot(64, 0.6f);
    std::vector<float> n = PerlinNoise(64, 64, 4, 3, 61);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            Rgba& p = img.At(x, y);
            p.r = p.g = p.b = 0.08f;
            p.a *= 0.6f + 0.4f * n[(size_t)y * 64 + (size_t)x];
        }
    return img;
}

} // namespace

void BuildEffects(ContentOutput& out)
{
    struct Listed {
        std::string file;
        EffectData effect;
        bool mustFinish;
    };
    std::vector<Listed> effects = {{out.Name("gfx_tracer"), Tracer(), false},
                                   {out.Name("gfx_explosion"), Explosion(), true},
                                   {out.Name("gfx_smoketail"), SmokeTail(), false},
                                   {"muzzle.gfx", MuzzleFlash(), true},
                                   {"burst.gfx", AircraftBurst(), true},
                                   {"mark.gfx", WallMark(), true}};
    std::vector<std::string> list;
    std::string error;
    for (const Listed& l : effects) {
        if (!CheckEffect(l.effect, &error))
            out.Error("Gfx\\" + l.file + ": " + error);
        if (l.mustFinish && !EffectFinishes(l.effect))
            out.Error("Gfx\\" + l.file + ": started with auto release but never finishes");
        out.AddText("Gfx\\" + l.file, WriteEffectText(l.effect));
        list.push_back(l.file);
    }
    out.AddText("Gfx\\gfxlist.txt", WriteEffectList(list));

    Image flame = Spot(64, 0.5f);
    AddImage(out, "Gfx\\Textures\\flame.tga", flame);
    AddImage(out, "Gfx\\Textures\\flare.tga", Spot(128, 0.15f));
    AddImage(out, "Gfx\\Textures\\smoke.tga", SmokeTexture());
    AddImage(out, "Gfx\\Textures\\tracer.tga", TracerTexture());
    AddImage(out, "Gfx\\Textures\\spark.tga", Spot(16, 0.3f));
    AddImage(out, "Gfx\\Textures\\scorch.tga", ScorchTexture());
    const struct {
        const char* text;
        uint32_t colour;
    } scores[] = {{"+100", 0xFFFFE040}, {"+200", 0xFFFFC030}, {"+300", 0xFFFFA020},
                  {"+400", 0xFFFF8010}, {"-400", 0xFFFF3020}};
    for (const auto& s : scores) {
        std::string name = s.text[0] == '+' ? s.text + 1 : s.text;
        AddImage(out, "Gfx\\Textures\\" + name + ".tga", ScorePicture(s.text, Hex(s.colour)));
    }
}

} // namespace content
