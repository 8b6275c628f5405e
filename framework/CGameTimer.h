// The game's clock: the performance counter (or the multimedia timer) with sixteen stopwatches.
#pragma once
#include <cstdint>

#define GAMETIMER_SLOTS 16

#define TIMER_UNIT_S 0
#define TIMER_UNIT_MS 1
#define TIMER_UNIT_US 2
#define TIMER_UNIT_NS 3

// Stopwatch slots of the framework; the others are free.
#define TIMER_SLOT_FRAME 0
#define TIMER_SLOT_FPS 1
#define TIMER_SLOT_INPUT 2
#define TIMER_SLOT_PAUSE 3

class CGameTimer {
public:
    struct Stopwatch {
        int64_t nStart = 0;
        int64_t nLastElapsed = 0;
    };

    constexpr CGameTimer()
        : m_pfnClock(nullptr), m_bPerformanceCounter(false), m_nFrequency(0), m_Stopwatches(),
          m_nBase(0), m_bPeriodRaised(false)
    {
    }
    virtual ~CGameTimer();

    // True when the performance counter is used. Counts run from the moment of Init, which
    // also clears the stopwatches.
    bool Init();
    void Shutdown();
    bool Start(int slot);
    // Time since the slot's Start in the unit (0 s, 1 ms, 2 us, 3 ns); 0 before Init.
    int64_t GetElapsedTime(int slot, int unit);
    // Time since Init in the unit; 0 before Init.
    int64_t GetTime(int unit);

    // A clock in nanoseconds that replaces the performance counter from the next Init on
    // (scripted clocks of tests); null for the platform's.
    int64_t (*m_pfnClock)();

    bool m_bPerformanceCounter;
    int64_t m_nFrequency;
    Stopwatch m_Stopwatches[GAMETIMER_SLOTS];

private:
    int64_t CurrentCount() const;
    int64_t ToUnit(int64_t count, int unit) const;
    int64_t m_nBase;
    bool m_bPeriodRaised;
};

// The global timer; never destroyed, so objects freed while the program exits may still read it.
extern CGameTimer& g_GameTimer;
