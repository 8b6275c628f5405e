// The device's optional software cursor: a sprite whose items are the frames of the cursor
// image, with a position and the current frame.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y2DSprite.h"

class Y3DDevice;

class Y3DCursor : public Y2DSprite {
public:
    Y3DCursor();
    ~Y3DCursor() override;

    // The image is loaded with the sprite's own Init; this sets the window the position is
    // made relative to (the device's window when null) and the number of frames.
    using Y2DSprite::Init;
    bool Init(Y3DDevice* device, HWND window, int frameCount);
    // The position from GetCursorPos made relative to the window's client area, then the next
    // frame ((frame + 1) mod frame count, 0 from -1) selected.
    bool Update();
    // The current frame at the cursor position, on the back buffer.
    bool Draw();

    virtual bool SelectFrame(int frame);
    virtual bool DrawAt(int x, int y);

    HWND m_hWnd;
    POINT m_ptPos;
    int m_nFrameCount;
    int m_nFrame;
};
