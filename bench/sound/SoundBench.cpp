// Mixing 64 playing 3D voices for 10 seconds of 44100 Hz stereo output, beside a plain loop
// that sums 64 mono streams with fixed gains. Reports CPU time per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sound/DSound.h"
#include "platform/sound/SoundLayer.h"

namespace {
constexpr int kVoices = 64;
constexpr UINT kRate = 44100;
// One iteration renders 441,000 frames, rounded up to whole periods: 431 periods of 1024, or
// 441,344 frames.
constexpr UINT kSeconds = 10;
constexpr UINT kPeriod = 1024;    // frames an output pulls at once
constexpr UINT kMoveEvery = 2205; // positions change every 50 ms

// Pseudo-random samples that are the same on every run for a given seed. The seed wraps at 32 bits
// by design of the generator; its upper 16 bits divided by 4 give values from 0 to 16383.
std::vector<int16_t> Noise(size_t n, uint32_t seed)
{
    std::vector<int16_t> v(n);
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t((seed >> 16) / 4);
    }
    return v;
}

void BM_Mixer3D(benchmark::State& state)
{
    // Pull mode is set before the device is created and switched off after it is released. The
    // timed loop then asks for each period itself through SoundLayerRender.
    SoundLayerSetPullMode(true);
    IDirectSound8* ds = nullptr;
    DirectSoundCreate8(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    // A primary buffer is described with size 0 and no format, as DirectSound requires; the format
    // is set separately below. The 3D flag is what lets the listener be queried from it.
    DSBUFFERDESC pd = {
        sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    ds->CreateSoundBuffer(&pd, &primary, nullptr);
    WAVEFORMATEX out = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    primary->SetFormat(&out);
    IDirectSound3DListener* listener = nullptr;
    primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener));
    primary->Play(0, 0, DSBPLAY_LOOPING);

    // Mono, as 3D buffers must be, and at half the output rate, so resampling is part of the
    // measured work. One second is 22050 samples, or 44100 bytes.
    WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> voices;
    for (int i = 0; i < kVoices; i++) {
        DSBUFFERDESC d = {sizeof(DSBUFFERDESC),
                          DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                              DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STATIC,
                          44100,
                          0,
                          &mono,
                          GUID_NULL};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        std::vector<int16_t> data = Noise(22050, uint32_t(i + 1));
        void *p1, *p2;
        DWORD n1, n2;
        // Locking the whole buffer from offset 0 gives one unbroken region, so only p1 is filled.
        b->Lock(0, 44100, &p1, &n1, &p2, &n2, 0);
        memcpy(p1, data.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        IDirectSound3DBuffer* b3 = nullptr;
        b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3));
        // The voices circle the listener at distances of 10 to about 73, between these two limits,
        // so distance attenuation applies to each of them.
        b3->SetMinDistance(5, DS3D_IMMEDIATE);
        b3->SetMaxDistance(200, DS3D_IMMEDIATE);
        b3->SetVelocity(float(i % 7) - 3, 0, float(i % 5) * 4 - 8, DS3D_IMMEDIATE);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
        voices.push_back(b3);
    }

    std::vector<int16_t> mix(size_t(kPeriod) * 2);
    for (auto _ : state) {
        // Starts full so that the first period already places the voices.
        UINT sinceMove = kMoveEvery;
        float t = 0;
        for (UINT done = 0; done < kRate * kSeconds; done += kPeriod) {
            if (sinceMove >= kMoveEvery) {
                // Subtracting keeps the remainder, so moves average one per 2205 frames although
                // periods are 1024 long. The second move comes before the fourth period, at 3072,
                // and carries 867 over.
                sinceMove -= kMoveEvery;
                t += 0.05f;
                for (int i = 0; i < kVoices; i++) {
                    float a = t * 0.3f + float(i) * 0.1f;
                    // Deferred, so that the 64 positions and the listener's orientation take
                    // effect together at the commit.
                    voices[i]->SetPosition(std::cos(a) * (10 + i), float(i % 3),
                                           std::sin(a) * (10 + i), DS3D_DEFERRED);
                }
                listener->SetOrientation(std::sin(t), 0, std::cos(t), 0, 1, 0, DS3D_DEFERRED);
                listener->CommitDeferredSettings();
            }
            SoundLayerRender(kPeriod, mix.data());
            sinceMove += kPeriod;
        }
        benchmark::DoNotOptimize(mix.data());
    }

    // Every interface obtained above is released here, voices before the listener, the primary
    // buffer and the device.
    for (int i = 0; i < kVoices; i++) {
        voices[i]->Release();
        buffers[i]->Release();
    }
    listener->Release();
    primary->Release();
    ds->Release();
    SoundLayerSetPullMode(false);
}

// The reference: 64 mono 44100 Hz streams summed with fixed stereo gains, no resampling.
void BM_PlainSum(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> src;
    for (int i = 0; i < kVoices; i++)
        src.push_back(Noise(kRate, uint32_t(i + 1)));
    std::vector<float> acc(size_t(kPeriod) * 2);
    std::vector<int16_t> mix(size_t(kPeriod) * 2);
    for (auto _ : state) {
        for (UINT done = 0; done < kRate * kSeconds; done += kPeriod) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int v = 0; v < kVoices; v++) {
                // The start wraps at 43076, so the 1024 samples read from it end within the 44100
                // of the stream.
                const int16_t* s = src[v].data() + (done % (kRate - kPeriod));
                // The gains move from right to left across the voices and add up to 0.64: voice 0
                // has 0 and 0.64, voice 63 has 0.63 and 0.01.
                float gl = 0.01f * float(v), gr = 0.64f - gl;
                for (UINT i = 0; i < kPeriod; i++) {
                    acc[i * 2] += float(s[i]) * gl;
                    acc[i * 2 + 1] += float(s[i]) * gr;
                }
            }
            // The sum of 64 streams can go past the 16-bit range, so it is clamped before it is
            // rounded and narrowed.
            for (size_t i = 0; i < acc.size(); i++)
                mix[i] = int16_t(std::lrint(std::fmin(std::fmax(acc[i], -32768.0f), 32767.0f)));
        }
        benchmark::DoNotOptimize(mix.data());
    }
}

// ReportRuns divides by 1000 and so depends on the millisecond unit. The repetitions are what
// produce the median it looks for.
BENCHMARK(BM_Mixer3D)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians to print the figures that matter.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                cpu[r.run_name.function_name] = r.GetAdjustedCPUTime() / 1000.0; // ms -> s
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto mixer = reporter.cpu.find("BM_Mixer3D"), plain = reporter.cpu.find("BM_PlainSum");
    if (mixer != reporter.cpu.end()) {
        // CPU seconds per second of audio: a median of 0.1 s for the 10 seconds gives 0.01,
        // printed as 10.000 ms and 1.00%.
        double perSecond = mixer->second / kSeconds;
        printf("mixer, 64 3D voices: %.3f ms CPU per second of audio (%.2f%% of a core; target < "
               "2%%)\n",
               perSecond * 1000.0, perSecond * 100.0);
        // The ratio needs both benchmarks to have run and a plain time above zero to divide by.
        if (plain != reporter.cpu.end() && plain->second > 0)
            printf("ratio mixer / plain sum: %.2f\n", mixer->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
