// The device's optional software cursor: a position, a frame count and the current frame of
// a cursor image. The image itself is drawn by a sprite through SelectFrame and DrawAt.
#pragma once
#include "platform/core/WinTypes.h"

class Y3DDevice;

class Y3DCursor {
public:
    Y3DCursor();
    virtual ~Y3DCursor();

    bool Init(Y3DDevice* device, HWND window, int frameCount);
    // The position from GetCursorPos made relative to the window's client area, then the next
    // frame ((frame + 1) mod frame count, 0 from -1) selected.
    bool Update();
    // The current frame at the cursor position, on the back buffer.
    bool Draw();

    virtual bool SelectFrame(int frame);
    virtual bool DrawAt(int x, int y);

    Y3DDevice* m_pDevice;
    HWND m_hWnd;
    POINT m_ptPos;
    int m_nFrameCount;
    int m_nFrame;
};
