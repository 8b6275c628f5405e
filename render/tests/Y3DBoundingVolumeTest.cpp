/*
 * Checks the fitting, merging and growing of oriented and axis-aligned boxes, and the covariance
 * and eigenvector steps used in fitting. Inputs are either small shapes whose answers can be
 * worked out on paper, often compared with a tolerance of 0, or random ones judged by properties
 * the result must have. The oriented tests follow vertices through covariance and eigenvectors to
 * axes, centre and half sizes. The axis-aligned ones grow a pair of bounds in place and complete
 * centre and extents afterwards. Each test builds its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/Y3DBoundingVolume.h"
#include "render/tests/TestUtil.h"

namespace {

Y3DVertex At(float x, float y, float z)
{
    // Zeroed first, so the fields not set below hold a known value.
    Y3DVertex v = {};
    v.x = x, v.y = y, v.z = z;
    v.nx = 100, v.u = 100;  // only the position may be read
    return v;
}

std::vector<Y3DVertex> BoxCorners(const Y3DVector3& lo, const Y3DVector3& hi)
{
    std::vector<Y3DVertex> v;
    // Bit 0 of c picks x, bit 1 picks y and bit 2 picks z, so c = 5 gives (hi.x, lo.y, hi.z) and
    // the eight values give each corner once.
    for (int c = 0; c < 8; c++) {
        v.push_back(At((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z));
    }
    return v;
}

// Coordinates of p in the box's frame, relative to its centre.
Y3DVector3 InBox(const Y3DOBB& box, const Y3DVector3& p)
{
    // The dot products are coordinates only while the axes are unit length and perpendicular, so
    // check the box with ExpectOrthonormal before relying on this.
    Y3DVector3 d = VecSub(p, box.Center);
    return Y3DVector3(VecDot(d, box.XAxis), VecDot(d, box.YAxis), VecDot(d, box.ZAxis));
}

void ExpectOrthonormal(const Y3DOBB& box)
{
    // EXPECT rather than ASSERT: a bad axis is reported and the remaining pairs are still checked.
    EXPECT_NEAR(VecMagnitude(box.XAxis), 1, 1e-5f);
    EXPECT_NEAR(VecMagnitude(box.YAxis), 1, 1e-5f);
    EXPECT_NEAR(VecMagnitude(box.ZAxis), 1, 1e-5f);
    EXPECT_NEAR(VecDot(box.XAxis, box.YAxis), 0, 1e-5f);
    EXPECT_NEAR(VecDot(box.XAxis, box.ZAxis), 0, 1e-5f);
    EXPECT_NEAR(VecDot(box.YAxis, box.ZAxis), 0, 1e-5f);
}

}  // namespace

TEST(BuildOBB, AxisAlignedCornersNeedNoRotation)
{
    std::vector<Y3DVertex> v = BoxCorners(Y3DVector3(-1, -2, -3), Y3DVector3(1, 2, 3));
    Y3DMatrix3 cov;
    ComputeCovariance(&cov, v.data(), 8);
    // The mean is 0 and each x is +1 or -1, so the squares sum to 8. The expected 1 is 8 / 8: the
    // sum is divided by the count, not by the count less one. In the same way y gives 4 and z
    // gives 9.
    EXPECT_FLOAT_EQ(cov._11, 1);
    EXPECT_FLOAT_EQ(cov._22, 4);
    EXPECT_FLOAT_EQ(cov._33, 9);
    // For each pair of axes four corners give a positive product and four an equal negative one.
    // They cancel exactly, so no tolerance is needed.
    EXPECT_EQ(cov._12, 0);
    EXPECT_EQ(cov._13, 0);
    EXPECT_EQ(cov._23, 0);

    Y3DOBB box;
    BuildOBB(&box, v.data(), 8);
    EXPECT_TRUE(VecNear(box.Center, Y3DVector3(0, 0, 0), 0));
    EXPECT_TRUE(VecNear(box.XAxis, Y3DVector3(1, 0, 0), 0));
    EXPECT_TRUE(VecNear(box.YAxis, Y3DVector3(0, 1, 0), 0));
    EXPECT_TRUE(VecNear(box.ZAxis, Y3DVector3(0, 0, 1), 0));
    EXPECT_TRUE(VecNear(box.Extents, Y3DVector3(1, 2, 3), 0));
    // ExtX, ExtY and ExtZ are the axes scaled by the half sizes, which makes them vectors from the
    // centre to the middle of a face.
    EXPECT_TRUE(VecNear(box.ExtX, Y3DVector3(1, 0, 0), 0));
    EXPECT_TRUE(VecNear(box.ExtY, Y3DVector3(0, 2, 0), 0));
    EXPECT_TRUE(VecNear(box.ExtZ, Y3DVector3(0, 0, 3), 0));
}

TEST(BuildOBB, DegenerateCounts)
{
    Y3DVertex one = At(4, -5, 6);
    Y3DOBB box;
    // A single point has no spread and so no preferred direction: the axes must come out as the
    // unit axes and the box must have no size.
    BuildOBB(&box, &one, 1);
    EXPECT_TRUE(VecNear(box.Center, Y3DVector3(4, -5, 6), 1e-6f));
    EXPECT_TRUE(VecNear(box.XAxis, Y3DVector3(1, 0, 0), 0));
    EXPECT_TRUE(VecNear(box.ZAxis, Y3DVector3(0, 0, 1), 0));
    EXPECT_TRUE(VecNear(box.Extents, Y3DVector3(0, 0, 0), 0));

    // Filled with junk first, so that a field BuildOBB leaves unwritten for an empty cloud shows
    // up in the comparison with zero.
    std::memset(&box, 0x7f, sizeof(box));
    BuildOBB(&box, nullptr, 0);
    const Y3DOBB zero = {};
    EXPECT_EQ(std::memcmp(&box, &zero, sizeof(box)), 0);

    Y3DMatrix3 axes;
    // The two functions treat an empty cloud differently: the axes alone come back as the
    // identity, while BuildOBB clears the whole box, axes included.
    ComputeOBBAxes(&axes, nullptr, 0);
    EXPECT_EQ(axes._11, 1);
    EXPECT_EQ(axes._22, 1);
    EXPECT_EQ(axes._12, 0);
}

TEST(BuildOBB, ContainsEveryPointOfRandomClouds)
{
    RandomGeometry rnd(42);
    for (int trial = 0; trial < 200; trial++) {
        // A stretched, turned and moved cloud, sometimes flat, sometimes a few points only.
        Y3DMatrix4 rot = rnd.Rotation();
        Y3DVector3 scale = rnd.Vector(0.1f, 20);
        // Flattened before the rotation, so the cloud lies in a tilted plane and has no thickness
        // along one direction of its own.
        if (trial % 10 == 0) scale.z = 0;
        Y3DVector3 offset = rnd.Vector(-100, 100);
        int n = (trial % 7 == 0) ? rnd.Int(2, 4) : rnd.Int(5, 300);
        std::vector<Y3DVertex> v;
        for (int i = 0; i < n; i++) {
            Y3DVector3 p(rnd.Uniform(-1, 1) * scale.x, rnd.Uniform(-1, 1) * scale.y,
                         rnd.Uniform(-1, 1) * scale.z);
            // The order matters: the stretch acts along the cloud's own axes, the rotation then
            // tilts them, and the offset comes last so that it moves the cloud without being
            // turned itself.
            p = VecAdd(VecMulMatrix(p, rot), offset);
            v.push_back(At(p.x, p.y, p.z));
        }
        Y3DOBB box;
        BuildOBB(&box, v.data(), n);
        // InBox below depends on these axes being orthonormal.
        ExpectOrthonormal(box);
        EXPECT_TRUE(VecNear(box.ExtX, VecScale(box.XAxis, box.Extents.x), 1e-5f));
        EXPECT_TRUE(VecNear(box.ExtZ, VecScale(box.ZAxis, box.Extents.z), 1e-5f));
        // Coordinates can lie around 100, where neighbouring floats are about 7.6e-6 apart, and
        // errors add up over several products. This is therefore wider than the tolerance for the
        // axes.
        const float tol = 1e-3f;
        float reach[3] = {0, 0, 0};
        for (const Y3DVertex& p : v) {
            Y3DVector3 l = InBox(box, Y3DVector3(p.x, p.y, p.z));
            ASSERT_LE(std::fabs(l.x), box.Extents.x + tol) << trial;
            ASSERT_LE(std::fabs(l.y), box.Extents.y + tol) << trial;
            ASSERT_LE(std::fabs(l.z), box.Extents.z + tol) << trial;
            reach[0] = std::max(reach[0], std::fabs(l.x) - box.Extents.x);
            reach[1] = std::max(reach[1], std::fabs(l.y) - box.Extents.y);
            reach[2] = std::max(reach[2], std::fabs(l.z) - box.Extents.z);
        }
        // Tight: some point touches each pair of faces.
        for (float r : reach) EXPECT_NEAR(r, 0, tol) << trial;
    }
}

TEST(BuildOBB, FollowsTheCloudsPrincipalAxis)
{
    // Points along (1, 1, 0): one row is that direction, with the largest eigenvalue beside it.
    std::vector<Y3DVertex> v;
    // Eleven points with mean 0. The squares of i sum to 110, so xx, xy and yy of the covariance
    // are each 110 / 11 = 10. That matrix has the eigenvalue 20 along (1, 1, 0) and 0 across it.
    for (int i = -5; i <= 5; i++) v.push_back(At(i * 1.0f, i * 1.0f, 0));
    Y3DMatrix3 cov, vectors;
    Y3DVector3 values;
    ComputeCovariance(&cov, v.data(), (int)v.size());
    SolveEigenSymmetric(&vectors, &values, cov);
    Y3DMatrix3 axes;
    ComputeOBBAxes(&axes, v.data(), (int)v.size());
    // Compared bit for bit: the axes must be the eigenvectors as solved, in the same rows and with
    // the same signs.
    EXPECT_EQ(std::memcmp(&axes, &vectors, sizeof(axes)), 0);
    const float vals[3] = {values.x, values.y, values.z};
    // The eigenvalues need not be sorted, so the row is looked up. The same index then serves the
    // values, the axis rows and the extents.
    int big = (int)(std::max_element(vals, vals + 3) - vals);
    Y3DVector3 row(axes.m[big][0], axes.m[big][1], axes.m[big][2]);
    // An eigenvector may point either way, hence the absolute value.
    EXPECT_NEAR(std::fabs(VecDot(row, VecNormalize(Y3DVector3(1, 1, 0)))), 1, 1e-5f);
    EXPECT_NEAR(vals[big], 20, 1e-4f);

    Y3DOBB box;
    BuildOBB(&box, v.data(), (int)v.size());
    EXPECT_TRUE(VecNear(box.Center, Y3DVector3(0, 0, 0), 1e-5f));
    const float ext[3] = {box.Extents.x, box.Extents.y, box.Extents.z};
    // The farthest points are (5, 5, 0) and its opposite, each 5 * sqrt(2), about 7.07, from the
    // centre. Reading ext with big also requires BuildOBB to keep the axis order of
    // ComputeOBBAxes.
    EXPECT_NEAR(ext[big], 5 * std::sqrt(2.0f), 1e-4f);
}

TEST(SolveEigenSymmetric, RandomSymmetricMatrices)
{
    RandomGeometry rnd(9);
    for (int trial = 0; trial < 300; trial++) {
        Y3DMatrix3 a;
        for (int i = 0; i < 3; i++) {
            // Only the upper triangle is drawn, and each value is mirrored, since the solver is
            // meant for symmetric input.
            for (int j = i; j < 3; j++) a.m[i][j] = a.m[j][i] = rnd.Uniform(-10, 10);
        }
        Y3DMatrix3 vec;
        Y3DVector3 val;
        SolveEigenSymmetric(&vec, &val, a);
        const float lambda[3] = {val.x, val.y, val.z};
        for (int k = 0; k < 3; k++) {
            Y3DVector3 v(vec.m[k][0], vec.m[k][1], vec.m[k][2]);
            EXPECT_NEAR(VecMagnitude(v), 1, 1e-5f);
            for (int i = 0; i < 3; i++) {
                // Row k of vec must belong to component k of val: multiplying the matrix by the
                // vector has to give the vector scaled by its eigenvalue. This is checked one
                // component at a time.
                float av = a.m[i][0] * v.x + a.m[i][1] * v.y + a.m[i][2] * v.z;
                EXPECT_NEAR(av, lambda[k] * (i == 0 ? v.x : i == 1 ? v.y : v.z), 1e-3f) << trial;
            }
        }
    }
}

TEST(MergeOBB, EqualBoxesGiveTheSameBox)
{
    RandomGeometry rnd(4);
    for (int trial = 0; trial < 50; trial++) {
        Y3DMatrix4 rot = rnd.Rotation();
        Y3DOBB a;
        a.Center = rnd.Vector(-10, 10);
        a.XAxis = Y3DVector3(rot._11, rot._12, rot._13);
        a.YAxis = Y3DVector3(rot._21, rot._22, rot._23);
        a.ZAxis = Y3DVector3(rot._31, rot._32, rot._33);
        // x takes 1 to 3, y is 2.5 and z takes 4 to 8, so no two are ever equal; trial 7 gives 2,
        // 2.5 and 6. Equal sizes would leave the directions of a fitted box open, and the axis
        // matching below could not hold it to them.
        a.Extents = Y3DVector3(1 + trial % 3, 2.5f, 4 + trial % 5);  // distinct sizes
        // Comes after the axes and half sizes are set, because the box is all it has to work from.
        OBBCompleteExtents(&a);
        Y3DOBB m;
        MergeOBB(&m, &a, &a);
        EXPECT_TRUE(VecNear(m.Center, a.Center, 1e-4f));
        // Each axis of the merge is an axis of the box, of the same half size.
        const Y3DVector3 mine[3] = {m.XAxis, m.YAxis, m.ZAxis};
        const float mext[3] = {m.Extents.x, m.Extents.y, m.Extents.z};
        const Y3DVector3 theirs[3] = {a.XAxis, a.YAxis, a.ZAxis};
        const float aext[3] = {a.Extents.x, a.Extents.y, a.Extents.z};
        for (int i = 0; i < 3; i++) {
            int match = -1;
            for (int j = 0; j < 3; j++) {
                // A dot product near 1 or -1 means the axes are parallel or opposite, so a merge
                // may reorder or flip them. The tolerance allows an angle of roughly 0.8 degrees.
                if (std::fabs(std::fabs(VecDot(mine[i], theirs[j])) - 1) < 1e-4f) match = j;
            }
            // Has to stop the test on failure, or aext would be read at index -1 below.
            ASSERT_GE(match, 0) << trial;
            EXPECT_NEAR(mext[i], aext[match], 1e-4f) << trial;
        }
    }
}

TEST(BuildAABB, BoundsAndGrowth)
{
    Y3DVertex v[2] = {At(1, 5, -2), At(-3, 0, 4)};
    Y3DAABB box;
    BuildAABB(&box, v, 2);
    EXPECT_TRUE(VecNear(box.Mins, Y3DVector3(-3, 0, -2), 0));
    EXPECT_TRUE(VecNear(box.Maxs, Y3DVector3(1, 5, 4), 0));
    // Centre is half the sum of the bounds and extents half their difference: in x, (-3 + 1) / 2 =
    // -1 and (1 + 3) / 2 = 2. These values are exact in binary, hence the tolerance of 0.
    EXPECT_TRUE(VecNear(box.Center, Y3DVector3(-1, 2.5f, 1), 0));
    EXPECT_TRUE(VecNear(box.Extents, Y3DVector3(2, 2.5f, 3), 0));
    std::memset(&box, 0x7f, sizeof(box));
    BuildAABB(&box, v, 0);
    EXPECT_TRUE(VecNear(box.Maxs, Y3DVector3(0, 0, 0), 0));

    Y3DVector3 mins, maxs;
    AABBResetBounds(&mins, &maxs);
    // The reset bounds are inside out, with mins above maxs, so the first point added replaces
    // both.
    EXPECT_EQ(mins.x, 999999.0f);
    EXPECT_EQ(maxs.z, -999999.0f);
    AABBAddPoint(&mins, &maxs, Y3DVector3(7, -8, 9));
    EXPECT_TRUE(VecNear(mins, Y3DVector3(7, -8, 9), 0));
    EXPECT_TRUE(VecNear(maxs, Y3DVector3(7, -8, 9), 0));

    Y3DAABB other = {};
    other.Mins = Y3DVector3(0, -10, 0);
    other.Maxs = Y3DVector3(8, 0, 1);
    // Only Mins and Maxs of the other box are filled in, so the merge must not depend on its
    // centre or extents. In z the old maximum 9 outlasts the other's 1.
    AABBMergeBounds(&mins, &maxs, &other);
    EXPECT_TRUE(VecNear(mins, Y3DVector3(0, -10, 0), 0));
    EXPECT_TRUE(VecNear(maxs, Y3DVector3(8, 0, 9), 0));

    Y3DAABB done = {};
    done.Mins = mins, done.Maxs = maxs;
    // The return value is the address of the box's own Extents, not a copy.
    EXPECT_EQ(AABBCompleteFromBounds(&done), &done.Extents);
    EXPECT_TRUE(VecNear(done.Center, Y3DVector3(4, -5, 4.5f), 0));
    EXPECT_TRUE(VecNear(done.Extents, Y3DVector3(4, 5, 4.5f), 0));
}

TEST(BuildAABB, MergesOrientedBoxes)
{
    Y3DOBB obb;
    obb.Center = Y3DVector3(1, 0, 0);
    // The box is turned 45 degrees about Y. Its X and Z half axes each reach 1 / sqrt(2) along
    // world x, together sqrt(2), so the bounds there are 1 - r to 1 + r.
    obb.XAxis = VecNormalize(Y3DVector3(1, 0, 1));
    obb.YAxis = Y3DVector3(0, 1, 0);
    obb.ZAxis = VecNormalize(Y3DVector3(-1, 0, 1));
    obb.Extents = Y3DVector3(1, 2, 1);
    OBBCompleteExtents(&obb);
    const float r = std::sqrt(2.0f);

    Y3DVector3 mins, maxs;
    AABBResetBounds(&mins, &maxs);
    AABBAddOBB(&mins, &maxs, &obb);
    EXPECT_TRUE(VecNear(mins, Y3DVector3(1 - r, -2, -r), 1e-5f));
    EXPECT_TRUE(VecNear(maxs, Y3DVector3(1 + r, 2, r), 1e-5f));

    // A box that holds the oriented box already stays as it is, centre and extents restored.
    Y3DAABB big = {};
    big.Mins = Y3DVector3(-5, -5, -5);
    big.Maxs = Y3DVector3(5, 5, 7);
    AABBMergeOBB(&big, &obb);
    EXPECT_TRUE(VecNear(big.Mins, Y3DVector3(-5, -5, -5), 0));
    EXPECT_TRUE(VecNear(big.Maxs, Y3DVector3(5, 5, 7), 0));
    EXPECT_TRUE(VecNear(big.Center, Y3DVector3(0, 0, 1), 0));
    EXPECT_TRUE(VecNear(big.Extents, Y3DVector3(5, 5, 6), 0));
    // One that does not is widened from its own bounds, not reset.
    Y3DAABB small = {};
    // Lies wholly below the oriented box in z, so the kept -10 in Mins shows that the old bounds
    // took part; a reset would have given -r.
    small.Mins = Y3DVector3(0, 0, -10);
    small.Maxs = Y3DVector3(0.5f, 0.5f, -9);
    AABBMergeOBB(&small, &obb);
    EXPECT_TRUE(VecNear(small.Mins, Y3DVector3(1 - r, -2, -10), 1e-5f));
    EXPECT_TRUE(VecNear(small.Maxs, Y3DVector3(1 + r, 2, r), 1e-5f));
}

TEST(GetOBBVertices, CornersAndIndexLists)
{
    Y3DOBB box = {};
    box.XAxis = Y3DVector3(1, 0, 0);
    box.YAxis = Y3DVector3(0, 1, 0);
    box.ZAxis = Y3DVector3(0, 0, 1);
    box.Extents = Y3DVector3(1, 1, 1);
    OBBCompleteExtents(&box);
    Y3DVector3 corners[8];
    WORD lines[24], tris[36];
    // The flag chooses the index list: true writes 24 line indices, false 36 triangle indices. The
    // calls here and below also show that the corner array may be null.
    EXPECT_TRUE(GetOBBVertices(corners, lines, &box, true));
    EXPECT_TRUE(VecNear(corners[0], Y3DVector3(-1, 1, 1), 0));
    EXPECT_TRUE(VecNear(corners[2], Y3DVector3(1, 1, -1), 0));
    EXPECT_TRUE(VecNear(corners[6], Y3DVector3(1, -1, -1), 0));
    EXPECT_TRUE(VecNear(corners[7], Y3DVector3(-1, -1, -1), 0));
    // Twelve edges: the ring 0 to 3 at +Y, four edges joining corner i to i + 4, then the ring 4
    // to 7 at -Y.
    const WORD wantLines[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5,
                                2, 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4};
    EXPECT_EQ(std::memcmp(lines, wantLines, sizeof(lines)), 0);
    EXPECT_TRUE(GetOBBVertices(nullptr, tris, &box, false));
    // Each triangle lies in one face, and all are wound alike: outwards by the right-hand rule.
    for (int t = 0; t < 12; t++) {
        Y3DVector3 a = corners[tris[t * 3]], b = corners[tris[t * 3 + 1]],
                   c = corners[tris[t * 3 + 2]];
        Y3DVector3 n = VecCross(VecSub(b, a), VecSub(c, a));
        Y3DVector3 mid = VecScale(VecAdd(VecAdd(a, b), c), 1.0f / 3);
        // The box is centred on the origin, so a triangle's midpoint also points outwards and can
        // stand in for the face normal. This would not work for a box placed elsewhere.
        EXPECT_GT(VecDot(n, mid), 0) << t;
        // Half of a 2 by 2 face has a cross product of length 4 along a single axis. A triangle
        // cutting through the box, with sides (2, 0, 0) and (0, 2, 2), would give (0, -4, 4) and a
        // sum of 8.
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 4, 1e-5f) << t;
    }
    // +Y face first.
    EXPECT_EQ(tris[0], 0);
    EXPECT_EQ(tris[1], 1);
    EXPECT_EQ(tris[2], 3);
    EXPECT_EQ(tris[35], 5);
}
