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
// Tests: the display modes EnumDisplaySettings lists in place of SDL's (null: SDL's again). A
// mode whose dmDisplayFlags is 1 is listed but refused by ChangeDisplaySettings; with
// failChanges every change (and the return to the desktop) fails.
struct DEVMODE;
void SetDisplayModesForTesting(const DEVMODE* modes, int count, bool failChanges = false);
// What the exit path runs: the saved ramp and the desktop's mode back when they were changed.
void RestoreDisplayForExit();
