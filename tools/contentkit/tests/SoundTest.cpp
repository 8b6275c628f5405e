#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "media/YMWaveFile.h"
#include "tools/contentkit/Sound.h"

using namespace content;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseFilePackage();
        ASSERT_TRUE(InitializeFileModule(false));
    }
    void TearDown() override { FinalizeFileModule(); }

    // Opens the bytes the way the game opens a sound: a file image through the WAV reader.
    bool Open(const std::vector<uint8_t>& bytes, YMWaveFile& wave)
    {
        std::ofstream("s.wav", std::ios::binary)
            .write((const char*)bytes.data(), (long)bytes.size());
        if (!m_image.Open("s.wav", YFILE_READ))
            return false;
        m_image.ResetPointer();
        return wave.Open(&m_image);
    }
    YFileImage m_image;
};

// The largest jump between two neighbouring samples, and the jump from the last to the first.
void Steps(const std::vector<float>& s, float* largest, float* seam)
{
    *largest = 0;
    for (size_t i = 1; i < s.size(); i++)
        *largest = std::max(*largest, std::fabs(s[i] - s[i - 1]));
    *seam = std::fabs(s.front() - s.back());
}

} // namespace

TEST_F(SoundTest, CanonicalHeaderReadByTheWaveReader)
{
    Sound tone = Tone(Wave::Sine, 441, 441, 0.1f, 22050);
    std::vector<uint8_t> mono = Wav16(tone);
    ASSERT_EQ(mono.size(), 44u + tone.Samples.size() * 2);
    EXPECT_EQ(memcmp(mono.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32(mono, 4), mono.size() - 8);
    EXPECT_EQ(memcmp(mono.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32(mono, 16), 16u);
    EXPECT_EQ(memcmp(mono.data() + 36, "data", 4), 0);
    EXPECT_EQ(U32(mono, 40), tone.Samples.size() * 2);

    YMWaveFile wave;
    ASSERT_TRUE(Open(mono, wave));
    EXPECT_EQ(wave.m_Format.wFormatTag, 1);
    EXPECT_EQ(wave.m_Format.nChannels, 1);
    EXPECT_EQ(wave.m_Format.nSamplesPerSec, 22050u);
    EXPECT_EQ(wave.m_Format.wBitsPerSample, 16);
    EXPECT_EQ(wave.m_Format.nBlockAlign, 2);
    EXPECT_EQ(wave.m_Format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(wave.m_dwDataStart, 44u);
    EXPECT_EQ(wave.m_dwDataBytes, tone.Samples.size() * 2);
    std::vector<int16_t> pcm(tone.Samples.size());
    DWORD count = 0;
    bool end = false;
    ASSERT_TRUE(wave.ReadData(pcm.data(), (DWORD)pcm.size() * 2, &count, &end));
    ASSERT_EQ(count, pcm.size() * 2);
    // Sample 5 of a 441 Hz sine at 22050 Hz: sin(2 pi 0.1).
    EXPECT_NEAR(pcm[5], 32767 * std::sin(2 * 3.14159265 * 0.1), 2);
    wave.Close();

    Sound loud = tone;
    Gain(loud, 4);
    std::vector<uint8_t> stereo = Wav16Stereo(loud, tone);
    YMWaveFile w2;
    ASSERT_TRUE(Open(stereo, w2));
    EXPECT_EQ(w2.m_Format.nChannels, 2);
    EXPECT_EQ(w2.m_Format.nBlockAlign, 4);
    int16_t frame[2];
    memcpy(frame, stereo.data() + 44 + 5 * 4, 4);
    EXPECT_EQ(frame[0], 32767) << "clipped, not wrapped";
    EXPECT_NEAR(frame[1], pcm[5], 1);
    w2.Close();
}

TEST(Sound, SweepsEnvelopesAndFiltersDoWhatTheySay)
{
    // A sweep from 200 to 800 Hz: zero crossings get denser toward the end.
    Sound sweep = Tone(Wave::Sine, 200, 800, 1, 8000);
    auto crossings = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = from + 1; i < to; i++)
            n += (sweep.Samples[i - 1] < 0) != (sweep.Samples[i] < 0);
        return n;
    };
    EXPECT_GT(crossings(7000, 8000), 3 * crossings(0, 1000));

    Sound env = Tone(Wave::Square, 100, 100, 1, 1000);
    Envelope(env, 0.1f, 0.1f, 0.5f, 0.2f);
    EXPECT_NEAR(std::fabs(env.Samples[50]), 0.5f, 0.02f);
    EXPECT_NEAR(std::fabs(env.Samples[500]), 0.5f, 0.02f);
    EXPECT_LT(std::fabs(env.Samples[999]), 0.01f);

    Sound low = Tone(Wave::Noise, 0, 0, 1, 8000, 3), high = low;
    LowPass(low, 200);
    HighPass(high, 2000);
    float lowStep, highStep, seam;
    Steps(low.Samples, &lowStep, &seam);
    Steps(high.Samples, &highStep, &seam);
    EXPECT_LT(lowStep, highStep);

    Sound a = Tone(Wave::Noise, 0, 0, 0.5f, 8000, 9), b = Tone(Wave::Noise, 0, 0, 0.5f, 8000, 9);
    EXPECT_EQ(a.Samples, b.Samples) << "seeded";
}

TEST(Sound, MusicLoopJoinsItsStartWithoutAClick)
{
    Song song;
    song.Tempo = 150;
    song.Bars = 1;
    Instrument lead{"lead", Wave::Saw, 0.01f, 0.1f, 0.8f, 0.4f, 0.3f, 3000, 0.2f};
    Instrument kick{"kick", Wave::Sine};
    kick.Drum = true;
    song.Instruments = {lead, kick};
    // The last note rings past the end of the loop, and a long echo tail follows.
    song.Patterns = {{"tune", ". . E4 . G4 . C5 . E5 . G5 . C6 . - C6"}, {"beat", ". . x ."}};
    song.Tracks = {{"lead", {"tune"}}, {"kick", {"beat"}}};
    song.EchoDelay = 0.27f;
    song.EchoFeedback = 0.5f;
    song.EchoMix = 0.4f;
    Sound left, right;
    std::string error;
    ASSERT_TRUE(RenderSong(song, 22050, &left, &right, &error)) << error;
    ASSERT_EQ(left.Samples.size(), (size_t)std::llround(1.6 * 22050));
    for (const Sound* s : {&left, &right}) {
        float largest, seam;
        Steps(s->Samples, &largest, &seam);
        EXPECT_GT(largest, 0.01f);
        EXPECT_LE(seam, largest) << "the wrap is no larger a step than any inside";
        float peak = 0;
        for (float v : s->Samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 0.95f + 1e-4f);
    }
    // The loop starts with rests: what sounds there is the last note and the echo wrapped.
    EXPECT_GT(std::fabs(left.Samples[200]), 1e-3f);

    song.Patterns[0].second = "C4 H9";
    EXPECT_FALSE(RenderSong(song, 22050, &left, &right, &error));
    EXPECT_NE(error.find("H9"), std::string::npos);
    // Three steps in a loop of sixteen would break off at the seam.
    song.Patterns[0].second = "C4 . E4";
    EXPECT_FALSE(RenderSong(song, 22050, &left, &right, &error));
    EXPECT_NE(error.find("[lead]"), std::string::npos) << error;
}

// A loop can be given its length in frames, its steps spread evenly over it, and a start part
// way into its close: the render is then the same loop, turned.
TEST(Sound, MusicLoopOfAGivenLengthAndStart)
{
    Song song;
    song.Tempo = 150;
    song.Bars = 1;
    Instrument lead{"lead", Wave::Saw, 0.01f, 0.1f, 0.8f, 0.4f, 0.3f, 3000, 0.2f};
    song.Instruments = {lead};
    song.Patterns = {{"tune", ". . E4 . G4 . C5 . E5 . G5 . C6 . - ."}};
    song.Tracks = {{"lead", {"tune"}}};
    song.EchoDelay = 0.27f;
    song.EchoFeedback = 0.5f;
    song.EchoMix = 0.4f;
    Sound base, baseRight, right;
    std::string error;
    ASSERT_TRUE(RenderSong(song, 22050, &base, &baseRight, &error)) << error;
    const size_t length = base.Samples.size();

    Sound left;
    song.Frames = length;
    ASSERT_TRUE(RenderSong(song, 22050, &left, &right, &error)) << error;
    EXPECT_EQ(left.Samples, base.Samples) << "the tempo's own length spreads the steps alike";

    song.Frames = length - 37;
    ASSERT_TRUE(RenderSong(song, 22050, &left, &right, &error)) << error;
    ASSERT_EQ(left.Samples.size(), length - 37);
    float largest, seam;
    Steps(left.Samples, &largest, &seam);
    EXPECT_LE(seam, largest) << "a loop of a given length joins its start as well";

    song.Frames = 0;
    song.Start = 0.1f;
    ASSERT_TRUE(RenderSong(song, 22050, &left, &right, &error)) << error;
    for (auto [got, from] : {std::pair{&left, &base}, std::pair{&right, &baseRight}}) {
        std::vector<float> turned = from->Samples;
        std::rotate(turned.begin(), turned.end() - 2205, turned.end());
        EXPECT_EQ(got->Samples, turned) << "the loop's last 0.1 s come first, in both channels";
    }
    song.Start = -0.1f;
    ASSERT_TRUE(RenderSong(song, 22050, &left, &right, &error)) << error;
    EXPECT_EQ(left.Samples, base.Samples) << "a start before the loop is its first step";

    song.Start = 0;
    song.Bars = 0;
    EXPECT_FALSE(RenderSong(song, 22050, &left, &right, &error));
    EXPECT_EQ(error, "the loop has no length");
}

TEST(Sound, NoteNames)
{
    EXPECT_FLOAT_EQ(NoteFrequency("A4"), 440);
    EXPECT_NEAR(NoteFrequency("C4"), 261.63f, 0.01f);
    EXPECT_NEAR(NoteFrequency("F#3"), 185.0f, 0.01f);
    EXPECT_FLOAT_EQ(NoteFrequency("Bb2"), NoteFrequency("A#2"));
    EXPECT_EQ(NoteFrequency("H4"), 0);
    EXPECT_EQ(NoteFrequency("C"), 0);
    EXPECT_EQ(NoteFrequency("C44"), 0);
}

// The limiter holds every sample of a loop below its ceiling, leaves what lies far from a peak
// as it was, and ramps down ahead of a peak at the loop's start from the end of the loop.
TEST(Sound, LimitLoopHoldsPeaksAndRunsOverTheSeam)
{
    Sound left, right;
    left.Rate = right.Rate = 44100;
    left.Samples.assign(44100, 0.3f);
    right.Samples.assign(44100, -0.3f);
    left.Samples[0] = 0.9f;
    right.Samples[22050] = -1.2f;
    LimitLoop(left, right, 0.5f, 0.02f);
    float peak = 0;
    for (size_t i = 0; i < left.Samples.size(); i++)
        peak = std::max({peak, std::fabs(left.Samples[i]), std::fabs(right.Samples[i])});
    EXPECT_LE(peak, 0.5f);
    EXPECT_NEAR(left.Samples[11025], 0.3f, 1e-4f);
    EXPECT_NEAR(right.Samples[33075], -0.3f, 1e-4f);
    // Just before the peak at the start: the end of the loop is turned down already.
    EXPECT_LT(left.Samples[44099], 0.3f * 0.7f);
    // Both channels share the gain: the left sample beside the right channel's peak.
    EXPECT_LT(left.Samples[22050], 0.3f * 0.5f);
}
