// The terrain on synthetic height fields: cell triangulation and height queries, ray traces
// against a brute-force search, level-of-detail stitching without cracks, the rebuild rule,
// decal marks and a frame on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <vector>

#include "platform/core/Paths.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DTerrain.h"
#include "scene/tests/EngineFixture.h"

namespace {

// Fills (w + 1) * (h + 1) grid points row by row, one more than the cells in each direction. Point
// (a, b) sits at b * (w + 1) + a, so in an 8 by 8 field point (3, 2) is entry 2 * 9 + 3 = 21. The
// sine waves keep the heights within 1.5 times the amplitude.
std::vector<float> Hills(int w, int h, float amplitude)
{
    std::vector<float> heights((size_t)(w + 1) * (h + 1));
    for (int b = 0; b <= h; b++)
        for (int a = 0; a <= w; a++)
            heights[(size_t)b * (w + 1) + a] = amplitude * (sinf(a * 0.37f) * cosf(b * 0.23f) +
                                                            0.5f * sinf(a * 0.11f + b * 0.71f));
    return heights;
}

// Sets position and direction and leaves the rest as constructed. The terrain reads the camera
// through the pointer given to SetCamera, so the returned value must live in a local for as long
// as the terrain updates.
Y3DCamera CameraAt(const Y3DVector3& eye, const Y3DVector3& dir)
{
    Y3DCamera camera;
    camera.m_vPosition = eye;
    camera.m_vDirection = VecNormalize(dir);
    return camera;
}

TEST(Y3DTerrain, CellsHeightsAndColours)
{
    // Cell corners are numbered a + 2 * b: 3 is (1, 1), 1 is (1, 0) and 2 is (0, 1). Cells (0, 0)
    // and (1, 0), which lie side by side, are cut along opposite diagonals.
    int tri[6];
    Y3DTerrain::CellTriangles(0, 0, tri);
    EXPECT_EQ(tri[1], 3);  // (0, 0) to (1, 1)
    Y3DTerrain::CellTriangles(1, 0, tri);
    EXPECT_EQ(tri[1], 1);
    EXPECT_EQ(tri[2], 2);  // (1, 0) to (0, 1)

    std::vector<float> heights = Hills(8, 8, 3);
    Y3DTerrain t;
    // With cells of 2 units, x grows with a from 10 to 26 while z falls with b from 40 to 24. Row
    // 0 of the heights is therefore the edge with the largest z.
    ASSERT_TRUE(t.Create(nullptr, 8, 8, 2.0f, 10, 40, 4, heights.data()));
    for (int b = 0; b <= 8; b++)
        for (int a = 0; a <= 8; a++)
            EXPECT_FLOAT_EQ(t.GetHeight(10 + 2.0f * a, 40 - 2.0f * b), heights[b * 9 + a]);
    // Just past the low x, high z and high x edges in turn. Outside the field the height is a
    // plain 0, not that of the nearest edge point.
    EXPECT_EQ(t.GetHeight(9.9f, 30), 0);
    EXPECT_EQ(t.GetHeight(12, 40.5f), 0);
    EXPECT_EQ(t.GetHeight(26.5f, 20), 0);
    // Inside a cell the height lies on the plane of the triangle under the point.
    float x = 10 + 2.0f * 3.25f, z = 40 - 2.0f * 5.5f;
    // The point is (16.5, 29), inside cell (3, 5). The ray falls from 100 to -100, through hills
    // that stay within 4.5. ExactPoint is compared because Fraction stops slightly short of the
    // surface.
    Y3DRayTraceResult r = {};
    Y3DVector3 start(x, 100, z), down(0, -200, 0);
    ASSERT_TRUE(t.RayTrace(&start, &down, 1, &r));
    EXPECT_NEAR(r.ExactPoint.y, t.GetHeight(x, z), 1e-3f);

    Y3DPackedColor colour = 0;
    float out = 0;
    // The alpha passed in replaces the stored one, so 0xFF204060 asked for with 0x80 gives
    // 0x80204060. Outside the field the colour is white with the requested alpha, and the call
    // still succeeds.
    t.m_pColors[0] = 0xFF204060;
    Y3DVector3 corner(10, 0, 40), outside(0, 0, 0);
    EXPECT_TRUE(t.GetColor(&corner, 0x80, &colour, &out));
    EXPECT_EQ(colour, 0x80204060u);
    EXPECT_EQ(out, -1.7014118e38f);
    EXPECT_TRUE(t.GetColor(&outside, 0x10, &colour, &out));
    EXPECT_EQ(colour, 0x10FFFFFFu);
    EXPECT_TRUE(t.Release());
}

// RayTrace has to find the same nearest hit as a loop that puts every cell through TraceCell. Both
// a wrong distance and a hit or miss the loop does not confirm fail the test.
TEST(Y3DTerrain, RayTracesAgreeWithBruteForce)
{
    const int w = 32, h = 24;
    std::vector<float> heights = Hills(w, h, 6);
    Y3DTerrain t;
    ASSERT_TRUE(t.Create(nullptr, w, h, 4.0f, -50, 60, 8, heights.data()));
    std::mt19937 rng(7);
    // The field covers x from -50 to 78 and z from -36 to 60, with heights within 9. The ranges
    // reach past that on all sides, so rays may start beside, above or below the surface.
    std::uniform_real_distribution<float> xs(-70, 100), zs(-60, 80), ys(-10, 30), d(-80, 80);
    int hits = 0;
    for (int i = 0; i < 400; i++) {
        Y3DVector3 start(xs(rng), ys(rng), zs(rng));
        Y3DVector3 delta(d(rng), d(rng) * 0.5f, d(rng));
        float length = VecMagnitude(delta);
        Y3DVector3 dir = delta * (1.0f / length);
        float best = 0;
        bool expected = false;
        for (int b = 0; b < h; b++) {
            for (int a = 0; a < w; a++) {
                float tt;
                Y3DVector3 n;
                // TraceCell takes a unit direction and a length and gives a distance, not a
                // fraction. The value tt is read only after a hit, and the first hit is taken
                // without comparing it to best.
                if (t.TraceCell(a, b, start, dir, length, &tt, &n) && (!expected || tt < best))
                    best = tt, expected = true;
            }
        }
        Y3DRayTraceResult r = {};
        r.Fraction = 1;
        bool got = t.RayTrace(&start, &delta, 1, &r);
        ASSERT_EQ(got, expected) << i;
        if (!got) continue;
        hits++;
        // A hit is reported 0.01 units before the surface and never behind the start. With length
        // 100 and distance 50 the fraction is 49.99 / 100 = 0.4999; a distance of 0.005 would go
        // negative and becomes 0.
        EXPECT_NEAR(r.Fraction, std::max(0.0f, (best - 0.01f) / length), 1e-4f) << i;
        EXPECT_EQ(r.HitKind, 0);
        EXPECT_GT(r.Normal.y, 0);
    }
    // Keeps the comparison meaningful: if nearly all rays missed, the checks on fraction and
    // normal would hardly run.
    EXPECT_GT(hits, 50);

    // Straight down onto the field, and straight up through it from below.
    Y3DVector3 above(0, 50, 0), down(0, -100, 0), below(0, -50, 0), up(0, 100, 0);
    Y3DRayTraceResult r = {};
    ASSERT_TRUE(t.RayTrace(&above, &down, 1, &r));
    // The ray is 100 long, so the 0.01 pull-back amounts to 0.0001 of it.
    float exact = (50 - t.GetHeight(0, 0)) / 100;
    EXPECT_LT(r.Fraction, exact);
    EXPECT_NEAR(r.Fraction, exact - 0.0001f, 1e-5f);
    // The surface is hit from above only, so a ray rising from below passes through it.
    EXPECT_FALSE(t.RayTrace(&below, &up, 1, &r));
    // A third argument of 0 turns the same hitting ray into a miss, and so does clearing
    // m_bRayTrace below.
    EXPECT_FALSE(t.RayTrace(&above, &down, 0, &r));
    t.m_bRayTrace = false;
    EXPECT_FALSE(t.RayTrace(&above, &down, 1, &r));
    t.Release();
}

// Every triangle edge of the built window by grid points; an edge used once must lie on the
// window's outer border, or two blocks meet with a crack.
void ExpectNoCracks(const Y3DTerrain& t, int x0, int z0, int x1, int z1)
{
    std::map<std::pair<long, long>, int> edges;
    // Names a vertex by its grid point, so copies in different buffers count as the same one:
    // point (16, 3) becomes 300016. Rounding absorbs the float error of the division, and a must
    // stay below 100000.
    auto key = [&](const Y3DLitVertex& v) {
        long a = lroundf((v.x - t.m_fOriginX) / t.m_fCellSize);
        long b = lroundf((t.m_fOriginZ - v.z) / t.m_fCellSize);
        return b * 100000 + a;
    };
    int triangles = 0;
    // Only Blocks is counted. The fading triangles in Connections lie over cells already drawn and
    // would push edges past two uses.
    for (const Y3DTerrainTexture& tex : t.m_Textures) {
        const Y3DTerrainBuffer& buf = tex.Blocks;
        for (int i = 0; i + 2 < buf.nIndices; i += 3) {
            triangles++;
            for (int e = 0; e < 3; e++) {
                long p = key(buf.pVerts[buf.pIndices[i + e]]);
                long q = key(buf.pVerts[buf.pIndices[i + (e + 1) % 3]]);
                // Neighbouring triangles may run along their common edge in opposite directions,
                // so the smaller key goes first to land both in one entry.
                edges[{std::min(p, q), std::max(p, q)}]++;
            }
        }
    }
    ASSERT_GT(triangles, 0);
    int bad = 0;
    for (const auto& [edge, count] : edges) {
        EXPECT_LE(count, 2);
        if (count != 1) continue;
        long pa = edge.first % 100000, pb = edge.first / 100000;
        long qa = edge.second % 100000, qb = edge.second / 100000;
        // Both ends must lie on the same border line. If a coarse block has the edge 0 to 2 where
        // its neighbour has 0 to 1 and 1 to 2, all three are counted once, and inside the window
        // that makes three bad edges.
        bool border = (pa == qa && (pa == x0 || pa == x1)) || (pb == qb && (pb == z0 || pb == z1));
        if (!border) bad++;
    }
    EXPECT_EQ(bad, 0);
}

TEST(Y3DTerrain, LevelOfDetailBordersHaveNoCracks)
{
    const int w = 64, h = 64;
    std::vector<float> heights = Hills(w, h, 12);
    struct View {
        Y3DVector3 eye, dir;
        float lodFactor;
    } views[] = {
            {{100, 30, 150}, {1, 0, -1}, 1.0f},  {{10, 30, 250}, {1, -0.2f, -1}, 0.3f},
            {{200, 50, 50}, {-1, 0, 0}, 3.0f},   {{128, 20, 128}, {0, 0, 1}, 0.05f},
            {{250, 80, 10}, {0, -1, 0}, 1.0f},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.lodFactor);
        Y3DTerrain t;
        ASSERT_TRUE(t.Create(nullptr, w, h, 4.0f, 0, 256, 16, heights.data()));
        // The window is as large as the field, so all 4 by 4 blocks of 16 cells can be in it.
        t.m_nWindowSize = 64;
        t.m_fLODFactor = v.lodFactor;
        Y3DCamera camera = CameraAt(v.eye, v.dir);
        t.SetCamera(&camera);
        ASSERT_TRUE(t.UpdateStream());
        // The field is meant to mix levels: more than one mark among the top level's children.
        std::map<int, int> marks;
        for (int k = 0; k < t.m_nLevels; k++)
            for (int i = 0; i < t.m_Levels[k].nBlocksX * t.m_Levels[k].nBlocksZ; i++)
                marks[t.m_Levels[k].pMarks[i]]++;
        EXPECT_GE(marks.size(), 3u);
        // The window is clipped to the field, since no triangles exist beyond its last grid point.
        ExpectNoCracks(t, t.m_nLastOrigin[0], t.m_nLastOrigin[1],
                       std::min(t.m_nLastOrigin[0] + 64, w), std::min(t.m_nLastOrigin[1] + 64, h));
        t.Release();
    }
}

TEST(Y3DTerrain, FinestSplitGrowsItsArraysAndMovingInsideACellRebuildsNothing)
{
    const int w = 32, h = 32;
    std::vector<float> heights = Hills(w, h, 20);
    Y3DTerrain t;
    ASSERT_TRUE(t.Create(nullptr, w, h, 1.0f, 0, 32, 16, heights.data()));
    t.m_nWindowSize = 32;
    t.m_fLODFactor = 1e-6f;  // every block splits down to level 0, drawn fine
    Y3DCamera camera = CameraAt(Y3DVector3(16.5f, 40, 16.5f), Y3DVector3(0, 0, 1));
    t.SetCamera(&camera);
    ASSERT_TRUE(t.UpdateStream());
    const Y3DTerrainBuffer& blocks = t.m_Textures[0].Blocks;
    // 4 blocks of 16 cells, each 64 fine blocks of 8 triangles.
    EXPECT_EQ(blocks.nIndices, 4 * 64 * 8 * 3);
    EXPECT_GT(blocks.nVertCapacity, Y3DTERRAIN_GROW);
    EXPECT_LE(blocks.nIndices, blocks.nIndexCapacity);
    EXPECT_EQ(t.m_nBuilds, 1);
    // The eye moves to 16.9, 16.1 but stays in the same cell of size 1, so the update succeeds
    // without a build. At x = 17.1 it enters the next cell and the second build follows.
    camera.m_vPosition = Y3DVector3(16.9f, 40, 16.1f);
    ASSERT_TRUE(t.UpdateStream());
    EXPECT_EQ(t.m_nBuilds, 1);
    camera.m_vPosition = Y3DVector3(17.1f, 40, 16.1f);
    ASSERT_TRUE(t.UpdateStream());
    EXPECT_EQ(t.m_nBuilds, 2);
    ExpectNoCracks(t, 0, 0, 32, 32);
    t.Release();
}

TEST(Y3DTerrain, TextureBordersFadeOverTheNeighbours)
{
    const int w = 32, h = 32;
    std::vector<float> heights(33 * 33, 0.0f);
    Y3DTerrain t;
    ASSERT_TRUE(t.Create(nullptr, w, h, 1.0f, 0, 32, 16, heights.data()));
    t.m_nWindowSize = 32;
    // The field has 2 by 2 blocks, and entry 1 is the second block of row 0: x from 16 to 32, z
    // from 16 to 32.
    t.m_pBlockTextures[1] = 1;  // the top right block
    Y3DCamera camera = CameraAt(Y3DVector3(16, 40, 16), Y3DVector3(0, 0, 1));
    t.SetCamera(&camera);
    ASSERT_TRUE(t.UpdateStream());
    const Y3DTerrainBuffer& fade = t.m_Textures[1].Connections;
    ASSERT_GT(fade.nIndices, 0);
    // Texture 0 of the block below fades in over the top right block too.
    EXPECT_GT(t.m_Textures[0].Connections.nIndices, 0);
    // Over the top left block texture 1 fades in towards the corner it shares with the top
    // right block: alpha 0 at the block's own corner and at the corner of the lower right one.
    int own = -1, shared = -1, lower = -1;
    // The values start at -1, so a corner that is absent from the buffer fails too. The top byte
    // of the diffuse colour is the alpha.
    for (int i = 0; i < fade.nVerts; i++) {
        const Y3DLitVertex& v = fade.pVerts[i];
        if (v.x == 0 && v.z == 32) own = (int)(v.diffuse >> 24);
        if (v.x == 16 && v.z == 32) shared = (int)(v.diffuse >> 24);
        if (v.x == 16 && v.z == 16) lower = (int)(v.diffuse >> 24);
    }
    EXPECT_EQ(own, 0);
    EXPECT_EQ(shared, 255);
    EXPECT_EQ(lower, 0);
    t.Release();
}

TEST(Y3DTerrain, DecalMarksFollowTheSurface)
{
    std::vector<float> heights(9 * 9, 2.0f);
    Y3DTerrain t;
    ASSERT_TRUE(t.Create(nullptr, 8, 8, 1.0f, 0, 8, 4, heights.data()));
    Y3DLitVertex verts[Y3DTERRAIN_MARK_VERTS];
    WORD indices[Y3DTERRAIN_MARK_INDICES];
    int nv = -1, ni = -1;
    // The second vector holds half sizes: the mark spans x from 3.75 to 5.25 and y from 1.7 to
    // 2.7, which includes the surface at 2. Its vertices are lifted 0.1 above the ground.
    Y3DTerrainMark mark = {Y3DVector3(4.5f, 2.2f, 4.5f), Y3DVector3(0.75f, 0.5f, 0.75f)};
    ASSERT_TRUE(t.SplitMark(&mark, verts, indices, &nv, &ni));
    ASSERT_GT(ni, 0);
    EXPECT_LE(nv, Y3DTERRAIN_MARK_VERTS);
    for (int i = 0; i < nv; i++) {
        EXPECT_NEAR(verts[i].y, 2.1f, 1e-5f);
        EXPECT_GE(verts[i].x, 3.75f - 1e-4f);
        EXPECT_LE(verts[i].x, 5.25f + 1e-4f);
        EXPECT_GE(verts[i].u, -1e-4f);
        EXPECT_LE(verts[i].u, 1 + 1e-4f);
    }
    // A large mark stops before overflowing its arrays.
    Y3DTerrainMark big = {Y3DVector3(4, 2, 4), Y3DVector3(4, 1, 4)};
    ASSERT_TRUE(t.SplitMark(&big, verts, indices, &nv, &ni));
    EXPECT_LE(nv, Y3DTERRAIN_MARK_VERTS);
    EXPECT_LE(ni, Y3DTERRAIN_MARK_INDICES);
    // This mark spans y from 2.5 to 3.5 and does not reach the ground at 2. That is a success with
    // nothing to draw, and both counts are reset to 0.
    Y3DTerrainMark high = {Y3DVector3(4.5f, 3.0f, 4.5f), Y3DVector3(0.75f, 0.5f, 0.75f)};
    ASSERT_TRUE(t.SplitMark(&high, verts, indices, &nv, &ni));
    EXPECT_EQ(nv, 0);
    EXPECT_EQ(ni, 0);
    t.Release();
}

TEST(Y3DTerrain, ReleaseOfAnEmptyTerrainIsSafe)
{
    Y3DTerrain t;
    EXPECT_TRUE(t.Release());
    EXPECT_TRUE(t.Render(nullptr));
    EXPECT_TRUE(t.UpdateStream());
    EXPECT_EQ(t.GetHeight(0, 0), 0);
    std::vector<float> bad(5 * 5, 0.0f);
    // A block size of 3 does not divide the 4 cells, and 8 is larger than the field. Release still
    // succeeds after both refusals.
    EXPECT_FALSE(t.Create(nullptr, 4, 4, 1, 0, 0, 3, bad.data()));
    EXPECT_FALSE(t.Create(nullptr, 4, 4, 1, 0, 0, 8, bad.data()));
    EXPECT_TRUE(t.Release());
}

TEST_F(EngineTest, TerrainFromAGreyImageDrawsHills)
{
    CreateDirectory("Textures", nullptr);
    std::vector<uint32_t> grey(33 * 33);
    for (int b = 0; b <= 32; b++)
        for (int a = 0; a <= 32; a++) {
            // The product of sine and cosine lies between -1 and 1, so v stays within 0 to 255.
            // Multiplying by 0x010101 copies it into all three colour channels.
            int v = (int)(127.5f + 127.5f * sinf(a * 0.3f) * cosf(b * 0.25f));
            grey[b * 33 + a] = (uint32_t)(v * 0x010101);
        }
    CreateDirectory("Surfaces", nullptr);
    WriteBytes("Surfaces/Height.bmp", PatternBmp(33, 33, grey));
    std::vector<uint32_t> grass(16 * 16);
    for (int i = 0; i < 256; i++) grass[i] = ((i / 16 + i % 16) & 1) ? 0x30A030 : 0x208020;
    WriteBytes("Textures/Grass.bmp", PatternBmp(16, 16, grass));
    Y3DTerrain t;
    ASSERT_TRUE(t.LoadFromGreyImage(dev(), "Height.bmp", "Textures\\Grass.bmp", 32, 32,
                                    4.0f, 20.0f, 8));
    // Indices 0, 5 and 10 lie in row 0, so this also shows that the image is not read upside down.
    // One grey step is 20 / 255, about 0.08, which the tolerance just covers.
    for (int a : {0, 5, 10})
        EXPECT_NEAR(t.m_pHeights[a], 20.0f * (grey[a] & 255) / 255.0f, 0.1f) << a;

    Y3DCamera camera;
    camera.Init(dev(), std::numbers::pi_v<float> / 3, 1, 400, (float)kEngineWidth / kEngineHeight);
    camera.m_vPosition = Y3DVector3(64, 60, -20);
    camera.SetOrientation(Y3DVector3(0, -0.5f, 1), Y3DVector3(0, 1, 0));
    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(dev()->CreateViewport(&viewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1, true,
                                      true, 0xFF6080C0));
    viewport->SetCamera(&camera);
    viewport->Active();
    m_Engine.BeginRender();
    viewport->Clear();
    t.SetCamera(&camera);
    ASSERT_TRUE(t.Render(viewport));
    // What is drawn after the terrain still blends.
    DWORD blend = 0;
    dev()->GetD3DDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, (DWORD)TRUE);
    m_Engine.EndRender();
    std::vector<uint32_t> px = ReadBackTarget(dev());
    m_Engine.Present();
    SaveBmp("terrain.bmp", px, kEngineWidth, kEngineHeight);
    int green = 0;
    // Blue separates grass from background. The clear colour has green 128 but blue 192 and is not
    // counted; the grass colours have green 160 or 128 with blue 48 or 32 and are.
    for (uint32_t p : px) green += ((p >> 8) & 255) > 100 && (p & 255) < 80;
    EXPECT_GT(green, (int)px.size() / 4);
    EXPECT_TRUE(t.Release());
    delete viewport;
}

}  // namespace
