// Not of Win32: the program's connection to the display, and windows the display no longer has.
#pragma once
#include "platform/core/WinTypes.h"

// True once the connection to the display is lost (the X server went away). From then on
// nothing is asked of the display and each shown window hears one WM_CLOSE.
bool DisplayConnectionLost();
// Nothing can be shown in the window any more: the display is lost or another client destroyed
// the window. It hears one WM_CLOSE; hiding and destroying it ask nothing of the display.
bool WindowOutOfReach(HWND hwnd);
