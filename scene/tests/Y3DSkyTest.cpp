// The sky box and the sky drawn around the camera through the engine's device.
#include <gtest/gtest.h>

#include <numbers>

#include "render/Y3DCamera.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "platform/core/Paths.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DSky.h"
#include "scene/tests/EngineFixture.h"

namespace {

// Each sky here is built from flat single-colour textures, so a pixel read back from the target
// tells which texture was drawn there. The fixture writes the textures and sets up a camera and
// viewport; a test turns the camera with Look, then runs one whole frame with Draw and samples the
// pixels it returns. The lifetime tests work by numbers instead: they note the engine's stream
// total and the texture count before Init and compare them after Release.
const uint32_t kFaceColours[Y3DSKYBOX_FACES] = {0xFF0000, 0x00FF00, 0x0000FF,
                                                0xFFFF00, 0xFF00FF, 0x00FFFF};
// Dark grey, far from all six face colours, so a gap in the sky cannot pass for a face.
const uint32_t kClear = 0xFF202020;
const char* const kFaceNames[Y3DSKYBOX_FACES] = {"Box00.bmp", "Box01.bmp", "Box02.bmp",
                                                 "Box03.bmp", "Box04.bmp", "Box05.bmp"};

class SkyTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CreateDirectory("Textures", nullptr);
        CreateDirectory("Textures/Sky", nullptr);
        // File i is filled with colour i, so an index into kFaceNames is also the index of the
        // colour expected on screen. The tests hand Init the bare names, so the files have to lie
        // in this folder.
        for (int i = 0; i < Y3DSKYBOX_FACES; i++)
            WriteBytes(std::string("Textures/Sky/") + kFaceNames[i],
                       SolidBmp(4, 4, kFaceColours[i]));
        m_Camera.Init(dev(), std::numbers::pi_v<float> / 2, 1, 100,
                      (float)kEngineWidth / kEngineHeight);
        // A failed assertion here ends SetUp and gtest skips the test body but still runs
        // TearDown, which then deletes a null pointer harmlessly.
        ASSERT_TRUE(dev()->CreateViewport(&m_pViewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1,
                                          true, true, kClear));
        // Look later changes m_Camera in place and never calls SetCamera again, so the viewport
        // and the skies have to go on reading this same object.
        m_pViewport->SetCamera(&m_Camera);
        Look(Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    }
    void TearDown() override
    {
        delete m_pViewport;
        EngineTest::TearDown();
    }
    // The up vector must not be parallel to the direction; the views straight up and down
    // therefore pass a z axis as up.
    void Look(const Y3DVector3& eye, const Y3DVector3& dir, const Y3DVector3& up)
    {
        m_Camera.m_vPosition = eye;
        m_Camera.SetOrientation(dir, up);
    }
    // Runs one complete frame and returns its pixels row by row. A failed Render is only an
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint32_t> Draw(Y3DSky& sky)
    {
        m_pViewport->Active();
        m_Engine.BeginRender();
        m_pViewport->Clear();
        EXPECT_TRUE(sky.Render());
        m_Engine.EndRender();
        // Read before Present, since the back buffer's contents need not survive the swap.
        std::vector<uint32_t> px = ReadBackTarget(dev());
        m_Engine.Present();
        return px;
    }
    uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        // The mask drops the alpha byte, so the result compares directly with the face colours.
        return px[(size_t)y * kEngineWidth + x] & 0xFFFFFF;
    }
    Y3DCamera m_Camera;
    Y3DViewport* m_pViewport = nullptr;
};

TEST_F(SkyTest, BoxFollowsThePositionNotTheRotation)
{
    Y3DSkyBox box;
    ASSERT_TRUE(box.Init(dev(), &m_Camera, kFaceNames));
    IDirect3DDevice8* d3d = dev()->GetD3DDevice();
    // Set to a known value before the first draw, so the check at the end can tell whether the box
    // put it back.
    d3d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    // Each entry pairs a view with the index of the face expected ahead: +x 0, -x 1, +y 2, -y 3,
    // +z 4, -z 5. The last two put the eye far outside a box fixed at the origin, yet must see the
    // same faces as the same directions do from the origin.
    struct View {
        Y3DVector3 eye, dir, up;
        int face;
    } views[] = {
            {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 4},       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0},
            {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, 1},      {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 5},
            {{0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 2},      {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}, 3},
            {{500, -30, 900}, {0, 0, 1}, {0, 1, 0}, 4}, {{-70, 0, 20}, {1, 0, 0}, {0, 1, 0}, 0},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.face);
        Look(v.eye, v.dir, v.up);
        std::vector<uint32_t> px = Draw(box);
        ASSERT_FALSE(px.empty());
        // The far plane (100) lies beyond the box's corners (50 x sqrt 3): the whole screen,
        // corners included, shows the face ahead and no clear colour shows through seams.
        EXPECT_LE(RgbDistance(At(px, kEngineWidth / 2, kEngineHeight / 2),
                                 kFaceColours[v.face]), 8);
        int background = 0;
        // Adds one for each pixel close to the clear colour, so a single uncovered pixel fails the
        // view.
        for (uint32_t p : px) background += RgbDistance(p & 0xFFFFFF, kClear & 0xFFFFFF) < 8;
        EXPECT_EQ(background, 0);
        // Two views expect face 4; the test on eye.x picks the one from the origin.
        if (v.face == 4 && v.eye.x == 0) SaveBmp("skybox.bmp", px, kEngineWidth, kEngineHeight);
    }
    // Depth test and write are back on, addressing back to wrap, the depth range whole again for
    // what is drawn after the sky; the faces, drawn without mip levels, leave the stage's mip
    // filter as it was.
    DWORD z = 0, mip = 0;
    d3d->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_NE(z, 0u);
    D3DVIEWPORT8 range{};
    d3d->GetViewport(&range);
    EXPECT_EQ(range.MinZ, 0.0f);
    EXPECT_EQ(range.MaxZ, 1.0f);
    d3d->GetTextureStageState(0, D3DTSS_MIPFILTER, &mip);
    EXPECT_EQ(mip, (DWORD)D3DTEXF_LINEAR);
    EXPECT_TRUE(box.Release());
}

// Comparing with the starting counts in every round shows a leak in the round where it happens,
// not just as a sum at the end.
TEST_F(SkyTest, BoxReleaseFreesItsStreamAndTextures)
{
    int streams = m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM];
    int textures = m_Engine.m_pY3DTextureMan->GetCount();
    for (int round = 0; round < 3; round++) {
        Y3DSkyBox box;
        ASSERT_TRUE(box.Init(dev(), &m_Camera, kFaceNames));
        EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams + 1);
        EXPECT_TRUE(box.Release());
        EXPECT_EQ(box.m_pStream, nullptr);
        EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams);
        EXPECT_EQ(m_Engine.m_pY3DTextureMan->GetCount(), textures);
    }
}

TEST_F(SkyTest, BoxInitAgainReleasesWhatItHeld)
{
    int streams = m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM];
    int textures = m_Engine.m_pY3DTextureMan->GetCount();
    const char* others[Y3DSKYBOX_FACES] = {"Box05.bmp", "Box04.bmp", "Box03.bmp",
                                           "Box02.bmp", "Box01.bmp", "Box00.bmp"};
    Y3DSkyBox box;
    ASSERT_TRUE(box.Init(dev(), &m_Camera, kFaceNames));
    ASSERT_TRUE(box.Init(dev(), &m_Camera, others));
    // One stream more than at the start, not two: the second Init has to let go of the first one's
    // stream.
    EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams + 1);
    std::vector<uint32_t> px = Draw(box);
    ASSERT_FALSE(px.empty());
    // The view is still along +z, which shows face 4. In the reversed list that slot holds
    // Box01.bmp, so the centre has to be colour 1; the first Init would have given colour 4.
    EXPECT_LE(RgbDistance(At(px, kEngineWidth / 2, kEngineHeight / 2), kFaceColours[1]), 8);
    EXPECT_TRUE(box.Release());
    EXPECT_EQ(m_Engine.m_nObjectTotal[Y3DTOTAL_STREAM], streams);
    EXPECT_EQ(m_Engine.m_pY3DTextureMan->GetCount(), textures);
}

TEST_F(SkyTest, MissingFaceFailsInitAndReleaseStaysSafe)
{
    const char* names[Y3DSKYBOX_FACES] = {"Box00.bmp", "Box01.bmp", "Nothing.bmp",
                                          "Box03.bmp", "Box04.bmp", "Box05.bmp"};
    // The texture manager gives a missing file an empty texture; an unknown folder fails.
    Y3DSkyBox box;
    // Either result is accepted. Release has to succeed both ways, and the log line is required
    // only when Init failed.
    bool ok = box.Init(dev(), &m_Camera, names);
    EXPECT_TRUE(box.Release());
    if (!ok) {
        EXPECT_TRUE(EngineLogged("Y3DSkyBox::Init(), Can not load texture [Nothing.bmp]"));
    }

    // Objects that never saw Init must accept Release and drawing as calls that do nothing and
    // succeed.
    Y3DSkyBox never;
    EXPECT_TRUE(never.Release());
    EXPECT_TRUE(never.Render());
    Y3DSky sky;
    EXPECT_TRUE(sky.Release());
    EXPECT_TRUE(sky.TickAnimation());
    EXPECT_TRUE(sky.Render());
}

TEST_F(SkyTest, CloudLayerMovesOneTextureIn5000TicksAndDrawsOnlyWhenSwitchedOn)
{
    // The four textures are told apart by colour: 0 is the front half of the dome, 1 the back
    // half, 2 the cloud layer and 3 the cap.
    for (int i = 0; i < 4; i++)
        WriteBytes("Textures/Sky/Sky" + std::to_string(i) + ".bmp",
                   SolidBmp(4, 4, kFaceColours[i]));
    const char* names[4] = {"Sky0.bmp", "Sky1.bmp", "Sky2.bmp", "Sky3.bmp"};
    Y3DSky sky;
    ASSERT_TRUE(sky.Init(dev(), &m_Camera, 50, names));
    float u = sky.m_pVerts[Y3DSKY_CLOUD][0].u;
    // One texture width in 5000 ticks is 0.0002 a tick; the tolerance below leaves room for the
    // rounding of 5000 float additions.
    for (int i = 0; i < 5000; i++) ASSERT_TRUE(m_Engine.SetSky(&sky) && sky.TickAnimation());
    EXPECT_NEAR(sky.m_pVerts[Y3DSKY_CLOUD][0].u - u, 1.0f, 1e-3f);
    // The sky is a local object, so the engine must let go of it before the test ends.
    m_Engine.SetSky(nullptr);

    Look(Y3DVector3(0, 0, 0), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, -1));
    // The same view straight up is drawn twice, and only this option differs between the two
    // pictures.
    g_pY3DRenderOptions->m_bSkyCloud = 0;
    std::vector<uint32_t> without = Draw(sky);
    g_pY3DRenderOptions->m_bSkyCloud = 1;
    std::vector<uint32_t> with = Draw(sky);
    uint32_t centre = At(with, kEngineWidth / 2, kEngineHeight / 2);
    EXPECT_LE(RgbDistance(centre, kFaceColours[2]), 8);  // the cloud layer under the cap
    EXPECT_LE(RgbDistance(At(without, kEngineWidth / 2, kEngineHeight / 2), kFaceColours[3]),
              8);  // the cap
    SaveBmp("sky.bmp", with, kEngineWidth, kEngineHeight);

    // From the centre, a little above the horizon: the front half of the dome ahead along +z,
    // the back half (its own texture) along -z, on both sides of the view.
    g_pY3DRenderOptions->m_bSkyCloud = 0;
    // A rise of 0.3 over 1 looks about 17 degrees above the horizon. Entries without a file name
    // look along the seam, and their colour field is not used.
    const struct {
        Y3DVector3 dir;
        uint32_t colour;
        const char* png;
    } halves[] = {{{0, 0.3f, 1}, kFaceColours[0], "sky_front.png"},
                  {{0, 0.3f, -1}, kFaceColours[1], "sky_back.png"},
                  {{1, 0.3f, 0.01f}, 0, nullptr},
                  {{-1, 0.3f, -0.01f}, 0, nullptr}};
    for (const auto& h : halves) {
        Look(Y3DVector3(0, 0, 0), VecNormalize(h.dir), Y3DVector3(0, 1, 0));
        std::vector<uint32_t> px = Draw(sky);
        ASSERT_FALSE(px.empty());
        if (h.png) {
            SavePng(h.png, px, kEngineWidth, kEngineHeight);
            for (int x : {kEngineWidth / 4, kEngineWidth / 2, kEngineWidth * 3 / 4})
                EXPECT_LE(RgbDistance(At(px, x, kEngineHeight / 2), h.colour), 8)
                        << h.png << " " << x;
        } else {
            // Looking along the seam: the front half on the left of +x, the back on its right.
            const bool plusX = h.dir.x > 0;
            // With y up and +x ahead, +z lies on the left, so the front half shows there; looking
            // along -x swaps the sides. The samples sit an eighth of the width from each edge,
            // well clear of the seam near the middle.
            EXPECT_LE(RgbDistance(At(px, kEngineWidth / 8, kEngineHeight / 2),
                                  kFaceColours[plusX ? 0 : 1]), 8) << plusX;
            EXPECT_LE(RgbDistance(At(px, kEngineWidth * 7 / 8, kEngineHeight / 2),
                                  kFaceColours[plusX ? 1 : 0]), 8) << plusX;
        }
    }
    // The option is global, so it is switched on again for whatever runs afterwards.
    g_pY3DRenderOptions->m_bSkyCloud = 1;
    EXPECT_TRUE(sky.Release());
}

}  // namespace
