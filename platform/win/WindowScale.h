// Not of Win32: a window that shows a picture stretched to its size.
#pragma once
#include "platform/core/WinTypes.h"

// The window shows a picture of width x height pixels in a window of shownWidth x shownHeight
// (the device says so when it is made or reset and at each frame; zero sizes: none shown),
// scaled to PictureRectInWindow. While a picture is shown, the window's client rectangle is the
// picture's; while the two sizes differ, the window's pointer positions (mouse messages,
// GetCursorPos, SetCursorPos) are in the picture's pixels, so the pointer meets what the
// picture shows under it.
void SetWindowPictureScale(HWND hwnd, int width, int height, int shownWidth, int shownHeight);

// The largest rectangle of the picture's shape that fits the window, centred in it.
RECT PictureRectInWindow(int width, int height, int windowWidth, int windowHeight);
