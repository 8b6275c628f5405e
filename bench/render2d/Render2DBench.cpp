// Two frames of the render core's 2D and batching paths on one device, beside straightforward
// loops over the same Direct3D device: a HUD with a dialog (40 sprite draws, 20 strings) and
// 2,000 quads through the vertex collector. Prints the medians, the ratios and the draw calls
// each frame takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "bench/BenchDevice.h"
#include "bench/MedianReporter.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y2DSprite.h"
#include "render/Y3DDevice.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DLight.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DStream.h"
#include "render/Y3DString.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"

namespace {

const int kWidth = 800, kHeight = 600;
// Each slot has its own texture, so 40 is also the number of quad textures.
const int kSlots = 40, kQuadsPerSlot = 50;  // 2,000 quads

// Owns the device, the managers and the test content for all four benchmarks. The engine holds
// plain pointers to the managers in here, so the struct must stay in place until Teardown has
// released them.
struct Bench {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DLightMan lights;
    Y3DTextureMan textures;
    Y3DShaderMan shaders;
    Y3DSurfaceMan surfaces;
    Y3DFontMan fonts;
    Y3DVertexCollector collector;
    Y2DSprite dialog, hud;
    std::vector<Y3DString*> strings;
    // Runs parallel to slots: quadTextures[s] is the texture registered for slots[s]. The
    // reference loop uses this vector and the engine loop uses the handles, so the two must be
    // filled in step.
    std::vector<Y3DTexture*> quadTextures;
    std::vector<Y3DCollectorSlotHandle> slots;
    bool ok = false;
};
// Stays null until Get is first called, which lets Teardown do nothing when no benchmark ran.
Bench* g_bench = nullptr;

// Appends v with its lowest byte first, as BMP fields are stored: 54 in four bytes becomes 36 00
// 00 00 in hex. Bytes past the fourth are written as zero, because shifting a 32-bit value by 32
// or more is undefined.
void Put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s += i < 4 ? (char)((v >> (8 * i)) & 255) : (char)0;
}

// A 24-bit BMP with a colour per 16-pixel block.
std::string Bmp(int w, int h, uint32_t seed)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    int row = (w * 3 + 3) & ~3;
    std::string s = "BM";
    // File header: total size, a reserved field, then the offset of the pixels, 54, which is the
    // 14 bytes of this header plus the 40 of the next.
    Put(s, 54 + row * h, 4);
    Put(s, 0, 4);
    Put(s, 54, 4);
    // Info header: its own size, width, height, one plane, 24 bits, no compression, image size,
    // resolution and two palette counts of zero. The positive height means that rows are stored
    // from the bottom up, so y = 0 below is the lowest row.
    Put(s, 40, 4);
    Put(s, w, 4);
    Put(s, h, 4);
    Put(s, 1, 2);
    Put(s, 24, 2);
    Put(s, 0, 4);
    Put(s, row * h, 4);
    Put(s, 2835, 4);
    Put(s, 2835, 4);
    Put(s, 0, 8);
    for (int y = 0; y < h; y++) {
        std::string line;
        for (int x = 0; x < w; x++)
            Put(line, (seed * 2654435761u) ^ (uint32_t)((x / 16) * 977 + (y / 16) * 131), 3);
        // Fills the row up to its padded length; without it every later row would start at the
        // wrong byte.
        line.resize(row, 0);
        s += line;
    }
    return s;
}

// Binary mode keeps the bytes as they are. A file that can't be opened is passed over without a
// report, so the caller gets no sign of it here.
void WriteFile(const char* path, const std::string& data)
{
    FILE* f = PlatformFopen(path, "wb");
    if (!f)
        return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Creates the window, device, managers and content once. g_bench is set before the setup starts,
// so after a failure later calls get the same Bench with ok still false and don't try again.
Bench& Get()
{
    if (g_bench)
        return *g_bench;
    g_bench = new Bench;
    Bench& b = *g_bench;
    // The content is written to a temporary folder, which becomes the working directory of the
    // process because the paths below are relative to it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "render2d_bench";
    std::filesystem::create_directories(dir / "Surfaces");
    std::filesystem::create_directories(dir / "Textures");
    std::filesystem::current_path(dir);
    char cwd[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, cwd);
    SetWorkDir(cwd);
    g_Y3DRunMode = -1;
    g_pY3DRenderOptions = new Y3DRenderOptions;
    g_pY3DRenderOptions->Init();

    // Returning here leaves ok false and the benchmarks skip themselves.
    if (!InitBenchDevice(b.engine, b.device, &b.window, "Render2DBench", kWidth, kHeight))
        return b;
    // Each manager is initialised with the device and then made known to the engine. All of this
    // comes before the sprites, strings and textures further down are made.
    b.engine.m_pY3DDevice = &b.device;
    b.lights.Init(&b.device);
    b.engine.m_pY3DLightMan = &b.lights;
    b.textures.Init(&b.device);
    b.engine.m_pY3DTextureMan = &b.textures;
    b.surfaces.Init(&b.device);
    b.engine.m_pY3DSurfaceMan = &b.surfaces;
    b.shaders.Init(&b.device);
    b.engine.m_pY3DShaderMan = &b.shaders;
    b.fonts.Init();
    b.engine.m_pY3DFontMan = &b.fonts;
    b.collector.Init(&b.device);
    b.engine.m_pY3DVertexCollector = &b.collector;

    WriteFile("Surfaces\\dialog.bmp", Bmp(600, 300, 1));
    WriteFile("Surfaces\\hud.bmp", Bmp(256, 128, 2));
    RECT whole = {0, 0, 600, 300};
    // Eight cells of 64 by 64, four to a row, filling the 256 by 128 image. Item 5 is {64, 64,
    // 128, 128}. HudReference works out the same cells as texture coordinates, so a change of
    // layout has to be made in both.
    RECT items[8];
    for (int i = 0; i < 8; i++)
        items[i] = {(i % 4) * 64, (i / 4) * 64, (i % 4) * 64 + 64, (i / 4) * 64 + 64};
    // The second Init runs only if the first succeeded; both are needed for ok.
    bool sprites = b.dialog.Init(&b.device, "dialog.bmp", 600, 300, 0, 1, &whole, true, false) &&
                   b.hud.Init(&b.device, "hud.bmp", 256, 128, 0xFFFF00FF, 8, items, true, false);
    int font = b.fonts.RegisterFont("Arial", 16, 0);
    // The number makes each text different, from "Score 0" to "Score 23446", so no two strings
    // have the same content.
    for (int i = 0; i < 20; i++) {
        Y3DString* s = new Y3DString;
        std::string text = "Score " + std::to_string(i * 1234) + " \xD6\xD0";  // "中"
        s->Init(&b.device, text.c_str(), font, false, false);
        b.strings.push_back(s);
    }
    for (int t = 0; t < kSlots; t++) {
        std::string name = "Textures\\q" + std::to_string(t) + ".bmp";
        WriteFile(name.c_str(), Bmp(16, 16, 100 + t));
        Y3DTexture* tex = nullptr;
        b.textures.LoadTextureFromFile(name.c_str(), &tex, 0);
        // Pushed even when the load left it null, so that the index still matches slots.
        b.quadTextures.push_back(tex);
        Y3DBlendPair blend = {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
        b.slots.push_back(b.collector.RegisterTexture(2, tex, nullptr, &blend));
    }
    b.ok = sprites && font;
    return b;
}

// Fills four vertices in the order top left, top right, bottom left, bottom right. That order
// suits both a triangle strip and the index list in CollectorEngine.
void Quad(Y3DScreenVertex* v, float x, float y, float w, float h, float u0, float v0, float u1,
          float v1)
{
    const float xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; i++) {
        // Direct3D 8 puts pixel centres on whole coordinates, so the half-pixel shift lines texels
        // up with pixels. A quad at x = 10 that is 64 wide runs from 9.5 to 73.5 and covers pixels
        // 10 to 73.
        v[i].x = xs[i] - 0.5f;
        v[i].y = ys[i] - 0.5f;
        v[i].z = 0.0f;
        v[i].rhw = 1.0f;
        v[i].diffuse = 0xFFFFFFFF;
        v[i].specular = 0xFF000000;
        v[i].u = us[i];
        v[i].v = vs[i];
    }
}

// Runs inside the timed loop, so Present counts towards the frame in all four benchmarks. The draw
// count is read after Present and overwritten every frame, which leaves the last frame's value in
// the counter.
void EndFrame(benchmark::State& state, Bench& b)
{
    b.device.EndScene();
    b.device.Present();
    state.counters["draws"] = (double)SrD3DLastFrameStats(b.device.GetD3DDevice()).drawCalls;
}

void HudEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        b.device.BeginScene();
        b.device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        b.dialog.DrawToBack(100, 150);
        // With the dialog this makes 40 sprite draws. Items repeat every 8 and places run 13 to a
        // row: i = 38 is item 6 at (730, 150), still inside the 800-pixel width.
        for (int i = 0; i < 39; i++) {
            b.hud.SetCurrentItem(i % 8);
            b.hud.DrawToBack(10 + (i % 13) * 60, 10 + (i / 13) * 70);
        }
        // Two columns of ten lines, drawn after the dialog because they lie on top of it; i = 19
        // lands at (400, 404).
        for (int i = 0; i < 20; i++)
            b.strings[i]->DrawToBack(120.0f + (i % 2) * 280, 170.0f + (i / 2) * 26, 0xFFFFFF00, 0);
        EndFrame(state, b);
    }
}

// The same picture through the Direct3D device directly: a texture and a quad per piece.
void HudReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* d = b.device.GetD3DDevice();
    for (auto _ : state) {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // With depth testing off, the order of the draws alone decides what is on top. It is
        // turned on again after the frame because the engine benchmarks share this device.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetVertexShader(Y3DFVF_SCREENVERTEX);
        Y3DScreenVertex v[4];
        // The sprite may be split into several tiles, each with its own texture. The tile offsets
        // are added to the dialog's position (100, 150), and the texture coordinates stop at the
        // used part: 88 pixels of a 128-pixel texture give 0.6875.
        for (YLinkedListNode* n = b.dialog.m_Tiles.First(); n != b.dialog.m_Tiles.End();
             n = n->m_pNext) {
            const Y2DSpriteTile* t = (const Y2DSpriteTile*)n->m_pData;
            Quad(v, 100.0f + t->x0, 150.0f + t->y0, (float)(t->x1 - t->x0),
                 (float)(t->y1 - t->y0), 0, 0, (float)(t->x1 - t->x0) / t->nTexWidth,
                 (float)(t->y1 - t->y0) / t->nTexHeight);
            d->SetTexture(0, t->pTexture->GetD3DTexture());
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
        }
        // Bound once for all 39 pieces, which relies on the whole HUD image being in the texture
        // of tile 0.
        d->SetTexture(0, b.hud.GetTileTexture(0)->GetD3DTexture());
        for (int i = 0; i < 39; i++) {
            int item = i % 8;
            // A cell is 64/256 = 0.25 wide and 64/128 = 0.5 high; item 5 starts at (0.25, 0.5).
            float u0 = (item % 4) * 0.25f, v0 = (item / 4) * 0.5f;
            Quad(v, 10.0f + (i % 13) * 60, 10.0f + (i / 13) * 70, 64, 64, u0, v0, u0 + 0.25f,
                 v0 + 0.5f);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
        }
        for (int i = 0; i < 20; i++) {
            Y3DString* s = b.strings[i];
            d->SetTexture(0, s->m_pTexture->GetD3DTexture());
            Quad(v, 120.0f + (i % 2) * 280, 170.0f + (i / 2) * 26, (float)s->m_nTextWidth,
                 (float)s->m_nTextHeight, 0, 0, (float)s->m_nTextWidth / s->m_nTexWidth,
                 (float)s->m_nTextHeight / s->m_nTexHeight);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
        }
        d->SetTexture(0, nullptr);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        EndFrame(state, b);
    }
}

void CollectorEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    // Two triangles over the corners as Quad orders them. Both run clockwise on screen, so culling
    // treats them alike.
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    for (auto _ : state) {
        b.device.BeginScene();
        b.device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        Y3DScreenVertex v[4];
        // Producers in no particular order, as effects are: slots interleave.
        for (int q = 0; q < kQuadsPerSlot; q++) {
            for (int s = 0; s < kSlots; s++) {
                // The remainders keep every 16-pixel quad on the 800 by 600 screen: x ends at 795
                // at most and y at 595. CollectorReference uses the same formula, so both draw
                // quads in the same places.
                Quad(v, (float)((s * 19 + q * 7) % 780), (float)((q * 11 + s * 3) % 580), 16, 16,
                     0, 0, 1, 1);
                b.collector.PushVertices(b.slots[s], 2, v, 4, indices, 6);
            }
        }
        // Matches the disabled depth test of the reference loop, and is put back for the frames
        // that follow.
        b.device.EnableZTest(false);
        b.collector.Render(nullptr);
        b.device.EnableZTest(true);
        EndFrame(state, b);
    }
}

// Each quad drawn where it is made: a texture and a draw call per quad.
void CollectorReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* d = b.device.GetD3DDevice();
    for (auto _ : state) {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetVertexShader(Y3DFVF_SCREENVERTEX);
        Y3DScreenVertex v[4];
        for (int q = 0; q < kQuadsPerSlot; q++) {
            for (int s = 0; s < kSlots; s++) {
                Quad(v, (float)((s * 19 + q * 7) % 780), (float)((q * 11 + s * 3) % 580), 16, 16,
                     0, 0, 1, 1);
                // Neighbouring quads never share a texture in this order, so the bind can't be
                // moved out of the loop: 2,000 binds and 2,000 draws a frame.
                d->SetTexture(0, b.quadTextures[s]->GetD3DTexture());
                d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
            }
        }
        d->SetTexture(0, nullptr);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        EndFrame(state, b);
    }
}

// Keeps the median of each benchmark and prints reference / engine for each pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Picks out the median aggregates, stores their times and draw counts under the benchmark's
    // name, and passes only those on to the console. The single runs and other aggregates aren't
    // printed.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> medians;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                // Adjusted times are in the unit set at registration, microseconds here, which is
                // what the heading in PrintRatios says.
                m_Medians[r.run_name.function_name] = r.GetAdjustedRealTime();
                m_Cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
                auto draws = r.counters.find("draws");
                if (draws != r.counters.end())
                    m_Draws[r.run_name.function_name] = draws->second;
                medians.push_back(r);
            }
        }
        ConsoleReporter::ReportRuns(medians);
    }

    void PrintRatios() const
    {
        // A ratio above 1: the engine's frame is faster than the plain loop's. Wall time holds
        // the software rasteriser's work at Present; CPU time is the calling thread's.
        std::printf("\nPer frame, medians of 9 (microseconds)\n%-14s %9s %9s %8s %9s %9s %8s "
                    "%6s %6s\n",
                    "", "eng wall", "ref wall", "ref/eng", "eng cpu", "ref cpu", "ref/eng",
                    "draws", "ref");
        for (const char* name : {"HudFrame", "Collector2000"}) {
            std::string e = std::string(name) + "/engine", r = std::string(name) + "/reference";
            // Both halves are needed for a ratio. With 500 for the engine and 1000 for the
            // reference the column shows 2.00. A missing draw count is printed as 0.
            if (!m_Medians.count(e) || !m_Medians.count(r))
                continue;
            std::printf("%-14s %9.0f %9.0f %8.2f %9.0f %9.0f %8.2f %6.0f %6.0f\n", name,
                        m_Medians.at(e), m_Medians.at(r), m_Medians.at(r) / m_Medians.at(e),
                        m_Cpu.at(e), m_Cpu.at(r), m_Cpu.at(r) / m_Cpu.at(e),
                        m_Draws.count(e) ? m_Draws.at(e) : 0.0,
                        m_Draws.count(r) ? m_Draws.at(r) : 0.0);
        }
    }

private:
    std::map<std::string, double> m_Medians;
    std::map<std::string, double> m_Cpu;
    std::map<std::string, double> m_Draws;
};

// Releases content first, then the managers, the device, the Direct3D object and the window, so
// that nothing is released after the device it was made with.
void Teardown()
{
    if (!g_bench)
        return;
    Bench& b = *g_bench;
    for (Y3DString* s : b.strings) {
        s->Release();
        delete s;
    }
    b.dialog.Release();
    b.hud.Release();
    // The collector goes before the quad textures, which its slots were registered with.
    b.collector.Release();
    for (Y3DTexture* t : b.quadTextures)
        if (t)
            b.textures.ReleaseTexture(&t);
    b.textures.Release();
    b.shaders.Release();
    b.fonts.Release();
    b.lights.Release();
    b.device.Release();
    if (b.engine.m_pD3D)
        b.engine.m_pD3D->Release();
    if (b.window)
        DestroyWindow(b.window);
    delete g_pY3DRenderOptions;
    g_pY3DRenderOptions = nullptr;
    delete g_bench;
    g_bench = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
            {"HudFrame/engine", HudEngine},
            {"HudFrame/reference", HudReference},
            {"Collector2000/engine", CollectorEngine},
            {"Collector2000/reference", CollectorReference},
    };
    // Wall time is used for choosing the iteration count, as part of a frame's work may be done
    // outside the calling thread. The names must match those put together in PrintRatios.
    for (const auto& b : benches) {
        RegisterNineRuns(b.first, b.second)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
    }
    // Nothing has been created at this point, so leaving early needs no Teardown.
    if (!InitializeInterleaved(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    Teardown();
    return 0;
}
