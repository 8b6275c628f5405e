// The static scene: grouping of surfaces, the binary form and its damaged variants, the BSP
// visibility queries and the two passes on the device.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>

#include "base/YFile.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DScene.h"
#include "scene/tests/EngineFixture.h"

namespace {

// Checks how the static scene groups surfaces, saves and loads them, picks the visible ones
// through a BSP tree and draws them. Add puts small squares into the scene, which sorts them into
// groups with parallel arrays of triangles and records. The file tests write those to scene.bin,
// damage the bytes and load them back. The drawing tests fill the visible sets through the tree or
// by hand, render inside an engine frame and compare pixels, uploaded bytes and buffer counts.
D3DMATERIAL8 Material(float alpha = 1)
{
    D3DMATERIAL8 m = {};
    m.Diffuse = {1, 1, 1, alpha};
    m.Ambient = {1, 1, 1, 1};
    return m;
}

// A square of two triangles facing -z at depth z, centred on (cx, cy).
std::vector<Y3DVertex> Square(float cx, float cy, float z, float half)
{
    // The last argument is the second texture coordinate, and the normal is the same for all
    // corners.
    auto v = [&](float x, float y, float u, float w) {
        return Y3DVertex{cx + x, cy + y, z, 0, 0, -1, u, w};
    };
    // Both triangles run clockwise for an eye at smaller z looking along +z. Shared corners are
    // repeated because the triangles carry no indices.
    return {v(-half, half, 0, 0), v(half, half, 1, 0), v(-half, -half, 0, 1),
            v(half, half, 1, 0),  v(half, -half, 1, 1), v(-half, -half, 0, 1)};
}

// Gives a test an empty scene on the engine's device and two one-colour textures on disk for its
// groups to load.
class SceneTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The textures have to exist before the first Add, because a group takes its texture when
        // it is opened. The wall's colour 0xC03020 is the one the pixel checks look for.
        CreateDirectory("Textures", nullptr);
        WriteBytes("Textures/Wall.bmp", SolidBmp(4, 4, 0xC03020));
        WriteBytes("Textures/Light.bmp", SolidBmp(4, 4, 0x808080));
        m_Scene.Init(dev());
    }
    void TearDown() override
    {
        // The scene holds buffers made on the engine's device, so it goes before the engine does.
        // Some tests have already released it, so a second Release must do no harm.
        m_Scene.Release();
        EngineTest::TearDown();
    }
    // Adds an 8 by 8 square at z = 10, centred on (cx, 0), as two triangles under an identity
    // matrix. reserved0 goes into a mesh property that takes part in the grouping.
    bool Add(const char* tex, const char* tex2, const D3DMATERIAL8& m, bool twoSided,
             BYTE reserved0 = 0, float cx = 0)
    {
        Y3DMeshProps props = {};
        props.Reserved[0] = reserved0;
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::vector<Y3DVertex> sq = Square(cx, 0, 10, 4);
        return m_Scene.AddTriangles(tex, tex2, &m, twoSided, &props, matrix, sq.data(), 2);
    }
    // One frame of the opaque pass with the square whose triangles start at `first` as group
    // 0's visible set; the target's pixels, and the frame's uploaded bytes when asked.
    std::vector<uint32_t> DrawGroupSquare(Y3DViewport* viewport, int first,
                                          DWORD* uploadBytes = nullptr)
    {
        Y3DSceneGroup& g = m_Scene.m_pGroups[0];
        // Stands in for UpdateVisibleSets. `first` counts in the scene's whole triangle array, so
        // first + 1 must exist, and the two triangles should belong to group 0.
        memcpy(g.pVisible, &m_Scene.m_pTriangles[first], 2 * sizeof(Y3DSceneTriangle));
        g.Rec.nVisible = 2;
        viewport->Active();
        m_Engine.BeginRender();
        viewport->Clear();
        // Without lighting the pixels can be compared with the texture's own colour.
        dev()->EnableLighting(false);
        EXPECT_TRUE(m_Scene.Render(viewport, Y3DSCENE_PASS_OPAQUE));
        // Read after the draw but before the frame ends, since the counter belongs to the current
        // frame.
        if (uploadBytes)
            *uploadBytes = SrD3DCurrentFrameStats(dev()->GetD3DDevice()).uploadBytes;
        std::vector<uint32_t> pixels = ReadBackTarget(dev());
        m_Engine.EndRender();
        m_Engine.Present();
        return pixels;
    }
    std::string SaveBytes()
    {
        YFile f;
        EXPECT_TRUE(f.Open("scene.bin", YFILE_WRITE | YFILE_BINARY));
        EXPECT_TRUE(m_Scene.Save(&f));
        // Closed before it is read back, so that all written bytes are in the file.
        f.Close();
        FILE* in = PlatformFopen("scene.bin", "rb");
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0) s.append(buf, n);
        fclose(in);
        return s;
    }
    // Replaces scene.bin with the given bytes and returns what Load says. The scene stays with the
    // caller, who releases it even after a failed load.
    bool LoadBytes(Y3DScene* scene, const std::string& bytes)
    {
        WriteBytes("scene.bin", bytes);
        YFile f;
        EXPECT_TRUE(f.Open("scene.bin", YFILE_READ));
        bool ok = scene->Load(dev(), &f);
        f.Close();
        return ok;
    }
    Y3DScene m_Scene;
};

TEST_F(SceneTest, SurfacesShareAGroupByTextureMaterialAndFlags)
{
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "Textures\\Light.bmp", Material(), false));
    ASSERT_TRUE(Add("TEXTURES\\wall.BMP", "", Material(), false));  // case and second texture
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), true));   // two-sided
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(0.98f), false));
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 7));  // a compared byte
    // The first two surfaces share group 0; a second side, another alpha and another property byte
    // open groups 1, 2 and 3.
    ASSERT_EQ(m_Scene.m_nGroups, 4);
    EXPECT_EQ(m_Scene.m_nTriangles, 10);
    EXPECT_EQ(m_Scene.m_pGroups[0].Rec.nTriangles, 4);
    // The group keeps the second texture of the surface that opened it, although the next surface
    // to join had none.
    EXPECT_STREQ(m_Scene.m_pGroups[0].Rec.szTexture2, "Textures\\Light.bmp");
    EXPECT_NE(m_Scene.m_pGroups[0].pTexture, nullptr);
    EXPECT_EQ(m_Scene.m_pGroups[0].Rec.nPass, Y3DSCENE_PASS_OPAQUE);
    // An alpha of 0.98 is already enough to move a group to the transparent pass.
    EXPECT_EQ(m_Scene.m_pGroups[2].Rec.nPass, Y3DSCENE_PASS_TRANSPARENT);
    EXPECT_EQ(m_Scene.m_pGroups[3].Rec.nIndex, 3);
    // Records run parallel to the triangles, two for each Add, so 3 is the last of the second
    // surface and 9 the last of the fifth.
    EXPECT_EQ(m_Scene.m_pTriangleRecords[3].nGroup, 0);
    EXPECT_EQ(m_Scene.m_pTriangleRecords[9].nGroup, 3);
    EXPECT_EQ(m_Scene.m_pTriangleRecords[9].nWord, -1);
}

TEST_F(SceneTest, BinaryFormRoundTripsAndTextModeIsRefused)
{
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false));
    ASSERT_TRUE(Add("Textures\\Light.bmp", "", Material(0.5f), true));
    std::string bytes = SaveBytes();
    // The tag takes 4 bytes and the header 68. Then come the group count with two records of 724,
    // and the triangle count with four triangles of 96 bytes and a record of 8 each: 1944 in all.
    EXPECT_EQ(bytes.size(), 4 + 68 + 4 + 2 * 724 + 4 + 4 * 104u);
    Y3DScene loaded;
    ASSERT_TRUE(LoadBytes(&loaded, bytes));
    ASSERT_EQ(loaded.m_nGroups, 2);
    EXPECT_EQ(loaded.m_nTriangles, 4);
    EXPECT_STREQ(loaded.m_pGroups[1].Rec.szTexture, "Textures\\Light.bmp");
    EXPECT_NE(loaded.m_pGroups[1].pTexture, nullptr);
    EXPECT_EQ(loaded.m_pGroups[1].Rec.nPass, Y3DSCENE_PASS_TRANSPARENT);
    // A triangle is three vertices of eight floats, 96 bytes, and has to come back bit for bit.
    EXPECT_EQ(memcmp(loaded.m_pTriangles, m_Scene.m_pTriangles, 4 * 96), 0);
    loaded.Release();

    YFile text;
    ASSERT_TRUE(text.Open("scene.txt", YFILE_WRITE | YFILE_TEXT));
    EXPECT_FALSE(m_Scene.Save(&text));
    text.Close();
}

TEST_F(SceneTest, DamagedFilesAreRefusedWithoutReadingPastThem)
{
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false));
    ASSERT_TRUE(Add("Textures\\Light.bmp", "", Material(0.5f), true));
    const std::string good = SaveBytes();
    // With two groups and four triangles the group count is at 72, the triangle count at 72 + 4 +
    // 1448 = 1524 and the first record at 1524 + 4 + 384 = 1912.
    const size_t groupsAt = 4 + 68, trianglesAt = groupsAt + 4 + 2 * 724;
    const size_t recordsAt = trianglesAt + 4 + 4 * 96;
    // Takes the string by value, so each case damages its own copy of the good bytes.
    auto put32 = [](std::string s, size_t at, int32_t v) {
        memcpy(&s[at], &v, 4);
        return s;
    };
    // Each case breaks one thing. 0x10000000 triangles of 96 bytes would come to exactly 0 in
    // 32-bit arithmetic, so a wrapped size would look harmless. Group index 2 is one past the two
    // groups, written into the second triangle's record. The count at offset 700 of the first
    // group claims a million triangles where the records give it two.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
            {"truncated in the groups", good.substr(0, groupsAt + 4 + 700)},
            {"truncated in the records", good.substr(0, good.size() - 3)},
            {"negative group count", put32(good, groupsAt, -1)},
            {"huge group count", put32(good, groupsAt, 0x7FFFFFFF)},
            {"huge triangle count", put32(good, trianglesAt, 0x10000000)},
            {"group index out of range", put32(good, recordsAt + 8, 2)},
            {"group count disagrees", put32(good, groupsAt + 4 + 700, 1000000)},
            {"empty", std::string("MOXB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Y3DScene scene;
        EXPECT_FALSE(LoadBytes(&scene, c.bytes));
        // A refused load must leave the scene in a state that can still be released.
        EXPECT_TRUE(scene.Release());
    }
    // The undamaged bytes do load, so the refusals above come from the damage and not from the
    // offsets or the helper.
    Y3DScene scene;
    EXPECT_TRUE(LoadBytes(&scene, good));
    scene.Release();
}

TEST_F(SceneTest, OnlyTrianglesOfAMeshAreAddedAndEmptySurfacesAddNothing)
{
    // Surfaces without triangles, into an empty scene and then beside real ones.
    Y3DMeshProps props = {};
    const D3DMATERIAL8 m = Material();
    // With a count of 0 the matrix and the vertices may be null.
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(m_Scene.AddTriangles("Textures\\Wall.bmp", "", &m, false, &props, nullptr,
                                         nullptr, 0));
    EXPECT_EQ(m_Scene.m_nTriangles, 0);
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false));
    ASSERT_TRUE(m_Scene.AddTriangles("Textures\\Wall.bmp", "", &m, false, &props, nullptr,
                                     nullptr, 0));
    EXPECT_EQ(m_Scene.m_nTriangles, 2);

    // A line list of the same square's outline: nothing to draw or collide with.
    const std::vector<Y3DVertex> sq = Square(0, 0, 20, 4);
    for (bool lines : {true, false}) {
        Y3DMesh mesh;
        // Twelve indices read as a triangle list would give four triangles, so a mesh wrongly
        // taken for triangles would show in the count. The second round uses the same six vertices
        // as two real triangles.
        ASSERT_TRUE(mesh.Init(dev(), 1, 6, lines ? 12 : 6, false, lines));
        memcpy(mesh.m_ppVertexSets[0], sq.data(), sizeof(Y3DVertex) * 6);
        const WORD outline[12] = {0, 1, 1, 4, 4, 5, 5, 0, 0, 4, 1, 5};
        for (int i = 0; i < mesh.m_nIndexCount; i++)
            mesh.m_pIndices[i] = lines ? outline[i] : (WORD)i;
        const int before = m_Scene.m_nTriangles;
        ASSERT_TRUE(m_Scene.AddMesh(&mesh));
        EXPECT_EQ(m_Scene.m_nTriangles - before, lines ? 0 : 2) << lines;
        mesh.Release();
    }
    // Two triangles came from Add at z = 10. The fourth in the scene is therefore the mesh's last,
    // at its own depth of 20.
    EXPECT_EQ(m_Scene.m_pTriangles[3].v[2].z, 20.0f);
}

// Two leaves split by the plane x = 0: leaf 0 (x >= 0, cluster 0) sees only itself, leaf 1
// (x < 0, cluster 1) sees both.
Y3DBSPTree* TwoRoomTree()
{
    // The caller receives a heap object. Its arrays are filled by hand and must agree with each
    // other: leaf, cluster and triangle numbers are used as indices into them.
    Y3DBSPTree* tree = new Y3DBSPTree;
    Y3DBSPNode root = {};
    root.nParent = -1;
    root.Plane.Normal = Y3DVector3(1, 0, 0);
    root.Plane.Type = 0;
    // A negative child names a leaf as -1 - leaf, so -1 is leaf 0 and -2 is leaf 1.
    root.nFront = -1;
    root.nBack = -2;
    root.Mins = Y3DVector3(-100, -100, -100);
    root.Maxs = Y3DVector3(100, 100, 100);
    root.bHasFaces = true;
    tree->m_Nodes.push_back(root);
    // The braces at the end list the leaf's triangles. Triangle 1 is in both leaves, so gathering
    // both has to leave out a duplicate.
    Y3DBSPLeaf a = {0, 0, 0, Y3DVector3(0, -100, -100), Y3DVector3(100, 100, 100), {0, 1}};
    Y3DBSPLeaf b = {0, 0, 1, Y3DVector3(-100, -100, -100), Y3DVector3(0, 100, 100), {2, 3, 1}};
    tree->m_Leaves = {a, b};
    tree->m_ClusterLeaf = {0, 1};
    tree->m_nRowBytes = 1;
    // One row of bits for each cluster: 0x01 has bit 0 alone, and 0x03 has bits 0 and 1.
    tree->m_PVS = {0x01, 0x03};
    // One mark for each of the four triangles, which is how a triangle already listed can be
    // recognised.
    tree->m_Marks.assign(4, 0);
    tree->m_MaskRow = {0xFF};
    return tree;
}

TEST(Y3DBSPTree, LeavesVisibilityAndFacesInBothModes)
{
    Y3DBSPTree* tree = TwoRoomTree();
    bool in = false;
    EXPECT_EQ(tree->FindLeaf(Y3DVector3(5, 0, 0), &in), 0);
    EXPECT_TRUE(in);
    EXPECT_EQ(tree->FindLeaf(Y3DVector3(0, 0, 0), &in), 0);  // on the plane: front
    EXPECT_EQ(tree->FindLeaf(Y3DVector3(-5, 0, 0), &in), 1);
    // The question is whether the numbered leaf sees the point, not the reverse. Row 0 lacks bit
    // 1, so leaf 0 does not see a point at x = -5, while row 1 has bit 0 and sees one at x = 5.
    EXPECT_FALSE(tree->IsVisible(Y3DVector3(-5, 0, 0), 0));
    EXPECT_TRUE(tree->IsVisible(Y3DVector3(5, 0, 0), 1));
    EXPECT_TRUE(tree->IsVisible(Y3DVector3(5, 0, 0), 0));
    // There is no leaf 7, and a number outside the tree is answered with false instead of being
    // looked up.
    EXPECT_FALSE(tree->IsVisible(Y3DVector3(5, 0, 0), 7));

    for (bool clusterList : {false, true}) {
        SCOPED_TRACE(clusterList);
        tree->m_bClusterList = clusterList;
        // Forgets the leaf of the previous round, so the second mode has to gather its own list
        // and cannot return the first one's.
        tree->m_nCachedLeaf = -1;
        int count = 0, leaf = -2;
        const int* faces = tree->GetVisibleFaces(Y3DVector3(5, 0, 0), nullptr, 0, &count, &leaf);
        EXPECT_EQ(leaf, 0);
        ASSERT_EQ(count, 2);
        // Two different triangle numbers that add up to 1 can only be 0 and 1, in either order.
        EXPECT_EQ(faces[0] + faces[1], 1);
        faces = tree->GetVisibleFaces(Y3DVector3(-5, 0, 0), nullptr, 0, &count, &leaf);
        EXPECT_EQ(leaf, 1);
        EXPECT_EQ(count, 4);  // triangle 1 lies in both leaves and is listed once
        // A frustum plane facing +x hides the room at x < 0.
        Y3DPlane plane = {Y3DVector3(1, 0, 0), 1, 0, VecSignBits(Y3DVector3(1, 0, 0)), {}};
        faces = tree->GetVisibleFaces(Y3DVector3(-5, 0, 0), &plane, 1, &count, &leaf);
        EXPECT_EQ(count, 2);
    }
    // A leaf without a cluster has no row to read. The query must then return null and overwrite
    // both outputs, which start at 5 to show it.
    tree->m_Leaves[1].nCluster = -1;
    int count = 5, leaf = 5;
    EXPECT_EQ(tree->GetVisibleFaces(Y3DVector3(-5, 0, 0), nullptr, 0, &count, &leaf), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(leaf, -1);
    delete tree;
}

TEST(Y3DBSPTree, AxialPlanesReadTheAxisTheirTypeNames)
{
    // The types ClassifyPlaneNormal gives; each must side points as its normal does.
    const Y3DVector3 normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                  {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    const Y3DVector3 points[] = {{5, 0, 0},   {-5, 0, 0},   {0, 5, 0},  {0, -5, 0},
                                 {0, 0, 5},   {0, 0, -5},   {3, -4, 1}, {-1, 3, -4},
                                 {2, 2, 2},   {-2, -2, -2}, {0, 0, 0}};
    for (const Y3DVector3& n : normals) {
        Y3DBSPTree* tree = TwoRoomTree();
        tree->m_Nodes[0].Plane.Normal = n;
        tree->m_Nodes[0].Plane.Type = ClassifyPlaneNormal(n);
        // The points have whole coordinates, so none lies on a plane at 1.5 and rounding cannot
        // decide the side.
        tree->m_Nodes[0].Plane.Dist = 1.5f;
        for (const Y3DVector3& p : points) {
            // The full dot product serves as the reference for the shortcut by type. For the
            // normal (-1, 0, 0) the point (5, 0, 0) gives -5 - 1.5, the back side; reading x
            // without the sign would put it in front.
            const int front = VecDot(n, p) - 1.5f >= 0 ? 0 : 1;
            EXPECT_EQ(tree->FindLeaf(p, nullptr), front)
                    << "type " << (int)tree->m_Nodes[0].Plane.Type << " at " << p.x << " "
                    << p.y << " " << p.z;
            // Leaf 0 sees only itself.
            EXPECT_EQ(tree->IsVisible(p, 0), front == 0);
        }
        delete tree;
    }
}

TEST_F(SceneTest, PassesDrawTheirGroupsThroughTheTree)
{
    // The wall becomes triangles 0 and 1 of an opaque group, the light 2 and 3 of a transparent
    // one. Those are the numbers TwoRoomTree lists in its leaves.
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, -5));
    ASSERT_TRUE(Add("Textures\\Light.bmp", "", Material(0.5f), false, 0, 5));
    Y3DCamera camera;
    camera.Init(dev(), std::numbers::pi_v<float> / 2, 1, 100, (float)kEngineWidth / kEngineHeight);
    camera.m_vPosition = Y3DVector3(0, 0, 0);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(dev()->CreateViewport(&viewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1, true,
                                      true, 0xFF000000));
    viewport->SetCamera(&camera);

    // A plain scene draws nothing until its owner fills the visible sets.
    ASSERT_TRUE(m_Scene.UpdateVisibleSets(viewport));
    EXPECT_EQ(m_Scene.m_pGroups[0].Rec.nVisible, 0);
    m_Scene.m_pBSPTree = TwoRoomTree();
    ASSERT_TRUE(m_Scene.UpdateVisibleSets(viewport));
    // The eye lies exactly on the dividing plane, which counts as the front.
    EXPECT_EQ(m_Scene.m_nCurrentLeaf, 0);
    EXPECT_EQ(m_Scene.m_nVisibleTotal, 2);  // the eye at x = 0 sees cluster 0 only

    camera.m_vPosition = Y3DVector3(-1, 0, 0);
    // The position was written directly into the camera, so its view matrix has to be rebuilt.
    camera.UpdateViewMatrix();
    ASSERT_TRUE(m_Scene.UpdateVisibleSets(viewport));
    // In the back leaf both clusters are visible: 2, 3 and 1 from one leaf and 0 from the other,
    // with triangle 1 counted once.
    EXPECT_EQ(m_Scene.m_nVisibleTotal, 4);

    viewport->Active();
    m_Engine.BeginRender();
    viewport->Clear();
    dev()->EnableLighting(false);
    ASSERT_TRUE(m_Scene.Render(viewport, Y3DSCENE_PASS_OPAQUE));
    // Read between the passes, so that what each one draws can be told apart.
    std::vector<uint32_t> opaque = ReadBackTarget(dev());
    ASSERT_TRUE(m_Scene.Render(viewport, Y3DSCENE_PASS_TRANSPARENT));
    std::vector<uint32_t> both = ReadBackTarget(dev());
    m_Engine.EndRender();
    m_Engine.Present();
    SaveBmp("scene.bmp", both, kEngineWidth, kEngineHeight);
    const int leftX = kEngineWidth / 2 - 30, rightX = kEngineWidth / 2 + 30, y = kEngineHeight / 2;
    // The scene is seen from x = -1: the wall group lies left, the light group right.
    EXPECT_LE(RgbDistance(opaque[y * kEngineWidth + leftX], 0xC03020), 12);
    // The half-transparent square is not part of the opaque pass, so the black of the clear still
    // shows here. After the second pass the same pixel must have changed.
    EXPECT_LE(RgbDistance(opaque[y * kEngineWidth + rightX], 0), 12);
    EXPECT_GT(RgbDistance(both[y * kEngineWidth + rightX], 0), 30);
    delete viewport;
}

}  // namespace

// A group's visible triangles are uploaded to its vertex buffer once and drawn from there while
// they stay; a set that changes, even to as many other triangles, is uploaded and drawn anew.
TEST_F(SceneTest, GroupsAreUploadedOnceAndRedrawnWhenTheirVisibleSetChanges)
{
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, -5));
    ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, 5));
    // Equal surfaces share one group, with triangles 0 and 1 on the left and 2 and 3 on the right.
    // The visible set can thus change its content without changing its size.
    ASSERT_EQ(m_Scene.m_nGroups, 1);
    Y3DCamera camera;
    Y3DViewport* viewport = MakeFrontView(dev(), &camera);
    ASSERT_TRUE(viewport);
    const int y = kEngineHeight / 2, leftX = kEngineWidth / 4, rightX = kEngineWidth * 3 / 4;
    struct Frame {
        DWORD uploadBytes;
        uint32_t left, right;
    };
    auto frame = [&](int first) {
        Frame f = {};
        std::vector<uint32_t> pixels = DrawGroupSquare(viewport, first, &f.uploadBytes);
        f.left = pixels[y * kEngineWidth + leftX];
        f.right = pixels[y * kEngineWidth + rightX];
        return f;
    };
    // Warms up with the right square, so the buffer already exists and the next frame differs from
    // this one only by its visible set.
    frame(2);
    Frame first = frame(0), again = frame(0), other = frame(2);
    EXPECT_LE(RgbDistance(first.left, 0xC03020), 12);
    EXPECT_LE(RgbDistance(first.right, 0), 12);
    // A frame may upload other things too, so the check is on the difference: the repeat must save
    // at least the two triangles, 2 x 96 = 192 bytes.
    EXPECT_LE(again.uploadBytes + 2 * sizeof(Y3DSceneTriangle), first.uploadBytes)
            << "the same visible set was uploaded again";
    EXPECT_LE(RgbDistance(again.left, 0xC03020), 12);
    EXPECT_LE(RgbDistance(other.left, 0), 12) << "a changed visible set drew the old triangles";
    EXPECT_LE(RgbDistance(other.right, 0xC03020), 12);
    delete viewport;
}

// Each group's vertex buffer lives as long as the scene: a scene released (or loaded again for
// the next level) gives its buffers back, so a level after a level holds no more of them.
TEST_F(SceneTest, GroupBuffersGoWithTheScene)
{
    Y3DCamera camera;
    Y3DViewport* viewport = MakeFrontView(dev(), &camera);
    ASSERT_TRUE(viewport);
    // The engine may hold streams of its own, so the counts below are relative to this one.
    const int streams = m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM];
    std::string saved;
    for (int level = 0; level < 3; level++) {
        if (level == 0) {
            ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, -5));
            ASSERT_TRUE(Add("Textures\\Light.bmp", "", Material(), false, 0, 5));
            saved = SaveBytes();
        } else {
            // Loads over a scene that is still full, with no Release in between. Load itself has
            // to give back the two old buffers, or the count would grow by two a level.
            ASSERT_TRUE(LoadBytes(&m_Scene, saved));
        }
        ASSERT_EQ(m_Scene.m_nGroups, 2);
        for (int i = 0; i < m_Scene.m_nGroups; i++) {
            Y3DSceneGroup& g = m_Scene.m_pGroups[i];
            // Each surface opened its own group with two triangles, so group i starts at triangle
            // 2 x i.
            memcpy(g.pVisible, &m_Scene.m_pTriangles[2 * i], 2 * sizeof(Y3DSceneTriangle));
            g.Rec.nVisible = 2;
        }
        viewport->Active();
        m_Engine.BeginRender();
        viewport->Clear();
        EXPECT_TRUE(m_Scene.Render(viewport, Y3DSCENE_PASS_OPAQUE));
        m_Engine.EndRender();
        // Drawing each group made its buffer, so two more than at the start are expected, in the
        // first level as in the third.
        EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams + 2) << "level " << level;
    }
    m_Scene.Release();
    EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams);
    delete viewport;
}

// A group whose vertex buffer cannot be made, or made but not filled, says so once and is drawn
// from memory, frame after frame, without trying again; once its triangles change it tries again.
TEST_F(SceneTest, AGroupWithoutABufferIsDrawnFromMemoryAndLoggedOnce)
{
    struct Case {
        const char* what;
        // Turns the chosen failure on or off for the device, so both ways of failing go through
        // the same steps.
        void (*fail)(IDirect3DDevice8*, bool);
        const char* line;
    } cases[] = {
            {"not made", SrD3DFailBufferCreation,
             "Y3DScene::Render(), Can't make the vertex buffer of group 0"},
            {"not filled", SrD3DFailBufferLocks,
             "Y3DScene::Render(), Can't fill the vertex buffer of group 0"},
    };
    Y3DCamera camera;
    Y3DViewport* viewport = MakeFrontView(dev(), &camera);
    ASSERT_TRUE(viewport);
    IDirect3DDevice8* d3d = dev()->GetD3DDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh scene, so the second case inherits neither a buffer nor a remembered
        // failure from the first.
        m_Scene.Release();
        ASSERT_TRUE(m_Scene.Init(dev()));
        ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, -5));
        Y3DSceneGroup& g = m_Scene.m_pGroups[0];
        const int y = kEngineHeight / 2, leftX = kEngineWidth / 4;
        auto frame = [&] { return DrawGroupSquare(viewport, 0)[y * kEngineWidth + leftX]; };
        // Counts how often the case's message stands in the log, searching on from just after each
        // find.
        auto lines = [&] {
            std::string log = EngineLogText();
            const std::string line = c.line;
            int n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                n++;
            return n;
        };
        ClearEngineLog();
        c.fail(d3d, true);
        for (int i = 0; i < 3; i++) {
            EXPECT_LE(RgbDistance(frame(), 0xC03020), 12) << "frame " << i;
            // The square is drawn although no buffer exists and no copy of the drawn set is kept,
            // so the pixels come from the visible set itself.
            EXPECT_EQ(g.pStream, nullptr);
            EXPECT_EQ(g.pDrawn, nullptr) << "frame " << i << " copied the group";
        }
        EXPECT_EQ(lines(), 1) << EngineLogText();
        // Buffers can be made again, but the visible set is unchanged, so the remembered failure
        // still holds and the next frame makes no attempt.
        c.fail(d3d, false);
        frame();
        EXPECT_EQ(g.pStream, nullptr) << "tried again with nothing changed";
        // An equal surface joins group 0. Frame 0 still shows the same two triangles, so it is the
        // group's change that allows another attempt.
        ASSERT_TRUE(Add("Textures\\Wall.bmp", "", Material(), false, 0, -5));
        EXPECT_LE(RgbDistance(frame(), 0xC03020), 12);
        EXPECT_NE(g.pStream, nullptr) << "a changed group did not try again";
        // The new attempt succeeds, so the message count stays at one.
        EXPECT_EQ(lines(), 1);
    }
    delete viewport;
}
