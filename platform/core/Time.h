// Clocks: the performance counter (nanoseconds of CLOCK_MONOTONIC), the millisecond tick
// counts, the processor's time-stamp counter and the local time.
#pragma once
#include "platform/core/WinTypes.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD timeGetTime();
DWORD GetTickCount();
#define TIMERR_NOERROR 0
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* st);
// The processor's cycle counter (or a nanosecond count where it has none).
uint64_t ReadTimeStampCounter();
