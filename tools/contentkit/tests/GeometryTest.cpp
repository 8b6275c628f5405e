/*
 * Checks generated solids by properties that must hold for any correct shape instead of comparing
 * them with stored vertices. Closedness and winding are read from the directed edges, and facing
 * from the normals against an inner point. The same solids then go through mesh conversion and the
 * loader's rules, and further tests cover normals, fitted boxes, box enclosure in a frame tree and
 * spinning transforms. The tests share a table of solids but no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "tools/contentkit/Geometry.h"

using namespace content;

namespace {

using Edge = std::tuple<float, float, float, float, float, float>;

// The key is made of both end positions, because triangles carry their own corners and share no
// indices. Positions are compared exactly, so corners that meet must have equal coordinates. The
// order counts: a to b and b to a are different edges.
Edge MakeEdge(const Y3DVector3& a, const Y3DVector3& b)
{
    return {a.x, a.y, a.z, b.x, b.y, b.z};
}

// A closed surface with one winding: every directed edge is met once and its reverse once.
void ExpectClosedAndConsistent(const Geometry& g, const char* what)
{
    // Triangle ABC adds AB, BC and CA, and a neighbour with the same winding runs along the shared
    // side as BA. If that neighbour were flipped, AB would be counted twice; if it were missing,
    // BA would not be found.
    std::map<Edge, int> edges;
    for (const auto& t : g.Triangles())
        for (int i = 0; i < 3; i++)
            edges[MakeEdge(t[i].P, t[(i + 1) % 3].P)]++;
    for (const auto& [e, n] : edges) {
        EXPECT_EQ(n, 1) << what << ": a directed edge used twice (winding flips)";
        Edge reverse{std::get<3>(e), std::get<4>(e), std::get<5>(e), std::get<0>(e),
                     std::get<1>(e), std::get<2>(e)};
        EXPECT_TRUE(edges.count(reverse)) << what << ": an open edge";
    }
}

// Front faces (clockwise seen from outside) of a convex solid face away from its centre.
void ExpectOutward(const Geometry& g, const Y3DVector3& centre, const char* what)
{
    for (const auto& t : g.Triangles()) {
        Y3DVector3 n = VecCross(t[1].P - t[0].P, t[2].P - t[0].P);
        Y3DVector3 mid = (t[0].P + t[1].P + t[2].P) * (1.0f / 3.0f);
        // This holds for convex solids only: on a concave one, a correct face may look toward the
        // centre. The strict comparison also fails a triangle with no area, whose normal is zero.
        EXPECT_GT(VecDot(n, mid - centre), 0) << what;
    }
}

// The centre only has to lie inside the solid; it need not be the exact middle. The label serves
// as failure text and also as the mesh name in MeshesPassTheLoaderRules.
struct SolidCase {
    const char* what;
    Geometry g;
    Y3DVector3 centre;
};

std::vector<SolidCase> Solids()
{
    // The box centre is the midpoint of its corners, for example (-1 + 2) / 2 = 0.5 in x. For the
    // triangle, (0.6, 0.6) is inside because 0.6 + 0.6 is less than 2, the sum on its slanted
    // side.
    return {
        {"box", Box(Y3DVector3(-1, -2, -3), Y3DVector3(2, 1, 4)), Y3DVector3(0.5f, -0.5f, 0.5f)},
        {"cylinder", Cylinder(2, -1, 3, 12), Y3DVector3(0, 1, 0)},
        {"cone", Cone(1.5f, 0, 4, 9), Y3DVector3(0, 1, 0)},
        {"sphere", Sphere(3, 16, 8), Y3DVector3(0, 0, 0)},
        {"capsule", Capsule(1, -3, 3, 12, 8), Y3DVector3(0, 0, 0)},
        {"extruded triangle, clockwise outline", Extrude({{0, 0}, {0, 2}, {2, 0}}, -1, 1),
         Y3DVector3(0.6f, 0.6f, 0)},
    };
}

} // namespace

TEST(Geometry, SolidsAreClosedWoundClockwiseAndFaceOutward)
{
    for (const SolidCase& c : Solids()) {
        ExpectClosedAndConsistent(c.g, c.what);
        ExpectOutward(c.g, c.centre, c.what);
    }
}

TEST(Geometry, ConcaveExtrusionIsClosedAndCapsFaceAlongZ)
{
    // An L-shaped outline: ear clipping must not bridge the notch.
    Geometry g = Extrude({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 0, 2);
    // This outline runs counter-clockwise, unlike the triangle in Solids(), so Extrude has to cope
    // with both directions. ExpectOutward is not used because the shape is concave.
    ExpectClosedAndConsistent(g, "L");
    float capArea = 0;
    for (const auto& t : g.Triangles()) {
        Y3DVector3 n = VecCross(t[1].P - t[0].P, t[2].P - t[0].P);
        // Picks the triangles of the upper cap, whose corners all lie at z = 2. Half the length of
        // the cross product is a triangle's area.
        if (t[0].P.z == 2 && t[1].P.z == 2 && t[2].P.z == 2) {
            EXPECT_GT(n.z, 0);
            capArea += 0.5f * VecMagnitude(n);
        }
    }
    // The L is 3 x 1 plus 1 x 2, so 5. A cap that filled the notch with the triangle (3,1), (1,1),
    // (1,3) would give 7.
    EXPECT_NEAR(capArea, 5.0f, 1e-4f);
}

TEST(Geometry, MirroringKeepsTheWinding)
{
    Geometry g = Cone(1, 0, 2, 8);
    // A negative scale turns every triangle inside out unless Transform also swaps the corner
    // order. The edge check alone would miss that, since all the triangles flip together; the
    // outward check catches it.
    g.Transform(Scaling(-1, 1, 1));
    ExpectClosedAndConsistent(g, "mirrored cone");
    ExpectOutward(g, Y3DVector3(0, 0.5f, 0), "mirrored cone");
}

TEST(Geometry, FlatAndSmoothNormals)
{
    // The second argument of ToMesh is the smoothing angle in degrees; 0 gives flat faces. Six
    // faces of four corners make 24 vertices, and two triangles a face make 36 indices.
    MeshData flat = Box(Y3DVector3(-1, -1, -1), Y3DVector3(1, 1, 1)).ToMesh("box", 0);
    ASSERT_EQ(flat.Sets.size(), 1u);
    EXPECT_EQ(flat.Sets[0].size(), 24u) << "four corners a face";
    EXPECT_EQ(flat.Indices.size(), 36u);
    for (const Vertex& v : flat.Sets[0]) {
        float ax = std::fabs(v.nx), ay = std::fabs(v.ny), az = std::fabs(v.nz);
        // A unit normal has an absolute sum of 1 only when it lies along an axis; a tilted one
        // gives more.
        EXPECT_FLOAT_EQ(ax + ay + az, 1.0f) << "an axis normal";
        EXPECT_GT(v.x * v.nx + v.y * v.ny + v.z * v.nz, 0) << "pointing out";
    }
    // A smoothed box stays faceted at its 90-degree edges below a 90-degree angle.
    MeshData sharp = Box(Y3DVector3(-1, -1, -1), Y3DVector3(1, 1, 1)).ToMesh("box", 60);
    EXPECT_EQ(sharp.Sets[0].size(), 24u);

    MeshData ball = Sphere(2, 24, 12).ToMesh("ball", 60);
    for (const Vertex& v : ball.Sets[0]) {
        Y3DVector3 n(v.nx, v.ny, v.nz), radial = VecNormalize(Y3DVector3(v.x, v.y, v.z));
        EXPECT_NEAR(VecMagnitude(n), 1.0f, 1e-4f);
        // The sphere is centred on the origin, so the ideal normal is the direction of the
        // position. Normals blended from flat facets may stray by about 11 degrees, whose cosine
        // is 0.98.
        EXPECT_GT(VecDot(n, radial), 0.98f);
    }
    // A seam (u 0 and 1 at one place) splits vertices but not their normals.
    std::map<std::tuple<float, float, float>, Y3DVector3> normalAt;
    for (const Vertex& v : ball.Sets[0]) {
        // emplace keeps the first normal met at a position; every later vertex at the same place
        // is compared with that one.
        auto [it, fresh] = normalAt.emplace(std::make_tuple(v.x, v.y, v.z),
                                            Y3DVector3(v.nx, v.ny, v.nz));
        if (!fresh) {
            EXPECT_GT(VecDot(it->second, Y3DVector3(v.nx, v.ny, v.nz)), 0.9999f);
        }
    }
}

TEST(Geometry, MeshesPassTheLoaderRules)
{
    std::string error;
    for (const SolidCase& c : Solids()) {
        MeshData m = c.g.ToMesh(c.what, 45);
        EXPECT_TRUE(CheckMesh(m, &error)) << c.what << ": " << error;
    }
    MeshData bad = Box(Y3DVector3(0, 0, 0), Y3DVector3(1, 1, 1)).ToMesh("bad", 0);
    // Leaves 35 indices, which is not a whole number of triangles.
    bad.Indices.pop_back();
    EXPECT_FALSE(CheckMesh(bad, &error));
    bad = Box(Y3DVector3(0, 0, 0), Y3DVector3(1, 1, 1)).ToMesh("bad", 0);
    // The box has 24 vertices, so 23 is the last valid index.
    bad.Indices[5] = 24;
    EXPECT_FALSE(CheckMesh(bad, &error));
}

TEST(Geometry, FittedBoxEnclosesTheTransformedGeometry)
{
    Geometry g = Capsule(0.5f, 0, 4, 10, 6);
    // The rotation comes first and lays the capsule from the y axis along z, covering 0 to 4; the
    // translation then moves its middle from z = 2 to z = 3. In the other order the offset would
    // be rotated too.
    g.Transform(Mat4Multiply(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0), 90),
                             Translation(Y3DVector3(3, 2, 1))));
    FrameBoxData box = FitBox("body", g, 0.25f);
    EXPECT_EQ(box.Name, "body");
    EXPECT_NEAR(box.Center.x, 3, 1e-4f);
    EXPECT_NEAR(box.Center.y, 2, 1e-4f);
    EXPECT_NEAR(box.Center.z, 3, 1e-4f);
    // Half the length of 4 plus the margin of 0.25.
    EXPECT_NEAR(box.Half.z, 2.25f, 1e-4f);
    for (const auto& t : g.Triangles())
        for (const Corner& c : t) {
            EXPECT_LE(std::fabs(c.P.x - box.Center.x), box.Half.x);
            EXPECT_LE(std::fabs(c.P.y - box.Center.y), box.Half.y);
            EXPECT_LE(std::fabs(c.P.z - box.Center.z), box.Half.z);
        }
}

TEST(Geometry, BoxCheckFindsMeshesOutsideTheirFramesBoxes)
{
    std::string error;
    Geometry body = Box(Y3DVector3(-1, -1, -2), Y3DVector3(1, 1, 2));
    FrameData root;
    root.Name = "root";
    root.Transforms = Still(1);
    root.Meshes.push_back(body.ToMesh("body", 0));
    root.Boxes.push_back(FitBox("body", body));
    EXPECT_TRUE(BoxesEncloseMeshes(root, &error)) << error;

    // A rotor sticking out of the parent's box, on a child frame of its own without a box.
    FrameData rotor;
    rotor.Name = "rotor";
    rotor.Transforms = Still(1, Translation(Y3DVector3(0, 1.5f, 0)));
    Geometry blade = Box(Y3DVector3(-5, 0, -0.2f), Y3DVector3(5, 0.1f, 0.2f));
    rotor.Meshes.push_back(blade.ToMesh("blade", 0));
    // push_back stores a copy, so later changes go through root.Children[0]; editing rotor would
    // no longer reach the tree.
    root.Children.push_back(rotor);
    // The blade reaches x = 5 while the body's box ends at x = 1, and the frame that failed must
    // be named in the error.
    EXPECT_FALSE(BoxesEncloseMeshes(root, &error));
    EXPECT_NE(error.find("rotor"), std::string::npos) << error;

    // Two boxes hold it together; one box short by a little does not.
    root.Children[0].Boxes = {
        BoxFromBounds("left", Y3DVector3(-5, 0, -0.2f), Y3DVector3(0, 0.1f, 0.2f)),
        BoxFromBounds("right", Y3DVector3(0, 0, -0.2f), Y3DVector3(5, 0.1f, 0.2f))};
    // Each box covers one half of the blade and ends at x = 0, so neither would pass alone.
    EXPECT_TRUE(BoxesEncloseMeshes(root, &error)) << error;
    // A negative margin shrinks the fitted box by 0.01 on each side, enough to leave the blade's
    // corners outside.
    root.Children[0].Boxes = {FitBox("blade", blade, -0.01f)};
    EXPECT_FALSE(BoxesEncloseMeshes(root, &error));

    // A turned box holding a turned slab.
    Geometry slab = Box(Y3DVector3(-3, -0.1f, -0.1f), Y3DVector3(3, 0.1f, 0.1f));
    slab.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 45));
    FrameData turned;
    turned.Name = "turned";
    turned.Transforms = Still(1);
    turned.Meshes.push_back(slab.ToMesh("slab", 0));
    FrameBoxData box;
    box.Name = "slab";
    // 0.70710678 is the sine and cosine of 45 degrees, so the box axes follow the slab's rotation.
    // The half sizes are measured along these axes, not along the frame's.
    box.XAxis = Y3DVector3(0.70710678f, 0.70710678f, 0);
    box.YAxis = Y3DVector3(-0.70710678f, 0.70710678f, 0);
    box.Half = Y3DVector3(3, 0.1f, 0.1f);
    turned.Boxes = {box};
    EXPECT_TRUE(BoxesEncloseMeshes(turned, &error)) << error;
    // The slab reaches 3 along its own axis, so its ends now stick out by 0.1.
    box.Half.x = 2.9f;
    turned.Boxes = {box};
    EXPECT_FALSE(BoxesEncloseMeshes(turned, &error));
}

TEST(Geometry, SpinTurnsAboutThePivotAndComesRoundToTheStart)
{
    // One full turn in 8 keys is 45 degrees a key, so key 2 is at 90 degrees. The turn is made
    // about the pivot first and the mount at y = 5 is added after.
    std::vector<Y3DMatrix4> keys =
        Spin(8, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 1, Translation(Y3DVector3(0, 5, 0)));
    ASSERT_EQ(keys.size(), 8u);
    // The blade tip at (0, 1, 0) of the child: a quarter turn at frame 2, about the mount.
    Y3DVector3 tip0 = VecMulMatrix(Y3DVector3(0, 1, 0), keys[0]);
    Y3DVector3 tip2 = VecMulMatrix(Y3DVector3(0, 1, 0), keys[2]);
    EXPECT_NEAR(tip0.x, 0, 1e-5f);
    EXPECT_NEAR(tip0.y, 6, 1e-5f);
    // The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(tip2.x), 1, 1e-5f);
    EXPECT_NEAR(tip2.y, 5, 1e-5f);
    // The frame after the last is the first again: the loop has no hitch.
    Y3DVector3 tip7 = VecMulMatrix(Y3DVector3(0, 1, 0), keys[7]);
    // Key 7 stands at 315 degrees, one 45-degree step before the start, so this distance must
    // equal the one from key 0 to key 1. A last key that repeated the first would give a step of
    // zero.
    float step = VecMagnitude(tip7 - tip0);
    EXPECT_NEAR(step, VecMagnitude(VecMulMatrix(Y3DVector3(0, 1, 0), keys[1]) - tip0), 1e-5f);
}
