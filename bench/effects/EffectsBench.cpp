// Eight spray effects of 2,000 live particles each (spin, colour maps) and 40 billboards at
// 800 x 600 with vsync off: CPU time of the effect manager's tick, and of its draw beside the
// same quads pushed straight into one vertex collector and drawn. Prints the medians and the
// ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "bench/BenchDevice.h"
#include "bench/MedianReporter.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DLight.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DSuperSpray.h"

namespace {

const int kWidth = 800, kHeight = 600;
// kBillboards is split over the effects, 40 / 8 = 5 boards in each rings effect. Integer division
// drops a remainder, so the count has to stay a multiple of kEffects.
const int kEffects = 8, kBillboards = 40;

// Life 100 and 20 a tick: 2,000 live particles once the first hundred ticks have run.
const char* const kSpray = R"(ParticleType: 0
MaxVisibleParticles: 256
Position: (0.0, 0.0, 0.0)
Dir: (0.0, 1.0, 0.0)
Up: (0.0, 0.0, -1.0)
ColorNum: 3
Color0: ffffe080
Color1: c0ff6020
Color2: 00402010
ColorMapRange: 100.0
ColorSpace: 0
ColorMapPlane: 1
bUseRate: 1
UseRate: 20
bUseTotal: 0
UseTotal: 100
EmitStart: 0
EmitEnd: -1
DisplayUntil: -1
Life: 100
LifeVariation: 0
Speed: 0.05
SpeedVariation: 20.0%
Divergence: 0.0
Size: 0.15
SizeVariation: 30.0%
GrowFor: 5
FadeFor: 20
Seed: bc614e
InheritInfluence: 0.0%
InheritInfluenceVariation: 0.0%
InheritMultiplier: 1.0
Gravity: 0.5
StandardParticleType: 3
TextureMap: spark.tga
SrcBlend: 5
DestBlend: 2
MetaParticleTension: 0.0
MetaParticleTensionVariation: 0.0%
FragmentThickness: 0.4
ObjectFragmentType: 0
ObjectFragmentMinimum: 100
ObjectFragmentSmoothAngle: 0.0
SpawnType: 0
Spawns: 0
SpawnAffects: 0.0
SpawnMultiplier: 0
SpawnVariation: 0.0
SpinTime: 40
SpinTimeVariation: 20.0%
SpinPhase: 10.0
SpinPhaseVariation: 50.0%
SpinAxis: 0
SpinDefinedAxis: (0.0, 0.0, 0.0)
SpinAxisVariation: 0.0
BubbleAmplitude: 0.0
BubbleAmplitudeVariation: 0.0%
BubblePeriod: 0
BubblePeriodVariation: 0.0%
BubblePhase: 0.0
BubblePhaseVariation: 0.0%
OffAxis: 0.0
OffAxisSpread: 35.0
OffPlane: 0.0
OffPlaneSpread: 180.0
)";

const char* const kBoard = R"(Pos: (0.0, 0.0, 0.0)
Dir: (0.0, 0.0, -1.0)
Up: (0.0, 1.0, 0.0)
TextureMap: ring.tga
TextureRow: 2
TextureCol: 2
TextureInterval: 3
Type: 1
KeyNumber: 2
Key: (0, 0, 0.3, 0.3, 0.0, 0.0, ffffffff)
Key: (1, 50, 0.6, 0.6, 0.0, 90.0, 40ffffff)
RepeatNumber: 0
)";

// The engine is given pointers to the managers below, which are members of this struct, so a Bench
// must stay at one address once Get has wired it up. Get keeps it until the process ends.
struct Bench {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DLightMan lights;
    Y3DTextureMan textures;
    Y3DVertexCollector collector;
    Y3DGFXMan gfx;
    Y3DCamera camera;
    Y3DViewport viewport;
    std::vector<Y3DGraphicsFX*> effects;
    // The reference: the quads of one drawn frame, pushed into one slot each for the two layouts.
    std::vector<Y3DScreenVertex> screenQuads;
    std::vector<Y3DLitVertex> litQuads;
    Y3DCollectorSlotHandle screenSlot = nullptr, litSlot = nullptr;
    Y3DTexture* spark = nullptr;
    bool ok = false;
};
Bench* g_bench = nullptr;

// The folder has to exist already, since opening for writing creates a file but not its directory.
// If the open fails nothing is written and the caller is not told.
void WriteFile(const char* path, const std::string& data)
{
    FILE* f = PlatformFopen(path, "wb");
    if (!f)
        return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// A 32-bit TGA: a soft round spot.
std::string Spot(int size)
{
    // The 18-byte header starts as zeros. Type 2 is uncompressed true colour, and 0x28 means eight
    // alpha bits with the first row at the top. Width and height go into their low bytes only, so
    // size must stay below 256.
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = (char)size;
    s[14] = (char)size;
    s[16] = 32;
    s[17] = 0x28;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            // Falls from 1 in the centre to 0 at half the picture's width, and goes negative in
            // the corners, where alpha is clamped to 0. For size 32, pixel (16, 16) has dx = dy =
            // 0.015625, a = 0.998 and alpha 254; pixel (0, 0) gives a = -0.88 and alpha 0.
            float a = 1.0f - 4.0f * (dx * dx + dy * dy);
            int alpha = a < 0 ? 0 : (int)(a * 255);
            s += (char)255;
            s += (char)255;
            s += (char)255;
            s += (char)alpha;
        }
    return s;
}

std::string Effect(const char* name, const std::string& sprays, int spraysCount,
                   const std::string& boards, int boardCount)
{
    std::string s = std::string("GRAPHICSFX: ") + name + "\nSUPERSPRAYCOUNT: " +
                    std::to_string(spraysCount) + "\n" + sprays +
                    "PARRAYCOUNT: 0\nSUPERDECALCOUNT: 0\nBILLBOARDCOUNT: " +
                    std::to_string(boardCount) + "\n" + boards;
    return s;
}

// Both modes share the state changes, the collector's Render and the present, so they differ just
// in where the quads come from: the effect manager or the saved vectors. Z writes and lighting
// come back on after the collector has drawn, or the quads would be drawn with them.
void Frame(Bench& b, bool engine)
{
    b.device.BeginScene();
    b.device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    b.device.EnableZWrite(false);
    b.device.SetCullMode(D3DCULL_NONE);
    b.device.EnableLighting(false);
    if (engine) {
        b.gfx.Render(&b.viewport);
    } else {
        static std::vector<WORD> indices;
        // Filled on the first reference frame and kept. Two triangles share the edge 1-2: quad 0
        // is 0, 1, 2, 2, 1, 3. The pushes below hand over one quad at a time with its own four
        // vertices, so they pass just the first six indices.
        if (indices.empty()) {
            for (int q = 0; q < 64; q++) {
                const WORD quad[6] = {0, 1, 2, 2, 1, 3};
                for (WORD i : quad)
                    indices.push_back((WORD)(4 * q + i));
            }
        }
        for (size_t v = 0; v < b.screenQuads.size(); v += 4)
            b.collector.PushVertices(b.screenSlot, 2, &b.screenQuads[v], 4, indices.data(), 6);
        for (size_t v = 0; v < b.litQuads.size(); v += 4)
            b.collector.PushVertices(b.litSlot, 1, &b.litQuads[v], 4, indices.data(), 6);
    }
    b.collector.Render(&b.viewport);
    b.device.EnableZWrite(true);
    b.device.EnableLighting(true);
    b.device.EndScene();
    b.device.Present();
}

// Builds everything on the first call, in an order that matters: work directory, device and
// managers, content files, effect manager, camera, effects, warm-up ticks, and last the capture of
// the reference quads.
Bench& Get()
{
    if (g_bench)
        return *g_bench;
    // Stored before the set-up starts, so a set-up that fails is not tried again; the next caller
    // gets the same object with ok still false, and the benchmarks skip.
    g_bench = new Bench;
    Bench& b = *g_bench;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "effects_bench";
    std::filesystem::create_directories(dir / "Gfx" / "Textures");
    // The paths below are relative, so the process moves into the temporary folder first;
    // SetWorkDir is then given the same place.
    std::filesystem::current_path(dir);
    char cwd[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, cwd);
    SetWorkDir(cwd);
    g_Y3DRunMode = 0;
    g_pY3DRenderOptions = new Y3DRenderOptions;
    g_pY3DRenderOptions->Init();
    g_pY3DMathUtility = new Y3DMathUtility;
    g_pY3DMathUtility->Init(3600);

    if (!InitBenchDevice(b.engine, b.device, &b.window, "EffectsBench", kWidth, kHeight))
        return b;
    b.engine.m_pY3DDevice = &b.device;
    b.lights.Init(&b.device);
    b.engine.m_pY3DLightMan = &b.lights;
    b.textures.Init(&b.device);
    b.engine.m_pY3DTextureMan = &b.textures;
    b.collector.Init(&b.device);
    b.engine.m_pY3DVertexCollector = &b.collector;
    WriteFile("Gfx\\Textures\\spark.tga", Spot(32));
    WriteFile("Gfx\\Textures\\ring.tga", Spot(64));
    WriteFile("Gfx\\fountain.gfx", Effect("fountain", "SUPERSPRAY: s\n{\n" + std::string(kSpray) +
                                                           "}\n",
                                          1, "", 0));
    std::string boards;
    for (int i = 0; i < kBillboards / kEffects; i++)
        boards += "BILLBOARD: b\n{\n" + std::string(kBoard) + "}\n";
    WriteFile("Gfx\\rings.gfx", Effect("rings", "", 0, boards, kBillboards / kEffects));
    if (!b.gfx.Init(&b.device))
        return b;
    b.engine.m_pY3DGFXMan = &b.gfx;

    b.camera.Init(&b.device, std::numbers::pi_v<float> / 3, 1, 200, (float)kWidth / kHeight);
    b.camera.m_vPosition = Y3DVector3(0, 2, -12);
    b.camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    D3DVIEWPORT8 vp = {0, 0, (DWORD)kWidth, (DWORD)kHeight, 0, 1};
    b.viewport.Init(&b.device, &vp, true, true, 0xFF000000);
    b.viewport.SetCamera(&b.camera);
    b.viewport.Active();

    for (int e = 0; e < kEffects; e++) {
        for (const char* name : {"fountain.gfx", "rings.gfx"}) {
            Y3DGraphicsFX* fx = nullptr;
            // Columns two units apart from x = -7 to x = 7; each holds a fountain and, higher and
            // further back, a set of rings.
            float x = -7.0f + 2.0f * (float)e;
            Y3DVector3 pos = name[0] == 'f' ? Y3DVector3(x, -1, 4) : Y3DVector3(x, 4, 6);
            if (!b.gfx.LoadGFXFromFile(name, nullptr, nullptr, false, &fx, pos,
                                       Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), false) ||
                !fx->Start(false))
                return b;
            int k = 0;
            for (YLinkedListNode* n = fx->m_BillBoards.First(); n != fx->m_BillBoards.End();
                 n = n->m_pNext, k++) {
                Y3DBillBoard* bb = (Y3DBillBoard*)n->m_pData;
                // Spreads the five boards from x = -0.6 to 0.6 in a zigzag: board 3 lands at (0.3,
                // 0.8, 0).
                bb->m_vPos = Y3DVector3(0.3f * (float)k - 0.6f, 0.8f * (float)(k % 2), 0);
                bb->SetParentTM(&fx->m_matAbsolute);
            }
            b.effects.push_back(fx);
        }
    }
    // 250 ticks are well past the hundred that fill a spray, so from here on as many particles die
    // as are born, and the load stays level however many iterations a benchmark runs.
    for (int t = 0; t < 250; t++)
        b.gfx.TickAnimation();

    // The reference's quads: what the engine builds for this frame.
    Y3DBlendPair blend = {D3DBLEND_SRCALPHA, D3DBLEND_ONE};
    b.textures.LoadTexture("spark.tga", "Gfx\\Textures", &b.spark, 0);
    // The first argument goes with the vertex layout, 2 for screenQuads and 1 for litQuads, and
    // the pushes in Frame repeat the same numbers. Both slots use the spark texture and the
    // additive blend.
    b.screenSlot = b.collector.RegisterTexture(2, b.spark, nullptr, &blend);
    b.litSlot = b.collector.RegisterTexture(1, b.spark, nullptr, &blend);
    int live = 0;
    for (Y3DGraphicsFX* fx : b.effects) {
        for (YLinkedListNode* n = fx->m_SuperSprays.First(); n != fx->m_SuperSprays.End();
             n = n->m_pNext) {
            Y3DSuperSpray* s = (Y3DSuperSpray*)n->m_pData;
            live += s->m_nLiveCount;
            // RenderStandard has to come before the copy, as the copy reads what it leaves in
            // m_pVertBatch. Four vertices are taken for each live particle, so 2,000 particles
            // give 8,000 entries.
            s->RenderStandard(&b.viewport);
            // The batch keeps the last flush's vertices: one flush per spray here.
            b.screenQuads.insert(b.screenQuads.end(), s->m_pVertBatch,
                                 s->m_pVertBatch + 4 * s->m_nLiveCount);
        }
        for (YLinkedListNode* n = fx->m_BillBoards.First(); n != fx->m_BillBoards.End();
             n = n->m_pNext) {
            Y3DLitVertex v[8];
            int count = ((Y3DBillBoard*)n->m_pData)->BuildVertices(&b.viewport, v);
            b.litQuads.insert(b.litQuads.end(), v, v + count);
        }
    }
    // Draws what the capture may have left in the collector, so that it does not join the first
    // measured frame.
    b.collector.Render(&b.viewport);
    std::printf("%d live particles, %d billboard quads\n", live, (int)b.litQuads.size() / 4);
    b.ok = live > 0;
    return b;
}

void TickEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device or effects");
        return;
    }
    for (auto _ : state)
        b.gfx.TickAnimation();
}

void DrawEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device or effects");
        return;
    }
    for (auto _ : state)
        Frame(b, true);
    // Read once after the loop: it is the last frame's count, not a sum over the iterations.
    state.counters["draws"] = (double)SrD3DLastFrameStats(b.device.GetD3DDevice()).drawCalls;
}

// The captured quads stand still while TickEngine moves the effects on. The comparison rests on
// the steady particle count, which keeps the number of quads level, and not on their places.
void DrawReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) {
        state.SkipWithError("no device or effects");
        return;
    }
    for (auto _ : state)
        Frame(b, false);
    state.counters["draws"] = (double)SrD3DLastFrameStats(b.device.GetD3DDevice()).drawCalls;
}

class RatioReporter : public MedianReporter {
public:
    // A filter on the command line can leave a benchmark out, so a line is printed only if its
    // medians are there. They are in nanoseconds, the library's default unit: 2,500,000 / 1e6
    // prints as 2.500 ms.
    void PrintRatios() const
    {
        auto tick = m_Medians.find("Tick/engine");
        auto draw = m_Medians.find("Draw/engine");
        auto ref = m_Medians.find("Draw/reference");
        std::printf("\nCPU time per frame, median of 9\n");
        if (tick != m_Medians.end())
            std::printf("tick of 16,000 particles and 40 billboards: %.3f ms (target < 1 ms)\n",
                        tick->second / 1e6);
        if (draw != m_Medians.end() && ref != m_Medians.end())
            std::printf("draw: engine %.3f ms, same quads through one collector %.3f ms, "
                        "engine/reference %.2f (target <= 1.3)\n",
                        draw->second / 1e6, ref->second / 1e6, draw->second / ref->second);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // PrintRatios looks the medians up by these exact names, so both places have to change
    // together.
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"Tick/engine", TickEngine},
        {"Draw/engine", DrawEngine},
        {"Draw/reference", DrawReference},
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
    return 0;
}
