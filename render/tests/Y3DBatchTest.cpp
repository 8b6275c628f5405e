// The vertex and mesh collectors, decals, the wire box and the helper's world quads.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "render/Y3DBox.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDecal.h"
#include "render/Y3DGDI.h"
#include "render/Y3DMaterial.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DShader.h"
#include "render/Y3DStream.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"
#include "render/Y3DViewport.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Checks that batched geometry reaches Direct3D in the right draws and that decals, boxes and
// world quads compute the right corners. Vertices pushed to a collector slot wait in the
// sub-buffer of their vertex type until Render, or a push that would overflow it, draws them. The
// tests watch this through the trace of Direct3D calls, the slots' counters and the pixels read
// back. Textures are reference counted: what Load takes, Drop gives back, while a slot holds a
// reference of its own until the collector is released.
Y3DTexture* Load(const char* path)
{
    Y3DTexture* t = nullptr;
    EXPECT_TRUE(Env2D().textures.LoadTextureFromFile(path, &t, 0)) << path;
    return t;
}

// Gives back the reference taken by Load and accepts null. The pointer is passed by value, so the
// caller's copy is not cleared and must not be used afterwards.
void Drop(Y3DTexture* t)
{
    if (t)
        Env2D().textures.ReleaseTexture(&t);
}

// A handle is a list node whose payload is the slot, which lets a test look at counters and
// buffers directly. A null handle gives null.
Y3DCollectorSlot* SlotOf(Y3DCollectorSlotHandle h)
{
    return h ? (Y3DCollectorSlot*)h->m_pData : nullptr;
}

// n quads of screen vertices side by side from x, 8 pixels each.
void Quads(int n, float x, float y, std::vector<Y3DScreenVertex>* verts,
           std::vector<WORD>* indices, Y3DPackedColor colour = 0xFFFFFFFF)
{
    // Both vectors are emptied first, so a test can reuse them for its next batch.
    verts->clear();
    indices->clear();
    for (int q = 0; q < n; q++) {
        for (int k = 0; k < 4; k++) {
            Y3DScreenVertex v;
            // Bit 0 of k picks the right side and bit 1 the lower one, giving top left, top right,
            // bottom left, bottom right. With x = 10, q = 1 and k = 3, x comes to 10 + 8 + 8 - 0.5
            // = 25.5; the half pixel makes the quad cover whole pixels.
            v.x = x + 8.0f * q + (k & 1) * 8.0f - 0.5f;
            v.y = y + (k >> 1) * 8.0f - 0.5f;
            v.z = 0.0f;
            v.rhw = 1.0f;
            v.diffuse = colour;
            v.specular = 0xFF000000;
            v.u = (float)(k & 1);
            v.v = (float)(k >> 1);
            verts->push_back(v);
        }
        // Both triangles run clockwise on screen, so the usual counter-clockwise culling keeps
        // them.
        const WORD quad[6] = {0, 1, 2, 1, 3, 2};
        for (WORD i : quad)
            indices->push_back((WORD)(4 * q + i));
    }
}

// Pushes n quads of its own, 4 vertices and 6 indices at a time.
bool PushQuads(Y3DVertexCollector& c, Y3DCollectorSlotHandle h, int n)
{
    // Every quad lies at the same place: this serves tests that count draws and states, not those
    // that read pixels. It stops at the first refused push.
    std::vector<Y3DScreenVertex> v;
    std::vector<WORD> i;
    Quads(1, 0, 0, &v, &i);
    for (int q = 0; q < n; q++)
        if (!c.PushVertices(h, 2, v.data(), 4, i.data(), 6))
            return false;
    return true;
}

// Only the diffuse red varies, so two materials made with different r differ in that single value.
D3DMATERIAL8 Material(float r)
{
    D3DMATERIAL8 m = {};
    m.Diffuse = {r, 1, 1, 1};
    m.Ambient = {0.2f, 0.2f, 0.2f, 1};
    return m;
}

class CollectorTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        ASSERT_TRUE(collector.Init(&dev()));
        WriteTestFile("Textures\\a.bmp", SolidBmp(4, 4, 0xFF0000));
        WriteTestFile("Textures\\b.bmp", SolidBmp(4, 4, 0x00FF00));
        // The two shaders differ in their z-write state alone, so a trace can tell which of them a
        // draw used.
        WriteTestFile("Shaders\\one.sdr", "one { zwriteenable 0 }");
        WriteTestFile("Shaders\\two.sdr", "two { zwriteenable 1 }");
    }
    void TearDown() override
    {
        // The collector goes before the base fixture's tear-down because its slots hold textures
        // and streams. Many tests have released it already, so a second Release must do no harm.
        collector.Release();
        Render2DTest::TearDown();
    }
    Y3DVertexCollector collector;
};

// A camera at the origin looking down +z through a full-screen viewport.
class SceneTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        // With a field of view of 90 degrees the half angle's tangent is 1, so one unit at depth z
        // covers half the screen height divided by z in pixels. Near and far planes are at 1 and
        // 100.
        ASSERT_TRUE(camera.Init(&dev(), std::numbers::pi_v<float> / 2, 1, 100,
                                (float)kScreenWidth / kScreenHeight));
        camera.m_vPosition = Y3DVector3(0, 0, 0);
        camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
        D3DVIEWPORT8 vp = {0, 0, (DWORD)kScreenWidth, (DWORD)kScreenHeight, 0, 1};
        ASSERT_TRUE(viewport.Init(&dev(), &vp, true, true, 0xFF000000));
        viewport.SetCamera(&camera);
        ASSERT_TRUE(viewport.Active());
        WriteTestFile("Gfx\\Textures\\red.bmp", SolidBmp(4, 4, 0xFF0000));
    }
    void TearDown() override
    {
        // The engine's active viewport and camera point at members of this fixture, so they are
        // cleared before those members are destroyed.
        Env2D().engine.m_pActiveViewport = nullptr;
        Env2D().engine.m_pActiveCamera = nullptr;
        Render2DTest::TearDown();
    }
    Y3DCamera camera;
    Y3DViewport viewport;
};

} // namespace

TEST_F(CollectorTest, SlotsMatchTextureMaterialAndBlend)
{
    Y3DTexture* a = Load("Textures\\a.bmp");
    Y3DTexture* b = Load("Textures\\b.bmp");
    Y3DBlendPair add = {D3DBLEND_ONE, D3DBLEND_ONE};
    Y3DBlendPair alpha = {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    Y3DMaterial m1, m2, m1Copy;
    D3DMATERIAL8 v1 = Material(0.5f), v2 = Material(0.25f);
    m1.SetValues(&dev(), &v1);
    m2.SetValues(&dev(), &v2);
    m1Copy.SetValues(&dev(), &v1);
    // Same values as m1 but with another two-sided flag, to find out whether the slot search looks
    // at that flag.
    m1Copy.m_bTwoSided = true;

    Y3DCollectorSlotHandle h1 = collector.RegisterTexture(2, a, nullptr, &add);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(collector.RegisterTexture(2, a, nullptr, &add), h1);
    Y3DCollectorSlotHandle h2 = collector.RegisterTexture(2, a, nullptr, &alpha);
    EXPECT_NE(h2, h1);
    // Passing no blend matches a slot of any blend; the search returns the first that fits, here
    // the additive one.
    EXPECT_EQ(collector.RegisterTexture(2, a, nullptr, nullptr), h1) << "any blend: the first";
    EXPECT_NE(collector.RegisterTexture(2, b, nullptr, &add), h1);
    Y3DCollectorSlotHandle hm = collector.RegisterTexture(2, a, &m1, &add);
    EXPECT_NE(hm, h1);
    EXPECT_EQ(collector.RegisterTexture(2, a, &m1Copy, &add), hm) << "two-sided not compared";
    EXPECT_NE(collector.RegisterTexture(2, a, &m2, &add), hm);
    Y3DCollectorSlotHandle hn = collector.RegisterTexture(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(collector.RegisterTexture(2, nullptr, nullptr, nullptr), hn);
    // Six slots: texture a with add and with alpha, b with add, a with m1 and with m2, and the one
    // without a texture. The repeated registrations found existing slots.
    EXPECT_EQ(collector.GetSlotCount(), 6);
    EXPECT_EQ(SlotOf(h2)->Blend.Src, D3DBLEND_SRCALPHA);
    EXPECT_EQ(SlotOf(hn)->Blend.Src, D3DBLEND_SRCALPHA) << "new slots default to alpha";

    // The slot holds a reference of its own on the very same texture.
    EXPECT_EQ(SlotOf(h1)->pTexture, a);
    // One reference from Load and one from each of the four slots using a. Finding an existing
    // slot again takes no further reference.
    EXPECT_EQ(Env2D().textures.GetRefCount(a), 1 + 4);
    // Another vertex type is another sub-buffer of the same slot.
    EXPECT_EQ(collector.RegisterTexture(1, a, nullptr, &add), h1);
    // Sub-buffers are created per vertex type on registration, so type 0, which was not asked for,
    // has none.
    EXPECT_TRUE(SlotOf(h1)->Buffers[1].bCreated);
    EXPECT_FALSE(SlotOf(h1)->Buffers[0].bCreated);
    // A vertex type out of range gives a null handle, which PushVertices refuses.
    EXPECT_EQ(collector.RegisterTexture(5, a, nullptr, &add), nullptr);
    collector.Release();
    EXPECT_EQ(Env2D().textures.GetRefCount(a), 1);
    Drop(a);
    Drop(b);
}

TEST_F(CollectorTest, ShaderMapsAndFailedLoadsKeepTheirOwnSlots)
{
    // Neither has a Direct3D texture; they must not share a slot.
    Y3DTexture* one = Load("Gfx\\one.sdr");
    Y3DTexture* two = Load("Gfx\\two.sdr");
    Y3DTexture* gone1 = Load("Textures\\gone1.bmp");
    Y3DTexture* gone2 = Load("Textures\\gone2.bmp");
    ASSERT_EQ(one->GetD3DTexture(), nullptr);
    ASSERT_EQ(gone1->GetD3DTexture(), nullptr);
    Y3DCollectorSlotHandle h1 = collector.RegisterTexture(2, one, nullptr, nullptr);
    Y3DCollectorSlotHandle h2 = collector.RegisterTexture(2, two, nullptr, nullptr);
    Y3DCollectorSlotHandle h3 = collector.RegisterTexture(2, gone1, nullptr, nullptr);
    Y3DCollectorSlotHandle h4 = collector.RegisterTexture(2, gone2, nullptr, nullptr);
    // All four have a null Direct3D texture, so a search comparing that pointer would merge them;
    // slots must be told apart by the texture object.
    EXPECT_NE(h1, h2);
    EXPECT_NE(h3, h4);
    EXPECT_NE(h1, h3);
    EXPECT_EQ(SlotOf(h1)->pTexture, one) << "the cached shader itself, not a second copy";
    EXPECT_EQ(SlotOf(h2)->pTexture, two);
    EXPECT_EQ(collector.RegisterTexture(2, one, nullptr, nullptr), h1);
    // One reference from Load and one from its slot; the second registration added none.
    EXPECT_EQ(Env2D().textures.GetRefCount(one), 2);

    // Each slot draws with its own shader.
    ASSERT_TRUE(PushQuads(collector, h1, 1));
    ASSERT_TRUE(PushQuads(collector, h2, 1));
    StartTrace();
    ASSERT_TRUE(collector.Render(nullptr));
    std::vector<std::string> t = TakeTrace();
    std::vector<long> zwrite;  // the z-write state each draw ran with
    // -1 marks a draw made before any z-write state was set, which would fail the comparison
    // below.
    long current = -1;
    for (const std::string& line : t) {
        // rfind with position 0 tests for a prefix. The text up to the value is 29 characters
        // long, which is where strtol starts reading.
        if (line.rfind("SetRenderState(ZWRITEENABLE, ", 0) == 0)
            current = strtol(line.c_str() + 29, nullptr, 10);
        if (line.rfind("DrawIndexedPrimitive", 0) == 0)
            zwrite.push_back(current);
    }
    EXPECT_EQ(zwrite, (std::vector<long>{0, 1})) << "one.sdr, then two.sdr";
    collector.Release();
    for (Y3DTexture* tex : {one, two, gone1, gone2})
        Drop(tex);
}

TEST_F(CollectorTest, PushesFlushWhenASubBufferWouldOverflow)
{
    Y3DTexture* a = Load("Textures\\a.bmp");
    Y3DCollectorSlotHandle h = collector.RegisterTexture(2, a, nullptr, nullptr);
    Y3DCollectorBuffer& buf = SlotOf(h)->Buffers[2];
    std::vector<Y3DScreenVertex> v;
    std::vector<WORD> i;
    // 64 quads make 256 vertices, more than any case below pushes from this data.
    Quads(64, 0, 0, &v, &i);

    // A sub-buffer holds 256 vertices and 1024 indices, and the cases sit on both sides of those
    // limits. 253 + 4 = 257 flushes while 252 + 4 = 256 fits; 1019 + 6 = 1025 flushes while 1018 +
    // 6 = 1024 fits. An empty push into a full buffer does not flush.
    const struct {
        int usedVerts, usedIndices, pushVerts, pushIndices;
        bool flush;
    } cases[] = {
            {253, 6, 4, 6, true},      {252, 6, 4, 6, false},   {6, 1018, 4, 6, false},
            {6, 1019, 4, 6, true},     {256, 1024, 0, 0, false}, {255, 6, 1, 0, false},
    };
    for (const auto& c : cases) {
        // The counters are set by hand to stand for a buffer filled so far; its contents do not
        // matter to the call counts.
        buf.nVertsUsed = c.usedVerts;
        buf.nIndicesUsed = c.usedIndices;
        StartTrace();
        ASSERT_TRUE(collector.PushVertices(h, 2, v.data(), c.pushVerts, i.data(), c.pushIndices));
        std::vector<std::string> t = TakeTrace();
        EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive"), c.flush ? 1 : 0)
                << c.usedVerts << " + " << c.pushVerts << ", " << c.usedIndices;
        if (c.flush) {
            // A flush draws what was there before the push, not the new data: 253 vertices with 6
            // indices give 253 and 2 triangles.
            EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(4, 0, " + std::to_string(c.usedVerts) +
                                            ", 0, " + std::to_string(c.usedIndices / 3) + ")"),
                      1);
            // A flush can happen in the middle of other drawing, so it has to leave depth writing,
            // counter-clockwise culling and lighting switched on.
            EXPECT_EQ(LastValue(t, "SetRenderState(ZWRITEENABLE, "), 1);
            EXPECT_EQ(LastValue(t, "SetRenderState(CULLMODE, "), 3);
            EXPECT_EQ(LastValue(t, "SetRenderState(LIGHTING, "), 1);
            // After the flush the new data starts at the front of the buffer, so the counters
            // equal the push alone.
            EXPECT_EQ(buf.nVertsUsed, c.pushVerts);
            EXPECT_EQ(buf.nIndicesUsed, c.pushIndices);
        } else {
            EXPECT_EQ(buf.nVertsUsed, c.usedVerts + c.pushVerts);
            EXPECT_EQ(buf.nIndicesUsed, c.usedIndices + c.pushIndices);
        }
    }

    // A push larger than a whole sub-buffer is refused, never written past the buffer.
    buf.nVertsUsed = buf.nIndicesUsed = 0;
    // One vertex and one index over the limits. No flush could make room for these, so they are
    // refused instead of drawn in parts.
    std::vector<Y3DScreenVertex> many(257, v[0]);
    std::vector<WORD> idx(1025, 0);
    EXPECT_FALSE(collector.PushVertices(h, 2, many.data(), 257, idx.data(), 6));
    EXPECT_FALSE(collector.PushVertices(h, 2, many.data(), 4, idx.data(), 1025));
    EXPECT_TRUE(EngineLogged("does not fit a slot buffer"));
    // Exactly full is still accepted.
    EXPECT_TRUE(collector.PushVertices(h, 2, many.data(), 256, idx.data(), 1024));
    EXPECT_FALSE(collector.PushVertices(nullptr, 2, v.data(), 4, i.data(), 6));
    EXPECT_FALSE(collector.PushVertices(h, 0, v.data(), 4, i.data(), 6)) << "no type 0 buffer";
    // The slot was registered for type 2 only, so pushing another type finds no buffer to write
    // to.
    EXPECT_FALSE(collector.PushVertices(h, 3, v.data(), 4, i.data(), 6));
    collector.Release();
    Drop(a);
}

TEST_F(CollectorTest, IndicesFollowTheVerticesAlreadyUsed)
{
    Y3DCollectorSlotHandle h = collector.RegisterTexture(2, nullptr, nullptr, nullptr);
    std::vector<Y3DScreenVertex> v;
    std::vector<WORD> i;
    Quads(2, 0, 0, &v, &i);
    ASSERT_TRUE(collector.PushVertices(h, 2, v.data(), 8, i.data(), 12));
    const WORD tri[3] = {0, 1, 2};
    // The push numbers its vertices from 0, but 8 are already in the buffer, so 0, 1, 2 must be
    // stored as 8, 9, 10 right after the first 12 indices.
    ASSERT_TRUE(collector.PushVertices(h, 2, v.data(), 3, tri, 3));
    Y3DStream* s = SlotOf(h)->Buffers[2].pStream;
    BYTE* data = nullptr;
    ASSERT_TRUE(s->LockIndexBuffer(0, 0, &data, D3DLOCK_READONLY));
    const WORD* stored = (const WORD*)data;
    EXPECT_EQ(stored[12], 8);
    EXPECT_EQ(stored[13], 9);
    EXPECT_EQ(stored[14], 10);
    // The first push started at vertex 0, so its indices are stored unchanged: the second quad
    // begins with 4.
    EXPECT_EQ(stored[6], 4);
    s->UnlockIndexBuffer();
    collector.Release();
}

TEST_F(CollectorTest, RenderDrawsEachSlotOnceAndEmptiesIt)
{
    Y3DTexture* a = Load("Textures\\a.bmp");
    Y3DTexture* b = Load("Textures\\b.bmp");
    Y3DBlendPair opaque = {D3DBLEND_ONE, D3DBLEND_ZERO};
    Y3DCollectorSlotHandle ha = collector.RegisterTexture(2, a, nullptr, &opaque);
    Y3DCollectorSlotHandle hb = collector.RegisterTexture(2, b, nullptr, &opaque);
    collector.RegisterTexture(2, nullptr, nullptr, nullptr);  // stays empty
    std::vector<Y3DScreenVertex> v;
    std::vector<WORD> i;
    // Three quads from (10, 10) cover x 10-33 and y 10-17: 12 vertices and 18 indices, drawn as 6
    // triangles.
    Quads(3, 10, 10, &v, &i);
    ASSERT_TRUE(collector.PushVertices(ha, 2, v.data(), 12, i.data(), 18));
    // The same vectors are refilled at once, which works because PushVertices has already copied
    // the first batch into the slot's buffer.
    Quads(2, 10, 40, &v, &i);
    ASSERT_TRUE(collector.PushVertices(hb, 2, v.data(), 8, i.data(), 12));

    ASSERT_TRUE(dev().BeginScene());
    // With the depth test off, the pixels checked below depend on the quads alone.
    dev().EnableZTest(false);
    StartTrace();
    ASSERT_TRUE(collector.Render(nullptr));
    std::vector<std::string> t = TakeTrace();
    ASSERT_TRUE(dev().EndScene());
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(4, 0, 12, 0, 6)"), 1);
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(4, 0, 8, 0, 4)"), 1);
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive"), 2);
    EXPECT_EQ(LastValue(t, "SetRenderState(SRCBLEND, "), 5) << "blend back to alpha";
    EXPECT_EQ(SlotOf(ha)->Buffers[2].nVertsUsed, 0);
    std::vector<uint32_t> px = ReadScreen();
    EXPECT_EQ(ScreenPixel(px, 14, 14), 0xFFFF0000u);
    // (33, 17) is the last pixel of the third red quad. The two green ones end at x = 25, so (30,
    // 44) stays black.
    EXPECT_EQ(ScreenPixel(px, 33, 17), 0xFFFF0000u);
    EXPECT_EQ(ScreenPixel(px, 20, 44), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(px, 30, 44), 0xFF000000u);
    // A second Render without new pushes shows that the first one reset the counters.
    StartTrace();
    ASSERT_TRUE(collector.Render(nullptr));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0) << "nothing left to draw";
    collector.Release();
    Drop(a);
    Drop(b);
}

// Every slot is bound and unbound, empty or not: after a frame with nothing collected, stage 0
// holds no texture and the blend is back to alpha.
TEST_F(CollectorTest, RenderResetsStageAndBlendWithNothingCollected)
{
    Y3DTexture* a = Load("Textures\\a.bmp");
    Y3DBlendPair add = {D3DBLEND_ONE, D3DBLEND_ONE};
    ASSERT_TRUE(collector.RegisterTexture(2, a, nullptr, &add));
    // Stage 0 and the blend are put into states that Render has to change, so the checks below
    // cannot pass by chance.
    ASSERT_TRUE(a->Bind(0));
    dev().SetSrcBlendFactor(D3DBLEND_DESTCOLOR);
    dev().SetDestBlendFactor(D3DBLEND_ZERO);
    StartTrace();
    ASSERT_TRUE(collector.Render(nullptr));
    std::vector<std::string> t = TakeTrace();
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive"), 0);
    // 2 is D3DBLEND_ONE: the slot's blend is set even though it has no vertices to draw.
    EXPECT_EQ(CountLines(t, "SetRenderState(SRCBLEND, 2)"), 1) << "the slot's own pair";
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(d3d()->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    // GetTexture adds a reference to what it returns, so a texture found here is given back even
    // when the check has failed.
    if (bound) bound->Release();
    DWORD src = 0, dest = 0;
    d3d()->GetRenderState(D3DRS_SRCBLEND, &src);
    d3d()->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(src, (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(dest, (DWORD)D3DBLEND_INVSRCALPHA);
    collector.Release();
    Drop(a);
}

TEST_F(CollectorTest, WithoutADeviceEverythingSucceeds)
{
    Y3DVertexCollector none;
    int saved = g_Y3DRunMode;
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    EXPECT_TRUE(none.Init(&dev()));
    // The mode is back to normal before the calls below, so their success must come from what the
    // collector recorded in Init, not from the global.
    g_Y3DRunMode = saved;
    Y3DCollectorSlotHandle h = none.RegisterTexture(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(h, Y3DCOLLECTOR_DUMMY_HANDLE);
    std::vector<Y3DScreenVertex> v;
    std::vector<WORD> i;
    Quads(1, 0, 0, &v, &i);
    EXPECT_TRUE(none.PushVertices(h, 2, v.data(), 4, i.data(), 6));
    EXPECT_TRUE(none.Render(nullptr));
    // Release is the exception: it reports false for a collector set up without a device.
    EXPECT_FALSE(none.Release());
}

TEST_F(CollectorTest, MeshCollectorRegistersWithoutDrawing)
{
    Y3DMeshCollector& mc = Env2D().meshCollector;
    Y3DTexture* a = Load("Textures\\a.bmp");
    Y3DMaterial m1, m2;
    D3DMATERIAL8 v1 = Material(0.5f), v2 = Material(0.75f);
    m1.SetValues(&dev(), &v1);
    m2.SetValues(&dev(), &v2);
    // This collector belongs to the environment and may already hold slots, so the test counts
    // from the current number.
    int before = mc.GetSlotCount();
    YLinkedListNode* s1 = mc.RegisterTexture(a, &m1);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(mc.RegisterTexture(a, &m1), s1);
    // The same texture with another material needs a slot of its own.
    EXPECT_NE(mc.RegisterTexture(a, &m2), s1);
    EXPECT_EQ(mc.GetSlotCount(), before + 2);
    StartTrace();
    EXPECT_TRUE(mc.Render(nullptr));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0);
    Drop(a);
}

TEST_F(SceneTest, ScreenDecalsPlaceCullAndRotate)
{
    Y3DDecal d;
    // The last argument, true, gives the decal a stream of its own even though the engine has the
    // collector switched on.
    ASSERT_TRUE(d.Init(Y3DDECAL_SCREEN, &dev(), "red.bmp", true));
    EXPECT_FALSE(d.m_bUseCollector);
    d.m_vPosition = Y3DVector3(100, 50, 0);
    d.m_fHalfWidth = 20;
    d.m_fHalfHeight = 10;
    ASSERT_TRUE(d.Update(&viewport));
    ASSERT_TRUE(d.m_bVisible);
    // The position is the centre: 100 - 20 and 100 + 20 across, 50 - 10 and 50 + 10 down. Unlike
    // sprite corners, these are not moved by half a pixel.
    const float want[4][2] = {{80, 40}, {120, 40}, {80, 60}, {120, 60}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(d.m_Verts[i].x, want[i][0]);
        EXPECT_FLOAT_EQ(d.m_Verts[i].y, want[i][1]);
        EXPECT_FLOAT_EQ(d.m_Verts[i].z, 0.0f);
    }
    // At -25 the right edge is at -5, off the screen. At -15, tried below, it reaches 5 and the
    // decal counts as visible.
    d.m_vPosition.x = -25;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_FALSE(d.m_bVisible) << "centre left of -half width";
    StartTrace();
    EXPECT_TRUE(d.Render(&viewport));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0);
    d.m_vPosition.x = -15;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_TRUE(d.m_bVisible) << "partly off screen";

    d.m_vPosition.x = 100;
    d.m_fRotation = 90;
    ASSERT_TRUE(d.Update(&viewport));
    // The top left corner's offset (-20, -10) turns to (-10, 20), that is, counter-clockwise on
    // screen, the opposite sense to Y2DSprite's rotation.
    EXPECT_NEAR(d.m_Verts[0].x, 90.0f, 1e-4);
    EXPECT_NEAR(d.m_Verts[0].y, 70.0f, 1e-4);

    // Texture origin and size choose the right half; drawn, it shows red over black.
    d.m_fRotation = 0;
    d.m_fTexU = 0.5f;
    d.m_fTexSizeU = 0.5f;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_FLOAT_EQ(d.m_Verts[0].u, 0.5f);
    EXPECT_FLOAT_EQ(d.m_Verts[1].u, 1.0f);
    EXPECT_FLOAT_EQ(d.m_Verts[2].v, 1.0f);
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(d.Render(&viewport));
    std::vector<std::string> t = TakeTrace();
    ASSERT_TRUE(dev().EndScene());
    // The last value is the usual alpha blend, so the decal's own blend, checked on the next line,
    // does not stay set for later draws.
    EXPECT_EQ(LastValue(t, "SetRenderState(SRCBLEND, "), 5);
    EXPECT_EQ(CountLines(t, "SetRenderState(SRCBLEND, 3)"), 1) << "the decal's own blend";
    EXPECT_EQ(LastValue(t, "SetRenderState(ZWRITEENABLE, "), 1);
    std::vector<uint32_t> px = ReadScreen();
    EXPECT_LE(ColourDiff(ScreenPixel(px, 100, 50), 0xFFFF0000), 2);
    // The right edge is at 120, so x = 125 shows the cleared background.
    EXPECT_EQ(ScreenPixel(px, 125, 50), 0xFF000000u);
    d.Release();
}

TEST_F(SceneTest, WorldDecalsShrinkWithDistanceWithinTheirBounds)
{
    Y3DDecal d;
    ASSERT_TRUE(d.Init(Y3DDECAL_WORLD, &dev(), "red.bmp", true));
    d.m_vPosition = Y3DVector3(0, 0, 10);
    d.m_fHalfWidth = d.m_fHalfHeight = 1;
    ASSERT_TRUE(d.Update(&viewport));
    ASSERT_TRUE(d.m_bVisible);
    float near = d.m_Verts[1].x - d.m_Verts[0].x;
    // The screen width cancels out, leaving the height divided by 10: a half width of 1 at depth
    // 10 is 240 / 10 = 24 pixels at a height of 480, so 48 across.
    EXPECT_NEAR(near, 2 * (kScreenWidth / 2.0f) / 10 * (float)kScreenHeight / kScreenWidth, 0.5f);
    EXPECT_NEAR(d.m_Verts[0].x + d.m_Verts[1].x, (float)kScreenWidth, 1.0f) << "centred";
    EXPECT_GT(d.m_Verts[0].z, 0.0f) << "projected depth";
    d.m_vPosition.z = 20;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_NEAR(d.m_Verts[1].x - d.m_Verts[0].x, near / 2, 0.5f);

    // Tiny at a distance: the minimum half width holds it at 4 pixels.
    d.m_vPosition.z = 90;
    d.m_fHalfWidth = d.m_fHalfHeight = 0.01f;
    // Unclamped, the half width would be 240 * 0.01 / 90, about 0.03 of a pixel, and the decal
    // would vanish.
    d.m_fMinHalfWidth = d.m_fMinHalfHeight = 2;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_FLOAT_EQ(d.m_Verts[1].x - d.m_Verts[0].x, 4.0f);
    EXPECT_FLOAT_EQ(d.m_Verts[2].y - d.m_Verts[0].y, 4.0f);
    // A maximum below the minimum: on its own it would allow 2 pixels in all, so the minimum has
    // to be applied after it.
    d.m_fMaxHalfWidth = 1;
    ASSERT_TRUE(d.Update(&viewport));
    EXPECT_FLOAT_EQ(d.m_Verts[1].x - d.m_Verts[0].x, 4.0f) << "the minimum wins";

    // Behind the camera or beyond its far plane: not drawn, and still a success.
    for (float z : {-10.0f, 200.0f}) {
        d.m_vPosition = Y3DVector3(0, 0, z);
        StartTrace();
        // No Update comes first, so Render has to work out the visibility for the new position
        // itself.
        EXPECT_TRUE(d.Render(&viewport));
        EXPECT_FALSE(d.m_bVisible) << z;
        EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0);
    }
    d.Release();

    Y3DDecal p;
    ASSERT_TRUE(p.Init(Y3DDECAL_PROJECTED, &dev(), nullptr, true));
    p.m_vPosition = Y3DVector3(0, 0, 50);
    p.m_fHalfWidth = 5;
    p.m_fHalfHeight = 3;
    // This kind projects the centre only and takes its half sizes as pixels: at depth 50 it is
    // still 10 wide and 6 high, and its corners keep depth 0.
    ASSERT_TRUE(p.Update(&viewport));
    EXPECT_NEAR(p.m_Verts[0].x, kScreenWidth / 2 - 5, 0.5f);
    EXPECT_FLOAT_EQ(p.m_Verts[3].y - p.m_Verts[0].y, 6.0f);
    EXPECT_FLOAT_EQ(p.m_Verts[0].z, 0.0f);
    p.Release();
}

TEST_F(SceneTest, DecalsUseTheCollectorWhenTheEngineSaysSo)
{
    Y3DVertexCollector& c = Env2D().collector;
    int slots = c.GetSlotCount();
    Y3DDecal d;
    // With false as the last argument the engine's setting decides, and the decal registers a slot
    // instead of creating a stream.
    ASSERT_TRUE(d.Init(Y3DDECAL_SCREEN, &dev(), "red.bmp", false));
    EXPECT_TRUE(d.m_bUseCollector);
    EXPECT_EQ(d.m_pStream, nullptr);
    EXPECT_EQ(c.GetSlotCount(), slots + 1);
    EXPECT_EQ(SlotOf(d.m_hSlot)->Blend.Src, D3DBLEND_SRCCOLOR);
    d.m_vPosition = Y3DVector3(50, 50, 0);
    StartTrace();
    ASSERT_TRUE(d.Render(&viewport));
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive"), 0) << "batched, not drawn";
    // The quad's four corners wait in the type 2 sub-buffer until the collector is rendered.
    EXPECT_EQ(SlotOf(d.m_hSlot)->Buffers[2].nVertsUsed, 4);
    ASSERT_TRUE(c.Render(&viewport));
    EXPECT_EQ(SlotOf(d.m_hSlot)->Buffers[2].nVertsUsed, 0);
    WriteTestFile("Gfx\\Textures\\other.bmp", SolidBmp(4, 4, 0x0000FF));
    ASSERT_TRUE(d.ChangeTexture("other.bmp"));
    // Changing the texture has to move the decal to a slot of the new one, or its next quads would
    // be drawn with the old picture.
    EXPECT_EQ(SlotOf(d.m_hSlot)->pTexture, d.m_pTexture);
    EXPECT_STREQ(d.m_szTextureName, "other.bmp");
    d.Release();

    Env2D().engine.m_bUseMeshCollector = false;
    Y3DDecal own;
    ASSERT_TRUE(own.Init(Y3DDECAL_SCREEN, &dev(), "red.bmp", false));
    // Switched back right after Init, so the checks below show that the decal settled the choice
    // there and keeps it.
    Env2D().engine.m_bUseMeshCollector = true;
    EXPECT_FALSE(own.m_bUseCollector);
    EXPECT_NE(own.m_pStream, nullptr);
    own.Release();

    // A decal that was not initialised accepts the call, does nothing and keeps an empty name.
    Y3DDecal never;
    EXPECT_TRUE(never.ChangeTexture("other.bmp"));
    EXPECT_STREQ(never.m_szTextureName, "");
    never.Release();

    // A texture name longer than the field is cut, never written past it.
    std::string longName(400, 'n');
    Y3DDecal named;
    // The result is not checked, as no such texture exists; what counts is the stored name,
    // MAX_PATH - 1 characters plus the terminator.
    named.Init(Y3DDECAL_SCREEN, &dev(), longName.c_str(), true);
    EXPECT_EQ(std::string(named.m_szTextureName), longName.substr(0, MAX_PATH - 1));
    named.Release();
}

TEST_F(SceneTest, WireBoxDrawsTwelveLinesWhileShown)
{
    Env2D().engine.m_bShowBoundingBox = false;
    Y3DBox box;
    ASSERT_TRUE(box.Init(&dev(), 0xFF00FF00, 0xFF000000));
    ASSERT_NE(box.m_pStream, nullptr);
    // Twelve edges of two indices each. They do not depend on the box's position, so Init can set
    // them once.
    EXPECT_EQ(box.m_pStream->m_nIndicesSet, 24);
    EXPECT_EQ(box.m_pStream->m_nVertsSet, 0) << "vertices stay unset while hidden";
    Y3DAABB aabb = {};
    aabb.Center = Y3DVector3(1, 2, 3);
    aabb.Extents = Y3DVector3(1, 1, 1);
    StartTrace();
    EXPECT_TRUE(box.UpdateBoxFromAABB(&aabb, 0xFF00FF00, 0xFF000000));
    EXPECT_TRUE(box.Render(&viewport));
    // While boxes are hidden, updating and rendering succeed without a single Direct3D call.
    EXPECT_TRUE(TakeTrace().empty());

    Env2D().engine.m_bShowBoundingBox = true;
    aabb.Center = Y3DVector3(1, 2, 3);
    ASSERT_TRUE(box.UpdateBoxFromAABB(&aabb, 0xFF00FF00, 0xFF000000));
    BYTE* data = nullptr;
    ASSERT_TRUE(box.m_pStream->LockVertexBuffer(0, 0, &data, D3DLOCK_READONLY));
    const Y3DLitVertex* v = (const Y3DLitVertex*)data;
    // With centre (1, 2, 3) and extents 1, corner 0 is at -x, +y, +z and corner 6 is the one
    // opposite: (2, 1, 2).
    EXPECT_FLOAT_EQ(v[0].x, 0);
    EXPECT_FLOAT_EQ(v[0].y, 3);
    EXPECT_FLOAT_EQ(v[0].z, 4);
    EXPECT_FLOAT_EQ(v[6].x, 2);
    EXPECT_FLOAT_EQ(v[6].y, 1);
    EXPECT_FLOAT_EQ(v[6].z, 2);
    EXPECT_EQ(v[3].diffuse, 0xFF00FF00u);
    box.m_pStream->UnlockVertexBuffer();

    // A box in front of the camera: its edges are drawn, its inside is not filled.
    aabb.Center = Y3DVector3(0, 0, 10);
    aabb.Extents = Y3DVector3(2, 2, 2);
    ASSERT_TRUE(box.UpdateBoxFromAABB(&aabb, 0xFF00FF00, 0xFF000000));
    // The corners are already in world space, so the world transform must be the identity.
    Y3DMatrix4 identity = Mat4Identity();
    dev().SetWorldTransform(&identity);
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(box.Render(&viewport));
    std::vector<std::string> t = TakeTrace();
    ASSERT_TRUE(dev().EndScene());
    // Primitive type 2 is a line list: 8 corners and 12 lines.
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(2, 0, 8, 0, 12)"), 1);
    // Solid filling, counter-clockwise culling and lighting must be back on for the meshes drawn
    // after the box.
    EXPECT_EQ(LastValue(t, "SetRenderState(FILLMODE, "), 3);
    EXPECT_EQ(LastValue(t, "SetRenderState(CULLMODE, "), 3);
    EXPECT_EQ(LastValue(t, "SetRenderState(LIGHTING, "), 1);
    EXPECT_EQ(CountLines(t, "SetTexture(0, (nil))"), 1);
    std::vector<uint32_t> px = ReadScreen();
    // The near face spans x from 320 - 240 * 2 / 8 = 260 to 380 on the middle row.
    int green = 0;
    for (int x = 250; x < 390; x++)
        green += ScreenPixel(px, x, kScreenHeight / 2) == 0xFF00FF00u;
    // The middle row crosses the four upright edges: the near ones at 260 and 380, the far ones,
    // 12 away, at 320 - 240 * 2 / 12 = 280 and at 360. The bounds leave room for how lines are
    // rasterised, while a filled face would give over a hundred pixels.
    EXPECT_GE(green, 2);
    EXPECT_LE(green, 8) << "lines only";
    EXPECT_EQ(ScreenPixel(px, kScreenWidth / 2, kScreenHeight / 2), 0xFF000000u);
    box.Release();
    // The flag belongs to the environment's engine, so it is switched off again for whatever runs
    // next.
    Env2D().engine.m_bShowBoundingBox = false;
}

TEST_F(SceneTest, HelperWorldQuadsAndBoxes)
{
    Y3DGDI gdi;
    ASSERT_TRUE(gdi.Init(&dev(), nullptr));
    Y3DVector3 centre(0, 0, 10), facing(0, 0, -1), up(0, 1, 0);
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(gdi.DrawTriangle(&centre, &facing, &up, 4, 2, 0xFFFFFFFF, false));
    // True makes the quad two-sided: the same four vertices are drawn with four triangles instead
    // of two.
    ASSERT_TRUE(gdi.DrawTriangle(&centre, &facing, &up, 4, 2, 0xFFFFFFFF, true));
    std::vector<std::string> t = TakeTrace();
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(4, 0, 4, 0, 2)"), 1);
    EXPECT_EQ(CountLines(t, "DrawIndexedPrimitive(4, 0, 4, 0, 4)"), 1);
    EXPECT_EQ(LastValue(t, "SetRenderState(LIGHTING, "), 1);
    // Vertex 0 is on the +x side and at the top, so the differences to vertices 1 and 2 give width
    // and height with a positive sign.
    EXPECT_FLOAT_EQ(gdi.m_LitVerts[0].x - gdi.m_LitVerts[1].x, 4.0f) << "width along right";
    EXPECT_FLOAT_EQ(gdi.m_LitVerts[0].y - gdi.m_LitVerts[2].y, 2.0f);
    EXPECT_FLOAT_EQ(gdi.m_LitVerts[3].z, 10.0f);

    // Facing along up: a quad of no size, drawn without failing.
    Y3DVector3 along(0, 1, 0);
    EXPECT_TRUE(gdi.DrawTriangle(&centre, &along, &up, 4, 2, 0xFFFFFFFF, false));
    // With facing parallel to up there is no sideways direction, so the corners collapse onto the
    // centre's x. The comparison would also catch a NaN from normalising a zero vector.
    for (const Y3DLitVertex& v : gdi.m_LitVerts) {
        EXPECT_FLOAT_EQ(v.x, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 10.0f);
    }

    Y3DOBB obb = {};
    obb.Center = Y3DVector3(0, 0, 10);
    obb.XAxis = Y3DVector3(1, 0, 0);
    obb.YAxis = Y3DVector3(0, 1, 0);
    obb.ZAxis = Y3DVector3(0, 0, 1);
    obb.Extents = Y3DVector3(1, 2, 3);
    StartTrace();
    ASSERT_TRUE(gdi.DrawBox(&obb, 0x8000FF00));
    // One draw of two triangles for each of the six faces.
    EXPECT_EQ(CountLines(TakeTrace(), "DrawIndexedPrimitive(4, 0, 4, 0, 2)"), 6);
    // The last face is the -z one: 2 x 4 at z = 7.
    for (const Y3DLitVertex& v : gdi.m_LitVerts)
        EXPECT_FLOAT_EQ(v.z, 7.0f);
    ASSERT_TRUE(dev().EndScene());
    gdi.Release();
}
