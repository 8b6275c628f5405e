/*
 * Tests the box against plane, ray against box and box against box routines. Small tables with
 * hand-worked answers fix the edge rules, and seeded random geometry is compared with a slower or
 * simpler way to get the same answer. Rays are given as a start and a delta, and a hit fraction is
 * measured in lengths of that delta. The axis-aligned and oriented ray tests differ for starts
 * inside the box and for rays that stop short, so the comparisons between them avoid such input.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "render/Y3DBoundingVolume.h"
#include "render/Y3DIntersect.h"
#include "render/tests/TestUtil.h"

namespace {

// The plane holds the points whose dot product with the normal equals dist. Type and SignBits are
// derived from the normal, so a plane whose normal is edited later needs both worked out again.
Y3DPlane MakePlane(const Y3DVector3& normal, float dist)
{
    Y3DPlane p = {};
    p.Normal = normal;
    p.Dist = dist;
    p.Type = ClassifyPlaneNormal(normal);
    p.SignBits = VecSignBits(normal);
    return p;
}

// The rows of the rotation become the box axes, and half holds the distance from the centre to a
// face along each axis. OBBCompleteExtents comes last because it needs the other members to be
// filled in.
Y3DOBB MakeOBB(const Y3DVector3& center, const Y3DMatrix4& rot, const Y3DVector3& half)
{
    Y3DOBB box;
    box.Center = center;
    box.XAxis = Y3DVector3(rot._11, rot._12, rot._13);
    box.YAxis = Y3DVector3(rot._21, rot._22, rot._23);
    box.ZAxis = Y3DVector3(rot._31, rot._32, rot._33);
    box.Extents = half;
    OBBCompleteExtents(&box);
    return box;
}

const Y3DVector3 kUnitMins(-1, -1, -1), kUnitMaxs(1, 1, 1);

}  // namespace

TEST(BoxOnPlaneSide, GroundPlaneTable)
{
    Y3DPlane ground = MakePlane(Y3DVector3(0, 1, 0), 0);
    // Only y matters for this plane. The answer is 1 when the lowest y is at least 0, -1 when the
    // highest y is below 0, and 0 otherwise, which is why touching from the front and from behind
    // give different results.
    struct Case {
        Y3DVector3 mins, maxs;
        int side;
    } cases[] = {
        {{-1, 1, -1}, {1, 2, 1}, 1},
        {{-1, -2, -1}, {1, -1, 1}, -1},
        {{-1, -1, -1}, {1, 1, 1}, 0},
        {{-1, 0, -1}, {1, 1, 1}, 1},   // touching from the front
        {{-1, -1, -1}, {1, 0, 1}, 0},  // touching from behind
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxOnPlaneSide(&ground, &c.mins, &c.maxs), c.side)
            << c.mins.y << ".." << c.maxs.y;
    }
}

TEST(BoxOnPlaneSide, AgreesWithAllEightCorners)
{
    // Every sign-bit case against the plain test of the eight corners.
    RandomGeometry rnd(21);
    for (int i = 0; i < 4000; i++) {
        Y3DVector3 n = rnd.UnitAxis();
        // Now and then one component is exactly zero, a case that random directions would hardly
        // ever produce. The normal is scaled back to unit length afterwards.
        if (i % 8 == 0) n.y = 0, n = VecNormalize(n);
        Y3DPlane plane = MakePlane(n, rnd.Uniform(-3, 3));
        Y3DVector3 a = rnd.Vector(-4, 4), b = rnd.Vector(-4, 4);
        // The two random points are unordered, so they are sorted axis by axis to give a valid
        // box.
        Y3DVector3 mins(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        Y3DVector3 maxs(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
        float lo = 1e30f, hi = -1e30f;
        // The bits of c choose the maximum on x, y and z: c = 5 takes max x, min y and max z.
        for (int c = 0; c < 8; c++) {
            Y3DVector3 p((c & 1) ? maxs.x : mins.x, (c & 2) ? maxs.y : mins.y,
                         (c & 4) ? maxs.z : mins.z);
            float d = VecDot(n, p);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // Uses the same uneven edge rule as the table: a lowest corner exactly on the plane counts
        // as in front, but a highest corner on it does not count as behind.
        int want = hi < plane.Dist ? -1 : lo >= plane.Dist ? 1 : 0;
        ASSERT_EQ(BoxOnPlaneSide(&plane, &mins, &maxs), want) << i;
    }
}

TEST(RayIntersectAABB, Table)
{
    // Points worth knowing in the rows: a start inside returns the start itself, fraction 0 and a
    // zero normal. A start 0.00005 outside a side is tolerated, 0.001 is not. The delta gives a
    // direction and a unit but no end: from x = -3 with delta 1 the face at -1 is reported at
    // fraction 2, so a caller wanting a segment must check for fraction <= 1.
    struct Case {
        Y3DVector3 start, delta;
        bool hit;
        Y3DVector3 point;
        float fraction;
        Y3DVector3 normal;
    } cases[] = {
        {{-2, 0, 0}, {4, 0, 0}, true, {-1, 0, 0}, 0.25f, {-1, 0, 0}},
        {{-2, 0, 0}, {-4, 0, 0}, false, {}, 0, {}},
        {{0, 0, 0}, {4, 0, 0}, true, {0, 0, 0}, 0, {0, 0, 0}},
        {{-2, 1.00005f, 0}, {4, 0, 0}, true, {-1, 1.00005f, 0}, 0.25f, {-1, 0, 0}},
        {{-2, 1.001f, 0}, {4, 0, 0}, false, {}, 0, {}},
        {{-3, 0, 0}, {1, 0, 0}, true, {-1, 0, 0}, 2, {-1, 0, 0}},
        {{0, 5, 0}, {0, -10, 0}, true, {0, 1, 0}, 0.4f, {0, 1, 0}},
        {{0.5f, 0.5f, -3}, {0, 0, 8}, true, {0.5f, 0.5f, -1}, 0.25f, {0, 0, -1}},
        // Diagonal: the later entry (y at 0.5) wins over x (0.25).
        {{-2, -3, 0}, {4, 4, 0}, true, {0, -1, 0}, 0.5f, {0, -1, 0}},
        // Outside on y without moving on y: no hit.
        {{-2, 3, 0}, {4, 0, 0}, false, {}, 0, {}},
        // Passes beside a corner.
        {{-3, 0, 0}, {4, 4, 0}, false, {}, 0, {}},
    };
    for (const Case& c : cases) {
        // Filled with a value no row expects, so an output the routine fails to write on a hit is
        // caught.
        Y3DVector3 point(9, 9, 9), normal(9, 9, 9);
        float fraction = 9;
        bool hit =
            RayIntersectAABB(c.start, c.delta, kUnitMins, kUnitMaxs, &point, &fraction, &normal);
        ASSERT_EQ(hit, c.hit) << c.start.x << " " << c.start.y << " " << c.start.z;
        if (!hit) continue;
        EXPECT_TRUE(VecNear(point, c.point, 1e-6f));
        EXPECT_FLOAT_EQ(fraction, c.fraction);
        // Zero tolerance, because the normal of an axis-aligned face has to be exact.
        EXPECT_TRUE(VecNear(normal, c.normal, 0));
    }
}

TEST(RayIntersectAABB, TwoAxisForm)
{
    const float mins[2] = {0, 0}, maxs[2] = {10, 10};
    float hit[2];
    // Forwards from outside, backwards from the end.
    const float s1[2] = {-5, 5}, d1[2] = {20, 0};
    // From x = -5 the ray reaches the near side at x = 0, with y unchanged at 5.
    ASSERT_TRUE(RayIntersectAABB2D(s1, d1, mins, maxs, hit));
    EXPECT_FLOAT_EQ(hit[0], 0);
    EXPECT_FLOAT_EQ(hit[1], 5);
    const float s2[2] = {15, 5}, d2[2] = {-20, 0};
    ASSERT_TRUE(RayIntersectAABB2D(s2, d2, mins, maxs, hit));
    EXPECT_FLOAT_EQ(hit[0], 10);
    // This start is already inside, so the start comes back as the hit point, as in the form with
    // three axes.
    const float s3[2] = {3, 4}, d3[2] = {1, 1};
    ASSERT_TRUE(RayIntersectAABB2D(s3, d3, mins, maxs, hit));
    EXPECT_FLOAT_EQ(hit[0], 3);
    EXPECT_FLOAT_EQ(hit[1], 4);
    // y starts at 20, above the maximum of 10, and grows from there, so the ray can't enter.
    const float s4[2] = {-5, 20}, d4[2] = {20, 1};
    EXPECT_FALSE(RayIntersectAABB2D(s4, d4, mins, maxs, hit));
}

TEST(RayIntersectOBB, UnrotatedBoxMatchesTheAxisAlignedTest)
{
    Y3DOBB box = MakeOBB(Y3DVector3(0, 0, 0), Mat4Identity(), Y3DVector3(1, 1, 1));
    // These starts are all outside the box and the deltas reach it, which is where the two
    // routines must agree.
    struct Case {
        Y3DVector3 start, delta;
    } cases[] = {
        {{-2, 0, 0}, {4, 0, 0}}, {{0, 5, 0}, {0, -10, 0}}, {{0.5f, 0.5f, -3}, {0, 0, 8}},
        {{-2, -3, 0}, {4, 4, 0}}, {{3, 0.2f, 0.1f}, {-4, 0, 0}},
    };
    for (const Case& c : cases) {
        Y3DVector3 p1, n1, p2, n2;
        float f1, f2;
        ASSERT_TRUE(RayIntersectAABB(c.start, c.delta, kUnitMins, kUnitMaxs, &p1, &f1, &n1));
        ASSERT_TRUE(RayIntersectOBB(c.start, c.delta, &box, &p2, &f2, &n2));
        EXPECT_TRUE(VecNear(p2, p1, 1e-6f));
        EXPECT_FLOAT_EQ(f2, f1);
        EXPECT_TRUE(VecNear(n2, n1, 0));
    }
    // From inside: where the segment leaves.
    Y3DVector3 p, n;
    float f;
    ASSERT_TRUE(RayIntersectOBB(Y3DVector3(0, 0, 0), Y3DVector3(4, 0, 0), &box, &p, &f, &n));
    EXPECT_TRUE(VecNear(p, Y3DVector3(1, 0, 0), 1e-6f));
    // The exit face x = 1 is a quarter of the way along a delta of 4, and its normal points
    // outwards. For the same input RayIntersectAABB would answer fraction 0.
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_TRUE(VecNear(n, Y3DVector3(1, 0, 0), 0));
    // Ending short of the box, pointing away, passing beside it.
    EXPECT_FALSE(RayIntersectOBB(Y3DVector3(-5, 0, 0), Y3DVector3(2, 0, 0), &box, &p, &f, &n));
    // The call just above ends at x = -3, short of the face at -1, and misses: unlike
    // RayIntersectAABB, this routine treats the delta as a segment with an end.
    EXPECT_FALSE(RayIntersectOBB(Y3DVector3(-2, 0, 0), Y3DVector3(-4, 0, 0), &box, &p, &f, &n));
    EXPECT_FALSE(RayIntersectOBB(Y3DVector3(-2, 1.5f, 0), Y3DVector3(4, 0, 0), &box, &p, &f, &n));
}

TEST(RayIntersectOBB, RotatedBoxMatchesItsLocalFrame)
{
    // In the box's own frame the oriented box is an axis-aligned one.
    RandomGeometry rnd(8);
    int hits = 0;
    for (int i = 0; i < 2000; i++) {
        Y3DMatrix4 rot = rnd.Rotation();
        Y3DVector3 half = rnd.Vector(0.2f, 3);
        Y3DOBB box = MakeOBB(rnd.Vector(-5, 5), rot, half);
        Y3DVector3 start = rnd.Vector(-10, 10);
        // Aiming near the centre gives enough hits; two unrelated random points would mostly miss.
        Y3DVector3 end = VecAdd(box.Center, rnd.Vector(-4, 4));
        Y3DVector3 delta = VecSub(end, start);
        // The dot products with the three axes give a vector's coordinates in the box's frame.
        auto local = [&](const Y3DVector3& v) {
            return Y3DVector3(VecDot(v, box.XAxis), VecDot(v, box.YAxis), VecDot(v, box.ZAxis));
        };
        // A position has to be moved to the box centre first, but the delta is a direction and is
        // only rotated.
        Y3DVector3 ls = local(VecSub(start, box.Center)), ld = local(delta);
        bool inside =
            std::fabs(ls.x) <= half.x && std::fabs(ls.y) <= half.y && std::fabs(ls.z) <= half.z;
        // For a start inside, the two routines answer differently by design, so it can't be
        // compared.
        if (inside) continue;
        // Runs the axis-aligned test on a box scaled by grow and adds the segment limit that test
        // lacks. The limit shifts with the size: grow 1.001 allows fractions up to 1.01, and 0.999
        // up to 0.99.
        auto localHit = [&](float grow, float* lf, Y3DVector3* ln) {
            Y3DVector3 h = VecScale(half, grow), lp;
            return RayIntersectAABB(ls, ld, VecNegate(h), h, &lp, lf, ln) &&
                   *lf <= 1 + (grow - 1) * 10;
        };
        Y3DVector3 ln, p, n;
        float lf, f;
        bool wide = localHit(1.001f, &lf, &ln);
        bool want = localHit(0.999f, &lf, &ln);
        if (wide != want) continue;  // grazes an edge or ends at the surface
        // Run again at true size because the two trial calls left the fraction and normal of
        // scaled boxes in lf and ln.
        want = localHit(1.0f, &lf, &ln);
        bool got = RayIntersectOBB(start, delta, &box, &p, &f, &n);
        ASSERT_EQ(got, want) << i;
        if (!got) continue;
        hits++;
        EXPECT_NEAR(f, lf, 1e-4f) << i;
        EXPECT_TRUE(VecNear(local(n), ln, 1e-5f)) << i;
        EXPECT_TRUE(VecNear(p, VecAdd(start, VecScale(delta, f)), 1e-4f));
    }
    // Many rounds are skipped above, so this makes sure that a fair number of hits were really
    // compared.
    EXPECT_GT(hits, 100);
}

// Boxes are given as centre and half size. They overlap when, on every axis, the centres are no
// further apart than the two half sizes added: 2 against 1 + 1 still touches, 2.001 does not.
TEST(AABBOverlap, TouchingCounts)
{
    const Y3DVector3 one(1, 1, 1);
    EXPECT_TRUE(AABBOverlap(Y3DVector3(0, 0, 0), one, Y3DVector3(2, 0, 0), one));
    EXPECT_FALSE(AABBOverlap(Y3DVector3(0, 0, 0), one, Y3DVector3(2.001f, 0, 0), one));
    EXPECT_FALSE(AABBOverlap(Y3DVector3(0, 0, 0), one, Y3DVector3(0, -2.5f, 0), one));
    EXPECT_FALSE(
        AABBOverlap(Y3DVector3(0, 0, 0), one, Y3DVector3(0, 0, 3), Y3DVector3(1, 1, 0.9f)));
    // On z the centres are 1.5 apart and the half sizes add up to 1 + 0.5, so this pair just
    // touches there, while x and y overlap by 0.1.
    EXPECT_TRUE(AABBOverlap(Y3DVector3(0, 0, 0), one, Y3DVector3(1, -1, 1.5f),
                            Y3DVector3(0.1f, 0.1f, 0.5f)));
}
