// Time sources of the engine and the frames-per-second counter.
#pragma once
#include <cstdint>

#include "platform/core/WinTypes.h"

// Reads the local time once; every destination is optional.
void GetLocalDateTime(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek, WORD* hour, WORD* minute,
                      WORD* second);
// Microseconds of the performance counter; 0 when the counter cannot be read.
uint64_t GetMicroSecondTime();
// GetMicroSecondTime() / 1000.
uint64_t GetMilliSecondTime();
// The processor's time-stamp counter, for profiling totals.
uint64_t GetCPUCycleCount();

// Replaces the performance counter, its frequency and the local time (tests stand for other
// machines with it); a null function restores the system's own.
void SetTimeSourcesForTesting(BOOL (*counter)(LARGE_INTEGER*), BOOL (*frequency)(LARGE_INTEGER*),
                              void (*localTime)(SYSTEMTIME*));

class FPSCounter {
public:
    FPSCounter();
    bool Reset();
    // Counts one frame; refreshes the figure once more than a second has passed.
    bool Tick(bool* updated = nullptr);

    DWORD m_dwLastTime;
    DWORD m_dwFrames;
    float m_fFPS;
};
