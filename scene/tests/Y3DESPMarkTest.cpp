/*
 * Checks how Y3DESP::SplitMark clips a box-shaped mark against the sides of a small world and
 * writes the pieces as triangles. Each test builds a world from text or from edited file data,
 * loads it into a TestWorld and calls Mark::Split, which fills the output buffers with marker
 * values before the query. The assertions then compare counts, positions and texture coordinates
 * with values worked out by hand or by sampling, and look for markers that were overwritten. A
 * world must be loaded before it can yield pieces; an unloaded one gives zero counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/tests/EspTestUtil.h"

namespace {

// Marker put in both colours of each vertex before the split; finding it afterwards shows that
// SplitMark leaves the colours to its caller.
const DWORD kColour = 0xDEADBEEF;

// Holds the output of one split. The counts start at -1, so a test expecting 0 also proves that
// SplitMark wrote them.
struct Mark {
    std::vector<Y3DLitVertex> vertices;
    std::vector<WORD> indices;
    int vertexCount = -1, indexCount = -1;

    // Splits into buffers larger than the capacities, so that a write past them shows.
    bool Split(Y3DESP* esp, const Y3DVector3& centre, const Y3DVector3& extents,
               const Y3DVector3& dir, int maxVertices = 64, int maxIndices = 128)
    {
        Y3DLitVertex fill;
        fill.x = fill.y = fill.z = fill.u = fill.v = -12345;
        fill.diffuse = fill.specular = kColour;
        vertices.assign(maxVertices + 16, fill);
        indices.assign(maxIndices + 16, 0xABCD);
        // The box is stored twice, as centre with extents and as corners, and the two forms must
        // agree.
        Y3DAABB box;
        box.Center = centre;
        box.Extents = extents;
        box.Mins = VecSub(centre, extents);
        box.Maxs = VecAdd(centre, extents);
        return esp->SplitMark(&box, dir, vertices.data(), indices.data(), true, &vertexCount,
                              &indexCount, maxVertices, maxIndices);
    }

    // The limits are the first elements that must still hold the fill values, so passing 0, 0
    // demands that nothing was written. For vertices only x is compared.
    void ExpectUntouchedPast(int vertexLimit, int indexLimit) const
    {
        for (size_t i = vertexLimit; i < vertices.size(); i++)
            EXPECT_EQ(vertices[i].x, -12345) << i;
        for (size_t i = indexLimit; i < indices.size(); i++)
            EXPECT_EQ(indices[i], 0xABCD) << i;
    }

    // Area of the triangles written.
    float Area() const
    {
        // Half the length of the cross product of two edges is a triangle's area. Overlapping
        // triangles count twice, so a duplicated piece shows up as excess area.
        float area = 0;
        for (int i = 0; i + 2 < indexCount; i += 3) {
            const Y3DLitVertex &a = vertices[indices[i]], &b = vertices[indices[i + 1]],
                               &c = vertices[indices[i + 2]];
            const Y3DVector3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
            const Y3DVector3 ac(c.x - a.x, c.y - a.y, c.z - a.z);
            area += 0.5f * VecMagnitude(VecCross(ab, ac));
        }
        return area;
    }
};

const char* const kCube = "cell 8\nbox 0 0 0 10 10 10\n";

TEST(ESPMark, ClippedOnAWall)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kCube));
    struct Case {
        Y3DVector3 centre, extents;
        // The box's range cut to the wall's 0..10. In the second case y spans 9 - 2 = 7 to 11 and
        // is cut to 10; in the third z spans -4 to 2 and is cut to 0..2.
        float zMin, zMax, yMin, yMax;  // the part of the wall covered
    } cases[] = {
        {{10, 5, 5}, {1, 2, 3}, 2, 8, 3, 7},
        {{10.1f, 9, 5}, {1, 2, 3}, 2, 8, 7, 10},
        {{9.9f, 1, -1}, {1, 2, 3}, 0, 2, 0, 3},
    };
    for (const Case& c : cases) {
        Mark m;
        // The direction runs along the normal of the wall to be marked, out of the cube; the
        // opposite direction finds nothing.
        ASSERT_TRUE(m.Split(&esp, c.centre, c.extents, Y3DVector3(1, 0, 0)));
        ASSERT_EQ(m.vertexCount, 4);
        ASSERT_EQ(m.indexCount, 6);
        const WORD fan[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(m.indices[i], fan[i]);
        // Texture coordinates are measured from the uncut box, so clipping trims the picture
        // instead of squeezing it. In the second case the corner at y = 10 gets v = (10 - 7) / 4 =
        // 0.75.
        const float u0 = c.centre.z - c.extents.z, v0 = c.centre.y - c.extents.y;
        for (int i = 0; i < 4; i++) {
            const Y3DLitVertex& v = m.vertices[i];
            // The result is the same for centres at x = 10, 10.1 and 9.9, since the vertices lie
            // on the wall's plane before the shift.
            EXPECT_FLOAT_EQ(v.x, 10.1f);  // moved off the wall along its normal
            EXPECT_TRUE(std::fabs(v.z - c.zMin) < 1e-5f || std::fabs(v.z - c.zMax) < 1e-5f) << v.z;
            EXPECT_TRUE(std::fabs(v.y - c.yMin) < 1e-5f || std::fabs(v.y - c.yMax) < 1e-5f) << v.y;
            EXPECT_FLOAT_EQ(v.u, (v.z - u0) / (2 * c.extents.z));
            EXPECT_FLOAT_EQ(v.v, (v.y - v0) / (2 * c.extents.y));
            EXPECT_EQ(v.diffuse, kColour);
            EXPECT_EQ(v.specular, kColour);
        }
        // The corner checks above would also accept repeated corners; the full area rules that
        // out.
        EXPECT_NEAR(m.Area(), (c.zMax - c.zMin) * (c.yMax - c.yMin), 1e-4f);
        m.ExpectUntouchedPast(4, 6);
    }
}

TEST(ESPMark, SplitOverAnEdge)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kCube));
    Mark m;
    ASSERT_TRUE(m.Split(&esp, Y3DVector3(10, 10, 5), Y3DVector3(1, 1, 3), Y3DVector3(1, 1, 0)));
    ASSERT_EQ(m.vertexCount, 8);
    ASSERT_EQ(m.indexCount, 12);
    // Both pieces, moved together along the mean of the two normals.
    const float off = 0.1f / std::sqrt(2.0f);
    bool pieceOnWall[2];
    for (int piece = 0; piece < 2; piece++) {
        // The two vertices on the shared edge satisfy both tests, so a piece scores 4 for its own
        // side and 2 for the other. Only a score of 4 identifies it.
        int onWall = 0, onTop = 0;
        for (int i = 4 * piece; i < 4 * piece + 4; i++) {
            const Y3DLitVertex& v = m.vertices[i];
            onWall += std::fabs(v.x - (10 + off)) < 1e-5f && v.y >= 9 + off - 1e-5f;
            onTop += std::fabs(v.y - (10 + off)) < 1e-5f && v.x >= 9 + off - 1e-5f;
            EXPECT_GE(v.u, -1e-6f);
            EXPECT_LE(v.u, 1 + 1e-6f);
        }
        EXPECT_TRUE(onWall == 4 || onTop == 4) << piece;
        pieceOnWall[piece] = onWall == 4;
    }
    // One piece per side, in either order.
    EXPECT_NE(pieceOnWall[0], pieceOnWall[1]);
    // The box covers 9 to 10 on each side of the edge and 2 to 8 in z, so each piece measures 1 by
    // 6.
    EXPECT_NEAR(m.Area(), 6 + 6, 1e-4f);
    for (int i = 0; i < 12; i++)
        EXPECT_LT(m.indices[i], 8);
    // The same split again.
    Mark again;
    // State left by the first query must not make the second one skip a side.
    ASSERT_TRUE(again.Split(&esp, Y3DVector3(10, 10, 5), Y3DVector3(1, 1, 3), Y3DVector3(1, 1, 0)));
    EXPECT_EQ(again.vertexCount, 8);
}

TEST(ESPMark, StopsAtTheCapacities)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kCube));
    // Each piece needs 4 vertices and 6 indices. A limit of 6 vertices or of 9 indices has room
    // for one piece but not two, and the second must be dropped whole, while the call still
    // returns true.
    for (auto limits : {std::pair<int, int>(6, 128), std::pair<int, int>(64, 9)}) {
        Mark m;
        ASSERT_TRUE(m.Split(&esp, Y3DVector3(10, 10, 5), Y3DVector3(1, 1, 3), Y3DVector3(1, 1, 0),
                            limits.first, limits.second));
        EXPECT_EQ(m.vertexCount, 4);
        EXPECT_EQ(m.indexCount, 6);
        m.ExpectUntouchedPast(4, 6);
    }

    // Tiles enough for more than the billboard's 64 vertices and 128 indices.
    std::string tiles = "cell 4\n";
    // The 49 tile tops alone need 196 vertices.
    for (int x = 0; x < 7; x++) {
        for (int z = 0; z < 7; z++)
            tiles += "box " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                     std::to_string(x + 1) + " 1 " + std::to_string(z + 1) + "\n";
    }
    ASSERT_TRUE(LoadText(&esp, tiles, "tiles.esp"));
    const Y3DVector3 centre(3.5f, 1, 3.5f), extents(3.5f, 2, 3.5f), up(0, 1, 0);
    Mark all;
    ASSERT_TRUE(all.Split(&esp, centre, extents, up, 1000, 2000));
    EXPECT_GT(all.vertexCount, 64);
    Mark capped;
    ASSERT_TRUE(capped.Split(&esp, centre, extents, up, 64, 128));
    // Filling must go on until close to the limit. Sixteen quads take 64 vertices but only 96
    // indices, so with quads the vertex limit is met first.
    EXPECT_GT(capped.vertexCount, 56);
    EXPECT_LE(capped.vertexCount, 64);
    EXPECT_LE(capped.indexCount, 128);
    capped.ExpectUntouchedPast(64, 128);
}

// A side of 40 corners, more than the clipper's old fixed polygon held.
TEST(ESPMark, SideWithManyCorners)
{
    EspFileData data = BuildData(ParseWorld(kCube));
    Y3DESPFileSide& wall = data.Sides[0];  // +x, at x = 10
    ASSERT_EQ(data.Planes[wall.Plane].Normal[0], 1.0f);
    const int corners = 40;
    // Both starts are read before anything is appended. The side keeps its plane and only its
    // polygon is replaced.
    wall.FirstVertex = (int32_t)data.Vertices.size();
    wall.VertexCount = corners;
    wall.FirstIndex = (int32_t)data.Indices.size();
    wall.IndexCount = corners;
    std::vector<std::pair<float, float>> polygon;  // (z, y)
    for (int i = 0; i < corners; i++) {
        // The corners lie on a circle of radius 5 around the middle of the wall, counter-clockwise
        // in (z, y); the sampling below relies on that order.
        const float a = 6.2831853f * (float)i / corners;
        const float z = 5 + 5 * std::cos(a), y = 5 + 5 * std::sin(a);
        polygon.push_back({z, y});
        data.Vertices.push_back({10, y, z});
        // Indices count from the side's FirstVertex, not from the start of the vertex array.
        data.Indices.push_back((uint16_t)i);
    }
    TestWorld esp;
    ASSERT_TRUE(LoadData(&esp, data));
    // Each of the four cuts can add at most one corner to a convex polygon, hence the 4 spare
    // places.
    EXPECT_EQ(esp.m_nClipCapacity, corners + 4);

    // Cut at every corner of the square, and whole.
    for (float half : {4.5f, 6.0f}) {
        Mark m;
        ASSERT_TRUE(m.Split(&esp, Y3DVector3(10, 5, 5), Y3DVector3(1, half, half),
                            Y3DVector3(1, 0, 0), 256, 512));
        EXPECT_GT(m.vertexCount, 16);
        EXPECT_LE(m.vertexCount, corners + 4);
        // The square from -1 to 11 contains the whole polygon, so no corner is added or lost.
        if (half > 5) {
            EXPECT_EQ(m.vertexCount, corners);
        }
        // A fan over n corners has n - 2 triangles: 40 corners give 114 indices.
        EXPECT_EQ(m.indexCount, 3 * (m.vertexCount - 2));
        const float lo = 5 - half, hi = 5 + half;
        for (int i = 0; i < m.vertexCount; i++) {
            EXPECT_GE(m.vertices[i].z, lo - 1e-4f);
            EXPECT_LE(m.vertices[i].z, hi + 1e-4f);
            EXPECT_GE(m.vertices[i].y, lo - 1e-4f);
            EXPECT_LE(m.vertices[i].y, hi + 1e-4f);
        }
        // The polygon within the square, by sampling.
        const int n = 800;
        int inside = 0;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                const float z = lo + 2 * half * (i + 0.5f) / n, y = lo + 2 * half * (j + 0.5f) / n;
                // A point is inside a convex polygon when it lies on or to the left of each edge;
                // the loop ends at the first edge that fails.
                bool in = true;
                for (int k = 0; k < corners && in; k++) {
                    const auto& a = polygon[k];
                    const auto& b = polygon[(k + 1) % corners];
                    in = (b.first - a.first) * (y - a.second) -
                             (b.second - a.second) * (z - a.first) >=
                         0;
                }
                inside += in;
            }
        }
        // The share of sample points inside, times the square's area of (2 * half) squared.
        EXPECT_NEAR(m.Area(), 4 * half * half * inside / (n * n), 0.1f) << half;
    }
}

TEST(ESPMark, NothingWhereNoSideFaces)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, kCube));
    // In the third case the wall is 0.5 away and the limit is 1 / 5 = 0.2; the offsets of 0.1 in
    // ClippedOnAWall stay within it.
    struct Case {
        Y3DVector3 centre, extents, dir;
    } cases[] = {
        {{30, 5, 5}, {1, 2, 3}, {1, 0, 0}},    // touches no cluster
        {{10, 5, 5}, {1, 2, 3}, {-1, 0, 0}},   // the wall faces away from the direction
        {{10.5f, 5, 5}, {1, 2, 3}, {1, 0, 0}}, // farther from the wall than a fifth of x
        {{5, 5, 5}, {1, 1, 1}, {1, 0, 0}},     // inside the cube, away from every side
    };
    for (const Case& c : cases) {
        Mark m;
        // Finding no side still returns true; only the zero counts tell that there is no mark.
        ASSERT_TRUE(m.Split(&esp, c.centre, c.extents, c.dir));
        EXPECT_EQ(m.vertexCount, 0);
        EXPECT_EQ(m.indexCount, 0);
        m.ExpectUntouchedPast(0, 0);
    }
    TestWorld empty;
    Mark m;
    ASSERT_TRUE(m.Split(&empty, Y3DVector3(0, 0, 0), Y3DVector3(1, 1, 1), Y3DVector3(1, 0, 0)));
    EXPECT_EQ(m.vertexCount, 0);
}

}  // namespace
