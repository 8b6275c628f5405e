// Meshes: the text and binary forms, damaged inputs, vertex sets and the level of detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>

#include "base/YFileImage.h"
#include "render/Y3DCamera.h"
#include "render/Y3DMeshCollector.h"
#include "render/Y3DTexture.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DMesh.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

// Checks meshes from loading to drawing: the text and binary forms, refusal of damaged input,
// choice of vertex set, reduction of detail and registration with the collector. Most tests start
// from a MeshDesc, turn it into text with MeshText, put the MOXT mark in front and load it through
// LoadFrom, which writes a real file under Models\Aircraft so that texture paths resolve. SaveTo
// writes a loaded mesh back in either form for the round trips and for making binary input to
// damage. Meshes come from NewMesh and belong to the fixture, which frees them in TearDown.
class MeshTest : public SceneTest {
protected:
    // Loads the mesh from Models\Aircraft\<file> written with the given bytes.
    bool LoadFrom(Y3DMesh& mesh, const std::string& bytes, const std::string& file = "m.txt")
    {
        WriteTestFile("Models\\Aircraft\\" + file, bytes);
        YFileImage image;
        if (!image.OpenInFolder("Models", ("Aircraft\\" + file).c_str(), YFILE_READ)) return false;
        bool ok = mesh.Load(&dev(), &image);
        image.Close();
        return ok;
    }
    bool SaveTo(Y3DMesh& mesh, const std::string& file, bool binary)
    {
        YFile out;
        std::string path = "Models\\Aircraft\\" + file;
        // Save takes no format argument. The mode the file is opened in decides whether the text
        // or the binary form is written.
        if (!out.Open(path.c_str(), YFILE_WRITE | (binary ? YFILE_BINARY : YFILE_TEXT)))
            return false;
        bool ok = mesh.Save(&out);
        out.Close();
        return ok;
    }
    void TearDown() override
    {
        // Runs for meshes whose load failed as well, so Release has to cope with a partly filled
        // mesh. The base class is torn down only after they are gone.
        for (Y3DMesh* m : m_Meshes) {
            m->Release();
            delete m;
        }
        SceneTest::TearDown();
    }
    Y3DMesh& NewMesh()
    {
        m_Meshes.push_back(new Y3DMesh);
        // The vector holds pointers, so a reference handed out earlier stays valid when later
        // calls make the vector grow.
        return *m_Meshes.back();
    }
    std::vector<Y3DMesh*> m_Meshes;
};

MeshDesc ThreeSetMesh()
{
    MeshDesc m = QuadMesh("anim", 0, 0, 5, 1);
    // Sets 1 and 2 are copies of set 0 moved by 10 and 20 along x, so a position tells which set
    // is in use.
    for (int f = 1; f < 3; f++) {
        std::vector<Y3DVertex> set = m.sets[0];
        for (Y3DVertex& v : set) v.x += (float)f * 10;
        m.sets.push_back(set);
    }
    return m;
}

// A fan of four triangles over five vertices; vertex 4 collapses into 3, 3 into 0.
MeshDesc LodMesh()
{
    MeshDesc m;
    m.name = "lod";
    m.sets.push_back({{0, 0, 0, 0, 0, -1, 0, 0},
                      {1, 0, 0, 0, 0, -1, 0, 0},
                      {1, 1, 0, 0, 0, -1, 0, 0},
                      {0, 1, 0, 0, 0, -1, 0, 0},
                      {0.5f, 1.5f, 0, 0, 0, -1, 0, 0}});
    // The order of the triangles matters, because a reduced index list ends at the first triangle
    // that collapses.
    m.indices = {0, 1, 2, 0, 2, 3, 3, 2, 4, 0, 3, 4};
    m.lod = true;
    // Entry i names the vertex that replaces vertex i when it is dropped: 4 becomes 3, 3 becomes 0
    // and 2 becomes 1. Each entry after the first is below its own index, so following the map
    // always comes to an end.
    m.vertMap = {0, 0, 1, 0, 3};
    // Three is the fewest vertices a reduction may keep. The two distances below bound the range
    // in which detail falls from all five vertices to that limit.
    m.lodLimit = 3;
    m.lodMin = 10;
    m.lodMax = 50;
    return m;
}

TEST_F(MeshTest, TextFormFeatures)
{
    WriteTestFile("Models\\Aircraft\\Textures\\skin.bmp", SolidBmp(4, 4, 0xFF0000));
    // The file has no image data at all. That is enough here, since translucency is judged from
    // the texture's name.
    WriteTestFile("Models\\Aircraft\\Textures\\glass.tga", "");
    MeshDesc plain = QuadMesh("plain", 0, 0, 5, 1);
    plain.texture = "skin.bmp";
    plain.twoSided = 1;
    // Any value other than 0 or 1 will do: the check further down expects it to be stored as 1.
    plain.shootThrough = 5;
    plain.materialType = 7;
    MeshDesc lines = QuadMesh("lines", 0, 0, 5, 1);
    lines.lineList = true;
    // In a line list the indices go in pairs, so these eight draw the four edges of the quad.
    lines.indices = {0, 1, 1, 3, 3, 2, 2, 0};
    MeshDesc detail = QuadMesh("detail", 0, 0, 5, 1);
    detail.detail = "noise.bmp";
    detail.texture = "glass.tga";
    MeshDesc lod = LodMesh();

    struct Case {
        const char* what;
        MeshDesc desc;
    } cases[] = {{"triangles, flags, texture", plain},
                 {"line list", lines},
                 {"three vertex sets", ThreeSetMesh()},
                 {"detail texture and an alpha texture", detail},
                 {"level of detail", lod}};
    for (const Case& c : cases) {
        // Each pass adds one mesh, so m_Meshes[i] belongs to cases[i]. The checks after the loop
        // pick meshes by that position, so inserting or reordering cases means changing them too.
        Y3DMesh& m = NewMesh();
        ASSERT_TRUE(LoadFrom(m, "MOXT" + MeshText(c.desc))) << c.what;
        EXPECT_STREQ(m.GetName(), c.desc.name.c_str()) << c.what;
        EXPECT_EQ(m.m_nVertCount, (int)c.desc.sets[0].size()) << c.what;
        EXPECT_EQ(m.m_nIndexCount, (int)c.desc.indices.size()) << c.what;
        EXPECT_EQ(m.m_nFrameCount, (int)c.desc.sets.size()) << c.what;
        EXPECT_EQ(m.m_bLineList, c.desc.lineList) << c.what;
        EXPECT_EQ(m.m_bHasLOD, c.desc.lod) << c.what;
        for (size_t i = 0; i < c.desc.indices.size(); i++)
            EXPECT_EQ(m.m_pIndices[i], c.desc.indices[i]) << c.what;
        // Compares the vertices bit for bit, so the numbers written by MeshText must read back as
        // exactly the same floats.
        for (size_t f = 0; f < c.desc.sets.size(); f++)
            EXPECT_EQ(memcmp(m.m_ppVertexSets[f], c.desc.sets[f].data(),
                             sizeof(Y3DVertex) * c.desc.sets[f].size()),
                      0)
                    << c.what << " set " << f;
        ASSERT_NE(m.m_pFrameAABBs, nullptr);
        // The box stores half sizes, so the expected extent is half the distance between the
        // smallest and the largest x of set 0.
        float lo = 1e9f, hi = -1e9f;
        for (const Y3DVertex& v : c.desc.sets[0]) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
        EXPECT_NEAR(m.m_pFrameAABBs[0].Extents.x, (hi - lo) / 2, 1e-5) << c.what;
    }
    Y3DMesh& p = *m_Meshes[0];
    EXPECT_EQ(p.m_Props.TwoSided, 1);
    EXPECT_EQ(p.m_Props.CanShootThrough, 1) << "flags become 1 or 0";
    EXPECT_EQ(p.m_Props.MaterialType, 7);
    EXPECT_STREQ(p.m_szTexturePath, "Models\\Aircraft\\Textures\\skin.bmp");
    ASSERT_NE(p.m_pTexture, nullptr);
    EXPECT_NE(p.m_pTexture->m_pD3DTexture, nullptr);
    EXPECT_FALSE(p.HasAlpha());
    EXPECT_EQ(m_Meshes[1]->m_nIndexCount / 2, 4);
    Y3DMesh& d = *m_Meshes[3];
    EXPECT_TRUE(d.HasAlpha()) << "translucency from the texture's name";
    EXPECT_STREQ(d.m_szDetailTexturePath, "Models\\Aircraft\\Textures\\noise.bmp");
    EXPECT_FLOAT_EQ(d.m_matDetail._11, 4);
    Y3DMesh& l = *m_Meshes[4];
    EXPECT_FLOAT_EQ(l.m_fLODMinDistance, 10);
    EXPECT_FLOAT_EQ(l.m_fLODMaxDistance, 50);
    EXPECT_EQ(l.m_pVertexMap[4], 3);
}

TEST_F(MeshTest, EmptyTextureNameStillAsksForTheFolder)
{
    Y3DMesh& m = NewMesh();
    ASSERT_TRUE(LoadFrom(m, "MOXT" + MeshText(QuadMesh("bare", 0, 0, 5, 1))));
    EXPECT_STREQ(m.m_szTexturePath, "Models\\Aircraft\\Textures\\");
    // Only the texture object is asked for; whether it holds a device texture is not checked.
    ASSERT_NE(m.m_pTexture, nullptr);
}

TEST_F(MeshTest, DamagedTextIsRefused)
{
    // An intact text that each case damages in one place, so a refusal can be put down to that one
    // change.
    std::string good = MeshText(QuadMesh("q", 0, 0, 5, 1));
    // Changes the first match only. A pattern that is not found is reported at once, which points
    // at a stale case rather than at the loader.
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    MeshDesc lod = LodMesh();
    std::string lodText = MeshText(lod);
    // Several cases sit right at a limit. The quad has vertices 0 to 3, so index 4 is the first
    // one out of range; a map entry of 4 for vertex 4 points at itself, and 4 for vertex 3 points
    // forward.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
            {"index count not a multiple of 3", replace(good, "INDEXCOUNT: 6", "INDEXCOUNT: 5")},
            {"odd line-list count",
             replace(replace(good, "TRIANGLELIST: 1", "TRIANGLELIST: 0"), "INDEXCOUNT: 6",
                     "INDEXCOUNT: 7")},
            {"index past the vertices", replace(good, "2, 1, 3", "2, 1, 4")},
            {"negative index", replace(good, "2, 1, 3", "2, -1, 3")},
            {"INDEX line without its blank", replace(good, "INDEX: \n", "INDEX:\n")},
            {"VERTEX line without its blank", replace(good, "VERTEX: \n", "VERTEX:\n")},
            {"frame numbered 1 first", replace(good, "FRAME0", "FRAME1")},
            {"brace with a blank", replace(good, "INDEX: \n{\n", "INDEX: \n{ \n")},
            {"more vertices than the file holds",
             replace(good, "VERTCOUNT: 4", "VERTCOUNT: 60000")},
            {"more frames than the file holds",
             replace(good, "FRAMECOUNT: 1", "FRAMECOUNT: 90000")},
            {"no vertex set", replace(good, "FRAMECOUNT: 1", "FRAMECOUNT: 0")},
            {"vertex map entry not below its own index",
             replace(lodText, "VERTMAP: \n{\n0\n0\n1\n0\n3\n", "VERTMAP: \n{\n0\n0\n1\n0\n4\n")},
            {"vertex map into a later vertex",
             replace(lodText, "VERTMAP: \n{\n0\n0\n1\n0\n3\n", "VERTMAP: \n{\n0\n0\n1\n4\n3\n")},
            {"level-of-detail limit 0", replace(lodText, "LODLIMIT: 3", "LODLIMIT: 0")},
            {"no TEXTURE line", replace(good, "TEXTURE: \n", "TEXTUR \n")},
            {"cut after the vertices", good.substr(0, good.find("TEXTURE"))},
            {"no closing brace", good.substr(0, good.size() - 2)},
    };
    for (const auto& c : cases) {
        // A new mesh for each case keeps anything left by one refused load from influencing the
        // next.
        Y3DMesh& m = NewMesh();
        EXPECT_FALSE(LoadFrom(m, "MOXT" + c.text)) << c.what;
    }
}

void ExpectSameMesh(const Y3DMesh& a, const Y3DMesh& b, const char* what)
{
    EXPECT_STREQ(a.GetName(), b.GetName()) << what;
    // The counts are asserted, not just expected, because the loops and memory compares below use
    // the sizes of a for both meshes. A failed assertion returns from this helper only; the
    // calling test goes on.
    ASSERT_EQ(a.m_nVertCount, b.m_nVertCount) << what;
    ASSERT_EQ(a.m_nIndexCount, b.m_nIndexCount) << what;
    ASSERT_EQ(a.m_nFrameCount, b.m_nFrameCount) << what;
    EXPECT_EQ(a.m_bLineList, b.m_bLineList) << what;
    EXPECT_EQ(a.m_bHasLOD, b.m_bHasLOD) << what;
    // Covers the whole property record, reserved bytes included, which is why the round-trip test
    // has to clear one before comparing with a mesh read from text.
    EXPECT_EQ(memcmp(&a.m_Props, &b.m_Props, sizeof a.m_Props), 0) << what;
    // Indices are 16-bit values, hence two bytes for each. The vertex map below is compared the
    // same way.
    EXPECT_EQ(memcmp(a.m_pIndices, b.m_pIndices, 2 * (size_t)a.m_nIndexCount), 0) << what;
    for (int f = 0; f < a.m_nFrameCount; f++)
        for (int i = 0; i < a.m_nVertCount; i++) {
            const Y3DVertex &u = a.m_ppVertexSets[f][i], &v = b.m_ppVertexSets[f][i];
            EXPECT_NEAR(u.x, v.x, 1e-5) << what;
            EXPECT_NEAR(u.u, v.u, 1e-5) << what;
            EXPECT_NEAR(u.nz, v.nz, 1e-5) << what;
        }
    if (a.m_bHasLOD) {
        EXPECT_EQ(memcmp(a.m_pVertexMap, b.m_pVertexMap, 2 * (size_t)a.m_nVertCount), 0) << what;
        EXPECT_EQ(a.m_nLODLimit, b.m_nLODLimit) << what;
        EXPECT_FLOAT_EQ(a.m_fLODMaxDistance, b.m_fLODMaxDistance) << what;
    }
    EXPECT_STREQ(a.m_szTexturePath, b.m_szTexturePath) << what;
    EXPECT_STREQ(a.m_szDetailTexturePath, b.m_szDetailTexturePath) << what;
    EXPECT_NEAR(a.m_matDetail._11, b.m_matDetail._11, 1e-5) << what;
    EXPECT_EQ(a.m_pTexture != nullptr, b.m_pTexture != nullptr) << what;
    EXPECT_NEAR(a.m_Material.m_Diffuse.r, b.m_Material.m_Diffuse.r, 1e-5) << what;
}

TEST_F(MeshTest, RoundTripsThroughBothFormsWithTheirTextures)
{
    WriteTestFile("Models\\Aircraft\\Textures\\skin.bmp", SolidBmp(4, 4, 0x00FF00));
    MeshDesc desc = LodMesh();
    desc.texture = "skin.bmp";
    desc.detail = "noise.bmp";
    desc.noMark = 1;
    desc.sets.push_back(desc.sets[0]);
    // Makes the second vertex set differ from the first, so that writing or reading the same set
    // twice would be noticed.
    desc.sets[1][2].x = 9;
    Y3DMesh& text = NewMesh();
    ASSERT_TRUE(LoadFrom(text, "MOXT" + MeshText(desc)));
    text.m_Props.Reserved[5] = 0x5A;  // binary keeps every byte of the record

    ASSERT_TRUE(SaveTo(text, "saved.bin", true));
    Y3DMesh& binary = NewMesh();
    std::string bytes = ReadTestFile("Models/Aircraft/saved.bin");
    EXPECT_EQ(bytes.substr(0, 4), "MOXB");
    ASSERT_TRUE(LoadFrom(binary, bytes, "copy.bin"));
    ExpectSameMesh(text, binary, "binary");

    // The text is saved from the mesh that came out of the binary file, so the last mesh has been
    // through both forms, and comparing it with the first covers the whole chain.
    ASSERT_TRUE(SaveTo(binary, "saved.txt", false));
    std::string saved = ReadTestFile("Models/Aircraft/saved.txt");
    EXPECT_NE(saved.find("\nTEXTURE: skin.bmp\n"), std::string::npos)
            << "the texture is written relative to the texture folder";
    // The blank after the colon has to be written, because the loader refuses an INDEX line
    // without it.
    EXPECT_NE(saved.find("\nINDEX: \n{\n"), std::string::npos);
    Y3DMesh& again = NewMesh();
    ASSERT_TRUE(LoadFrom(again, saved, "again.txt"));
    // The text form does not carry this byte, so it is cleared in the original before the two
    // records are compared.
    text.m_Props.Reserved[5] = 0;
    ExpectSameMesh(text, again, "text");
    EXPECT_NE(again.m_pTexture->m_pD3DTexture, nullptr) << "the saved mesh finds its texture";
}

TEST_F(MeshTest, DamagedBinaryIsRefused)
{
    Y3DMesh& text = NewMesh();
    ASSERT_TRUE(LoadFrom(text, "MOXT" + MeshText(QuadMesh("q", 0, 0, 5, 1))));
    ASSERT_TRUE(SaveTo(text, "good.bin", true));
    std::string good = ReadTestFile("Models/Aircraft/good.bin");
    // Comes to 12: four bytes for the mark, seven for the name line and one that ends it. The
    // vertex, index and frame counts follow at offsets 0, 4 and 8 from here.
    size_t counts = 4 + strlen("MESH: q") + 1;  // after "MOXB" and the name
    // Works on a copy of the good bytes, so the damage of one case never reaches another.
    auto patchInt = [&](size_t at, int32_t v) {
        std::string s = good;
        memcpy(&s[at], &v, 4);
        return s;
    };
    size_t props = counts + 14;
    // The property record is a 4-byte length and then 40 bytes, which puts the first index at 26 +
    // 4 + 40 = 70. A change to the binary layout shifts these offsets, and the cases would then
    // damage the wrong fields.
    size_t indices = props + 4 + 40;
    // The index case writes 9 as a low byte and a zero byte; the explicit length of 2 keeps that
    // zero in the string. The cut in the vertex sets falls 40 bytes past the six indices, which
    // take 12 bytes.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
            {"properties longer than 40 bytes", patchInt(props, 41)},
            {"negative properties length", patchInt(props, -1)},
            {"vertex count beyond the file", patchInt(counts, 40000)},
            {"index count beyond the file", patchInt(counts + 4, 30000)},
            {"negative frame count", patchInt(counts + 8, -2)},
            {"index past the vertices",
             good.substr(0, indices) + std::string("\x09\x00", 2) + good.substr(indices + 2)},
            {"cut in the vertex sets", good.substr(0, indices + 12 + 40)},
            {"cut before the texture", good.substr(0, good.find("TEXTURE: ") - 1)},
    };
    for (const auto& c : cases) {
        Y3DMesh& m = NewMesh();
        EXPECT_FALSE(LoadFrom(m, c.bytes, "bad.bin")) << c.what;
    }
}

TEST_F(MeshTest, UpdateToFrameTakesTheRemainderOfItsSets)
{
    Y3DMesh& anim = NewMesh();
    ASSERT_TRUE(LoadFrom(anim, "MOXT" + MeshText(ThreeSetMesh())));
    // Three sets and frame 7 give 7 mod 3 = 1. GetFrameOBB wraps its argument in the same way, so
    // its box is centred on the set moved by 10.
    EXPECT_TRUE(anim.UpdateToFrame(7));
    EXPECT_EQ(anim.m_nCurrentFrame, 1);
    EXPECT_NEAR(anim.GetFrameOBB(7)->Center.x, 10, 1e-4);
    Y3DMesh& still = NewMesh();
    ASSERT_TRUE(LoadFrom(still, "MOXT" + MeshText(QuadMesh("still", 0, 0, 5, 1))));
    EXPECT_TRUE(still.UpdateToFrame(7));
    // With a single set the remainder is 0 for any frame, so a still mesh accepts every frame
    // number.
    EXPECT_EQ(still.m_nCurrentFrame, 0);
}

TEST_F(MeshTest, LevelOfDetailEndsAtTheFirstDegenerateTriangle)
{
    Y3DMesh& m = NewMesh();
    ASSERT_TRUE(LoadFrom(m, "MOXT" + MeshText(LodMesh())));
    // Holds the full index list of 12, the most a reduction can return for this mesh.
    WORD out[12];
    // With all five vertices kept nothing is replaced and all 12 indices come back. With 4 kept,
    // the two triangles before the collapsed one remain, which makes 6.
    const struct {
        int keep;
        int indices;
    } cases[] = {{5, 12}, {4, 6}, {3, 3}, {1, 3}};
    // With 4 kept, the third triangle (3 2 4 -> 3 2 3) degenerates and ends the list; with 3
    // kept the second (0 2 3 -> 0 2 0) does; below the limit of 3 the limit holds.
    for (const auto& c : cases) EXPECT_EQ(m.BuildLODIndices(out, c.keep), c.indices) << c.keep;
    // A line list collapses by its pairs: with 4 kept the second (3 4 -> 3 3) ends the list.
    MeshDesc lines = LodMesh();
    lines.lineList = true;
    lines.indices = {0, 1, 3, 4, 1, 2, 2, 3};
    Y3DMesh& outline = NewMesh();
    ASSERT_TRUE(LoadFrom(outline, "MOXT" + MeshText(lines)));
    EXPECT_EQ(outline.BuildLODIndices(out, 5), 8);
    // Only the pair 0 1 is left. The later pairs 1 2 and 2 3 would still be valid lines, but they
    // come after the collapsed one and are dropped with it.
    EXPECT_EQ(outline.BuildLODIndices(out, 4), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);

    Y3DCamera camera;
    ASSERT_TRUE(camera.Init(&dev(), 70 * Y3D_DEG_TO_RAD, 1, 1000, 1));
    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(dev().CreateViewport(&viewport, 0, 0, kDeviceWidth, kDeviceHeight, 0, 1, true,
                                     true, 0));
    viewport->SetCamera(&camera);
    Y3DMatrix4 identity = Mat4Identity();
    // With an identity world transform the mesh stays at z = 0, so the camera's z alone sets the
    // distance.
    dev().SetWorldTransform(&identity);
    // The distances lie below, inside and beyond the mesh's range of 10 to 50, so they give all
    // five vertices, a reduced count and the limit of 3.
    const struct {
        float distance;
        int verts;
    } dists[] = {{5, 5}, {20, 4}, {100, 3}};
    ASSERT_TRUE(dev().BeginScene());
    for (const auto& d : dists) {
        camera.m_vPosition = Y3DVector3(0.5f, 0.5f, -d.distance);
        ASSERT_TRUE(m.Render(viewport));
        EXPECT_EQ(m.m_nDrawVertCount, d.verts) << d.distance;
    }
    // A narrower view brings the mesh nearer.
    camera.m_fFov = 35 * Y3D_DEG_TO_RAD;
    // At 50 the mesh is at the far end of its range, yet it is drawn with 4 vertices, more than
    // the limit of 3, because the view angle was halved from 70 to 35 degrees.
    camera.m_vPosition = Y3DVector3(0.5f, 0.5f, -50);
    ASSERT_TRUE(m.Render(viewport));
    EXPECT_EQ(m.m_nDrawVertCount, 4);
    dev().EndScene();
    delete viewport;
}

}  // namespace

namespace {

TEST_F(MeshTest, RegistersWithTheMeshCollectorWhenTheEngineAsks)
{
    Y3DMeshCollector collector;
    ASSERT_TRUE(collector.Init(&dev()));
    Y3DEngineBase& engine = Env().engine;
    // The engine is shared while the collector is local to this test, so the pointer has to be
    // taken out again before the test returns.
    engine.m_pY3DMeshCollector = &collector;
    engine.m_bUseMeshCollector = true;
    Y3DMesh& m = NewMesh();
    // The result is kept and checked later. An assertion here could return early and leave the
    // engine pointing at a collector that no longer exists.
    bool ok = LoadFrom(m, "MOXT" + MeshText(QuadMesh("q", 0, 0, 5, 1)));
    // The collector stays installed for the second load, which shows that this flag alone is
    // enough to keep a mesh from registering.
    engine.m_bUseMeshCollector = false;
    Y3DMesh& off = NewMesh();
    bool offOk = LoadFrom(off, "MOXT" + MeshText(QuadMesh("r", 0, 0, 5, 1)));
    engine.m_pY3DMeshCollector = nullptr;
    EXPECT_TRUE(ok);
    EXPECT_NE(m.m_pCollectorSlot, nullptr);
    EXPECT_EQ(collector.GetSlotCount(), 1);
    EXPECT_TRUE(offOk);
    EXPECT_EQ(off.m_pCollectorSlot, nullptr);
    collector.Release();
}

}  // namespace
