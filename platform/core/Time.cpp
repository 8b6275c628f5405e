/*
 * Win32 timing calls on top of the POSIX clocks. The performance counter and the millisecond ticks
 * both derive from MonotonicNs, so they share one time base that clock changes by the user do not
 * set back; only GetLocalTime reads the wall clock.
 */
#include "platform/core/Time.h"

#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

static uint64_t MonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart = (LONGLONG)MonotonicNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // Counts are nanoseconds, so a difference of 2,500,000 divided by this is 0.0025 seconds.
    frequency->QuadPart = 1000000000ll;
    return TRUE;
}

DWORD timeGetTime()
{
    // The cast keeps the low 32 bits, so the tick wraps to 0 after about 49.7 days; unsigned
    // subtraction of two ticks still gives the right span across one wrap.
    return (DWORD)(MonotonicNs() / 1000000ull);
}

DWORD GetTickCount()
{
    return timeGetTime();
}

UINT timeBeginPeriod(UINT)
{
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}

void Sleep(DWORD ms)
{
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000l;
    // A signal can cut the sleep short; nanosleep then stores the time left in ts and the loop
    // sleeps just that.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void GetLocalTime(SYSTEMTIME* st)
{
    if (!st)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmv;
    localtime_r(&ts.tv_sec, &tmv);
    st->wYear = (WORD)(tmv.tm_year + 1900);
    // struct tm counts months from 0 and years from 1900, while SYSTEMTIME holds the calendar
    // numbers.
    st->wMonth = (WORD)(tmv.tm_mon + 1);
    st->wDayOfWeek = (WORD)tmv.tm_wday;
    st->wDay = (WORD)tmv.tm_mday;
    st->wHour = (WORD)tmv.tm_hour;
    st->wMinute = (WORD)tmv.tm_min;
    st->wSecond = (WORD)tmv.tm_sec;
    st->wMilliseconds = (WORD)(ts.tv_nsec / 1000000l);
}

uint64_t ReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return MonotonicNs();
#endif
}
