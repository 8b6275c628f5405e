// The sound effects: 2D sounds under Sounds\, 3D sounds (mono) under Sfx\.
#include "content/src/Recipes.h"
#include "tools/contentkit/Sound.h"

namespace content {

namespace {

constexpr int kRate = 22050;

// A gun shot: a noise burst with a falling body tone.
Sound Shot(float pitch, uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, 0.22f, kRate, seed);
    LowPass(s, 3000 * pitch);
    Decay(s, 0.035f);
    Sound body = Tone(Wave::Sine, 180 * pitch, 60 * pitch, 0.22f, kRate);
    Decay(body, 0.05f);
    MixInto(s, body, 0, 0.8f);
    Distort(s, 2);
    Normalize(s, 0.9f);
    return s;
}

// An explosion: low noise with a slow tail and a thump.
Sound Explosion(uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, 1.4f, kRate, seed);
    LowPass(s, 700);
    LowPass(s, 900);
    Decay(s, 0.25f);
    Sound thump = Tone(Wave::Sine, 90, 30, 0.5f, kRate);
    Decay(thump, 0.1f);
    MixInto(s, thump, 0, 1.2f);
    Echo(s, 0.11f, 0.3f, 0.25f);
    Distort(s, 1.5f);
    Normalize(s, 0.95f);
    return s;
}

// A propeller engine hum that loops.
Sound Engine()
{
    Sound s = Tone(Wave::Saw, 62, 62, 2.1f, kRate);
    Sound buzz = Tone(Wave::Square, 124.5f, 124.5f, 2.1f, kRate);
    MixInto(s, buzz, 0, 0.4f);
    Sound noise = Tone(Wave::Noise, 0, 0, 2.1f, kRate, 7);
    LowPass(noise, 400);
    MixInto(s, noise, 0, 0.6f);
    LowPass(s, 900);
    MakeLoop(s, 0.1f);
    Normalize(s, 0.7f);
    return s;
}

} // namespace

void BuildSounds(ContentOutput& out)
{
    out.Add("Sounds\\fire_01.wav", Wav16(Shot(1.0f, 1)));
    out.Add("Sounds\\fire_02.wav", Wav16(Shot(0.8f, 2)));
    out.Add("Sounds\\fire_03.wav", Wav16(Shot(0.6f, 3)));
    out.Add("Sfx\\air_explo_01.wav", Wav16(Explosion(11)));
    out.Add("Sfx\\aircraft_fly.wav", Wav16(Engine()));
}

} // namespace content
