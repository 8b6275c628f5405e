// The engine generator, the particle key block, the colour table, capacities, emission, life,
// motion and the spray's cone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/tests/EffectsTestUtil.h"

namespace {

// Checks the random generator and the life of a spray's particles against numbers worked out by
// hand. Make turns key overrides into a text block, loads the spray from it and creates its
// particle array. A test then calls Start, which resets the tick and emits the first batch if the
// window is open, and TickAnimation, which emits, ages, moves and removes particles. Results are
// read straight from the spray's members. The draws come from one global generator state, which
// some tests save, rewind or reset.
class ParticleTest : public EffectsTest {
protected:
    // A spray loaded from its block and created as standard particles.
    bool Make(Y3DSuperSpray* s, const GfxKeys& keys, const std::vector<std::string>& colors = {})
    {
        // The keys override lines of the block that SprayBlock writes, and a value of "-" leaves
        // the line out. CreateStandard is not reached when Load fails.
        YFileImage image;
        OpenTextImage(&image, SprayBlock(keys, colors));
        return s->Load(&dev(), &image) && s->CreateStandard();
    }
    void TearDown() override
    {
        // Goes before the base TearDown because the spray was created on the fixture's device.
        // Only this member is covered; a local spray that a test creates has to be released by
        // that test.
        spray.Release();
        EffectsTest::TearDown();
    }
    Y3DSuperSpray spray;
};

// Gives degrees. Only v is normalised, so axis must already have length 1. Rounding can push the
// dot product slightly past 1, where acos returns NaN and the range checks would fail, hence the
// clamp.
float AngleToAxis(const Y3DVector3& v, const Y3DVector3& axis)
{
    float c = VecDot(VecNormalize(v), axis);
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) / Y3D_DEG_TO_RAD;
}

} // namespace

TEST(RandTest, MinimalStandardSteps)
{
    Y3DRandReset();
    // The product is 12873876281, which does not fit in 32 bits, so it is formed in 64. Taking off
    // 5 x 2147483647 leaves 2136458046, and the range call should return that over 2147483647,
    // about 0.9949.
    uint32_t expected = (uint32_t)(765983ull * 16807ull % 2147483647ull);
    EXPECT_FLOAT_EQ(Y3DRandRange(0, 1), (float)expected / 2147483647.0f);
    EXPECT_EQ(g_Y3DRandState.State, expected);
    // One range call moved the state by exactly one step, and a step returns the new state itself.
    EXPECT_EQ(Y3DRandStep(), (uint32_t)((uint64_t)expected * 16807ull % 2147483647ull));
    Y3DRandReset();
    EXPECT_EQ(g_Y3DRandState.State, 765983u);
}

TEST_F(ParticleTest, KeyBlockReadsEveryKeyInOrder)
{
    YFileImage image;
    OpenTextImage(&image, SprayBlock({{"Life", "10"}, {"Gravity", "9.8"}, {"SrcBlend", "2"},
                                      {"DestBlend", "1"}, {"BubblePhaseVariation", "7.5%"},
                                      {"OffAxisSpread", "3.0"}, {"SpinDefinedAxis", "(1, 2, 3)"}},
                                     {"ff00ff00", "ff0000ff"}));
    ASSERT_TRUE(spray.Load(&dev(), &image));
    EXPECT_EQ(spray.m_nLife, 10);
    EXPECT_FLOAT_EQ(spray.m_fGravity, 9.8f);
    EXPECT_EQ(spray.m_nSrcBlend, 2);
    EXPECT_EQ(spray.m_nDestBlend, 1);
    // The percent sign is dropped and the number is not divided by 100.
    EXPECT_FLOAT_EQ(spray.m_fBubblePhaseVariation, 7.5f);
    EXPECT_FLOAT_EQ(spray.m_fOffAxisSpread, 3.0f);
    // Reading the third component proves that the whole bracketed vector was parsed.
    EXPECT_FLOAT_EQ(spray.m_vSpinDefinedAxis.z, 3.0f);
    EXPECT_EQ(spray.m_nColorNum, 2);
    EXPECT_EQ(spray.m_Colors[1], 0xff0000ffu);
    // The texture name and the seed are not overridden here, so they come from the defaults
    // SprayBlock writes.
    EXPECT_STREQ(spray.m_szTextureMap, "dot.tga");
    EXPECT_EQ(spray.m_nSeed, 0xbc614e);
}

TEST_F(ParticleTest, MissingBlendLinesKeepDefaultsAndShiftNothing)
{
    YFileImage image;
    OpenTextImage(&image, SprayBlock({{"SrcBlend", "-"}, {"DestBlend", "-"},
                                      {"MetaParticleTension", "2.5"}, {"OffPlane", "33"}}));
    ASSERT_TRUE(spray.Load(&dev(), &image));
    // The blend lines are optional: 5 and 6 stand in for them, and the two other keys set here
    // still get their own values, so the reader did not use up a line while looking for them.
    EXPECT_EQ(spray.m_nSrcBlend, 5);
    EXPECT_EQ(spray.m_nDestBlend, 6);
    EXPECT_FLOAT_EQ(spray.m_fMetaParticleTension, 2.5f);
    EXPECT_FLOAT_EQ(spray.m_fOffPlane, 33.0f);
}

TEST_F(ParticleTest, MissingLineShiftsTheRest)
{
    // Without "Divergence" every later line is read one key early.
    YFileImage image;
    OpenTextImage(&image, SprayBlock({{"Divergence", "-"}, {"Size", "0.7"}}));
    // Load still succeeds, so a dropped line that is not optional shows only in the values.
    ASSERT_TRUE(spray.Load(&dev(), &image));
    EXPECT_FLOAT_EQ(spray.m_fSize, 0.2f);  // "Size" line met the Divergence format
}

TEST_F(ParticleTest, ColourLinesOutOfOrderFailAndExtrasAreDropped)
{
    YFileImage image;
    // Color1 stands before Color0, so the index in the text is not the one expected next.
    OpenTextImage(&image, SprayBlock({}, {"Color1: ff00ff00", "Color0: ff0000ff"}));
    EXPECT_FALSE(spray.Load(&dev(), &image));
    EXPECT_TRUE(EngineLogged("Y3DParticleSystem::Load() Parse file error!"));

    Y3DSuperSpray other;
    // Seven colours are given and five kept, so m_Colors[4] holds the fifth. Life still reads 42,
    // so the two surplus lines do not upset it.
    OpenTextImage(&image, SprayBlock({{"Life", "42"}}, {"1", "2", "3", "4", "5", "6", "7"}));
    ASSERT_TRUE(other.Load(&dev(), &image));
    EXPECT_EQ(other.m_nColorNum, 5);
    EXPECT_EQ(other.m_Colors[4], 5u);
    EXPECT_EQ(other.m_nLife, 42);

    Y3DSuperSpray negative;
    // A negative count becomes 0, and an empty table answers with opaque white instead of reading
    // an entry.
    OpenTextImage(&image, SprayBlock({{"ColorNum", "-3"}}));
    ASSERT_TRUE(negative.Load(&dev(), &image));
    EXPECT_EQ(negative.m_nColorNum, 0);
    EXPECT_EQ(negative.GetColorAt(10), 0xFFFFFFFFu);
}

TEST_F(ParticleTest, ColourTableInterpolatesByteWise)
{
    spray.m_nColorNum = 2;
    spray.m_Colors[0] = 0xff00ff00;
    spray.m_Colors[1] = 0xff0000ff;
    spray.m_fColorMapRange = 100;
    // Halfway through the range green falls from 255 and blue rises from 0. Both reach 127.5 and
    // are cut to 127, 0x7f, while alpha stays 0xff.
    EXPECT_EQ(spray.GetColorAt(50), 0xff007f7fu);
    EXPECT_EQ(spray.GetColorAt(100), 0xff0000ffu);
    EXPECT_EQ(spray.GetColorAt(500), 0xff0000ffu);
    EXPECT_EQ(spray.GetColorAt(0), 0xff00ff00u);
    // Ranges a damaged file may give: never an index outside the table.
    const struct {
        float range, age;
        Y3DPackedColor colour;
    } ranges[] = {{-100, 50, 0xff007f7f}, {-0.000000001f, 1, 0xff0000ff},
                  {0.000000001f, 1, 0xff0000ff}, {-0.000000001f, 0, 0xff00ff00}};
    // A range of -100 acts like 100, so age 50 is again the midpoint. With a range of a billionth,
    // age 1 is about a billion ranges along and must be held at the last colour, while age 0 still
    // gives the first.
    for (const auto& r : ranges) {
        spray.m_fColorMapRange = r.range;
        EXPECT_EQ(spray.GetColorAt(r.age), r.colour) << r.range << " " << r.age;
    }
    // With one colour there is no second entry to blend towards.
    spray.m_nColorNum = 1;
    EXPECT_EQ(spray.GetColorAt(50), 0xff00ff00u);
}

TEST_F(ParticleTest, StandardCapacity)
{
    struct Case {
        GfxKeys keys;
        int capacity;
    } cases[] = {
        {{{"UseRate", "2"}, {"Life", "10"}, {"LifeVariation", "5"}}, 32},
        {{{"UseRate", "2"}, {"Life", "10"}, {"LifeVariation", "5"}, {"EmitEnd", "3"}}, 10},
        {{{"UseRate", "2"}, {"Life", "10"}, {"LifeVariation", "5"}, {"EmitEnd", "3"},
          {"DisplayUntil", "2"}},
         6},
        {{{"bUseRate", "0"}, {"UseTotal", "77"}}, 77},
        {{{"UseRate", "1000"}, {"Life", "1000"}}, 16384},  // what 16-bit indices can draw
        {{{"UseRate", "0"}}, 0},
    };
    // Two a tick for 15 + 1 ticks needs 32 places. Closing emission at tick 3 lowers that to 2 x 5
    // and ending the display at 2 to 2 x 3. A total is taken as it stands, the huge rate stops at
    // 65536 / 4, and a rate of 0 must still create, start and tick.
    for (const Case& c : cases) {
        Y3DSuperSpray s;
        EXPECT_TRUE(Make(&s, c.keys));
        EXPECT_EQ(s.m_nCapacity, c.capacity);
        s.Start(-1, -1);
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(s.TickAnimation());
        EXPECT_LE(s.m_nLiveCount, c.capacity);
        s.Release();
    }
}

TEST_F(ParticleTest, AHugeRateCostsNoMoreThanTheRoomLeft)
{
    // Random draws of one tick, counted by stepping the generator from where it was.
    auto drawsOf = [](const std::function<void()>& tick) {
        // The tick runs first, then the state is wound back and stepped until it meets the end
        // state; the number of steps is the number of draws. When it is found, the generator
        // stands where the tick left it, so counting does not disturb later draws. The bound ends
        // the search if the state is never met.
        const Y3DRandState before = g_Y3DRandState;
        tick();
        const uint32_t after = g_Y3DRandState.State;
        g_Y3DRandState = before;
        long long n = 0;
        while (g_Y3DRandState.State != after && n < 100000000) {
            Y3DRandStep();
            n++;
        }
        return n;
    };
    // With a life of 50 the second rate needs about 100 billion places, far past 32 bits, and must
    // still come out as 16384.
    for (const char* rate : {"2000000", "2000000000"}) {
        Y3DSuperSpray s;
        ASSERT_TRUE(Make(&s, {{"UseRate", rate}, {"Life", "50"}}));
        ASSERT_EQ(s.m_nCapacity, 16384);
        long long first = drawsOf([&] { s.Start(-1, -1); });
        EXPECT_EQ(s.m_nLiveCount, 16384);
        // Each kept particle takes a handful of draws; none are spent on ones not kept.
        ASSERT_LE(first, 16384LL * 16) << rate;
        // The array is full and nothing has died yet, so the tick may not draw at all.
        long long full = drawsOf([&] { EXPECT_TRUE(s.TickAnimation()); });
        ASSERT_EQ(full, 0) << rate;
        EXPECT_EQ(s.m_nLiveCount, 16384);
        s.Release();
    }
}

TEST_F(ParticleTest, ParticlesGrowAfterBirthAndShrinkBeforeDeath)
{
    // Constant-size squares of 16 pixels, so that the drawn size is the particle's size.
    ASSERT_TRUE(Make(&spray, {{"StandardParticleType", "4"}, {"Size", "16"}, {"UseRate", "1"},
                              {"EmitEnd", "0"}, {"Speed", "0"}, {"Life", "100"},
                              {"GrowFor", "10"}, {"FadeFor", "10"}}));
    ASSERT_TRUE(spray.Start(-1, -1));
    ASSERT_EQ(spray.m_nLiveCount, 1);
    Y3DParticle& p = spray.m_pParticles[0];
    // Straight ahead and unrotated, the square's edges lie along the screen axes, so corner
    // differences give its size directly.
    p.vPos = Y3DVector3(0, 0, 10);
    p.fSpinAngle = 0;
    // Growth gives (age + 1) / 10 of the size: age 1 is 2/10 of 16, or 3.2. The end gives (life +
    // 1) / 10, where life is the ticks left: 4 left is half, or 8. When both apply, as for age 5
    // with 3 left, growth wins: 6/10 gives 9.6, not 6.4.
    const struct {
        int age, life;
        float size;
    } cases[] = {{0, 90, 1.6f}, {1, 90, 3.2f}, {8, 90, 14.4f}, {9, 90, 16},  {10, 90, 16},
                 {50, 10, 16},  {50, 9, 16},   {50, 4, 8},     {50, 0, 1.6f}, {5, 3, 9.6f}};
    for (const auto& c : cases) {
        p.nAge = c.age;
        p.nLife = c.life;
        dev().BeginScene();
        ASSERT_TRUE(spray.Render(&viewport));
        dev().EndScene();
        const Y3DScreenVertex* v = spray.m_pVertBatch;
        EXPECT_NEAR(v[1].x - v[0].x, c.size, 1e-3f) << c.age << " " << c.life;
        EXPECT_NEAR(v[2].y - v[0].y, c.size, 1e-3f) << c.age << " " << c.life;
    }
}

TEST_F(ParticleTest, EmissionWindowAndLife)
{
    // Emits at Start, its particles die in the second tick, the system ends in that tick.
    ASSERT_TRUE(Make(&spray, {{"EmitEnd", "0"}, {"Life", "1"}}));
    ASSERT_TRUE(spray.Start(-1, -1));
    EXPECT_EQ(spray.m_nLiveCount, 1);
    // A life of n lasts through n ticks and ends in tick n + 1. The tick that ends the system
    // still returns true; the end shows in IsFinished.
    EXPECT_TRUE(spray.TickAnimation());
    EXPECT_EQ(spray.m_nLiveCount, 1);
    EXPECT_FALSE(spray.IsFinished());
    EXPECT_TRUE(spray.TickAnimation());
    EXPECT_EQ(spray.m_nLiveCount, 0);
    EXPECT_TRUE(spray.IsFinished());
}

TEST_F(ParticleTest, DisplayUntilEndsInTheSixthTick)
{
    ASSERT_TRUE(Make(&spray, {{"DisplayUntil", "5"}, {"UseRate", "3"}}));
    ASSERT_TRUE(spray.Start(-1, -1));
    for (int t = 1; t <= 5; t++) {
        spray.TickAnimation();
        EXPECT_EQ(spray.m_nLiveCount, 3 * (t + 1)) << t;
    }
    // Eighteen particles are alive before this tick. Passing DisplayUntil removes them at once,
    // whatever life they have left.
    spray.TickAnimation();
    EXPECT_TRUE(spray.IsFinished());
    EXPECT_EQ(spray.m_nLiveCount, 0);
}

TEST_F(ParticleTest, LifeVariationIsAFloatRatioAndEveryParticleDiesInTime)
{
    // 20 / 30 as integers would be 0: every life exactly 30.
    ASSERT_TRUE(Make(&spray, {{"Life", "30"}, {"LifeVariation", "20"}, {"EmitEnd", "0"},
                              {"UseRate", "50"}}));
    ASSERT_TRUE(spray.Start(-1, -1));
    // Starts above and below any life the block can give, so the first particle replaces both.
    int lo = 1000, hi = 0;
    for (int i = 0; i < spray.m_nLiveCount; i++) {
        lo = std::min(lo, spray.m_pParticles[i].nLife);
        hi = std::max(hi, spray.m_pParticles[i].nLife);
    }
    EXPECT_GE(lo, 10);
    EXPECT_LE(hi, 50);
    // Fifty draws from 10 to 50 should spread well beyond 10, while a lost variation would give a
    // spread of 0.
    EXPECT_GT(hi - lo, 10);
    int ticks = 0;
    while (!spray.IsFinished() && ticks < 100) {
        spray.TickAnimation();
        ticks++;
    }
    // The whole batch was emitted by Start and the window is closed, so the end comes with the
    // longest life, in the tick after it.
    EXPECT_EQ(ticks, hi + 1);
}

TEST_F(ParticleTest, GravityPullsByGravityOver900PerTick)
{
    ASSERT_TRUE(Make(&spray, {{"Gravity", "9.8"}, {"Speed", "0"}, {"EmitEnd", "0"}}));
    ASSERT_TRUE(spray.Start(-1, -1));
    ASSERT_EQ(spray.m_nLiveCount, 1);
    spray.TickAnimation();
    // 9.8 / 900 is 0.0108889. The velocity changes before the position, so the first tick already
    // moves by one step and the second by two, 0.0326667 in total.
    EXPECT_NEAR(spray.m_pParticles[0].vPos.y, -0.0108889f, 1e-6f);
    spray.TickAnimation();
    EXPECT_NEAR(spray.m_pParticles[0].vPos.y, -0.0108889f - 0.0217778f, 1e-6f);
}

TEST_F(ParticleTest, RestartKillsLiveParticlesFirst)
{
    ASSERT_TRUE(Make(&spray, {{"UseRate", "4"}}));
    spray.Start(-1, -1);
    spray.TickAnimation();
    EXPECT_EQ(spray.m_nLiveCount, 8);
    // Start emitted 4 and the tick 4 more. A second Start does not add to those 8: it empties the
    // array, sets the tick to 0 and emits a fresh 4.
    spray.Start(-1, -1);
    EXPECT_EQ(spray.m_nLiveCount, 4);
    EXPECT_EQ(spray.m_nTick, 0);
}

TEST_F(ParticleTest, SprayDirectionsStayInTheirCone)
{
    struct Case {
        GfxKeys keys;
        float minAngle, maxAngle;
    } cases[] = {
        {{}, 0.0f, 10.0f},
        {{{"OffAxis", "90"}, {"OffAxisSpread", "0"}, {"OffPlaneSpread", "0"}}, 89.9f, 90.1f},
        {{{"OffAxis", "30"}, {"OffAxisSpread", "5"}}, 24.9f, 35.1f},
    };
    for (const Case& c : cases) {
        Y3DSuperSpray s;
        GfxKeys keys = c.keys;
        keys["UseRate"] = "200";
        // Has length 1, as AngleToAxis needs, and is the axis measured against below.
        keys["Dir"] = "(1.0, 0.0, 0.0)";
        ASSERT_TRUE(Make(&s, keys));
        s.Start(-1, -1);
        ASSERT_EQ(s.m_nLiveCount, 200);
        for (int i = 0; i < s.m_nLiveCount; i++) {
            float a = AngleToAxis(s.m_pParticles[i].vVelocity, Y3DVector3(1, 0, 0));
            EXPECT_GE(a, c.minAngle);
            EXPECT_LE(a, c.maxAngle);
        }
        s.Release();
    }
    // Without spread around the axis every particle leaves to one side.
    Y3DSuperSpray side;
    ASSERT_TRUE(Make(&side, {{"OffAxis", "90"}, {"OffAxisSpread", "0"}, {"OffPlaneSpread", "0"},
                             {"UseRate", "5"}}));
    side.Start(-1, -1);
    // Compares directions with each other, because the angle to the axis cannot tell sides apart:
    // two opposite directions, both square to the axis, each measure 90 degrees.
    for (int i = 1; i < side.m_nLiveCount; i++)
        EXPECT_NEAR(VecDot(VecNormalize(side.m_pParticles[i].vVelocity),
                           VecNormalize(side.m_pParticles[0].vVelocity)),
                    1.0f, 1e-5f);
    side.Release();
}

TEST_F(ParticleTest, TotalSpreadsOverTheWindow)
{
    ASSERT_TRUE(Make(&spray, {{"bUseRate", "0"}, {"UseTotal", "100"}, {"EmitEnd", "9"},
                              {"Life", "50"}}));
    spray.Start(-1, -1);
    // The window covers ticks 0 to 9, so 100 is shared out as 10 a tick. Start gives the first
    // share, ticks 1 to 9 the rest, and ticks 10 to 12 add nothing.
    EXPECT_EQ(spray.m_nLiveCount, 10);
    for (int t = 1; t <= 12; t++)
        spray.TickAnimation();
    EXPECT_EQ(spray.m_nLiveCount, 100);
    Y3DSuperSpray open;
    ASSERT_TRUE(Make(&open, {{"bUseRate", "0"}, {"UseTotal", "100"}}));
    open.Start(-1, -1);
    open.TickAnimation();
    // With EmitEnd left at the block's default the total gives no particle at Start or in the
    // first tick.
    EXPECT_EQ(open.m_nLiveCount, 0);
    open.Release();
}

TEST_F(ParticleTest, MovingEmitterSpreadsAndInheritsItsMotion)
{
    ASSERT_TRUE(Make(&spray, {{"UseRate", "3"}, {"Speed", "0"}, {"EmitStart", "1"}}));
    spray.Start(-1, -1);
    Y3DMatrix4 m = Mat4Translation(3, 0, 0);
    // The emitter jumps 3 units within one tick. The tick's three particles are set along that
    // path, 3 / 3 = 1 unit apart, instead of all at its end.
    spray.SetParentTM(&m);
    spray.TickAnimation();
    ASSERT_EQ(spray.m_nLiveCount, 3);
    // Emitted, then moved by one update (speed 0): 3, 2 and 1 units along x.
    EXPECT_NEAR(spray.m_pParticles[0].vPos.x, 3.0f, 1e-5f);
    EXPECT_NEAR(spray.m_pParticles[1].vPos.x, 2.0f, 1e-5f);
    EXPECT_NEAR(spray.m_pParticles[2].vPos.x, 1.0f, 1e-5f);

    Y3DSuperSpray inherit;
    ASSERT_TRUE(Make(&inherit, {{"Speed", "0"}, {"InheritInfluence", "100%"}}));
    inherit.Start(-1, -1);
    EXPECT_EQ(inherit.m_nLiveCount, 0);
    // With full inheritance the emitter yields nothing while it stands still. Once it moves 2
    // units in a tick, the new particle gets a velocity of 2 units a tick.
    inherit.TickAnimation();
    EXPECT_EQ(inherit.m_nLiveCount, 0);
    Y3DMatrix4 moved = Mat4Translation(0, 2, 0);
    inherit.SetParentTM(&moved);
    inherit.TickAnimation();
    ASSERT_EQ(inherit.m_nLiveCount, 1);
    EXPECT_NEAR(inherit.m_pParticles[0].vVelocity.y, 2.0f, 1e-5f);
    inherit.Release();
}

TEST_F(ParticleTest, SteadyStateHoldsRateTimesLife)
{
    ASSERT_TRUE(Make(&spray, {{"UseRate", "20"}, {"Life", "100"}}));
    spray.Start(-1, -1);
    // Emission comes before the deaths of a tick, so a full array drops one batch (tick 101,
    // with the Start batch still alive); its gap has passed a life later.
    for (int t = 0; t < 101; t++)
        spray.TickAnimation();
    // After tick 100 there are 101 batches, 2020 particles. The batches of Start and tick 1 were
    // both first aged in tick 1, so both die in tick 101: 2020 - 40 = 1980.
    EXPECT_EQ(spray.m_nLiveCount, 1980);
    for (int t = 101; t < 250; t++)
        spray.TickAnimation();
    // The batch dropped in tick 101 would have died in tick 201, so by tick 250 a hundred batches
    // of 20 are alive again.
    EXPECT_EQ(spray.m_nLiveCount, 2000);
    for (int i = 0; i < spray.m_nLiveCount; i++)
        EXPECT_LT(spray.m_pParticles[i].nAge, 101);
}
