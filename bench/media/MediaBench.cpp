// The media engine's readers beside plain references: the MP3 reader (frame search, mpg123's
// feed interface) against mpg123 reading the file itself, and the WAV reader's segment reads
// out of a file image against plain copies of the same bytes.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "media/YMMp3File.h"
#include "media/YMWaveFile.h"

namespace {

const std::string kMp3 = std::string(SR_SOURCE_ROOT) + "/media/tests/data/sine440.mp3";
const DWORD kSegmentBytes = 10584; // 60 ms of 44100 Hz 16-bit stereo

// The reader is opened anew in each iteration, so opening the file and finding its frames are part
// of the time, as in the plain version.
void BM_Mp3Reader(benchmark::State& state)
{
    std::vector<char> buf(kSegmentBytes);
    size_t bytes = 0;
    for (auto _ : state) {
        YMMp3File mp3;
        if (!mp3.Open(kMp3.c_str())) {
            state.SkipWithError("open");
            return;
        }
        for (;;) {
            DWORD count = 0;
            bool end = false;
            mp3.ReadData(buf.data(), kSegmentBytes, &count, &end);
            // Added before the end is tested, since the last read can bring data together with the
            // end flag.
            bytes += count;
            if (end)
                break;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_Mp3Plain(benchmark::State& state)
{
    mpg123_init();
    std::vector<unsigned char> buf(kSegmentBytes);
    size_t bytes = 0;
    for (auto _ : state) {
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        // The info frame is treated as an ordinary one and, with gapless off in the next call, no
        // samples are trimmed from the start or end.
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
        mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
        // Clears the accepted output formats first, so that the next call leaves 48000 Hz mono
        // 16-bit as the only one.
        mpg123_format_none(mh);
        mpg123_format(mh, 48000, MPG123_MONO, MPG123_ENC_SIGNED_16);
        if (mpg123_open(mh, kMp3.c_str()) != MPG123_OK) {
            state.SkipWithError("open");
            mpg123_delete(mh);
            return;
        }
        for (;;) {
            size_t done = 0;
            int r = mpg123_read(mh, buf.data(), buf.size(), &done);
            bytes += done;
            // MPG123_NEW_FORMAT announces the output format before the first samples and isn't an
            // end. Any other code, including the normal end of the file, stops the loop, after the
            // bytes that came with it are counted.
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
        mpg123_delete(mh);
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// Ten seconds of music held in a file image, as the stream's refills read it.
struct WaveImage {
    std::string path;
    std::string bytes;
    WaveImage()
    {
        // Ten seconds at 4 bytes per sample pair is 1,764,000 bytes. The RIFF size below adds 36
        // for the header bytes that follow the size field, in a header of 44.
        const DWORD data = 44100 * 4 * 10;
        bytes = std::string("RIFF", 4);
        auto put32 = [&](DWORD v) {
            for (int i = 0; i < 4; i++)
                bytes.push_back(char(v >> (8 * i)));
        };
        put32(36 + data);
        bytes += "WAVEfmt ";
        put32(16);
        const unsigned char fmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
        bytes.append(reinterpret_cast<const char*>(fmt), 16);
        bytes += "data";
        put32(data);
        for (DWORD i = 0; i < data; i++)
            bytes.push_back(char(i * 31));
        path = (std::filesystem::temp_directory_path() / "sr_media_bench.wav").string();
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    // Both WAV benchmarks keep a static image at the same path, so the file is removed twice at
    // exit. The second call finds nothing and just returns false.
    ~WaveImage() { std::filesystem::remove(path); }
};

void BM_WaveReader(benchmark::State& state)
{
    // The library calls this function several times, for its trial runs and its repetitions, and
    // being static the file is written only once.
    static WaveImage wav;
    YFileImage image;
    YMWaveFile wave;
    // The comma expression rewinds the image after it has opened and before the WAV reader parses
    // it, all within one condition.
    if (!image.Open(wav.path.c_str(), YFILE_READ) || !(image.ResetPointer(), wave.Open(&image))) {
        state.SkipWithError("open");
        return;
    }
    std::vector<char> buf(kSegmentBytes);
    size_t bytes = 0;
    for (auto _ : state) {
        // Rewinds to the start of the data, so each iteration reads it all without timing the
        // opening again.
        wave.Seek(0);
        for (;;) {
            DWORD count = 0;
            bool end = false;
            wave.ReadData(buf.data(), kSegmentBytes, &count, &end);
            bytes += count;
            if (end)
                break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_PlainCopy(benchmark::State& state)
{
    static WaveImage wav;
    // Skips the 44 header bytes, so just the sample data is copied, as the reader delivers it.
    const char* data = wav.bytes.data() + 44;
    const size_t size = wav.bytes.size() - 44;
    std::vector<char> buf(kSegmentBytes);
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < size; at += kSegmentBytes) {
            // The data isn't a whole number of segments: after 166 full ones the last copy is
            // 7,056 bytes.
            size_t n = std::min<size_t>(kSegmentBytes, size - at);
            memcpy(buf.data(), data + at, n);
            bytes += n;
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// The repetitions are what produce a median, and MedianReporter keeps nothing else, so without
// them no ratio is printed. Each pair needs the same time unit too, since the times are divided as
// reported.
BENCHMARK(BM_Mp3Reader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mp3Plain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WaveReader)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians to print the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

// Divides a by b, so a value above 1 means the engine's reader is slower: 3 ms against 2 ms prints
// 1.50. Nothing is printed when either benchmark didn't run.
void PrintRatio(const MedianReporter& r, const char* a, const char* b, const char* what)
{
    auto x = r.cpu.find(a), y = r.cpu.find(b);
    if (x != r.cpu.end() && y != r.cpu.end() && y->second > 0)
        printf("ratio %s: %.2f\n", what, x->second / y->second);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_Mp3Reader", "BM_Mp3Plain", "MP3 reader / plain mpg123");
    PrintRatio(reporter, "BM_WaveReader", "BM_PlainCopy", "WAV reader / plain copy");
    benchmark::Shutdown();
    return 0;
}
