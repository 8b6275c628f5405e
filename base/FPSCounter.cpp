/*
 * Reads the local time and the performance counter through replaceable function pointers and works
 * out a frame rate from the latter. GetMicroSecondTime keeps the counter's frequency after the
 * first good read and scales the count by it; the millisecond time and FPSCounter build on that.
 * Reset starts a measuring interval, and Tick counts frames until the interval is long enough to
 * give a new figure.
 */
#include "base/FPSCounter.h"

#include "platform/core/Time.h"

namespace {
BOOL (*g_pfnCounter)(LARGE_INTEGER*) = QueryPerformanceCounter;
BOOL (*g_pfnFrequency)(LARGE_INTEGER*) = QueryPerformanceFrequency;
void (*g_pfnLocalTime)(SYSTEMTIME*) = GetLocalTime;

uint64_t g_nCounterFrequency = 0;
bool g_bFrequencyUnread = true;
} // namespace

void SetTimeSourcesForTesting(BOOL (*counter)(LARGE_INTEGER*), BOOL (*frequency)(LARGE_INTEGER*),
                              void (*localTime)(SYSTEMTIME*))
{
    g_pfnCounter = counter ? counter : QueryPerformanceCounter;
    g_pfnFrequency = frequency ? frequency : QueryPerformanceFrequency;
    g_pfnLocalTime = localTime ? localTime : GetLocalTime;
    // The kept frequency belongs to the previous source, so the next time request must read it
    // again.
    g_nCounterFrequency = 0;
    g_bFrequencyUnread = true;
}

void GetLocalDateTime(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek, WORD* hour, WORD* minute,
                      WORD* second)
{
    SYSTEMTIME st = {};
    g_pfnLocalTime(&st);
    if (year)
        *year = st.wYear;
    if (month)
        *month = st.wMonth;
    if (day)
        *day = st.wDay;
    if (dayOfWeek)
        *dayOfWeek = st.wDayOfWeek;
    if (hour)
        *hour = st.wHour;
    if (minute)
        *minute = st.wMinute;
    if (second)
        *second = st.wSecond;
}

uint64_t GetMicroSecondTime()
{
    if (g_bFrequencyUnread) {
        LARGE_INTEGER f;
        // A failed read is not remembered, and the next call tries again. Zero must not pass,
        // since the frequency is the divisor below.
        if (!g_pfnFrequency(&f) || f.QuadPart <= 0)
            return 0;
        g_nCounterFrequency = (uint64_t)f.QuadPart;
        g_bFrequencyUnread = false;
    }
    LARGE_INTEGER c;
    if (!g_pfnCounter(&c))
        return 0;
    uint64_t count = (uint64_t)c.QuadPart;
    uint64_t freq = g_nCounterFrequency;
    // Whole seconds and the remainder apart, so count x 1000000 never overflows.
    uint64_t seconds = count / freq;
    // For count 25 and freq 10 this leaves 5, and the result is 2000000 + 500000.
    uint64_t rest = count % freq;
    return seconds * 1000000ull + (uint64_t)((unsigned __int128)rest * 1000000u / freq);
}

uint64_t GetMilliSecondTime()
{
    return GetMicroSecondTime() / 1000;
}

uint64_t GetCPUCycleCount()
{
    return ReadTimeStampCounter();
}

FPSCounter::FPSCounter() : m_dwLastTime(0), m_dwFrames(0), m_fFPS(60.0f) {}

// Call this before the first Tick, or the first interval is measured from time 0. The rate reads
// 60 until an interval has ended.
bool FPSCounter::Reset()
{
    m_dwLastTime = (DWORD)GetMilliSecondTime();
    m_dwFrames = 0;
    m_fFPS = 60.0f;
    return true;
}

bool FPSCounter::Tick(bool* updated)
{
    DWORD now = (DWORD)GetMilliSecondTime();
    m_dwFrames++;
    bool refreshed = false;
    if (now > m_dwLastTime + 1000u) {
        // Divides by the time that really passed, not by a nominal second: 90 frames in 1500 ms
        // give 60.
        m_fFPS = (float)((double)m_dwFrames * 1000.0 / (double)(now - m_dwLastTime));
        m_dwLastTime = now;
        m_dwFrames = 0;
        refreshed = true;
    }
    if (updated)
        *updated = refreshed;
    return true;
}
