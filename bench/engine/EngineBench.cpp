// A level-sized frame through the engine object (building, sky box, animated models) at
// 800 x 600 without vsync, beside the replay of the device calls that frame made, taken from
// the device layer's call trace and issued straight to the device. Also the time from
// Y3DEngine::Init to the first presented frame.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "bench/MedianReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/FPSCounter.h"
#include "base/YFile.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DWorld.h"

namespace {

const int kWidth = 800, kHeight = 600;
const int kGroups = 30, kTriangles = 20000, kModels = 30, kEffects = 4;

void WriteFile(const std::string& path, const std::string& data)
{
    FILE* f = PlatformFopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

std::string Bmp(int size, uint32_t a, uint32_t b)
{
    // BMP rows are padded to a multiple of four bytes. A width of 5 would need 15 bytes and take
    // 16; the sizes used here, 16, 32 and 64, need no padding.
    int row = (size * 3 + 3) & ~3;
    std::string s = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i));
    };
    auto put16 = [&](uint32_t v) {
        s += (char)v;
        s += (char)(v >> 8);
    };
    // The 14-byte file header and the 40-byte info header make the 54 at which the pixels start.
    // For size 64 the whole file is 54 + 192 * 64 = 12,342 bytes.
    put32(54 + row * size), put32(0), put32(54), put32(40), put32(size), put32(size);
    put16(1), put16(24), put32(0), put32(row * size), put32(2835), put32(2835), put32(0),
            put32(0);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint32_t c = ((x / 4 + y / 4) & 1) ? a : b;
            // The lowest byte goes out first, which gives the blue, green, red order of a 24-bit
            // BMP, so a and b read as 0xRRGGBB: 0x4060A0 is written A0, 60, 40.
            s += (char)c, s += (char)(c >> 8), s += (char)(c >> 16);
        }
        for (int p = size * 3; p < row; p++) s += (char)0;
    }
    return s;
}

// A box of 12 triangles turning through 30 frames.
std::string ModelText()
{
    std::string s = "MOXTFRAME: crate\n{\nFRAMECOUNT: 30\n{\n";
    char line[160];
    for (int f = 0; f < 30; f++) {
        // Twelve degrees a frame: frame 5 is at 60 degrees with c = 0.5 and n = 0.866. Frame 29
        // stops one step short of the full turn, so going back to frame 0 continues the motion
        // without a doubled frame.
        float a = f * 6.2831853f / 30, c = cosf(a), n = sinf(a);
        snprintf(line, sizeof line, "\t(%d):\n\t\t[%f, 0, %f, 0]\n\t\t[0, 1, 0, 0]\n"
                 "\t\t[%f, 0, %f, 0]\n\t\t[0, 0, 0, 1]\n", f, c, -n, n, c);
        s += line;
    }
    s += "}\nBOUNDINGBOXNUM: 0\n{\n}\nMESHCOUNT: 1\n{\nMESH: crate\n{\nVERTCOUNT: 8\n"
         "INDEXCOUNT: 36\nFRAMECOUNT: 1\nHASLOD: 0\nTRIANGLELIST: 1\n2SIDED: 0\n"
         "CANSHOOTTHROUGH: 0\nNOMARK: 0\nCANPICKTHROUGH: 0\nMATERIALTYPE: 0\nINDEX: \n{\n";
    const int faces[12][3] = {{0, 1, 2}, {2, 1, 3}, {5, 4, 7}, {7, 4, 6}, {4, 0, 6}, {6, 0, 2},
                              {1, 5, 3}, {3, 5, 7}, {4, 5, 0}, {0, 5, 1}, {2, 3, 6}, {6, 3, 7}};
    for (const auto& t : faces) {
        snprintf(line, sizeof line, "%d, %d, %d\n", t[0], t[1], t[2]);
        s += line;
    }
    s += "}\nVERTEX: \n{\nFRAME0\n{\n";
    for (int v = 0; v < 8; v++) {
        // The bits of v choose the corner: bit 0 sets x, bit 1 y, bit 2 z. Vertex 5 is 101 in
        // binary and becomes (3, 3, 3) with texture coordinates (1, 0). As the faces share the
        // eight corners, each normal points outwards along its corner's diagonal.
        float x = (v & 1) ? 3 : -3, y = (v & 2) ? -3 : 3, z = (v & 4) ? 3 : -3;
        snprintf(line, sizeof line, "(%f, %f, %f, %f, %f, %f, %f, %f)\n", x, y, z, x / 3, y / 3,
                 z / 3, (float)(v & 1), (float)((v >> 1) & 1));
        s += line;
    }
    s += "}\n}\nTEXTURE: Crate.bmp\nMATERIAL: mat\n{\nAmbient:(1, 1, 1, 1)\n"
         "Diffuse:(1, 1, 1, 1)\nEmissive:(0, 0, 0, 0)\nSpecular:(0, 0, 0, 0)\nPower:(0)\n"
         "2Sided:(0)\n}\n}\n}\nCHILDCOUNT: 0\n{\n}\n}\n";
    return s;
}

// A spray of up to 600 particles: four of them make about 2,000.
const char* const kSpray =
    "GRAPHICSFX: test\n"
    "SUPERSPRAYCOUNT: 1\n"
    "SUPERSPRAY: s\n"
    "{\n"
    "ParticleType: 0\n"
    "MaxVisibleParticles: 600\n"
    "Position: (0.000000, 0.000000, 0.000000)\n"
    "Dir: (0.000000, 1.000000, 0.000000)\n"
    "Up: (0.000000, 0.000000, -1.000000)\n"
    "ColorNum: 0\n"
    "ColorMapRange: 100.0\n"
    "ColorSpace: 0\n"
    "ColorMapPlane: 1\n"
    "bUseRate: 1\n"
    "UseRate: 25\n"
    "bUseTotal: 0\n"
    "UseTotal: 100\n"
    "EmitStart: 0\n"
    "EmitEnd: -1\n"
    "DisplayUntil: -1\n"
    "Life: 20\n"
    "LifeVariation: 0\n"
    "Speed: 0.6\n"
    "SpeedVariation: 0.0%\n"
    "Divergence: 0.0\n"
    "Size: 1.5\n"
    "SizeVariation: 0.0%\n"
    "GrowFor: 0\n"
    "FadeFor: 0\n"
    "Seed: bc614e\n"
    "InheritInfluence: 0.0%\n"
    "InheritInfluenceVariation: 0.0%\n"
    "InheritMultiplier: 1.0\n"
    "Gravity: 0.0\n"
    "StandardParticleType: 3\n"
    "TextureMap: dot.bmp\n"
    "SrcBlend: 5\n"
    "DestBlend: 6\n"
    "MetaParticleTension: 0.0\n"
    "MetaParticleTensionVariation: 0.0%\n"
    "FragmentThickness: 0.4\n"
    "ObjectFragmentType: 0\n"
    "ObjectFragmentMinimum: 100\n"
    "ObjectFragmentSmoothAngle: 0.0\n"
    "SpawnType: 0\n"
    "Spawns: 0\n"
    "SpawnAffects: 0.0\n"
    "SpawnMultiplier: 0\n"
    "SpawnVariation: 0.0\n"
    "SpinTime: 0\n"
    "SpinTimeVariation: 0.0%\n"
    "SpinPhase: 0.0\n"
    "SpinPhaseVariation: 0.0%\n"
    "SpinAxis: 0\n"
    "SpinDefinedAxis: (0.000000, 0.000000, 0.000000)\n"
    "SpinAxisVariation: 0.0\n"
    "BubbleAmplitude: 0.0\n"
    "BubbleAmplitudeVariation: 0.0%\n"
    "BubblePeriod: 0\n"
    "BubblePeriodVariation: 0.0%\n"
    "BubblePhase: 0.0\n"
    "BubblePhaseVariation: 0.0%\n"
    "OffAxis: 0.0\n"
    "OffAxisSpread: 30.0\n"
    "OffPlane: 0.0\n"
    "OffPlaneSpread: 180.0\n"
    "}\n"
    "PARRAYCOUNT: 0\n"
    "SUPERDECALCOUNT: 0\n"
    "BILLBOARDCOUNT: 0\n";

// Directories come before the files in them, as WriteFile cannot make a folder. CreateDirectory's
// result is ignored, since it also fails when the folder is left from an earlier run; the files
// are then written over.
void WriteContent()
{
    CreateDirectory("Textures", nullptr);
    CreateDirectory("Textures/Sky", nullptr);
    CreateDirectory("Models", nullptr);
    CreateDirectory("Models/Textures", nullptr);
    CreateDirectory("Logs", nullptr);
    for (int i = 0; i < 6; i++)
        WriteFile("Textures/Sky/Bench0" + std::to_string(i) + ".bmp",
                  Bmp(64, 0x4060A0 + i * 8, 0x5070B0));
    for (int g = 0; g < kGroups; g++) {
        char name[64];
        snprintf(name, sizeof name, "Textures/Wall%02d.bmp", g);
        // Each wall gets its own shade. With g up to 29 no colour byte overflows into the next:
        // the largest red is 0x80 + 29 * 3 = 215.
        WriteFile(name, Bmp(64, 0x806040 + g * 0x030201, 0x604020));
    }
    WriteFile("Models/Textures/Crate.bmp", Bmp(32, 0xA08040, 0x705020));
    CreateDirectory("Gfx", nullptr);
    CreateDirectory("Gfx/Textures", nullptr);
    WriteFile("Gfx/Textures/dot.bmp", Bmp(16, 0xFFFFFF, 0xE0E0E0));
    WriteFile("Gfx/spray.gfx", kSpray);
    WriteFile("Models/crate.mox", ModelText());
    // The action name "turn" is the one BuildLevel plays, and its range 0 to 29 covers the 30
    // frames from ModelText.
    WriteFile("Models/crate.mod", "MODEL: crate\n{\nCHILDFRAME: 1\n{\ncrate.mox\n}\n"
                                  "CHILDMODEL: 0\nACTIONS: 1\n{\nturn\n0, 29, 1\n}\n"
                                  "GROUPACTIONS: 0\n}\n");
}

struct Level {
    HWND window = nullptr;
    Y3DEngine engine;
    Y3DWorld world;
    Y3DSkyBox sky;
    Y3DCamera camera;
    // Made by the device in BuildLevel and deleted in main; it stays null if the build stops
    // before that.
    Y3DViewport* viewport = nullptr;
    std::vector<Y3DModel*> models;
    std::vector<Y3DGraphicsFX*> effects;
    bool ok = false;
    double initMs = 0;
    // The traced frame as a list of closures. Those that carry pointers hold the plain addresses
    // seen in the trace and no reference of their own, so they may run only while the level's
    // textures and buffers live.
    std::vector<std::function<void(IDirect3DDevice8*)>> replay;
    size_t traced = 0, replayed = 0;
};

Y3DDeviceFormat Format()
{
    Y3DDeviceFormat f = {};
    f.Windowed = true;
    f.Width = kWidth;
    f.Height = kHeight;
    f.BackBufferFormat = D3DFMT_X8R8G8B8;
    return f;
}

bool BuildLevel(Level& l)
{
    Y3DDevice* dev = l.engine.m_pY3DDevice;
    if (!l.world.Init(dev, false, false)) return false;
    // The building: rows of wall quads in front of the camera, grouped by texture.
    Y3DScene* scene = l.world.m_pScene;
    D3DMATERIAL8 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    Y3DMeshProps props = {};
    // Integer division: 20000 / 2 / 30 = 333 quads in each group, so 19,980 triangles are built in
    // all.
    const int quads = kTriangles / 2 / kGroups;
    for (int g = 0; g < kGroups; g++) {
        std::vector<Y3DVertex> v;
        for (int q = 0; q < quads; q++) {
            // i numbers the quads across all groups. Quad 333, the first of group 1, is in column
            // 33 and row 3 with depth step 333 % 7 = 4, so it stands at x = -136, y = -132, z =
            // 380. After 5,000 quads the rows start over, at other depths because 5000 % 7 = 2.
            int i = g * quads + q;
            float x = (float)(i % 100) * 8 - 400, y = (float)((i / 100) % 50) * 6 - 150;
            float z = 300 + (float)(i % 7) * 20;
            Y3DVertex a = {x, y + 6, z, 0, 0, -1, 0, 0}, b = {x + 8, y + 6, z, 0, 0, -1, 1, 0};
            Y3DVertex c = {x, y, z, 0, 0, -1, 0, 1}, d = {x + 8, y, z, 0, 0, -1, 1, 1};
            v.insert(v.end(), {a, b, c, b, d, c});
        }
        char name[64];
        snprintf(name, sizeof name, "Textures\\Wall%02d.bmp", g);
        material.Diffuse.r = 1.0f - g * 0.01f;  // a group of its own for each texture
        if (!scene->AddTriangles(name, "", &material, false, &props, nullptr, v.data(), quads * 2))
            return false;
    }
    for (int g = 0; g < scene->m_nGroups; g++) {
        Y3DSceneGroup& group = scene->m_pGroups[g];
        // Lists every triangle as visible by hand. The count set here has to match the number of
        // entries that the next loop puts into pVisible.
        group.Rec.nVisible = group.Rec.nTriangles;
    }
    for (int t = 0; t < scene->m_nTriangles; t++) {
        Y3DSceneGroup& group = scene->m_pGroups[scene->m_pTriangleRecords[t].nGroup];
        // fill holds the next free place in each group's list. It is static and not reset, so this
        // loop may run only once in a process, and nIndex has to stay below kGroups.
        static std::vector<int> fill(kGroups, 0);
        group.pVisible[fill[group.Rec.nIndex]++] = scene->m_pTriangles[t];
    }
    const char* faces[6] = {"Bench00.bmp", "Bench01.bmp", "Bench02.bmp",
                            "Bench03.bmp", "Bench04.bmp", "Bench05.bmp"};
    if (!l.sky.Init(dev, &l.camera, faces)) return false;
    for (int i = 0; i < kModels; i++) {
        Y3DModel* m = nullptr;
        if (!l.engine.m_pY3DModelMan->LoadModelFile("crate.mod", &m, false)) return false;
        // Ten columns, three rows and three depths: model 17 goes to x = 7 * 20 - 90 = 50, y = 0,
        // z = 150.
        l.world.AddModel(m, Y3DVector3((float)(i % 10) * 20 - 90, (float)(i / 10) * 20 - 20,
                                       120 + (float)(i % 3) * 15),
                         Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), nullptr);
        m->PlayActionByName("turn", true, true);
        l.models.push_back(m);
    }
    for (int i = 0; i < kEffects; i++) {
        Y3DGraphicsFX* fx = nullptr;
        if (!l.engine.m_pY3DGFXMan->LoadGFXFromFile(
                    "spray.gfx", nullptr, nullptr, false, &fx,
                    Y3DVector3((float)i * 40 - 60, -30, 150), Y3DVector3(0, 1, 0),
                    Y3DVector3(0, 0, -1), false) ||
            !fx || !fx->Start(false))
            return false;
        l.effects.push_back(fx);
    }
    l.camera.Init(dev, 3.14159265f / 3, 1, 2000, (float)kWidth / kHeight);
    l.camera.m_vPosition = Y3DVector3(0, 0, 0);
    l.camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    if (!dev->CreateViewport(&l.viewport, 0, 0, kWidth, kHeight, 0, 1, true, true, 0xFF000000))
        return false;
    l.viewport->SetCamera(&l.camera);
    // The viewport goes into the engine's list here, and main has to take it out again before
    // deleting it.
    l.engine.AddViewport(l.viewport, nullptr);
    l.engine.SetShowFPS(false);
    return true;
}

// One complete frame, with the animation advanced first. In the chain of && each step runs only if
// those before it worked; Active stands outside it. The sky has to come after the clear, which
// would wipe it.
bool EngineFrame(Level& l)
{
    Y3DEngine& e = l.engine;
    bool ok = e.TickAnimation() && e.BeginRender();
    l.viewport->Active();
    ok = ok && l.viewport->Clear() && l.sky.Render();
    // The viewport is cleared once above: the engine then draws it.
    ok = ok && e.Render(l.viewport) && e.EndRender();
    return ok && e.Present();
}

// Names the device layer traces for render and stage states, found by setting each state to
// its own value with the trace on.
void StateNames(IDirect3DDevice8* d, std::map<std::string, DWORD>* rs,
                std::map<std::string, DWORD>* tss)
{
    SrD3DEnableTrace(d, true);
    for (DWORD s = 0; s < 256; s++) {
        DWORD v;
        // Sets the value just read, so the device's state is the same afterwards. Numbers for
        // which the read fails are left out.
        if (SUCCEEDED(d->GetRenderState((D3DRENDERSTATETYPE)s, &v)))
            d->SetRenderState((D3DRENDERSTATETYPE)s, v);
    }
    for (DWORD t = 0; t < 64; t++) {
        DWORD v;
        if (SUCCEEDED(d->GetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)t, &v)))
            d->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)t, v);
    }
    for (const std::string& line : SrD3DTakeTrace(d)) {
        char name[64];
        unsigned a, b;
        if (sscanf(line.c_str(), "SetRenderState(%63[^,], %u)", name, &a) == 2) {
            // The value printed is the state's own; the state number is found by lookup below.
            (*rs)[name] = 0;
        } else if (sscanf(line.c_str(), "SetTextureStageState(%u, %63[^,], %u)", &a, name, &b) ==
                   3) {
            (*tss)[name] = 0;
        }
    }
    // One more pass tells the number behind each name.
    for (DWORD s = 0; s < 256; s++) {
        DWORD v;
        if (FAILED(d->GetRenderState((D3DRENDERSTATETYPE)s, &v))) continue;
        SrD3DEnableTrace(d, true);
        d->SetRenderState((D3DRENDERSTATETYPE)s, v);
        // The trace is taken after a single call, so its first line belongs to state s. If two
        // numbers gave the same name, the later one would win.
        std::vector<std::string> t = SrD3DTakeTrace(d);
        char name[64];
        unsigned a;
        if (!t.empty() && sscanf(t[0].c_str(), "SetRenderState(%63[^,], %u)", name, &a) == 2)
            (*rs)[name] = s;
    }
    for (DWORD s = 0; s < 64; s++) {
        DWORD v;
        if (FAILED(d->GetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)s, &v))) continue;
        SrD3DEnableTrace(d, true);
        d->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)s, v);
        std::vector<std::string> t = SrD3DTakeTrace(d);
        char name[64];
        unsigned a, b;
        if (!t.empty() &&
            sscanf(t[0].c_str(), "SetTextureStageState(%u, %63[^,], %u)", &a, name, &b) == 3)
            (*tss)[name] = s;
    }
    SrD3DEnableTrace(d, false);
}

// Turns the trace of one frame into calls on the device.
void BuildReplay(Level& l, const std::vector<std::string>& trace)
{
    IDirect3DDevice8* d = l.engine.m_pY3DDevice->GetD3DDevice();
    std::map<std::string, DWORD> rs, tss;
    StateNames(d, &rs, &tss);
    l.traced = trace.size();
    for (const std::string& line : trace) {
        const char* s = line.c_str();
        char name[64];
        unsigned a, b, c, e, f, g;
        void *p, *q;
        float m[16];
        float z;
        // Stays empty unless a pattern matches, which the test at the end of the loop relies on.
        // Each sscanf branch compares the result with the full number of fields, so a partial
        // match falls through. The bracket after each name keeps DrawPrimitive and DrawPrimitiveUP
        // apart.
        std::function<void(IDirect3DDevice8*)> call;
        // count is asked before the lookup, as rs[name] on an unknown name would add it with 0 and
        // replay the call on the wrong state.
        if (sscanf(s, "SetRenderState(%63[^,], %u)", name, &a) == 2 && rs.count(name)) {
            D3DRENDERSTATETYPE st = (D3DRENDERSTATETYPE)rs[name];
            call = [st, a](IDirect3DDevice8* d) { d->SetRenderState(st, a); };
        } else if (sscanf(s, "SetTextureStageState(%u, %63[^,], %u)", &a, name, &b) == 3 &&
                   tss.count(name)) {
            D3DTEXTURESTAGESTATETYPE st = (D3DTEXTURESTAGESTATETYPE)tss[name];
            call = [a, st, b](IDirect3DDevice8* d) { d->SetTextureStageState(a, st, b); };
        } else if (sscanf(s, "SetTexture(%u, %p)", &a, &p) == 2) {
            call = [a, p](IDirect3DDevice8* d) { d->SetTexture(a, (IDirect3DBaseTexture8*)p); };
        } else if (sscanf(s, "SetTransform(%u, [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g "
                             "%g %g])",
                          &a, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                          &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) == 17) {
            D3DMATRIX mat;
            // One index and 16 floats make the 17 fields. The matrix is captured by value, since m
            // is gone by the time the closure runs.
            memcpy(&mat, m, sizeof mat);
            call = [a, mat](IDirect3DDevice8* d) {
                d->SetTransform((D3DTRANSFORMSTATETYPE)a, &mat);
            };
        } else if (sscanf(s, "SetVertexShader(0x%x)", &a) == 1) {
            call = [a](IDirect3DDevice8* d) { d->SetVertexShader(a); };
        } else if (sscanf(s, "SetStreamSource(%u, %p, %u)", &a, &p, &b) == 3) {
            call = [a, p, b](IDirect3DDevice8* d) {
                d->SetStreamSource(a, (IDirect3DVertexBuffer8*)p, b);
            };
        } else if (sscanf(s, "SetIndices(%p, %u)", &p, &a) == 2) {
            call = [p, a](IDirect3DDevice8* d) { d->SetIndices((IDirect3DIndexBuffer8*)p, a); };
        } else if (sscanf(s, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %p, %u, %p, %u)", &a, &b, &c,
                          &e, &p, &f, &q, &g) == 8) {
            call = [=](IDirect3DDevice8* d) {
                // Vertices and indices are in the caller's memory here, and the device reads them
                // during the draw itself. The replay draws what those buffers hold at that moment,
                // so they must still exist.
                d->DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)a, b, c, e, p, (D3DFORMAT)f, q, g);
            };
        } else if (sscanf(s, "DrawIndexedPrimitive(%u, %u, %u, %u, %u)", &a, &b, &c, &e, &f) ==
                   5) {
            call = [=](IDirect3DDevice8* d) {
                d->DrawIndexedPrimitive((D3DPRIMITIVETYPE)a, b, c, e, f);
            };
        } else if (sscanf(s, "DrawPrimitiveUP(%u, %u, %p, %u)", &a, &b, &p, &c) == 4) {
            call = [=](IDirect3DDevice8* d) { d->DrawPrimitiveUP((D3DPRIMITIVETYPE)a, b, p, c); };
        } else if (sscanf(s, "DrawPrimitive(%u, %u, %u)", &a, &b, &c) == 3) {
            call = [=](IDirect3DDevice8* d) { d->DrawPrimitive((D3DPRIMITIVETYPE)a, b, c); };
        } else if (sscanf(s, "Clear(%u, %p, 0x%x, 0x%x, %g, %u)", &a, &p, &b, &c, &z, &e) == 6) {
            // The rectangle count and pointer are read just to match the line. The replay passes
            // no rectangles, which clears the whole viewport.
            call = [=](IDirect3DDevice8* d) { d->Clear(0, nullptr, b, c, z, e); };
        } else if (sscanf(s, "SetViewport(%u, %u, %u, %u, %g, %g)", &a, &b, &c, &e, &m[0], &m[1]) ==
                   6) {
            D3DVIEWPORT8 vp = {a, b, c, e, m[0], m[1]};
            call = [vp](IDirect3DDevice8* d) { d->SetViewport(&vp); };
        } else if (sscanf(s, "SetMaterial(d %g %g %g %g, a %g %g %g %g, s %g %g %g %g, e %g %g "
                             "%g %g, p %g)",
                          &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                          &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &z) == 17) {
            D3DMATERIAL8 mat;
            // The 16 floats stand in the order of the struct's members: diffuse, ambient,
            // specular, emissive. Power follows them and comes from z.
            memcpy(&mat, m, sizeof(float) * 16);
            mat.Power = z;
            call = [mat](IDirect3DDevice8* d) { d->SetMaterial(&mat); };
        } else if (sscanf(s, "LightEnable(%u, %d)", &a, (int*)&b) == 2) {
            call = [a, b](IDirect3DDevice8* d) { d->LightEnable(a, (BOOL)b); };
        } else if (sscanf(s, "SetPixelShader(%u)", &a) == 1) {
            call = [a](IDirect3DDevice8* d) { d->SetPixelShader(a); };
        } else if (line == "BeginScene()") {
            // The scene calls and the present are replayed too, so one pass over the list is a
            // whole frame, as in EngineFrame.
            call = [](IDirect3DDevice8* d) { d->BeginScene(); };
        } else if (line == "EndScene()") {
            call = [](IDirect3DDevice8* d) { d->EndScene(); };
        } else if (line == "Present()") {
            call = [](IDirect3DDevice8* d) { d->Present(nullptr, nullptr, nullptr, nullptr); };
        }
        // Lines that match nothing are dropped, which shows in the report as a gap between traced
        // and replayed.
        if (call) l.replay.push_back(call);
    }
    l.replayed = l.replay.size();
}

Level& Get()
{
    // A static local, so the set-up runs once, on the first call from whichever function comes
    // first. A failed level is kept and returned too, with ok false.
    static Level* l = [] {
        Level* l = new Level;
        char cwd[MAX_PATH];
        GetCurrentDirectory(MAX_PATH, cwd);
        SetWorkDir(cwd);
        WriteContent();
        // Set before the first present, so that the frames are not held to the screen's refresh
        // rate.
        SrD3DSetVSync(false);
        g_Y3DRunMode = -1;
        l->window = MakeBenchWindow("EngineBench", kWidth, kHeight);
        Y3DDeviceFormat format = Format();
        // Start-up: Init to the first presented frame, without content.
        uint64_t t0 = GetMicroSecondTime();
        l->ok = l->window &&
                l->engine.Init(nullptr, l->window, &format, D3DDEVTYPE_HAL, false, false);
        if (l->ok) {
            l->engine.SetShowFPS(false);
            l->engine.BeginRender();
            l->engine.m_pY3DDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
            l->engine.EndRender();
            l->engine.Present();
        }
        l->initMs = (double)(GetMicroSecondTime() - t0) / 1000.0;
        l->ok = l->ok && BuildLevel(*l);
        if (!l->ok) return l;
        // A particle lives 20 ticks and 25 are born in each, so a spray levels off at 20 * 25 =
        // 500, below its limit of 600; 60 frames are more than enough.
        for (int i = 0; i < 60; i++) EngineFrame(*l);  // the sprays fill up
        IDirect3DDevice8* d = l->engine.m_pY3DDevice->GetD3DDevice();
        SrD3DEnableTrace(d, true);
        EngineFrame(*l);
        SrD3DEnableTrace(d, false);
        // The frame's trace is taken as the argument, before BuildReplay's body runs StateNames,
        // which traces again on the same device.
        BuildReplay(*l, SrD3DTakeTrace(d));
        return l;
    }();
    return *l;
}

void FrameEngine(benchmark::State& state)
{
    Level& l = Get();
    if (!l.ok) return state.SkipWithError("no level");
    // EngineFrame also ticks the animation, so the engine's time includes that work while the
    // replay has device calls alone.
    for (auto _ : state) EngineFrame(l);
}

void FrameReplay(benchmark::State& state)
{
    Level& l = Get();
    if (!l.ok) return state.SkipWithError("no level");
    IDirect3DDevice8* d = l.engine.m_pY3DDevice->GetD3DDevice();
    // The same recorded calls run in every iteration. Each goes through std::function, whose small
    // cost counts towards the replay.
    for (auto _ : state)
        for (const auto& call : l.replay) call(d);
}

class RatioReporter : public MedianReporter {
public:
    void PrintRatios() const
    {
        Level& l = Get();
        auto e = m_Medians.find("Frame/engine");
        auto r = m_Medians.find("Frame/replay");
        std::printf("\nFrame at %dx%d: %d triangles in %d groups, sky box, %d models, %d effects\n",
                    kWidth, kHeight, kTriangles, kGroups, kModels, kEffects);
        std::printf("device calls traced %zu, replayed %zu\n", l.traced, l.replayed);
        // The medians are already in milliseconds, as main sets that unit, so they are printed
        // without conversion.
        if (e != m_Medians.end() && r != m_Medians.end())
            std::printf("CPU time per frame, median of 9: engine %.3f ms, replay %.3f ms, "
                        "engine/replay %.3f (target 1.15)\n",
                        e->second, r->second, e->second / r->second);
        std::printf("Init to first presented frame: %.1f ms (target 300)\n", l.initMs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The names are the keys that PrintRatios looks up.
    RegisterNineRuns("Frame/engine", FrameEngine)
            ->Unit(benchmark::kMillisecond);
    RegisterNineRuns("Frame/replay", FrameReplay)
            ->Unit(benchmark::kMillisecond);
    if (!InitializeInterleaved(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    Level& l = Get();
    // Users go before what they use: the viewport leaves the engine's list before it is deleted,
    // effects, sky and world are released while the engine still exists, and the window is
    // destroyed last. This also runs on a level that was only partly built.
    l.engine.m_ViewportList.RemoveAll();
    for (Y3DGraphicsFX* fx : l.effects) l.engine.m_pY3DGFXMan->ReleaseGFX(&fx);
    l.sky.Release();
    l.world.Release();
    delete l.viewport;
    l.engine.Release();
    if (l.window) DestroyWindow(l.window);
    return 0;
}
