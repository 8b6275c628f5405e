/*
 * Measures time as counts since Init and converts them to a unit only when they are read. Init
 * picks the source: the replacement clock if one is set, else the performance counter, else the
 * millisecond timer. A frequency of 0 marks a timer not yet initialized, for which Start fails and
 * the times read 0.
 */
#include "framework/CGameTimer.h"

#include "platform/core/Time.h"

namespace {

// The empty destructor keeps the timer readable during exit, and constinit has it ready before any
// static constructor runs.
union GameTimerStorage {
    constexpr GameTimerStorage() : timer() {}
    ~GameTimerStorage() {}
    CGameTimer timer;
};
constinit GameTimerStorage g_GameTimerStorage;

} // namespace

CGameTimer& g_GameTimer = g_GameTimerStorage.timer;

static const int64_t kUnitFactor[4] = {1, 1000, 1000000, 1000000000};

CGameTimer::~CGameTimer()
{
}

bool CGameTimer::Init()
{
    // Gives back a timer period raised by an earlier Init, so each timeBeginPeriod keeps its one
    // timeEndPeriod.
    Shutdown();
    LARGE_INTEGER freq;
    LARGE_INTEGER now;
    if (m_pfnClock) {
        m_bPerformanceCounter = true;
        m_nFrequency = 1000000000;
        m_nBase = m_pfnClock();
    } else if (QueryPerformanceFrequency(&freq) && freq.QuadPart > 0 &&
               QueryPerformanceCounter(&now)) {
        m_bPerformanceCounter = true;
        m_nFrequency = freq.QuadPart;
        m_nBase = now.QuadPart;
    } else {
        m_bPerformanceCounter = false;
        timeBeginPeriod(1);
        m_bPeriodRaised = true;
        m_nFrequency = 1000;
        m_nBase = timeGetTime();
    }
    // A cleared stopwatch starts at count 0, so one read without Start shows the time since Init.
    for (Stopwatch& watch : m_Stopwatches)
        watch = Stopwatch();
    return m_bPerformanceCounter;
}

void CGameTimer::Shutdown()
{
    if (m_bPeriodRaised) {
        timeEndPeriod(1);
        m_bPeriodRaised = false;
    }
}

int64_t CGameTimer::CurrentCount() const
{
    if (m_pfnClock)
        return m_pfnClock() - m_nBase;
    if (m_bPerformanceCounter) {
        LARGE_INTEGER now;
        if (!QueryPerformanceCounter(&now))
            return 0;
        return now.QuadPart - m_nBase;
    }
    // The 32-bit millisecond count wraps; the difference stays right across a wrap.
    return (int64_t)(DWORD)(timeGetTime() - (DWORD)m_nBase);
}

// count x factor / frequency; the product is formed in 128 bits.
int64_t CGameTimer::ToUnit(int64_t count, int unit) const
{
    // At 10,000,000 counts a second, 25,000,000 counts in milliseconds are 25,000,000 x 1000 /
    // 10,000,000 = 2500. In nanoseconds a 64-bit product would overflow after about 15 minutes at
    // that rate. Callers check unit first, as it indexes the table.
    return (int64_t)((__int128)count * kUnitFactor[unit] / m_nFrequency);
}

bool CGameTimer::Start(int slot)
{
    if (slot < 0 || slot >= GAMETIMER_SLOTS || !m_nFrequency)
        return false;
    m_Stopwatches[slot].nStart = CurrentCount();
    return true;
}

int64_t CGameTimer::GetElapsedTime(int slot, int unit)
{
    // The frequency test also guards the division in ToUnit.
    if (slot < 0 || slot >= GAMETIMER_SLOTS || unit < 0 || unit > 3 || !m_nFrequency)
        return 0;
    int64_t elapsed = ToUnit(CurrentCount() - m_Stopwatches[slot].nStart, unit);
    m_Stopwatches[slot].nLastElapsed = elapsed;
    return elapsed;
}

int64_t CGameTimer::GetTime(int unit)
{
    if (unit < 0 || unit > 3 || !m_nFrequency)
        return 0;
    return ToUnit(CurrentCount(), unit);
}
