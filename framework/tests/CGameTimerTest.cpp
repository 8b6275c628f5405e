/*
 * Checks the stopwatches and the running clock of CGameTimer against real time. Init has to come
 * first, as it sets the zero point of GetTime and of the stopwatches; Start then marks a slot, and
 * GetElapsedTime reads it in the unit asked for. The tests really sleep, so they check bounds and
 * the agreement between units, not exact times.
 */
#include <gtest/gtest.h>

#include "framework/CGameTimer.h"
#include "platform/core/Time.h"

TEST(CGameTimer, ReadsNothingBeforeInit)
{
    CGameTimer timer;
    EXPECT_FALSE(timer.Start(0));
    EXPECT_EQ(timer.GetElapsedTime(0, TIMER_UNIT_MS), 0);
    EXPECT_EQ(timer.GetTime(TIMER_UNIT_NS), 0);
}

TEST(CGameTimer, RejectsSlotsAndUnitsOutOfRange)
{
    CGameTimer timer;
    ASSERT_TRUE(timer.Init());
    EXPECT_TRUE(timer.m_bPerformanceCounter);
    EXPECT_FALSE(timer.Start(16));
    EXPECT_FALSE(timer.Start(-1));
    EXPECT_TRUE(timer.Start(15));
    // Lets time pass, so that the zeros below mean a refused slot or unit and not a stopwatch just
    // started. Valid slots are 0 to 15.
    Sleep(2);
    EXPECT_EQ(timer.GetElapsedTime(16, TIMER_UNIT_MS), 0);
    EXPECT_EQ(timer.GetElapsedTime(-1, TIMER_UNIT_MS), 0);
    EXPECT_EQ(timer.GetElapsedTime(15, 4), 0);
    EXPECT_EQ(timer.GetElapsedTime(15, -1), 0);
    EXPECT_EQ(timer.GetTime(4), 0);
    EXPECT_GT(timer.GetElapsedTime(15, TIMER_UNIT_US), 0);
    timer.Shutdown();
}

TEST(CGameTimer, StopwatchUnitsAgreeWithThePlatformClock)
{
    CGameTimer timer;
    ASSERT_TRUE(timer.Init());
    ASSERT_TRUE(timer.Start(5));
    DWORD before = timeGetTime();
    Sleep(120);
    int64_t ns = timer.GetElapsedTime(5, TIMER_UNIT_NS);
    int64_t us = timer.GetElapsedTime(5, TIMER_UNIT_US);
    int64_t ms = timer.GetElapsedTime(5, TIMER_UNIT_MS);
    int64_t s = timer.GetElapsedTime(5, TIMER_UNIT_S);
    DWORD platform = timeGetTime() - before;

    EXPECT_GE(ms, 120);
    // The platform clock counts whole milliseconds, so its difference can fall one short.
    EXPECT_LE(ms, (int64_t)platform + 1);
    // Each coarser unit is read later than the finer one, so it can only be equal or larger.
    EXPECT_LE(ns / 1000, us);
    EXPECT_LE(us / 1000, ms);
    EXPECT_EQ(s, ms / 1000);
    // Holds the last value returned, in the unit of that call, here seconds.
    EXPECT_EQ(timer.m_Stopwatches[5].nLastElapsed, s);
    // Reading does not restart the stopwatch.
    EXPECT_GE(timer.GetElapsedTime(5, TIMER_UNIT_MS), ms);
    timer.Shutdown();
}

TEST(CGameTimer, CountsFromInitWithoutOverflow)
{
    CGameTimer timer;
    ASSERT_TRUE(timer.Init());
    Sleep(20);
    // The clock starts at Init: nanoseconds since then fit easily and agree with milliseconds.
    int64_t ns = timer.GetTime(TIMER_UNIT_NS);
    int64_t ms = timer.GetTime(TIMER_UNIT_MS);
    EXPECT_GE(ns, 20 * 1000000ll);
    EXPECT_LT(ns, 60 * 1000000000ll);
    EXPECT_LE(ns / 1000000, ms);
    EXPECT_LT(ms - ns / 1000000, 1000);

    // A stopwatch started a day earlier: the product of count and factor exceeds 64 bits.
    timer.m_Stopwatches[7].nStart = -86400ll * 1000000000ll;
    // The count is 8.64e13; times 1e9 it would be 8.64e22, while int64_t ends near 9.2e18.
    int64_t day = timer.GetElapsedTime(7, TIMER_UNIT_NS);
    EXPECT_GE(day, 86400ll * 1000000000ll);
    EXPECT_LT(day, 86460ll * 1000000000ll);
    EXPECT_EQ(timer.GetElapsedTime(7, TIMER_UNIT_S) / 60, 1440);
    timer.Shutdown();
}

TEST(CGameTimer, InitAgainClearsTheStopwatches)
{
    CGameTimer timer;
    ASSERT_TRUE(timer.Init());
    ASSERT_TRUE(timer.Start(3));
    Sleep(30);
    ASSERT_TRUE(timer.Init());
    // Below 30 although 30 ms were slept: Init moved the start.
    EXPECT_LT(timer.GetElapsedTime(3, TIMER_UNIT_MS), 30);
    timer.Shutdown();
}
