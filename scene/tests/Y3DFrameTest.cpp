// Frames: both file forms, damaged inputs, the update down the tree, duplicates and boxes.
#include <gtest/gtest.h>

#include <cstring>

#include "base/YFileImage.h"
#include "render/tests/TestUtil.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DMesh.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

// Puts frame trees through loading, saving, updating, box building and duplication. A description
// is turned into file bytes, written to disk and read back through YFileImage, so the tests go the
// same way as a real model file. The fixture owns every frame it loads and frees it at the end of
// the test. Most tests share one three-level tree whose transform and vertex set counts differ (3,
// 2, 1 and 5), so that a count taken from the wrong level shows up in the result.
class FrameTest : public SceneTest {
protected:
    // Returns null when the file cannot be opened as well as when Load refuses it. The file stays
    // on disk, so a second call with the same name overwrites it.
    Y3DFrame* LoadFrom(const std::string& bytes, const std::string& file = "f.mox")
    {
        WriteTestFile("Models\\Parts\\" + file, bytes);
        YFileImage image;
        if (!image.OpenInFolder("Models", ("Parts\\" + file).c_str(), YFILE_READ)) return nullptr;
        Y3DFrame* frame = new Y3DFrame;
        bool ok = frame->Load(&dev(), &image);
        image.Close();
        // Kept even when Load failed, so that TearDown also frees a half-loaded tree. Callers must
        // not delete the frame they get.
        m_Frames.push_back(frame);
        return ok ? frame : nullptr;
    }
    // Goes through one fixed file that each call overwrites. An empty string means that opening or
    // saving failed. The file is closed before it is read back, so that all written bytes are in
    // it.
    std::string SaveBytes(Y3DFrame* frame, bool binary)
    {
        YFile out;
        DWORD kind = binary ? YFILE_BINARY : YFILE_TEXT;
        if (!out.Open("Models\\Parts\\saved.out", YFILE_WRITE | kind)) return "";
        bool ok = frame->Save(&out);
        out.Close();
        return ok ? ReadTestFile("Models/Parts/saved.out") : "";
    }
    void TearDown() override
    {
        // The frames go before the base class is torn down, since they were loaded with its
        // device.
        for (Y3DFrame* f : m_Frames) {
            f->Release();
            delete f;
        }
        SceneTest::TearDown();
    }
    std::vector<Y3DFrame*> m_Frames;
};

// A root of 3 stored transforms with a named box and a mesh of 5 vertex sets, a child of 2
// transforms with a box and a quad, and a grandchild named like the root.
FrameDesc Tree()
{
    FrameDesc root;
    root.name = "root";
    // The first vector is the start and the second the step, so the root stands at x 0, 1 and 2.
    // The child below gets y 10 and 11.
    root.tms = MovingTMs(3, Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0));
    root.boxes.push_back({"hull", Y3DVector3(0, 0, 5), Y3DVector3(1, 2, 3)});
    MeshDesc anim = QuadMesh("anim", 0, 0, 5, 1);
    // Four more copies of the first set. Only the number matters: 5 is more than the root's 3
    // transforms and so raises m_nMaxFrameCount.
    for (int i = 1; i < 5; i++) anim.sets.push_back(anim.sets[0]);
    root.meshes.push_back(anim);
    FrameDesc child;
    child.name = "Wing";
    child.tms = MovingTMs(2, Y3DVector3(0, 10, 0), Y3DVector3(0, 1, 0));
    child.boxes.push_back({"wingbox", Y3DVector3(0, 0, 0), Y3DVector3(1, 1, 1)});
    child.meshes.push_back(QuadMesh("wing", 0, 0, 0, 2));
    FrameDesc grand;
    // The same name as the root, to show that a search by name skips the frame it starts from.
    grand.name = "root";
    grand.tms = {Mat4Translation(0, 0, 100)};
    child.children.push_back(grand);
    root.children.push_back(child);
    return root;
}

TEST_F(FrameTest, TextTreeLoads)
{
    Y3DFrame* f = LoadFrom(MoxText(Tree()));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), "root");
    EXPECT_EQ(f->m_nFrameCount, 3);
    EXPECT_EQ(f->m_nMaxFrameCount, 5) << "raised to its mesh's sets";
    EXPECT_EQ(f->m_nBoxCount, 1);
    EXPECT_STREQ(f->m_pBoxes[0].Name, "hull");
    EXPECT_TRUE(VecNear(f->m_pBoxes[0].Box.ExtZ, Y3DVector3(0, 0, 3), 1e-6f));
    // The totals take in the whole tree, while m_nBoxCount is the frame's own: hull and wingbox
    // make 2. The vertices are 4 + 4 = 8, so the 5 sets of the first mesh count only once.
    EXPECT_EQ(f->m_nBoxTotal, 2);
    EXPECT_EQ(f->m_nVertTotal, 8);
    EXPECT_EQ(f->m_nIndexTotal, 12);
    Y3DFrame* wing = f->GetFirstChildFrame();
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(wing->m_pParent, f);
    EXPECT_EQ(f->GetNextChildFrame(), nullptr);
    EXPECT_NE(f->GetFirstMesh(), nullptr);
    EXPECT_EQ(f->GetNextMesh(), nullptr);
    EXPECT_NEAR(f->GetFrameTM(2)._41, 2, 1e-6);
    EXPECT_NEAR(f->GetFrameTM(3)._41, 0, 1e-6) << "beyond the stored count: frame 0";

    Y3DFrame* found = nullptr;
    // Names are compared without regard to case: the frame is stored as "Wing".
    EXPECT_TRUE(f->FindChildFrame("WING", &found));
    EXPECT_EQ(found, wing);
    EXPECT_TRUE(f->FindChildFrame("root", &found)) << "the grandchild";
    EXPECT_NE(found, f);
    EXPECT_FALSE(wing->FindChildFrame("Wing", &found)) << "never the frame itself";
    // A failed search clears the result, so an earlier find does not linger in the caller's
    // pointer.
    EXPECT_EQ(found, nullptr);
}

TEST_F(FrameTest, UpdateComposesDownTheTreeWithEachRemainder)
{
    Y3DFrame* f = LoadFrom(MoxText(Tree()));
    ASSERT_NE(f, nullptr);
    Y3DMatrix4 parent = Mat4Translation(0, 0, 1000);
    // Every level takes its own remainder of the full number 7: the root 7 mod 3 = 1, the wing 7
    // mod 2 = 1, the grandchild 0. Cutting 7 down to the 5 sets first would give 2 and put the
    // root at x 2.
    ASSERT_TRUE(f->UpdateToFrame(7, &parent));
    EXPECT_EQ(f->m_nCurrentFrame, 7);
    EXPECT_EQ(f->m_nCurrentStoredFrame, 1);
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(0, 0, 0), f->GetAbsoluteTM()),
                        Y3DVector3(1, 0, 1000), 1e-4f));
    EXPECT_EQ(f->GetFirstMesh()->m_nCurrentFrame, 2) << "7 mod 5 sets";
    Y3DFrame* wing = f->GetFirstChildFrame();
    EXPECT_EQ(wing->m_nCurrentStoredFrame, 1);
    // The root's (1, 0, 1000) plus the wing's own (0, 11, 0). The grandchild then adds 100 along
    // z.
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(0, 0, 0), wing->GetAbsoluteTM()),
                        Y3DVector3(1, 11, 1000), 1e-4f));
    Y3DFrame* grand = wing->GetFirstChildFrame();
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(0, 0, 0), grand->GetAbsoluteTM()),
                        Y3DVector3(1, 11, 1100), 1e-4f));
}

TEST_F(FrameTest, AChildIsPlacedInItsTurnedParentsSpace)
{
    // A root turned a quarter about y with a child 10 along its own z.
    FrameDesc root;
    root.name = "turned";
    root.tms = {Mat4RotationY(3.14159265f / 2)};
    FrameDesc child;
    child.name = "arm";
    child.tms = {Mat4Translation(0, 0, 10)};
    child.meshes.push_back(QuadMesh("tip", 0, 0, 0, 1));
    root.children.push_back(child);
    Y3DFrame* f = LoadFrom(MoxText(root));
    ASSERT_NE(f, nullptr);
    Y3DMatrix4 parent = Mat4Translation(0, 0, 1000);
    ASSERT_TRUE(f->UpdateToFrame(0, &parent));
    const Y3DMatrix4& arm = f->GetFirstChildFrame()->GetAbsoluteTM();
    // The child's transform is applied first, then the root's, then the parent's: (0, 0, 10) turns
    // to (10, 0, 0) and moves to (10, 0, 1000). With child and root swapped the point would end at
    // (0, 0, 1010).
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(0, 0, 0), arm), Y3DVector3(10, 0, 1000), 1e-4f));
    EXPECT_TRUE(VecNear(Y3DVector3(arm._31, arm._32, arm._33), Y3DVector3(1, 0, 0), 1e-5f))
            << "its z axis turned with the root";
    // A point 1 along the arm's x is (1, 0, 10) in the root's space; the quarter turn makes it
    // (10, 0, -1), and the parent lifts z to 999.
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(1, 0, 0), arm), Y3DVector3(10, 0, 999), 1e-4f));
}

TEST_F(FrameTest, AutoBoxesCoverTheTreePerFrame)
{
    Y3DFrame* f = LoadFrom(MoxText(Tree()));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->BuildAutoAABB());
    ASSERT_TRUE(f->BuildAutoOBB());
    ASSERT_NE(f->m_pAutoAABBs, nullptr);
    // Frame 1: the root quad at z 5 (x -1..1), the wing quad (x -2..2) at (0, 11, 0).
    const Y3DAABB& box = f->m_pAutoAABBs[1];
    // The boxes are in the root's own space, so its step to x 1 does not appear. The wing quad
    // spans y 9 to 13 and the root quad y -1 to 1, which together give -1 to 13.
    EXPECT_TRUE(VecNear(box.Mins, Y3DVector3(-2, -1, 0), 1e-4f));
    EXPECT_TRUE(VecNear(box.Maxs, Y3DVector3(2, 13, 5), 1e-4f));
    // Building runs the tree through its 5 frames, 0 to 4, so a caller has to update to the wanted
    // frame again afterwards.
    EXPECT_EQ(f->m_nCurrentFrame, 4) << "left at the last animation frame";
    EXPECT_NE(f->m_pAutoOBBs, nullptr);
}

TEST_F(FrameTest, RoundTripsThroughBothForms)
{
    Y3DFrame* text = LoadFrom(MoxText(Tree()));
    ASSERT_NE(text, nullptr);
    // Set before the first save so that the bytes have to travel through the binary form. The text
    // copy is not checked for them.
    text->m_pBoxes[0].Reserved[3] = 0x77;
    std::string binary = SaveBytes(text, true);
    ASSERT_EQ(binary.substr(0, 4), "MOXB");
    Y3DFrame* b = LoadFrom(binary, "b.mox");
    ASSERT_NE(b, nullptr);
    // Written from the binary copy and not from the first frame, so an error in either form
    // reaches the last tree.
    std::string textAgain = SaveBytes(b, false);
    ASSERT_EQ(textAgain.substr(0, 4), "MOXT");
    // The empty list is the grandchild's; the two frames above it have a box each.
    EXPECT_NE(textAgain.find("BOUNDINGBOXNUM: 0\n{\n}\n"), std::string::npos)
            << "braces written for an empty list";
    Y3DFrame* t = LoadFrom(textAgain, "t.mox");
    ASSERT_NE(t, nullptr);
    for (Y3DFrame* f : {b, t}) {
        EXPECT_STREQ(f->GetName(), "root");
        ASSERT_EQ(f->m_nFrameCount, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(MatNear(f->GetFrameTM(i), text->GetFrameTM(i), 1e-5f));
        ASSERT_EQ(f->m_nBoxCount, 1);
        EXPECT_STREQ(f->m_pBoxes[0].Name, "hull");
        EXPECT_TRUE(VecNear(f->m_pBoxes[0].Box.Extents, Y3DVector3(1, 2, 3), 1e-5f));
        EXPECT_EQ(f->m_nMaxFrameCount, 5);
        EXPECT_EQ(f->m_nVertTotal, 8);
        Y3DFrame* wing = f->GetFirstChildFrame();
        ASSERT_NE(wing, nullptr);
        EXPECT_STREQ(wing->GetName(), "Wing");
        EXPECT_EQ(wing->m_nFrameCount, 2);
        EXPECT_EQ(wing->m_ChildFrames.GetCount(), 1);
    }
    EXPECT_EQ(b->m_pBoxes[0].Reserved[3], 0x77) << "binary keeps the reserved bytes";
}

TEST_F(FrameTest, DamagedFilesAreRefused)
{
    std::string good = MoxText(Tree());
    // Changes only the first match, which is the root's, as a frame's own lists come before its
    // children. The check on the position catches a pattern that no longer occurs in the text,
    // which would otherwise leave the file undamaged.
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    // A chain of 70 nested frames.
    std::string deep;
    // Each level is a well-formed frame with one identity transform, no boxes or meshes, and one
    // announced child, which is the next level.
    for (int i = 0; i < 70; i++)
        deep += "FRAME: d\n{\nFRAMECOUNT: 1\n{\n\t(0):\n\t\t[1, 0, 0, 0]\n\t\t[0, 1, 0, 0]\n"
                "\t\t[0, 0, 1, 0]\n\t\t[0, 0, 0, 1]\n}\nBOUNDINGBOXNUM: 0\n{\n}\nMESHCOUNT: 0\n"
                "{\n}\nCHILDCOUNT: 1\n{\n";
    // Each case damages one place of a good file. The damaged mesh differs only by the missing
    // space after "INDEX:", which the reader insists on.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
            {"frame count 0", replace(good, "FRAMECOUNT: 3", "FRAMECOUNT: 0")},
            {"transform numbered 2 where 1 is due", replace(good, "\t(1):", "\t(2):")},
            {"negative box count", replace(good, "BOUNDINGBOXNUM: 1", "BOUNDINGBOXNUM: -1")},
            {"more boxes than the file holds",
             replace(good, "BOUNDINGBOXNUM: 1", "BOUNDINGBOXNUM: 9000000")},
            {"more transforms than the file holds",
             replace(good, "FRAMECOUNT: 3", "FRAMECOUNT: 50000000")},
            {"more meshes than the file holds", replace(good, "MESHCOUNT: 1", "MESHCOUNT: 99999")},
            {"a damaged mesh", replace(good, "INDEX: \n", "INDEX:\n")},
            {"no closing brace", good.substr(0, good.size() - 2)},
            {"nested too deep", "MOXT" + deep},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadFrom(c.bytes, "bad.mox"), nullptr) << c.what;

    Y3DFrame* ok = LoadFrom(MoxText(Tree()), "ok.mox");
    ASSERT_NE(ok, nullptr);
    std::string binary = SaveBytes(ok, true);
    // Offset of the root's frame count: 4 bytes of mark, 11 of "FRAME: root" and its closing zero,
    // so 16. The box count follows the count itself and 3 matrices of 64 bytes, at 16 + 4 + 192 =
    // 212. A change to the layout or to the root's name moves both.
    size_t count = 4 + strlen("FRAME: root") + 1;
    // Works on a fresh copy each time, so the cases do not add up.
    auto patch = [&](size_t at, int32_t v) {
        std::string s = binary;
        memcpy(&s[at], &v, 4);
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
    } binaryCases[] = {
            {"frame count 0", patch(count, 0)},
            {"frame count beyond the file", patch(count, 1 << 24)},
            {"box count beyond the file", patch(count + 4 + 3 * 64, 1 << 20)},
            {"negative box count", patch(count + 4 + 3 * 64, -5)},
            {"name of 260 characters", "MOXBFRAME: " + std::string(260, 'n') + '\0' +
                                               binary.substr(count)},
            {"cut short", binary.substr(0, binary.size() - 10)},
    };
    for (const auto& c : binaryCases) EXPECT_EQ(LoadFrom(c.bytes, "badb.mox"), nullptr) << c.what;
}

TEST_F(FrameTest, DuplicatesShareTheMastersDataAndLeaveItWhole)
{
    Y3DFrame* master = LoadFrom(MoxText(Tree()));
    ASSERT_NE(master, nullptr);
    // Done before duplicating, so that there is an array to share.
    ASSERT_TRUE(master->BuildAutoAABB());
    // Not put into m_Frames: it borrows the master's arrays and is released by hand while the
    // master still stands.
    Y3DFrame* dup = new Y3DFrame;
    ASSERT_TRUE(dup->Duplicate(&dev(), master));
    EXPECT_TRUE(dup->m_bDuplicated);
    EXPECT_EQ(dup->m_pFrameTMs, master->m_pFrameTMs);
    EXPECT_EQ(dup->m_pBoxes, master->m_pBoxes);
    EXPECT_EQ(dup->m_pAutoAABBs, master->m_pAutoAABBs);
    EXPECT_EQ(dup->GetFirstMesh(), master->GetFirstMesh());
    EXPECT_EQ(dup->m_nBoxTotal, 0);
    Y3DFrame* wing = dup->GetFirstChildFrame();
    ASSERT_NE(wing, nullptr);
    EXPECT_NE(wing, master->GetFirstChildFrame()) << "children of its own";
    EXPECT_EQ(wing->m_pParent, dup);
    EXPECT_STREQ(wing->GetName(), "Wing");
    Y3DMatrix4 away = Mat4Translation(50, 0, 0);
    ASSERT_TRUE(dup->UpdateToFrame(0, &away));
    // Compared with the master's current stored frame, because box building has moved it on from
    // frame 0. A shared transform would show the duplicate's 50 here.
    EXPECT_NEAR(master->GetAbsoluteTM()._41, master->GetFrameTM(master->m_nCurrentStoredFrame)._41,
                1e-6)
            << "world transforms of its own";
    dup->Release();
    delete dup;
    // The master is untouched: it still draws and updates (the sanitizer watches the arrays).
    EXPECT_TRUE(master->UpdateToFrame(2, nullptr));
    EXPECT_EQ(master->GetFirstMesh()->m_nVertCount, 4);
    EXPECT_EQ(master->m_pBoxes[0].Box.Extents.z, 3);
}

}  // namespace

namespace {

// Runs the frame tests' helpers in the mode without rendering. The mode is a global, so the old
// value is kept and put back in TearDown, or later tests would load without meshes.
class NoRenderFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_nRunMode = g_Y3DRunMode;
        g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    }
    void TearDown() override
    {
        g_Y3DRunMode = m_nRunMode;
        FrameTest::TearDown();
    }
    int m_nRunMode = 0;
};

TEST_F(NoRenderFrameTest, MeshesAreReadAndDroppedInBothForms)
{
    FrameDesc tree = Tree();
    // Gives the mesh its optional parts as well, so that a reader that drops the mesh still has to
    // find its end behind them.
    tree.meshes[0].lod = true;
    tree.meshes[0].vertMap = {0, 0, 1, 2};
    tree.meshes[0].detail = "noise.bmp";
    std::string text = MoxText(tree);
    Y3DFrame* f = LoadFrom(text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_Meshes.GetCount(), 0);
    // The mesh would have raised this to 5; without it the root's 3 transforms decide.
    EXPECT_EQ(f->m_nMaxFrameCount, 3) << "no meshes kept";
    EXPECT_EQ(f->GetFirstChildFrame()->m_Meshes.GetCount(), 0);
    EXPECT_TRUE(f->Render(nullptr, true));
    // A damaged index line is still read past, and a missing closing brace still fails.
    EXPECT_EQ(LoadFrom(text.substr(0, text.size() - 2), "cut.mox"), nullptr);

    // The binary file has to be made in the normal mode, since a tree loaded without meshes would
    // have none to save.
    g_Y3DRunMode = m_nRunMode;
    Y3DFrame* loaded = LoadFrom(MoxText(Tree()), "full.mox");
    ASSERT_NE(loaded, nullptr);
    std::string binary = SaveBytes(loaded, true);
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    Y3DFrame* b = LoadFrom(binary, "bin.mox");
    ASSERT_NE(b, nullptr) << "the binary meshes are skipped";
    EXPECT_EQ(b->m_Meshes.GetCount(), 0);
    // The child lies behind the root's mesh in the file, so its right count shows that the skip
    // ended at the right byte.
    EXPECT_EQ(b->GetFirstChildFrame()->m_nFrameCount, 2);
}

}  // namespace
