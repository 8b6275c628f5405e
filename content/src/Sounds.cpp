// The sound effects: 2D sounds under Sounds\ (shots, the post's voice, jingles, background
// voices), 3D sounds (mono) under Sfx\ (engines, hits, explosions, drops, wolves).
#include <algorithm>
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/Sound.h"

namespace content {

namespace {

constexpr int kRate = 22050;

float Rms(const Sound& s)
{
    double sum = 0;
    for (float v : s.Samples)
        sum += (double)v * v;
    return (float)std::sqrt(sum / (double)s.Samples.size());
}

// Rounds off everything above the knee so that no sample goes past the ceiling; what stays
// below the knee is untouched.
void SoftLimit(Sound& s, float knee, float ceiling)
{
    float room = ceiling - knee;
    for (float& v : s.Samples) {
        float a = std::fabs(v);
        if (a > knee)
            v = std::copysign(knee + room * std::tanh((a - knee) / room), v);
    }
}

// Scales a sound to the RMS of its kind, its peak kept below full scale, so that kinds play
// at levels within a few dB of each other. A sound whose peaks would pass the ceiling first
// has them rounded off, a few times over, until it reaches its RMS.
void Level(Sound& s, float rms)
{
    constexpr float kCeiling = 0.95f;
    if (s.Samples.empty() || Rms(s) <= 0)
        return;
    for (int pass = 0; pass < 6; pass++) {
        float gain = rms / Rms(s), peak = 0;
        for (float v : s.Samples)
            peak = std::max(peak, std::fabs(v));
        Gain(s, gain);
        if (peak * gain <= kCeiling)
            return;
        SoftLimit(s, 0.5f, kCeiling);
    }
}

constexpr float kShortRms = 0.2f;  // shots, hits, explosions, voices
constexpr float kLoopRms = 0.14f;  // engines and whistles that go on
constexpr float kJingleRms = 0.16f;

// A gun shot: a noise burst with a falling body tone, driven hard so that it keeps its
// loudness up to the next shot of a gun held on fire (`halfLife` about a third of the gun's
// time between shots) and is heard over the music. The drive lifts the decayed tail, so the
// shot ends in a release of its own after the drive: a fade over its last eighth, applied
// twice so that it eases into silence.
Sound Shot(float pitch, float length, float halfLife, uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, length, kRate, seed);
    LowPass(s, 3000 * pitch);
    Decay(s, halfLife);
    Sound body = Tone(Wave::Sine, 180 * pitch, 60 * pitch, length, kRate);
    Decay(body, halfLife * 1.3f);
    MixInto(s, body, 0, 0.8f);
    Distort(s, 6);
    Envelope(s, 0, 0, 1, length * 0.125f);
    Envelope(s, 0, 0, 1, length * 0.125f);
    Level(s, kShortRms);
    return s;
}

// An explosion: low noise with a slow tail and a thump.
Sound Explosion(float pitch, uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, 1.4f, kRate, seed);
    LowPass(s, 700 * pitch);
    LowPass(s, 900 * pitch);
    Decay(s, 0.25f);
    Sound thump = Tone(Wave::Sine, 90 * pitch, 30 * pitch, 0.5f, kRate);
    Decay(thump, 0.1f);
    MixInto(s, thump, 0, 1.2f);
    Echo(s, 0.11f, 0.3f, 0.25f);
    Distort(s, 1.5f);
    Level(s, kShortRms);
    return s;
}

// A metallic hit on an aircraft: a clank of detuned squares over a noise crack.
Sound Hit(float pitch, uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, 0.3f, kRate, seed);
    HighPass(s, 1200);
    Decay(s, 0.02f);
    for (float f : {520.0f, 830.0f, 1370.0f}) {
        Sound ring = Tone(Wave::Square, f * pitch, f * pitch * 0.96f, 0.3f, kRate);
        LowPass(ring, 3500);
        Decay(ring, 0.05f);
        MixInto(s, ring, 0, 0.45f);
    }
    Level(s, kShortRms);
    return s;
}

// A looping engine: a fundamental, its buzz and filtered noise.
Sound Engine(float base, Wave wave, float buzzRatio, float flutter, uint32_t seed)
{
    const float length = 2.1f;
    Sound s = Tone(wave, base, base, length, kRate);
    Sound buzz = Tone(Wave::Square, base * buzzRatio, base * buzzRatio, length, kRate);
    MixInto(s, buzz, 0, 0.4f);
    Sound noise = Tone(Wave::Noise, 0, 0, length, kRate, seed);
    LowPass(noise, 400);
    MixInto(s, noise, 0, 0.6f);
    LowPass(s, 900);
    if (flutter > 0) {  // rotor blades: a loudness beat at whole cycles per loop
        float cycles = std::round(flutter * (length - 0.1f));
        float hz = cycles / (length - 0.1f);
        for (size_t i = 0; i < s.Samples.size(); i++) {
            float t = (float)i / (float)kRate;
            s.Samples[i] *= 0.55f + 0.45f * std::fabs(std::sin(3.14159265f * hz * t));
        }
    }
    MakeLoop(s, 0.1f);
    Level(s, kLoopRms);
    return s;
}

// A jet airliner: broadband roar with a high whine.
Sound Airliner()
{
    const float length = 2.1f;
    Sound s = Tone(Wave::Noise, 0, 0, length, kRate, 21);
    LowPass(s, 1400);
    Sound whine = Tone(Wave::Sine, 2200, 2200, length, kRate);
    MixInto(s, whine, 0, 0.08f);
    Sound hum = Tone(Wave::Triangle, 95, 95, length, kRate);
    MixInto(s, hum, 0, 0.3f);
    MakeLoop(s, 0.1f);
    Level(s, kLoopRms);
    return s;
}

// A falling aircraft's whistle; the pitch moves in a slow wave that joins at the loop.
Sound FallWhistle()
{
    const float length = 2.0f;
    Sound s(Tone(Wave::Sine, 0, 0, length, kRate));
    float phase = 0;
    for (size_t i = 0; i < s.Samples.size(); i++) {
        float t = (float)i / (float)kRate;
        float f = 900 + 150 * std::sin(6.2831853f * t / length);
        phase += 6.2831853f * f / (float)kRate;
        s.Samples[i] = std::sin(phase);
    }
    Sound air = Tone(Wave::Noise, 0, 0, length, kRate, 33);
    LowPass(air, 2500);
    MixInto(s, air, 0, 0.5f);
    MakeLoop(s, 0.1f);
    Level(s, kLoopRms);
    return s;
}

// Something dropped from an aircraft: a hatch clunk and a rush of air.
Sound Drop(float pitch, uint32_t seed)
{
    Sound s = Tone(Wave::Sine, 140 * pitch, 70 * pitch, 0.6f, kRate);
    Decay(s, 0.06f);
    Sound rush = Tone(Wave::Noise, 0, 0, 0.6f, kRate, seed);
    LowPass(rush, 1800 * pitch);
    Envelope(rush, 0.08f, 0.2f, 0.4f, 0.3f);
    MixInto(s, rush, 0, 0.7f);
    Level(s, kShortRms);
    return s;
}

// A wolf's voice: a sawtooth with a pitch glide and vibrato, through a vowel-like filter.
Sound Voice(float f0, float f1, float seconds, float vibrato, uint32_t seed)
{
    Sound s(Tone(Wave::Saw, 0, 0, seconds, kRate));
    float phase = 0;
    for (size_t i = 0; i < s.Samples.size(); i++) {
        float t = (float)i / (float)kRate, k = t / seconds;
        float f = f0 + (f1 - f0) * k;
        f *= 1 + vibrato * std::sin(6.2831853f * 6.5f * t);
        phase += f / (float)kRate;
        phase -= std::floor(phase);
        s.Samples[i] = 2 * phase - 1;
    }
    LowPass(s, 1600);
    LowPass(s, 2400);
    Sound breath = Tone(Wave::Noise, 0, 0, seconds, kRate, seed);
    HighPass(breath, 2000);
    MixInto(s, breath, 0, 0.08f);
    Envelope(s, 0.03f, seconds * 0.3f, 0.7f, seconds * 0.4f);
    Level(s, kShortRms);
    return s;
}

// A parachute opening: a cloth snap and a flutter of air.
Sound Parachute(float pitch, uint32_t seed)
{
    Sound s = Tone(Wave::Noise, 0, 0, 0.7f, kRate, seed);
    LowPass(s, 2200 * pitch);
    Envelope(s, 0.12f, 0.15f, 0.3f, 0.4f);
    Sound snap = Tone(Wave::Noise, 0, 0, 0.1f, kRate, seed + 1);
    HighPass(snap, 900);
    Decay(snap, 0.015f);
    MixInto(s, snap, 0.12f, 0.6f);
    Level(s, kShortRms);
    return s;
}

// The gun post's idle voice: a servo's short whir.
Sound Servo()
{
    Sound s = Tone(Wave::Square, 180, 260, 0.5f, kRate);
    LowPass(s, 1200);
    Envelope(s, 0.05f, 0.1f, 0.8f, 0.15f);
    Sound noise = Tone(Wave::Noise, 0, 0, 0.5f, kRate, 41);
    LowPass(noise, 600);
    MixInto(s, noise, 0, 0.5f);
    Level(s, kShortRms * 0.8f);
    return s;
}

// A short melody of notes (name, start beat, beats) on a bright lead with a soft echo.
struct Note {
    const char* name;
    float beat, beats;
};

Sound Jingle(float tempo, Wave wave, const std::vector<Note>& notes, float cutoff)
{
    float beat = 60 / tempo, end = 0;
    for (const Note& n : notes)
        end = std::max(end, n.beat + n.beats);
    Sound s = Tone(Wave::Sine, 0, 0, end * beat + 0.6f, kRate);
    for (float& v : s.Samples)
        v = 0;
    for (const Note& n : notes) {
        float f = NoteFrequency(n.name);
        Sound t = Tone(wave, f, f, n.beats * beat, kRate);
        Sound o = Tone(Wave::Sine, f * 2, f * 2, n.beats * beat, kRate);
        MixInto(t, o, 0, 0.3f);
        Envelope(t, 0.01f, 0.08f, 0.6f, std::min(0.15f, n.beats * beat * 0.5f));
        MixInto(s, t, n.beat * beat, 0.4f);
    }
    LowPass(s, cutoff);
    Echo(s, beat * 0.75f, 0.25f, 0.2f);
    Level(s, kJingleRms);
    return s;
}

// A distant background voice during play: a howl, a crow of a bird, wind or a far shot.
Sound Howl()
{
    Sound s = Voice(330, 520, 1.6f, 0.02f, 51);
    Echo(s, 0.3f, 0.35f, 0.4f);
    Level(s, kShortRms * 0.8f);
    return s;
}

Sound Wind()
{
    Sound s = Tone(Wave::Noise, 0, 0, 2.5f, kRate, 61);
    LowPass(s, 500);
    Envelope(s, 0.8f, 0.4f, 0.8f, 1.0f);
    Level(s, kShortRms * 0.8f);
    return s;
}

Sound FarBarks()
{
    Sound s = Tone(Wave::Sine, 0, 0, 1.5f, kRate);
    for (float& v : s.Samples)
        v = 0;
    for (int i = 0; i < 3; i++)
        MixInto(s, Voice(480 + 30 * (float)i, 380, 0.16f, 0, 70 + (uint32_t)i), 0.3f * (float)i);
    LowPass(s, 1500);
    Echo(s, 0.25f, 0.3f, 0.35f);
    Level(s, kShortRms * 0.8f);
    return s;
}

Sound FarExplosion()
{
    Sound s = Explosion(0.6f, 81);
    LowPass(s, 400);
    Echo(s, 0.4f, 0.3f, 0.4f);
    Level(s, kShortRms * 0.8f);
    return s;
}

// What a sound of each kind may peak at. A loud moment of a fight is the gun at its fastest
// (one shot at a time), two explosions starting together with a hit, three engines over the
// post and the music (peaks held to 0.33, Music.cpp). Their peaks sum to
// 0.18 + 2 x 0.13 + 0.1 + 3 x 0.06 + 0.33 = 1.05, above full scale (-1 dBFS is 0.891), a
// wolf's voice and a background voice add 0.18 more, and a formation downed at once adds an
// explosion and a hit for each aircraft: the levels alone cannot keep the mix below -1 dBFS.
// The sound layer's mixer does, holding its output at or below that ceiling.
// A gun held on fire is as loud as the music: its shots are driven to keep their loudness up
// to the next shot. The jingles play when the fight starts or is over, over the music.
constexpr float kShotPeak = 0.18f;
constexpr float kExplosionPeak = 0.13f;
constexpr float kVoicePeak = 0.1f;      // hits, drops, wolves, parachutes
constexpr float kEnginePeak = 0.06f;    // engines and whistles that go on
constexpr float kJinglePeak = 0.25f;
constexpr float kBackgroundPeak = 0.08f; // distant voices and the servo during play

void Add(ContentOutput& out, const std::string& key, Sound s, float peak)
{
    float m = 0;
    for (float v : s.Samples)
        m = std::max(m, std::fabs(v));
    if (m > peak)
        Gain(s, peak / m);
    out.Add(key, Wav16(s));
}

} // namespace

void BuildSounds(ContentOutput& out)
{
    Add(out, "Sounds\\fire_01.wav", Shot(1.0f, 0.22f, 0.06f, 1), kShotPeak);
    Add(out, "Sounds\\fire_02.wav", Shot(0.8f, 0.42f, 0.14f, 2), kShotPeak);
    Add(out, "Sounds\\fire_03.wav", Shot(0.55f, 0.9f, 0.35f, 3), kShotPeak);
    Add(out, "Sounds\\p_idle.wav", Servo(), kBackgroundPeak);

    Add(out, "Sounds\\Music\\menupop.wav",
        Jingle(240, Wave::Triangle, {{"C5", 0, 0.5f}, {"G5", 0.5f, 1}}, 5000), kJinglePeak);
    Add(out, "Sounds\\Music\\menu.wav", Jingle(300, Wave::Triangle, {{"E5", 0, 0.6f}}, 5000),
        kJinglePeak);
    Add(out, "Sounds\\Music\\action.wav",
        Jingle(150, Wave::Square,
               {{"G4", 0, 0.5f}, {"G4", 0.5f, 0.5f}, {"C5", 1, 0.5f}, {"E5", 1.5f, 0.5f},
                {"G5", 2, 1.5f}, {"C4", 2, 1.5f}},
               3500),
        kJinglePeak);
    Add(out, "Sounds\\Music\\end.wav",
        Jingle(90, Wave::Saw,
               {{"G4", 0, 1}, {"F#4", 1, 1}, {"F4", 2, 1}, {"E4", 3, 3}, {"C3", 3, 3}}, 2200),
        kJinglePeak);
    Add(out, "Sounds\\Music\\victory.wav",
        Jingle(160, Wave::Square,
               {{"C5", 0, 0.5f}, {"E5", 0.5f, 0.5f}, {"G5", 1, 0.5f}, {"C6", 1.5f, 1.5f},
                {"C4", 0, 1.5f}, {"G4", 1.5f, 1.5f}},
               4000),
        kJinglePeak);
    Add(out, "Sounds\\Music\\victoryall.wav",
        Jingle(150, Wave::Square,
               {{"C5", 0, 0.5f}, {"E5", 0.5f, 0.5f}, {"G5", 1, 0.5f}, {"C6", 1.5f, 1},
                {"A5", 2.5f, 0.5f}, {"C6", 3, 0.5f}, {"D6", 3.5f, 0.5f}, {"E6", 4, 2.5f},
                {"C4", 0, 2}, {"F4", 2, 2}, {"G4", 4, 2.5f}, {"C5", 4, 2.5f}},
               4500),
        kJinglePeak);
    Add(out, "Sounds\\Music\\again.wav",
        Jingle(140, Wave::Triangle,
               {{"E5", 0, 0.5f}, {"D5", 0.5f, 0.5f}, {"C5", 1, 0.5f}, {"D5", 1.5f, 1.5f},
                {"G3", 0, 3}},
               4000),
        kJinglePeak);
    Add(out, "Sounds\\Music\\background_01.wav", Howl(), kBackgroundPeak);
    Add(out, "Sounds\\Music\\background_02.wav", Wind(), kBackgroundPeak);
    Add(out, "Sounds\\Music\\background_03.wav", FarBarks(), kBackgroundPeak);
    Add(out, "Sounds\\Music\\background_04.wav", FarExplosion(), kBackgroundPeak);

    Add(out, "Sfx\\aircraft_fly.wav", Engine(62, Wave::Saw, 2.008f, 0, 7), kEnginePeak);
    Add(out, "Sfx\\heli_fly.wav", Engine(48, Wave::Triangle, 3.01f, 9, 8), kEnginePeak);
    Add(out, "Sfx\\airbus_fly.wav", Airliner(), kEnginePeak);
    for (int i = 0; i < 5; i++)
        Add(out, "Sfx\\air_hit_0" + std::to_string(i + 1) + ".wav",
            Hit(0.8f + 0.1f * (float)i, 100 + (uint32_t)i), kVoicePeak);
    for (int i = 0; i < 3; i++)
        Add(out, "Sfx\\air_explo_0" + std::to_string(i + 1) + ".wav",
            Explosion(1.0f - 0.12f * (float)i, 11 + (uint32_t)i), kExplosionPeak);
    for (int i = 0; i < 4; i++)
        Add(out, "Sfx\\air_drop_0" + std::to_string(i + 1) + ".wav",
            Drop(0.85f + 0.1f * (float)i, 120 + (uint32_t)i), kVoicePeak);
    Add(out, "Sfx\\air_fall.wav", FallWhistle(), kEnginePeak);
    Add(out, "Sfx\\w_happy_01.wav", Voice(420, 640, 0.45f, 0.03f, 140), kVoicePeak);
    Add(out, "Sfx\\w_happy_02.wav", Voice(500, 720, 0.35f, 0.04f, 141), kVoicePeak);
    Add(out, "Sfx\\w_drop.wav", Voice(700, 380, 0.9f, 0.05f, 142), kVoicePeak);
    Add(out, "Sfx\\w_openpara_01.wav", Parachute(1.0f, 150), kVoicePeak);
    Add(out, "Sfx\\w_openpara_02.wav", Parachute(0.8f, 152), kVoicePeak);
    Add(out, "Sfx\\w_hit_01.wav", Voice(880, 420, 0.3f, 0.02f, 160), kVoicePeak);
    Add(out, "Sfx\\w_hit_02.wav", Voice(760, 300, 0.4f, 0.02f, 161), kVoicePeak);
}

} // namespace content
