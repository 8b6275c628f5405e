// Not of Win32: a window that shows a picture stretched to its size.
#pragma once
#include "platform/core/WinTypes.h"

// The window shows a picture of width x height pixels stretched to shownWidth x shownHeight (the
// device says so at each frame). While the two differ, the window's pointer positions (mouse
// messages, GetCursorPos, SetCursorPos) are in the picture's pixels, so the pointer meets what
// the picture shows under it.
void SetWindowPictureScale(HWND hwnd, int width, int height, int shownWidth, int shownHeight);
