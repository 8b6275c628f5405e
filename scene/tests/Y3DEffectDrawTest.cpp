// Drawing effects on the device: standard particles of the three kinds, billboards through the
// vertex collector, fragments by texture; the device states after each draw.
#include <gtest/gtest.h>

#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/tests/EffectsTestUtil.h"

namespace {

// These tests build effects from text, advance them by ticks and draw them, then judge the result
// by the pixels read back or by a trace of the device calls. Sprays and billboards go through the
// effects manager: loaded, started, ticked, drawn by the shared frame helper and handed back with
// ReleaseGFX. Fragment tests drive a particle array directly instead. There the order is Init,
// SetName, AllocateFragmentBuffers, CreateObjectFragment, Start and only then the emission of
// pieces, with Release at the end. The screen checks rely on a fixed projection, so pixel
// positions are worked out from world positions.
class EffectDrawTest : public EffectsTest {
protected:
    // Returns a created but not yet started effect, or null if either loading or creation fails;
    // CreateAllFX runs only after a successful Load. On failure the half-built effect is released
    // and deleted here, so a caller holds something to give back only when the result is non-null.
    Y3DGraphicsFX* Load(const std::string& text, Y3DVector3 pos)
    {
        YFileImage image;
        OpenTextImage(&image, text);
        Y3DGraphicsFX* fx = new Y3DGraphicsFX;
        if (!fx->Load(&dev(), &image) ||
            !fx->CreateAllFX(nullptr, nullptr, false, pos, Y3DVector3(0, 0, 1),
                             Y3DVector3(0, 1, 0))) {
            fx->Release();
            delete fx;
            return nullptr;
        }
        return fx;
    }
    // One frame as the engine draws its transparent passes.
    void DrawFrame()
    {
        ClearScreen(0xFF000000);
        dev().BeginScene();
        dev().EnableAlphaBlend(true);
        // This blend pair has the values 5 and 6, which the state test expects to find again after
        // a draw that used other factors.
        dev().SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev().SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        dev().EnableZWrite(false);
        dev().SetCullMode(D3DCULL_NONE);
        dev().EnableLighting(false);
        // The manager goes first: billboards drawn here only enter the collector, and the
        // collector's Render below puts them on the screen. In the other order they would miss
        // this frame.
        EXPECT_TRUE(gfxMan.Render(&viewport));
        EXPECT_TRUE(Env2D().collector.Render(&viewport));
        dev().EndScene();
    }
};

// Counts the pixels that are not black in a rectangle whose right and lower edges are excluded.
// The mask drops alpha, so the opaque black of the clear counts as unlit.
int Lit(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += (ScreenPixel(px, x, y) & 0xFFFFFF) != 0;
    return n;
}

} // namespace

TEST_F(EffectDrawTest, SpraysAndBillboardsReachTheScreen)
{
    // A red fountain on the left, constant-size green squares in the middle, a blue billboard
    // on the right.
    std::string red = EffectFile({{"SUPERSPRAY", "red",
                                   SprayBlock({{"UseRate", "20"}, {"Speed", "0.15"},
                                               {"Size", "0.3"}, {"Life", "40"}, {"Dir", "(0.0, 1.0, 0.0)"},
                                               {"Up", "(0.0, 0.0, -1.0)"},
                                               {"OffAxisSpread", "30"}, {"Gravity", "4"}},
                                              {"ffff2020", "80ff8000"})}});
    // With Speed 0 the particles pile up on one spot, so however many are alive they should cover
    // the area of a single square.
    std::string green = EffectFile({{"SUPERSPRAY", "green",
                                     SprayBlock({{"StandardParticleType", "4"}, {"Size", "16"},
                                                 {"UseRate", "1"}, {"Speed", "0"},
                                                 {"SpinPhase", "45"}},
                                                {"ff20ff20"})}});
    std::string blue = EffectFile(
            {{"BILLBOARD", "blue",
              BillboardBlock({{"Type", "1"}, {"Dir", "(0.0, 0.0, -1.0)"}},
                             {"Key: (0, 0, 1.5, 1.5, 0.0, 0.0, ff4040ff)"})}});
    Y3DGraphicsFX* fxRed = Load(red, Y3DVector3(-4, -2, 10));
    Y3DGraphicsFX* fxGreen = Load(green, Y3DVector3(0, 0, 10));
    Y3DGraphicsFX* fxBlue = Load(blue, Y3DVector3(4, 0, 10));
    ASSERT_TRUE(fxRed && fxGreen && fxBlue) << EngineLogText();
    for (Y3DGraphicsFX* fx : {fxRed, fxGreen, fxBlue})
        ASSERT_TRUE(fx->Start(false));
    // Sixty ticks outlast the red spray's Life of 40, so the picture is not just its first burst.
    for (int t = 0; t < 60; t++)
        ASSERT_TRUE(gfxMan.TickAnimation());
    DrawFrame();
    std::vector<uint32_t> px = ReadScreen();
    SavePng("effects.png", px, kScreenWidth, kScreenHeight);
    // 240 pixels per unit at depth 1. Left: red particles rising from (224, 288).
    int redLit = Lit(px, 100, 60, 350, 300);
    EXPECT_GT(redLit, 1000);
    // The emitter projects to y = 288, and this window starts 12 pixels lower. A red particle of
    // size 0.3 spans about 7 pixels at depth 10, so one that fell well below its source would show
    // here.
    EXPECT_EQ(Lit(px, 100, 300, 350, 480), 0);
    // Centre: one 16 x 16 square turned by 45 degrees, at most 23 pixels across.
    int greenLit = Lit(px, 300, 220, 340, 260);
    EXPECT_GT(greenLit, 100);
    // The square covers 16 x 16 = 256 pixels whatever its angle; the extra 40 allows for edge
    // pixels.
    EXPECT_LT(greenLit, 16 * 16 + 40);
    // Turned by 45 degrees, the square reaches about 11 pixels above y = 240, while this window
    // ends 25 pixels above it.
    EXPECT_EQ(Lit(px, 300, 200, 340, 215), 0);
    uint32_t g = ScreenPixel(px, 320, 240);
    EXPECT_GT((g >> 8) & 255, 200u) << std::hex << g;
    // Right: the billboard is 2 x 1.5 x 24 = 72 pixels square around x = 416.
    uint32_t b = ScreenPixel(px, 416, 240);
    EXPECT_GT(b & 255, 200u) << std::hex << b;
    EXPECT_LT((b >> 16) & 255, 100u);
    // The half width is 36 pixels, so an offset of 33 is still inside the corner and the offset of
    // 40 below is outside the edge.
    EXPECT_GT(ScreenPixel(px, 416 + 33, 240 + 33) & 255, 200u);
    EXPECT_EQ(ScreenPixel(px, 416 + 40, 240) & 0xFFFFFF, 0u);
    for (Y3DGraphicsFX* fx : {fxRed, fxGreen, fxBlue}) {
        Y3DGraphicsFX* p = fx;
        gfxMan.ReleaseGFX(&p);
    }
}

TEST_F(EffectDrawTest, StandardDrawRestoresStatesAndSkipsHiddenParticles)
{
    // Blend factors 2 and 2 (one, one) differ from those the frame sets, so a spray that left its
    // own behind would be noticed. Speed 0 keeps the particles at the emitter, and so all behind
    // the camera.
    Y3DGraphicsFX* fx =
            Load(EffectFile({{"SUPERSPRAY", "s",
                              SprayBlock({{"UseRate", "20"}, {"SrcBlend", "2"}, {"DestBlend", "2"},
                                          {"Speed", "0"}, {"StandardParticleType", "5"}})}}),
                 Y3DVector3(0, 0, -5));  // behind the camera
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(fx->Start(false));
    gfxMan.TickAnimation();
    StartTrace();
    DrawFrame();
    std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive"), 0);

    fx->SetPos(Y3DVector3(0, 0, 10));
    fx->Start(false);
    gfxMan.TickAnimation();
    StartTrace();
    DrawFrame();
    trace = TakeTrace();
    // One call must carry all visible particles of the spray, not one call each.
    EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive"), 1);
    // LastValue looks at the final setting in the trace, so the spray may change the factors in
    // between as long as the frame's 5 and 6 are back at the end.
    EXPECT_EQ(LastValue(trace, "SetRenderState(SRCBLEND, "), 5);
    EXPECT_EQ(LastValue(trace, "SetRenderState(DESTBLEND, "), 6);
    Y3DGraphicsFX* p = fx;
    gfxMan.ReleaseGFX(&p);
}

TEST_F(EffectDrawTest, FragmentsBatchByTextureAndKeepTheirOwnVertices)
{
    Y3DPArray pa;
    pa.Init(&dev());
    pa.SetName("wing_nosmoke_left");
    ASSERT_TRUE(pa.AllocateFragmentBuffers(300));
    // The room is 8 vertices and 32 indices a fragment, up to a ceiling: 300 fragments would need
    // 2400 and 9600, but get 2048 and 8192. A count of 100 stays below it with 800 and 3200.
    EXPECT_EQ(pa.m_nFragVertCapacity, 2048);
    EXPECT_EQ(pa.m_nFragIndexCapacity, 8192);
    Y3DTexture* textures[2] = {nullptr, nullptr};
    ASSERT_TRUE(pa.CreateObjectFragment(2, textures));
    pa.Start(-1, -1);
    pa.m_fSpeed = 0;
    // One big triangle per texture in front of the camera.
    Y3DLitVertex tri[3] = {Y3DLitVertex(Y3DVector3(-3, -2, 10), 0xFFFFFFFF, 0xFF000000, 0, 0),
                           Y3DLitVertex(Y3DVector3(3, -2, 10), 0xFFFFFFFF, 0xFF000000, 1, 0),
                           Y3DLitVertex(Y3DVector3(0, 3, 10), 0xFFFFFFFF, 0xFF000000, 0, 1)};
    const WORD idx[3] = {0, 1, 2};
    // The last argument is the texture slot. The same triangle goes into both slots, so the pieces
    // differ only in their batch.
    ASSERT_TRUE(pa.SplitMesh(tri, 3, idx, 3, 0));
    ASSERT_TRUE(pa.SplitMesh(tri, 3, idx, 3, 1));
    // Two triangles went in, so more than two pieces proves that at least one of them was split.
    ASSERT_GT(pa.m_nLiveCount, 2);
    for (int i = 0; i < pa.m_nLiveCount; i++) {
        const Y3DParticle& p = pa.m_pParticles[i];
        // A piece is its outline plus one tip, closed on all sides. An outline of n corners needs
        // n - 2 triangles for the face and n for the sides: 3 corners give 4 triangles or 12
        // indices, 4 corners give 6 or 18.
        EXPECT_TRUE((p.nVertCount == 4 && p.nIndexCount == 12) ||
                    (p.nVertCount == 5 && p.nIndexCount == 18))
                << p.nVertCount;
        EXPECT_EQ(p.pSmoke, nullptr);
        p.pVerts[0].diffuse = 0xFFFFFFFF;
    }
    pa.m_nColorNum = 1;
    pa.m_Colors[0] = 0xFFFFFF00;
    pa.TickAnimation();
    StartTrace();
    ClearScreen(0xFF000000);
    dev().BeginScene();
    ASSERT_TRUE(pa.Render(&viewport));
    dev().EndScene();
    std::vector<std::string> trace = TakeTrace();
    // One draw for each texture slot, although there are more pieces than slots and both textures
    // are null.
    EXPECT_EQ(CountLines(trace, "DrawIndexedPrimitive"), 2);
    EXPECT_EQ(LastValue(trace, "SetRenderState(LIGHTING, "), 1);
    std::vector<uint32_t> px = ReadScreen();
    SavePng("fragments.png", px, kScreenWidth, kScreenHeight);
    // The whole triangle spans x 248 to 392 and y 168 to 288, about 8600 pixels. The lower bound
    // leaves room for gaps and for pieces that have turned.
    EXPECT_GT(Lit(px, 200, 150, 440, 330), 2000);
    pa.Release();
}

TEST_F(EffectDrawTest, FragmentsTurnAboutTheirSpinAxisOrNotAtAll)
{
    Y3DPArray pa;
    pa.Init(&dev());
    pa.SetName("nosmoke_piece");
    ASSERT_TRUE(pa.AllocateFragmentBuffers(10));
    ASSERT_TRUE(pa.CreateObjectFragment(1, nullptr));
    pa.Start(-1, -1);
    Y3DLitVertex quad[4];
    // The bits of i give the corners (0,0), (1,0), (0,1), (1,1): row by row, not around the
    // outline.
    for (int i = 0; i < 4; i++)
        quad[i] = Y3DLitVertex(Y3DVector3((float)(i & 1), (float)(i >> 1), 0), 0xFFFFFFFF,
                               0xFF000000, 0, 0);
    ASSERT_TRUE(pa.EmitOneFragment(quad, 4, Y3DVector3(0, 0, 1)));
    ASSERT_EQ(pa.m_nLiveCount, 1);
    Y3DParticle& p = pa.m_pParticles[0];
    // Vertices are stored relative to the particle's position, so moving the piece in front of the
    // camera needs no change to them.
    p.vPos = Y3DVector3(0, 0, 10);
    // A zero axis keeps the piece as it is; a real one turns it without changing its size.
    const struct {
        Y3DVector3 axis;
        float angle;
    } cases[] = {{{0, 0, 0}, 90}, {{0, 0, 0}, 180}, {{0, 0, 1}, 90}, {{1, 0, 0}, 180}};
    for (const auto& c : cases) {
        p.vSpinAxis = c.axis;
        p.fSpinAngle = c.angle;
        dev().BeginScene();
        ASSERT_TRUE(pa.Render(&viewport));
        dev().EndScene();
        bool moved = false;
        for (int k = 0; k < p.nVertCount; k++) {
            const Y3DLitVertex& in = p.pVerts[k];
            // Render leaves the transformed vertices in the buffer of texture slot 0. As the only
            // piece, this one starts at index 0 and keeps its vertex order.
            const Y3DLitVertex& out = pa.m_pFragVerts[0][k];
            const Y3DVector3 from(in.x, in.y, in.z);
            const Y3DVector3 to = Y3DVector3(out.x, out.y, out.z) - p.vPos;
            EXPECT_NEAR(VecMagnitude(to), VecMagnitude(from), 1e-4f) << c.angle << " " << k;
            if (VecMagnitude(c.axis) == 0) {
                EXPECT_LT(VecMagnitude(to - from), 1e-5f) << c.angle << " " << k;
            }
            // One vertex that moves is enough, since a vertex on or near the spin axis hardly
            // moves even in a real turn.
            moved |= VecMagnitude(to - from) > 0.1f;
        }
        EXPECT_EQ(moved, VecMagnitude(c.axis) > 0) << c.angle;
    }
    pa.Release();
}

TEST_F(EffectDrawTest, FragmentShapesAndTheSmokeTrail)
{
    WriteGfxFile("SmokeTail.gfx", EffectFile({{"SUPERSPRAY", "smoke", SprayBlock()}}));
    struct Case {
        const char* name;
        bool smoke;
    } cases[] = {{"wing", true}, {"wing_nosmoke_left", false}};
    for (const Case& c : cases) {
        Y3DPArray pa;
        pa.Init(&dev());
        pa.SetName(c.name);
        ASSERT_TRUE(pa.AllocateFragmentBuffers(100));
        EXPECT_EQ(pa.m_nFragVertCapacity, 800);
        EXPECT_EQ(pa.m_nFragIndexCapacity, 3200);
        ASSERT_TRUE(pa.CreateObjectFragment(1, nullptr));
        pa.Start(-1, -1);
        Y3DLitVertex quad[4];
        for (int i = 0; i < 4; i++)
            quad[i] = Y3DLitVertex(Y3DVector3((float)(i & 1), (float)(i >> 1), 0), 0xFFFFFFFF,
                                   0xFF000000, 0, 0);
        ASSERT_TRUE(pa.EmitOneFragment(quad, 3, Y3DVector3(0, 0, 1)));
        ASSERT_TRUE(pa.EmitOneFragment(quad, 4, Y3DVector3(0, 0, 1)));
        ASSERT_EQ(pa.m_nLiveCount, 2);
        EXPECT_EQ(pa.m_pParticles[0].nVertCount, 4);
        EXPECT_EQ(pa.m_pParticles[0].nIndexCount, 12);
        EXPECT_EQ(pa.m_pParticles[1].nVertCount, 5);
        EXPECT_EQ(pa.m_pParticles[1].nIndexCount, 18);
        // The tip lies behind the piece by the thickness, relative to the centre.
        const Y3DParticle& p = pa.m_pParticles[0];
        // The centre is the mean of all four vertices: three at z = 0 and the tip at -0.4 give
        // -0.1.
        EXPECT_NEAR(p.vPos.z, -0.1f, 1e-5f);
        EXPECT_NEAR(p.pVerts[3].z - p.pVerts[0].z, -0.4f, 1e-5f);
        Y3DGraphicsFX* smoke = pa.m_pParticles[0].pSmoke;
        EXPECT_EQ(smoke != nullptr, c.smoke) << c.name;
        // Only the first piece of the array carries a trail, even when the name allows smoke.
        EXPECT_EQ(pa.m_pParticles[1].pSmoke, nullptr);
        if (smoke) {
            EXPECT_TRUE(gfxMan.IsGFXActive(smoke));
            EXPECT_NEAR(smoke->m_vDir.y, 1.0f, 1e-6f);
            EXPECT_FALSE(smoke->IsFinished());
            // The fragment moves its trail; its death stops it for the manager to release.
            pa.m_pParticles[0].vVelocity = Y3DVector3(1, 0, 0);
            pa.TickAnimation();
            EXPECT_NEAR(smoke->m_vPos.x, pa.m_pParticles[0].vPos.x, 1e-5f);
            // Killing the pieces only marks the trail for release; the object must still exist for
            // the check below.
            pa.Stop(true);
            EXPECT_TRUE(smoke->m_bAutoRelease);
        }
        pa.Release();
    }
}

TEST_F(EffectDrawTest, SmallTrianglesGatherInPatchesAlongSharedEdges)
{
    Y3DPArray pa;
    pa.Init(&dev());
    pa.SetName("nosmoke_strip");
    ASSERT_TRUE(pa.AllocateFragmentBuffers(100));
    ASSERT_TRUE(pa.CreateObjectFragment(1, nullptr));
    pa.Start(-1, -1);
    // A strip of nine triangles of measure 2 (twice their area), each sharing an edge.
    std::vector<Y3DLitVertex> v;
    // Even vertices lie at y = 0 and odd ones at y = 2, with x growing by 1 every second vertex.
    // The first triangle is (0,0), (0,2), (1,0).
    for (int i = 0; i < 11; i++)
        v.push_back(Y3DLitVertex(Y3DVector3((float)(i / 2), (float)(i % 2) * 2.0f, 0),
                                 0xFFFFFFFF, 0xFF000000, 0, 0));
    std::vector<WORD> idx;
    // Neighbours t and t + 1 share the edge between vertices t + 1 and t + 2. The indices are not
    // swapped on odd triangles, so the winding alternates along the strip.
    for (int t = 0; t < 9; t++) {
        idx.push_back((WORD)t);
        idx.push_back((WORD)(t + 1));
        idx.push_back((WORD)(t + 2));
    }
    ASSERT_TRUE(pa.SplitMesh(v.data(), (int)v.size(), idx.data(), (int)idx.size(), 0));
    ASSERT_GE(pa.m_nLiveCount, 1);
    // Eight triangles fill the first patch, and the ninth may or may not become a piece of its
    // own.
    ASSERT_LE(pa.m_nLiveCount, 2);
    // A patch does not merge shared corners: 8 x 3 vertices plus one tip make 25. Each triangle
    // brings its face and three sides, so 8 x 4 x 3 = 96 indices.
    EXPECT_EQ(pa.m_pParticles[0].nVertCount, 25);
    EXPECT_EQ(pa.m_pParticles[0].nIndexCount, 96);
    if (pa.m_nLiveCount == 2) {
        EXPECT_EQ(pa.m_pParticles[1].nVertCount, 4);
        EXPECT_EQ(pa.m_pParticles[1].nIndexCount, 12);
    }
    pa.Release();
}
