// Where the gamma ramp is read and written; tests put their own recorder in place of the
// SDL windows.
#pragma once
#include "platform/core/WinTypes.h"

class GammaBackend {
public:
    virtual ~GammaBackend() = default;
    virtual bool Get(WORD ramp[3][256]) = 0;
    virtual bool Set(const WORD ramp[3][256]) = 0;
};

// Null restores the SDL backend. The ramp saved before the first change is forgotten.
void SetGammaBackendForTesting(GammaBackend* backend);
// What the exit path runs: the saved ramp and the desktop's mode back when they were changed.
void RestoreDisplayForExit();
