// Rays through a level-sized collision world (a ground and a few hundred brushes in four
// clusters): the grid walk of Y3DESP beside the brute-force trace that clips the segment
// against every brush. Prints the median rays per second of each and the ratio.
#include <benchmark/benchmark.h>

#include "bench/MedianReporter.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scene/Y3DESP.h"
#include "tools/espbuild/EspReference.h"

namespace {

// A multiple of 4, so the i % 4 switch in TheLevel deals the rays out evenly: 256 straight down,
// 512 from the gun post (cases 1 and 2 share a body) and 256 free segments.
const int kRays = 1024;
const int kBrushes = 300;

struct Ray {
    Y3DVector3 start, delta;
    float scale;
};

struct Level {
    EspWorld world;
    Y3DESP esp;
    std::vector<Ray> rays;
    // Stays false if building, writing or loading the file fails. Engine checks it before tracing.
    bool loaded = false;
};

Level& TheLevel()
{
    // Built once, on the first call. Each benchmark makes that call before its timed loop, so the
    // set-up is not measured. The Level is never deleted, which is why main releases esp by hand.
    static Level* level = [] {
        Level* l = new Level;
        EspMakeLevel(&l->world, kBrushes, 4, 1000, 2024);
        EspFileData data;
        std::string error;
        if (!EspBuildFile(l->world, &data, &error)) {
            fprintf(stderr, "esp_bench: %s\n", error.c_str());
            return l;
        }
        const std::string path =
            (std::filesystem::temp_directory_path() / "esp_bench_level.esp").string();
        if (EspWriteFile(path.c_str(), data, &error))
            l->loaded = l->esp.Load(path.c_str());
        std::filesystem::remove(path);

        // The fixed seed gives one binary the same rays in every run. All draws share this
        // generator, so adding or moving one changes the rays after it.
        std::mt19937 rng(7);
        auto uniform = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(rng);
        };
        for (int i = 0; i < kRays; i++) {
            Ray r;
            switch (i % 4) {
            case 0:  // the ground under a point: from height 200 straight down by 500
                r.start = Y3DVector3(uniform(-1000, 1000), 200, uniform(-1000, 1000));
                r.delta = Y3DVector3(0, -1, 0);
                r.scale = 500;
                break;
            case 1:  // a bullet from a gun post near the middle, up into the sky or the level
            case 2: {
                r.start = Y3DVector3(uniform(-50, 50), 3, uniform(-50, 50));
                const float yaw = uniform(0, 6.2831853f), pitch = uniform(-0.1f, 0.8f);
                // A unit vector (yaw 0 and pitch 0 give 1, 0, 0), so the scale of 1200 is the
                // ray's length.
                r.delta = Y3DVector3(std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                                     std::sin(yaw) * std::cos(pitch));
                r.scale = 1200;
                break;
            }
            default: {  // any segment within the level
                r.start = Y3DVector3(uniform(-1000, 1000), uniform(0, 150), uniform(-1000, 1000));
                const Y3DVector3 end(uniform(-1000, 1000), uniform(-5, 150), uniform(-1000, 1000));
                // The delta is the whole segment here, so a scale of 1 ends the ray at end.
                r.delta = VecSub(end, r.start);
                r.scale = 1;
                break;
            }
            }
            l->rays.push_back(r);
        }
        return l;
    }();
    return *level;
}

void Engine(benchmark::State& state, bool blockGrid)
{
    Level& level = TheLevel();
    if (!level.loaded) {
        state.SkipWithError("the level did not load");
        return;
    }
    // The Level is shared by all the benchmarks, so the flag is set on every run and put back
    // after the loop.
    level.esp.m_bUseBlockGrid = blockGrid;
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& r : level.rays) {
            Y3DRayTraceResult result;
            hits += level.esp.RayTrace(&result, &r.start, &r.delta, r.scale);
            benchmark::DoNotOptimize(result.Fraction);
        }
    }
    level.esp.m_bUseBlockGrid = false;
    // Hits per ray: 1024 hits over 2 iterations give 1024 / 2 / 1024 = 0.5. Reference computes the
    // same figure over the same rays, so the two can be compared.
    state.counters["hits"] = (double)hits / (double)state.iterations() / kRays;
    state.SetItemsProcessed(state.iterations() * kRays);
}

// Traces level.world directly and needs no loaded esp, so it has no such check.
void Reference(benchmark::State& state)
{
    Level& level = TheLevel();
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& r : level.rays) {
            EspReferenceHit hit = EspReferenceTrace(level.world, r.start, r.delta, r.scale, false);
            hits += hit.Hit;
            benchmark::DoNotOptimize(hit.Fraction);
        }
    }
    state.counters["hits"] = (double)hits / (double)state.iterations() / kRays;
    state.SetItemsProcessed(state.iterations() * kRays);
}

// Keeps the median of each benchmark and prints the rays per second and reference / engine.
class RatioReporter : public MedianReporter {
public:
    void PrintRatios() const
    {
        auto reference = m_Medians.find("Trace/reference");
        std::printf("\nRays per second, median of 9 (%d brushes, %d rays)\n", kBrushes, kRays);
        for (const char* name : {"Trace/engine", "Trace/blockgrid", "Trace/reference"}) {
            auto m = m_Medians.find(name);
            // A benchmark left out by a command-line filter has no median, so its row is skipped.
            if (m == m_Medians.end())
                continue;
            // The median is nanoseconds per iteration, and an iteration traces kRays rays:
            // 1,024,000 ns gives 1,000,000 rays per second.
            const double perSecond = kRays / (m->second * 1e-9);
            std::printf("%-16s %14.0f", name, perSecond);
            if (reference != m_Medians.end())
                std::printf("   ref/this %8.2f", reference->second / m->second);
            std::printf("\n");
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // PrintRatios looks the medians up by these exact names; a renamed benchmark would silently
    // lose its row.
    RegisterNineRuns("Trace/engine", Engine, false);
    RegisterNineRuns("Trace/blockgrid", Engine, true);
    RegisterNineRuns("Trace/reference", Reference);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    TheLevel().esp.Release();
    return 0;
}
