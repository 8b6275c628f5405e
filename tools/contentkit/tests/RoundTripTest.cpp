// What the writers write, loaded by the engine's own loaders and compared field by field.
#include <gtest/gtest.h>

#include "render/Y3DTexture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DModel.h"
#include "scene/tests/ModelTestUtil.h"
#include "tools/contentkit/Geometry.h"
#include "tools/contentkit/ModelFormats.h"

using namespace content;

namespace {

// Copies the linked list into a vector so that meshes can be counted and matched by index with the
// source data. The pointers are borrowed; the frame keeps its meshes.
std::vector<Y3DMesh*> Meshes(Y3DFrame* f)
{
    std::vector<Y3DMesh*> out;
    for (YLinkedListNode* n = f->m_Meshes.First(); n && n != f->m_Meshes.End(); n = n->m_pNext)
        out.push_back((Y3DMesh*)n->m_pData);
    return out;
}

// Gives the direct children only; ExpectFrame reaches deeper levels by calling itself.
std::vector<Y3DFrame*> Children(Y3DFrame* f)
{
    std::vector<Y3DFrame*> out;
    for (YLinkedListNode* n = f->m_ChildFrames.First(); n && n != f->m_ChildFrames.End();
         n = n->m_pNext)
        out.push_back((Y3DFrame*)n->m_pData);
    return out;
}

// Values have been through decimal text, so they are compared with a tolerance and not for
// equality.
void ExpectVector(const Y3DVector3& a, const Y3DVector3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Expects four floats in the order red, green, blue, alpha.
void ExpectColour(const Y3DColorValue& c, const float* want, const std::string& what)
{
    EXPECT_NEAR(c.r, want[0], 1e-5f) << what;
    EXPECT_NEAR(c.g, want[1], 1e-5f) << what;
    EXPECT_NEAR(c.b, want[2], 1e-5f) << what;
    EXPECT_NEAR(c.a, want[3], 1e-5f) << what;
}

// The counts are checked with ASSERT before any array is indexed, so a short mesh ends this
// function instead of being read past its end. ASSERT returns from this function alone; the caller
// goes on with the next mesh.
void ExpectMesh(Y3DMesh* loaded, const MeshData& m)
{
    const std::string who = m.Name;
    EXPECT_STREQ(loaded->GetName(), m.Name.c_str());
    ASSERT_EQ(loaded->m_nFrameCount, (int)m.Sets.size()) << who;
    ASSERT_EQ(loaded->m_nVertCount, (int)m.Sets[0].size()) << who;
    ASSERT_EQ(loaded->m_nIndexCount, (int)m.Indices.size()) << who;
    EXPECT_EQ(loaded->m_bLineList, m.LineList) << who;
    for (size_t i = 0; i < m.Indices.size(); i++)
        EXPECT_EQ(loaded->m_pIndices[i], m.Indices[i]) << who << " index " << i;
    for (size_t f = 0; f < m.Sets.size(); f++)
        for (size_t v = 0; v < m.Sets[f].size(); v++) {
            const Y3DVertex& got = loaded->m_ppVertexSets[f][v];
            const Vertex& want = m.Sets[f][v];
            const float g[8] = {got.x, got.y, got.z, got.nx, got.ny, got.nz, got.u, got.v};
            const float w[8] = {want.x, want.y, want.z, want.nx, want.ny, want.nz, want.u, want.v};
            for (int k = 0; k < 8; k++)
                EXPECT_NEAR(g[k], w[k], 1e-5f) << who << " set " << f << " vertex " << v;
        }
    // The loaded flags are compared as true or false, so any non-zero value counts as set.
    EXPECT_EQ(loaded->m_Props.TwoSided != 0, m.TwoSided) << who;
    EXPECT_EQ(loaded->m_Props.CanShootThrough != 0, m.CanShootThrough) << who;
    EXPECT_EQ(loaded->m_Props.NoMark != 0, m.NoMark) << who;
    EXPECT_EQ(loaded->m_Props.CanPickThrough != 0, m.CanPickThrough) << who;
    EXPECT_EQ(loaded->m_Props.MaterialType, m.MaterialType) << who;
    // Searches for the path as a part, since the loader may put something in front of it. With an
    // empty texture name, the folder alone has to be there.
    EXPECT_NE(std::string(loaded->m_szTexturePath).find("Models\\Textures\\" + m.Texture),
              std::string::npos)
        << loaded->m_szTexturePath;
    const Y3DMaterial& mat = loaded->m_Material;
    ExpectColour(mat.m_Ambient, m.Material.Ambient, who + " ambient");
    ExpectColour(mat.m_Diffuse, m.Material.Diffuse, who + " diffuse");
    ExpectColour(mat.m_Emissive, m.Material.Emissive, who + " emissive");
    ExpectColour(mat.m_Specular, m.Material.Specular, who + " specular");
    EXPECT_NEAR(mat.m_fPower, m.Material.Power, 1e-5f) << who;
    EXPECT_EQ(mat.m_bTwoSided, m.Material.TwoSided) << who;
}

// The frame cache names a root frame by its path, the others keep their own names.
void ExpectFrame(Y3DFrame* loaded, const FrameData& f, bool root = false)
{
    const std::string who = f.Name;
    if (!root) {
        EXPECT_STREQ(loaded->GetName(), f.Name.c_str());
    }
    // The array sizes are asserted before each loop below, so a wrong count can't lead to reads
    // outside the loaded arrays.
    ASSERT_EQ(loaded->m_nFrameCount, (int)f.Transforms.size()) << who;
    for (size_t i = 0; i < f.Transforms.size(); i++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(loaded->m_pFrameTMs[i].m[r][c], f.Transforms[i].m[r][c], 1e-5f)
                    << who << " transform " << i;
    ASSERT_EQ(loaded->m_nBoxCount, (int)f.Boxes.size()) << who;
    for (size_t i = 0; i < f.Boxes.size(); i++) {
        const Y3DFrameBox& got = loaded->m_pBoxes[i];
        const FrameBoxData& want = f.Boxes[i];
        EXPECT_STREQ(got.Name, want.Name.c_str());
        ExpectVector(got.Box.Center, want.Center, who + " box centre");
        ExpectVector(got.Box.XAxis, want.XAxis, who + " box x");
        ExpectVector(got.Box.ZAxis, want.ZAxis, who + " box z");
        ExpectVector(got.Box.Extents, want.Half, who + " box half sizes");
        // The y axis is checked in this form only: the loaded box holds it multiplied by its half
        // size.
        ExpectVector(got.Box.ExtY, want.YAxis * want.Half.y, who + " scaled y axis");
    }
    std::vector<Y3DMesh*> meshes = Meshes(loaded);
    ASSERT_EQ(meshes.size(), f.Meshes.size()) << who;
    for (size_t i = 0; i < meshes.size(); i++)
        ExpectMesh(meshes[i], f.Meshes[i]);
    std::vector<Y3DFrame*> children = Children(loaded);
    ASSERT_EQ(children.size(), f.Children.size()) << who;
    for (size_t i = 0; i < children.size(); i++) {
        EXPECT_EQ(children[i]->m_pParent, loaded);
        // The root argument falls back to false, so the names of children are compared as well.
        ExpectFrame(children[i], f.Children[i]);
    }
}

// A body with a turning child, two meshes (one with two vertex sets), every flag and a
// material of its own.
FrameData Plane()
{
    FrameData body;
    body.Name = "body";
    // The same transform is repeated for 8 frames, matching the 8 keys of the propeller below.
    body.Transforms = Still(8, Translation(Y3DVector3(1, 2, 3)));
    Geometry hull = Capsule(1, -4, 4, 8, 4);
    hull.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0), 90));
    MeshData hullMesh = hull.ToMesh("hull", 50);
    hullMesh.Texture = "hull.bmp";
    // The two meshes split the four flags between them: this one takes TwoSided and NoMark, the
    // flag mesh the other two. A reader that mixed them up would fail on both.
    hullMesh.TwoSided = hullMesh.NoMark = true;
    hullMesh.MaterialType = 3;
    hullMesh.Material.Name = "paint";
    // Single channels are changed, so a value that lands in the wrong channel or colour shows up.
    // The material's TwoSided, set below, is a field separate from the mesh's own.
    hullMesh.Material.Diffuse[3] = 0.5f;
    hullMesh.Material.Specular[0] = 0.25f;
    hullMesh.Material.Power = 8;
    hullMesh.Material.TwoSided = true;
    body.Meshes.push_back(hullMesh);
    MeshData flag = Box(Y3DVector3(-1, 0, 0), Y3DVector3(1, 1, 0.1f)).ToMesh("flag", 0);
    std::vector<Vertex> waved = flag.Sets[0];
    // The second set leans the flag over: vertices at y = 1 move by 0.5 in z and those at y = 0
    // stay. The vertex count must not change, because all sets of a mesh share one index list.
    for (Vertex& v : waved)
        v.z += 0.5f * v.y;
    flag.Sets.push_back(waved);
    flag.CanShootThrough = flag.CanPickThrough = true;
    flag.Texture = "flag.tga";
    body.Meshes.push_back(flag);
    body.Boxes.push_back(FitBox("hull", hull, 0.5f));
    FrameBoxData turned = FitBox("fin", hull);
    // Turns the box axes by 90 degrees about z while the half sizes stay, so this box no longer
    // fits the hull. That is fine here: the test is about carrying axes through the file, and
    // default axes would hide a mix-up.
    turned.XAxis = Y3DVector3(0, 1, 0);
    turned.YAxis = Y3DVector3(-1, 0, 0);
    body.Boxes.push_back(turned);

    FrameData prop;
    prop.Name = "prop";
    prop.Transforms = Spin(8, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 1,
                           Translation(Y3DVector3(0, 0, 4.5f)));
    prop.Meshes.push_back(Box(Y3DVector3(-2, -0.1f, 0), Y3DVector3(2, 0.1f, 0.1f))
                              .ToMesh("blade", 0));
    // Covers a mesh without a texture, whose key is written with no value.
    prop.Meshes.back().Texture = "";
    body.Children.push_back(prop);
    return body;
}

class RoundTrip : public SceneTest {};

} // namespace

TEST_F(RoundTrip, FramesMeshesAndMaterials)
{
    FrameData plane = Plane();
    std::string error;
    // Checked before writing, so that a fault in the test data is reported here and not as a
    // failure of the loader.
    ASSERT_TRUE(CheckFrame(plane, &error)) << error;
    WriteTestFile("Models\\kit.mox", WriteFrameText(plane));
    Y3DFrame* frame = nullptr;
    // The file was written under Models\, but the loader is given the name relative to that
    // folder.
    ASSERT_TRUE(Managers().mox.LoadMoxFile("kit.mox", &frame)) << EngineLogText();
    ASSERT_NE(frame, nullptr);
    // The comparison uses the frame held in the cache under this name, not the pointer handed out
    // by the load.
    Y3DFrame* master = Managers().mox.FindFrame("kit.mox");
    ASSERT_NE(master, nullptr);
    ExpectFrame(master, plane, true);
    // The longest animation anywhere in the tree, which is 8 here.
    EXPECT_EQ(master->m_nMaxFrameCount, FrameTreeFrameCount(plane));
    // Both boxes belong to the body; the propeller has none.
    EXPECT_EQ(master->m_nBoxTotal, 2);
    Managers().mox.ReleaseFrame(&frame);
}

TEST_F(RoundTrip, ModelsWithActionsGroupsAndEvents)
{
    FrameData plane = Plane();
    FrameData gear;
    gear.Name = "gear";
    // A single transform, unlike the 8 of the plane, so the frame count checked on the loaded
    // model tells which child it comes from.
    gear.Transforms = Still(1);
    gear.Meshes.push_back(Cylinder(0.3f, -1, 0, 6).ToMesh("wheel", 40));
    gear.Boxes.push_back(FitBox("gear", Cylinder(0.3f, -1, 0, 6)));
    WriteTestFile("Models\\Kit\\plane.mox", WriteFrameText(plane));
    WriteTestFile("Models\\Kit\\gear.mox", WriteFrameText(gear));

    ModelData model;
    model.Name = "kitplane";
    // The frame files are named without a folder and lie beside the model file in Models\Kit.
    model.ChildFrames = {"plane.mox", "gear.mox"};
    // Action ranges may overlap, and they stay within frames 0 to 7 of the plane.
    model.Actions = {{"fly", 0, 7, true}, {"hit", 2, 5, false}, {"fall", 6, 7, true}};
    // Covers groups with one, two and no elements; a group without elements must pass the check
    // and load as well.
    model.Groups = {{"[move]", {"fly"}}, {"[shot]", {"hit", "fall"}}, {"[empty]", {}}};
    GfxEventData smoke;
    smoke.File = "SmokeTail.gfx";
    // A frame of -1 lies outside the 0 to 7 of the animation and must come back as it was written.
    smoke.Frame = -1;
    smoke.Scale = 0.5f;
    smoke.FrameName = "prop";
    smoke.Pos = Y3DVector3(0, 1, -2);
    model.GfxEvents.push_back(smoke);
    model.LogicEvents = {{3, "drop"}, {6, "crash"}};
    std::string error;
    ASSERT_TRUE(CheckModel(model, &error)) << error;
    WriteTestFile("Models\\Kit\\plane.mod", WriteModelText(model));

    Y3DModel* m = nullptr;
    ASSERT_TRUE(Managers().models.LoadModelFile("Kit\\plane.mod", &m, false)) << EngineLogText();
    // The larger of the two children's counts, 8 and 1, and not their sum.
    EXPECT_EQ(m->m_nFrameCount, 8);
    ASSERT_EQ(m->m_ChildFrames.GetCount(), 2);
    // Two boxes from the plane and one from the gear.
    EXPECT_EQ(m->m_FrameOBBs.GetCount(), 3) << "the boxes of every frame below";
    // The propeller is a child of the plane's root frame, so the search has to go below the
    // model's direct children.
    EXPECT_NE(m->FindChildFrame("prop", nullptr), nullptr);
    ASSERT_EQ(m->m_pActions->GetCount(), 3);
    for (const ActionData& a : model.Actions) {
        Y3DModelAction* got = m->FindAction(a.Name.c_str(), nullptr);
        ASSERT_NE(got, nullptr) << a.Name;
        EXPECT_EQ(got->StartFrame, a.Start);
        EXPECT_EQ(got->EndFrame, a.End);
        EXPECT_EQ(got->Loop != 0, a.Loop);
    }
    for (const GroupActionData& g : model.Groups) {
        Y3DModelGroupAction* got = m->FindGroupAction(g.Name.c_str(), nullptr);
        ASSERT_NE(got, nullptr) << g.Name;
        // The count is asserted first because the loop below follows the element pointers.
        ASSERT_EQ(got->Count, (int)g.Elements.size()) << g.Name;
        // The file lists action names; after loading, each element points to an action, whose name
        // has to match in the same order.
        for (size_t i = 0; i < g.Elements.size(); i++)
            EXPECT_STREQ(got->Elements[i]->Name, g.Elements[i].c_str());
    }
    ASSERT_EQ(m->m_GFXEvents.GetCount(), 1);
    auto* e = (Y3DModelGFXEvent*)m->m_GFXEvents.First()->m_pData;
    EXPECT_EQ(e->Frame, -1);
    EXPECT_STREQ(e->GfxFile, "SmokeTail.gfx");
    EXPECT_STREQ(e->FrameName, "prop");
    EXPECT_FLOAT_EQ(e->Scale, 0.5f);
    // The event data above leaves this setting at its default, so following the frame is what an
    // event gets unless told otherwise.
    EXPECT_TRUE(e->FollowFrame);
    ExpectVector(e->Pos, smoke.Pos, "event position");
    ASSERT_EQ(m->m_LogicEvents.GetCount(), 2);
    // List entries are untyped pointers, so the cast has to match what this list stores. The first
    // entry is the first event written, at frame 3.
    auto* drop = (Y3DModelLogicEvent*)m->m_LogicEvents.First()->m_pData;
    EXPECT_EQ(drop->Frame, 3);
    EXPECT_STREQ(drop->Name, "drop");
    Managers().models.ReleaseModel(&m);
}
