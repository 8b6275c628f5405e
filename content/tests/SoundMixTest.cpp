// The content's sounds mixed by the sound layer in pull mode, as the game plays them at full
// volume: the loudest moment of a fight stays at or below the mixer's ceiling of -1 dBFS, a gun
// held on fire is heard over the music, and the music keeps its loudness, runs long and loops
// in a rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "content/src/Recipes.h"
#include "media/YMSoundStream.h"
#include "media/YMWaveFile.h"
#include "media/tests/MediaTestUtil.h"
#include "platform/core/Time.h"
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

std::vector<int16_t> Samples(const Wav& w)
{
    std::vector<int16_t> s(w.data.size() / 2);
    memcpy(s.data(), w.data.data(), s.size() * 2);
    return s;
}

// RMS of n 16-bit samples, as a fraction of full scale.
double Rms(const int16_t* s, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(n)) / 32768.0;
}

double RmsDb(const std::vector<int16_t>& s)
{
    return 20 * std::log10(Rms(s.data(), s.size()));
}

class SoundMix : public PullDevice {
protected:
    // The sounds and the music are made once for all the tests.
    static void SetUpTestSuite()
    {
        built = new ContentOutput(SourceDir());
        BuildSounds(*built);
        BuildMusic(*built);
    }
    static void TearDownTestSuite()
    {
        delete built;
        built = nullptr;
    }
    void SetUp() override
    {
        PullDevice::SetUp();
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

    // A time in milliseconds from the tuning script, by its key in UTF-8.
    int Tuning(const std::string& key)
    {
        std::string ai = out.Source("scripts/AI.txt");
        size_t at = ai.find(key);
        return at == std::string::npos ? 0 : atoi(ai.c_str() + at + key.size());
    }

    static DWORD Bytes(IDirectSoundBuffer8* b)
    {
        DSBCAPS caps = {};
        caps.dwSize = sizeof(DSBCAPS);
        EXPECT_EQ(b->GetCaps(&caps), DS_OK);
        return caps.dwBufferBytes;
    }

    static ContentOutput* built;
    ContentOutput& out = *built;
};

ContentOutput* SoundMix::built = nullptr;

// The three guns, each with its shortest time between shots in the tuning script.
const struct {
    const char* file;
    const char* interval;
} kGuns[] = {
    {"Sounds\\fire_01.wav", "\xE9\x80\x9F\xE5\xB0\x84\xE7\x82\xAE\xE6\x97\xB6\xE9\x97\xB4"
                             "\xE9\x97\xB4\xE9\x9A\x94"}, // 速射炮时间间隔
    {"Sounds\\fire_02.wav", "\xE6\x95\xA3\xE5\xB0\x84\xE7\x82\xAE\xE6\x97\xB6\xE9\x97\xB4"
                             "\xE9\x97\xB4\xE9\x9A\x94"}, // 散射炮时间间隔
    {"Sounds\\fire_03.wav", "\xE7\x88\x86\xE7\x82\xB8\xE7\x82\xAE\xE6\x97\xB6\xE9\x97\xB4"
                             "\xE9\x97\xB4\xE9\x9A\x94"}, // 爆炸炮时间间隔
};

const char* const kSongs[] = {"Sounds/Music/main.wav", "Sounds/Music/background.wav"};

// The sounds of the package the game plays looping: the aircraft's engines and the whistle of
// a falling one. Every other sound plays once.
const char* const kLoopedSounds[] = {"Sfx\\aircraft_fly.wav", "Sfx\\heli_fly.wav",
                                     "Sfx\\airbus_fly.wav", "Sfx\\air_fall.wav"};

} // namespace

// A loud moment of an ordinary fight at the gun post: the music, a gun at its fastest, two
// aircraft of one kind blowing up together with a hit, three engines within the distance
// where 3D sounds play at full gain, all centred (both channels at full gain). The explosions
// start at a different time of the music and of the gun's cycle in each round; each gun in
// turn.
TEST_F(SoundMix, TheLoudestMomentOfAFightStaysBelowFullScale)
{
    IDirectSoundBuffer8* music = Load("Sounds/Music/background.wav");
    IDirectSoundBuffer8* blasts[] = {Load("Sfx\\air_explo_01.wav"), Load("Sfx\\air_explo_01.wav"),
                                     Load("Sfx\\air_hit_01.wav")};
    IDirectSoundBuffer8* engines[] = {Load("Sfx\\aircraft_fly.wav"), Load("Sfx\\heli_fly.wav"),
                                      Load("Sfx\\airbus_fly.wav")};
    ASSERT_FALSE(HasFailure());

    const UINT rate = 44100, step = rate / 100; // 10 ms
    for (const auto& g : kGuns) {
        SCOPED_TRACE(g.file);
        const int interval = Tuning(g.interval);
        ASSERT_GT(interval, 0);
        IDirectSoundBuffer8* gun = Load(g.file);
        ASSERT_NE(gun, nullptr);
        const UINT gunSteps = std::max(1, interval / 10);
        int peak = 0;
        size_t clipped = 0, samples = 0;
        const int rounds = 24;
        for (int r = 0; r < rounds; r++) {
            DWORD at = DWORD(uint64_t(Bytes(music)) * r / rounds) & ~3u;
            ASSERT_EQ(music->SetCurrentPosition(at), DS_OK);
            ASSERT_EQ(music->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            for (size_t e = 0; e < 3; e++) {
                DWORD offset = DWORD(r * 4410 * (e + 1)) % Bytes(engines[e]) & ~1u;
                ASSERT_EQ(engines[e]->SetCurrentPosition(offset), DS_OK);
                ASSERT_EQ(engines[e]->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            }
            const UINT blastStep = 20 + UINT(r * 7) % (gunSteps < 12 ? 12 : gunSteps);
            for (UINT s = 0; s < blastStep + 150; s++) {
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
            for (IDirectSoundBuffer8* b : {music, gun, blasts[0], blasts[1], blasts[2],
                                           engines[0], engines[1], engines[2]})
                ASSERT_EQ(b->Stop(), DS_OK);
        }
        double peakDb = 20 * std::log10(std::max(peak, 1) / 32768.0);
        EXPECT_EQ(clipped, 0u) << "of " << samples << " samples";
        EXPECT_LE(peakDb, -1.0);
    }
}

// A bonus formation downed in one frame, each transport with its own explosion and hit, under
// the music, a gun at its fastest, the five engines, a wolf and a background voice: their peaks
// sum far past full scale, and the mixer's ceiling holds the loudest moment to -1 dBFS. The
// explosions start at a different time of the music and of the gun's cycle in each round.
TEST_F(SoundMix, AFormationDownedAtOnceStaysAtTheCeiling)
{
    IDirectSoundBuffer8* music = Load("Sounds/Music/background.wav");
    IDirectSoundBuffer8* gun = Load("Sounds\\fire_01.wav");
    std::vector<IDirectSoundBuffer8*> looped, once;
    for (int i = 0; i < 5; i++) {
        looped.push_back(Load("Sfx\\airbus_fly.wav"));
        once.push_back(Load("Sfx\\air_explo_01.wav"));
        once.push_back(Load("Sfx\\air_hit_01.wav"));
    }
    once.push_back(Load("Sfx\\w_hit_01.wav"));
    once.push_back(Load("Sounds\\Music\\background_04.wav"));
    ASSERT_FALSE(HasFailure());

    const UINT step = 441; // 10 ms
    const int interval = Tuning(kGuns[0].interval);
    ASSERT_GT(interval, 0);
    const UINT gunSteps = std::max(1, interval / 10);
    int peak = 0;
    size_t clipped = 0;
    const int rounds = 12;
    for (int r = 0; r < rounds; r++) {
        DWORD at = DWORD(uint64_t(Bytes(music)) * r / rounds) & ~3u;
        ASSERT_EQ(music->SetCurrentPosition(at), DS_OK);
        ASSERT_EQ(music->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        for (size_t e = 0; e < looped.size(); e++) {
            ASSERT_EQ(looped[e]->SetCurrentPosition(DWORD(r * 882 * (e + 1)) % Bytes(looped[e]) & ~1u),
                      DS_OK);
            ASSERT_EQ(looped[e]->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        const UINT downed = 20 + UINT(r * 7) % 12;
        for (UINT s = 0; s < downed + 100; s++) {
            if (s % gunSteps == 0) {
                ASSERT_EQ(gun->SetCurrentPosition(0), DS_OK);
                ASSERT_EQ(gun->Play(0, 0, 0), DS_OK);
            }
            if (s == downed)
                for (IDirectSoundBuffer8* b : once) {
                    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
                    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
                }
            for (int16_t v : Render(step)) {
                peak = std::max(peak, std::abs(int(v)));
                clipped += v >= 32767 || v <= -32768;
            }
        }
        for (IDirectSoundBuffer8* b : {music, gun})
            ASSERT_EQ(b->Stop(), DS_OK);
        for (IDirectSoundBuffer8* b : looped)
            ASSERT_EQ(b->Stop(), DS_OK);
        for (IDirectSoundBuffer8* b : once)
            ASSERT_EQ(b->Stop(), DS_OK);
        Render(44100 / 5); // the mixer's gain back to 1
    }
    double peakDb = 20 * std::log10(std::max(peak, 1) / 32768.0);
    EXPECT_LE(peakDb, -1.0) << clipped << " samples at full scale";
    EXPECT_GT(peakDb, -3.0) << "a moment loud enough to reach the ceiling";
}

// A gun held on fire is heard over the music of play: through the sound layer, the gun alone
// firing at its fastest has at least the RMS of the music alone over its whole loop.
TEST_F(SoundMix, AGunHeldOnFireIsAsLoudAsTheMusic)
{
    const UINT rate = 44100, step = rate / 100; // 10 ms
    IDirectSoundBuffer8* music = Load("Sounds/Music/background.wav");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->Play(0, 0, 0), DS_OK);
    const double musicDb = RmsDb(Render(Bytes(music) / 4));
    ASSERT_EQ(music->Stop(), DS_OK);
    EXPECT_NEAR(musicDb, RmsDb(Samples(Find("Sounds/Music/background.wav"))), 0.1);
    for (const auto& g : kGuns) {
        const int interval = Tuning(g.interval);
        ASSERT_GT(interval, 0) << g.file;
        IDirectSoundBuffer8* gun = Load(g.file);
        ASSERT_NE(gun, nullptr);
        const UINT gunSteps = std::max(1, interval / 10);
        std::vector<int16_t> firing;
        for (UINT s = 0; s < 10 * gunSteps; s++) {
            if (s % gunSteps == 0) {
                ASSERT_EQ(gun->SetCurrentPosition(0), DS_OK);
                ASSERT_EQ(gun->Play(0, 0, 0), DS_OK);
            }
            std::vector<int16_t> v = Render(step);
            firing.insert(firing.end(), v.begin(), v.end());
        }
        ASSERT_EQ(gun->Stop(), DS_OK);
        EXPECT_GE(RmsDb(firing), musicDb) << g.file << " every " << interval << " ms";
    }
}

// Each music loop runs over a minute at the loudness of the game's music, -16 dBFS RMS within
// 2 dB, and is no stretch repeated: its loudness, followed in 50 ms steps, differs from itself
// shifted by any time up to half the loop by more than an eighth of its mean. (A loop of one
// stretch played twice differs by a twentieth at the stretch's length: the noise of the drums.)
TEST_F(SoundMix, MusicRunsAMinuteThroughSectionsAtItsLoudness)
{
    for (const char* song : kSongs) {
        SCOPED_TRACE(song);
        Wav w = Find(song);
        ASSERT_EQ(w.format.nChannels, 2);
        ASSERT_EQ(w.format.nSamplesPerSec, 44100u);
        const std::vector<int16_t> s = Samples(w);
        EXPECT_GE(s.size(), 2u * 60 * 44100);
        EXPECT_NEAR(RmsDb(s), -16.0, 2.0);

        std::vector<double> level;
        const size_t window = 2 * 44100 / 20;
        for (size_t at = 0; at + window <= s.size(); at += window)
            level.push_back(Rms(s.data() + at, window));
        const size_t n = level.size();
        double mean = 0;
        for (double l : level)
            mean += l / double(n);
        double closest = 1e9;
        size_t at = 0;
        for (size_t shift = 20; shift <= n / 2; shift++) {
            double diff = 0;
            for (size_t i = 0; i < n; i++)
                diff += std::fabs(level[i] - level[(i + shift) % n]);
            if (diff / double(n) < closest) {
                closest = diff / double(n);
                at = shift;
            }
        }
        EXPECT_GT(closest / mean, 0.125) << "repeats itself after " << double(at) / 20 << " s";
    }
}

// The stream pauses for a few frames before it plays a loop again: each loop ends and begins
// in a rest, below -45 dBFS for at least 150 ms on either side of the seam. The rests are
// quiet but not silent: nowhere in a loop do both channels hold exact zeros for a millisecond,
// which would sound like the stream's pause (a rest decayed to nothing before the next note).
TEST_F(SoundMix, MusicLoopsEndAndBeginInARest)
{
    const int quiet = int(32768 * std::pow(10.0, -45 / 20.0));
    for (const char* song : kSongs) {
        const std::vector<int16_t> s = Samples(Find(song));
        const size_t values = s.size();
        ASSERT_GT(values, 0u) << song;
        auto loud = [&](size_t i) { return std::abs(int(s[i])) > quiet; };
        size_t first = 0, last = values - 1;
        while (first < values && !loud(first))
            first++;
        while (last > 0 && !loud(last))
            last--;
        const double rate = 2 * 44100.0 / 1000;
        EXPECT_GE(double(first) / rate, 150) << song << ": the rest at its start, ms";
        EXPECT_GE(double(values - 1 - last) / rate, 150) << song << ": the rest at its end, ms";
        size_t run = 0, longest = 0, at = 0;
        for (size_t i = 0; i + 1 < values; i += 2) {
            run = s[i] == 0 && s[i + 1] == 0 ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                at = i / 2;
            }
        }
        EXPECT_LT(longest, 44u) << song << ": exact zeros up to " << double(at) / 44100 << " s";
    }
}

// A sound played once ends in a fade to silence, not in a step from its last loud sample to
// nothing: the RMS of its last 5 ms is at or below -45 dBFS. A gun held on fire and let go, or
// a single shot, ends in the shot's own tail.
TEST_F(SoundMix, EverySoundPlayedOnceEndsInSilence)
{
    size_t guns = 0;
    for (const auto& [key, file] : out.Package()) {
        if (key.size() < 4 || key.compare(key.size() - 4, 4, ".wav") != 0 ||
            std::find(std::begin(kLoopedSounds), std::end(kLoopedSounds), key) !=
                std::end(kLoopedSounds))
            continue;
        const Wav w = ParseWav(file);
        const std::vector<int16_t> s = Samples(w);
        const size_t tail = size_t(w.format.nSamplesPerSec) * 5 / 1000 * w.format.nChannels;
        ASSERT_GT(tail, 0u) << key;
        ASSERT_GE(s.size(), tail) << key;
        const double db = 20 * std::log10(std::max(Rms(s.data() + s.size() - tail, tail), 1e-9));
        EXPECT_LE(db, -45.0) << key << ": the RMS of its last 5 ms";
        for (const auto& g : kGuns)
            guns += key == g.file;
    }
    EXPECT_EQ(guns, std::size(kGuns)) << "every gun's shot is among the sounds played once";
}

// The music around each seam as the game plays it: through the stream, from the file's last
// seconds over its restart into its first second. Around the seam the music stays below
// -40 dBFS (in 10 ms steps) for at most half a second in all, the restart's own pause
// included: the worker finds the end of the data up to half a segment (30 ms) after it has
// played, and the music starts again on the second tick after that, two frames of a dialog at
// 30 frames a second. The rendering here leaves those out, so it shows what the file and
// the stream add themselves: the stream fills what the file leaves of its last segment
// with zeros, which must be no more than a millisecond.
class MusicStream : public MediaTest {
protected:
    // Renders one segment and waits until the worker has handled it (or found the end).
    void RenderSegment(YMSoundStream& stream, std::vector<int16_t>& out)
    {
        const DWORD before = stream.m_dwNotifyCount.load(std::memory_order_acquire);
        std::vector<int16_t> v = Render(stream.m_dwSegmentBytes / 4);
        out.insert(out.end(), v.begin(), v.end());
        for (int i = 0; i < 20000; i++) {
            if (stream.m_dwNotifyCount.load(std::memory_order_acquire) > before ||
                stream.m_nState.load(std::memory_order_acquire) == YMSTREAM_ENDED)
                return;
            Sleep(1);
        }
        ADD_FAILURE() << "the worker did not handle the segment";
    }
};

TEST_F(MusicStream, EachSeamIsQuietForHalfASecondAtMost)
{
    ContentOutput built(SourceDir());
    BuildMusic(built);
    const double lagMs = 30 + 2 * 1000.0 / 30;
    for (const char* song : kSongs) {
        SCOPED_TRACE(song);
        auto file = built.Loose().find(song);
        ASSERT_NE(file, built.Loose().end());
        WriteFile(song, std::string(file->second.begin(), file->second.end()));
        YMSoundStream stream;
        ASSERT_TRUE(stream.Init(m_sound, song, nullptr));
        ASSERT_EQ(stream.m_Format.nChannels, 2);
        stream.m_dwReplayDelay = 0;
        ASSERT_TRUE(stream.Play(nullptr));
        // The buffer holds the file's start; the reader goes on at a segment's start two
        // seconds before the end, as it reads there in a whole play.
        const DWORD segment = stream.m_dwSegmentBytes / 4;
        const DWORD frames = stream.m_pWaveFile->m_dwDataBytes / 4;
        ASSERT_TRUE(stream.m_pWaveFile->Seek((frames / segment - 34) * segment));
        std::vector<int16_t> out;
        for (int i = 0; i < 100 && stream.m_nState.load() != YMSTREAM_ENDED; i++)
            RenderSegment(stream, out);
        ASSERT_EQ(stream.m_nState.load(), YMSTREAM_ENDED);
        const size_t seam = out.size() / 2;
        ASSERT_TRUE(stream.Tick());
        ASSERT_TRUE(stream.Tick());
        ASSERT_EQ(stream.m_nState.load(), YMSTREAM_PLAYING);
        while (out.size() / 2 < seam + 44100)
            RenderSegment(stream, out);
        stream.Release();

        const size_t window = 441;
        int quietMs = 0;
        for (size_t at = seam - 44100; at < seam + 44100; at += window)
            quietMs += Rms(out.data() + 2 * at, 2 * window) < 0.01 ? 10 : 0;
        size_t zeros = 0, run = 0;
        for (size_t i = seam - 4410; i < seam + 4410; i++) {
            run = out[2 * i] == 0 && out[2 * i + 1] == 0 ? run + 1 : 0;
            zeros = std::max(zeros, run);
        }
        EXPECT_LE(quietMs + lagMs, 500) << quietMs << " ms of the file and the stream";
        EXPECT_LT(zeros, 44u) << "frames of exact zeros at the seam";
    }
}

// The melody of each loop is more than one phrase played over: for each melodic voice, no
// two bars' phrase, its rhythm and its intervals in whatever key, comes back in more than a
// third of the two-bar stretches in which that voice plays.
TEST(MusicPhrases, NoMelodyIsOnePhrasePlayedOver)
{
    for (const Song& song : {MenuTheme(), BattleTheme()}) {
        const size_t total = size_t(song.Bars) * 4 * size_t(song.StepsPerBeat);
        const size_t stretch = 2 * 4 * size_t(song.StepsPerBeat);
        std::map<std::string, std::map<std::string, int>> shapes;
        std::map<std::string, int> played;
        for (const Track& track : song.Tracks) {
            if (track.Instrument != "lead" && track.Instrument != "horn" &&
                track.Instrument != "bell")
                continue;
            std::vector<std::string> steps;
            std::string error;
            ASSERT_TRUE(TrackSteps(song, track, &steps, &error)) << error;
            ASSERT_FALSE(steps.empty());
            for (size_t from = 0; from < total; from += stretch) {
                std::string shape;
                float last = 0;
                bool plays = false;
                for (size_t i = from; i < from + stretch; i++) {
                    const std::string& step = steps[i % steps.size()];
                    if (step == "." || step == "-") {
                        shape += step + " ";
                        continue;
                    }
                    const float f = NoteFrequency(step);
                    shape += std::to_string(last > 0 ? std::lround(12 * std::log2(f / last)) : 0) +
                             " ";
                    last = f;
                    plays = true;
                }
                if (plays) {
                    played[track.Instrument]++;
                    shapes[track.Instrument][shape]++;
                }
            }
        }
        EXPECT_FALSE(played.empty());
        for (const auto& [voice, counts] : shapes) {
            int most = 0;
            for (const auto& c : counts)
                most = std::max(most, c.second);
            EXPECT_TRUE(most == 1 || 3 * most <= played[voice])
                << voice << ": one phrase in " << most << " of " << played[voice] << " stretches";
        }
    }
}
