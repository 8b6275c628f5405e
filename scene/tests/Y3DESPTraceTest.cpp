#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <set>

#include "scene/tests/EspTestUtil.h"
#include "tools/espbuild/EspReference.h"

namespace {

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    float Uniform(float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }
    Y3DVector3 Point(const Y3DVector3& lo, const Y3DVector3& hi)
    {
        return Y3DVector3(Uniform(lo.x, hi.x), Uniform(lo.y, hi.y), Uniform(lo.z, hi.z));
    }
};

// Random segments through the box lo..hi compared with the brute-force trace over every brush:
// hit or miss, fraction, exact point, normal and side properties.
void CompareWithReference(const EspWorld& world, Y3DESP* esp, const Y3DVector3& lo,
                          const Y3DVector3& hi, int rays, uint32_t seed)
{
    Random rnd(seed);
    int ambiguous = 0, hits = 0;
    for (int i = 0; i < rays; i++) {
        Y3DVector3 start = rnd.Point(lo, hi), end = rnd.Point(lo, hi);
        switch (i % 4) {
        case 1:  // short
            end = VecAdd(start, VecScale(VecSub(end, start), rnd.Uniform(0.01f, 0.2f)));
            break;
        case 2:  // the ground test: straight down
            end = Y3DVector3(start.x, start.y - rnd.Uniform(1, 600), start.z);
            break;
        case 3:  // along an axis
            if (i % 3 == 0)
                end = Y3DVector3(end.x, start.y, start.z);
            else if (i % 3 == 1)
                end = Y3DVector3(start.x, start.y, end.z);
            break;
        }
        const Y3DVector3 delta = VecSub(end, start);
        const float scale = (i % 5 == 0) ? 2.0f : 1.0f;
        const Y3DVector3 halfDelta = VecScale(delta, 1.0f / scale);
        const EspReferenceHit ref = EspReferenceTrace(world, start, halfDelta, scale);
        if (ref.Ambiguous) {
            ambiguous++;
            continue;
        }
        Y3DRayTraceResult result;
        result.HitKind = -1;
        const bool hit = esp->RayTrace(&result, &start, &halfDelta, scale);
        ASSERT_EQ(hit, ref.Hit) << "ray " << i << " from " << start.x << ", " << start.y << ", "
                                << start.z << " to " << end.x << ", " << end.y << ", " << end.z
                                << " reference fraction " << ref.ExactFraction;
        if (!hit) {
            EXPECT_EQ(result.Fraction, 1.0f);
            EXPECT_NEAR(result.HitPoint.x, end.x, 1e-4f);
            EXPECT_NEAR(result.HitPoint.z, end.z, 1e-4f);
            EXPECT_EQ(result.HitKind, -1);
            continue;
        }
        hits++;
        const float length = VecMagnitude(delta);
        EXPECT_NEAR(result.Fraction, ref.Fraction, 2e-5f + 1e-4f / length) << "ray " << i;
        const Y3DVector3 exact = VecAdd(start, VecScale(delta, ref.ExactFraction));
        EXPECT_NEAR(result.ExactPoint.x, exact.x, 2e-3f) << "ray " << i;
        EXPECT_NEAR(result.ExactPoint.y, exact.y, 2e-3f) << "ray " << i;
        EXPECT_NEAR(result.ExactPoint.z, exact.z, 2e-3f) << "ray " << i;
        EXPECT_NEAR(result.Normal.x, ref.Normal.x, 1e-6f) << "ray " << i;
        EXPECT_NEAR(result.Normal.y, ref.Normal.y, 1e-6f) << "ray " << i;
        EXPECT_NEAR(result.Normal.z, ref.Normal.z, 1e-6f) << "ray " << i;
        EXPECT_EQ(result.HitKind, 1);
        Y3DMeshProps props;
        Y3DESP::DecodeSideFlags(ref.Flags, &props);
        EXPECT_EQ(memcmp(&props, &result.Props, sizeof(props)), 0) << "ray " << i;
        if (result.Fraction > 0) {
            const Y3DVector3 p = VecAdd(start, VecScale(delta, result.Fraction));
            EXPECT_NEAR(result.HitPoint.x, p.x, 1e-3f);
            EXPECT_NEAR(result.HitPoint.y, p.y, 1e-3f);
        }
    }
    EXPECT_LT(ambiguous, rays / 50);
    EXPECT_GT(hits, rays / 10);
}

const char* const kMixedWorld = R"(
cell 16
block 64
ground 0 -100 -100 100 100
side +y material 3
box -60 -1 -60 -20 30 -20
side +y two_sided no_mark
side -x material 1
box 10 0 10 14 80 40
side all two_sided material 4
obox 40 20 -40 10 5 15 35 20 10
side +z shoot_through
side -z hidden
slab -80 0 40 60 0 0 0 40 30 2
side +y pick_through two_sided
slab 20 5 60 30 25 0 5 0 25 1.5
cluster
box 50 -1 50 90 60 90
side all material 6
box 55 10 55 85 50 85
side all two_sided
obox -40 50 70 6 6 6 10 70 45
side all flags 0x0300000F
)";

TEST(ESPTrace, MatchesTheBruteForceTrace)
{
    const EspWorld world = ParseWorld(kMixedWorld);
    TestWorld esp;
    ASSERT_TRUE(LoadData(&esp, BuildData(world)));
    const Y3DVector3 lo(-120, -20, -120), hi(120, 120, 120);
    CompareWithReference(world, &esp, lo, hi, 6000, 1);
    // The block grid finds the same hits.
    esp.m_bUseBlockGrid = true;
    CompareWithReference(world, &esp, lo, hi, 3000, 2);
}

TEST(ESPTrace, MatchesTheBruteForceTraceOnFineAndCoarseGrids)
{
    for (int cell : {1, 5, 256}) {
        EspWorld world = ParseWorld(kMixedWorld);
        world.CellSize = cell;
        TestWorld esp;
        ASSERT_TRUE(LoadData(&esp, BuildData(world)));
        // Shorter rays on the fine grid.
        const float r = cell == 1 ? 60.0f : 120.0f;
        CompareWithReference(world, &esp, Y3DVector3(-r, -20, -r), Y3DVector3(r, r, r), 1500,
                             10 + cell);
    }
}

TEST(ESPTrace, MatchesTheBruteForceTraceInALevel)
{
    EspWorld world;
    EspMakeLevel(&world, 150, 3, 600, 77);
    TestWorld esp;
    ASSERT_TRUE(LoadData(&esp, BuildData(world)));
    EXPECT_EQ(esp.m_nClusters, 3);
    const Y3DVector3 lo(-650, -10, -650), hi(650, 200, 650);
    CompareWithReference(world, &esp, lo, hi, 4000, 3);
    esp.m_bUseBlockGrid = true;
    CompareWithReference(world, &esp, lo, hi, 2000, 4);
}

// The cells a segment passes through, against the cells the walk tests.
TEST(ESPWalk, TestsEveryCellTheSegmentCrosses)
{
    const int counts[3] = {7, 5, 6};
    const int s = 8;
    const Y3DVector3 origin(-20, -8, 3);
    TestWorld esp;
    ASSERT_TRUE(LoadData(&esp, ProbeGrid(counts, s, origin)));
    const Y3DVector3 gridMax(origin.x + counts[0] * s, origin.y + counts[1] * s,
                             origin.z + counts[2] * s);

    // Segment against a box shrunk or grown by margin: the slab test.
    auto crosses = [](const Y3DVector3& a, const Y3DVector3& d, const float lo[3],
                      const float hi[3], float margin) {
        float t0 = 0, t1 = 1;
        const float p[3] = {a.x, a.y, a.z}, v[3] = {d.x, d.y, d.z};
        for (int k = 0; k < 3; k++) {
            const float l = lo[k] + margin, h = hi[k] - margin;
            if (v[k] == 0) {
                if (p[k] <= l || p[k] >= h)
                    return false;
                continue;
            }
            float ta = (l - p[k]) / v[k], tb = (h - p[k]) / v[k];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return t0 < t1;
    };

    Random rnd(5);
    std::vector<std::pair<Y3DVector3, Y3DVector3>> rays;
    for (int i = 0; i < 3000; i++) {
        const Y3DVector3 lo = VecSub(origin, Y3DVector3(10, 10, 10));
        const Y3DVector3 hi = VecAdd(gridMax, Y3DVector3(10, 10, 10));
        Y3DVector3 a = rnd.Point(lo, hi), b = rnd.Point(lo, hi);
        if (i % 3 == 1)  // short ones, within a cell or two
            b = VecAdd(a, VecScale(VecSub(b, a), 0.05f));
        rays.push_back({a, b});
    }
    // Through cell corners, along cell faces and edges, out through the far faces.
    const Y3DVector3 o = origin, m = gridMax;
    auto add = [&](float ax, float ay, float az, float bx, float by, float bz) {
        rays.push_back({Y3DVector3(ax, ay, az), Y3DVector3(bx, by, bz)});
    };
    add(o.x, o.y, o.z, m.x, m.y, m.z);
    add(o.x + 8, o.y + 8, o.z + 8, o.x + 40, o.y + 40, o.z + 40);
    add(o.x + 48, o.y, o.z + 8, o.x + 8, o.y + 40, o.z + 48);
    add(o.x + 16, o.y + 8, o.z, o.x + 40, o.y + 32, o.z + 24);
    add(o.x - 5, o.y + 16, o.z + 20, m.x + 5, o.y + 16, o.z + 20);
    add(o.x - 5, o.y + 16, o.z + 24, m.x + 5, o.y + 16, o.z + 24);
    add(o.x + 3, o.y - 5, o.z + 3, o.x + 3, m.y + 5, o.z + 3);
    add(o.x + 50, m.y, o.z + 20, m.x + 9, m.y - 3, m.z + 9);
    add(o.x + 7.2f, o.y + 0.5f, o.z + 4, o.x + 15.9f, o.y + 8.4f, o.z + 4);

    int visitedTotal = 0, neededTotal = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        const Y3DVector3 a = rays[i].first, d = VecSub(rays[i].second, a);
        Y3DRayTraceResult result;
        EXPECT_FALSE(esp.RayTrace(&result, &a, &d, 1.0f));
        std::set<int> visited;
        for (int l = 0; l < esp.m_nSides; l++) {
            if (esp.m_pSides[l].Stamp == esp.m_nQueryStamp)
                visited.insert(l);
        }
        EXPECT_EQ(esp.m_nSideTests, (int)visited.size());
        for (int cy = 0; cy < counts[1]; cy++) {
            for (int cz = 0; cz < counts[2]; cz++) {
                for (int cx = 0; cx < counts[0]; cx++) {
                    const float lo[3] = {origin.x + cx * s, origin.y + cy * s, origin.z + cz * s};
                    const float hi[3] = {lo[0] + s, lo[1] + s, lo[2] + s};
                    const int leaf = cx + cz * counts[0] + cy * counts[0] * counts[2];
                    const bool needed = crosses(a, d, lo, hi, 1e-3f);
                    const bool near = crosses(a, d, lo, hi, -(float)s);
                    neededTotal += needed;
                    if (needed) {
                        EXPECT_TRUE(visited.count(leaf))
                            << "ray " << i << " misses cell " << cx << ", " << cy << ", " << cz;
                    }
                    if (visited.count(leaf)) {
                        EXPECT_TRUE(near) << "ray " << i << " strays to " << cx << ", " << cy
                                          << ", " << cz;
                    }
                }
            }
        }
        visitedTotal += (int)visited.size();
    }
    // The walk tests the cells on its way, not a box around it.
    EXPECT_LT(visitedTotal, neededTotal + neededTotal / 4);
}

const char* const kBoxes = R"(
cell 4
box 0 0 0 10 10 10
box 20 0 0 30 10 10
side all two_sided material 2
)";

void ExpectVector(const Y3DVector3& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST(ESPTrace, OneSidedFromTheFrontTwoSidedFromBoth)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kBoxes));
    struct Case {
        Y3DVector3 start, delta;
        bool hit;
        float fraction;
        Y3DVector3 exact, normal;
        int material;
    } cases[] = {
        // Into the one-sided box, and out of it through its back.
        {{-5, 5, 5}, {10, 0, 0}, true, 0.499f, {0, 5, 5}, {-1, 0, 0}, 0},
        {{5, 5, 5}, {10, 0, 0}, false, 1, {}, {}, 0},
        // The two-sided box from outside and from inside: the normal faces the start.
        {{35, 5, 5}, {-10, 0, 0}, true, 0.499f, {30, 5, 5}, {1, 0, 0}, 2},
        {{25, 5, 5}, {10, 0, 0}, true, 0.499f, {30, 5, 5}, {-1, 0, 0}, 2},
        {{25, 5, 5}, {0, 0, -20}, true, 0.2495f, {25, 5, 0}, {0, 0, 1}, 2},
        // A start exactly on the one-sided plane moving in hits at fraction 0; one within
        // 0.01 of it too.
        {{0, 5, 5}, {10, 0, 0}, true, 0, {0, 5, 5}, {-1, 0, 0}, 0},
        {{-0.005f, 5, 5}, {10, 0, 0}, true, 0, {0, 5, 5}, {-1, 0, 0}, 0},
        // Parallel to the top, just above it: nothing.
        {{-5, 10.001f, 5}, {40, 0, 0}, false, 1, {}, {}, 0},
        // Stopping short of the box, and ending exactly on its plane.
        {{-5, 5, 5}, {4, 0, 0}, false, 1, {}, {}, 0},
        {{-5, 5, 5}, {5, 0, 0}, false, 1, {}, {}, 0},
    };
    for (const Case& c : cases) {
        Y3DRayTraceResult result;
        result.HitModel = reinterpret_cast<Y3DModel*>(0x1234);
        result.HitPlant = 77;
        const bool hit = esp.RayTrace(&result, &c.start, &c.delta, 1.0f);
        ASSERT_EQ(hit, c.hit) << c.start.x << " " << c.delta.x;
        EXPECT_EQ(result.HitModel, reinterpret_cast<Y3DModel*>(0x1234));
        EXPECT_EQ(result.HitPlant, 77);
        if (!hit) {
            EXPECT_EQ(result.Fraction, 1.0f);
            ExpectVector(result.HitPoint, c.start.x + c.delta.x, c.start.y + c.delta.y,
                         c.start.z + c.delta.z, "end");
            continue;
        }
        EXPECT_NEAR(result.Fraction, c.fraction, 1e-5f) << c.start.x;
        ExpectVector(result.ExactPoint, c.exact.x, c.exact.y, c.exact.z, "exact point");
        ExpectVector(result.Normal, c.normal.x, c.normal.y, c.normal.z, "normal");
        EXPECT_EQ(result.HitKind, 1);
        EXPECT_EQ(result.Props.MaterialType, c.material);
        // The hit point lies 0.01 before the plane, toward the start.
        const Y3DVector3 back = VecAdd(c.exact, VecScale(c.normal, 0.01f));
        ExpectVector(result.HitPoint, back.x, back.y, back.z, "hit point");
    }
}

TEST(ESPTrace, GroundUnderAPoint)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, R"(
cell 32
ground 3 -100 -100 100 100
box 20 0 20 40 50 40
)"));
    const Y3DVector3 down(0, -1, 0);
    Y3DRayTraceResult result;
    Y3DVector3 start(-50, 200, 70);
    ASSERT_TRUE(esp.RayTrace(&result, &start, &down, 500));
    EXPECT_NEAR(result.HitPoint.y, 3.01f, 1e-4f);
    EXPECT_EQ(result.ExactPoint.y, 3.0f);
    start = Y3DVector3(30, 200, 30);
    ASSERT_TRUE(esp.RayTrace(&result, &start, &down, 500));
    EXPECT_NEAR(result.HitPoint.y, 50.01f, 1e-4f);
    start = Y3DVector3(130, 200, 30);
    EXPECT_FALSE(esp.RayTrace(&result, &start, &down, 500));
    EXPECT_EQ(result.HitPoint.y, -300.0f);
    // Lying in the ground's plane: parallel, never hit.
    start = Y3DVector3(-90, 3, -90);
    const Y3DVector3 along(1, 0, 0.2f);
    EXPECT_FALSE(esp.RayTrace(&result, &start, &along, 100));
}

// A side listed by many cells is tested once; the walk ends at the cell that holds the
// nearest hit, and a nearer hit in a cell between replaces a farther one found earlier.
TEST(ESPTrace, WalkStopsAtTheCellOfTheNearestHit)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, R"(
cell 4
ground 0 -100 -10 100 10
box 40 -5 -1 45 -0.1 1
)"));
    const Y3DVector3 start(-90, 1, 0), delta(180, -2, 0);
    Y3DRayTraceResult result;
    ASSERT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f));
    EXPECT_NEAR(result.ExactPoint.x, 0.0f, 1e-3f);
    // The ground alone: the box beyond the hit lies in cells never reached.
    EXPECT_EQ(esp.m_nSideTests, 1);

    ASSERT_TRUE(LoadText(&esp, R"(
cell 4
ground 0 -100 -10 100 10
box -42 -5 -1 -40 5 1
side -x material 4
)"));
    ASSERT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f));
    EXPECT_NEAR(result.ExactPoint.x, -42.0f, 1e-3f);
    EXPECT_EQ(result.Props.MaterialType, 4);
    ExpectVector(result.Normal, -1, 0, 0, "normal");
    EXPECT_LE(esp.m_nSideTests, 7);
}

// Rays along cell faces and edges, through cell corners, and the last minor step in the final
// major slab.
TEST(ESPTrace, RaysOnCellBoundaries)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, R"(
cell 8
box 0 0 0 1 1 1
box 30 0 0 32 16 16
side -x material 1
box 36 30 30 60 60 60
side -x material 2
box 15.6 8.1 3 15.85 8.3 5
side -x material 3
)"));
    struct Case {
        Y3DVector3 start, end;
        float exactX;
        int material;
    } cases[] = {
        {{2, 8, 8}, {40, 8, 8}, 30, 1},       // along a cell edge
        {{2, 8, 5}, {40, 8, 5}, 30, 1},       // along a cell face
        {{8, 8, 8}, {56, 56, 56}, 36, 2},     // through cell corners
        {{7.2f, 0.5f, 4}, {15.9f, 8.4f, 4}, 15.6f, 3},
    };
    for (const Case& c : cases) {
        const Y3DVector3 delta = VecSub(c.end, c.start);
        Y3DRayTraceResult result;
        ASSERT_TRUE(esp.RayTrace(&result, &c.start, &delta, 1.0f)) << c.exactX;
        EXPECT_NEAR(result.ExactPoint.x, c.exactX, 1e-4f);
        EXPECT_EQ(result.Props.MaterialType, c.material);
    }
}

// A cluster whose grid ends exactly at its box: points on the far face, and within the box
// test's tolerance past it, stay in the grid.
TEST(ESPTrace, GridEndingAtTheFarFace)
{
    EspFileData data = BuildData(ParseWorld("cell 16\nbox 0 0 0 32 32 32\nside all two_sided\n"));
    ASSERT_EQ(data.Clusters[0].CellCount[0], 3);  // the builder pads
    for (int k = 0; k < 3; k++)
        data.Clusters[0].CellCount[k] = 2;
    data.Clusters[0].LeafCount = 8;
    data.Leaves.clear();
    data.SideRefs.clear();
    for (int l = 0; l < 8; l++) {
        data.Leaves.push_back({(int32_t)data.SideRefs.size(), 6});
        for (int s = 0; s < 6; s++)
            data.SideRefs.push_back(s);
    }
    TestWorld esp;
    ASSERT_TRUE(LoadData(&esp, data));
    Y3DRayTraceResult result;
    // Out through the top, which lies on the grid's end.
    Y3DVector3 start(16, 16, 16), delta(0, 32, 0);
    ASSERT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f));
    ExpectVector(result.ExactPoint, 16, 32, 16, "top");
    ExpectVector(result.Normal, 0, -1, 0, "top normal");
    // Into the far corner's face from outside.
    start = Y3DVector3(40, 40, 40);
    delta = Y3DVector3(-16, -12, -10);
    ASSERT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f));
    ExpectVector(result.ExactPoint, 27.2f, 30.4f, 32, "corner");
    ExpectVector(result.Normal, 0, 0, 1, "corner normal");
    // Down the far face from just past it, within the box test's tolerance.
    start = Y3DVector3(32.00005f, 50, 16);
    delta = Y3DVector3(0, -60, 0);
    EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 1.0f));
    start = Y3DVector3(16, 50, 32.00005f);
    EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 1.0f));
}

// Sides stamped in the query before the stamp wraps are not taken for visited after it.
TEST(ESPTrace, QueryStampWraps)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kBoxes));
    esp.m_nQueryStamp = INT_MAX - 1;
    const Y3DVector3 start(-5, 5, 5), delta(10, 0, 0);
    for (int i = 0; i < 3; i++) {
        Y3DRayTraceResult result;
        EXPECT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f)) << i;
        EXPECT_GT(esp.m_nQueryStamp, 0);
    }
}

TEST(ESPTrace, EmptyWorldFindsNothing)
{
    TestWorld esp;
    Y3DRayTraceResult result;
    const Y3DVector3 start(0, 0, 0), delta(1, 2, 3);
    EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 2.0f));
    EXPECT_EQ(result.Fraction, 1.0f);
    ExpectVector(result.HitPoint, 2, 4, 6, "end");
    esp.m_bUseBlockGrid = true;
    EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 2.0f));
}

}  // namespace
