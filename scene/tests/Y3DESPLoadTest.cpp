/*
 * Checks how a world file becomes the linked arrays of a Y3DESP, and what is left after a load
 * that fails. A text description is parsed and built into file records; a test may change those
 * records, or the bytes of the finished image, before the file is written and loaded. Three
 * outcomes are told apart: damage to the structure empties the world, a file that cannot be opened
 * leaves the previous world in place, and bad block or world info data costs only the block grid.
 * Failure tests therefore mostly load a good world first, so that an empty one can only come from
 * the bad load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "scene/tests/EspTestUtil.h"

namespace {

// The line "cluster" starts the second cluster: the two boxes are in cluster 0 and the ground in
// cluster 1. The brushes have 6, 6 and 5 planes, which gives the 17 brush planes expected below.
// Tests refer to these records by number, so a change here shifts their expectations.
const char* const kWorld = R"(
cell 8
block 16
box 0 0 0 10 4 10
side +y two_sided material 2
side -x no_mark
obox 20 2 5 2 1 3 30 0 0
cluster
ground 0 -20 -20 40 40
side +y flags 0x0A000008
)";

// Each test gets its own freshly built records and its own world, so it may damage data without
// affecting another test.
class ESPLoad : public ::testing::Test {
protected:
    void SetUp() override { data = BuildData(ParseWorld(kWorld)); }
    EspFileData data;
    TestWorld esp;
};

// Compares the loaded arrays with the file records one by one. Numbers in the file that point into
// another array must have become pointers, base + number, and derived values must agree with a
// fresh calculation.
TEST_F(ESPLoad, BuildsEveryRecordAndPointerFromTheFile)
{
    ASSERT_TRUE(LoadData(&esp, data));
    // The counts are asserted before the loops, because the loops use the loaded counts to index
    // the file's arrays.
    ASSERT_EQ(esp.m_nPlanes, (int)data.Planes.size());
    ASSERT_EQ(esp.m_nSides, (int)data.Sides.size());
    ASSERT_EQ(esp.m_nLeaves, (int)data.Leaves.size());
    ASSERT_EQ(esp.m_nClusters, 2);
    ASSERT_EQ(esp.m_nVertices, (int)data.Vertices.size());
    ASSERT_EQ(esp.m_nIndices, (int)data.Indices.size());
    ASSERT_EQ(esp.m_nSideRefs, (int)data.SideRefs.size());
    ASSERT_EQ(esp.m_nBlocks, (int)data.Blocks.size());
    ASSERT_EQ(esp.m_nClusterRefs, (int)data.ClusterRefs.size());
    ASSERT_EQ(esp.m_nBrushes, 3);
    ASSERT_EQ(esp.m_nBrushPlanes, 17);
    EXPECT_FALSE(esp.m_bUseBlockGrid);

    for (int i = 0; i < esp.m_nPlanes; i++) {
        const Y3DPlane& p = esp.m_pPlanes[i];
        EXPECT_EQ(p.Normal.x, data.Planes[i].Normal[0]);
        EXPECT_EQ(p.Normal.z, data.Planes[i].Normal[2]);
        EXPECT_EQ(p.Dist, data.Planes[i].Dist);
        // The loader works out type and sign bits from the normal, so they are compared with the
        // helper functions and not with a file field.
        EXPECT_EQ(p.Type, ClassifyPlaneNormal(p.Normal));
        EXPECT_EQ(p.SignBits, VecSignBits(p.Normal));
    }
    for (int i = 0; i < esp.m_nBrushPlanes; i++)
        EXPECT_EQ(esp.m_pBrushPlanes[i], esp.m_pPlanes + data.BrushPlanes[i]);
    for (int i = 0; i < esp.m_nBrushes; i++) {
        EXPECT_EQ(esp.m_pBrushes[i].FirstPlane,
                  esp.m_pBrushPlanes + data.Brushes[i].FirstBrushPlane);
        EXPECT_EQ(esp.m_pBrushes[i].Count, data.Brushes[i].BrushPlaneCount);
    }
    for (int i = 0; i < esp.m_nSides; i++) {
        const Y3DESPSide& s = esp.m_pSides[i];
        const Y3DESPFileSide& f = data.Sides[i];
        EXPECT_EQ(s.Plane, esp.m_pPlanes + f.Plane);
        EXPECT_EQ(s.FirstVertex, esp.m_pVertices + f.FirstVertex);
        EXPECT_EQ(s.VertexCount, f.VertexCount);
        EXPECT_EQ(s.FirstIndex, esp.m_pIndices + f.FirstIndex);
        EXPECT_EQ(s.IndexCount, f.IndexCount);
        EXPECT_EQ(s.Flags, f.Flags);
        EXPECT_EQ(s.Brush, esp.m_pBrushes + f.Brush);
        // The stamp marks sides a query has already tested, so it has to start at 0 in a new
        // world.
        EXPECT_EQ(s.Stamp, 0);
    }
    for (int i = 0; i < esp.m_nLeaves; i++) {
        EXPECT_EQ(esp.m_pLeaves[i].FirstSideRef, esp.m_pSideRefs + data.Leaves[i].FirstSideRef);
        EXPECT_EQ(esp.m_pLeaves[i].Count, data.Leaves[i].SideRefCount);
    }
    for (int i = 0; i < esp.m_nClusters; i++) {
        const Y3DESPCluster& c = esp.m_pClusters[i];
        const Y3DESPFileCluster& f = data.Clusters[i];
        EXPECT_EQ(c.Box.Mins.x, f.Mins[0]);
        EXPECT_EQ(c.Box.Maxs.y, f.Maxs[1]);
        // Centre and half extents come from the corners: 0 to 10 gives centre 5 and extent 5.
        EXPECT_FLOAT_EQ(c.Box.Center.z, (f.Mins[2] + f.Maxs[2]) / 2);
        EXPECT_FLOAT_EQ(c.Box.Extents.x, (f.Maxs[0] - f.Mins[0]) / 2);
        EXPECT_EQ(c.GridOrigin.y, f.GridOrigin[1]);
        EXPECT_EQ(c.GridVector.z, f.GridVector[2]);
        EXPECT_EQ(c.CellSize[2], 8);
        // The inverse of the cell size 8, which is exact in a float and can be compared without
        // tolerance.
        EXPECT_EQ(c.InvCellSize[1], 0.125f);
        EXPECT_EQ(c.FirstSide, esp.m_pSides + f.FirstSide);
        EXPECT_EQ(c.SideCount, f.SideCount);
        EXPECT_EQ(c.FirstLeaf, esp.m_pLeaves + f.FirstLeaf);
        EXPECT_EQ(c.LeafCount, f.CellCount[0] * f.CellCount[1] * f.CellCount[2]);
        EXPECT_EQ(c.Stride[0], 1);
        // Leaves run along x, then z, then y. One step in y therefore skips a whole x-z layer and
        // one step in z a row of x: a grid of 4 x 2 x 3 cells has the strides 1, 12 and 4.
        EXPECT_EQ(c.Stride[1], f.CellCount[0] * f.CellCount[2]);
        EXPECT_EQ(c.Stride[2], f.CellCount[0]);
    }
    const Y3DESPFileWorldInfo& info = data.WorldInfo[0];
    EXPECT_EQ(esp.m_vRectMins[0], info.RectMins[0]);
    EXPECT_EQ(esp.m_vRectMaxs[1], info.RectMaxs[1]);
    EXPECT_EQ(esp.m_vBlockOrigin[1], info.BlockOrigin[1]);
    EXPECT_EQ(esp.m_vBlockVector[0], info.BlockVector[0]);
    EXPECT_EQ(esp.m_nBlockSize[0], 16);
    EXPECT_EQ(esp.m_nBlockCount[1], info.BlockCount[1]);
    EXPECT_EQ(esp.m_fInvBlockSize[1], 1.0f / 16);
    for (int i = 0; i < esp.m_nBlocks; i++) {
        EXPECT_EQ(esp.m_pBlocks[i].FirstClusterRef,
                  esp.m_pClusterRefs + data.Blocks[i].FirstClusterRef);
        EXPECT_EQ(esp.m_pBlocks[i].Count, data.Blocks[i].ClusterRefCount);
    }
}

// The side boxes reach half a unit behind the plane, and in front of it too when two-sided.
TEST_F(ESPLoad, SideBoxesReachBehindAndInFront)
{
    ASSERT_TRUE(LoadData(&esp, data));
    // Sides of the first box in face order +x -x +y -y +z -z.
    const Y3DAABB& top = esp.m_pSides[2].Box;  // two-sided, at y = 4
    EXPECT_FLOAT_EQ(top.Mins.y, 3.5f);
    EXPECT_FLOAT_EQ(top.Maxs.y, 4.5f);
    EXPECT_FLOAT_EQ(top.Mins.x, 0.0f);
    EXPECT_FLOAT_EQ(top.Maxs.z, 10.0f);
    EXPECT_FLOAT_EQ(top.Center.y, 4.0f);
    EXPECT_FLOAT_EQ(top.Extents.y, 0.5f);
    // The normal points to -x, so behind the plane is +x: the box grows from 0 to 0.5 and not
    // below 0.
    const Y3DAABB& left = esp.m_pSides[1].Box;  // one-sided, normal -x at x = 0
    EXPECT_FLOAT_EQ(left.Mins.x, 0.0f);
    EXPECT_FLOAT_EQ(left.Maxs.x, 0.5f);
    EXPECT_FLOAT_EQ(left.Maxs.y, 4.0f);
}

TEST_F(ESPLoad, SideWithoutPlaneHasBoxOverItsCornersOnly)
{
    // A plane number of -1 is accepted and means that the side has no plane. With no normal to
    // extend along, the box stays flat at x = 0.
    data.Sides[1].Plane = -1;
    ASSERT_TRUE(LoadData(&esp, data));
    const Y3DESPSide& s = esp.m_pSides[1];
    EXPECT_EQ(s.Plane, nullptr);
    EXPECT_FLOAT_EQ(s.Box.Mins.x, 0.0f);
    EXPECT_FLOAT_EQ(s.Box.Maxs.x, 0.0f);
    EXPECT_FLOAT_EQ(s.Box.Maxs.y, 4.0f);
}

// The four lowest bits are two-sided, shoot-through, no-mark and pick-through, in that order. For
// example, 0x03000005 has bits 1 and 4 set, hence two-sided and no-mark.
TEST(ESPFlags, DecodeIntoSurfaceProperties)
{
    struct Case {
        DWORD flags;
        BYTE twoSided, shoot, noMark, pick;
        // The material is the number in the high byte less one, so 0x03 gives 2 and 0x07 gives 6.
        // Zero and numbers above 7 give 0, and the top three bits do not count: 0xE4 is read as 4
        // and gives 3.
        int material;
    } cases[] = {
        {0x03000005, 1, 0, 1, 0, 2},  {0x00000000, 0, 0, 0, 0, 0}, {0x0000000F, 1, 1, 1, 1, 0},
        {0x01000002, 0, 1, 0, 0, 0},  {0x07000008, 0, 0, 0, 1, 6}, {0x08000000, 0, 0, 0, 0, 0},
        {0x1F000000, 0, 0, 0, 0, 0},  {0xE4FFFFF0, 0, 0, 0, 0, 3}, {0x000000F1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Y3DMeshProps props;
        // Filling the struct with a nonzero pattern first shows up any field the decoder leaves
        // unwritten, the reserved bytes included.
        memset(&props, 0xCC, sizeof(props));
        Y3DESP::DecodeSideFlags(c.flags, &props);
        EXPECT_EQ(props.TwoSided, c.twoSided) << std::hex << c.flags;
        EXPECT_EQ(props.CanShootThrough, c.shoot) << std::hex << c.flags;
        EXPECT_EQ(props.NoMark, c.noMark) << std::hex << c.flags;
        EXPECT_EQ(props.CanPickThrough, c.pick) << std::hex << c.flags;
        EXPECT_EQ(props.MaterialType, c.material) << std::hex << c.flags;
        for (BYTE b : props.Reserved)
            EXPECT_EQ(b, 0);
    }
}

// Side n of the probe grid belongs to leaf n, so the side that was tested tells which leaf the ray
// looked up. Four columns in x and three in z make the leaf cx + 4 * cz + 12 * cy: cell x 1, y 1,
// z 2 is leaf 1 + 8 + 12 = 21.
TEST_F(ESPLoad, LeavesRunXThenZThenY)
{
    const int counts[3] = {4, 2, 3};
    ASSERT_TRUE(LoadData(&esp, ProbeGrid(counts, 10, Y3DVector3(-5, 0, 100))));
    for (int cy = 0; cy < 2; cy++) {
        for (int cz = 0; cz < 3; cz++) {
            for (int cx = 0; cx < 4; cx++) {
                // A short ray inside the cell tests its leaf only.
                Y3DVector3 start(-5 + 10 * cx + 3.0f, 10 * cy + 3.0f, 100 + 10 * cz + 3.0f);
                // The ray runs from 3 to 7 within a cell of 10 on each axis, so it does not touch
                // a neighbouring cell.
                Y3DVector3 delta(4, 4, 4);
                Y3DRayTraceResult result;
                EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 1.0f));
                EXPECT_EQ(esp.m_nSideTests, 1);
                const int leaf = cx + 4 * cz + 12 * cy;
                // A side carries the stamp of the query that last tested it, so an equal stamp
                // proves that this very side was the one tested.
                EXPECT_EQ(esp.m_pSides[leaf].Stamp, esp.m_nQueryStamp) << cx << cy << cz;
            }
        }
    }
}

// The box fills sides 0 to 5, so the second cluster starts at side 6. If its refs were taken as
// numbers in the whole array, the ray would get a box side, and not the ground with material 5.
TEST(ESPLoadRefs, SideRefsAreRelativeToTheirCluster)
{
    TestWorld esp;
    ASSERT_TRUE(LoadText(&esp, R"(
cell 16
box 0 0 0 4 4 4
side all material 1
cluster
ground 0 -50 -50 50 50
side +y material 5
)"));
    ASSERT_EQ(esp.m_pClusters[1].FirstSide, esp.m_pSides + 6);
    // The ray goes down beside the box, from y = 10 over a length of 20, and meets the ground at y
    // = 0.
    Y3DVector3 start(30, 10, 30), delta(0, -1, 0);
    Y3DRayTraceResult result;
    ASSERT_TRUE(esp.RayTrace(&result, &start, &delta, 20.0f));
    EXPECT_EQ(result.Props.MaterialType, 5);
    EXPECT_FLOAT_EQ(result.ExactPoint.y, 0.0f);
}

// Brushes are optional. The sides in the file still hold their brush numbers, but without a brush
// array the pointer must be null and not an offset from a null base.
TEST_F(ESPLoad, EmptyBrushLumpsLoadWithoutAMessage)
{
    LogCapture log;
    data.Brushes.clear();
    data.BrushPlanes.clear();
    ASSERT_TRUE(LoadData(&esp, data));
    EXPECT_EQ(log.MessageCount(), 0) << log.Text();
    EXPECT_EQ(esp.m_pBrushes, nullptr);
    EXPECT_EQ(esp.m_pBrushPlanes, nullptr);
    EXPECT_EQ(esp.m_pSides[0].Brush, nullptr);
    EXPECT_EQ(esp.m_nSides, (int)data.Sides.size());
}

TEST_F(ESPLoad, EmptyOrShortWorldInfoIsZeroed)
{
    // The sizes stand for a lump that is missing and one that is too short for its record. Both
    // are treated alike.
    for (int size : {0, 20}) {
        LogCapture log;
        std::vector<uint8_t> image = EspWriteImage(data);
        Y3DESPFileLumpEntry entry = EspLumpEntry(image, Y3DESP_LUMP_WORLDINFO);
        entry.Size = size;
        // The directory starts 8 bytes into the file and has 8 bytes per lump. Only this entry is
        // changed; the data it points to stays as it was.
        memcpy(image.data() + 8 + 8 * Y3DESP_LUMP_WORLDINFO, &entry, sizeof(entry));
        WriteBytes("world.esp", image);
        // The load still succeeds, because the world can be queried through its clusters without
        // this lump.
        ASSERT_TRUE(esp.Load("world.esp"));
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(esp.m_vRectMins[k], 0.0f);
            EXPECT_EQ(esp.m_vRectMaxs[k], 0.0f);
            EXPECT_EQ(esp.m_vBlockOrigin[k], 0.0f);
            EXPECT_EQ(esp.m_nBlockSize[k], 0);
            EXPECT_EQ(esp.m_nBlockCount[k], 0);
            EXPECT_EQ(esp.m_fInvBlockSize[k], 0.0f);
        }
        // The blocks no longer fit a grid: the block grid finds nothing, the clusters still do.
        EXPECT_EQ(esp.m_nBlocks, 0);
        EXPECT_TRUE(log.Has("Failed to read block lump Y3DESP::ReadBlockLump"));
        // From y = 10 the ray goes down to -10 and crosses the ground at 0, clear of both boxes.
        // The same ray is used with the grid off and on, so the different results come from the
        // grid alone.
        Y3DVector3 start(30, 10, 30), delta(0, -20, 0);
        Y3DRayTraceResult result;
        EXPECT_TRUE(esp.RayTrace(&result, &start, &delta, 1.0f));
        esp.m_bUseBlockGrid = true;
        EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 1.0f));
        // The same world is loaded again for the next size and must start with the grid off.
        esp.m_bUseBlockGrid = false;
    }
}

// Bytes 0 and 4 lie in the magic and the version, and 103 bytes are one short of the 104-byte
// header. Once the file is open, a failed header check also drops the world that was loaded
// before.
TEST_F(ESPLoad, HeaderFailuresEmptyTheWorld)
{
    const std::vector<uint8_t> good = EspWriteImage(data);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"version 2", [](std::vector<uint8_t>& b) { b[4] = 2; },
         "Y3DESP::Load(), Wrong file format or version"},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'Q'; },
         "Y3DESP::Load(), Wrong file format or version"},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(103); },
         "Y3DESP::Load(), Failed to read file header"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ASSERT_TRUE(LoadData(&esp, data));
        std::vector<uint8_t> image = good;
        c.damage(image);
        WriteBytes("bad.esp", image);
        EXPECT_FALSE(esp.Load("bad.esp")) << c.name;
        EXPECT_TRUE(IsEmpty(esp)) << c.name;
        EXPECT_TRUE(log.Has(c.message)) << c.name << "\n" << log.Text();
    }
}

// Here the failure comes before anything is read, so the old world stays whole. This is the
// opposite of a file that opens and then proves bad. A null name is refused in the same way.
TEST_F(ESPLoad, UnopenableFileKeepsTheWorld)
{
    LogCapture log;
    ASSERT_TRUE(LoadData(&esp, data));
    EXPECT_FALSE(esp.Load("missing.esp"));
    EXPECT_EQ(esp.m_nSides, (int)data.Sides.size());
    EXPECT_TRUE(log.Has("Y3DESP::Load(), Cannot open file missing.esp!"));
    EXPECT_FALSE(esp.Load(nullptr));
    EXPECT_EQ(esp.m_nClusters, 2);
}

// Lump directory entries that do not fit the file or their records: every lump that another
// refers into fails the load and empties the world.
TEST_F(ESPLoad, LumpsOutsideTheFileAreRefused)
{
    // Indexed by lump number; a null entry marks a lump that this test leaves out.
    const char* const messages[Y3DESP_LUMP_COUNT] = {
        "Failed to read leaf lump Y3DESP::ReadLeafLump",
        "Failed to read plane lump Y3DESP::ReadPlaneLump",
        "Failed to read vertex lump Y3DESP::ReadVertexLump",
        "Failed to read index lump Y3DESP::ReadIndexLump",
        "Failed to read leaf side lump Y3DESP::ReadSideRefLump",
        "Failed to read side lump Y3DESP::ReadSideLump",
        "Failed to read cluster lump Y3DESP::ReadClusterLump",
        nullptr,
        nullptr,
        "Failed to read cluster reference lump Y3DESP::ReadClusterRefLump",
        "Y3DESP::ReadBrushLump, Failed to read brush lump",
        "Failed to read plane reference lump Y3DESP::ReadBrushPlaneLump",
    };
    const std::vector<uint8_t> good = EspWriteImage(data);
    const int fileSize = (int)good.size();
    // In order: the lump ends 4 bytes past the file, starts before it, has a negative size, is not
    // a whole number of records, or starts so high that offset + size can overflow a signed 32-bit
    // sum. With a size of 40 in a file of 1000 bytes, the first gives offset 964 and end 1004.
    const std::function<void(Y3DESPFileLumpEntry&)> damages[] = {
        [&](Y3DESPFileLumpEntry& e) { e.Offset = fileSize - e.Size + 4; },
        [](Y3DESPFileLumpEntry& e) { e.Offset = -4; },
        [](Y3DESPFileLumpEntry& e) { e.Size = -e.Size; },
        [](Y3DESPFileLumpEntry& e) { e.Size -= 1; },
        [](Y3DESPFileLumpEntry& e) { e.Offset = 0x7FFFFFF0; },
    };
    for (int lump = 0; lump < Y3DESP_LUMP_COUNT; lump++) {
        if (!messages[lump])
            continue;
        for (size_t d = 0; d < std::size(damages); d++) {
            LogCapture log;
            ASSERT_TRUE(LoadData(&esp, data));
            std::vector<uint8_t> image = good;
            Y3DESPFileLumpEntry entry = EspLumpEntry(image, lump);
            // An empty lump would make some of the damage pointless, as negating a size of 0
            // changes nothing.
            ASSERT_GT(entry.Size, 0) << lump;
            damages[d](entry);
            memcpy(image.data() + 8 + 8 * lump, &entry, sizeof(entry));
            WriteBytes("bad.esp", image);
            EXPECT_FALSE(esp.Load("bad.esp")) << "lump " << lump << " damage " << d;
            EXPECT_TRUE(IsEmpty(esp)) << "lump " << lump << " damage " << d;
            EXPECT_TRUE(log.Has(messages[lump])) << "lump " << lump << " damage " << d;
            // Two messages are expected: the one naming the lump and the general one naming the
            // file.
            EXPECT_TRUE(log.Has("Y3DESP::Load(), Damaged file [bad.esp]!"));
        }
    }
}

// Here the file's layout is sound and only the values inside the records are wrong. Each case
// breaks one rule between arrays, and the message shows which reader refused it.
TEST_F(ESPLoad, IndicesAndCountsOutsideTheirArraysAreRefused)
{
    const char* side = "Failed to read side lump Y3DESP::ReadSideLump";
    const char* leaf = "Failed to read leaf lump Y3DESP::ReadLeafLump";
    const char* cluster = "Failed to read cluster lump Y3DESP::ReadClusterLump";
    const char* brush = "Y3DESP::ReadBrushLump, Failed to read brush lump";
    const char* brushPlane = "Failed to read plane reference lump Y3DESP::ReadBrushPlaneLump";
    const char* clusterRef = "Failed to read cluster reference lump Y3DESP::ReadClusterRefLump";
    const int planes = (int)data.Planes.size(), vertices = (int)data.Vertices.size();
    const int indices = (int)data.Indices.size(), refs = (int)data.SideRefs.size();
    const int leaves = (int)data.Leaves.size(), sides = (int)data.Sides.size();
    // A copy taken before any damage, used to find and break refs of the first cluster.
    const Y3DESPFileCluster c0 = data.Clusters[0];
    // A side ref inside cluster 0's leaves.
    int refInCluster0 = -1;
    // Many cells can be empty, so the search goes on to the first leaf that has a ref. Damage to a
    // ref chosen blindly might fall to another cluster with other limits.
    for (int l = c0.FirstLeaf; l < c0.FirstLeaf + c0.LeafCount && refInCluster0 < 0; l++) {
        if (data.Leaves[l].SideRefCount > 0)
            refInCluster0 = data.Leaves[l].FirstSideRef;
    }
    ASSERT_GE(refInCluster0, 0);

    struct Case {
        const char* name;
        std::function<void(EspFileData&)> damage;
        const char* message;
    } cases[] = {
        {"side plane", [&](EspFileData& d) { d.Sides[3].Plane = planes; }, side},
        {"side first vertex", [&](EspFileData& d) { d.Sides[3].FirstVertex = vertices - 2; }, side},
        {"side vertex count", [](EspFileData& d) { d.Sides[3].VertexCount = -1; }, side},
        {"side first index", [&](EspFileData& d) { d.Sides[3].FirstIndex = indices - 1; }, side},
        {"side negative index", [](EspFileData& d) { d.Sides[3].FirstIndex = -4; }, side},
        {"side corner count", [&](EspFileData& d) { d.Sides[0].IndexCount = indices + 1; }, side},
        {"corner past vertices", [](EspFileData& d) { d.Indices.back() = 60000; }, side},
        {"corner past side's start",
         [&](EspFileData& d) {
             // Corner 4 looks small, but it counts from the side's first vertex: (vertices - 4) +
             // 4 = vertices, one past the end. A check of the corner number alone would let it
             // through.
             d.Sides.back().FirstVertex = vertices - 4;
             d.Indices[d.Sides.back().FirstIndex] = 4;
         },
         side},
        {"leaf refs", [&](EspFileData& d) { d.Leaves.back().SideRefCount = refs + 1; }, leaf},
        {"leaf negative count", [](EspFileData& d) { d.Leaves[0].SideRefCount = -1; }, leaf},
        {"leaf first ref",
         [&](EspFileData& d) {
             // The first ref is already one past the array, although the count of 1 is harmless in
             // itself.
             d.Leaves[0].FirstSideRef = refs;
             d.Leaves[0].SideRefCount = 1;
         },
         leaf},
        {"side ref past cluster",
         [&](EspFileData& d) { d.SideRefs[refInCluster0] = c0.SideCount; }, cluster},
        {"negative side ref", [&](EspFileData& d) { d.SideRefs[refInCluster0] = -1; }, cluster},
        {"cell counts", [](EspFileData& d) { d.Clusters[0].CellCount[1] += 1; }, cluster},
        {"zero cell count", [](EspFileData& d) { d.Clusters[0].CellCount[2] = 0; }, cluster},
        {"negative cell counts",
         [](EspFileData& d) {
             // Two negative counts cancel out, so the product still equals the leaf count. The
             // case passes only if the sign of each count is checked as well.
             d.Clusters[0].CellCount[0] = -d.Clusters[0].CellCount[0];
             d.Clusters[0].CellCount[1] = -d.Clusters[0].CellCount[1];
         },
         cluster},
        {"huge cell counts",
         [](EspFileData& d) {
             // The product is 2 to the power 48. Its low 32 bits are all zero, so a product formed
             // in 32 bits would lose the size.
             d.Clusters[0].CellCount[0] = 0x10000;
             d.Clusters[0].CellCount[1] = 0x10000;
             d.Clusters[0].CellCount[2] = 0x10000;
         },
         cluster},
        {"cell size 0", [](EspFileData& d) { d.Clusters[1].CellSize[0] = 0; }, cluster},
        {"negative cell size", [](EspFileData& d) { d.Clusters[1].CellSize[1] = -8; }, cluster},
        {"cluster leaves", [&](EspFileData& d) { d.Clusters[1].FirstLeaf = leaves - 1; }, cluster},
        {"cluster sides", [&](EspFileData& d) { d.Clusters[1].SideCount = sides; }, cluster},
        {"cluster first side", [](EspFileData& d) { d.Clusters[0].FirstSide = -1; }, cluster},
        {"brush plane", [&](EspFileData& d) { d.BrushPlanes[5] = planes; }, brushPlane},
        {"negative brush plane", [](EspFileData& d) { d.BrushPlanes[0] = -1; }, brushPlane},
        {"brush planes", [](EspFileData& d) { d.Brushes[2].BrushPlaneCount = 6; }, brush},
        {"brush first plane", [](EspFileData& d) { d.Brushes[1].FirstBrushPlane = -6; }, brush},
        {"cluster ref", [](EspFileData& d) { d.ClusterRefs[0] = 2; }, clusterRef},
        {"negative cluster ref", [](EspFileData& d) { d.ClusterRefs[0] = -1; }, clusterRef},
        {"lost planes",
         [](EspFileData& d) {
             // The brush lumps are emptied along with the planes. Otherwise the brush planes would
             // point past the empty plane array and could be refused before the sides are.
             d.Planes.clear();
             d.BrushPlanes.clear();
             d.Brushes.clear();
         },
         side},
        {"lost vertices", [](EspFileData& d) { d.Vertices.clear(); }, side},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ASSERT_TRUE(LoadData(&esp, data));
        // The damage is done to a copy, so each case starts from the undamaged records.
        EspFileData bad = data;
        c.damage(bad);
        EXPECT_FALSE(LoadData(&esp, bad, "bad.esp")) << c.name;
        EXPECT_TRUE(IsEmpty(esp)) << c.name;
        EXPECT_TRUE(log.Has(c.message)) << c.name << "\n" << log.Text();
    }
}

// Blocks only speed up the search, so damage to them does not fail the load. The cases are a ref
// range past the end, a negative first ref, a block count that no longer matches the records, a
// block size of 0 and a missing block. Each one drops the whole grid and keeps both clusters.
TEST_F(ESPLoad, DamagedBlocksLeaveTheBlockGridEmpty)
{
    const std::function<void(EspFileData&)> damages[] = {
        [](EspFileData& d) { d.Blocks[1].ClusterRefCount = (int)d.ClusterRefs.size(); },
        [](EspFileData& d) { d.Blocks[0].FirstClusterRef = -1; },
        [](EspFileData& d) { d.WorldInfo[0].BlockCount[0] += 1; },
        [](EspFileData& d) { d.WorldInfo[0].BlockSize[1] = 0; },
        [](EspFileData& d) { d.Blocks.pop_back(); },
    };
    for (const auto& damage : damages) {
        LogCapture log;
        EspFileData bad = data;
        damage(bad);
        ASSERT_TRUE(LoadData(&esp, bad, "bad.esp"));
        EXPECT_EQ(esp.m_nBlocks, 0);
        EXPECT_EQ(esp.m_pBlocks, nullptr);
        EXPECT_EQ(esp.m_nClusters, 2);
        EXPECT_TRUE(log.Has("Failed to read block lump Y3DESP::ReadBlockLump"));
        // With the grid switched on, the ray finds nothing although the ground is still loaded:
        // the query does not fall back to the clusters by itself.
        esp.m_bUseBlockGrid = true;
        Y3DVector3 start(30, 10, 30), delta(0, -20, 0);
        Y3DRayTraceResult result;
        EXPECT_FALSE(esp.RayTrace(&result, &start, &delta, 1.0f));
        esp.m_bUseBlockGrid = false;
    }
}

// The sizes run from a bare header of 104 bytes without lump data to a file that lacks only its
// last byte. Even that single byte must make the load fail.
TEST_F(ESPLoad, TruncatedFilesAreRefused)
{
    const std::vector<uint8_t> good = EspWriteImage(data);
    for (size_t size : {(size_t)104, good.size() / 3, good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> image(good.begin(), good.begin() + (long)size);
        WriteBytes("bad.esp", image);
        EXPECT_FALSE(esp.Load("bad.esp")) << size;
        EXPECT_TRUE(IsEmpty(esp)) << size;
    }
}

// Release must also work on a world that was never loaded and on one already released. A load over
// a loaded world replaces it completely: the small file leaves 6 sides and 1 cluster, with nothing
// of the larger world added.
TEST_F(ESPLoad, ReleaseAndReload)
{
    esp.Release();
    EXPECT_TRUE(IsEmpty(esp));
    ASSERT_TRUE(LoadData(&esp, data));
    ASSERT_TRUE(LoadText(&esp, "box 0 0 0 1 1 1\n", "small.esp"));
    EXPECT_EQ(esp.m_nSides, 6);
    EXPECT_EQ(esp.m_nClusters, 1);
    esp.Release();
    esp.Release();
    EXPECT_TRUE(IsEmpty(esp));
}

}  // namespace
