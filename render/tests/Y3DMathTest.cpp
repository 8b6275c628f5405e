/*
 * Checks the math helpers of the render core against values worked out by hand and against
 * identities that must hold for random input. Points are row vectors on the left of a matrix, so
 * translation sits in the fourth row and products apply from left to right. A tolerance of 0 or
 * plain equality is used where the floats must come out exact, and a wider one where coordinates
 * are large. The last two tests share a fixture that builds a fresh sine table for each of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/Y3DMath.h"
#include "render/Y3DMathUtility.h"
#include "render/tests/TestUtil.h"

TEST(Y3DMath, NormalizeCollapsesTinyVectors)
{
    // The 1e-13 case shows the cut-off: dividing by its own length would give (1, 0, 0), but a
    // vector this short must come out as zero.
    struct Case {
        Y3DVector3 in, want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1e-13f, 0, 0}, {0, 0, 0}},
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
        {{-2, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_TRUE(VecNear(VecNormalize(c.in), c.want, 1e-6f));
}

TEST(Y3DMath, VectorProductsAndTransforms)
{
    EXPECT_TRUE(
        VecNear(VecCross(Y3DVector3(1, 0, 0), Y3DVector3(0, 1, 0)), Y3DVector3(0, 0, 1), 0));
    EXPECT_EQ(VecDot(Y3DVector3(1, 2, 3), Y3DVector3(4, -5, 6)), 12.0f);
    EXPECT_TRUE(VecNear(ScalarMulVec(2, Y3DVector3(1, 2, 3)), VecScale(Y3DVector3(1, 2, 3), 2), 0));

    // The point is translated and divided by w.
    Y3DMatrix4 m = Mat4Translation(1, 2, 3);
    // With w = 2 the point (1, 1, 1) moves to (2, 3, 4) and is then halved to (1, 1.5, 2).
    m._44 = 2;
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(1, 1, 1), m), Y3DVector3(1, 1.5f, 2), 1e-6f));

    // A view-space direction turned back into world space.
    Y3DVector3 dir = VecNormalize(Y3DVector3(1, 0, 1));
    // The second argument is a direction, not a target point. The eye position must not affect the
    // results below, since a direction is only rotated.
    Y3DMatrix4 view = Mat4LookAt(Y3DVector3(5, 6, 7), dir, Y3DVector3(0, 1, 0));
    EXPECT_TRUE(VecNear(VecInverseRotate(Y3DVector3(0, 0, 1), view), dir, 1e-6f));
    EXPECT_TRUE(VecNear(VecInverseRotate(Y3DVector3(0, 1, 0), view), Y3DVector3(0, 1, 0), 1e-6f));
}

TEST(Y3DMath, RotationsFollowTheRowVectorLayout)
{
    const float a = 0.7f, c = std::cos(a), s = std::sin(a);
    Y3DMatrix4 x = Mat4RotationX(a), y = Mat4RotationY(a), z = Mat4RotationZ(a);
    // For row vectors the positive sine of X and Z sits above the diagonal, while Y has it below,
    // at _31. Swapping the signs would turn the rotations the other way.
    EXPECT_EQ(x._23, s);
    EXPECT_EQ(x._32, -s);
    EXPECT_EQ(x._22, c);
    EXPECT_EQ(y._13, -s);
    EXPECT_EQ(y._31, s);
    EXPECT_EQ(z._12, s);
    EXPECT_EQ(z._21, -s);
    // A product applies its left factor first.
    Y3DMatrix4 m = Mat4Multiply(Mat4RotationZ(1.5707964f), Mat4Translation(10, 0, 0));
    // The point turns to (0, 1, 0) and then shifts to (10, 1, 0). The other order would shift
    // first and end at (0, 11, 0).
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(1, 0, 0), m), Y3DVector3(10, 1, 0), 1e-6f));
    EXPECT_TRUE(MatNear(Mat4PostRotateZ(x, a), Mat4Multiply(x, z), 0));
}

TEST(Y3DMath, AxisRotationEqualsTheAxisRotations)
{
    const float angles[] = {0.0f, 0.3f, -1.1f, 2.5f, 3.14159f};
    for (float a : angles) {
        EXPECT_TRUE(MatNear(Mat4RotationAxis(Y3DVector3(1, 0, 0), a), Mat4RotationX(a), 1e-6f))
            << a;
        EXPECT_TRUE(MatNear(Mat4RotationAxis(Y3DVector3(0, 1, 0), a), Mat4RotationY(a), 1e-6f))
            << a;
        EXPECT_TRUE(MatNear(Mat4RotationAxis(Y3DVector3(0, 0, 1), a), Mat4RotationZ(a), 1e-6f))
            << a;
        // The negated axis turns the other way.
        EXPECT_TRUE(MatNear(Mat4RotationAxis(Y3DVector3(0, -1, 0), a), Mat4RotationY(-a), 1e-6f))
            << a;
    }
    RandomGeometry rnd(11);
    for (int i = 0; i < 200; i++) {
        Y3DVector3 axis = rnd.UnitAxis();
        float a = rnd.Uniform(-3, 3);
        Y3DMatrix4 r = Mat4RotationAxis(axis, a);
        // The axis stays put and the rotation is orthonormal, turning by the angle.
        EXPECT_TRUE(VecNear(VecMulMatrix(axis, r), axis, 1e-5f));
        EXPECT_TRUE(MatNear(Mat4Multiply(r, Mat4Transpose(r)), Mat4Identity(), 1e-5f));
        // A vector at right angles to the axis turns by the full angle, so its dot product with
        // its image is cos(a). The cosine is even, so this does not check the sense of the turn;
        // the fixed axes above do.
        Y3DVector3 perp = VecNormalize(VecCross(axis, rnd.UnitAxis()));
        EXPECT_NEAR(VecDot(VecMulMatrix(perp, r), perp), std::cos(a), 1e-5f);
        // About a point: the point is fixed, and the rest turns about the axis through it.
        Y3DVector3 p = rnd.Vector(-50, 50), q = rnd.Vector(-50, 50);
        Y3DMatrix4 at = Mat4RotationAxisAt(p, axis, a);
        EXPECT_TRUE(VecNear(VecMulMatrix(p, at), p, 1e-4f));
        EXPECT_TRUE(VecNear(VecMulMatrix(q, at), VecAdd(p, VecMulMatrix(VecSub(q, p), r)), 1e-3f));
    }
}

TEST(Y3DMath, InverseOfAffineMatrices)
{
    EXPECT_TRUE(MatNear(Mat4Inverse(Mat4Translation(1, 2, 3)), Mat4Translation(-1, -2, -3), 0));
    Y3DMatrix4 r = Mat4RotationAxis(Y3DVector3(0.6f, 0.8f, 0), 0.9f);
    EXPECT_TRUE(MatNear(Mat4Inverse(r), Mat4Transpose(r), 1e-6f));

    RandomGeometry rnd(5);
    for (int i = 0; i < 300; i++) {
        Y3DVector3 t = rnd.Vector(-100, 100);
        Y3DMatrix4 m = Mat4Multiply(rnd.Rotation(), Mat4Translation(t.x, t.y, t.z));
        Y3DMatrix4 inv = Mat4Inverse(m);
        EXPECT_TRUE(MatNear(Mat4Multiply(inv, m), Mat4Identity(), 1e-4f)) << i;
        EXPECT_TRUE(MatNear(Mat4Multiply(m, inv), Mat4Identity(), 1e-4f)) << i;
        EXPECT_EQ(inv._44, 1.0f);
    }
    // A scaled affine matrix is inverted too.
    Y3DMatrix4 s = Mat4Identity();
    // A transpose would not do here: the inverse needs the reciprocals 0.5, 0.25 and 2 on the
    // diagonal and -6 * 0.5 = -3 in _41.
    s._11 = 2, s._22 = 4, s._33 = 0.5f, s._41 = 6;
    EXPECT_TRUE(MatNear(Mat4Multiply(Mat4Inverse(s), s), Mat4Identity(), 1e-6f));
}

TEST(Y3DMath, LookAtAndFromAxesAreInverses)
{
    Y3DMatrix4 view = Mat4LookAt(Y3DVector3(0, 0, -10), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    EXPECT_TRUE(MatNear(view, Mat4Translation(0, 0, 10), 0));

    RandomGeometry rnd(3);
    for (int i = 0; i < 100; i++) {
        Y3DMatrix4 rot = rnd.Rotation();
        Y3DVector3 up(rot._21, rot._22, rot._23), dir(rot._31, rot._32, rot._33);
        Y3DVector3 pos = rnd.Vector(-30, 30);
        // The factors 3 here and 2 below check that the direction and the up vector are
        // normalised; otherwise the product would carry a scale.
        Y3DMatrix4 look = Mat4LookAt(pos, VecScale(dir, 3), up);
        Y3DMatrix4 world = Mat4FromAxes(dir, VecScale(up, 2), pos);
        EXPECT_TRUE(MatNear(Mat4Multiply(world, look), Mat4Identity(), 1e-4f)) << i;
        // The eye maps to the view-space origin, a point ahead onto +z.
        EXPECT_TRUE(VecNear(VecMulMatrix(pos, look), Y3DVector3(0, 0, 0), 1e-4f));
        EXPECT_TRUE(
            VecNear(VecMulMatrix(VecAdd(pos, VecScale(dir, 5)), look), Y3DVector3(0, 0, 5), 1e-4f));
    }
    // Zero vectors give zero rows instead of a failure.
    Y3DMatrix4 z = Mat4FromAxes(Y3DVector3(0, 0, 0), Y3DVector3(0, 1, 0), Y3DVector3(1, 2, 3));
    // The zero direction fills row 3, and its cross product with up leaves row 1 zero too. The
    // position row is still written.
    EXPECT_EQ(z._31, 0.0f);
    EXPECT_EQ(z._11, 0.0f);
    EXPECT_EQ(z._42, 2.0f);
}

TEST(Y3DMath, DeterminantOfThreeByThree)
{
    EXPECT_EQ(Det3x3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1.0f);
    EXPECT_EQ(Det3x3(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f);
    // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_EQ(Det3x3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3.0f);
    EXPECT_EQ(Det3x3(0, 1, 0, 1, 0, 0, 0, 0, 1), -1.0f);
}

TEST(Y3DMath, PlaneNormalClassAndSignBits)
{
    // Types 0 to 2 are the exact positive axes, 3 to 5 the negative ones, and 6 to 8 name the
    // component with the largest magnitude. Ties go to the earlier axis: (0.6, 0.6, 0.53) is 6 and
    // (0, -0.6, 0.6) is 7.
    struct Case {
        Y3DVector3 n;
        int type;
    } types[] = {
        {{1, 0, 0}, 0},          {{0, 1, 0}, 1},          {{0, 0, 1}, 2},
        {{-1, 0, 0}, 3},         {{0, -1, 0}, 4},         {{0, 0, -1}, 5},
        {{0.6f, 0.6f, 0.53f}, 6}, {{0.5f, 0.7f, 0.5f}, 7}, {{0.5f, 0.5f, 0.707f}, 8},
        {{0.70710677f, 0, 0.70710677f}, 6}, {{0, -0.6f, 0.6f}, 7}, {{-0.2f, 0.1f, -0.97f}, 8},
    };
    for (const Case& c : types) {
        EXPECT_EQ(ClassifyPlaneNormal(c.n), c.type) << c.n.x << " " << c.n.y << " " << c.n.z;
    }
    // x, y and z contribute 1, 2 and 4 when below zero, so (-1, 0, -1) gives 5. Negative zero
    // counts as not negative, which reading the raw sign bit of the float would get wrong.
    struct SignCase {
        Y3DVector3 n;
        int bits;
    } signs[] = {
        {{-1, 0, -1}, 5}, {{0, 0, 0}, 0}, {{-0.0f, 0, 0}, 0}, {{1, -1, 1}, 2}, {{-1, -1, -1}, 7},
    };
    for (const SignCase& c : signs) EXPECT_EQ(VecSignBits(c.n), c.bits);
}

TEST(Y3DMath, HsvColours)
{
    // The r, g and b fields carry hue, saturation and value, with a full turn of hue at 1.
    // Channels are cut, not rounded: hue 0.25 lies halfway through the second sixth, so red is 0.5
    // * 255 = 127.5 and becomes 0x7F. Hue 1.0 wraps to red.
    struct Case {
        Y3DColorValue hsv;
        Y3DPackedColor want;
    } cases[] = {
        {{0, 1, 1, 1}, 0xFFFF0000},       {{0.25f, 1, 1, 1}, 0xFF7FFF00},
        {{0.75f, 1, 1, 1}, 0xFF7F00FF},   {{0.9f, 1, 1, 1}, 0xFFFF0099},
        {{0.5f, 0, 0.5f, 0}, 0x007F7F7F}, {{1.0f, 1, 1, 1}, 0xFFFF0000},
        {{0.5f, 1, 1, 0.5f}, 0x7F00FFFF}, {{1.0f / 3, 1, 1, 1}, 0xFF00FF00},
        {{0, 0.5f, 1, 1}, 0xFFFF7F7F},
    };
    for (const Case& c : cases) {
        Y3DPackedColor got = 0;
        HSVToColor(c.hsv, &got);
        EXPECT_EQ(got, c.want) << std::hex << c.hsv.r << " " << c.hsv.g << " " << c.hsv.b;
    }
}

TEST(Y3DMath, PackedColours)
{
    Y3DColorValue v = ColorToValue(0x80FF0000);
    EXPECT_FLOAT_EQ(v.r, 1.0f);
    EXPECT_EQ(v.g, 0.0f);
    EXPECT_EQ(v.b, 0.0f);
    EXPECT_NEAR(v.a, 0.50196f, 1e-5f);

    BYTE r = 0, g = 0, b = 0, a = 0;
    ColorSplit(0x11223344, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x22);
    EXPECT_EQ(g, 0x33);
    EXPECT_EQ(b, 0x44);
    EXPECT_EQ(a, 0x11);
    BYTE only = 0;
    ColorSplit(0xAABBCCDD, nullptr, &only, nullptr, nullptr);
    EXPECT_EQ(only, 0xCC);
}

TEST(Y3DMath, ExtractFileTitle)
{
    struct Case {
        const char* path;
        bool ok;
        const char* want;
    } cases[] = {
        {"Sounds\\Music\\main.wav", true, "main.wav"},
        {"main.wav", true, "main.wav"},
        {"Sounds/Music/boom.wav", true, "boom.wav"},
        {"Sounds/", false, "keep"},
        {"Sounds\\", false, "keep"},
        {"", false, "keep"},
        // 音乐\誠.wav: the second byte of 誠 is a backslash and does not end the title.
        {"\xD2\xF4\xC0\xD6\\\xD5\x5C.wav", true, "\xD5\x5C.wav"},
    };
    for (const Case& c : cases) {
        // The preset text shows that a failed call leaves the destination untouched.
        char dest[32] = "keep";
        EXPECT_EQ(ExtractFileTitle(c.path, dest), c.ok) << c.path;
        EXPECT_STREQ(dest, c.want) << c.path;
    }
    // The copy is bounded by the destination's size.
    char small[5];
    // With the buffer full of a non-zero byte, the terminator can only come from the call: four
    // characters and a zero fill the five bytes.
    std::memset(small, 'x', sizeof(small));
    EXPECT_TRUE(ExtractFileTitle("Sounds\\explosion.wav", small, sizeof(small)));
    EXPECT_STREQ(small, "expl");
    EXPECT_FALSE(ExtractFileTitle("a.wav", small, 0));
}

TEST(Y3DMath, CubeFaces)
{
    // Faces follow the Direct3D order +x, -x, +y, -y, +z, -z. The two y faces need an up vector
    // along z, because y would be parallel to their direction.
    struct Case {
        int face;
        Y3DVector3 dir, up;
    } cases[] = {
        {0, {1, 0, 0}, {0, 1, 0}},  {1, {-1, 0, 0}, {0, 1, 0}}, {2, {0, 1, 0}, {0, 0, -1}},
        {3, {0, -1, 0}, {0, 0, 1}}, {4, {0, 0, 1}, {0, 1, 0}},  {5, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Y3DVector3 dir, up;
        EXPECT_TRUE(CubeFaceAxes(c.face, &dir, &up));
        EXPECT_TRUE(VecNear(dir, c.dir, 0)) << c.face;
        EXPECT_TRUE(VecNear(up, c.up, 0)) << c.face;
    }
    Y3DVector3 dir(1, 1, 1), up(1, 1, 1);
    EXPECT_FALSE(CubeFaceAxes(6, &dir, &up));
    EXPECT_TRUE(VecNear(dir, Y3DVector3(0, 0, 0), 0));
    EXPECT_TRUE(VecNear(up, Y3DVector3(0, 0, 0), 0));
    EXPECT_FALSE(CubeFaceAxes(-1, &dir, &up));
}

class SineTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Table.Init(3600)); }
    void TearDown() override { m_Table.Release(); }
    Y3DMathUtility m_Table;
};

TEST_F(SineTable, EntriesAndLookup)
{
    EXPECT_EQ(m_Table.m_nCount, 3600);
    EXPECT_EQ(m_Table.m_fStep, 0.1f);
    EXPECT_EQ(m_Table.m_pSinTable[900], 1.0f);
    EXPECT_NEAR(m_Table.m_pCosTable[900], 0.0f, 1e-6f);
    EXPECT_NEAR(m_Table.m_pSinTable[899], std::sin(89.9 * 3.14159265358979 / 180), 1e-7);
    EXPECT_EQ(m_Table.m_pSinTable[0], 0.0f);
    EXPECT_EQ(m_Table.m_pCosTable[0], 1.0f);

    // The step 0.1f is a little above 0.1 and the index is cut down, so 90 degrees comes to just
    // under 900 and gives 899. Negative angles count back from the end: -90 gives 3600 - 899 =
    // 2701. Whole turns drop out: 370 gives 3699 - 3600 = 99.
    struct Case {
        float degrees;
        int index;
    } cases[] = {
        {0, 0},       {90, 899},    {-90, 2701},  {-0.05f, 0},  {0.05f, 0},   {45, 449},
        {180, 1799},  {359.9f, 3598}, {360, 3599}, {720, 3599}, {-360, 1},   {370, 99},
        {0.1f, 1},    {1, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_Table.TableIndex(c.degrees), c.index) << c.degrees;
        EXPECT_EQ(m_Table.Sin(c.degrees), m_Table.m_pSinTable[c.index]);
        EXPECT_EQ(m_Table.Cos(c.degrees), m_Table.m_pCosTable[c.index]);
    }
    // Angles far outside a turn, or not numbers, still land inside the table.
    const float wild[] = {1e12f, -3e15f, INFINITY, -INFINITY, NAN, 2.1e8f};
    for (float w : wild) {
        int i = m_Table.TableIndex(w);
        EXPECT_GE(i, 0) << w;
        EXPECT_LT(i, 3600) << w;
    }
}

TEST_F(SineTable, ReinitAndRelease)
{
    ASSERT_TRUE(m_Table.Init(360));
    EXPECT_EQ(m_Table.m_fStep, 1.0f);
    EXPECT_EQ(m_Table.TableIndex(90), 90);
    EXPECT_EQ(m_Table.m_pSinTable[90], 1.0f);
    EXPECT_TRUE(m_Table.Release());
    EXPECT_EQ(m_Table.m_pSinTable, nullptr);
    EXPECT_EQ(m_Table.m_pCosTable, nullptr);
    EXPECT_TRUE(m_Table.Release());
    EXPECT_FALSE(m_Table.Init(0));
    EXPECT_EQ(m_Table.m_pSinTable, nullptr);
    EXPECT_EQ(m_Table.m_nCount, 0);
    // With a count of 0 the lookup must not divide or wrap by it. The 0 returned does not stand
    // for an existing entry, as the table is null.
    EXPECT_EQ(m_Table.TableIndex(90), 0);
}
