/*
 * Checks the conversion of oriented boxes into sets of planes and the sweep of an axis-aligned box
 * against them. A box becomes a brush, the trace info is set up from start, half sizes and
 * movement, and the trace then writes the fraction travelled and the plane hit. Expected results
 * come from hand-worked tables and from a slow reference that pushes each plane out by the moving
 * box and measures how far in front of the brush its centre lies. Random trials near a decision
 * boundary are left unjudged, and counters make sure that enough of the others were checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "render/Y3DBoundingVolume.h"
#include "render/Y3DBoxSweep.h"
#include "render/tests/TestUtil.h"

namespace {

// The gap, measured along the plane normal, at which a sweep stops in front of a surface. The
// expected fractions depend on it, so it must agree with the gap the trace uses.
const float kPad = 1.0f / 32.0f;

// The first three rows of rot become the box axes, so rot must be a pure rotation for them to stay
// orthonormal. The derived extent vectors are completed last, from the axes and half sizes.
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

// The half sizes are 1, so the cube runs from -1 to 1 on each axis. The brush is returned by
// value, which relies on PlanePtrs pointing at the planes of the object the caller receives.
Y3DObbBrush UnitCubeBrush()
{
    Y3DObbBrush brush;
    Y3DOBB cube = MakeOBB(Y3DVector3(0, 0, 0), Mat4Identity(), Y3DVector3(1, 1, 1));
    OBBToBrush(&cube, &brush);
    return brush;
}

// How far a box centred at c lies in front of the brush, each plane pushed out by the box's
// support along its normal: <= 0 inside.
float Outside(const Y3DObbBrush& brush, const Y3DVector3& c, const Y3DVector3& ext)
{
    // Being inside means being behind every plane, so the largest value decides. For the unit
    // cube, a box with half size 0.5 centred at (-3, 0, 0) is 3 - (1 + 0.5) = 1.5 in front of the
    // -X plane, and that is the result.
    float worst = -1e30f;
    for (int i = 0; i < brush.Count; i++) {
        const Y3DPlane& p = brush.Planes[i];
        float push = std::fabs(p.Normal.x) * ext.x + std::fabs(p.Normal.y) * ext.y +
                     std::fabs(p.Normal.z) * ext.z;
        worst = std::max(worst, VecDot(p.Normal, c) - (p.Dist + push));
    }
    return worst;
}

bool Trace(const Y3DObbBrush& brush, const Y3DVector3& from, const Y3DVector3& to,
           const Y3DVector3& ext, Y3DAABBTraceInfo* info)
{
    // The movement is passed as a whole vector with length 1, so a fraction of 1 means arrival at
    // the end point.
    AABBTraceSetup(info, from, ext, VecSub(to, from), 1);
    return AABBTraceBrush(info, brush.PlanePtrs, brush.Count);
}

}  // namespace

TEST(OBBToBrush, AxisAlignedBoxHasSixFaces)
{
    Y3DObbBrush brush = UnitCubeBrush();
    ASSERT_EQ(brush.Count, 6);
    // Planes come in pairs, plus before minus, in the order X, Y, Z. Later tests rely on plane 0
    // being +X.
    const Y3DVector3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                   {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(VecNear(brush.Planes[i].Normal, normals[i], 0)) << i;
        EXPECT_EQ(brush.Planes[i].Dist, 1.0f) << i;
        EXPECT_EQ(brush.Planes[i].SignBits, VecSignBits(normals[i])) << i;
        EXPECT_EQ(brush.PlanePtrs[i], &brush.Planes[i]);
    }
    // Off-centre: the -A face lies a full size behind the +A face.
    Y3DOBB box = MakeOBB(Y3DVector3(10, 20, 30), Mat4Identity(), Y3DVector3(1, 2, 3));
    OBBToBrush(&box, &brush);
    EXPECT_EQ(brush.Planes[0].Dist, 11.0f);
    // For the -X face the normal is (-1, 0, 0), so the distance is -10 + 1 = -9. Likewise -Y gives
    // -20 + 2 = -18 and -Z gives -30 + 3 = -27.
    EXPECT_EQ(brush.Planes[1].Dist, -9.0f);
    EXPECT_EQ(brush.Planes[3].Dist, -18.0f);
    EXPECT_EQ(brush.Planes[5].Dist, -27.0f);
}

TEST(OBBToBrush, TurnedBoxGetsBevelsThatTouchIt)
{
    RandomGeometry rnd(17);
    for (int trial = 0; trial < 100; trial++) {
        // The first trial turns by 45 degrees about Y, which leaves the Y axis in place. With the
        // next one it covers boxes that still share one axis with the world, which random
        // rotations would hardly produce.
        Y3DMatrix4 rot = trial == 0 ? Mat4RotationY(0.7853982f) : rnd.Rotation();
        if (trial == 1) rot = Mat4RotationX(0.3f);  // X axis still (1, 0, 0): the Y axis decides
        Y3DOBB box = MakeOBB(rnd.Vector(-5, 5), rot, rnd.Vector(0.2f, 4));
        Y3DObbBrush brush;
        OBBToBrush(&box, &brush);
        // A turned box has 26 planes, its six faces first. Stops on failure, since the loop below
        // reads all 26.
        ASSERT_EQ(brush.Count, 26) << trial;
        const Y3DVector3 faces[6] = {box.XAxis, VecNegate(box.XAxis), box.YAxis,
                                     VecNegate(box.YAxis), box.ZAxis, VecNegate(box.ZAxis)};
        Y3DVector3 corners[8];
        GetOBBVertices(corners, nullptr, &box, true);
        for (int i = 0; i < 26; i++) {
            const Y3DPlane& p = brush.Planes[i];
            if (i < 6) {
                EXPECT_TRUE(VecNear(p.Normal, faces[i], 1e-6f)) << trial << " " << i;
            }
            EXPECT_NEAR(VecMagnitude(p.Normal), 1, 1e-5f);
            EXPECT_EQ(p.SignBits, VecSignBits(p.Normal));
            EXPECT_EQ(brush.PlanePtrs[i], &brush.Planes[i]);
            // Every corner lies behind or on the plane, and the plane touches the box.
            float most = -1e30f;
            // The farthest corner along the normal must land on the plane: a larger value would
            // mean that the plane cuts into the box, a smaller one that it stands off it.
            for (const Y3DVector3& c : corners) most = std::max(most, VecDot(p.Normal, c));
            EXPECT_NEAR(most, p.Dist, 2e-4f) << trial << " plane " << i;
        }
    }
}

TEST(AABBTraceSetup, SweptBoxAndMoving)
{
    Y3DAABBTraceInfo info;
    const Y3DVector3 ext(0.075f, 0.075f, 0.075f);
    AABBTraceSetup(&info, Y3DVector3(0, 0, 0), ext, Y3DVector3(10, 0, 0), 1);
    EXPECT_TRUE(VecNear(info.End, Y3DVector3(10, 0, 0), 0));
    EXPECT_TRUE(VecNear(info.Delta, Y3DVector3(10, 0, 0), 0));
    // The swept box covers start and end, grown by the half sizes and a further 0.5 on each side:
    // 0 - 0.075 - 0.5 = -0.575, and 10 + 0.575 at the far end.
    EXPECT_TRUE(VecNear(info.SweptMins, Y3DVector3(-0.575f, -0.575f, -0.575f), 1e-6f));
    EXPECT_TRUE(VecNear(info.SweptMaxs, Y3DVector3(10.575f, 0.575f, 0.575f), 1e-6f));
    EXPECT_TRUE(VecNear(info.SweptCenter, Y3DVector3(5, 0, 0), 1e-6f));
    EXPECT_TRUE(VecNear(info.SweptExtents, Y3DVector3(5.575f, 0.575f, 0.575f), 1e-6f));
    EXPECT_EQ(info.Moving, 1);
    EXPECT_EQ(info.Length, 1.0f);
    EXPECT_EQ(info.Fraction, 1.0f);

    // With length 0 the box counts as resting, even though the direction is not zero.
    AABBTraceSetup(&info, Y3DVector3(1, 2, 3), ext, Y3DVector3(-1, 0, 0), 0);
    EXPECT_EQ(info.Moving, 0);
    // The movement is direction times length: -0.5 * 4 = -2 takes y from 2 to 0, and the swept
    // minimum follows to -0.575.
    AABBTraceSetup(&info, Y3DVector3(1, 2, 3), ext, Y3DVector3(0, -0.5f, 0), 4);
    EXPECT_EQ(info.Moving, 1);
    EXPECT_TRUE(VecNear(info.End, Y3DVector3(1, 0, 3), 0));
    EXPECT_TRUE(VecNear(info.SweptMins, Y3DVector3(0.425f, -0.575f, 2.425f), 1e-6f));
}

TEST(AABBTraceBrush, UnitCubeTable)
{
    const Y3DObbBrush cube = UnitCubeBrush();
    // This pushes the cube's faces out from 1 to 1.5. In the first case the box travels 1.5 of 6
    // units to reach the face and stops kPad earlier.
    const Y3DVector3 half(0.5f, 0.5f, 0.5f);
    // Two rules stand out in the table. A moving box that starts inside is not stopped, while a
    // resting one that overlaps is a hit at fraction 0 with the first plane. From -1.52 the gap is
    // 0.02, less than kPad, so the fraction would come out below 0 and is held at 0.
    struct Case {
        Y3DVector3 from, to;
        bool hit;
        float fraction;
        Y3DVector3 normal;
    } cases[] = {
        {{-3, 0, 0}, {3, 0, 0}, true, (1.5f - kPad) / 6, {-1, 0, 0}},
        {{3, 0.2f, 0.3f}, {-3, 0.2f, 0.3f}, true, (1.5f - kPad) / 6, {1, 0, 0}},
        {{0, 5, 0}, {0, -5, 0}, true, (3.5f - kPad) / 10, {0, 1, 0}},
        {{-3, 0, 0}, {-3, 5, 0}, false, 1, {}},                               // parallel, outside
        {{-3, 0, 0}, {-2, 0, 0}, false, 1, {}},                               // stops short
        {{0, 0, 0}, {3, 0, 0}, false, 1, {}},                                 // starts inside
        {{3, 0, 0}, {5, 0, 0}, false, 1, {}},                                 // moves away
        {{-3, 0, 0}, {-1.5f, 0, 0}, true, (1.5f - kPad) / 1.5f, {-1, 0, 0}},  // ends touching
        {{-1.52f, 0, 0}, {3, 0, 0}, true, 0, {-1, 0, 0}},  // starts within the padding
        {{-3, 1.6f, 0}, {3, 1.6f, 0}, false, 1, {}},       // passes above
        // Diagonal: -X and -Y are entered together; the earlier plane wins.
        {{-3, -3, 0}, {3, 3, 0}, true, (1.5f - kPad) / 6, {-1, 0, 0}},
        {{1.2f, 0, 0}, {1.2f, 0, 0}, true, 0, {1, 0, 0}},  // resting, overlapping: the first plane
        {{1.6f, 0, 0}, {1.6f, 0, 0}, false, 1, {}},
        {{0, 0, 0}, {0, 0, 0}, true, 0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Y3DAABBTraceInfo info;
        bool hit = Trace(cube, c.from, c.to, half, &info);
        ASSERT_EQ(hit, c.hit) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        EXPECT_NEAR(info.Fraction, c.fraction, 1e-6f) << c.from.x << " -> " << c.to.x;
        // The normal is compared for hits only; the misses in the table leave it empty.
        if (hit) {
            EXPECT_TRUE(VecNear(info.HitPlane.Normal, c.normal, 0)) << c.from.x << " -> " << c.to.x;
        }
    }
    Y3DAABBTraceInfo info;
    EXPECT_TRUE(Trace(cube, Y3DVector3(-3, 0, 0), Y3DVector3(3, 0, 0), half, &info));
    // The first case again as a plain number, 1.46875 / 6, so that this check does not go through
    // kPad.
    EXPECT_NEAR(info.Fraction, 0.2448f, 1e-4f);
}

TEST(AABBTraceBrush, EveryCallStartsAfreshAndNoPlanesChangeNothing)
{
    const Y3DObbBrush cube = UnitCubeBrush();
    Y3DAABBTraceInfo info;
    ASSERT_TRUE(Trace(cube, Y3DVector3(-3, 0, 0), Y3DVector3(3, 0, 0), Y3DVector3(0.5f, 0.5f, 0.5f),
                      &info));
    Y3DAABBTraceInfo before = info;
    // With no planes the call returns false but leaves the earlier hit in info, so a caller must
    // go by the return value and not by the fraction.
    EXPECT_FALSE(AABBTraceBrush(&info, cube.PlanePtrs, 0));
    EXPECT_EQ(std::memcmp(&before, &info, sizeof(info)), 0);
    // A further brush that is missed leaves the fraction at 1, not at the earlier hit.
    Y3DObbBrush far;
    Y3DOBB box = MakeOBB(Y3DVector3(0, 50, 0), Mat4Identity(), Y3DVector3(1, 1, 1));
    OBBToBrush(&box, &far);
    // Runs on the same info without a new setup, so the trace itself has to put the fraction back
    // to 1. The sweep passes along y = 0, far below this box.
    EXPECT_FALSE(AABBTraceBrush(&info, far.PlanePtrs, far.Count));
    EXPECT_EQ(info.Fraction, 1.0f);
}

TEST(Y3DObbBrush, CopiesPointAtTheirOwnPlanes)
{
    // Kept on the heap so that it can be destroyed while its copies live on.
    auto source = std::make_unique<Y3DObbBrush>();
    Y3DOBB box = MakeOBB(Y3DVector3(0, 0, 0), Mat4RotationY(0.5f), Y3DVector3(1, 1, 1));
    OBBToBrush(&box, source.get());
    Y3DObbBrush copy(*source);
    Y3DObbBrush assigned;
    assigned = *source;
    std::vector<Y3DObbBrush> grown;
    // No space is reserved, so the vector moves its elements as it grows, and PlanePtrs must be
    // aimed anew each time.
    for (int i = 0; i < 20; i++) grown.push_back(*source);
    source.reset();  // the copies must not reach into it

    for (const Y3DObbBrush* b : {&copy, &assigned, &grown.front(), &grown.back()}) {
        ASSERT_EQ(b->Count, 26);
        // Checked before tracing, so that the trace does not follow pointers into the destroyed
        // source.
        for (int i = 0; i < 26; i++) ASSERT_EQ(b->PlanePtrs[i], &b->Planes[i]);
        Y3DAABBTraceInfo info;
        EXPECT_TRUE(Trace(*b, Y3DVector3(-5, 0, 0), Y3DVector3(5, 0, 0),
                          Y3DVector3(0.1f, 0.1f, 0.1f), &info));
    }
    Y3DObbBrush& same = copy;
    // Assigning a brush to itself must also leave the pointers on its own planes.
    copy = same;
    EXPECT_EQ(copy.PlanePtrs[25], &copy.Planes[25]);
}

TEST(AABBTraceBrush, AgreesWithASteppedSearch)
{
    RandomGeometry rnd(2024);
    const int kSteps = 2000;
    int hits = 0, misses = 0, insides = 0;
    for (int trial = 0; trial < 1000; trial++) {
        // Every fifth box is aligned and has 6 planes instead of 26, so both kinds of brush are
        // searched.
        Y3DMatrix4 rot = (trial % 5 == 0) ? Mat4Identity() : rnd.Rotation();
        Y3DOBB box = MakeOBB(rnd.Vector(-3, 3), rot, rnd.Vector(0.3f, 3));
        Y3DObbBrush brush;
        OBBToBrush(&box, &brush);
        Y3DVector3 ext = rnd.Vector(0.05f, 1.5f);
        Y3DVector3 from = rnd.Vector(-10, 10);
        // Odd trials aim close to the box. Purely random end points would miss much more often.
        Y3DVector3 to = (trial % 2) ? VecAdd(box.Center, rnd.Vector(-3, 3)) : rnd.Vector(-10, 10);
        // A movement with no y part runs parallel to planes facing up or down, where the trace
        // cannot divide by the approach speed. The line below goes further and leaves movement
        // along x only.
        if (trial % 7 == 0) to.y = from.y;  // moves level
        if (trial % 11 == 0) to = VecAdd(from, Y3DVector3(rnd.Uniform(-12, 12), 0, 0));
        Y3DVector3 delta = VecSub(to, from);

        Y3DAABBTraceInfo info;
        bool hit = Trace(brush, from, to, ext, &info);

        float start = Outside(brush, from, ext);
        if (std::fabs(start) < 1e-3f) continue;  // on the surface: either answer
        if (start < 0) {
            insides++;
            EXPECT_FALSE(hit) << trial;  // not stopped by a brush it starts in
            continue;
        }
        // Steps along the path to find the first sample inside and the smallest distance seen; -1
        // means that no sample was inside.
        int first = -1;
        float deepest = 1e30f;
        for (int k = 0; k <= kSteps; k++) {
            float d = Outside(brush, VecAdd(from, VecScale(delta, (float)k / kSteps)), ext);
            if (d <= 0 && first < 0) first = k;
            deepest = std::min(deepest, d);
        }
        // Plane normals have unit length, so the distance changes by no more than the length of a
        // step between samples. For a path of 20 units that is 0.01. The extra 1e-3 covers
        // rounding.
        const float slack = VecMagnitude(delta) / kSteps + 1e-3f;
        // Paths whose deepest point lies between this limit and the one for misses only graze the
        // padding. The samples cannot settle those, so nothing is asserted about them.
        if (deepest < -(kPad + slack)) {
            // Goes well inside: stopped before the first step inside, just short of the surface.
            ASSERT_TRUE(hit) << trial;
            hits++;
            EXPECT_LE(info.Fraction, (float)first / kSteps + 1e-4f) << trial;
            // At the reported fraction the box must stand between touching the surface and kPad in
            // front of it.
            float at = Outside(brush, VecAdd(from, VecScale(delta, info.Fraction)), ext);
            EXPECT_GE(at, -1e-3f) << trial;
            EXPECT_LE(at, kPad + 1e-3f) << trial;
            bool known = false;
            for (int i = 0; i < brush.Count; i++) {
                // The hit plane must be an exact copy of one of the brush's planes, with its
                // distance not pushed out by the box.
                known |= std::memcmp(&brush.Planes[i], &info.HitPlane, sizeof(Y3DPlane)) == 0;
            }
            EXPECT_TRUE(known) << trial;
        } else if (deepest > kPad + slack) {
            // Never comes within the padding: missed.
            EXPECT_FALSE(hit) << trial;
            EXPECT_EQ(info.Fraction, 1.0f);
            misses++;
        }
    }
    // Skipped and grazing trials check nothing, so these totals keep the test from passing on too
    // few decided cases.
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 200);
    EXPECT_GT(insides, 10);
}

TEST(AABBTraceBrush, RestingBoxesAgreeWithTheOverlapOfPushedPlanes)
{
    RandomGeometry rnd(77);
    int overlaps = 0;
    for (int trial = 0; trial < 2000; trial++) {
        Y3DOBB box = MakeOBB(rnd.Vector(-2, 2), rnd.Rotation(), rnd.Vector(0.3f, 2));
        Y3DObbBrush brush;
        OBBToBrush(&box, &brush);
        Y3DVector3 ext = rnd.Vector(0.05f, 1), at = rnd.Vector(-4, 4);
        float d = Outside(brush, at, ext);
        if (std::fabs(d) < 1e-4f) continue;
        Y3DAABBTraceInfo info;
        // Start and end are the same, so there is no entry to find and only the overlap counts.
        bool hit = Trace(brush, at, at, ext, &info);
        ASSERT_EQ(hit, d < 0) << trial;
        if (!hit) continue;
        overlaps++;
        EXPECT_EQ(info.Fraction, 0.0f);
        // Plane 0 is reported whichever face is nearest, so for a resting box the hit plane does
        // not tell which way leads out.
        EXPECT_EQ(std::memcmp(&info.HitPlane, &brush.Planes[0], sizeof(Y3DPlane)), 0);
    }
    EXPECT_GT(overlaps, 100);
}
