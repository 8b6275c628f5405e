/*
 * Tests the polling of keys, mouse buttons and cursor in CWinInput with scripted input and a
 * scripted clock. The fixture puts three fake functions into the input object before Init, and
 * these work on the globals below. A test changes the globals, advances the clock, calls Update
 * and reads the outcome through GetState. The globals outlive a test, so SetUp resets them each
 * time.
 */
#include <gtest/gtest.h>

#include "framework/CGameTimer.h"
#include "framework/CWinInput.h"
#include "framework/tests/AppTestUtil.h"
#include "platform/win/Input.h"

namespace {

bool g_down[256];
bool g_pressedSince[256];  // a press since the last read, cleared by the read
POINT g_cursor;
// The last position the input asked for; SetUp puts (-1, -1) here to mean none yet.
POINT g_warped;

// Answers like GetAsyncKeyState: the high bit says the key is down, the low bit that it was
// pressed since the last read. Reading uses up the low bit, so a second read of a tapped key gives
// 0.
SHORT FakeKeyState(int vk)
{
    if (vk < 0 || vk >= 256)
        return 0;
    int result = (g_down[vk] ? 0x8000 : 0) | (g_pressedSince[vk] ? 1 : 0);
    g_pressedSince[vk] = false;
    return (SHORT)result;
}

BOOL FakeGetCursorPos(POINT* pt)
{
    *pt = g_cursor;
    return TRUE;
}

BOOL FakeSetCursorPos(int x, int y)
{
    g_warped = POINT{x, y};
    // The fake cursor really moves, so the next read starts from the new position.
    g_cursor = g_warped;
    return TRUE;
}

class WinInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptedClock();
        for (bool& d : g_down)
            d = false;
        for (bool& p : g_pressedSince)
            p = false;
        g_cursor = POINT{0, 0};
        g_warped = POINT{-1, -1};
        m_input.m_pfnKeyState = FakeKeyState;
        m_input.m_pfnGetCursorPos = FakeGetCursorPos;
        m_input.m_pfnSetCursorPos = FakeSetCursorPos;
        ASSERT_TRUE(m_input.Init());
    }
    void TearDown() override { RemoveScriptedClock(); }

    int State(int device, int index)
    {
        // The -1 values would show an entry that GetState left unwritten. For keys and buttons the
        // first entry is the state and the second the held time in ms; for mouse indexes 4 and 5
        // the first is the movement.
        int out[2] = {-1, -1};
        EXPECT_TRUE(m_input.GetState(device, index, out));
        return out[0];
    }
    int Held(int device, int index)
    {
        int out[2] = {-1, -1};
        EXPECT_TRUE(m_input.GetState(device, index, out));
        return out[1];
    }
    // One update after `ms` of time with the key down or up.
    void Step(int vk, bool down, int ms = 10)
    {
        g_down[vk] = down;
        // Time has to advance before Update, which measures the held time with it.
        g_nScriptedMs += ms;
        m_input.Update();
    }

    CWinInput m_input;
};

} // namespace

TEST_F(WinInputTest, KeyEdgesAndHeldTimes)
{
    // With 10 ms a step, the press at 10 reads 0, the release at 40 reads 30, and the key keeps
    // that 30 while up. The next press, at 60, starts again from 0.
    struct Case {
        bool down;
        int state;
        int held;
    } script[] = {
        {true, KEYSTATE_PRESSED, 0}, {true, KEYSTATE_HELD, 10},   {true, KEYSTATE_HELD, 20},
        {false, KEYSTATE_RELEASED, 30}, {false, KEYSTATE_UP, 30}, {true, KEYSTATE_PRESSED, 0},
        {false, KEYSTATE_RELEASED, 10},
        // Pressed again right after the release: straight to pressed.
        {true, KEYSTATE_PRESSED, 0},   {true, KEYSTATE_HELD, 10},
    };
    int step = 0;
    for (const Case& c : script) {
        Step('K', c.down);
        EXPECT_EQ(State(WININPUT_KEYBOARD, 'K'), c.state) << "step " << step;
        EXPECT_EQ(Held(WININPUT_KEYBOARD, 'K'), c.held) << "step " << step;
        EXPECT_EQ(State(WININPUT_KEYBOARD, 'J'), KEYSTATE_UP);
        ++step;
    }
}

TEST_F(WinInputTest, ButtonsCountFromTheirOwnPress)
{
    Step(VK_LBUTTON, true);
    // The left button stays down through both steps, 40 + 5 = 45 ms, while the right one counts
    // only the 5 ms after its own press.
    Step(VK_RBUTTON, true, 40);
    Step(VK_RBUTTON, true, 5);
    EXPECT_EQ(State(2, 0), KEYSTATE_HELD);
    EXPECT_EQ(Held(2, 0), 45);
    EXPECT_EQ(State(2, 1), KEYSTATE_HELD);
    EXPECT_EQ(Held(2, 1), 5);
    EXPECT_EQ(State(2, 2), KEYSTATE_UP);
    EXPECT_EQ(State(2, 3), KEYSTATE_UP);
    // Buttons are not keys of the keyboard device's update once the keyboard is off.
    m_input.m_bKeyboard = false;
    Step(VK_LBUTTON, false);
    EXPECT_EQ(State(2, 0), KEYSTATE_RELEASED);
    EXPECT_EQ(State(WININPUT_KEYBOARD, VK_LBUTTON), KEYSTATE_HELD);
}

TEST_F(WinInputTest, MouseMovesFromTheCentreAndIsPutBack)
{
    m_input.m_nCenterX = 400;
    m_input.m_nCenterY = 300;
    g_cursor = POINT{410, 290};
    m_input.Update();
    // Movement is the distance from the centre: 410 - 400 = 10 and 290 - 300 = -10. The cursor is
    // then put back, so the next update without a move reads 0.
    EXPECT_EQ(State(2, 4), 10);
    EXPECT_EQ(State(2, 5), -10);
    EXPECT_EQ(g_warped.x, 400);
    EXPECT_EQ(g_warped.y, 300);
    m_input.Update();
    EXPECT_EQ(State(2, 4), 0);

    // Measured from the centre this position would give -400, so the 0 below shows that it was not
    // read as movement.
    g_cursor = POINT{0, 0};
    m_input.m_bRecenter = false;
    m_input.Update();
    EXPECT_EQ(State(2, 4), 0) << "without re-centring dx and dy keep their values";
    EXPECT_EQ(g_cursor.x, 0);

    m_input.m_nMouseDX = 5;
    m_input.Reset(2);
    EXPECT_EQ(State(2, 4), 0);
}

TEST_F(WinInputTest, GetStateRefusesIndexesOutsideTheDevice)
{
    int out[2] = {77, 77};
    for (int index : {-1, 256, 1000})
        EXPECT_FALSE(m_input.GetState(WININPUT_KEYBOARD, index, out)) << index;
    // The mouse device has indexes 0 to 6. A refused call must leave the output alone, hence the
    // 77.
    for (int index : {-1, 7})
        EXPECT_FALSE(m_input.GetState(2, index, out)) << index;
    EXPECT_EQ(out[0], 77);
    EXPECT_TRUE(m_input.GetState(2, 6, out));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(m_input.GetState(WININPUT_KEYBOARD, 255, out));

    Step('A', true);
    // The key is still down in the script; Reset clears the stored state without reading it again.
    m_input.Reset(WININPUT_KEYBOARD);
    EXPECT_EQ(State(WININPUT_KEYBOARD, 'A'), KEYSTATE_UP);
}

TEST_F(WinInputTest, AShortPressBetweenUpdatesShowsOnce)
{
    // Down and up again between two updates: pressed in the next, released in the one after.
    g_pressedSince[VK_ESCAPE] = true;
    Step(VK_ESCAPE, false);
    EXPECT_EQ(State(WININPUT_KEYBOARD, VK_ESCAPE), KEYSTATE_PRESSED);
    Step(VK_ESCAPE, false);
    EXPECT_EQ(State(WININPUT_KEYBOARD, VK_ESCAPE), KEYSTATE_RELEASED);
    Step(VK_ESCAPE, false);
    EXPECT_EQ(State(WININPUT_KEYBOARD, VK_ESCAPE), KEYSTATE_UP);
    // A key held throughout stays held when it was also tapped again in between.
    Step('K', true);
    // The key now reads 0x8001, down and pressed since; being down already, it must not count as a
    // new press.
    g_pressedSince['K'] = true;
    Step('K', true);
    EXPECT_EQ(State(WININPUT_KEYBOARD, 'K'), KEYSTATE_HELD);
}
