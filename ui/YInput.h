// The ring of window messages between the game's message pump and the window manager: a
// fixed array of MSG records, at most 511 held; a message put into a full ring is dropped.
#pragma once
#include "base/YObject.h"
#include "platform/win/Window.h"

#define YINPUT_RING_SIZE 512

class YInput : public YControl {
public:
    explicit YInput(const char* name = nullptr);
    ~YInput() override;

    bool Init();
    bool Release() override;
    void Put(const MSG* message);
    // The oldest message; with remove set it leaves the ring. False when the ring is empty.
    bool Get(MSG* out, bool remove);

    bool m_bInitialized;
    int m_nReadIndex;
    int m_nWriteIndex;
    MSG m_Ring[YINPUT_RING_SIZE];
};
