// The game's own frame (world tick, level scene, HUD, present) at 800 x 600 without vsync, on a
// crowded level of the real program folder kept full by a script: 10 aircraft flying, 20 wolves
// in the air, 4 aircraft exploding and the gun firing. Beside it, the frame of the same device
// that only clears and presents. Prints the median and 99th percentile of the frame time, the
// CPU time of the main thread and of the other threads (the software rasteriser's), the main
// thread's time waiting for a core and blocked (on a shared machine the first says how far the
// frame time is the machine's), the draw calls and GL calls per frame, and the fragments shaded
// per frame (the rasteriser's work, which a busy machine does not change).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>

#include "bench/MedianReporter.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define SR_CALLGRIND 1
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define SR_CALLGRIND 0
#endif

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "framework/CGameTimer.h"
#include "framework/GameUtil.h"
#include "game/CSRGame.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/CSRWolf.h"
#include "game/GameMsg.h"
#include "game/GameObjects.h"
#include "game/GameStartup.h"
#include "platform/core/Random.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Resource.h"
#include "render/Y3DDevice.h"
#include "render/Y3DViewport.h"

extern unsigned long g_nGlCalls;  // GlCalls.cpp, generated

namespace {

const int kAircraft = 10, kWolves = 20, kExplosions = 4;
const int kFrameMs = 3;  // game time per frame: a 333 frames/s game
int g_nWarmUpFrames = 350;  // a second of play fills the sky
int g_nLevel = 0, g_bBonus = 0;  // the level played (0-based) and whether it is the bonus one
Y3DVector3 g_vLook(0.0f, 0.3f, 1.0f);  // where the gun looks

int64_t g_nClockMs = 1000;

int64_t BenchClockNs()
{
    return g_nClockMs * 1000000;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// CPU time of this process's threads in ns: the main thread and all others.
struct ThreadTimes {
    int64_t main = 0, others = 0;
    int64_t mainQueued = 0;  // the main thread's time runnable but waiting for a core
};

ThreadTimes ReadThreadTimes()
{
    ThreadTimes t;
    int self = (int)getpid();
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return t;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + e->d_name + "/schedstat";
        FILE* f = fopen(path.c_str(), "r");
        if (!f)
            continue;
        long long ns = 0, queued = 0;
        if (fscanf(f, "%lld %lld", &ns, &queued) == 2) {
            (atoi(e->d_name) == self ? t.main : t.others) += ns;
            if (atoi(e->d_name) == self)
                t.mainQueued += queued;
        }
        fclose(f);
    }
    closedir(dir);
    return t;
}

struct Figures {
    std::vector<double> frameMs;  // every timed frame of the crowded level
    double mainCpuMs = 0, otherCpuMs = 0, mainQueuedMs = 0, wallMs = 0;
    long frames = 0;
    double clearMainCpuMs = 0, clearOtherCpuMs = 0;
    long clearFrames = 0;
    unsigned long glCalls = 0;
    unsigned long drawCalls = 0, primitives = 0, vertices = 0, uploads = 0, uploadBytes = 0;
    unsigned long countedFrames = 0;
    unsigned long long fragments = 0;  // fragment shader runs, where GL counts them
    unsigned long fragmentFrames = 0;
    int aircraft = 0, wolves = 0, explosions = 0, bullets = 0;
};

Figures g_figures;
bool g_bReady = false;

CSRScene* Scene()
{
    return g_Game.m_World.m_pScene;
}

// The script of the level: tops up the aircraft, the wolves and the explosions in front of
// the gun post, clears the landed wolves and keeps the trigger pulled.
void Direct()
{
    CSRScene* scene = Scene();
    std::vector<CSRPlane*> flying;
    int wolves = 0, crashing = 0;
    for (YLinkedListNode* n = scene->m_ObjectList.First(); n && n != scene->m_ObjectList.End();
         n = n->m_pNext) {
        CSRObject* o = (CSRObject*)n->m_pData;
        if (o->m_nTypeId == OBJ_TRANSPORT || o->m_nTypeId == OBJ_HELICOPTER) {
            if (o->m_nState == PLANE_CRASHED || o->m_nState == PLANE_DESTROYED)
                crashing++;
            else if (o->m_nState == PLANE_APPROACH)
                flying.push_back(static_cast<CSRPlane*>(o));
        } else if (o->m_nTypeId == OBJ_WOLF) {
            if (o->m_nState == WOLF_LANDED)
                o->m_bDead = true;
            else if (o->m_nState == WOLF_FREE_FALL || o->m_nState == WOLF_PARACHUTE)
                wolves++;
        }
    }
    while ((int)flying.size() < kAircraft) {
        if (!scene->GenerateEnemyPlane(true))
            break;
        CSRPlane* plane = (CSRPlane*)scene->m_ObjectList.End()->m_pPrev->m_pData;
        float a = RandomFloat(-0.35f, 0.35f), r = RandomFloat(260.0f, 420.0f);
        Y3DVector3 pos(r * std::sin(a), RandomFloat(60.0f, 110.0f), r * std::cos(a));
        Y3DVector3 heading(-pos.x, 0.0f, -pos.z);
        heading = heading * (1.0f / VecMagnitude(heading));
        Y3DVector3 velocity = heading * VecMagnitude(plane->m_vVelocity);
        plane->SetPos(&pos);
        plane->SetVelocity(&velocity);
        plane->m_fTurnRate = 0.0f;
        flying.push_back(plane);
    }
    for (; crashing < kExplosions && !flying.empty(); crashing++) {
        CSRPlane* plane = flying.front();
        flying.erase(flying.begin());
        plane->m_bExplodes = true;
        plane->SetState(PLANE_DESTROYED);
    }
    for (int i = 0; wolves < kWolves && !flying.empty(); wolves++, i++) {
        Y3DVector3 pos = flying[(size_t)i % flying.size()]->m_vPosition;
        pos.y -= 3.0f;
        scene->GenerateWolf(pos);
    }
    g_Game.m_World.PostMessage(GM_FIRE, 0, 0);
}

void CountCrowd(Figures* f)
{
    CSRScene* scene = Scene();
    f->aircraft = f->wolves = f->explosions = 0;
    for (YLinkedListNode* n = scene->m_ObjectList.First(); n && n != scene->m_ObjectList.End();
         n = n->m_pNext) {
        CSRObject* o = (CSRObject*)n->m_pData;
        if (o->m_nTypeId == OBJ_TRANSPORT || o->m_nTypeId == OBJ_HELICOPTER)
            (o->m_nState == PLANE_CRASHED ? f->explosions : f->aircraft)++;
        else if (o->m_nTypeId == OBJ_WOLF && (o->m_nState == WOLF_FREE_FALL ||
                                              o->m_nState == WOLF_PARACHUTE))
            f->wolves++;
    }
    f->bullets = scene->m_BulletList.GetCount();
}

// One frame of the game's loop: the window's messages, then the world's tick and render and
// the present.
bool GameFrame()
{
    return g_Game.PumpMessages() && g_Game.RunFrame();
}

void NextFrame()
{
    g_nClockMs += kFrameMs;
    Direct();
}

bool StartGame()
{
    if (!getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    SrD3DSetVSync(false);
    g_GameTimer.m_pfnClock = BenchClockNs;
    RegisterGameResources();
    ParseCommandLine("fullscreen:0");
    char title[GAME_TITLE_BUFFER];
    LoadString(GetModuleHandle(nullptr), GAME_TITLE_ID, title, sizeof(title));
    GameInitParams params = {GetModuleHandle(nullptr), "GameBench.log", title, 0, nullptr,
                             GAME_ICON_ID};
    ReadRenderConfig(&params);
    GameSettings.nWidth = 800;
    GameSettings.nHeight = 600;
    GameSettings.nFullScreen = 0;
    if (!g_Game.Init(&params)) {
        fprintf(stderr, "The game did not start: is the program folder beside the bench?\n");
        return false;
    }
    srand15(7);
    srand(7);
    CSRWorld& world = g_Game.m_World;
    world.PostMessage(GM_ENTER_PLAY, 0, 0);
    world.PostMessage(GM_START_LEVEL, g_nLevel, 0);
    for (int bonus = 0; bonus <= g_bBonus; bonus++) {
        if (bonus) {  // the bonus level's scene after the level's start
            Scene()->m_nPhase = SCENE_IDLE;
            world.PostMessage(GM_BEGIN_SCENE, g_nLevel, 1);
        }
        auto loaded = [&] {
            return Scene()->m_nPhase == SCENE_INTRO && (world.m_bBonus != 0) == (bonus != 0);
        };
        for (int i = 0; i < 10 && !loaded(); i++) {
            g_nClockMs += kFrameMs;
            g_Game.PumpMessages();
            g_Game.RunFrame();
        }
        if (!loaded()) {
            fprintf(stderr, "The level did not load\n");
            return false;
        }
    }
    // The script runs the level: no phase of its own ends it.
    Scene()->m_nPhase = SCENE_IDLE;
    world.PostMessage(GM_ENABLE_FIRE, 1, 0);
    Y3DVector3 dir = VecNormalize(g_vLook), up(0.0f, 1.0f, 0.0f);
    world.m_pPlayer->SetDirAndUp(&dir, &up);
    for (int i = 0; i < g_nWarmUpFrames; i++) {
        NextFrame();
        if (!GameFrame())
            return false;
    }
    return true;
}

void FrameGame(benchmark::State& state)
{
    if (!g_bReady)
        return state.SkipWithError("no game");
    IDirect3DDevice8* d = g_Game.m_pY3DDevice->GetD3DDevice();
    Figures& f = g_figures;
    // The rasteriser's work in a figure that a busy machine does not change: the fragments it
    // shades per frame (the present's copy included).
    static GLuint query = 0;
    static bool counting = false;
    if (!query) {
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
        }
        glGenQueries(1, &query);
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, query);
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
        counting = glGetError() == GL_NO_ERROR;
    }
    ThreadTimes t0 = ReadThreadTimes();
    int64_t wall0 = NowNs();
    for (auto _ : state) {
        NextFrame();
        if (counting)
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, query);
        unsigned long gl = g_nGlCalls;
        int64_t start = NowNs();
        if (!GameFrame())
            return state.SkipWithError("frame failed");
        double ms = (double)(NowNs() - start) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (counting) {
            glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
            GLuint64 n = 0;
            glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
            f.fragments += n;
            f.fragmentFrames++;
        }
        f.frameMs.push_back(ms);
        f.glCalls += g_nGlCalls - gl;
        SrD3DFrameStats stats = SrD3DLastFrameStats(d);
        f.drawCalls += stats.drawCalls;
        f.primitives += stats.primitives;
        f.vertices += stats.vertices;
        f.uploads += stats.uploads;
        f.uploadBytes += stats.uploadBytes;
        f.countedFrames++;
    }
    ThreadTimes t1 = ReadThreadTimes();
    f.wallMs += (double)(NowNs() - wall0) / 1e6;
    f.mainCpuMs += (double)(t1.main - t0.main) / 1e6;
    f.mainQueuedMs += (double)(t1.mainQueued - t0.mainQueued) / 1e6;
    f.otherCpuMs += (double)(t1.others - t0.others) / 1e6;
    f.frames += (long)state.iterations();
    CountCrowd(&f);
}

// The reference: the same device clears the viewport and presents, nothing else.
void FrameClear(benchmark::State& state)
{
    if (!g_bReady)
        return state.SkipWithError("no game");
    ThreadTimes t0 = ReadThreadTimes();
    for (auto _ : state) {
        int64_t start = NowNs();
        g_Game.BeginRender();
        g_Game.m_pViewport->Active();
        g_Game.m_pViewport->Clear();
        g_Game.EndRender();
        state.SetIterationTime((double)(NowNs() - start) / 1e9);
    }
    ThreadTimes t1 = ReadThreadTimes();
    Figures& f = g_figures;
    f.clearMainCpuMs += (double)(t1.main - t0.main) / 1e6;
    f.clearOtherCpuMs += (double)(t1.others - t0.others) / 1e6;
    f.clearFrames += (long)state.iterations();
}

// The back buffer of the last presented frame as a binary PPM.
bool WriteFrame(const char* path)
{
    IDirect3DDevice8* d = g_Game.m_pY3DDevice->GetD3DDevice();
    IDirect3DSurface8 *back = nullptr, *copy = nullptr;
    if (FAILED(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return false;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    bool ok = false;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(d->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &copy)) &&
        SUCCEEDED(d->CopyRects(back, nullptr, 0, copy, nullptr)) &&
        SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        if (FILE* f = fopen(path, "wb")) {
            fprintf(f, "P6\n%u %u\n255\n", desc.Width, desc.Height);
            std::vector<unsigned char> row((size_t)desc.Width * 3);
            for (UINT y = 0; y < desc.Height; y++) {
                const uint32_t* p = (const uint32_t*)((const BYTE*)lr.pBits + (size_t)y * lr.Pitch);
                for (UINT x = 0; x < desc.Width; x++) {
                    row[x * 3] = (unsigned char)(p[x] >> 16);
                    row[x * 3 + 1] = (unsigned char)(p[x] >> 8);
                    row[x * 3 + 2] = (unsigned char)p[x];
                }
                fwrite(row.data(), 1, row.size(), f);
            }
            ok = fclose(f) == 0;
        }
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    back->Release();
    return ok;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)std::ceil(p * (double)v.size()) - 1;
    return v[std::min(i, v.size() - 1)];
}

// The medians of the frames' wall time (the manual time) rather than the main thread's CPU.
class GameReporter : public MedianReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        MedianReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_Medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void PrintFigures() const
    {
        const Figures& f = g_figures;
        auto g = m_Medians.find("Frame/game");
        auto c = m_Medians.find("Frame/clear");
        if (g == m_Medians.end() || c == m_Medians.end() || f.frames == 0)
            return;
        cpu_set_t set;
        int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        const char* lp = getenv("LP_NUM_THREADS");
        double loads[3] = {0, 0, 0};
        if (FILE* la = fopen("/proc/loadavg", "r")) {
            if (fscanf(la, "%lf %lf %lf", &loads[0], &loads[1], &loads[2]) != 3)
                loads[0] = 0;
            fclose(la);
        }
        std::printf("\nThe game at 800x600, vsync off, level 1 kept crowded by the script\n");
        std::printf("cores %d, LP_NUM_THREADS %s, load average %.2f %.2f %.2f\n", cores,
                    lp ? lp : "unset", loads[0], loads[1], loads[2]);
        std::printf("crowd at the end: %d aircraft flying, %d wolves in the air, %d exploding, "
                    "%d bullets\n",
                    f.aircraft, f.wolves, f.explosions, f.bullets);
        double median = g->second, p99 = Percentile(f.frameMs, 0.99);
        std::printf("frame time, median of 9 runs: %.3f ms (%.0f frames/s); 99th percentile of "
                    "all %zu frames: %.3f ms\n",
                    median, 1000.0 / median, f.frameMs.size(), p99);
        std::printf("clear-and-present frame %.3f ms; game/clear %.2f\n", c->second,
                    median / c->second);
        if (f.clearFrames > 0)
            std::printf("CPU per clear-and-present frame: main thread %.3f ms, other threads "
                        "%.3f ms\n",
                        f.clearMainCpuMs / (double)f.clearFrames,
                        f.clearOtherCpuMs / (double)f.clearFrames);
        std::printf("CPU per frame: main thread %.3f ms, other threads (rasteriser, sound) "
                    "%.3f ms\n",
                    f.mainCpuMs / (double)f.frames, f.otherCpuMs / (double)f.frames);
        // Neither running nor waiting for a core: the main thread waits for the rasteriser.
        std::printf("main thread per frame: waiting for a core %.3f ms, blocked %.3f ms\n",
                    f.mainQueuedMs / (double)f.frames,
                    (f.wallMs - f.mainCpuMs - f.mainQueuedMs) / (double)f.frames);
        double n = (double)f.countedFrames;
        std::printf("per frame: %.1f draw calls, %.1f GL calls, %.0f primitives, %.0f vertices\n",
                    (double)f.drawCalls / n, (double)f.glCalls / n, (double)f.primitives / n,
                    (double)f.vertices / n);
        std::printf("per frame: %.1f uploads to GL of %.0f bytes in all\n", (double)f.uploads / n,
                    (double)f.uploadBytes / n);
        // The targets of a machine without a GPU: 2 cores a frame of 12.5 ms (99th percentile
        // 20 ms), 8 cores a frame of 7 ms, on both at most 17 ms of CPU in all threads and at most
        // 0.8 M fragments shaded.
        auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
        if (f.fragmentFrames > 0) {
            double fragments = (double)f.fragments / (double)f.fragmentFrames;
            std::printf("target: fragments shaded per frame %.0f <= 800000 %s\n", fragments,
                        verdict(fragments <= 800000.0));
        }
        double cpu = (f.mainCpuMs + f.otherCpuMs) / (double)f.frames;
        std::printf("target: CPU per frame, main + other threads %.3f ms <= 17 ms %s\n", cpu,
                    verdict(cpu <= 17.0));
        if (cores == 2) {
            std::printf("target on 2 cores: frame %.3f ms <= 12.5 ms %s\n", median,
                        verdict(median <= 12.5));
            std::printf("target on 2 cores: 99th percentile %.3f ms <= 20 ms %s\n", p99,
                        verdict(p99 <= 20.0));
        } else if (cores == 8) {
            std::printf("target on 8 cores: frame %.3f ms <= 7 ms %s\n", median,
                        verdict(median <= 7.0));
        } else {
            std::printf("frame targets are for 2 cores (taskset -c 0,1: frame <= 12.5 ms, 99th "
                        "percentile <= 20 ms) and 8 cores (taskset -c 0-7: frame <= 7 ms)\n");
        }
        if (loads[0] >= 3.0)
            std::printf("load average %.2f is 3 or more: the frame times are the machine's as "
                        "much as the game's; the CPU per frame holds\n",
                        loads[0]);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // --warmup_frames=N: fewer frames before the timed ones, for a run under a profiler.
    // --frame_ppm=PATH: no timed runs; the frame after the warm-up is written to PATH, to be
    // compared before and after a change of the renderer.
    // --level=N (1-based, as the HUD counts) or --level=bonus: the level played instead of 1.
    // --look=X,Y,Z: where the gun looks instead of 0,0.3,1.
    // --measure_frames=N: with --frame_ppm, N more frames under callgrind's instrumentation.
    // SR_BENCH_TRACE=PATH: with --frame_ppm, the device calls of one more frame go to PATH.
    const char* framePath = nullptr;
    int measureFrames = 0;
    for (int i = 1; i < argc;) {
        if (strncmp(argv[i], "--warmup_frames=", 16) == 0)
            g_nWarmUpFrames = atoi(argv[i] + 16);
        else if (strncmp(argv[i], "--frame_ppm=", 12) == 0)
            framePath = argv[i] + 12;
        else if (strncmp(argv[i], "--measure_frames=", 17) == 0)
            measureFrames = atoi(argv[i] + 17);
        else if (strcmp(argv[i], "--level=bonus") == 0)
            g_bBonus = 1;
        else if (strncmp(argv[i], "--level=", 8) == 0)
            g_nLevel = std::max(0, atoi(argv[i] + 8) - 1);
        else if (strncmp(argv[i], "--look=", 7) == 0) {
            if (sscanf(argv[i] + 7, "%f,%f,%f", &g_vLook.x, &g_vLook.y, &g_vLook.z) != 3)
                return fprintf(stderr, "--look takes X,Y,Z\n"), 1;
        } else {
            i++;
            continue;
        }
        for (int j = i; j + 1 < argc; j++)
            argv[j] = argv[j + 1];
        argc--;
    }
    if (measureFrames > 0 && !SR_CALLGRIND) {
        fprintf(stderr, "--measure_frames: game_bench was built without valgrind/callgrind.h and "
                        "counts nothing\n");
        return 1;
    }
    g_bReady = StartGame();
    if (framePath) {
        bool ok = g_bReady && WriteFrame(framePath);
        // Frames drawn under callgrind's instrumentation (run with --instr-atstart=no): the
        // instructions of a frame in every thread, a figure no load changes.
        if (measureFrames > 0) {
            CALLGRIND_START_INSTRUMENTATION;
            for (int i = 0; ok && i < measureFrames; i++) {
                NextFrame();
                ok = GameFrame();
            }
            CALLGRIND_STOP_INSTRUMENTATION;
        }
        if (const char* tracePath = getenv("SR_BENCH_TRACE")) {
            // The device calls of one more frame, one a line.
            IDirect3DDevice8* d = g_Game.m_pY3DDevice->GetD3DDevice();
            SrD3DEnableTrace(d, true);
            NextFrame();
            ok = ok && GameFrame();
            SrD3DEnableTrace(d, false);
            if (FILE* f = fopen(tracePath, "w")) {
                for (const std::string& line : SrD3DTakeTrace(d))
                    fprintf(f, "%s\n", line.c_str());
                fclose(f);
            }
        }
        if (!ok)
            fprintf(stderr, "The frame was not written to %s\n", framePath);
        g_Game.Release();
        return ok ? 0 : 1;
    }
    RegisterNineRuns("Frame/game", FrameGame)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    RegisterNineRuns("Frame/clear", FrameClear)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    if (!InitializeInterleaved(argc, argv))
        return 1;
    GameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFigures();
    benchmark::Shutdown();
    if (g_bReady && IsWindow(g_Game.m_hWnd))
        DestroyWindow(g_Game.m_hWnd);
    g_Game.Release();
    return g_bReady ? 0 : 1;
}
