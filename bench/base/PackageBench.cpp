// Reading every entry of a package of about 64 MB of mixed content through file images,
// beside plain zlib uncompress of the same entries already in memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "platform/core/Paths.h"
#include "tools/pcktool/PckWriter.h"

namespace fs = std::filesystem;

namespace {

const size_t kPackageBytes = 64u << 20;

// One package entry as the zlib reference needs it. When stored is shorter than size it holds
// compressed bytes; when the lengths are equal it holds the content itself.
struct StoredEntry {
    std::string name;
    std::vector<unsigned char> stored;
    uLong size;
};

// The package on disk and its stored bytes in memory, built on first use and shared by both
// benchmarks and their repetitions. The destructor removes the temporary directory.
struct Fixture {
    fs::path dir;
    std::string packagePath;
    std::vector<StoredEntry> entries; // in the package's order
    bool ready = false;

    // Scripts, meshes of floats, 16-bit sound and incompressible noise (already packed images).
    static std::vector<unsigned char> Content(int kind, size_t size, std::mt19937& gen)
    {
        std::vector<unsigned char> d(size);
        switch (kind) {
        case 0: {
            static const char* words[] = {"FRAME: ", "MESH: ", "TextureMap: ", "Speed ", "2.50 ",
                    "\r\n", "{ ", "} ", "\xD4\xCB\xB6\xAF ", "Lives 3\r\n", "// comment\r\n",
                    "-0.125 "};
            size_t pos = 0;
            while (pos < size) {
                const char* w = words[gen() % 12];
                for (; *w && pos < size; w++)
                    d[pos++] = (unsigned char)*w;
            }
            break;
        }
        case 1: {
            float v = 0;
            // A random walk with steps from -1.00 to 0.99, so neighbouring floats stay close, as
            // in a mesh. Up to three bytes at the end that do not fill a float stay zero.
            for (size_t i = 0; i + 4 <= size; i += 4) {
                v += (float)((int)(gen() % 200) - 100) * 0.01f;
                memcpy(&d[i], &v, 4);
            }
            break;
        }
        case 2: {
            for (size_t i = 0; i + 2 <= size; i += 2) {
                // A sine of amplitude 8000 with 0 to 63 of noise on top. The index moves by two
                // bytes, so a sample advances 0.02 radians and a period takes about 314 samples.
                // An odd last byte stays zero.
                int16_t s = (int16_t)(8000 * std::sin((double)i * 0.01) + (int)(gen() % 64));
                memcpy(&d[i], &s, 2);
            }
            break;
        }
        default:
            for (unsigned char& c : d)
                c = (unsigned char)gen();
        }
        return d;
    }

    void Build()
    {
        if (ready)
            return;
        // Only the directory name is random, to keep separate runs apart; the content comes from
        // the fixed seed below and is the same in every run.
        std::random_device rd;
        dir = fs::temp_directory_path() / ("sr_bench_package_" + std::to_string(rd()));
        fs::create_directories(dir);
        packagePath = (dir / "Bench.pck").string();
        std::mt19937 gen(2002);
        static const char* folders[] = {"AI", "Models", "Sounds", "Textures"};
        // The map orders files by name, so they enter the package sorted by folder and name and
        // not in the order they were generated.
        std::map<std::string, std::vector<unsigned char>> files;
        size_t total = 0;
        // Stops at the first file that reaches 64 MB, so the total may exceed the target by less
        // than one file, about 1.2 MB at most.
        for (int i = 0; total < kPackageBytes; i++) {
            int kind = (int)(gen() % 10);
            // Of the ten values, 0 to 3 give scripts, 4 and 5 meshes, 6 and 7 sound, 8 and 9
            // noise: 40, 20, 20 and 20 percent of the files. Scripts are much smaller, so their
            // share of the bytes is lower. The kind also indexes folders.
            kind = kind < 4 ? 0 : kind < 6 ? 1 : kind < 8 ? 2 : 3;
            size_t size = 1024 + gen() % (kind == 0 ? 200000 : 1200000);
            std::string name = std::string(folders[kind]) + "\\file_" + std::to_string(i) + ".dat";
            files[name] = Content(kind, size, gen);
            total += size;
        }
        PckWriter writer;
        if (!writer.Create(packagePath.c_str()))
            return;
        for (auto& [name, data] : files)
            writer.AddFile(name.c_str(), data.data(), data.size());
        if (!writer.Close())
            return;

        // The same entries, stored bytes in memory, for the reference.
        YFilePackage package;
        if (!package.Open(packagePath.c_str(), 0))
            return;
        FILE* f = fopen(packagePath.c_str(), "rb");
        for (int i = 0; i < package.m_nCount; i++) {
            const YFilePackageEntry& e = package.m_pEntries[i];
            // The smaller of the two sizes is taken as the length in the package, which covers
            // entries kept uncompressed.
            StoredEntry s{e.szName,
                    std::vector<unsigned char>(
                            e.dwStoredSize < e.dwSize ? e.dwStoredSize : e.dwSize),
                    e.dwSize};
            fseek(f, (long)e.dwOffset, SEEK_SET);
            if (fread(s.stored.data(), 1, s.stored.size(), f) != s.stored.size())
                break;
            entries.push_back(std::move(s));
        }
        fclose(f);
        package.Close();
        // A short read ends the loop early and leaves fewer entries than files, so the benchmarks
        // skip instead of timing a partial set.
        ready = entries.size() == files.size();
    }

    ~Fixture()
    {
        std::error_code ec;
        // The path is empty when Build was not called, for example when a filter selected no
        // benchmark; then there is nothing to remove.
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

Fixture g_fixture;

void BM_PackageImages(benchmark::State& state)
{
    // Building happens before the timed loop, so generating and packing the data is not measured.
    g_fixture.Build();
    if (!g_fixture.ready) {
        state.SkipWithError("no package");
        return;
    }
    SetWorkDir(ToWindowsPath(g_fixture.dir.string()).c_str());
    g_bPackageReadBuffer = true;
    if (!OpenFilePackage(g_fixture.packagePath.c_str())) {
        state.SkipWithError("the package does not open");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const StoredEntry& e : g_fixture.entries) {
            // The image lives for a single entry, so opening it and destroying it both count in
            // the time.
            YFileImage image;
            if (!image.OpenInFolder("", e.name.c_str(), YFILE_READ)) {
                state.SkipWithError("an entry does not read");
                break;
            }
            // Keeps the compiler from dropping the read as unused. The index is valid because the
            // generated files have at least 1024 bytes.
            benchmark::DoNotOptimize(image.m_pData[image.m_dwSize - 1]);
            bytes += image.m_dwSize;
        }
    }
    // Counts unpacked bytes, as the zlib run does, so the two throughputs can be compared
    // directly.
    state.SetBytesProcessed(bytes);
    CloseFilePackage();
}

void BM_ZlibUncompress(benchmark::State& state)
{
    g_fixture.Build();
    if (!g_fixture.ready) {
        state.SkipWithError("no package");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const StoredEntry& e : g_fixture.entries) {
            // A new buffer for each entry puts an allocation into the reference too. Plain new[]
            // leaves the bytes unset, so no time goes into clearing them.
            std::unique_ptr<unsigned char[]> out(new unsigned char[e.size]);
            if (e.stored.size() < e.size) {
                // Goes in as the room in the buffer and comes back as the length written, so it is
                // set again for each entry and compared afterwards.
                uLongf n = e.size;
                if (uncompress(out.get(), &n, e.stored.data(), (uLong)e.stored.size()) != Z_OK ||
                        n != e.size) {
                    state.SkipWithError("zlib fails");
                    break;
                }
            } else {
                memcpy(out.get(), e.stored.data(), e.size);
            }
            benchmark::DoNotOptimize(out[e.size - 1]);
            bytes += e.size;
        }
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_PackageImages)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibUncompress)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);

// Prints the console report and keeps the medians for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The function name carries no suffix for repetitions, so main can look the medians up by
        // the plain benchmark name. The times are in the benchmark's unit, milliseconds here.
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the two runs interleave, so a change of machine load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name and ahead of the user's arguments, so the same flag
    // given on the command line is read later and wins.
    args.insert(args.begin() + 1, interleave);
    argc = (int)args.size();
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto package = reporter.medians.find("BM_PackageImages");
    auto zlib = reporter.medians.find("BM_ZlibUncompress");
    // A command-line filter can leave out either benchmark, and a skipped one yields no usable
    // median; the ratio needs both and a divisor above zero.
    if (package != reporter.medians.end() && zlib != reporter.medians.end() && zlib->second > 0) {
        printf("\nmedian, every entry of %zu (%.1f MB): package through YFileImage %.2f ms, zlib "
               "alone %.2f ms, "
               "ratio %.3f\n",
                g_fixture.entries.size(), (double)kPackageBytes / (1 << 20), package->second,
                zlib->second, package->second / zlib->second);
    }
    benchmark::Shutdown();
    return 0;
}
