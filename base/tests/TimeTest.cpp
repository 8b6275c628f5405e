/*
 * Checks the clock functions and FPSCounter against fake counter, frequency and calendar sources,
 * so elapsed times and dates do not depend on the machine. A test sets the globals, and the code
 * under test reads them through the fakes that SetUp installs. SetUp also resets the globals, so
 * nothing carries over from an earlier test.
 */
#include <gtest/gtest.h>

#include "base/FPSCounter.h"

namespace {

LONGLONG g_counter = 0;
LONGLONG g_frequency = 1000;
bool g_haveCounter = true;

BOOL FakeCounter(LARGE_INTEGER* c)
{
    c->QuadPart = g_counter;
    return g_haveCounter;
}

BOOL FakeFrequency(LARGE_INTEGER* f)
{
    f->QuadPart = g_frequency;
    return g_haveCounter;
}

void FakeLocalTime(SYSTEMTIME* st)
{
    *st = SYSTEMTIME{2002, 3, 2, 5, 14, 7, 9, 500};
}

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_counter = 0;
        g_frequency = 1000; // the counter counts milliseconds
        g_haveCounter = true;
        SetTimeSourcesForTesting(FakeCounter, FakeFrequency, FakeLocalTime);
    }
    void TearDown() override { SetTimeSourcesForTesting(nullptr, nullptr, nullptr); }
};

} // namespace

TEST_F(TimeTest, FpsRefreshesOnlyAfterMoreThanASecond)
{
    FPSCounter fps;
    EXPECT_FLOAT_EQ(fps.m_fFPS, 60.0f);
    // Starting away from zero shows that time is measured from Reset and not from the counter's
    // origin.
    g_counter = 50000;
    fps.Reset();
    bool updated = true;
    // The limit is strict: exactly 1000 ms after Reset still gives no refresh, and the old rate
    // stays.
    for (LONGLONG t : {0, 400, 800, 1000}) {
        g_counter = 50000 + t;
        ASSERT_TRUE(fps.Tick(&updated));
        EXPECT_FALSE(updated) << t;
        EXPECT_FLOAT_EQ(fps.m_fFPS, 60.0f);
    }
    g_counter = 50000 + 1001;
    fps.Tick(&updated);
    EXPECT_TRUE(updated);
    // Five ticks were counted, four in the loop and this one, over 1001 ms: about 4.995 frames a
    // second.
    EXPECT_FLOAT_EQ(fps.m_fFPS, (float)(5 * 1000.0 / 1001.0));
    EXPECT_EQ(fps.m_dwFrames, 0u);

    g_counter += 10;
    EXPECT_TRUE(fps.Tick(nullptr)) << "the out flag is optional";
    EXPECT_EQ(fps.m_dwFrames, 1u);
}

TEST_F(TimeTest, NoCounterReadsZeroAndIsTriedAgain)
{
    g_haveCounter = false;
    g_counter = 123456;
    EXPECT_EQ(GetMicroSecondTime(), 0u);
    EXPECT_EQ(GetMilliSecondTime(), 0u);
    FPSCounter fps;
    fps.Reset();
    bool updated = true;
    for (int i = 0; i < 5; i++) {
        fps.Tick(&updated);
        EXPECT_FALSE(updated);
    }
    // The sources are not installed again, so a failed reading must not be remembered.
    g_haveCounter = true;
    EXPECT_EQ(GetMilliSecondTime(), 123456u);
}

TEST_F(TimeTest, MicrosecondsOfLargeCounters)
{
    struct Case {
        LONGLONG counter, frequency;
    } cases[] = {
        {1, 1000},
        {999999, 1000000},
        {(LONGLONG)1 << 62, 3000000},
        {0x7FFFFFFFFFFFFFFFll, 1000000000},
        {0x7FFFFFFFFFFFFFFFll, 3579545},
    };
    for (const Case& c : cases) {
        SetTimeSourcesForTesting(FakeCounter, FakeFrequency, FakeLocalTime);
        g_counter = c.counter;
        g_frequency = c.frequency;
        // 2^62 times 1000000 does not fit 64 bits, hence the 128-bit product. The quotient is cut,
        // not rounded: 999999 ticks at 1000000 give 999999 microseconds and 999 milliseconds.
        unsigned __int128 expected =
                (unsigned __int128)c.counter * 1000000u / (unsigned __int128)c.frequency;
        EXPECT_EQ(GetMicroSecondTime(), (uint64_t)expected) << c.counter << " at " << c.frequency;
        EXPECT_EQ(GetMilliSecondTime(), (uint64_t)(expected / 1000));
    }
}

TEST_F(TimeTest, LocalDateTimeParts)
{
    WORD y = 0, mo = 0, d = 0, wd = 0, h = 0, mi = 0, s = 0;
    GetLocalDateTime(&y, &mo, &d, &wd, &h, &mi, &s);
    EXPECT_EQ(y, 2002);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(wd, 2);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(mi, 7);
    EXPECT_EQ(s, 9);
    // Any part may be left out by passing null; here only the minutes are asked for.
    WORD only = 0;
    GetLocalDateTime(nullptr, nullptr, nullptr, nullptr, nullptr, &only, nullptr);
    EXPECT_EQ(only, 7);
    EXPECT_GT(GetCPUCycleCount(), 0u);
}
