// Drawing: the mesh sorter's order and blocks, and a model drawn on the device and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "base/YFileImage.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DModel.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

// A dark blue that none of the expected part colours comes near, so a pixel close to it can be
// read as a place where nothing was drawn.
const uint32_t kClear = 0xFF000040;

// Keeps hold of what the tests load, so that a test that stops at a failed ASSERT still has its
// meshes, models and frames freed in TearDown. Tests that need no picture never call Viewport()
// and so create neither camera nor viewport.
class DrawTest : public SceneTest {
protected:
    // Takes the long way through a text file, so the mesh is built by the same Load as a mesh from
    // disk. Every call overwrites m.txt; that works because the mesh has been read before the
    // function returns. A failed load is reported but the mesh is still returned and still freed
    // later.
    Y3DMesh* LoadMesh(const MeshDesc& desc)
    {
        WriteTestFile("Models\\m.txt", "MOXT" + MeshText(desc));
        YFileImage image;
        EXPECT_TRUE(image.OpenInFolder("Models", "m.txt", YFILE_READ));
        Y3DMesh* mesh = new Y3DMesh;
        EXPECT_TRUE(mesh->Load(&dev(), &image));
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // A frame loaded from a file of that name in Models; null, with a failure, where it fails.
    Y3DFrame* LoadFrame(const FrameDesc& desc, const std::string& file)
    {
        WriteTestFile("Models\\" + file, MoxText(desc));
        YFileImage image;
        EXPECT_TRUE(image.OpenInFolder("Models", file.c_str(), YFILE_READ));
        Y3DFrame* frame = new Y3DFrame;
        // Recorded before Load, so a frame whose load fails halfway is released in TearDown like
        // the others, although the caller gets null.
        m_Frames.push_back(frame);
        bool loaded = frame->Load(&dev(), &image);
        EXPECT_TRUE(loaded) << EngineLogText();
        return loaded ? frame : nullptr;
    }
    // The scene objects were loaded with the fixture's device, so they are released before the
    // base class's teardown runs. Meshes and frames were made with new and need Release and then
    // delete.
    void TearDown() override
    {
        for (Y3DMesh* m : m_Meshes) {
            m->Release();
            delete m;
        }
        // Models came from the manager's LoadModelFile and go back through it instead of being
        // deleted. The address passed is that of the loop's own copy, so the vector's entry stays
        // as it was.
        for (Y3DModel* m : m_Models) Managers().models.ReleaseModel(&m);
        for (Y3DFrame* f : m_Frames) {
            f->Release();
            delete f;
        }
        delete m_pViewport;
        SceneTest::TearDown();
    }
    // Creates the view on the first call and returns the same one afterwards. The camera stands at
    // the origin looking along +z with +y up, with 1 and 100 as its depth limits, so the quads at
    // z 8 and z 10 are in front of it.
    Y3DViewport* Viewport()
    {
        if (!m_pViewport) {
            EXPECT_TRUE(m_Camera.Init(&dev(), std::numbers::pi_v<float> / 2, 1, 100,
                                      (float)kDeviceWidth / kDeviceHeight));
            m_Camera.m_vPosition = Y3DVector3(0, 0, 0);
            m_Camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
            EXPECT_TRUE(dev().CreateViewport(&m_pViewport, 0, 0, kDeviceWidth, kDeviceHeight, 0,
                                             1, true, true, kClear));
            // The viewport is given the address of the fixture's camera, so the camera has to
            // outlive it. It does: TearDown deletes the viewport while the members still exist.
            m_pViewport->SetCamera(&m_Camera);
            m_pViewport->Active();
        }
        return m_pViewport;
    }
    std::vector<Y3DMesh*> m_Meshes;
    std::vector<Y3DModel*> m_Models;
    std::vector<Y3DFrame*> m_Frames;
    Y3DCamera m_Camera;
    Y3DViewport* m_pViewport = nullptr;
};

// Lists the sort keys in the order in which the sorter holds its nodes, which lets a test compare
// the whole order with one vector.
std::vector<float> Keys(Y3DMeshSorter& s)
{
    std::vector<float> out;
    // The list ends at the node End() returns, not at null, so the walk has to compare with that.
    for (YLinkedListNode* n = s.m_MeshList.First(); n != s.m_MeshList.End(); n = n->m_pNext)
        out.push_back(((Y3DMeshSortNode*)n->m_pData)->fDistanceSq);
    return out;
}

// The keys are squared distances from the eye. Both quads are centred on their own origin, so the
// translation alone decides the key: z 2, 3 and 1 give 4, 9 and 1.
TEST_F(DrawTest, SorterOrdersFarthestFirstAndKeepsInsertionOrderOnTies)
{
    Y3DMeshSorter& s = Managers().sorter;
    Y3DMesh* a = LoadMesh(QuadMesh("a", 0, 0, 0, 1));
    Y3DMesh* b = LoadMesh(QuadMesh("b", 0, 0, 0, 1));
    // Set ahead of the inserts, because the keys are read back below without a Render in between,
    // so they are already worked out by then.
    s.m_vEyePos = Y3DVector3(0, 0, 0);
    for (float z : {2.0f, 3.0f, 1.0f}) {
        Y3DMatrix4 at = Mat4Translation(0, 0, z);
        ASSERT_TRUE(s.InsertMesh(&at, 0, a));
    }
    // Two units up instead of two units ahead: the squared distance is again 4, which ties with
    // the first insert at z 2.
    Y3DMatrix4 tie = Mat4Translation(0, 2, 0);
    ASSERT_TRUE(s.InsertMesh(&tie, 0, b));
    EXPECT_EQ(Keys(s), (std::vector<float>{9, 4, 4, 1}));
    // Node 0 has key 9, so the two nodes with key 4 are the second and the third. The keys can't
    // tell them apart, hence the look at the mesh pointers.
    YLinkedListNode* second = s.m_MeshList.First()->m_pNext;
    EXPECT_EQ(((Y3DMeshSortNode*)second->m_pData)->pMesh, a) << "the earlier of equal keys";
    EXPECT_EQ(((Y3DMeshSortNode*)second->m_pNext->m_pData)->pMesh, b);
    // Clears earlier messages, so the one looked for below can only come from the insert that
    // follows.
    ClearEngineLog();
    EXPECT_FALSE(s.InsertMesh(&tie, 0, nullptr));
    EXPECT_TRUE(EngineLogged("Y3DMeshSorter::InsertMesh, NULL pointer is ignored"));
    s.Reset();
    EXPECT_EQ(s.GetCount(), 0);
}

// Nodes come from blocks of 1024. The 1024th insert still fits the first block and the 1025th
// opens the second, with index 1. The limit of 16384 nodes is 16 such blocks.
TEST_F(DrawTest, SorterBlocksAreReusedAndLimited)
{
    Y3DMeshSorter& s = Managers().sorter;
    Y3DMesh* a = LoadMesh(QuadMesh("a", 0, 0, 0, 1));
    Y3DMatrix4 at = Mat4Identity();
    for (int i = 0; i < 1024; i++) ASSERT_TRUE(s.InsertMesh(&at, 0, a));
    EXPECT_EQ(s.m_nBlocksAllocated, 1);
    ASSERT_TRUE(s.InsertMesh(&at, 0, a));
    EXPECT_EQ(s.m_nBlocksAllocated, 2);
    EXPECT_EQ(s.m_nCurrentBlock, 1);
    // Remembered to show below that Reset keeps the memory: the same address must serve again, not
    // just the same number of blocks.
    Y3DMeshSortNode* block1 = s.m_pNodeBlocks[1];
    s.Reset();
    for (int i = 0; i < 1025; i++) ASSERT_TRUE(s.InsertMesh(&at, 0, a));
    EXPECT_EQ(s.m_nBlocksAllocated, 2) << "the next frame reuses both blocks";
    EXPECT_EQ(s.m_pNodeBlocks[1], block1);
    s.Reset();
    // Fills the sorter to the last node it can give out, so the next insert has to be refused with
    // a message and a false result.
    for (int i = 0; i < 16384; i++) ASSERT_TRUE(s.InsertMesh(&at, 0, a));
    ClearEngineLog();
    EXPECT_FALSE(s.InsertMesh(&at, 0, a));
    EXPECT_TRUE(EngineLogged("Y3DMeshSorter::AppendNodeBuffer, too much mesh inserted"));
    s.Reset();
}

// One mesh stands in the list twice with different vertex sets. The sorter has to select a node's
// set right before drawing that node; a set chosen at insertion would be overwritten by the next
// insert of the same mesh.
TEST_F(DrawTest, SorterDrawsEachNodeWithItsOwnFrameAndDropsNodesOnAFailedDraw)
{
    Y3DMeshSorter& s = Managers().sorter;
    MeshDesc desc = QuadMesh("anim", -3, 0, 10, 1);
    desc.sets.push_back(desc.sets[0]);
    // Moves the copied set from x -3 to x 3, so the two sets cover separate places on the screen
    // and each can be checked by itself.
    for (Y3DVertex& v : desc.sets[1]) v.x += 6;
    Y3DMesh* anim = LoadMesh(desc);
    Y3DMatrix4 at = Mat4Identity();
    Y3DViewport* vp = Viewport();
    ASSERT_TRUE(dev().BeginScene());
    vp->Clear();
    dev().EnableLighting(false);
    // Set 1 goes in first and set 0 second, so after drawing in that order the mesh is left on set
    // 0.
    ASSERT_TRUE(s.InsertMesh(&at, 1, anim));
    ASSERT_TRUE(s.InsertMesh(&at, 0, anim));
    // The counter keeps running, so the test compares the growth across Render: two nodes, two
    // draws.
    DWORD calls = dev().m_dwDrawCallCount;
    ASSERT_TRUE(s.Render(vp));
    EXPECT_EQ(dev().m_dwDrawCallCount, calls + 2);
    EXPECT_EQ(anim->m_nCurrentFrame, 0) << "the later node's set is the last one uploaded";
    dev().EndScene();
    std::vector<uint32_t> px = ReadBack();
    // If both nodes were drawn with the same set, one of these two places would still show the
    // clear colour.
    for (float x : {-3.0f, 3.0f}) {
        Y3DVector3 world(x, 0, 10), screen;
        vp->WorldToScreen(&world, &screen);
        EXPECT_GT(ColourDiff(PixelAt(px, (int)screen.x, (int)screen.y), kClear), 100)
                << "the set drawn at x " << x;
    }
    // Empties the list by hand, so that the zero count at the end can be put down to the failed
    // draw.
    s.Reset();
    ASSERT_TRUE(dev().BeginScene());

    // A draw that fails: the sorter empties itself at once.
    Y3DMesh* broken = LoadMesh(QuadMesh("broken", 0, 0, 10, 1));
    // Raised after loading, so the load itself succeeds. The draw then asks for 6000 indices and
    // 4000 vertices where the quad has 6 and 4, and fails.
    broken->m_nDrawIndexCount = 6000;
    broken->m_nDrawVertCount = 4000;
    ASSERT_TRUE(s.InsertMesh(&at, 0, broken));
    bool drawn = s.Render(vp);
    dev().EndScene();
    EXPECT_FALSE(drawn) << "the device layer draws past its buffers";
    EXPECT_EQ(s.GetCount(), 0);
}

// A red opaque quad at z 10 and a half-transparent blue quad in front of it at z 8, as two
// frames of one model placed by the model's transform.
void WriteTwoLayerModel()
{
    // Alpha 0x80 and full blue. On a little-endian machine each value lies in memory as FF 00 00
    // 80, that is blue, green, red, alpha, which is the byte order of a 32-bit TGA.
    std::vector<uint32_t> blue(16, 0x800000FF);
    // The 18-byte TGA header. The bytes set below include width and height 4 and 32 bits per
    // pixel; those not set stay zero.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    tga[17] = 0x28;
    for (uint32_t p : blue) tga.append((const char*)&p, 4);
    WriteTestFile("Models\\Textures\\glass.tga", tga);
    WriteTestFile("Models\\Textures\\red.bmp", SolidBmp(4, 4, 0xFF0000));
    FrameDesc back;
    back.name = "back";
    // Reaches 4 to each side of its centre: x -4 to 4 at z 10.
    back.meshes.push_back(QuadMesh("wall", 0, 0, 10, 4));
    back.meshes[0].texture = "red.bmp";
    FrameDesc front;
    front.name = "front";
    // Covers x 0 to 4 at z 8, so the glass hides the right part of the wall and leaves the left
    // part in plain view.
    front.meshes.push_back(QuadMesh("glass", 2, 0, 8, 2));
    front.meshes[0].texture = "glass.tga";
    WriteTestFile("Models\\back.mox", MoxText(back));
    WriteTestFile("Models\\front.mox", MoxText(front));
    // The glass is listed ahead of the wall, so going through the child frames in file order would
    // not give the right blend by itself. It takes the sorter to put the glass on top.
    WriteTestFile("Models\\layers.mod",
                  "MODEL: layers\n{\nCHILDFRAME: 2\n{\nfront.mox\nback.mox\n}\nCHILDMODEL: 0\n"
                  "ACTIONS: 0\nGROUPACTIONS: 0\n}\n");
}

TEST_F(DrawTest, ModelDrawsWhereItsTransformPutsItWithTranslucencyOnTop)
{
    WriteTwoLayerModel();
    Y3DModel* m = nullptr;
    ASSERT_TRUE(Managers().models.LoadModelFile("layers.mod", &m, false)) << EngineLogText();
    m_Models.push_back(m);
    Y3DViewport* vp = Viewport();
    Y3DMeshSorter& sorter = Managers().sorter;

    // Draws one picture in two passes: the model itself without blending and with depth writes,
    // then what it left in the sorter with blending. Returns how many nodes the model had put into
    // the sorter.
    auto draw = [&](bool sortAlpha) {
        EXPECT_TRUE(dev().BeginScene());
        vp->Clear();
        dev().EnableLighting(false);
        dev().EnableAlphaBlend(false);
        dev().EnableZWrite(true);
        dev().SetStageFilter(0, D3DTEXF_POINT);
        // Has to be in place before the model renders, since nodes get their distance keys when
        // they are inserted.
        sorter.m_vEyePos = m_Camera.m_vPosition;
        EXPECT_TRUE(m->Render(vp, sortAlpha));
        // Read before the sorter is reset, which would bring the count back to zero.
        int sorted = sorter.GetCount();
        dev().EnableAlphaBlend(true);
        dev().SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev().SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        // Translucent surfaces must not leave depth behind, or one drawn early could hide another
        // drawn later.
        dev().EnableZWrite(false);
        EXPECT_TRUE(sorter.Render(vp));
        sorter.Reset();
        dev().EnableZWrite(true);
        dev().EnableAlphaBlend(false);
        EXPECT_TRUE(dev().EndScene());
        return sorted;
    };
    // Turns a point of the world into the pixel that shows it, so the tests can name places in
    // scene units whatever the size of the device.
    auto at = [&](Y3DVector3 world) {
        Y3DVector3 screen;
        vp->WorldToScreen(&world, &screen);
        return std::pair<int, int>((int)screen.x, (int)screen.y);
    };

    // The order matters: the position feeds the frame matrices, and the model's box is worked out
    // from the frames. The wall now covers x -7 to 1 and the glass x -3 to 1, both centred on y 1.
    m->SetPos(Y3DVector3(-3, 1, 0));
    ASSERT_TRUE(m->UpdateFrameTMs(-1));
    ASSERT_TRUE(m->UpdateModelAABB());
    EXPECT_EQ(draw(true), 1) << "the glass goes to the sorter";
    std::vector<uint32_t> px = ReadBack();
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(SavePng("model_layers.png", px, kDeviceWidth, kDeviceHeight));
    auto [wx, wy] = at(Y3DVector3(-6, 1, 10));  // the wall, left of the glass
    auto [gx, gy] = at(Y3DVector3(-1, 1, 8));   // the glass over the wall
    auto [ox, oy] = at(Y3DVector3(3, 1, 10));   // right of the wall: nothing
    EXPECT_LE(ColourDiff(PixelAt(px, wx, wy), 0xFFFF0000), 8)
            << std::hex << PixelAt(px, wx, wy);
    // Alpha 0x80 is 128/255, about 0.502. Blue gives 255 * 0.502 = 128 (0x80) and the red wall
    // keeps 255 * 0.498 = 127 (0x7F).
    EXPECT_LE(ColourDiff(PixelAt(px, gx, gy), 0xFF7F0080), 12)
            << std::hex << PixelAt(px, gx, gy);
    EXPECT_LE(ColourDiff(PixelAt(px, ox, oy), kClear), 4) << std::hex << PixelAt(px, ox, oy);

    // Without sorting the glass is drawn at once in the opaque pass: solid, not blended.
    EXPECT_EQ(draw(false), 0);
    px = ReadBack();
    EXPECT_TRUE(SavePng("model_layers_unsorted.png", px, kDeviceWidth, kDeviceHeight));
    EXPECT_GT(ColourDiff(PixelAt(px, gx, gy), 0xFF7F0080), 12) << std::hex
                                                                   << PixelAt(px, gx, gy);

    // The debug boxes: the model's red box around it all.
    Env().engine.m_bShowBoundingBox = true;
    EXPECT_EQ(draw(true), 1);
    // Switched off again at once, because the flag belongs to the shared engine and would add
    // boxes to the pictures that follow.
    Env().engine.m_bShowBoundingBox = false;
    px = ReadBack();
    EXPECT_TRUE(SavePng("model_layers_boxes.png", px, kDeviceWidth, kDeviceHeight));

    // A hidden model and one outside the view draw nothing and succeed.
    m->SetVisible(false);
    EXPECT_EQ(draw(true), 0);
    EXPECT_LE(ColourDiff(PixelAt(ReadBack(), wx, wy), kClear), 4);
    // Made visible again first, so that the zero count below comes from the position and not from
    // the flag.
    m->SetVisible(true);
    // Puts the wall at z -40 and the glass at z -42, behind a camera that looks along +z.
    m->SetPos(Y3DVector3(0, 0, -50));
    m->UpdateFrameTMs(-1);
    m->UpdateModelAABB();
    EXPECT_EQ(draw(true), 0);
}

// Parts of one frame are drawn in one draw where nothing tells them apart, in their own order
// and with every part in its place; any difference keeps them apart.
TEST_F(DrawTest, AFramesLikePartsShareOneDraw)
{
    WriteTestFile("Models\\Textures\\red.bmp", SolidBmp(4, 4, 0xFF0000));
    WriteTestFile("Models\\Textures\\green.bmp", SolidBmp(4, 4, 0x00FF00));
    std::string glass(18, '\0');
    glass[2] = 2;
    glass[12] = glass[14] = 2;
    glass[16] = 32;
    glass[17] = 0x28;
    // The length is given because the pixel contains zero bytes; without it append would stop
    // after the first byte.
    for (int i = 0; i < 4; i++) glass.append("\xFF\x00\x00\x80", 4);  // blue, half transparent
    WriteTestFile("Models\\Textures\\glass.tga", glass);
    // Black on the left half, white on the right: a detail coordinate's scale shows at the
    // centre.
    std::vector<uint32_t> stripes(64);
    // Column i % 8 decides the colour: 0 to 3 are black, 4 to 7 white, in every row.
    for (int i = 0; i < 64; i++) stripes[i] = i % 8 < 4 ? 0x000000 : 0xFFFFFF;
    WriteTestFile("Models\\Textures\\stripes.bmp", PatternBmp(8, 8, stripes));
    // Four apart with quads 2 wide, so the parts don't overlap and each centre pixel belongs to
    // one part.
    const float xs[3] = {-4, 0, 4};
    auto part = [&](int i, const char* texture) {
        MeshDesc m = QuadMesh("part" + std::to_string(i), xs[i], 0, 10, 1);
        m.texture = texture;
        return m;
    };
    // One row of the table: how the parts are made, how many draws the frame and then the sorter
    // may need, and the colours expected at the centres. The defaults describe the plain case,
    // unlit and unsorted with a red texture.
    struct Case {
        const char* what;
        int parts;
        void (*change)(MeshDesc&);  // applied to the second part
        int draws;
        uint32_t second;  // the parts' colours on the screen, 0 where not looked at
        const char* texture = "red.bmp";
        uint32_t others = 0xFFFF0000;
        bool sortAlpha = false;
        int sortedDraws = 0;
        bool lit = false;  // under the light set below, with specular highlights
        void (*all)(MeshDesc&) = nullptr;  // applied to every part first
    };
    // Lit, a part of the default material shows red at 0.25 ambient + 0.5 * cos 45 diffuse;
    // a highlight of power 1 adds half the cosine of the half vector, more for the left part.
    const uint32_t kLitRed = 0xFF9A0000;
    // Gives both parts the same power, so the specular colour changed by the row is the one
    // difference between them.
    auto powerAll = [](MeshDesc& m) { m.power = 1; };
    // The reverse: both parts share specular colour and power 1, and the row then changes just the
    // power.
    auto specularAll = [](MeshDesc& m) {
        m.specular = "0.5, 0.5, 0.5, 1";
        m.power = 1;
    };
    // At the centre, coordinate 0.5 times scale 0.5 is 0.25, in the black half of the stripes.
    // Scale 1.5 gives 0.75, in the white half. A part drawn with the other's scale would show the
    // wrong colour.
    auto detailAll = [](MeshDesc& m) {
        m.detail = "stripes.bmp";
        m.detailScale = 0.5f;
    };
    // Colour alone can't prove every row, so the draw count is checked too: unlit, a changed
    // diffuse still shows red. With a different part between two alike there are 3 draws, as
    // joining the outer two would break the order. Lit, ambient 0.2 gives 0.2 * 0.25 + 0.354 =
    // 0.404, or 0x67. For the middle part the half-vector cosine is 0.924: power 1 adds 0.5 *
    // 0.924 (0x76), power 40 just 0.021 (0x05).
    const Case cases[] = {
            {"two alike", 2, nullptr, 1, 0xFFFF0000},
            {"three alike", 3, nullptr, 1, 0xFFFF0000},
            {"another material", 2, [](MeshDesc& m) { m.diffuse = "0.5, 1, 1, 1"; }, 2,
             0xFFFF0000},
            {"another material between two alike", 3,
             [](MeshDesc& m) { m.diffuse = "0.5, 1, 1, 1"; }, 3, 0xFFFF0000},
            {"another texture", 2, [](MeshDesc& m) { m.texture = "green.bmp"; }, 2, 0xFF00FF00},
            {"translucent, unsorted", 2, nullptr, 1, 0, "glass.tga", 0},
            {"translucent, sorted part by part", 2, nullptr, 0, 0, "glass.tga", 0, true, 2},
            {"a detail texture", 2, [](MeshDesc& m) { m.detail = "green.bmp"; }, 2, 0},
            {"a line list", 2,
             [](MeshDesc& m) {
                 // One draw call has one primitive type, so lines can't share a draw with
                 // triangles. The indices are read in pairs: 0-1 and 1-3.
                 m.lineList = true;
                 m.indices = {0, 1, 1, 3};
             },
             2, 0},
            {"a level of detail", 2,
             [](MeshDesc& m) {
                 m.lod = true;
                 m.vertMap = {0, 0, 0, 0};
                 m.lodMin = 100;  // at full detail here
                 m.lodMax = 200;
             },
             2, 0xFFFF0000},
            {"a second pose", 2, [](MeshDesc& m) { m.sets.push_back(m.sets[0]); }, 2,
             0xFFFF0000},
            {"lit alike", 2, nullptr, 1, kLitRed, "red.bmp", kLitRed, false, 0, true},
            {"another ambient", 2, [](MeshDesc& m) { m.ambient = "0.2, 1, 1, 1"; }, 2, 0xFF670000,
             "red.bmp", kLitRed, false, 0, true},
            {"another emissive", 2, [](MeshDesc& m) { m.emissive = "0.3, 0, 0, 0"; }, 2,
             0xFFE60000, "red.bmp", kLitRed, false, 0, true},
            {"another specular", 2, [](MeshDesc& m) { m.specular = "0.5, 0.5, 0.5, 1"; }, 2,
             0xFFFF7676, "red.bmp", kLitRed, false, 0, true, powerAll},
            {"another power", 2, [](MeshDesc& m) { m.power = 40; }, 2, 0xFFA00505, "red.bmp",
             0xFFFF7D7D, false, 0, true, specularAll},
            {"two-sided, turned away", 2,
             [](MeshDesc& m) {
                 // The indices run the other way round, so with culling the quad would vanish. Its
                 // red centre shows that it is drawn with its own two-sided setting.
                 m.materialTwoSided = 1;
                 m.indices = {0, 2, 1, 2, 3, 1};
             },
             2, 0xFFFF0000},
            {"another detail scale", 2, [](MeshDesc& m) { m.detailScale = 1.5f; }, 2, 0xFFFF8080,
             "red.bmp", 0xFF800000, false, 0, false, detailAll},
            // The quad and unused copies of its corner, to the most a part may have: with the
            // first part's four, more than one draw's 16-bit indices reach.
            {"more vertices together than a draw can index", 2,
             [](MeshDesc& m) { m.sets[0].resize(65536, m.sets[0][0]); }, 2, 0xFFFF0000},
    };
    Y3DViewport* vp = Viewport();
    IDirect3DDevice8* d3d = dev().GetD3DDevice();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDesc desc;
        desc.name = "parts";
        for (int i = 0; i < c.parts; i++) {
            desc.meshes.push_back(part(i, c.texture));
            // Runs before the row's own change. The other way round, the detail scale of 1.5 set
            // on the second part would be put back to 0.5.
            if (c.all) c.all(desc.meshes.back());
        }
        if (c.change) c.change(desc.meshes[1]);
        Y3DFrame* frame = LoadFrame(desc, "parts" + std::to_string(n++) + ".mox");
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->m_Meshes.GetCount(), c.parts);

        ASSERT_TRUE(dev().BeginScene());
        vp->Clear();
        dev().EnableLighting(c.lit);
        if (c.lit) {
            D3DLIGHT8 light{};
            light.Type = D3DLIGHT_DIRECTIONAL;
            light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
            light.Specular = {1, 1, 1, 1};
            // Falls on the quads, which face the camera, at 45 degrees. That is the cos 45 in the
            // lit colours: 0.25 + 0.5 * 0.707 = 0.604, or 0x9A.
            light.Direction = {0.70710678f, 0, 0.70710678f};
            d3d->SetLight(0, &light);
            d3d->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
        }
        // Set for unlit rows as well, so the light and the highlights of a lit row don't carry
        // over into the next one.
        d3d->LightEnable(0, c.lit);
        d3d->SetRenderState(D3DRS_SPECULARENABLE, c.lit);
        dev().EnableAlphaBlend(false);
        dev().SetStageFilter(0, D3DTEXF_POINT);
        Managers().sorter.m_vEyePos = m_Camera.m_vPosition;
        // Counts at the Direct3D device itself. The first difference covers what the frame draws
        // at once, the second what the sorter draws for it; a sorted translucent pair must give 0
        // and then 2.
        DWORD before = SrD3DCurrentFrameStats(d3d).drawCalls;
        EXPECT_TRUE(frame->Render(vp, c.sortAlpha));
        EXPECT_EQ((int)(SrD3DCurrentFrameStats(d3d).drawCalls - before), c.draws);
        before = SrD3DCurrentFrameStats(d3d).drawCalls;
        EXPECT_TRUE(Managers().sorter.Render(vp));
        Managers().sorter.Reset();
        EXPECT_EQ((int)(SrD3DCurrentFrameStats(d3d).drawCalls - before), c.sortedDraws);
        ASSERT_TRUE(dev().EndScene());
        std::vector<uint32_t> px = ReadBack();
        ASSERT_FALSE(px.empty());
        for (int i = 0; i < c.parts; i++) {
            uint32_t want = i == 1 ? c.second : c.others;
            // Rows with colour 0 are judged by their draw counts alone.
            if (!want) continue;
            Y3DVector3 world(xs[i], 0, 10), screen;
            vp->WorldToScreen(&world, &screen);
            uint32_t got = PixelAt(px, (int)screen.x, (int)screen.y);
            EXPECT_LE(ColourDiff(got, want), 8) << "part " << i << " " << std::hex << got;
        }
    }
}

// A part already drawn in another part's draw is joined to no other: it would be drawn twice.
TEST_F(DrawTest, APartInAnotherPartsDrawJoinsNoOther)
{
    WriteTestFile("Models\\Textures\\red.bmp", SolidBmp(4, 4, 0xFF0000));
    std::vector<Y3DFrame*> frames;
    // The first frame has two like parts, which share a draw once loaded; the second has a single
    // part that is like them but joined to nothing.
    for (int parts : {2, 1}) {
        FrameDesc desc;
        desc.name = "parts";
        for (int i = 0; i < parts; i++) {
            desc.meshes.push_back(QuadMesh("part" + std::to_string(i), 4.0f * i, 0, 10, 1));
            desc.meshes.back().texture = "red.bmp";
        }
        frames.push_back(LoadFrame(desc, "join" + std::to_string(parts) + ".mox"));
        ASSERT_NE(frames.back(), nullptr);
    }
    // The second part of the first frame, the one drawn as a piece of its neighbour's draw.
    Y3DMesh* joined = (Y3DMesh*)frames[0]->m_Meshes.First()->m_pNext->m_pData;
    Y3DMesh* alone = (Y3DMesh*)frames[1]->m_Meshes.First()->m_pData;
    // Shows that the two parts match in everything that joining looks at, so the refusal below
    // must come from the part being in a draw already.
    ASSERT_TRUE(alone->CanJoin(*joined));
    EXPECT_FALSE(alone->JoinDraw(&joined, 1));
}

}  // namespace
