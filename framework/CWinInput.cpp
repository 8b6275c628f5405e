/*
 * Polls keyboard and mouse and turns their momentary state into key phases with times. Each Update
 * moves the keys and buttons one step and measures the mouse movement; GetState only returns what
 * the last Update stored. Init must run first, as it starts the timer that the times come from.
 */
#include "framework/CWinInput.h"

#include <cstring>

#include "framework/CGameTimer.h"
#include "platform/win/Input.h"

CWinInput::CWinInput()
    : m_bKeyboard(true), m_bMouse(true), m_bRecenter(true), m_nCenterX(0), m_nCenterY(0),
      m_nMouseDX(0), m_nMouseDY(0), m_pfnKeyState(GetAsyncKeyState),
      m_pfnGetCursorPos(GetCursorPos), m_pfnSetCursorPos(SetCursorPos)
{
    memset(m_Keys, 0, sizeof(m_Keys));
    memset(m_Buttons, 0, sizeof(m_Buttons));
}

CWinInput::~CWinInput()
{
}

bool CWinInput::Init()
{
    memset(m_Keys, 0, sizeof(m_Keys));
    memset(m_Buttons, 0, sizeof(m_Buttons));
    g_GameTimer.Start(TIMER_SLOT_INPUT);
    return true;
}

bool CWinInput::Release()
{
    return true;
}

// A key down at 1000 and 1016 ms and up at 1032 goes through pressed with 0, held with 16 and
// released with 32. The next update makes it up, with heldTime still 32; if it is down again
// instead, a new press begins.
void CWinInput::UpdateKey(KeyStatus* key, bool down, int32_t now)
{
    switch (key->state) {
    case KEYSTATE_UP:
    case KEYSTATE_RELEASED:
        if (down) {
            key->state = KEYSTATE_PRESSED;
            key->pressTime = now;
            key->heldTime = 0;
        } else {
            key->state = KEYSTATE_UP;
        }
        break;
    default:
        key->state = down ? KEYSTATE_HELD : KEYSTATE_RELEASED;
        key->heldTime = now - key->pressTime;
        break;
    }
}

bool CWinInput::Update()
{
    int32_t now = (int32_t)g_GameTimer.GetElapsedTime(TIMER_SLOT_INPUT, TIMER_UNIT_MS);
    if (m_bKeyboard) {
        // A key that went down and up again since the last update (the low bit) counts as
        // down once, so that a short press shows as pressed for one update.
        for (int vk = 0; vk < WININPUT_KEYS; ++vk)
            UpdateKey(&m_Keys[vk], (m_pfnKeyState(vk) & 0x8001) != 0, now);
    }
    if (m_bMouse) {
        static const int kButtons[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        // Buttons count as down only by the high bit, the state at this moment.
        for (int i = 0; i < 3; ++i)
            UpdateKey(&m_Buttons[i], (m_pfnKeyState(kButtons[i]) & 0x8000) != 0, now);
        UpdateKey(&m_Buttons[3], false, now);
        if (m_bRecenter) {
            POINT pt = {0, 0};
            if (m_pfnGetCursorPos(&pt)) {
                // With the centre at 400, 300 a cursor at 410, 295 gives 10 and -5. Moving it back
                // afterwards makes the next update measure only new movement.
                m_nMouseDX = pt.x - m_nCenterX;
                m_nMouseDY = pt.y - m_nCenterY;
            }
            m_pfnSetCursorPos(m_nCenterX, m_nCenterY);
        }
    }
    return true;
}

bool CWinInput::GetState(int device, int index, int out[2])
{
    if (device == WININPUT_KEYBOARD) {
        if (index < 0 || index >= WININPUT_KEYS)
            return false;
        out[0] = m_Keys[index].state;
        out[1] = m_Keys[index].heldTime;
        return true;
    }
    // Every device other than the keyboard is read as the mouse. Indexes 4 to 6 fill only out[0]
    // and leave out[1] as the caller set it.
    if (index >= 0 && index < WININPUT_BUTTONS) {
        out[0] = m_Buttons[index].state;
        out[1] = m_Buttons[index].heldTime;
    } else if (index == 4) {
        out[0] = m_nMouseDX;
    } else if (index == 5) {
        out[0] = m_nMouseDY;
    } else if (index == 6) {
        out[0] = 0;
    } else {
        return false;
    }
    return true;
}

void CWinInput::Reset(int device)
{
    if (device == WININPUT_KEYBOARD) {
        memset(m_Keys, 0, sizeof(m_Keys));
    } else {
        memset(m_Buttons, 0, sizeof(m_Buttons));
        m_nMouseDX = 0;
        m_nMouseDY = 0;
    }
}
