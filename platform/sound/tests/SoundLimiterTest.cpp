// The limiter on the final mix: whatever plays at once, the output stays at or below -1 dBFS;
// a mix below that passes unchanged, and the gain comes back once the loud sounds end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/sound/tests/SoundTestFixture.h"

namespace {
// -1 dBFS of the 16-bit and the 8-bit range.
constexpr int kCeiling16 = 29204;
constexpr int kCeiling8 = 114;

class SoundLimiter : public PullDevice {
public:
    // A looping square wave of the given half-period and level, started at once.
    IDirectSoundBuffer8* StartSquare(DWORD half, int level)
    {
        IDirectSoundBuffer8* b = MonoPattern(0, half * 2, [&](DWORD k) {
            return k < half ? level : (level == 32767 ? -32768 : -level);
        });
        EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        return b;
    }
    // Appends frames of the output to out, each sample centred on 0 (8-bit ones too).
    static void RenderInto(WORD bits, UINT frames, std::vector<int>& out)
    {
        std::vector<BYTE> mix(size_t(frames) * 2 * bits / 8, 0x55);
        ASSERT_EQ(SoundLayerRender(frames, mix.data()), frames);
        for (size_t i = 0; i < size_t(frames) * 2; i++) {
            if (bits == 16) {
                int16_t s;
                memcpy(&s, &mix[i * 2], 2);
                out.push_back(s);
            } else {
                out.push_back(int(mix[i]) - 128);
            }
        }
    }
};

TEST_F(SoundLimiter, LoudMixesStayAtOrBelowTheCeiling)
{
    const struct {
        const char* name;
        WORD bits;
        std::function<void(SoundLimiter&, WORD, std::vector<int>&)> play;
    } cases[] = {
        {"sixteen loud voices started together", 16,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             for (DWORD i = 0; i < 16; i++)
                 t.StartSquare(20 + 3 * i, 30000);
             RenderInto(bits, 5000, out);
         }},
        {"eight loud voices started one by one, mid-chunk", 16,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             for (DWORD i = 0; i < 8; i++) {
                 t.StartSquare(25 + 7 * i, 24000);
                 RenderInto(bits, 300 + 37 * i, out);
             }
             RenderInto(bits, 3000, out);
         }},
        {"one full-scale square wave", 16,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             t.StartSquare(50, 32767);
             RenderInto(bits, 4000, out);
         }},
        {"a full-scale burst after silence, at a chunk's first frame", 16,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             RenderInto(bits, 1024, out);
             t.StartSquare(64, 32767);
             t.StartSquare(90, 32767);
             RenderInto(bits, 3000, out);
         }},
        {"sixteen loud voices at 8-bit output", 8,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             for (DWORD i = 0; i < 16; i++)
                 t.StartSquare(20 + 3 * i, 30000);
             RenderInto(bits, 5000, out);
         }},
        {"a full-scale burst at a chunk's first frame at 8-bit output", 8,
         [](SoundLimiter& t, WORD bits, std::vector<int>& out) {
             RenderInto(bits, 1024, out);
             t.StartSquare(64, 32767);
             RenderInto(bits, 3000, out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX format = PcmFormat(2, 44100, c.bits);
        ASSERT_EQ(primary->SetFormat(&format), DS_OK);
        std::vector<int> out;
        c.play(*this, c.bits, out);
        int ceiling = c.bits == 16 ? kCeiling16 : kCeiling8;
        int peak = 0;
        size_t over = 0, first = 0;
        for (size_t i = 0; i < out.size(); i++) {
            peak = std::max(peak, std::abs(out[i]));
            if (std::abs(out[i]) > ceiling && over++ == 0)
                first = i;
        }
        EXPECT_EQ(over, 0u) << "the first at sample " << first << ", peak " << peak;
        EXPECT_GE(peak, ceiling * 95 / 100) << "limited, not silenced";
        for (IUnknown* u : owned)
            u->Release();
        owned.clear();
        RenderInto(c.bits, 44100, out); // the gain back to 1 for the next case
    }
}

// Two voices whose sum reaches 29196, just under -1 dBFS, come out as their exact sum.
TEST_F(SoundLimiter, AMixBelowTheCeilingIsUntouched)
{
    auto triangle = [](DWORD k) { return int(k < 100 ? k : 200 - k) * 29196 / 100 - 14598; };
    IDirectSoundBuffer8* a = MonoPattern(0, 200, triangle);
    IDirectSoundBuffer8* b = MonoPattern(0, 200, triangle);
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int> out;
    RenderInto(16, 777, out);
    RenderInto(16, 2500, out);
    for (size_t f = 0; f < out.size() / 2; f++) {
        int expected = 2 * triangle(DWORD(f % 200));
        ASSERT_EQ(out[2 * f], expected) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], expected) << "frame " << f;
    }
    // The sum at the ceiling's edge, held for whole chunks.
    ASSERT_EQ(a->Stop(), DS_OK);
    ASSERT_EQ(b->Stop(), DS_OK);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(MonoPattern(0, 64, [](DWORD) { return 14598; })->Play(0, 0, DSBPLAY_LOOPING),
                  DS_OK);
    out.clear();
    RenderInto(16, 3000, out);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], 29196) << "sample " << i;
}

// A steady quiet tone under a full-scale burst that starts mid-chunk: the tone is lowered
// gradually ahead of the burst, and after it rises gradually back to its own level, which it
// holds exactly once the release is over.
TEST_F(SoundLimiter, TheGainFallsAheadOfABurstAndRecoversAfterIt)
{
    const int tone = 10000;
    const DWORD lead = 500, burst = 2000;
    ASSERT_EQ(MonoPattern(0, 64, [&](DWORD) { return tone; })->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    IDirectSoundBuffer8* loud = MonoPattern(0, lead + burst, [&](DWORD k) {
        return k < lead ? 0 : ((k - lead) / 50 % 2 ? -32768 : 32767);
    });
    ASSERT_EQ(loud->Play(0, 0, 0), DS_OK);
    std::vector<int> out;
    RenderInto(16, lead + burst, out);
    EXPECT_EQ(out[0], tone);
    for (DWORD f = 1; f < lead; f++) {
        int step = out[2 * f - 2] - out[2 * f];
        ASSERT_GE(step, 0) << "frame " << f;
        ASSERT_LE(step, 200) << "frame " << f;
    }
    EXPECT_LE(out[2 * (lead - 1)], tone * 3 / 4) << "lowered before the burst";
    for (int s : out)
        ASSERT_LE(std::abs(s), kCeiling16);

    // The release: never falling, in small steps, still short of the tone 30 ms on, and the
    // tone exact from 200 ms on.
    out.clear();
    RenderInto(16, 44100 / 5, out);
    EXPECT_LT(out[2 * 44100 * 30 / 1000], tone);
    for (size_t f = 1; f < out.size() / 2; f++) {
        int step = out[2 * f] - out[2 * f - 2];
        ASSERT_GE(step, 0) << "frame " << f;
        ASSERT_LE(step, 3) << "frame " << f;
    }
    out.clear();
    RenderInto(16, 3000, out);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], tone) << "sample " << i;
}
// A burst at the first frames of an output callback, or of the mixer's own chunk inside one:
// the tone under it is lowered in small steps over the frames before, across the boundary,
// never at once at the boundary itself.
TEST_F(SoundLimiter, TheGainFallsAheadOfABurstAtACallbacksStart)
{
    const int tone = 10000;
    const struct {
        UINT callback; // frames of each render
        DWORD at;      // the burst's first frame
    } cases[] = {
        {512, 512},  {512, 513},   {512, 532},   {512, 562},   {300, 610},
        {4410, 1024}, {4410, 1030}, {4410, 2048 + 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "callbacks of " << c.callback << " frames, burst at "
                                        << c.at);
        ASSERT_EQ(MonoPattern(0, 64, [&](DWORD) { return tone; })->Play(0, 0, DSBPLAY_LOOPING),
                  DS_OK);
        for (int i = 0; i < 3; i++) {
            IDirectSoundBuffer8* loud = MonoPattern(0, c.at + 1000, [&](DWORD k) {
                return k < c.at ? 0 : ((k - c.at) / 50 % 2 ? -32767 : 32767);
            });
            ASSERT_EQ(loud->Play(0, 0, 0), DS_OK);
        }
        std::vector<int> out;
        while (out.size() < size_t(c.at + 1000) * 2)
            RenderInto(16, c.callback, out);
        EXPECT_EQ(out[0], tone);
        for (DWORD f = 1; f < c.at; f++) {
            int step = out[2 * f - 2] - out[2 * f];
            ASSERT_GE(step, 0) << "frame " << f;
            ASSERT_LE(step, 200) << "frame " << f;
        }
        EXPECT_LE(out[2 * (c.at - 1)], tone / 3) << "lowered before the burst";
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_LE(std::abs(out[i]), kCeiling16) << "sample " << i;
        for (IUnknown* u : owned)
            u->Release();
        owned.clear();
        RenderInto(16, 44100, out); // the gain back to 1 for the next case
    }
}
} // namespace
