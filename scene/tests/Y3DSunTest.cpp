// Star twinkle, the sun glow's fades and dazzle, and the lens flare on the engine's device.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/core/Paths.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDecal.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DSun.h"
#include "scene/Y3DWorld.h"
#include "scene/tests/EngineFixture.h"
#include "scene/tests/EspTestUtil.h"
#include "scene/tests/ModelTestUtil.h"

namespace {

// Steps the stars, the sun glow and the lens flare by hand and checks their fields or the pixels
// they leave. Fades advance by a fixed 0.1 per Update, so the tests count calls instead of
// measuring time. Update settles visibility and intensity, and Render then draws from them. The
// occlusion tests hang the sun in a world, where an engine frame or a direct Update traces towards
// the eye past walls and models. The fixture keeps the eye at the origin, at first looking along
// +z.
class SunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CreateDirectory("Textures", nullptr);
        WriteBytes("Textures/Glow.bmp", SolidBmp(8, 8, 0xFFFFFF));
        m_Camera.Init(dev(), std::numbers::pi_v<float> / 2, 1, 5000,
                      (float)kEngineWidth / kEngineHeight);
        // The clear colour has only 0x10 in its blue byte, so the tests for a bright blue byte
        // cannot be met by the background.
        ASSERT_TRUE(dev()->CreateViewport(&m_pViewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1,
                                          true, true, 0xFF000010));
        m_pViewport->SetCamera(&m_Camera);
        Look(Y3DVector3(0, 0, 1));
    }
    void TearDown() override
    {
        delete m_pViewport;
        EngineTest::TearDown();
    }
    // Takes a direction of any length, but not a vertical one, since up is fixed at +y.
    void Look(const Y3DVector3& dir)
    {
        m_Camera.m_vPosition = Y3DVector3(0, 0, 0);
        m_Camera.SetOrientation(VecNormalize(dir), Y3DVector3(0, 1, 0));
    }
    // A wall of the collision world "wall.esp" and a model "screen.mod" with a named box, each
    // across the line from the eye to a sun straight ahead (the model where it is placed).
    static constexpr uint32_t kOccluder = 0x20E040;
    // Only writes the files; a test brings the wall in with LoadESP and the model with
    // LoadModelFile and AddModel. The wall spans z 300 to 310, between the eye at 0 and the sun at
    // 1000.
    void WriteOccluders()
    {
        CreateDirectory("Models", nullptr);
        CreateDirectory("Models/Textures", nullptr);
        WriteBytes("Models/Textures/Green.bmp", SolidBmp(4, 4, kOccluder));
        WriteBytes("wall.esp", EspWriteImage(BuildData(ParseWorld(
                                       "cell 4\nbox -20 -20 300 20 20 310\n"))));
        WriteQuadModel("screen", 100, "Green.bmp", {{"screen", {0, 0, 0}, {100, 100, 1}}});
    }
    Y3DCamera m_Camera;
    Y3DViewport* m_pViewport = nullptr;
};

TEST_F(SunTest, StarsTwinkleWithTheirPeriod)
{
    Y3DStars stars;
    ASSERT_TRUE(stars.Init(dev(), 50, 100, 3, nullptr, 1));
    // With a spread of 0 the stars share one period of 36 ticks, so the colours stored at tick 5
    // have to come back at tick 41.
    stars.m_nTwinklePeriod = 36;
    stars.m_nPeriodSpread = 0;
    stars.m_nMinAlpha = 40;
    stars.m_nMaxAlpha = 240;
    std::vector<uint32_t> first;
    for (int tick = 0; tick < 73; tick++) {
        // The twinkle follows the engine's tick count, not the number of calls, which is why the
        // second loop can start again from 0.
        m_Engine.m_nTickCount = tick;
        ASSERT_TRUE(stars.TickAnimation());
        if (tick == 5) {
            for (int i = 0; i < stars.m_nStarCount; i++) first.push_back(stars.m_pStars[i].diffuse);
        }
        if (tick == 5 + 36 || tick == 5 + 72) {
            for (int i = 0; i < stars.m_nStarCount; i++)
                EXPECT_EQ(stars.m_pStars[i].diffuse, first[i]) << i;
        }
    }
    // The starting values are the wrong way round on purpose, so the first alpha replaces both.
    int lo = 255, hi = 0;
    for (int tick = 0; tick < 36; tick++) {
        m_Engine.m_nTickCount = tick;
        stars.TickAnimation();
        int alpha = (int)(stars.m_pStars[0].diffuse >> 24);
        lo = std::min(lo, alpha), hi = std::max(hi, alpha);
    }
    // One whole period has to reach both ends of the range; the 2 allows for whole ticks that step
    // past the exact extreme and for rounding.
    EXPECT_NEAR(lo, 40, 2);
    EXPECT_NEAR(hi, 240, 2);
    // Drawn with the blend states everything after them relies on left as they were.
    EXPECT_TRUE(stars.Render(m_pViewport));
    IDirect3DDevice8* d3d = dev()->GetD3DDevice();
    DWORD blend = 0, src = 0, dest = 0;
    d3d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    d3d->GetRenderState(D3DRS_SRCBLEND, &src);
    d3d->GetRenderState(D3DRS_DESTBLEND, &dest);
    EXPECT_EQ(blend, (DWORD)TRUE);
    EXPECT_EQ(src, (DWORD)D3DBLEND_SRCALPHA);
    EXPECT_EQ(dest, (DWORD)D3DBLEND_INVSRCALPHA);
    EXPECT_TRUE(stars.Release());
    // Stars without Init have nothing to draw or free, and both calls must still succeed.
    Y3DStars empty;
    EXPECT_TRUE(empty.Render(m_pViewport));
    EXPECT_TRUE(empty.Release());
}

// Stars lie behind everything drawn before them, however near their sphere: a wall beyond the
// sphere's radius on the left of the view hides them there, the open sky on the right shows them.
TEST_F(SunTest, StarsShowOnlyWhereTheWorldDoesNotCoverThem)
{
    Y3DStars stars;
    ASSERT_TRUE(stars.Init(dev(), 4000, 100, 7, nullptr, 1));
    const uint32_t kWallColour = 0xFF20E040;
    // The right edge at x 0 projects onto the middle column of the screen, so the wall fills the
    // left of the upper half and leaves the right open. At z 300 it lies beyond the stars' radius
    // of 100, where a plain depth comparison would put the stars in front.
    const Y3DVector3 corners[4] = {{-2000, -10, 300}, {0, -10, 300}, {-2000, 2000, 300},
                                   {0, 2000, 300}};
    Y3DLitVertex wall[6];
    // Two triangles, 0-1-2 and 2-1-3, share the diagonal between corners 1 and 2.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++) wall[i] = Y3DLitVertex(corners[order[i]], kWallColour, 0, 0, 0);
    m_pViewport->Active();
    m_Engine.BeginRender();
    m_pViewport->Clear();
    dev()->EnableLighting(false);
    dev()->EnableZTest(true);
    // The wall must leave its depth behind, for that is what hides the stars drawn after it.
    dev()->EnableZWrite(true);
    dev()->SetCullMode(1);
    // With no texture bound the wall shows its plain vertex colour, which the pixel count below
    // looks for.
    dev()->ClearTexture(0);
    Y3DMatrix4 identity = Mat4Identity();
    // The corners are already world coordinates.
    dev()->SetWorldTransform(&identity);
    // In Direct3D 8 this call also takes a vertex format code; it has to describe Y3DLitVertex,
    // whose size is the stride of the draw below.
    dev()->GetD3DDevice()->SetVertexShader(0x1C2);
    ASSERT_TRUE(dev()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, wall, sizeof(Y3DLitVertex)));
    dev()->SetCullMode(3);
    ASSERT_TRUE(stars.Render(m_pViewport));
    m_Engine.EndRender();
    std::vector<uint32_t> px = ReadBackTarget(dev());
    m_Engine.Present();
    SaveBmp("stars.bmp", px, kEngineWidth, kEngineHeight);
    int overWall = 0, wallSeen = 0, open = 0;
    // Only the upper half is counted, because the wall ends just below the eye at y -10. Two rows
    // and a few columns around the middle are left out, so edge pixels count for neither side.
    for (int y = 0; y < kEngineHeight / 2 - 2; y++)
        for (int x = 0; x < kEngineWidth; x++) {
            uint32_t c = px[(size_t)y * kEngineWidth + x] & 0xFFFFFF;
            bool star = RgbDistance(c, 0xFFFFFF) < 64;
            if (x < kEngineWidth / 2 - 2) {
                overWall += star;
                wallSeen += RgbDistance(c, kWallColour & 0xFFFFFF) < 16;
            } else if (x > kEngineWidth / 2 + 2) {
                open += star;
            }
        }
    // The wall's part of the view is about a quarter of the screen, so an eighth asks for roughly
    // half of it. Finding no stars on the left means something only if the wall is there and, as
    // the last check asks, stars were drawn at all.
    EXPECT_GT(wallSeen, kEngineWidth * kEngineHeight / 8) << "the wall is not where it should be";
    EXPECT_EQ(overWall, 0) << "stars drawn over the wall";
    EXPECT_GT(open, 20) << "no stars in the open sky";
    EXPECT_TRUE(stars.Release());
}

TEST_F(SunTest, GlowFadesInAndVanishesWhenTheViewTurnsAway)
{
    Y3DSun sun;
    ASSERT_TRUE(sun.Init(dev(), "Textures\\Glow.bmp", "Textures\\Glow.bmp"));
    sun.m_vPosition = Y3DVector3(0, 0, 1000);
    // The sun is straight ahead, so the view cosine is 1, above the upper limit of 0.9, and the
    // view fade does not hold the glow back.
    sun.m_dwFlags = Y3DSUN_VIEWFADE;
    sun.m_fViewMin = 0.5f;
    sun.m_fViewMax = 0.9f;
    for (int frame = 1; frame <= 12; frame++) {
        ASSERT_TRUE(sun.Update(m_pViewport));
        // Frame 3 gives 0.3 and frame 10 gives 1; frames 11 and 12 show that it stops there.
        EXPECT_NEAR(sun.m_fIntensity, std::min(1.0f, 0.1f * frame), 1e-4f) << frame;
    }
    EXPECT_TRUE(sun.m_bVisible);

    m_pViewport->Active();
    m_Engine.BeginRender();
    m_pViewport->Clear();
    ASSERT_TRUE(sun.Render(m_pViewport));
    m_Engine.EndRender();
    std::vector<uint32_t> px = ReadBackTarget(dev());
    m_Engine.Present();
    SaveBmp("sun.bmp", px, kEngineWidth, kEngineHeight);
    EXPECT_GT(px[(kEngineHeight / 2) * kEngineWidth + kEngineWidth / 2] & 0xFF, 0x80u);

    // Normalized, this direction has a cosine of about -0.2 with +z, below the limit of 0.5.
    Look(Y3DVector3(1, 0, -0.2f));  // a below the view minimum
    ASSERT_TRUE(sun.Update(m_pViewport));
    EXPECT_FALSE(sun.m_bVisible);
    // Turning away drops the intensity from 1 to 0 in one Update, unlike an occluder, which lowers
    // it by 0.1 a frame.
    EXPECT_EQ(sun.m_fIntensity, 0);
    EXPECT_TRUE(sun.Release());
}

TEST_F(SunTest, AnythingButAHiddenModelBetweenSunAndEyeFadesTheGlowAndTheFlare)
{
    WriteOccluders();
    Y3DWorld world;
    ASSERT_TRUE(world.Init(dev(), false, false));
    Y3DSun* sun = new Y3DSun;
    ASSERT_TRUE(sun->Init(dev(), "Textures\\Glow.bmp", "Textures\\Glow.bmp"));
    sun->m_vPosition = Y3DVector3(0, 0, 1000);
    sun->m_fWidth = sun->m_fHeight = 400;
    sun->m_pLensFlare = new Y3DLensFlare;
    const float scale = 0.1f, distance = 3;
    const uint32_t colour = 0xFF8040;
    ASSERT_TRUE(sun->m_pLensFlare->Init(dev(), "Textures\\Glow.bmp", 1, &scale, &distance,
                                        &colour));
    world.m_pSun = sun;  // the world releases it
    m_Engine.m_bUseMeshCollector = false;
    m_Engine.m_pY3DLightMan->SetAmbient(0xFFFFFFFF);
    // Draws one frame through the engine, which also moves the sun's fade on by one step, and
    // returns the centre pixel, where the sun stands. Each call writes over the picture of the
    // same name, so the last frame of a loop is the one kept.
    auto frame = [&](const char* png) {
        m_pViewport->Active();
        m_Engine.BeginRender();
        m_pViewport->Clear();
        dev()->EnableLighting(false);
        EXPECT_TRUE(m_Engine.Render(m_pViewport)) << EngineLogText();
        m_Engine.EndRender();
        std::vector<uint32_t> px = ReadBackTarget(dev());
        m_Engine.Present();
        SavePng(png, px, kEngineWidth, kEngineHeight);
        return px[(size_t)(kEngineHeight / 2) * kEngineWidth + kEngineWidth / 2] & 0xFFFFFF;
    };
    // In the open: it fades in and shows white.
    uint32_t centre = 0;
    // Ten frames of 0.1 bring the glow from 0 to full.
    for (int f = 1; f <= 10; f++) centre = frame("sun_open.png");
    EXPECT_NEAR(sun->m_fIntensity, 1.0f, 1e-4f);
    EXPECT_TRUE(sun->m_bVisible);
    EXPECT_TRUE(sun->m_pLensFlare->m_bVisible);
    EXPECT_GT(centre & 0xFF, 0xC0u) << std::hex << centre;

    // Behind the wall: ten frames down to nothing, the flare with it; the last frame draws
    // neither.
    ASSERT_TRUE(world.LoadESP("wall.esp"));
    for (int f = 1; f <= 10; f++) {
        centre = frame("sun_walled.png");
        // Frame 3 leaves 0.7 and frame 10 leaves 0, which is when the sun turns invisible. The
        // flare's intensity is compared only up to frame 9, while the sun still shows.
        EXPECT_NEAR(sun->m_fIntensity, 1.0f - 0.1f * f, 1e-4f) << f;
        EXPECT_EQ(sun->m_bVisible, f < 10) << f;
        if (f < 10) {
            EXPECT_NEAR(sun->m_pLensFlare->m_fIntensity, 1.0f - 0.1f * f, 1e-4f) << f;
        }
    }
    // The wall belongs to the collision world and draws nothing itself, so with glow and flare
    // gone the background is left.
    EXPECT_EQ(centre, 0x000010u) << std::hex << centre;  // the clear colour
    // A null name takes the wall away, and the glow climbs back, so the model test below starts
    // from full intensity.
    ASSERT_TRUE(world.LoadESP(nullptr));
    for (int f = 1; f <= 10; f++) frame("sun_open.png");
    EXPECT_NEAR(sun->m_fIntensity, 1.0f, 1e-4f);

    // Behind a model: hidden by it while it is shown, not while it is hidden.
    Y3DModel* screen = nullptr;
    ASSERT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile("screen.mod", &screen, false));
    ASSERT_TRUE(world.AddModel(screen, Y3DVector3(0, 0, 200), Y3DVector3(0, 0, 1),
                               Y3DVector3(0, 1, 0), nullptr));
    ASSERT_TRUE(m_Engine.TickAnimation());
    for (int f = 1; f <= 10; f++) centre = frame("sun_behind_model.png");
    EXPECT_FALSE(sun->m_bVisible);
    // Unlike the wall, the model is drawn, so its green covers the centre once the glow has gone.
    EXPECT_LE(RgbDistance(centre, kOccluder), 40) << std::hex << centre;
    // The model stays in the world and only its flag changes, so the return of the glow is down to
    // visibility alone.
    screen->m_bVisible = false;
    for (int f = 1; f <= 10; f++) centre = frame("sun_hidden_model.png");
    EXPECT_TRUE(sun->m_bVisible);
    EXPECT_NEAR(sun->m_fIntensity, 1.0f, 1e-4f);
    EXPECT_GT(centre & 0xFF, 0xC0u) << std::hex << centre;
    // This also releases the sun, so the pointer must not be used afterwards.
    world.Release();
}

// The trace from the sun looks past what does not hide it to the next hit: a hidden model
// nearer the sun than a wall or a shown model, and a box around the eye.
TEST_F(SunTest, TheTracePassesOverHiddenModelsAndABoxAroundTheEye)
{
    WriteOccluders();
    // Placed at z 0, this box encloses the eye at the origin, so a trace from the sun meets it
    // before reaching the eye.
    WriteQuadModel("hull", 1, "Green.bmp", {{"hull", {0, 0, 0}, {5, 5, 5}}});
    Y3DWorld world;
    ASSERT_TRUE(world.Init(dev(), false, false));
    Y3DSun* sun = new Y3DSun;
    ASSERT_TRUE(sun->Init(dev(), "Textures\\Glow.bmp", "Textures\\Glow.bmp"));
    sun->m_vPosition = Y3DVector3(0, 0, 1000);
    world.m_pSun = sun;  // the world releases it
    struct Placed {
        const char* file;
        float z;
        bool shown;
    };
    struct Case {
        const char* what;
        bool wall;
        std::vector<Placed> models;
        bool occluded;
    };
    // The trace starts at the sun, at z 1000, so a hidden model at 500 is met before the wall at
    // 300 or a shown model at 200. Stopping at that first hit would wrongly leave the glow at full
    // strength.
    const Case cases[] = {
        {"a hidden model before a wall", true, {{"screen.mod", 500, false}}, true},
        {"a hidden model before a shown one", false,
         {{"screen.mod", 500, false}, {"screen.mod", 200, true}}, true},
        {"a hidden model alone", false, {{"screen.mod", 500, false}}, false},
        {"a box around the eye", false, {{"hull.mod", 0, true}}, false},
        {"a box around the eye behind a wall", true, {{"hull.mod", 0, true}}, true},
    };
    for (const Case& c : cases) {
        // Loaded anew for each case, with null clearing away a wall left by the one before.
        ASSERT_TRUE(world.LoadESP(c.wall ? "wall.esp" : nullptr));
        std::vector<Y3DModel*> models;
        for (const Placed& p : c.models) {
            Y3DModel* m = nullptr;
            ASSERT_TRUE(m_Engine.m_pY3DModelMan->LoadModelFile(p.file, &m, false));
            ASSERT_TRUE(world.AddModel(m, Y3DVector3(0, 0, p.z), Y3DVector3(0, 0, 1),
                                       Y3DVector3(0, 1, 0), nullptr));
            m->m_bVisible = p.shown;
            models.push_back(m);
        }
        ASSERT_TRUE(m_Engine.TickAnimation());
        // At full intensity a free line of sight cannot raise the value any further, so one Update
        // leaves it at 1, while an occluder takes it below 1. That makes a single call enough to
        // tell the two apart.
        sun->m_fIntensity = 1;
        ASSERT_TRUE(sun->Update(m_pViewport));
        EXPECT_EQ(sun->m_fIntensity < 1, c.occluded) << c.what;
        for (Y3DModel* m : models) {
            // Taken out of the world before it is released, so the world holds no pointer to it
            // and the next case starts without models.
            world.RemoveModel(m);
            // Shown again first, so the hidden flag cannot carry over should the manager hand out
            // the same model again.
            m->m_bVisible = true;
            m_Engine.m_pY3DModelMan->ReleaseModel(&m);
        }
    }
    world.Release();
}

TEST_F(SunTest, DazzleIsClampedWhenLookingStraightIntoTheSun)
{
    // DazzleGrey is called before Init here, as these cases depend only on the flags and the two
    // arguments.
    Y3DSun sun;
    sun.m_dwFlags = Y3DSUN_DAZZLE;
    // A result of -1 means no dazzle; 0.9 lies below the point at 0.92 where it starts.
    EXPECT_EQ(sun.DazzleGrey(0.9f, 0), -1);
    // The grey rises linearly from 0 at 0.92 to 128 at 1, so 0.95 gives about 48. The same
    // expression is used for the expected value so that both truncate alike.
    EXPECT_EQ(sun.DazzleGrey(0.95f, 0), (int)((0.95f - 0.92f) / 0.08f * 128));
    EXPECT_EQ(sun.DazzleGrey(1.0f, 0), 128);
    sun.m_dwFlags = Y3DSUN_DAZZLE | Y3DSUN_DIRFADE;
    EXPECT_EQ(sun.DazzleGrey(1.0f, 1.0f), 0);  // 0 / 0 without the clamp
    EXPECT_EQ(sun.DazzleGrey(0.95f, 0.5f), -1);
    // With the direction fade on, the second argument counts too: 0.5 above gave no dazzle, while
    // 0.95 has to give a grey within 0 to 128.
    int g = sun.DazzleGrey(0.99f, 0.95f);
    EXPECT_GE(g, 0);
    EXPECT_LE(g, 128);

    // Through a whole update: the sun straight ahead, facing the eye.
    ASSERT_TRUE(sun.Init(dev(), "Textures\\Glow.bmp", "Textures\\Glow.bmp"));
    sun.m_vPosition = Y3DVector3(0, 0, 1000);
    // The sun faces straight back at the eye, so both cosines are 1 and the grey is 0. That still
    // counts as dazzle, unlike -1, and gives the opaque black checked below.
    sun.m_vDirection = Y3DVector3(0, 0, -1);
    ASSERT_TRUE(sun.Update(m_pViewport));
    EXPECT_TRUE(sun.m_bDazzle);
    EXPECT_EQ(sun.m_pDazzle->m_Colors[0], 0xFF000000u);
    EXPECT_TRUE(sun.Release());
}

TEST_F(SunTest, LensFlareFollowsTheSunAndHidesBelowTheThreshold)
{
    Y3DLensFlare flare;
    // One entry per element; the negative distance puts the second element on the other side along
    // the flare's axis.
    const float scales[2] = {0.1f, 0.05f}, distances[2] = {1, -2};
    const uint32_t colours[2] = {0xFF8040, 0x4080FF};
    ASSERT_TRUE(flare.Init(dev(), "Textures\\Glow.bmp", 2, scales, distances, colours));
    Y3DVector3 sun(100, 0, 1000);
    // 0.99 is above both limits, so the first Update makes the flare visible with one fade step of
    // 0.1.
    ASSERT_TRUE(flare.Update(m_pViewport, sun, 0.99f, 0.86f, 0.7f, false));
    EXPECT_TRUE(flare.m_bVisible);
    EXPECT_NEAR(flare.m_fIntensity, 0.1f, 1e-5f);
    // The scale is a share of the screen width, and half of that size goes to each side of the
    // centre.
    EXPECT_NEAR(flare.m_pElements[0].pDecal->m_fHalfWidth, kEngineWidth * 0.1f / 2, 1e-4f);
    Y3DVector3 at = flare.m_pElements[1].pDecal->m_vPosition;
    // The elements are laid out along m_vAxis from a point at depth 15, so a distance of -2 gives
    // 15 minus twice the axis's z.
    EXPECT_NEAR(at.z, 15 - 2 * flare.m_vAxis.z, 1e-3f);
    // A value that only equals the lower limit of 0.7 already hides the flare, at once and without
    // fading.
    ASSERT_TRUE(flare.Update(m_pViewport, sun, 0.7f, 0.86f, 0.7f, false));
    EXPECT_FALSE(flare.m_bVisible);
    // Drawing a hidden flare counts as success.
    EXPECT_TRUE(flare.Render(m_pViewport));
    EXPECT_TRUE(flare.Release());
}

}  // namespace
