/*
 * Tests the path from text description to collision world file at each stage: the parsed brushes,
 * the built lumps, the byte image and the command line tool. Most tests feed a short description
 * to the parser and then check geometric or layout rules on the result instead of comparing whole
 * outputs. The examples test is the exception, comparing complete images with stored files. That
 * test and the command line test find their inputs through environment variables, and the latter
 * also writes files into the working directory.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/espbuild/EspWorld.h"

namespace {

// For descriptions meant to be valid. A parse failure is recorded with its message but does not
// stop the calling test, which goes on with whatever was read so far.
EspWorld Parse(const std::string& text)
{
    EspWorld world;
    std::string error;
    EXPECT_TRUE(EspParseWorld(text, &world, &error)) << error;
    return world;
}

TEST(EspWorld, ReadsShapesClustersAndSideProperties)
{
    const EspWorld world = Parse(R"(
# a comment
cell 32   # cell size
block 256
box 0 0 0 10 20 30
side all material 2
side +y two_sided no_mark material 5
side -z hidden
cluster
cluster
obox 0 5 0 1 2 3 90 0 0
side +x shoot_through pick_through flags 0x80
slab 0 0 0 4 0 0 0 0 4 1
ground -1 -50 -50 50 50
side +y flags 0x03000001
)");
    EXPECT_EQ(world.CellSize, 32);
    EXPECT_EQ(world.BlockSize, 256);
    EXPECT_EQ(world.ClusterCount, 2);  // an empty cluster statement starts none
    ASSERT_EQ(world.Brushes.size(), 4u);
    EXPECT_EQ(world.Brushes[0].Cluster, 0);
    EXPECT_EQ(world.Brushes[1].Cluster, 1);
    EXPECT_EQ(world.Brushes[3].Cluster, 1);

    const EspBrush& box = world.Brushes[0];
    ASSERT_EQ(box.Faces.size(), 6u);
    // Material N shows up as N + 1 in the top byte, so material 2 gives 0x03000000.
    EXPECT_EQ(box.Faces[ESP_FACE_PX].Flags, 0x03000000u);
    // A later material replaces the earlier one: material 5 gives 0x06, whereas or'ing it onto the
    // 0x03 from "side all" would give 0x07. The other properties are added as bits.
    EXPECT_EQ(box.Faces[ESP_FACE_PY].Flags,
              0x06000000u | Y3DESP_SIDE_TWOSIDED | Y3DESP_SIDE_NOMARK);
    // A hidden face stays in the brush as a bounding plane but loses its polygon, so the face
    // count above is still six.
    EXPECT_FALSE(box.Faces[ESP_FACE_NZ].HasSide);
    EXPECT_TRUE(box.Faces[ESP_FACE_NZ].Corners.empty());
    EXPECT_EQ(box.Faces[ESP_FACE_PX].Dist, 10.0f);
    EXPECT_EQ(box.Faces[ESP_FACE_NY].Normal.y, -1.0f);
    EXPECT_EQ(box.Faces[ESP_FACE_NY].Dist, 0.0f);
    EXPECT_EQ(box.Faces[ESP_FACE_PZ].Normal.z, 1.0f);

    EXPECT_EQ(world.Brushes[1].Faces[ESP_FACE_PX].Flags,
              Y3DESP_SIDE_SHOOTTHROUGH | Y3DESP_SIDE_PICKTHROUGH | 0x80u);

    const EspBrush& ground = world.Brushes[3];
    // Only the upward face of a ground brush may have a side; the count catches a bounding face
    // that gains one, and the checks inside the loop catch the wrong face having it.
    int sides = 0;
    for (const EspFace& f : ground.Faces) {
        sides += f.HasSide;
        if (f.HasSide) {
            EXPECT_EQ(f.Normal.y, 1.0f);
            EXPECT_EQ(f.Dist, -1.0f);
            EXPECT_EQ(f.Flags, 0x03000001u);
        }
    }
    EXPECT_EQ(sides, 1);
}

// Every face's normal is a unit vector pointing out of its brush, and its corners lie on it.
TEST(EspWorld, FacesBoundTheirBrushes)
{
    const EspWorld world = Parse(R"(
box -3 1 2 4 5 9
obox 10 20 30 2 3 4 33 -21 57
slab 5 0 5 10 3 0 -2 8 6 1.5
slab 5 0 5 -2 8 6 10 3 0 1.5
)");
    for (const EspBrush& brush : world.Brushes) {
        // The mean of all face corners serves as a point inside the brush. Each corner of a box is
        // shared by three faces and so counted three times, which leaves the mean unchanged.
        Y3DVector3 centre(0, 0, 0);
        int n = 0;
        for (const EspFace& f : brush.Faces) {
            for (const Y3DVector3& c : f.Corners) {
                centre = VecAdd(centre, c);
                n++;
            }
        }
        centre = VecScale(centre, 1.0f / n);
        for (const EspFace& f : brush.Faces) {
            EXPECT_NEAR(VecMagnitude(f.Normal), 1.0f, 1e-6f);
            // The inner point must lie clearly behind every face, which fails if a normal points
            // inward. The margin of 0.1 is well below the smallest half extent here, 0.75 for the
            // slabs of thickness 1.5.
            EXPECT_LT(VecDot(f.Normal, centre), f.Dist - 0.1f);
            ASSERT_EQ(f.Corners.size(), 4u);
            for (const Y3DVector3& c : f.Corners)
                EXPECT_NEAR(VecDot(f.Normal, c), f.Dist, 1e-4f);
        }
    }
    // The slab's top is its +y face and lies thickness above the corner's plane.
    const EspBrush& slab = world.Brushes[2];
    // V x U for this slab is (-18, 60, -86), about 106.4 long, so the unit normal's y is about
    // 0.56. The swapped slab gives -0.56, hence the bounds of 0.5 and -0.5.
    const Y3DVector3 n = slab.Faces[ESP_FACE_PY].Normal;
    EXPECT_GT(n.y, 0.5f);
    EXPECT_NEAR(slab.Faces[ESP_FACE_PY].Dist - VecDot(n, Y3DVector3(5, 0, 5)), 1.5f, 1e-4f);
    // Swapping the edges turns the slab over.
    EXPECT_LT(world.Brushes[3].Faces[ESP_FACE_PY].Normal.y, -0.5f);
}

TEST(EspWorld, RefusesBadDescriptions)
{
    // The message need only occur somewhere in the error, so some cases include the line number
    // and others leave it out. Near misses are covered too: 1e39 is beyond the range of a float,
    // 0x1FFFFFFFF needs 33 bits, and the first flat slab has parallel edges of nonzero length.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "no shapes"},
        {"cell 8\n", "no shapes"},
        {"sphere 1 2 3 4\n", "line 1: unknown statement sphere"},
        {"box 0 0 0 1 1\n", "line 1: box needs six numbers"},
        {"\n\nbox 0 0 0 1 1 x\n", "line 3: box needs six numbers"},
        {"box 0 0 0 1 1 1 1\n", "box needs six numbers"},
        {"box 0 0 0 1 1 nan\n", "box needs six numbers"},
        {"box 0 0 0 1e39 1 1\n", "box needs six numbers"},
        {"box 0 0 0 1 0 1\n", "box is empty"},
        {"obox 0 0 0 1 0 1 0 0 0\n", "obox is empty"},
        {"slab 0 0 0 1 0 0 2 0 0 1\n", "slab is flat"},
        {"slab 0 0 0 1 0 0 0 0 1 0\n", "slab is flat"},
        {"ground 0 1 0 0 1\n", "ground is empty"},
        {"side all two_sided\nbox 0 0 0 1 1 1\n", "line 1: side before any shape"},
        {"box 0 0 0 1 1 1\nside +w two_sided\n", "line 2: no face +w"},
        {"ground 0 0 0 1 1\nside -x two_sided\n", "no face -x"},
        {"box 0 0 0 1 1 1\nside all\n", "side needs a face and properties"},
        {"box 0 0 0 1 1 1\nside all shiny\n", "unknown side property shiny"},
        {"box 0 0 0 1 1 1\nside all material 7\n", "material runs from 0 to 6"},
        {"box 0 0 0 1 1 1\nside all material\n", "material needs a number"},
        {"box 0 0 0 1 1 1\nside all flags 0x1FFFFFFFF\n", "flags are 32 bits"},
        {"cell 0\nbox 0 0 0 1 1 1\n", "cell needs a size"},
        {"block -4\nbox 0 0 0 1 1 1\n", "block needs a size"},
        {"cluster now\n", "cluster takes nothing"},
    };
    for (const Case& c : cases) {
        EspWorld world;
        std::string error;
        EXPECT_FALSE(EspParseWorld(c.text, &world, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    // A cluster whose every side is hidden has nothing to trace.
    EspWorld world = Parse("box 0 0 0 1 1 1\ncluster\nbox 2 2 2 3 3 3\nside all hidden\n");
    EspFileData data;
    std::string error;
    EXPECT_FALSE(EspBuildFile(world, &data, &error));
    EXPECT_NE(error.find("cluster 1 has no sides"), std::string::npos) << error;
    // Both boxes share one cluster, so its grid would span about 5001 unit cells on each axis,
    // some 125 thousand million in all, far more than a 32-bit count can hold.
    world = Parse("cell 1\nbox 0 0 0 1 1 1\nbox 5000 5000 5000 5001 5001 5001\n");
    EXPECT_FALSE(EspBuildFile(world, &data, &error));
    EXPECT_NE(error.find("too many cells"), std::string::npos) << error;
}

// The grid reaches at least a unit past the cluster's maximum, and every side is listed in the
// cells of its corners.
TEST(EspWorld, GridCoversEverySidePastTheMaximum)
{
    // Sizes from one unit to larger than most of the shapes, including 7, which does not divide
    // the extents evenly.
    for (int cell : {1, 7, 16, 100}) {
        EspWorld world = Parse(R"(
box 0 0 0 16 16 16
obox 30 8 -5 6 2 9 45 30 0
ground 0 -40 -40 48 48
cluster
slab 100 0 100 32 0 0 0 0 32 2
)");
        // Set after parsing, so the same description serves every cell size.
        world.CellSize = cell;
        EspFileData data;
        std::string error;
        ASSERT_TRUE(EspBuildFile(world, &data, &error)) << error;
        ASSERT_EQ(data.Clusters.size(), 2u);
        ASSERT_EQ(data.WorldInfo.size(), 1u);
        for (const Y3DESPFileCluster& c : data.Clusters) {
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(c.GridOrigin[k], c.Mins[k]);
                EXPECT_EQ(c.CellSize[k], cell);
                // The extra unit matters when the size divides the extent. An extent of 32 with
                // cells of 16 fits two cells exactly, but a corner on the maximum computes to cell
                // 2, which exists only if there is a third.
                EXPECT_GE(c.GridOrigin[k] + (float)(c.CellCount[k] * cell), c.Maxs[k] + 1);
            }
            EXPECT_EQ(c.LeafCount, c.CellCount[0] * c.CellCount[1] * c.CellCount[2]);
            for (int s = 0; s < c.SideCount; s++) {
                const Y3DESPFileSide& side = data.Sides[c.FirstSide + s];
                for (int i = 0; i < side.IndexCount; i++) {
                    // Indices count from the side's own first vertex, not from the start of the
                    // vertex lump.
                    const Y3DESPFileVertex& v =
                        data.Vertices[side.FirstVertex + data.Indices[side.FirstIndex + i]];
                    const float p[3] = {v.x, v.y, v.z};
                    int cellOf[3];
                    // Truncation works as rounding down here because the grid starts at the
                    // cluster's minimum, so the differences are not negative.
                    for (int k = 0; k < 3; k++)
                        cellOf[k] = (int)((p[k] - c.GridOrigin[k]) / (float)cell);
                    // Cells are numbered with x running fastest, then z, then y, after the
                    // cluster's first leaf. With counts 4, 2, 3 on x, y, z, cell (1, 1, 2) is 1 +
                    // 2 * 4 + 1 * 12 = 21.
                    const Y3DESPFileLeaf& leaf =
                        data.Leaves[c.FirstLeaf + cellOf[0] + cellOf[2] * c.CellCount[0] +
                                    cellOf[1] * c.CellCount[0] * c.CellCount[2]];
                    bool listed = false;
                    // Side references are relative to the cluster's first side, so they are
                    // compared with s and not with FirstSide + s.
                    for (int r = 0; r < leaf.SideRefCount; r++)
                        listed |= data.SideRefs[leaf.FirstSideRef + r] == s;
                    EXPECT_TRUE(listed) << "cell size " << cell << " side " << s;
                }
            }
        }
        const Y3DESPFileWorldInfo& info = data.WorldInfo[0];
        // The rectangle spans both clusters: -40 comes from the ground in the first, 132 from the
        // far edge of the slab in the second. Index 0 is x and index 1 is z.
        EXPECT_EQ(info.RectMins[0], -40.0f);
        EXPECT_EQ(info.RectMaxs[1], 132.0f);
        EXPECT_EQ((int)data.Blocks.size(), info.BlockCount[0] * info.BlockCount[1]);
        for (int k = 0; k < 2; k++)
            EXPECT_GE(info.BlockOrigin[k] + (float)(info.BlockCount[k] * info.BlockSize[k]),
                      info.RectMaxs[k] + 1);
    }
}

TEST(EspWorld, WritesTheLumpsInOrder)
{
    EspWorld world = Parse("box 0 0 0 1 1 1\nside +y material 3\n");
    EspFileData data;
    std::string error;
    ASSERT_TRUE(EspBuildFile(world, &data, &error));
    const std::vector<uint8_t> image = EspWriteImage(data);
    ASSERT_GE(image.size(), sizeof(Y3DESPFileHeader));
    EXPECT_EQ(memcmp(image.data(), "PSEY\x03\0\0\0", 8), 0);
    // Bytes per record as the writer lays them out: a side is seven 4-byte fields, 28, and a
    // cluster is twelve floats and ten integers, 88. The bare 48 is the single world info record.
    const int32_t expected[Y3DESP_LUMP_COUNT] = {
        (int32_t)data.Leaves.size() * 8,   (int32_t)data.Planes.size() * 16,
        (int32_t)data.Vertices.size() * 12, (int32_t)data.Indices.size() * 2,
        (int32_t)data.SideRefs.size() * 4, (int32_t)data.Sides.size() * 28,
        (int32_t)data.Clusters.size() * 88, 48,
        (int32_t)data.Blocks.size() * 8,   (int32_t)data.ClusterRefs.size() * 4,
        (int32_t)data.Brushes.size() * 8,  (int32_t)data.BrushPlanes.size() * 4,
    };
    int32_t end = (int32_t)sizeof(Y3DESPFileHeader);
    for (int lump = 0; lump < Y3DESP_LUMP_COUNT; lump++) {
        const Y3DESPFileLumpEntry e = EspLumpEntry(image, lump);
        EXPECT_EQ(e.Size, expected[lump]) << lump;
        // A lump may start after a gap left by alignment but may not overlap the one before it.
        EXPECT_GE(e.Offset, end);
        EXPECT_EQ(e.Offset % 4, 0);
        end = e.Offset + e.Size;
    }
    EXPECT_EQ((size_t)end, image.size());
    // The +y side's flags, field by field in its record.
    const Y3DESPFileLumpEntry sides = EspLumpEntry(image, Y3DESP_LUMP_SIDE);
    uint32_t flags;
    // The box's faces are in EspFaceName order, so +y is the third side and begins at 2 * 28. Five
    // 4-byte fields precede the flags, which puts them 20 bytes in.
    memcpy(&flags, image.data() + sides.Offset + 2 * 28 + 20, 4);
    EXPECT_EQ(flags, 0x04000000u);
}

// A file that cannot be opened reads as empty, which then fails the comparison with a built image,
// since that has at least a header.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The examples build, and the fuzz target's seeds are what they build to.
TEST(EspWorld, ExamplesBuildToTheFuzzSeeds)
{
    const char* src = getenv("SR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    for (const char* name : {"box", "yard", "tiles"}) {
        std::ifstream in(std::string(src) + "/tools/espbuild/examples/" + name + ".txt");
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(EspBuildFromText(text, &image, &error)) << name << ": " << error;
        // Compared byte for byte, so a change to the build or the layout that alters the output
        // fails here until the stored files are rebuilt. A missing example reads as empty text and
        // is refused as having no shapes.
        EXPECT_EQ(image, ReadFile(std::string(src) + "/fuzz/corpus/esp_load/" + name + ".esp"))
            << name;
    }
}

// Gives the tool's exit code, or -1 if it did not exit normally, so a crash cannot pass for one of
// the expected codes.
int RunTool(const std::string& command)
{
    int status = system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EspWorld, CommandLine)
{
    const char* bin = getenv("SR_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string tool = std::string(bin) + "/tools/espbuild";
    const std::string text = "cell 8\nbox 0 0 0 4 4 4\nground 0 -10 -10 10 10\n";
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the tool reads it.
    std::ofstream("world.txt") << text;
    std::ofstream("bad.txt") << "box 0 0 0\n";
    // Exit code 2 means wrong usage; 1 means that reading, parsing, building or writing failed.
    EXPECT_EQ(RunTool(tool), 2);
    EXPECT_EQ(RunTool(tool + " world.txt world.esp"), 0);
    const std::vector<uint8_t> written = ReadFile("world.esp");
    std::vector<uint8_t> expected;
    std::string error;
    ASSERT_TRUE(EspBuildFromText(text, &expected, &error));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(RunTool(tool + " bad.txt bad.esp"), 1);
    EXPECT_EQ(RunTool(tool + " missing.txt out.esp"), 1);
    // The description is good, so this gets as far as creating the output and fails there.
    EXPECT_EQ(RunTool(tool + " world.txt no-such-folder/out.esp"), 1);
}

}  // namespace
