// The render core in the no-render run mode: every operation succeeds and Direct3D is never
// asked; the caches, counters and lists still work.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "render/Y2DSprite.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DLight.h"
#include "render/Y3DShader.h"
#include "render/Y3DStream.h"
#include "render/Y3DString.h"
#include "render/Y3DStringSet.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"
#include "render/Y3DViewport.h"
#include "render/tests/FakeD3D.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Builds an engine on a fake Direct3D that counts calls, with a device and a texture cache set up
// in the no-render mode. TearDown then checks for each test that no such call was made.
class NoRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenEngineLog();
        // The mode must be set before Init, which fixes it in the device as m_bNoRender.
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
        engine.m_pD3D = &d3d;
        format = {false, 800, 600, D3DFMT_R5G6B5, D3DFMT_UNKNOWN};
        ASSERT_TRUE(device.Init(&engine, nullptr, &format, D3DDEVTYPE_HAL, false, false));
        ASSERT_TRUE(textures.Init(&device));
    }
    void TearDown() override
    {
        // The cache was set up on the device, so it goes first. The call count is read after both
        // releases to cover them too.
        textures.Release();
        device.Release();
        EXPECT_EQ(d3d.calls, 0);
        g_Y3DRunMode = 0;
        CloseEngineLog();
    }

    // Members are destroyed from last to first, so the fake and the engine outlive the device and
    // the cache that were given their addresses.
    FakeD3D d3d;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format;
    Y3DTextureMan textures;
};

// Init turns a run mode of -1 into the play mode 0, but keeps a mode chosen earlier, such as
// no-render.
TEST(RenderOptions, InitSetsTheSwitchesAndThePlayMode)
{
    Y3DRenderOptions options;
    g_Y3DRunMode = -1;
    ASSERT_TRUE(options.Init());
    EXPECT_EQ(g_Y3DRunMode, 0);
    // Reads the object as raw bytes, which holds only while the six one-byte switches stay at its
    // start. Adding or moving a member there breaks the check.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&options);
    for (int i = 0; i < 6; i++) EXPECT_EQ(bytes[i], 1) << i;
    EXPECT_EQ(options.m_bDynamicStream, 0);
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    options.Init();
    EXPECT_EQ(g_Y3DRunMode, Y3D_RUNMODE_NORENDER);
    g_Y3DRunMode = 0;
}

TEST_F(NoRender, DeviceReportsSuccessWithoutDirect3D)
{
    EXPECT_TRUE(device.m_bNoRender);
    EXPECT_EQ(device.m_pD3DDevice, nullptr);
    // Init writes its own choice back into the caller's struct, replacing the 16-bit back buffer
    // and the unknown depth format passed in.
    EXPECT_EQ(format.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(format.DepthFormat, D3DFMT_D16);
    EXPECT_EQ(device.m_Format.Width, 800);
    EXPECT_EQ(device.m_PresentParams.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device.m_ColorKeyTexFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(device.m_AlphaTexFormat, D3DFMT_A8R8G8B8);

    Y3DMatrix4 m = Mat4Translation(1, 2, 3);
    D3DLIGHT8 light = {};
    D3DMATERIAL8 material = {};
    D3DVIEWPORT8 vp = {0, 0, 10, 10, 0, 1};
    float verts[24] = {};
    // There is no Direct3D device behind these operations, so each must return true without
    // reaching for m_pD3DDevice, which is null here.
    EXPECT_TRUE(device.BeginScene());
    EXPECT_TRUE(device.Clear(D3DCLEAR_TARGET, 0, 1, 0));
    EXPECT_TRUE(device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, verts, 32));
    EXPECT_TRUE(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1));
    EXPECT_TRUE(device.SetWorldTransform(&m));
    EXPECT_TRUE(device.SetTextureMatrix(0, &m));
    EXPECT_TRUE(device.SetCullMode(2));
    EXPECT_TRUE(device.SetStageFilter(0, D3DTEXF_LINEAR));
    EXPECT_TRUE(device.SetLightData(0, &light));
    EXPECT_TRUE(device.ApplyMaterial(&material, true));
    EXPECT_TRUE(device.ApplyViewport(&vp));
    EXPECT_TRUE(device.ClearTexture(0));
    EXPECT_TRUE(device.SetRenderTarget(nullptr));
    EXPECT_TRUE(device.RestoreRenderTarget());
    EXPECT_TRUE(device.CanMultiplyBlend());
    EXPECT_TRUE(device.SetGammaPercent(80));
    EXPECT_EQ(device.m_nGammaPercent, 80);
    EXPECT_TRUE(device.EndScene());
    EXPECT_TRUE(device.Present());
    EXPECT_TRUE(device.ResetLostDevice(false));
    EXPECT_TRUE(device.RestoreDesktopDisplayMode());
    EXPECT_TRUE(device.RestoreCurrentDisplayMode());
    // The two draw calls above reported success but must not be counted or profiled.
    EXPECT_EQ(device.m_dwDrawCallCount, 0u);
    EXPECT_EQ(engine.m_ProfileTotal[Y3DPROFILE_DRAWINDEXEDPRIMITIVE], 0u);

    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(device.CreateViewport(&viewport, 0, 0, 800, 600, 0, 1, true, true, 0));
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->m_Viewport.Width, 800u);
    delete viewport;
}

TEST_F(NoRender, ViewportActivationSetsTheEngineCurrentOnes)
{
    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(device.CreateViewport(&viewport, 0, 0, 800, 600, 0, 1, true, true, 0));
    // A missing camera is an error even in this mode: Active fails, logs it and must leave both
    // engine pointers alone.
    EXPECT_FALSE(viewport->Active());
    EXPECT_EQ(engine.m_pActiveViewport, nullptr);
    EXPECT_EQ(engine.m_pActiveCamera, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DViewport::Active() m_pY3DCamera is NULL!"));

    Y3DCamera camera;
    camera.Init(&device, 1.0f, 1, 100, 4.0f / 3.0f);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    viewport->SetCamera(&camera);
    EXPECT_TRUE(viewport->Active());
    EXPECT_EQ(engine.m_pActiveViewport, viewport);
    EXPECT_EQ(engine.m_pActiveCamera, &camera);
    EXPECT_TRUE(viewport->Clear());
    delete viewport;
}

TEST_F(NoRender, StreamsKeepTheirLayoutAndNeverCount)
{
    // The strides follow from the Direct3D vertex format flags. Type 0 has position, normal and
    // one texture coordinate pair: 12 + 12 + 8 = 32 bytes. Type 1 has position, diffuse, specular
    // and the pair: 12 + 4 + 4 + 8 = 28. Type 2 takes a transformed position of four floats, 16
    // bytes, and so comes to 32.
    struct Case {
        Y3DVertexType type;
        int stride;
        DWORD fvf;
    } cases[] = {{0, 32, 0x112}, {1, 28, 0x1C2}, {2, 32, 0x1C4}};
    for (const Case& k : cases) {
        Y3DStream stream;
        ASSERT_TRUE(stream.Init(&device, k.type, 4, 6, 0, true, false));
        EXPECT_EQ(stream.m_nStride, k.stride);
        EXPECT_EQ(stream.m_dwFVF, k.fvf);
        EXPECT_FALSE(stream.m_bDynamic);
        Y3DLitVertex v[8] = {};
        EXPECT_TRUE(stream.SetVerts(v, 8));  // nothing is checked without a buffer
        BYTE* p = nullptr;
        // A lock fails and leaves the pointer null, because there is no memory to hand out. The
        // unlocks and Bind still succeed, so a caller must look at the result of the lock before
        // writing.
        EXPECT_FALSE(stream.LockVertexBuffer(0, 0, &p, 0));
        EXPECT_EQ(p, nullptr);
        EXPECT_TRUE(stream.UnlockVertexBuffer());
        EXPECT_FALSE(stream.LockIndexBuffer(0, 0, &p, 0));
        EXPECT_TRUE(stream.UnlockIndexBuffer());
        EXPECT_TRUE(stream.Bind());
        EXPECT_TRUE(stream.Release());
        // Releasing twice is allowed, and the total checked next stays at 0 rather than dropping
        // below it.
        EXPECT_TRUE(stream.Release());
        EXPECT_EQ(engine.m_nObjectTotal[Y3DTOTAL_STREAM], 0);
    }
    Y3DStream bad;
    // An unknown vertex type is refused even without rendering, as no layout can be derived from
    // it.
    EXPECT_FALSE(bad.Init(&device, 3, 4, 0, 0, false, false));
    EXPECT_TRUE(EngineLogged("Y3DStream::Init(), Unknown vertex type!"));
    EXPECT_EQ(device.m_DynamicStreams.GetCount(), 0);
}

// The tools load models in the play mode on a no-render device: its streams take what the
// meshes and billboards write without a buffer to hold it.
TEST_F(NoRender, StreamsOfANoRenderDeviceInThePlayModeTakeWrites)
{
    // The mode changes after the device was set up, so the stream has to go by the device and not
    // by the global.
    g_Y3DRunMode = 0;
    ClearEngineLog();
    Y3DStream stream;
    ASSERT_TRUE(stream.Init(&device, 1, 12, 18, 0, true, false));
    Y3DLitVertex v[12] = {};
    WORD indices[18] = {};
    EXPECT_TRUE(stream.SetVerts(v, 12));
    EXPECT_TRUE(stream.SetIndices(indices, 18));
    EXPECT_FALSE(EngineLogged("Beyond"));
    EXPECT_TRUE(stream.Release());
}

TEST_F(NoRender, TexturesAreSharedByPathWithoutCase)
{
    Y3DTexture* a = nullptr;
    Y3DTexture* b = nullptr;
    ASSERT_TRUE(textures.LoadTextureFromFile("Textures\\Wall.bmp", &a, 0));
    ASSERT_NE(a, nullptr);
    // The cache compares paths without case but keeps the spelling of the first load as the
    // texture's name.
    ASSERT_TRUE(textures.LoadTextureFromFile("TEXTURES\\wall.BMP", &b, 0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(textures.GetRefCount(a), 2);
    EXPECT_EQ(textures.GetCount(), 1);
    EXPECT_TRUE(a->m_bNoRender);
    EXPECT_STREQ(a->m_szTextureName, "Textures\\Wall.bmp");

    Y3DTexture* joined = nullptr;
    // The folder is joined with one backslash, whether or not it already ends in one, so both
    // forms reach the same entry. That makes four references: a, b, joined and joined2.
    ASSERT_TRUE(textures.LoadTexture("wall.bmp", "Textures", &joined, 0));
    EXPECT_EQ(joined, a);
    Y3DTexture* joined2 = nullptr;
    ASSERT_TRUE(textures.LoadTexture("Wall.bmp", "textures\\", &joined2, 0));
    EXPECT_EQ(joined2, a);
    EXPECT_EQ(textures.GetRefCount(a), 4);

    // ReleaseTexture sets the caller's pointer to null, so the address is kept apart for the
    // checks below.
    Y3DTexture* keep = a;
    for (Y3DTexture** p : {&b, &joined, &joined2}) {
        ASSERT_TRUE(textures.ReleaseTexture(p));
        EXPECT_EQ(*p, nullptr);
    }
    EXPECT_EQ(textures.GetRefCount(keep), 1);
    ASSERT_TRUE(textures.ReleaseTexture(&a));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(textures.GetCount(), 0);

    // A pointer that no entry holds is logged and left as it was.
    Y3DTexture* stale = keep;
    ClearEngineLog();
    EXPECT_TRUE(textures.ReleaseTexture(&stale));
    EXPECT_EQ(stale, keep);
    EXPECT_TRUE(EngineLogged("Y3DTextureMan::ReleaseTexture(), Can not find texture ["));
}

TEST_F(NoRender, EmptyPathAndHasAlphaAndShaders)
{
    Y3DTexture* missing = nullptr;
    ASSERT_TRUE(textures.LoadTextureFromFile("", &missing, 0));
    ASSERT_NE(missing, nullptr);
    Y3DTexture* again = nullptr;
    // FindTexture adds a reference when it finds the entry, so it is paired with a release.
    textures.FindTexture("", &again);
    EXPECT_EQ(again, missing);
    textures.ReleaseTexture(&again);

    Y3DTexture* tga = nullptr;
    ASSERT_TRUE(textures.LoadTextureFromFile("Gfx\\Textures\\glow.tga", &tga, 0));
    // Alpha is inferred from the extension, matched as tga or TGA; the mixed form Tga below does
    // not count.
    EXPECT_TRUE(tga->m_bHasAlpha);
    Y3DTexture* upper = nullptr;
    ASSERT_TRUE(textures.LoadTextureFromFile("Gfx\\Textures\\GLOW2.TGA", &upper, 0));
    EXPECT_TRUE(upper->m_bHasAlpha);
    Y3DTexture* mixed = nullptr;
    ASSERT_TRUE(textures.LoadTextureFromFile("Gfx\\Textures\\glow3.Tga", &mixed, 0));
    EXPECT_FALSE(mixed->m_bHasAlpha);

    // A shader script goes to the shader manager, which this engine lacks.
    Y3DTexture* shader = nullptr;
    ClearEngineLog();
    // The upper-case extension is recognised too, and the log shows the path in lower case. The
    // output stays null on failure, and a path with a # suffix fails the same way.
    EXPECT_FALSE(textures.LoadTextureFromFile("Shaders\\Water.SDR", &shader, 0));
    EXPECT_EQ(shader, nullptr);
    EXPECT_TRUE(EngineLogged("[shaders\\water.sdr]"));
    EXPECT_FALSE(textures.LoadTextureFromFile("Shaders\\Water.sdr#2", &shader, 0));

    // A marker address, compared but never dereferenced: a null path returns true and must not
    // write the output.
    Y3DTexture* none = reinterpret_cast<Y3DTexture*>(this);
    EXPECT_TRUE(textures.LoadTextureFromFile(nullptr, &none, 0));
    EXPECT_EQ(none, reinterpret_cast<Y3DTexture*>(this));
    // Release frees what is still referenced.
    EXPECT_EQ(textures.GetCount(), 4);
}

// A shader-like texture that takes stage textures from the cache and hands them back when it
// is released, as shader scripts do.
class StagedTexture : public Y3DTexture {
public:
    StagedTexture(Y3DTextureMan* man, int* destroyed) : m_pMan(man), m_pDestroyed(destroyed) {}
    ~StagedTexture() override { (*m_pDestroyed)++; }
    bool Release() override
    {
        // Taken by reference so that ReleaseTexture nulls the member itself. This calls back into
        // the cache and may remove other entries from its list while the cache is still busy with
        // this one.
        for (Y3DTexture*& t : m_Stages) m_pMan->ReleaseTexture(&t);
        return Y3DTexture::Release();
    }
    Y3DTextureMan* m_pMan;
    int* m_pDestroyed;
    Y3DTexture* m_Stages[2] = {nullptr, nullptr};
};

// Puts a ready texture into the cache with one reference. The cache then owns both the entry and
// the texture. A failed ASSERT here leaves only this helper, not the calling test.
void AddEntry(Y3DTextureMan& man, const char* path, Y3DTexture* texture)
{
    Y3DTextureEntry* entry = new Y3DTextureEntry;
    snprintf(entry->szPath, sizeof entry->szPath, "%s", path);
    entry->pTexture = texture;
    entry->nRefCount = 1;
    ASSERT_TRUE(man.m_Entries.AddTail(entry));
}

TEST_F(NoRender, ReleaseSurvivesShadersHandingBackStageTextures)
{
    int destroyed = 0;
    // Stage textures cached before the shader, as a shader's load makes them; and a shader
    // whose stages come after it in the list.
    StagedTexture* first = new StagedTexture(&textures, &destroyed);
    ASSERT_TRUE(textures.LoadTextureFromFile("a.bmp", &first->m_Stages[0], 0));
    ASSERT_TRUE(textures.LoadTextureFromFile("b.bmp", &first->m_Stages[1], 0));
    AddEntry(textures, "first.sdr", first);

    StagedTexture* second = new StagedTexture(&textures, &destroyed);
    AddEntry(textures, "second.sdr", second);
    ASSERT_TRUE(textures.LoadTextureFromFile("c.bmp", &second->m_Stages[0], 0));
    // a.bmp is now shared by both shaders and has two references. The five entries are a, b, c and
    // the two shaders.
    ASSERT_TRUE(textures.LoadTextureFromFile("a.bmp", &second->m_Stages[1], 0));
    EXPECT_EQ(textures.GetRefCount(first->m_Stages[0]), 2);
    EXPECT_EQ(textures.GetCount(), 5);

    // The last reference of a shader frees its stages through the cache.
    Y3DTexture* handle = second;
    // FindTexture raises the count to 2, so the first release only lowers it and the second
    // destroys the shader. That removes c.bmp, which nothing else used, and takes a.bmp back to
    // one reference, which leaves a, b and first.
    textures.FindTexture("second.sdr", &handle);
    textures.ReleaseTexture(&handle);
    EXPECT_EQ(destroyed, 0);
    handle = second;
    textures.ReleaseTexture(&handle);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(textures.GetCount(), 3);
    EXPECT_EQ(textures.GetRefCount(first->m_Stages[0]), 1);

    StagedTexture* third = new StagedTexture(&textures, &destroyed);
    AddEntry(textures, "third.sdr", third);
    ASSERT_TRUE(textures.LoadTextureFromFile("d.bmp", &third->m_Stages[0], 0));
    ASSERT_TRUE(textures.LoadTextureFromFile("b.bmp", &third->m_Stages[1], 0));

    // Some stages stand before their shader in the list and some after it, so freeing a shader can
    // remove an entry on either side. Release must therefore not rely on a saved neighbour. Each
    // destructor must run exactly once: 3 in all, counting second.
    ASSERT_TRUE(textures.Release());
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(textures.GetCount(), 0);
    ASSERT_TRUE(textures.Init(&device));
}

TEST_F(NoRender, TextureCreateKeepsSizesOnly)
{
    Y3DTexture t;
    RECT part = {0, 0, 300, 20};
    int w = 0, h = 0;
    // The size comes from the rectangle, 300 - 0 by 20 - 0, and is not rounded up to powers of
    // two.
    ASSERT_TRUE(t.CreateFromD3DSurface(&device, nullptr, &part, &w, &h, D3DFMT_A8R8G8B8));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 20);
    Y3DTexture c;
    // Asking for 0 levels gives the longest chain: the smaller side is 64, which allows 1, 2, 4
    // and so on up to 64, that is 7 levels.
    ASSERT_TRUE(c.Create(&device, 256, 64, D3DFMT_A8R8G8B8, 0));
    EXPECT_EQ(c.m_nMipLevel, 7);
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_FALSE(c.LockRect(nullptr, &bits, &pitch, 0));
    EXPECT_FALSE(c.UnlockRect());
    EXPECT_TRUE(c.Bind(0));
    EXPECT_EQ(engine.m_nObjectTotal[Y3DTOTAL_TEXTURE], 0);
    c.Release();
    EXPECT_EQ(engine.m_nObjectTotal[Y3DTOTAL_TEXTURE], 0);
}

TEST(TextureMipLevels, CountsDoublingsWithinBothSizes)
{
    // The count goes by the smaller side, unlike a full Direct3D chain, which runs until the
    // larger side is 1 as well: 1024 x 1 gives 1 level here, not 11. For 3 x 2 the doublings 1 and
    // 2 fit, so 2 levels. A size of 0 still gives 1.
    struct Case {
        int w, h, levels;
    } cases[] = {{256, 256, 9}, {256, 64, 7}, {1, 1, 1}, {3, 2, 2}, {0, 16, 1}, {1024, 1, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(CalcMaxMipLevels(k.w, k.h), k.levels) << k.w << "x" << k.h;
}

TEST_F(NoRender, LightsAndTheirManager)
{
    Y3DLightMan lights;
    ASSERT_TRUE(lights.Init(&device));
    Y3DLight* sun = nullptr;
    ASSERT_TRUE(lights.CreateDirectoinalLight(1, &sun, Y3DVector3(0, 10, 0), Y3DVector3(0, 0, 0),
                                              Y3DColorValue(1, 1, 1, 1),
                                              Y3DColorValue(0, 0, 0, 1),
                                              Y3DColorValue(0.1f, 0.1f, 0.1f, 1)));
    EXPECT_TRUE(sun->m_bOn);
    EXPECT_EQ(sun->m_nLightIndex, 1);
    EXPECT_EQ(sun->m_Type, D3DLIGHT_DIRECTIONAL);
    // A zero direction stays zero instead of being divided by its length.
    EXPECT_EQ(sun->m_Light.Direction.x, 0);
    EXPECT_EQ(sun->m_Light.Direction.y, 0);
    EXPECT_EQ(sun->m_Light.Direction.z, 0);
    EXPECT_EQ(sun->m_Light.Position.y, 10);

    Y3DLight* lamp = nullptr;
    ASSERT_TRUE(lights.CreateDirectoinalLight(2, &lamp, Y3DVector3(0, 0, 0), Y3DVector3(0, -3, 4),
                                              Y3DColorValue(1, 1, 1, 1),
                                              Y3DColorValue(0, 0, 0, 1),
                                              Y3DColorValue(0, 0, 0, 1)));
    EXPECT_FLOAT_EQ(lamp->m_Light.Direction.y, -0.6f);
    EXPECT_FLOAT_EQ(lamp->m_Light.Direction.z, 0.8f);
    lamp->TurnOff();
    EXPECT_FALSE(lamp->m_bOn);
    // RestoreLights switches the light on again even though TurnOff was called just before.
    lights.RestoreLights();
    EXPECT_TRUE(lamp->m_bOn);

    Y3DLightMan other;
    ASSERT_TRUE(other.Init(&device));
    Y3DLight* foreign = nullptr;
    ASSERT_TRUE(other.CreateLight(0, &foreign));
    EXPECT_FALSE(foreign->m_bOn);
    // A manager refuses a light that another one created. A copy is passed so that foreign would
    // survive even if the refused call set its argument to null.
    Y3DLight* copy = foreign;
    EXPECT_FALSE(lights.ReleaseLight(&copy));
    EXPECT_EQ(copy, foreign);
    EXPECT_TRUE(other.ReleaseLight(&foreign));
    EXPECT_EQ(foreign, nullptr);

    EXPECT_TRUE(lights.ReleaseLight(&sun));
    EXPECT_TRUE(lights.ReleaseLight(&lamp));
    EXPECT_EQ(lights.m_Lights.GetCount(), 0);
    lights.Release();
    other.Release();
}

}  // namespace

// A device whose Init failed is not a no-render device: its operations and the objects made on
// it report failure instead of success, and nothing touches the missing Direct3D device.
TEST(FailedDevice, OperationsAndObjectsReportFailure)
{
    OpenEngineLog();
    // In the play mode a failed Init also leaves no Direct3D device, just as in no-render mode.
    // The missing device alone must therefore not be taken as a reason to report success.
    g_Y3DRunMode = 0;
    FakeD3D d3d;
    d3d.createResults = {D3DERR_NOTAVAILABLE};
    Y3DEngineBase engine;
    engine.m_pD3D = &d3d;
    Y3DDeviceFormat format = {true, 64, 64, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN};
    Y3DDevice device;
    ASSERT_FALSE(device.Init(&engine, nullptr, &format, D3DDEVTYPE_HAL, false, false));
    EXPECT_FALSE(device.IsNoRender());

    Y3DMatrix4 m = Mat4Identity();
    D3DVIEWPORT8 vp = {0, 0, 10, 10, 0, 1};
    D3DMATERIAL8 material = {};
    float verts[24] = {};
    // The list is evaluated in order, so all the calls are made before the loop checks the first
    // result.
    const std::pair<const char*, bool> results[] = {
        {"BeginScene", device.BeginScene()},
        {"EndScene", device.EndScene()},
        {"Present", device.Present()},
        {"Clear", device.Clear(D3DCLEAR_TARGET, 0, 1, 0)},
        {"DrawPrimitiveUP", device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, verts, 32)},
        {"SetWorldTransform", device.SetWorldTransform(&m)},
        {"SetTextureMatrix", device.SetTextureMatrix(0, &m)},
        {"EnableZTest", device.EnableZTest(true)},
        {"EnableTableFog", device.EnableTableFog(true)},
        {"SetCullMode", device.SetCullMode(2)},
        {"SetStageColorOp", device.SetStageColorOp(0, D3DTOP_MODULATE)},
        {"SetStageFilter", device.SetStageFilter(0, D3DTEXF_LINEAR)},
        {"ApplyMaterial", device.ApplyMaterial(&material, false)},
        {"ApplyViewport", device.ApplyViewport(&vp)},
        {"ClearTexture", device.ClearTexture(0)},
        {"SetRenderTarget", device.SetRenderTarget(nullptr)},
        {"CanMultiplyBlend", device.CanMultiplyBlend()},
        {"SetDefaultStates", device.SetDefaultStates()},
        {"ResetLostDevice", device.ResetLostDevice(false)},
    };
    for (const auto& [name, ok] : results) EXPECT_FALSE(ok) << name;
    // The refused SetCullMode(2) must not change the remembered mode, or it would disagree with
    // what was really set.
    EXPECT_EQ(device.m_nCullMode, 3);

    // Each object below is released after a failed Init, so Release has to cope with a partly
    // built object.
    Y3DStream stream;
    EXPECT_FALSE(stream.Init(&device, 2, 4, 6, 0, false, false));
    stream.Release();
    Y3DTexture texture;
    EXPECT_FALSE(texture.Create(&device, 8, 8, D3DFMT_A8R8G8B8, 1));
    EXPECT_FALSE(texture.Bind(0));
    texture.Release();
    Y3DShader shader;
    EXPECT_FALSE(shader.Init(&device));
    EXPECT_FALSE(shader.Bind(0));
    shader.Release();
    Y3DVertexCollector collector;
    EXPECT_FALSE(collector.Init(&device));
    collector.Release();
    Y3DString text;
    EXPECT_FALSE(text.Init(&device, "abc", 1, false, false));
    text.Release();
    Y3DStringSet strings;
    EXPECT_FALSE(strings.Init(&device, 1, false, false));
    strings.Release();
    Y2DSprite sprite;
    EXPECT_FALSE(sprite.Init(&device, "Surfaces\\none.bmp", 8, 8, 0, 0, nullptr, true, false));
    sprite.Release();
    device.Release();
    CloseEngineLog();
}
