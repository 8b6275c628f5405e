// Not of Win32: the program's connection to the display, and windows the display no longer has.
#pragma once
#include "platform/core/WinTypes.h"

// True once the connection to the display is lost (the X server went away). From then on
// nothing is asked of the display and each shown window hears one WM_CLOSE.
bool DisplayConnectionLost();
// Nothing can be shown in the window any more: the display is lost or another client destroyed
// the window. It hears one WM_CLOSE; hiding and destroying it ask nothing of the display.
bool WindowOutOfReach(HWND hwnd);
// Reads what the display has sent so far for whether another client destroyed the window;
// false when it is out of reach. Called before drawing into the window: a drawing library that meets
// a window gone may take a failed size query for a size.
bool WindowStillOnDisplay(HWND hwnd);
