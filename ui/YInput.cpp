/*
 * Queues messages by value in a circular array, with Put moving the write index and Get the read
 * index. Equal indexes mean empty, so Put keeps one slot free.
 */
#include "ui/YInput.h"

#include <cstring>

YInput::YInput(const char* name)
    : YControl(name), m_bInitialized(false), m_nReadIndex(0), m_nWriteIndex(0)
{
    SetClassName("YInput");
    memset(m_Ring, 0, sizeof m_Ring);
}

YInput::~YInput()
{
    if (m_bInitialized)
        YInput::Release();
}

bool YInput::Init()
{
    m_nReadIndex = 0;
    m_nWriteIndex = 0;
    m_bInitialized = true;
    return true;
}

bool YInput::Release()
{
    m_bInitialized = false;
    return true;
}

void YInput::Put(const MSG* message)
{
    if (!message)
        return;
    // With the write index at 511 and the read index at 0, next wraps to 0 and the message is
    // dropped.
    int next = (m_nWriteIndex + 1) % YINPUT_RING_SIZE;
    if (next == m_nReadIndex)
        return;
    m_Ring[m_nWriteIndex] = *message;
    m_nWriteIndex = next;
}

bool YInput::Get(MSG* out, bool remove)
{
    if (m_nReadIndex == m_nWriteIndex)
        return false;
    if (out)
        *out = m_Ring[m_nReadIndex];
    if (remove)
        m_nReadIndex = (m_nReadIndex + 1) % YINPUT_RING_SIZE;
    return true;
}
