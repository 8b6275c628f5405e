// The content's sounds mixed by the sound layer in pull mode, as the game plays them at full
// volume: the loudest moment of a fight has to fit below full scale, and the music keeps its
// loudness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "content/src/Recipes.h"
#include "platform/sound/tests/SoundTestFixture.h"

using namespace content;

namespace {

std::string SourceDir()
{
    const char* dir = getenv("SR_SOURCE_DIR");
    return std::string(dir ? dir : "../../..") + "/content";
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// The canonical WAVs of the content: the format and the PCM data after the 44-byte header.
struct Wav {
    WAVEFORMATEX format = {};
    std::vector<uint8_t> data;
};

Wav ParseWav(const std::vector<uint8_t>& file)
{
    Wav w;
    if (file.size() < 44 || memcmp(file.data(), "RIFF", 4) != 0 ||
        memcmp(file.data() + 36, "data", 4) != 0)
        return w;
    uint16_t channels = 0, bits = 0;
    memcpy(&channels, file.data() + 22, 2);
    memcpy(&bits, file.data() + 34, 2);
    w.format = PcmFormat(channels, Read32(file, 24), bits);
    size_t bytes = std::min<size_t>(Read32(file, 40), file.size() - 44);
    w.data.assign(file.begin() + 44, file.begin() + 44 + (long)bytes);
    return w;
}

double RmsDb(const Wav& w)
{
    double sum = 0;
    size_t n = w.data.size() / 2;
    for (size_t i = 0; i < n; i++) {
        int16_t s;
        memcpy(&s, w.data.data() + i * 2, 2);
        sum += double(s) * s;
    }
    return 10 * std::log10(sum / double(n) / (32768.0 * 32768.0));
}

class SoundMix : public PullDevice {
protected:
    void SetUp() override
    {
        PullDevice::SetUp();
        BuildSounds(out);
        BuildMusic(out);
        for (const std::string& e : out.Errors())
            ADD_FAILURE() << e;
    }

    Wav Find(const std::string& key)
    {
        auto p = out.Package().find(key);
        if (p != out.Package().end())
            return ParseWav(p->second);
        auto l = out.Loose().find(key);
        EXPECT_NE(l, out.Loose().end()) << key;
        return l == out.Loose().end() ? Wav{} : ParseWav(l->second);
    }

    IDirectSoundBuffer8* Load(const std::string& key)
    {
        Wav w = Find(key);
        if (w.data.empty()) {
            ADD_FAILURE() << key << ": no sound";
            return nullptr;
        }
        IDirectSoundBuffer8* b = Make(0, DWORD(w.data.size()), w.format);
        if (b)
            Write(b, 0, w.data.data(), DWORD(w.data.size()));
        return b;
    }

    // The rapid gun's shortest time between shots, from the tuning script.
    int RapidInterval()
    {
        std::string ai = out.Source("scripts/AI.txt");
        const std::string key = "\xE9\x80\x9F\xE5\xB0\x84\xE7\x82\xAE\xE6\x97\xB6\xE9\x97\xB4"
                                "\xE9\x97\xB4\xE9\x9A\x94"; // 速射炮时间间隔, UTF-8
        size_t at = ai.find(key);
        return at == std::string::npos ? 0 : atoi(ai.c_str() + at + key.size());
    }

    ContentOutput out{SourceDir()};
};

} // namespace

// Everything that can sound at once at the gun post: the music, the rapid gun at its fastest,
// two aircraft of one kind blowing up together with a hit, three engines within the distance
// where 3D sounds play at full gain, all centred (both channels at full gain). The explosions
// start at a different time of the music and of the gun's cycle in each round.
TEST_F(SoundMix, TheLoudestMomentOfAFightStaysBelowFullScale)
{
    const int interval = RapidInterval();
    ASSERT_GT(interval, 0);
    IDirectSoundBuffer8* music = Load("Sounds/Music/background.wav");
    IDirectSoundBuffer8* gun = Load("Sounds\\fire_01.wav");
    IDirectSoundBuffer8* blasts[] = {Load("Sfx\\air_explo_01.wav"), Load("Sfx\\air_explo_01.wav"),
                                     Load("Sfx\\air_hit_01.wav")};
    IDirectSoundBuffer8* engines[] = {Load("Sfx\\aircraft_fly.wav"), Load("Sfx\\heli_fly.wav"),
                                      Load("Sfx\\airbus_fly.wav")};
    ASSERT_FALSE(HasFailure());

    const UINT rate = 44100, step = rate / 100; // 10 ms
    const UINT gunSteps = std::max(1, interval / 10);
    auto bytes = [](IDirectSoundBuffer8* b) {
        DSBCAPS caps = {};
        caps.dwSize = sizeof(DSBCAPS);
        EXPECT_EQ(b->GetCaps(&caps), DS_OK);
        return caps.dwBufferBytes;
    };
    int peak = 0;
    size_t clipped = 0, samples = 0;
    const int rounds = 24;
    for (int r = 0; r < rounds; r++) {
        DWORD at = DWORD(uint64_t(bytes(music)) * r / rounds) & ~3u;
        ASSERT_EQ(music->SetCurrentPosition(at), DS_OK);
        ASSERT_EQ(music->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        for (size_t e = 0; e < 3; e++) {
            DWORD offset = DWORD(r * 4410 * (e + 1)) % bytes(engines[e]) & ~1u;
            ASSERT_EQ(engines[e]->SetCurrentPosition(offset), DS_OK);
            ASSERT_EQ(engines[e]->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        const UINT blastStep = 20 + UINT(r * 7) % 12;
        for (UINT s = 0; s < 200; s++) {
            if (s % gunSteps == 0) {
                ASSERT_EQ(gun->SetCurrentPosition(0), DS_OK);
                ASSERT_EQ(gun->Play(0, 0, 0), DS_OK);
            }
            if (s == blastStep)
                for (IDirectSoundBuffer8* b : blasts) {
                    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
                    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
                }
            for (int16_t v : Render(step)) {
                peak = std::max(peak, std::abs(int(v)));
                clipped += v >= 32767 || v <= -32768;
                samples++;
            }
        }
        for (IDirectSoundBuffer8* b : {music, gun, blasts[0], blasts[1], blasts[2], engines[0],
                                       engines[1], engines[2]})
            ASSERT_EQ(b->Stop(), DS_OK);
    }
    double peakDb = 20 * std::log10(std::max(peak, 1) / 32768.0);
    EXPECT_EQ(clipped, 0u) << "of " << samples << " samples";
    EXPECT_LT(peakDb, -0.5);
}

// The music plays under the fight as loud as it did when it alone filled the scale (its RMS
// then), within 2 dB.
TEST_F(SoundMix, MusicKeepsItsLoudness)
{
    const struct {
        const char* file;
        double before;
    } songs[] = {{"Sounds/Music/background.wav", -15.3}, {"Sounds/Music/main.wav", -16.9}};
    for (const auto& s : songs) {
        Wav w = Find(s.file);
        ASSERT_FALSE(w.data.empty()) << s.file;
        EXPECT_NEAR(RmsDb(w), s.before, 2.0) << s.file;
    }
}
