// 200 duplicates of a 20-frame model of 6 meshes (about 2,000 triangles, 2 meshes
// translucent) ticked and drawn through the model cache, the frames and the mesh sorter,
// beside the same draws issued straight to the Direct3D-shaped device from buffers prepared
// once. One benchmark iteration is one frame. Prints the median of each and the ratio.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "bench/MedianReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DMeshSorter.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

namespace {

const int kModels = 200, kFrames = 20, kMeshes = 6, kTranslucent = 2;
const int kGridX = 10, kGridY = 17;  // quads per mesh: 340 triangles, 6 x 340 = 2040
const int kWidth = 256, kHeight = 256;

// All the state both benchmarks share, built once by Get() and taken down by main. ok turns true
// only when every step of the setup succeeded, and both benchmarks skip themselves otherwise.
struct Bench {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DRenderOptions options;
    Y3DTextureMan textures;
    Y3DMoxMan mox;
    Y3DModelMan models;
    Y3DMeshSorter sorter;
    Y3DCamera camera;
    Y3DViewport* viewport = nullptr;
    std::vector<Y3DModel*> instances;
    bool ok = false;
    // Counts from the engine's latest frame, kept for the report after the runs.
    int engineDraws = 0, enginePrims = 0;

    // The reference: one vertex and index buffer per mesh, its texture, and the transforms.
    struct RefMesh {
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        // Borrowed from the loaded mesh's texture: main releases the two buffers but not this.
        IDirect3DTexture8* texture = nullptr;
        int verts = 0, tris = 0;
        bool translucent = false;
        std::vector<Y3DMatrix4> tms;  // per animation frame, relative to the model
        Y3DVector3 centre;
    };
    std::vector<RefMesh> ref;
    // placements and refFrames run parallel to instances: entry i holds the world matrix and the
    // current frame of model i.
    std::vector<Y3DMatrix4> placements;
    std::vector<int> refFrames;
    std::filesystem::path folder;
    D3DMATERIAL8 material = {};
};

void WriteBytes(const std::filesystem::path& path, const std::string& data)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* f = fopen(path.string().c_str(), "wb");
    if (!f) return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// BMP rows are padded to a multiple of 4 bytes: 8 pixels take 24 and need none, while 5 pixels
// take 15 and are padded to 16. All pixels get the one colour.
std::string Bmp24(int size, uint32_t rgb)
{
    int row = (size * 3 + 3) & ~3;
    std::string s(54 + row * size, '\0');
    // Writes the low n bytes of v, lowest first, the byte order BMP uses. For a pixel this puts
    // blue first.
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) s[at + i] = (char)(v >> (8 * i));
    };
    s[0] = 'B';
    s[1] = 'M';
    put(2, (uint32_t)s.size(), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, size, 4);
    put(22, size, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) put(54 + y * row + x * 3, rgb, 3);
    return s;
}

std::string Tga32(int size, uint32_t argb)
{
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = (char)size;
    // Only the low byte of each dimension is written, so size has to stay below 256.
    s[14] = (char)size;
    s[16] = 32;
    s[17] = 0x28;
    for (int i = 0; i < size * size; i++) s.append((const char*)&argb, 4);
    return s;
}

// The model's frame file, built in memory and written with the frame's own text form: a root
// of 20 stored transforms with six child frames of one grid mesh each.
bool WriteModel(Y3DDevice* device, const std::filesystem::path& dir)
{
    WriteBytes(dir / "Models" / "Bench" / "Textures" / "hull.bmp", Bmp24(8, 0x8090A0));
    // The alpha byte 0x80 makes this texture about half transparent, while the bitmap has no alpha
    // at all. This difference is what gives the model its two kinds of mesh.
    WriteBytes(dir / "Models" / "Bench" / "Textures" / "glass.tga", Tga32(8, 0x8040C0FF));
    Y3DFrame root;
    if (!root.Init(device, kFrames)) return false;
    root.SetName("plane");
    for (int f = 0; f < kFrames; f++) root.m_pFrameTMs[f] = Mat4RotationY(0.05f * (float)f);
    for (int k = 0; k < kMeshes; k++) {
        Y3DFrame* part = new Y3DFrame;
        part->Init(device, kFrames);
        char name[32];
        snprintf(name, sizeof name, "part%d", k);
        part->SetName(name);
        // Each part turns at its own speed and then moves to its place in a grid of three by two:
        // part 4 goes to x = 0, y = 0.5. The rotation comes first in the product, so a part spins
        // about its own centre rather than the model's.
        for (int f = 0; f < kFrames; f++)
            part->m_pFrameTMs[f] = Mat4RotationZ(0.02f * (float)(f * (k + 1))) *
                                   Mat4Translation((float)(k % 3) - 1, (float)(k / 3) - 0.5f, 0);
        Y3DMesh* mesh = new Y3DMesh;
        // 11 x 18 = 198 vertices and 10 x 17 x 6 = 1020 indices, well within the range of the
        // 16-bit indices.
        int verts = (kGridX + 1) * (kGridY + 1), indices = kGridX * kGridY * 6;
        mesh->Init(device, 1, verts, indices, false, false);
        mesh->SetName(name);
        for (int y = 0; y <= kGridY; y++)
            for (int x = 0; x <= kGridX; x++) {
                float fx = (float)x / kGridX, fy = (float)y / kGridY;
                // A unit square around the origin, slightly raised towards one corner, with the
                // normal facing the camera and texture coordinates from 0 to 1.
                mesh->m_ppVertexSets[0][y * (kGridX + 1) + x] = {
                        fx - 0.5f, fy - 0.5f, 0.1f * fx * fy, 0, 0, -1, fx, fy};
            }
        int n = 0;
        for (int y = 0; y < kGridY; y++)
            for (int x = 0; x < kGridX; x++) {
                // a and b are neighbours in one row, c and d the ones above them. The first quad
                // is 0, 1, 11, 12 and gives the triangles 0, 11, 1 and 1, 11, 12, which are
                // clockwise as seen from the camera.
                WORD a = (WORD)(y * (kGridX + 1) + x), b = (WORD)(a + 1),
                     c = (WORD)(a + kGridX + 1), d = (WORD)(c + 1);
                WORD q[6] = {a, c, b, b, c, d};
                memcpy(mesh->m_pIndices + n, q, sizeof q);
                n += 6;
            }
        // The last kTranslucent parts, 4 and 5, get the glass texture and the others the opaque
        // one.
        strcpy(mesh->m_szTextureFile, k >= kMeshes - kTranslucent ? "glass.tga" : "hull.bmp");
        part->AddMesh(mesh);
        part->m_pParent = &root;
        root.AddChildFrame(part);
    }
    YFile out;
    // Save runs only if the file opened, and a failure of either makes the whole setup fail in
    // Get().
    bool ok = out.Open((dir / "Models" / "Bench" / "plane.mox").string().c_str(),
                       YFILE_WRITE | YFILE_TEXT) &&
              root.Save(&out);
    out.Close();
    root.Release();
    // The names in this text have to match the rest: plane.mox is the file just saved, and Get()
    // plays the action fly by name.
    WriteBytes(dir / "Models" / "Bench" / "plane.mod",
               "MODEL: plane\n{\nCHILDFRAME: 1\n{\nplane.mox\n}\nCHILDMODEL: 0\nACTIONS: 1\n"
               "{\nfly\n0, 19, 1\n}\nGROUPACTIONS: 0\n}\n");
    return ok;
}

// The reference's buffers: copies of what the loaded meshes hold, made on the device directly.
bool PrepareReference(Bench& b, Y3DModel* master)
{
    IDirect3DDevice8* d = b.device.m_pD3DDevice;
    // Relies on the shape WriteModel gives the model: one root frame whose children hold one mesh
    // each.
    Y3DFrame* root = (Y3DFrame*)master->m_ChildFrames.First()->m_pData;
    for (YLinkedListNode* n = root->m_ChildFrames.First(); n != root->m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* part = (Y3DFrame*)n->m_pData;
        Y3DMesh* mesh = (Y3DMesh*)part->m_Meshes.First()->m_pData;
        Bench::RefMesh r;
        r.verts = mesh->m_nVertCount;
        r.tris = mesh->m_nIndexCount / 3;
        r.translucent = mesh->HasAlpha();
        r.texture = mesh->m_pTexture ? mesh->m_pTexture->GetD3DTexture() : nullptr;
        // The centre of the mesh's box in frame 0, from which the reference works out its sorting
        // distance.
        r.centre = mesh->GetFrameOBB(0)->Center;
        // The part's and the root's transforms are multiplied ahead of time for each frame, so the
        // reference walks no hierarchy while it is timed.
        for (int f = 0; f < kFrames; f++)
            r.tms.push_back(part->GetFrameTM(f) * root->GetFrameTM(f));
        BYTE* p = nullptr;
        if (FAILED(d->CreateVertexBuffer(r.verts * sizeof(Y3DVertex), D3DUSAGE_WRITEONLY,
                                         Y3DFVF_VERTEX, D3DPOOL_MANAGED, &r.vb)) ||
            FAILED(r.vb->Lock(0, 0, &p, 0)))
            return false;
        memcpy(p, mesh->m_ppVertexSets[0], r.verts * sizeof(Y3DVertex));
        r.vb->Unlock();
        if (FAILED(d->CreateIndexBuffer(mesh->m_nIndexCount * 2, D3DUSAGE_WRITEONLY,
                                        D3DFMT_INDEX16, D3DPOOL_MANAGED, &r.ib)) ||
            FAILED(r.ib->Lock(0, 0, &p, 0)))
            return false;
        memcpy(p, mesh->m_pIndices, mesh->m_nIndexCount * 2);
        r.ib->Unlock();
        // Appended in the order of the child frames, as ModelsReference indexes the list by mesh
        // number and expects kMeshes entries.
        b.ref.push_back(r);
    }
    b.material.Diffuse = {1, 1, 1, 1};
    b.material.Ambient = {0.2f, 0.2f, 0.2f, 1};
    return true;
}

// The first caller builds everything, which happens before its timed loop starts. An early return
// leaves ok false but still hands back the partly built bench, so callers must test ok before
// drawing.
Bench& Get()
{
    static Bench* b = [] {
        Bench* b = new Bench;
        g_Y3DRunMode = -1;
        b->options.Init();
        g_pY3DRenderOptions = &b->options;
        // The random suffix gives each process a folder of its own, so runs at the same time don't
        // overwrite each other's files. The folder also becomes the current directory.
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("sr_model_bench_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir / "Logs");
        std::filesystem::current_path(dir);
        b->folder = dir;
        SetWorkDir(dir.string().c_str());
        g_pY3DLog = new Y3DErrorLog;
        g_pY3DLog->Init("Y3D.log", false);
        if (!InitBenchDevice(b->engine, b->device, &b->window, "ModelBench", kWidth, kHeight))
            return b;
        Y3DEngineBase& e = b->engine;
        e.m_pY3DDevice = &b->device;
        e.m_bUseMeshCollector = false;
        b->textures.Init(&b->device);
        e.m_pY3DTextureMan = &b->textures;
        b->mox.Init(&b->device);
        e.m_pY3DMoxMan = &b->mox;
        b->models.Init(&b->device);
        e.m_pY3DModelMan = &b->models;
        b->sorter.Init(&b->device);
        e.m_pY3DMeshSorter = &b->sorter;
        // Needs the device to be ready, and has to finish before the models are loaded from the
        // files it writes.
        if (!WriteModel(&b->device, dir)) return b;

        b->camera.Init(&b->device, 1.2f, 1, 200, 1);
        b->camera.m_vPosition = Y3DVector3(0, 0, -40);
        b->camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
        // The last argument is the same background colour the reference passes to its Clear.
        b->device.CreateViewport(&b->viewport, 0, 0, kWidth, kHeight, 0, 1, true, true,
                                 0xFF203040);
        b->viewport->SetCamera(&b->camera);
        b->viewport->Active();

        for (int i = 0; i < kModels; i++) {
            Y3DModel* m = nullptr;
            if (!b->models.LoadModelFile("Bench\\plane.mod", &m, false)) return b;
            // Rows of 20 models spaced 2.2 units apart: x runs from -21 to 20.8 and y over ten
            // rows from -10 to 9.8, with seven depths from 0 to 6.
            m->SetPos(Y3DVector3((float)(i % 20) * 2.2f - 21, (float)(i / 20) * 2.2f - 10,
                                 (float)(i % 7)));
            m->PlayActionByName("fly", true, false);
            // Model i is ticked i % 20 + 1 times, so the models are spread over the animation
            // instead of all showing the same frame.
            for (int t = 0; t <= i % kFrames; t++) m->TickAnimation();
            b->instances.push_back(m);
            // Taken after the ticks, so the reference starts from the same placement and frame as
            // the engine's model.
            b->placements.push_back(m->m_matWorld);
            b->refFrames.push_back(m->m_nCurrentFrame);
        }
        b->ok = PrepareReference(*b, b->models.FindModel("Bench\\plane.mod"));
        return b;
    }();
    return *b;
}

void FrameStates(Y3DDevice& d)
{
    d.EnableLighting(false);
    d.EnableAlphaBlend(false);
    d.EnableZWrite(true);
}

// Depth writes go off while blending is on: the glass is still hidden by opaque surfaces in front
// of it, but doesn't block other glass in the depth buffer.
void TranslucentStates(Y3DDevice& d, bool on)
{
    d.EnableAlphaBlend(on);
    d.SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    d.SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    d.EnableZWrite(!on);
}

void ModelsEngine(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device or model");
    Y3DDevice& d = b.device;
    for (auto _ : state) {
        // Ticking is part of the timed frame. The reference's counterpart is just stepping its
        // frame numbers.
        for (Y3DModel* m : b.instances) m->TickAnimation();
        d.BeginScene();
        b.viewport->Clear();
        FrameStates(d);
        b.sorter.m_vEyePos = b.camera.m_vPosition;
        for (Y3DModel* m : b.instances) m->Render(b.viewport, true);
        // The sorter draws after all the models, so the translucent meshes blend over a finished
        // opaque image.
        TranslucentStates(d, true);
        b.sorter.Render(b.viewport);
        b.sorter.Reset();
        TranslucentStates(d, false);
        b.engineDraws = (int)d.m_dwDrawCallCount;
        b.enginePrims = (int)d.m_dwPrimitiveCount;
        d.EndScene();
        d.Present();
    }
}

void ModelsReference(benchmark::State& state)
{
    Bench& b = Get();
    if (!b.ok) return state.SkipWithError("no device or model");
    IDirect3DDevice8* d = b.device.m_pD3DDevice;
    struct Sorted {
        float key;
        int mesh;
        Y3DMatrix4 world;
    };
    // Declared and reserved outside the loop for the 400 translucent meshes of a frame, so no
    // timed frame allocates memory for the list.
    std::vector<Sorted> translucent;
    translucent.reserve(kModels * kTranslucent);
    for (auto _ : state) {
        // Steps each model by one frame and wraps from 19 to 0.
        for (int& f : b.refFrames) f = (f + 1) % kFrames;
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1, 0);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetVertexShader(Y3DFVF_VERTEX);
        d->SetMaterial(&b.material);
        translucent.clear();
        for (int i = 0; i < kModels; i++) {
            for (int k = 0; k < kMeshes; k++) {
                Bench::RefMesh& r = b.ref[k];
                // Vectors multiply from the left, so the mesh's transform within the model applies
                // first and the model's placement second.
                Y3DMatrix4 world = r.tms[b.refFrames[i]] * b.placements[i];
                if (r.translucent) {
                    // The squared distance to the camera orders the meshes just as the distance
                    // would, without a square root.
                    Y3DVector3 c = VecMulMatrix(r.centre, world) - b.camera.m_vPosition;
                    translucent.push_back({VecDot(c, c), k, world});
                    continue;
                }
                d->SetTransform(D3DTS_WORLD, &world);
                d->SetTexture(0, r.texture);
                d->SetStreamSource(0, r.vb, sizeof(Y3DVertex));
                d->SetIndices(r.ib, 0);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.verts, 0, r.tris);
            }
        }
        // Farthest first, as blending needs: a key of 1764 is drawn before one of 1600. Equal keys
        // keep the order in which they were added.
        std::stable_sort(translucent.begin(), translucent.end(),
                         [](const Sorted& a, const Sorted& c) { return a.key > c.key; });
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        for (const Sorted& s : translucent) {
            Bench::RefMesh& r = b.ref[s.mesh];
            d->SetTransform(D3DTS_WORLD, &s.world);
            d->SetTexture(0, r.texture);
            d->SetStreamSource(0, r.vb, sizeof(Y3DVertex));
            d->SetIndices(r.ib, 0);
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.verts, 0, r.tris);
        }
        // Back to the opaque states, as the engine's frame does after its sorter.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

class RatioReporter : public MedianReporter {
public:
    void PrintRatios() const
    {
        // The ratio here is engine over reference, so lower is better and 1.00 means the engine
        // adds no cost.
        auto e = m_Medians.find("Models/engine");
        auto r = m_Medians.find("Models/reference");
        if (e == m_Medians.end() || r == m_Medians.end()) return;
        std::printf("\nCPU time per frame of %d models, median of 9\n%12s %12s %8s\n", kModels,
                    "engine ms", "reference ms", "eng/ref");
        std::printf("%12.3f %12.3f %8.2f (target 1.30)\n", e->second, r->second,
                    e->second / r->second);
        const Bench& b = Get();
        // The reference's figures are computed, not counted: 200 x 6 = 1200 draws of 340 triangles
        // each, 408,000 in all. The engine's are what the device counted.
        std::printf("draw calls per frame: engine %d (%d triangles), reference %d (%d)\n",
                    b.engineDraws, b.enginePrims, kModels * kMeshes,
                    kModels * kMeshes * kGridX * kGridY * 2);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The millisecond unit is what PrintRatios labels its columns with, so both registrations have
    // to keep it. The warm-up of 0.3 seconds isn't part of the measured time.
    RegisterNineRuns("Models/engine", ModelsEngine)
        ->MinWarmUpTime(0.3)
        ->Unit(benchmark::kMillisecond);
    RegisterNineRuns("Models/reference", ModelsReference)
        ->MinWarmUpTime(0.3)
        ->Unit(benchmark::kMillisecond);
    if (!InitializeInterleaved(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    fflush(stdout);
    benchmark::Shutdown();
    Bench& b = Get();
    // The teardown goes from users to what they use: models before their managers, buffers and
    // viewport before the device, the device before the Direct3D object, the window after them. m
    // is the loop's own copy, so the pointers left in instances must not be used afterwards.
    for (Y3DModel* m : b.instances) b.models.ReleaseModel(&m);
    for (Bench::RefMesh& r : b.ref) {
        if (r.vb) r.vb->Release();
        if (r.ib) r.ib->Release();
    }
    b.models.Release();
    b.mox.Release();
    b.sorter.Release();
    b.textures.Release();
    delete b.viewport;
    b.device.Release();
    if (b.engine.m_pD3D) b.engine.m_pD3D->Release();
    if (b.window) DestroyWindow(b.window);
    // This global points into the bench, so it is cleared once the engine objects are released.
    g_pY3DRenderOptions = nullptr;
    g_pY3DLog->Release();
    // Leaves the folder before deleting it, because some systems refuse to remove a process's
    // current directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(b.folder);
    return 0;
}
