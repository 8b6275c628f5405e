// Sound synthesis: oscillators, envelopes, sweeps, filters, distortion, echo and mixing on
// float samples, a small music sequencer whose renders loop without a seam, and the
// canonical 44-byte-header 16-bit PCM WAV writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

enum class Wave { Sine, Saw, Square, Triangle, Noise };

// Mono samples at a rate.
struct Sound {
    int Rate = 44100;
    std::vector<float> Samples;
    float Seconds() const { return (float)Samples.size() / (float)Rate; }
};

// A tone whose frequency sweeps exponentially from f0 to f1 over its length; noise ignores the
// frequency (seeded). Peak 1.
Sound Tone(Wave wave, float f0, float f1, float seconds, int rate = 44100, uint32_t seed = 1);
// Attack, decay to the sustain level, hold, release to 0 over the last `release` seconds.
void Envelope(Sound& s, float attack, float decay, float sustain, float release);
// Exponential fade to silence over the whole length (percussive).
void Decay(Sound& s, float halfLife);
void LowPass(Sound& s, float cutoff);
void HighPass(Sound& s, float cutoff);
void Distort(Sound& s, float drive);
void Echo(Sound& s, float delay, float feedback, float mix);
void Gain(Sound& s, float gain);
// Adds src into dst at `at` seconds (dst grows as needed).
void MixInto(Sound& dst, const Sound& src, float at, float gain = 1);
void Normalize(Sound& s, float peak);
// Holds a stereo loop below the ceiling: the gain falls to ceiling / peak over a few
// milliseconds before each peak and recovers over `release` seconds, on one gain curve that
// runs on from the loop's end into its start.
void LimitLoop(Sound& left, Sound& right, float ceiling, float release);
// Crossfades the last `seconds` into the start, so the end joins the start.
void MakeLoop(Sound& s, float seconds);

// Canonical WAV: "RIFF", "WAVE", a 16-byte "fmt " chunk (PCM), "data"; samples clipped to
// 16 bits. Stereo duplicates the mono samples, or takes left and right when both are given.
std::vector<uint8_t> Wav16(const Sound& mono);
std::vector<uint8_t> Wav16Stereo(const Sound& left, const Sound& right);

// The music sequencer. A pattern is a text of steps separated by blanks: a note such as
// "C4", "F#3", "Bb5", "." for a rest, "-" to hold the note before; for drum instruments any
// other token than "." and "-" strikes ("x", or a digit 1-9 for the level).
struct Instrument {
    std::string Name;
    Wave WaveForm = Wave::Square;
    float Attack = 0.005f, Decay = 0.1f, Sustain = 0.7f, Release = 0.1f;
    float Gain = 0.3f;
    float LowPass = 0;       // Hz, 0: none
    float Pan = 0;           // -1 left .. 1 right
    bool Drum = false;       // a strike: pitch sweep from DrumFrom to DrumTo
    float DrumFrom = 150, DrumTo = 50, DrumLength = 0.25f;
    float Detune = 0;        // cents of a second voice, 0: none
};

struct Track {
    std::string Instrument;
    // Played one after the other, then repeated; their steps fill the loop a whole number of
    // times.
    std::vector<std::string> Patterns;
};

struct Song {
    float Tempo = 120;    // beats per minute
    int StepsPerBeat = 4;
    int Bars = 4;         // the loop's length, four beats a bar
    std::vector<Instrument> Instruments;
    std::vector<std::pair<std::string, std::string>> Patterns;  // name, steps
    std::vector<Track> Tracks;
    float EchoDelay = 0, EchoFeedback = 0, EchoMix = 0;
    // The loop's length in frames, its steps spread evenly over it; 0: from the tempo.
    size_t Frames = 0;
    // Seconds of the loop's end that the render puts before its first step: the seam then
    // falls that far into the loop's closing rest.
    float Start = 0;
    // The render peaks at 0.95; Drive (dB) then pushes it into a limiter that holds the loop
    // below Ceiling, which leaves the loudness but not the peaks.
    float Drive = 0;
    float Ceiling = 0.95f;
};

// The steps a track plays: its patterns one after the other. False with a reason for a
// pattern the song does not have.
bool TrackSteps(const Song& song, const Track& track, std::vector<std::string>* steps,
                std::string* error);
// Note name to frequency (A4 = 440); 0 when the text is no note.
float NoteFrequency(const std::string& note);
// Renders one loop of the song in stereo: notes that ring past the end wrap to the start, so
// the loop repeats without a seam. False with a reason for unknown names or notes and for a
// track whose steps do not fill the loop a whole number of times.
bool RenderSong(const Song& song, int rate, Sound* left, Sound* right, std::string* error);

} // namespace content
