/*
 * Keeps an animated sprite at the mouse position: Update reads the position and advances the
 * frame, then Draw paints that frame to the back buffer, so Update has to run first.
 */
#include "render/Y3DCursor.h"

#include "platform/win/Input.h"
#include "render/Y3DDevice.h"

Y3DCursor::Y3DCursor() : m_hWnd(nullptr), m_nFrameCount(0), m_nFrame(-1)
{
    m_ptPos.x = m_ptPos.y = 0;
}

Y3DCursor::~Y3DCursor() = default;

bool Y3DCursor::Init(Y3DDevice* device, HWND window, int frameCount)
{
    if (!m_pDevice) m_pDevice = device;
    // An explicit window wins over the device's; with neither, m_hWnd is null and Update keeps
    // screen coordinates.
    m_hWnd = window ? window : device ? device->m_hWnd : nullptr;
    m_nFrameCount = frameCount;
    m_nFrame = -1;
    return true;
}

bool Y3DCursor::Update()
{
    POINT pt;
    if (GetCursorPos(&pt)) {
        if (m_hWnd) ScreenToClient(m_hWnd, &pt);
        m_ptPos = pt;
    }
    // A cursor without frames stays on frame 0.
    if (m_nFrame == -1 || m_nFrameCount <= 0)
        m_nFrame = 0;
    else
        m_nFrame = (m_nFrame + 1) % m_nFrameCount;
    return SelectFrame(m_nFrame);
}

bool Y3DCursor::Draw()
{
    return DrawAt(m_ptPos.x, m_ptPos.y);
}

bool Y3DCursor::SelectFrame(int frame)
{
    return SetCurrentItem(frame);
}

bool Y3DCursor::DrawAt(int x, int y)
{
    return DrawToBack(x, y);
}
