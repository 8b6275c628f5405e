// Billboards and super decals: keys, repeats, texture cells, the blocks' bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DSuperDecal.h"
#include "scene/tests/EffectsTestUtil.h"

namespace {

// Both Load overloads follow one path: the block's text is built, opened as an image in memory and
// parsed by the effect. The image ends with the call, so an effect must have taken what it needs
// from it by then.
class BillBoardTest : public EffectsTest {
protected:
    bool Load(Y3DBillBoard* b, const GfxKeys& keys, const std::vector<std::string>& keyLines)
    {
        YFileImage image;
        OpenTextImage(&image, BillboardBlock(keys, keyLines));
        return b->Load(&dev(), &image);
    }
    bool Load(Y3DSuperDecal* d, const GfxKeys& keys, const std::vector<std::string>& keyLines)
    {
        YFileImage image;
        OpenTextImage(&image, DecalBlock(keys, keyLines));
        return d->Load(&dev(), &image);
    }
};

// One size serves for both x and y, and size z is fixed at 7.0, a value that
// LengthReplacesTheExtentAlongTheDirection relies on. The colour is written as bare hex digits,
// without 0x.
std::string Key(int frame, float size, unsigned color = 0xffffffff)
{
    char s[128];
    snprintf(s, sizeof s, "Key: (0, %d, %f, %f, 7.0, 0.0, %x)", frame, size, size, color);
    return s;
}

// The decal's counterpart of Key: the scale is written twice, for width and height alike, and the
// colour follows in hex.
std::string Point(int frame, float scale, unsigned color = 0xffffffff)
{
    char s[128];
    snprintf(s, sizeof s, "KeyPoint: (0, %d, %f, %f, %x, 0.0, 0.0, 0.0, 0.0", frame, scale, scale,
             color);
    return s;
}

} // namespace

// Halfway between the keys, at tick 5 of 10, the size is 5 and the blue 255 * 0.5 = 127.5, which
// is cut to 127.
TEST_F(BillBoardTest, KeysInterpolateAndAdvanceAfterTheirFrame)
{
    Y3DBillBoard b;
    ASSERT_TRUE(Load(&b, {}, {Key(0, 0.0f, 0xff000000), Key(10, 10.0f, 0xff0000ff)}));
    EXPECT_FLOAT_EQ(b.m_Keys[0].fSizeZ, 0.0f);  // size z of a non-cross billboard reads 0
    b.Start();
    // Ticks 0 to 10 interpolate; the tick after 10 passes the last key and repeats.
    const struct {
        int tick;
        float size;
        unsigned blue;
    } table[] = {{0, 0, 0}, {5, 5, 127}, {10, 10, 255}};
    int tick = 0;
    for (const auto& row : table) {
        // The first call after Start is tick 0, so reaching the row for tick 5 takes six calls.
        // The counter runs on from row to row, and the animation is not restarted in between.
        while (tick <= row.tick) {
            b.TickAnimation();
            tick++;
        }
        EXPECT_FLOAT_EQ(b.m_fCurSizeX, row.size) << row.tick;
        EXPECT_EQ(b.m_CurColor & 255, row.blue) << row.tick;
    }
    EXPECT_FALSE(b.IsFinished());
    b.TickAnimation();  // tick 11: past the last key, round two begins at key 0
    EXPECT_FLOAT_EQ(b.m_fCurSizeX, 0.0f);
    EXPECT_EQ(b.m_nRepeatCount, 1);
    b.Release();
}

// The last key's own tick is still shown, so a round with its last key at frame 10 lasts ticks 0
// to 10, which is 11. Two rounds give 22, and a repeat number of 0 goes on until the loop's limit
// of 200.
TEST_F(BillBoardTest, RepeatsThenFinishes)
{
    struct Case {
        int repeat;
        int ticksAlive;  // -1: never finishes
    } cases[] = {{1, 11}, {2, 22}, {0, -1}};
    for (const Case& c : cases) {
        Y3DBillBoard b;
        ASSERT_TRUE(Load(&b, {{"RepeatNumber", std::to_string(c.repeat)}},
                         {Key(0, 1), Key(10, 2)}));
        b.Start();
        int ticks = 0;
        while (!b.IsFinished() && ticks < 200) {
            b.TickAnimation();
            // Only ticks that leave the billboard alive are counted; the call that finishes it is
            // not.
            if (!b.IsFinished())
                ticks++;
        }
        EXPECT_EQ(ticks, c.ticksAlive < 0 ? 200 : c.ticksAlive) << c.repeat;
        b.Release();
    }
    // Without keys there is nothing to show, and the first tick already finishes the billboard.
    Y3DBillBoard none;
    ASSERT_TRUE(Load(&none, {}, {}));
    none.Start();
    none.TickAnimation();
    EXPECT_TRUE(none.IsFinished());
}

// Two rows of four columns make eight cells, numbered row * 4 + column. Tick 0 already steps to
// cell 1, tick 3 to cell 2, and tick 21 comes back to cell 0 because (21 / 3 + 1) % 8 is 0.
TEST_F(BillBoardTest, CellsStepColumnsFirst)
{
    Y3DBillBoard b;
    ASSERT_TRUE(Load(&b, {{"TextureRow", "2"}, {"TextureCol", "4"}, {"TextureInterval", "3"}},
                     {Key(0, 1)}));
    b.Start();
    std::vector<int> cells;
    for (int t = 0; t < 27; t++) {
        b.TickAnimation();
        cells.push_back(b.m_nCurRow * 4 + b.m_nCurCol);
    }
    // Each cell for three ticks after the first step at tick 0; wraps after the eighth cell.
    for (int t = 0; t < 27; t++)
        EXPECT_EQ(cells[t], (t / 3 + 1) % 8) << t;
}

TEST_F(BillBoardTest, DamagedBlocksStayInBounds)
{
    // Seventeen keys: sixteen kept, the extra line read and dropped so RepeatNumber follows.
    std::vector<std::string> keys;
    for (int i = 0; i < 17; i++)
        keys.push_back(Key(i, (float)i));
    Y3DBillBoard b;
    ASSERT_TRUE(Load(&b, {{"RepeatNumber", "3"}, {"TextureRow", "0"}, {"TextureCol", "-2"},
                          {"TextureInterval", "0"}},
                     keys));
    EXPECT_EQ(b.m_nKeyNumber, 16);
    EXPECT_EQ(b.m_nRepeatNumber, 3);
    // Row, column and interval values below 1 are all raised to 1.
    EXPECT_EQ(b.m_nTextureRow, 1);
    EXPECT_EQ(b.m_nTextureCol, 1);
    EXPECT_EQ(b.m_nTextureInterval, 1);
    b.Start();
    // The last kept key is at frame 15, so a round takes 16 ticks and three take 48; 60 ticks are
    // enough to finish.
    for (int t = 0; t < 60; t++)
        b.TickAnimation();
    EXPECT_TRUE(b.IsFinished());
}

// Type 0 builds eight vertices and does read size z, here the 7 from Key. A length other than zero
// takes its place, and zero brings the key's value back.
TEST_F(BillBoardTest, LengthReplacesTheExtentAlongTheDirection)
{
    Y3DBillBoard b;
    ASSERT_TRUE(Load(&b, {{"Type", "0"}, {"Pos", "(1.0, 0.0, 0.0)"}}, {Key(0, 1)}));
    EXPECT_FLOAT_EQ(b.m_Keys[0].fSizeZ, 7.0f);
    b.m_fLength = 50;
    b.Start();
    b.TickAnimation();
    Y3DLitVertex v[8];
    ASSERT_EQ(b.BuildVertices(&viewport, v), 8);
    EXPECT_FLOAT_EQ(v[0].z, 50.0f);
    EXPECT_FLOAT_EQ(v[2].z, 0.0f);
    b.m_fLength = 0;
    // No tick comes between the two builds, so the changed length must take effect while the
    // vertices are built.
    b.BuildVertices(&viewport, v);
    EXPECT_FLOAT_EQ(v[0].z, 7.0f);
}

TEST_F(BillBoardTest, TheAxialQuadKeepsItsUpAxisAndFacesTheCamera)
{
    Y3DBillBoard b;
    // The key is written out whole because the test needs different x and y sizes, which Key
    // cannot give.
    ASSERT_TRUE(Load(&b, {{"Type", "3"}}, {"Key: (0, 0, 2.0, 3.0, 1.0, 0.0, ffffffff)"}));
    b.Start();
    b.TickAnimation();
    // It runs from its position up by size y, size x to either side across the view.
    const struct {
        Y3DVector3 look;
        Y3DVector3 corners[4];
    } cases[] = {
            {{0, 0, 1}, {{2, 3, 0}, {-2, 3, 0}, {2, 0, 0}, {-2, 0, 0}}},
            {{0, 0, -1}, {{-2, 3, 0}, {2, 3, 0}, {-2, 0, 0}, {2, 0, 0}}},
            {{1, 0, 0}, {{0, 3, -2}, {0, 3, 2}, {0, 0, -2}, {0, 0, 2}}},
            // Looking down at it: still upright, still across the view.
            {{0, -0.6f, 0.8f}, {{2, 3, 0}, {-2, 3, 0}, {2, 0, 0}, {-2, 0, 0}}},
    };
    for (const auto& c : cases) {
        // The up vector has to stay perpendicular to the view: for the tilted case -0.6 * 0.8 +
        // 0.8 * 0.6 = 0.
        camera.SetOrientation(c.look, std::fabs(c.look.y) > 0 ? Y3DVector3(0, 0.8f, 0.6f)
                                                               : Y3DVector3(0, 1, 0));
        Y3DLitVertex v[8];
        ASSERT_EQ(b.BuildVertices(&viewport, v), 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(v[i].x, c.corners[i].x, 1e-4f) << c.look.x << c.look.z << " " << i;
            EXPECT_NEAR(v[i].y, c.corners[i].y, 1e-4f) << c.look.x << c.look.z << " " << i;
            EXPECT_NEAR(v[i].z, c.corners[i].z, 1e-4f) << c.look.x << c.look.z << " " << i;
        }
    }
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
}

// Unlike a billboard, a decal starts its next round on the tick that reaches the last key. A last
// key at frame 20 thus makes rounds of 20 ticks, not 21, and two rounds take 40. The finishing
// tick is counted here.
TEST_F(BillBoardTest, DecalKeysRepeatAndDisappear)
{
    struct Case {
        int repeat;
        int framesOfLastKey;
        int ticksAlive;
    } cases[] = {{2, 20, 40}, {1, 20, 20}, {2, 1, 2}};
    for (const Case& c : cases) {
        Y3DSuperDecal d;
        ASSERT_TRUE(Load(&d, {{"RepeatTime", std::to_string(c.repeat)}},
                         {Point(0, 1), Point(c.framesOfLastKey, 3)}));
        d.Start();
        int ticks = 0;
        while (!d.IsFinished() && ticks < 100) {
            d.TickAnimation();
            ticks++;
        }
        EXPECT_EQ(ticks, c.ticksAlive) << c.repeat << " " << c.framesOfLastKey;
        EXPECT_TRUE(d.m_bHidden);
        d.Release();
    }
}

// The first tick already moves one step on, so after five ticks the half width is 1 + (3 - 1) * 5
// / 10 = 2. The tenth tick reaches the last key and shows key 0 again, so the width of 3 does not
// appear.
TEST_F(BillBoardTest, DecalStepsTowardTheNextKeyButRestartsBeforeShowingTheLast)
{
    Y3DSuperDecal d;
    ASSERT_TRUE(Load(&d, {{"RepeatTime", "0"}},
                     {Point(0, 1, 0x80FF0000), Point(10, 3, 0x80FF0000)}));
    d.Start();
    for (int t = 0; t < 5; t++)
        d.TickAnimation();
    EXPECT_NEAR(d.m_fHalfWidth, 2.0f, 1e-5f);
    EXPECT_EQ(d.m_Colors[0], 0x80FF0000u);
    for (int t = 5; t < 10; t++)
        d.TickAnimation();
    EXPECT_NEAR(d.m_fHalfWidth, 1.0f, 1e-5f);  // key 1 reached: round two at key 0
    EXPECT_FALSE(d.IsFinished());

    // With keys one frame apart, the first tick lands on the middle key and shows its 5. Only the
    // last key is passed over.
    Y3DSuperDecal jump;
    ASSERT_TRUE(Load(&jump, {{"RepeatTime", "0"}}, {Point(0, 1), Point(1, 5), Point(2, 9)}));
    jump.Start();
    jump.TickAnimation();
    EXPECT_FLOAT_EQ(jump.m_fHalfWidth, 5.0f);
    d.Release();
    jump.Release();
}

// Four ticks step one past the last of four columns. With a single round the decal stays on column
// 3, where u is 0.75; with three rounds it wraps to column 0. The last key at frame 50 keeps these
// ticks inside the first round.
TEST_F(BillBoardTest, DecalCellsHoldOrWrap)
{
    struct Case {
        int repeat;
        int lastColumn;
    } cases[] = {{1, 3}, {3, 0}};
    for (const Case& c : cases) {
        Y3DSuperDecal d;
        ASSERT_TRUE(Load(&d, {{"RepeatTime", std::to_string(c.repeat)}, {"TexCol", "4"}},
                         {Point(0, 1), Point(50, 1)}));
        EXPECT_FLOAT_EQ(d.m_fTexSizeU, 0.25f);
        d.Start();
        for (int t = 0; t < 4; t++)
            d.TickAnimation();
        EXPECT_EQ(d.m_nCurCol, c.lastColumn);
        EXPECT_FLOAT_EQ(d.m_fTexU, 0.25f * (float)c.lastColumn);
        d.Release();
    }
}

// Sixteen of the twenty keys are kept, and RepeatTime is still read correctly after the dropped
// ones. The last kept key is at frame 15, so four rounds take 60 ticks and 100 are enough.
TEST_F(BillBoardTest, DecalBlockBounds)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 20; i++)
        keys.push_back(Point(i, 1));
    Y3DSuperDecal d;
    ASSERT_TRUE(Load(&d, {{"RepeatTime", "4"}, {"TexRow", "0"}, {"TexInterval", "-1"}}, keys));
    EXPECT_EQ(d.m_nKeyPointNum, 16);
    EXPECT_EQ(d.m_nRepeatTime, 4);
    EXPECT_EQ(d.m_nTexRow, 1);
    EXPECT_EQ(d.m_nTexCol, 1);
    EXPECT_EQ(d.m_nTexInterval, 1);
    d.Start();
    for (int t = 0; t < 100; t++)
        d.TickAnimation();
    EXPECT_TRUE(d.IsFinished());
    d.Release();
}
