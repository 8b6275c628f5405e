/*
 * Builds sounds as float samples, shapes them in place and packs them into 16-bit WAV bytes. Tone
 * makes the raw wave, and the filters, envelopes and mixers each rewrite the Sound they are given.
 * RenderSong is the sequencer: it expands each track into steps, renders each note through Voice,
 * adds it into a circular stereo buffer, then applies echo, peak scaling, drive and limiting. The
 * order matters, since the limiter has to see the final levels. Noise comes from seeds, so a
 * render is repeatable.
 */
#include "tools/contentkit/Sound.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/LittleEndian.h"

namespace content {

namespace {

constexpr double kTwoPi = 6.283185307179586;

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// Scaling by 32767 keeps both ends symmetric: 1 gives 32767 and -1 gives -32767.
int16_t ToPcm(float v)
{
    v = std::max(-1.0f, std::min(1.0f, v));
    return (int16_t)std::lround(v * 32767.0f);
}

std::vector<uint8_t> WavHeader(int channels, int rate, uint32_t dataBytes)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the
    // data chunk's header and then the samples, hence 36.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, (uint32_t)channels);
    Put32(out, (uint32_t)rate);
    Put32(out, (uint32_t)(rate * channels * 2));
    Put16(out, (uint32_t)(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    return out;
}

// A small linear congruential generator; the same seed gives the same noise everywhere.
struct Lcg {
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits: dividing by 2^23 gives 0 up to just below 2, and the shift by 1
        // centres it on zero.
        return (float)(state >> 8) / 8388608.0f - 1.0f;
    }
};

} // namespace

Sound Tone(Wave wave, float f0, float f1, float seconds, int rate, uint32_t seed)
{
    Sound s;
    s.Rate = rate;
    size_t n = (size_t)std::max(0.0f, seconds * (float)rate);
    s.Samples.resize(n);
    Lcg lcg{seed ? seed : 1};
    double phase = 0;
    // The sweep needs two positive ends, as the logarithm has no value otherwise; without them the
    // pitch stays at f0. From 150 to 50 Hz the halfway pitch is 150 * exp(-1.0986 / 2), about 86.6
    // Hz.
    double ratio = f0 > 0 && f1 > 0 ? std::log((double)f1 / f0) : 0;
    for (size_t i = 0; i < n; i++) {
        // Runs from 0 to exactly 1 at the last sample; a single sample would divide by zero.
        double t = n > 1 ? (double)i / (double)(n - 1) : 0;
        double f = f0 > 0 ? (ratio != 0 ? f0 * std::exp(ratio * t) : f0) : 0;
        double p = phase - std::floor(phase);
        float v = 0;
        switch (wave) {
        case Wave::Sine: v = (float)std::sin(kTwoPi * p); break;
        case Wave::Saw: v = (float)(2 * p - 1); break;
        case Wave::Square: v = p < 0.5 ? 1.0f : -1.0f; break;
        case Wave::Triangle: v = (float)(p < 0.5 ? 4 * p - 1 : 3 - 4 * p); break;
        case Wave::Noise: v = lcg.Next(); break;
        }
        s.Samples[i] = v;
        // Phase is summed from step to step instead of computed as frequency times time, so the
        // wave stays continuous while the pitch moves.
        phase += f / rate;
    }
    return s;
}

void Envelope(Sound& s, float attack, float decay, float sustain, float release)
{
    size_t n = s.Samples.size();
    float rate = (float)s.Rate;
    for (size_t i = 0; i < n; i++) {
        float t = (float)i / rate, left = (float)(n - i) / rate;
        float g;
        // With an attack or decay of 0 its branch is never entered, so neither division meets a
        // zero.
        if (t < attack)
            g = t / attack;
        else if (t < attack + decay)
            g = 1 - (1 - sustain) * (t - attack) / decay;
        else
            g = sustain;
        // The release multiplies the stage already reached, so in a short sound it may overlap the
        // attack or decay.
        if (release > 0 && left < release)
            g *= left / release;
        s.Samples[i] *= g;
    }
}

void Decay(Sound& s, float halfLife)
{
    for (size_t i = 0; i < s.Samples.size(); i++)
        s.Samples[i] *= std::pow(0.5f, (float)i / (float)s.Rate / halfLife);
    // The exponential never reaches zero by itself, so the last sample is forced to silence.
    if (!s.Samples.empty())
        s.Samples.back() = 0;
}

void LowPass(Sound& s, float cutoff)
{
    // One-pole smoothing factor: y moves this share of the way to each new sample. A higher cutoff
    // brings it nearer to 1, which follows the input more closely.
    float a = 1 - std::exp(-(float)kTwoPi * cutoff / (float)s.Rate);
    float y = 0;
    for (float& v : s.Samples)
        v = y += a * (v - y);
}

void HighPass(Sound& s, float cutoff)
{
    float a = 1 - std::exp(-(float)kTwoPi * cutoff / (float)s.Rate);
    float low = 0;
    for (float& v : s.Samples) {
        // Tracks the low part as LowPass does, then subtracts it, leaving what changes faster than
        // the cutoff.
        low += a * (v - low);
        v -= low;
    }
}

void Distort(Sound& s, float drive)
{
    // Dividing by this keeps full scale where it was: an input of 1 comes out as 1 for a positive
    // drive, while quieter samples are lifted towards it.
    float norm = std::tanh(drive);
    for (float& v : s.Samples)
        v = std::tanh(v * drive) / norm;
}

void Echo(Sound& s, float delay, float feedback, float mix)
{
    size_t d = (size_t)(delay * (float)s.Rate);
    if (d == 0)
        return;
    // Room for four more delays, so the echoes can ring on after the dry sound ends.
    size_t tail = (size_t)((float)d * 4);
    s.Samples.resize(s.Samples.size() + tail, 0);
    std::vector<float> wet(s.Samples.size(), 0);
    // The echo is built apart from the dry samples: the first repeat has full level, the next is
    // scaled by feedback, then by its square. Mixing waits for the second loop so that mixed
    // output is not fed back in.
    for (size_t i = d; i < s.Samples.size(); i++)
        wet[i] = s.Samples[i - d] + feedback * wet[i - d];
    for (size_t i = 0; i < s.Samples.size(); i++)
        s.Samples[i] += mix * wet[i];
}

void Gain(Sound& s, float gain)
{
    for (float& v : s.Samples)
        v *= gain;
}

void MixInto(Sound& dst, const Sound& src, float at, float gain)
{
    // The start is counted at dst's rate and src is added sample for sample, without resampling.
    // Negative times start at 0.
    size_t start = (size_t)std::max(0.0f, at * (float)dst.Rate);
    if (dst.Samples.size() < start + src.Samples.size())
        dst.Samples.resize(start + src.Samples.size(), 0);
    for (size_t i = 0; i < src.Samples.size(); i++)
        dst.Samples[start + i] += gain * src.Samples[i];
}

void Normalize(Sound& s, float peak)
{
    float m = 0;
    for (float v : s.Samples)
        m = std::max(m, std::fabs(v));
    // Silence has no peak to scale by and is left as it is.
    if (m > 0)
        Gain(s, peak / m);
}

void LimitLoop(Sound& left, Sound& right, float ceiling, float release)
{
    size_t n = std::min(left.Samples.size(), right.Samples.size());
    if (n == 0 || !(ceiling > 0))
        return;
    std::vector<float> need(n, 1);
    for (size_t i = 0; i < n; i++) {
        // The louder channel decides one gain for both, so limiting does not shift the stereo
        // balance.
        float a = std::max(std::fabs(left.Samples[i]), std::fabs(right.Samples[i]));
        if (a > ceiling)
            need[i] = ceiling / a;
    }
    // The attack: a straight ramp down to each peak's gain, at most `ahead` samples long.
    size_t ahead = std::min(n - 1, (size_t)(0.003f * (float)left.Rate) + 1);
    std::vector<float> target(n, 1);
    for (size_t i = 0; i < n; i++) {
        float r = need[i];
        if (r < 1)
            for (size_t k = 0; k <= ahead; k++) {
                float& t = target[i >= k ? i - k : i + n - k];
                // With r = 0.5 and ahead = 133, the peak itself gets 0.5 and the sample 67 before
                // it 0.5 + 0.5 * 67 / 134 = 0.75. Where ramps overlap, the lowest gain wins.
                t = std::min(t, r + (1 - r) * (float)k / (float)(ahead + 1));
            }
    }
    // The release, twice round the loop so that its start carries on from its end. The gain
    // never rises above the target, so no sample passes the ceiling.
    float back = std::exp(-1.0f / (std::max(release, 1e-4f) * (float)left.Rate));
    float gain = 1;
    for (int turn = 0; turn < 2; turn++)
        for (size_t i = 0; i < n; i++) {
            // Drops at once to a lower target and climbs back gradually. The first turn changes no
            // samples; it only finds the gain with which the second must begin.
            gain = target[i] < gain ? target[i] : target[i] + (gain - target[i]) * back;
            if (turn == 1) {
                left.Samples[i] *= gain;
                right.Samples[i] *= gain;
            }
        }
}

void MakeLoop(Sound& s, float seconds)
{
    size_t f = std::min((size_t)(seconds * (float)s.Rate), s.Samples.size() / 2);
    if (f == 0)
        return;
    size_t n = s.Samples.size() - f;
    for (size_t i = 0; i < f; i++) {
        float t = (float)i / (float)f;
        // At i = 0 the result is purely sample n, the one that followed the new last sample n - 1,
        // so the join is continuous. The sound gets f samples shorter.
        s.Samples[i] = s.Samples[i] * t + s.Samples[n + i] * (1 - t);
    }
    s.Samples.resize(n);
}

std::vector<uint8_t> Wav16(const Sound& mono)
{
    std::vector<uint8_t> out = WavHeader(1, mono.Rate, (uint32_t)mono.Samples.size() * 2);
    for (float v : mono.Samples)
        Put16(out, (uint16_t)ToPcm(v));
    return out;
}

std::vector<uint8_t> Wav16Stereo(const Sound& left, const Sound& right)
{
    // The shorter channel is filled up with silence; the rate is taken from the left one.
    size_t n = std::max(left.Samples.size(), right.Samples.size());
    std::vector<uint8_t> out = WavHeader(2, left.Rate, (uint32_t)n * 4);
    for (size_t i = 0; i < n; i++) {
        Put16(out, (uint16_t)ToPcm(i < left.Samples.size() ? left.Samples[i] : 0));
        Put16(out, (uint16_t)ToPcm(i < right.Samples.size() ? right.Samples[i] : 0));
    }
    return out;
}

float NoteFrequency(const std::string& note)
{
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G')
        return 0;
    int semi = kSemis[note[0] - 'A'];
    size_t i = 1;
    if (note[i] == '#') {
        semi++;
        i++;
    } else if (note[i] == 'b') {
        semi--;
        i++;
    }
    // The length test comes first, so a text like C# ends here without a read past its end. The
    // octave is exactly one digit.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '9')
        return 0;
    int octave = note[i] - '0';
    // Semitones from A4: C4 gives 0 + 0 - 9 = -9, about 261.6 Hz. B#3 has semitone 12 and so lands
    // on C4 as well.
    int fromA4 = (octave - 4) * 12 + semi - 9;
    return 440.0f * std::pow(2.0f, (float)fromA4 / 12.0f);
}

namespace {

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        // The bar sign only separates, so patterns can mark their bars without adding a step.
        if (c == ' ' || c == '\t' || c == '\n' || c == '|') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

Sound Voice(const Instrument& in, float freq, float seconds, float level, int rate,
            uint32_t seed)
{
    if (in.Drum) {
        Sound s = Tone(in.WaveForm, in.DrumFrom, in.DrumTo, in.DrumLength, rate, seed);
        // A quarter of the length as half-life makes four halvings, so a strike falls to about
        // 1/16 by its end. A drum ignores the note's pitch and held time.
        Decay(s, in.DrumLength / 4);
        Envelope(s, 0.001f, 0, 1, 0.005f);
        if (in.LowPass > 0)
            LowPass(s, in.LowPass);
        Gain(s, in.Gain * level);
        return s;
    }
    // The release is added to the held time, so the note stays up for all its steps and fades
    // afterwards.
    Sound s = Tone(in.WaveForm, freq, freq, seconds + in.Release, rate, seed);
    if (in.Detune != 0) {
        // Cents are 1200 to the octave: 12 cents give a factor of about 1.007. The gain of 0.5
        // makes up for adding two waves.
        float f2 = freq * std::pow(2.0f, in.Detune / 1200.0f);
        MixInto(s, Tone(in.WaveForm, f2, f2, seconds + in.Release, rate, seed + 1), 0, 1);
        Gain(s, 0.5f);
    }
    if (in.LowPass > 0)
        LowPass(s, in.LowPass);
    Envelope(s, in.Attack, in.Decay, in.Sustain, in.Release);
    Gain(s, in.Gain * level);
    return s;
}

} // namespace

bool TrackSteps(const Song& song, const Track& track, std::vector<std::string>* steps,
                std::string* error)
{
    steps->clear();
    for (const std::string& p : track.Patterns) {
        auto it = std::find_if(song.Patterns.begin(), song.Patterns.end(),
                               [&p](const auto& named) { return named.first == p; });
        if (it == song.Patterns.end()) {
            if (error)
                *error = "unknown pattern [" + p + "]";
            return false;
        }
        std::vector<std::string> more = Split(it->second);
        steps->insert(steps->end(), more.begin(), more.end());
    }
    return true;
}

bool RenderSong(const Song& song, int rate, Sound* left, Sound* right, std::string* error)
{
    auto fail = [error](const std::string& m) {
        if (error)
            *error = m;
        return false;
    };
    // Points into the song's own list, which stays unchanged during the render. Of two instruments
    // with the same name the later one is used.
    std::map<std::string, const Instrument*> instruments;
    for (const Instrument& in : song.Instruments)
        instruments[in.Name] = &in;
    size_t totalSteps = (size_t)song.Bars * 4 * (size_t)song.StepsPerBeat;
    // At tempo 120 with 4 steps a beat, a step is 60 / 120 / 4 = 0.125 s, so 4 bars are 64 steps
    // or 8 s. A given frame count overrides the tempo.
    double stepSeconds = song.Frames > 0 ? (double)song.Frames / rate / (double)totalSteps
                                         : 60.0 / song.Tempo / song.StepsPerBeat;
    size_t length = song.Frames > 0 ? song.Frames
                                    : (size_t)std::llround(stepSeconds * (double)totalSteps * rate);
    if (length == 0)
        return fail("the loop has no length");
    left->Rate = right->Rate = rate;
    left->Samples.assign(length, 0);
    right->Samples.assign(length, 0);
    uint32_t seed = 1;
    for (const Track& track : song.Tracks) {
        auto it = instruments.find(track.Instrument);
        if (it == instruments.end())
            return fail("unknown instrument [" + track.Instrument + "]");
        const Instrument& in = *it->second;
        std::vector<std::string> steps;
        std::string unknown;
        if (!TrackSteps(song, track, &steps, &unknown))
            return fail(unknown);
        if (steps.empty())
            continue;
        if (totalSteps % steps.size() != 0)
            return fail("the track of [" + in.Name + "] runs " + std::to_string(steps.size()) +
                        " steps, which do not fill the loop's " + std::to_string(totalSteps));
        // Panning only lowers the far side: 0.5 gives left 0.5 and right 1.
        float panL = std::min(1.0f, 1 - in.Pan), panR = std::min(1.0f, 1 + in.Pan);
        for (size_t i = 0; i < totalSteps; i++) {
            const std::string& step = steps[i % steps.size()];
            if (step == "." || step == "-")
                continue;
            float freq = 0, level = 1;
            if (in.Drum) {
                if (step.size() == 1 && step[0] >= '1' && step[0] <= '9')
                    level = (float)(step[0] - '0') / 9.0f;
            } else if ((freq = NoteFrequency(step)) == 0) {
                return fail("not a note: [" + step + "] in a track of [" + in.Name + "]");
            }
            size_t held = 1;
            // Looks ahead round the loop, so a hold at the start extends the last note. The cap
            // ends the search after one full turn.
            while (held < totalSteps && steps[(i + held) % steps.size()] == "-")
                held++;
            Sound v = Voice(in, freq, (float)(stepSeconds * (double)held), level, rate, seed++);
            // Placed from the step number, not from the previous note, so rounding errors do not
            // add up.
            size_t at = (size_t)std::llround(stepSeconds * (double)i * rate) % length;
            for (float sample : v.Samples) {
                left->Samples[at] += sample * panL;
                right->Samples[at] += sample * panR;
                // What rings past the end is added at the start, as often as the voice's length
                // requires.
                if (++at == length)
                    at = 0;
            }
        }
    }
    if (song.EchoDelay > 0 && song.EchoMix > 0) {
        size_t d = (size_t)(song.EchoDelay * (float)rate) % length;
        for (Sound* s : {left, right}) {
            std::vector<float> wet(length, 0);
            // Circular: enough turns for the feedback to settle.
            for (int turn = 0; turn < 8; turn++)
                for (size_t i = 0; i < length; i++) {
                    // Before the first delay has passed, this reads the end of the loop from the
                    // turn before.
                    size_t j = i >= d ? i - d : i + length - d;
                    wet[i] = s->Samples[j] + song.EchoFeedback * wet[j];
                }
            for (size_t i = 0; i < length; i++)
                s->Samples[i] += song.EchoMix * wet[i];
        }
    }
    float peak = 0;
    for (size_t i = 0; i < length; i++)
        peak = std::max(peak, std::max(std::fabs(left->Samples[i]), std::fabs(right->Samples[i])));
    // Only lowers the level; a quieter render keeps its own. One factor for both channels keeps
    // their balance.
    if (peak > 0.95f) {
        Gain(*left, 0.95f / peak);
        Gain(*right, 0.95f / peak);
    }
    if (song.Drive != 0) {
        // Decibels to a factor: 6 dB is about 2.
        float drive = std::pow(10.0f, song.Drive / 20);
        Gain(*left, drive);
        Gain(*right, drive);
    }
    if (song.Ceiling < 0.95f || song.Drive > 0)
        LimitLoop(*left, *right, std::min(song.Ceiling, 0.95f), 0.02f);
    size_t start = (size_t)std::llround(std::max(0.0f, song.Start) * (float)rate) % length;
    // Moves the last start frames to the front. The loop is circular, so this changes where it
    // begins and not how it sounds when repeated.
    if (start > 0)
        for (Sound* s : {left, right})
            std::rotate(s->Samples.begin(), s->Samples.end() - (long)start, s->Samples.end());
    return true;
}

} // namespace content
