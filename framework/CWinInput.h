// Polled keyboard and mouse: the state of every virtual key and of the mouse buttons with
// press and release edges and held times, and the mouse movement measured from a centre.
#pragma once
#include <cstdint>

#include "platform/core/WinTypes.h"

enum KeyState {
    KEYSTATE_UP = 0,
    KEYSTATE_HELD = 1,
    KEYSTATE_RELEASED = 2,
    KEYSTATE_PRESSED = 3,
};

struct KeyStatus {
    int32_t state;      // KeyState
    int32_t pressTime;  // ms
    int32_t heldTime;   // ms
};

#define WININPUT_KEYBOARD 1
#define WININPUT_KEYS 256
#define WININPUT_BUTTONS 4

class CWinInput {
public:
    CWinInput();

    virtual bool Init();
    virtual bool Release();
    virtual bool Update();
    // Device 1: {state, held time} of virtual key index 0..255. Any other device is the
    // mouse: 0..3 a button's {state, held time}, 4 dx, 5 dy, 6 zero. False for another index.
    virtual bool GetState(int device, int index, int out[2]);
    virtual void Reset(int device);
    virtual ~CWinInput();

    // The table of edges: a press shows as pressed for one update, a release as released.
    static void UpdateKey(KeyStatus* key, bool down, int32_t now);

    bool m_bKeyboard;
    bool m_bMouse;
    bool m_bRecenter;
    int32_t m_nCenterX;
    int32_t m_nCenterY;
    int32_t m_nMouseDX;
    int32_t m_nMouseDY;
    KeyStatus m_Keys[WININPUT_KEYS];
    KeyStatus m_Buttons[WININPUT_BUTTONS];

    // Where the states and the cursor are read; the platform's calls unless a test sets others.
    SHORT (*m_pfnKeyState)(int virtualKey);
    BOOL (*m_pfnGetCursorPos)(POINT* point);
    BOOL (*m_pfnSetCursorPos)(int x, int y);
};
