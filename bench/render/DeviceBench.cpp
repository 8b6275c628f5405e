// The device wrapper's draw calls and state setters beside the same calls made on the
// Direct3D-shaped device directly, on one device. Prints the median of each and the ratio.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "bench/MedianReporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DDevice.h"
#include "render/Y3DStream.h"

namespace {

// Calls per benchmark iteration. PrintRatios divides the medians by the same constant, so a loop
// that made another number of calls would print a wrong time per call.
const int kCalls = 256;

// State shared by the four benchmarks. It is allocated once and never deleted, so the global
// options pointer into it stays valid until main clears it.
struct Bench {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DRenderOptions options;
    bool ok = false;
    Y3DScreenVertex quad[4];
};

// Builds the Bench on the first call and returns the same one afterwards. A failed setup is kept
// with ok false and isn't tried again, so each benchmark checks ok before it touches the device.
Bench& Get()
{
    static Bench* b = [] {
        Bench* b = new Bench;
        g_Y3DRunMode = -1;
        b->options.Init();
        g_pY3DRenderOptions = &b->options;
        b->ok = InitBenchDevice(b->engine, b->device, &b->window, "RenderBench", 256, 256);
        // Bit 0 of i picks x and bit 1 picks y, giving (0,0), (2,0), (0,2), (2,2): strip order for
        // a square two pixels wide, which keeps the fill work small beside the cost of the call.
        for (int i = 0; i < 4; i++)
            b->quad[i] = {(float)(i & 1) * 2, (float)(i >> 1) * 2, 0.5f, 1, 0xFFFFFFFF,
                          0xFF000000, 0, 0};
        // Set once, outside any timing, so that both draw benchmarks start with lighting off, no
        // texture on stage 0 and the vertex format of the quad.
        if (b->ok) {
            b->device.EnableLighting(false);
            b->device.ClearTexture(0);
            b->device.m_pD3DDevice->SetVertexShader(Y3DFVF_SCREENVERTEX);
        }
        return b;
    }();
    return *b;
}

void DrawEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; i++)
            b.device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, b.quad, sizeof b.quad[0]);
    }
    // Present comes after the timed loop, so its cost stays out of the time per draw.
    b.device.m_pD3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void DrawReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device");
    // The raw pointer is fetched before the loop; vertices, primitive type and count match
    // DrawEngine, which leaves the wrapper as the difference.
    IDirect3DDevice8* d = b.device.m_pD3DDevice;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; i++)
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, b.quad, sizeof b.quad[0]);
    }
    d->Present(nullptr, nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// What a renderer sets around each batch: filter, depth write, culling.
void StatesEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device");
    // Each setting flips on every step: i = 0 gives linear, no depth write, cull 3; i = 1 gives
    // point, depth write, cull 1. The count is even, so this also holds from one iteration to the
    // next, and no setter is handed the value it was given last.
    for (auto _ : state) {
        for (int i = 0; i < kCalls; i++) {
            b.device.SetStageFilter(0, (i & 1) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
            b.device.EnableZWrite(i & 1);
            b.device.SetCullMode((i & 1) ? 1 : 3);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void StatesReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device");
    // One step here is five device calls against three wrapper calls, because the filter is
    // written to the mag, min and mip states separately. The printed time is per step, not per
    // device call.
    IDirect3DDevice8* d = b.device.m_pD3DDevice;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; i++) {
            DWORD filter = (i & 1) ? D3DTEXF_POINT : D3DTEXF_LINEAR;
            d->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
            d->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
            d->SetTextureStageState(0, D3DTSS_MIPFILTER, filter);
            d->SetRenderState(D3DRS_ZWRITEENABLE, (i & 1) ? TRUE : FALSE);
            d->SetRenderState(D3DRS_CULLMODE, (i & 1) ? D3DCULL_NONE : D3DCULL_CCW);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// Keeps the median of each benchmark and prints reference / engine for each pair.
class RatioReporter : public MedianReporter {
public:
    void PrintRatios() const
    {
        // A ratio below 1: the wrapper costs that much over the direct calls.
        std::printf("\nCPU time per call, median of 9\n%-8s %12s %12s %8s\n", "", "engine ns",
                    "reference ns", "ref/eng");
        for (const char* name : {"Draw", "States"}) {
            auto e = m_Medians.find(std::string(name) + "/engine");
            auto r = m_Medians.find(std::string(name) + "/reference");
            // A pair is left out unless both halves ran, as when a filter on the command line
            // picks only one. With medians of 5120 and 2560 ns the row shows 20.00, 10.00 and
            // 0.50.
            if (e == m_Medians.end() || r == m_Medians.end()) continue;
            std::printf("%-8s %12.2f %12.2f %8.2f\n", name, e->second / kCalls,
                        r->second / kCalls, r->second / e->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The part before the slash must match the names listed in PrintRatios, or the pair isn't
    // printed.
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"Draw/engine", DrawEngine},
        {"Draw/reference", DrawReference},
        {"States/engine", StatesEngine},
        {"States/reference", StatesReference},
    };
    for (const auto& b : benches) {
        RegisterNineRuns(b.first, b.second);
    }
    if (!InitializeInterleaved(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // If no benchmark ran, this call is the one that creates the device. The device is released
    // before the Direct3D object it came from, and the window goes last.
    Bench& b = Get();
    b.device.Release();
    if (b.engine.m_pD3D) b.engine.m_pD3D->Release();
    if (b.window) DestroyWindow(b.window);
    g_pY3DRenderOptions = nullptr;
    return 0;
}
