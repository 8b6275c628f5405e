/*
 * Keeps game messages in a fixed ring, where m_nRead is the oldest record and m_nWrite the slot
 * for the next one. The two indices are equal both when the ring is empty and when it is full, so
 * m_bEmpty and m_bFull tell these states apart and must change together with the indices. Init has
 * to come before use by several threads, since it creates the lock the other methods take.
 */
#include "framework/CMsgQueue.h"

#include <cstring>

namespace {

class QueueLock {
public:
    // Before Init and after Release the pointer is null and nothing is locked.
    QueueLock(CRITICAL_SECTION* cs, bool ready) : m_pCs(ready ? cs : nullptr)
    {
        if (m_pCs)
            EnterCriticalSection(m_pCs);
    }
    ~QueueLock()
    {
        if (m_pCs)
            LeaveCriticalSection(m_pCs);
    }
    // A copy would leave the critical section a second time.
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    CRITICAL_SECTION* m_pCs;
};

} // namespace

CMsgQueue::CMsgQueue()
    : m_nRead(0), m_nWrite(0), m_bFull(false), m_bEmpty(true), m_bLockReady(false)
{
    memset(m_Records, 0, sizeof(m_Records));
}

CMsgQueue::~CMsgQueue()
{
}

bool CMsgQueue::Init()
{
    // A repeated Init keeps the existing lock and just empties the ring.
    if (!m_bLockReady) {
        InitializeCriticalSection(&m_Lock);
        m_bLockReady = true;
    }
    QueueLock lock(&m_Lock, m_bLockReady);
    memset(m_Records, 0, sizeof(m_Records));
    m_nRead = 0;
    m_nWrite = 0;
    m_bFull = false;
    m_bEmpty = true;
    return true;
}

bool CMsgQueue::Release()
{
    if (m_bLockReady) {
        // No other thread may be using the queue at this point.
        DeleteCriticalSection(&m_Lock);
        m_bLockReady = false;
    }
    m_bEmpty = true;
    return true;
}

bool CMsgQueue::Push(const GameMsgRecord* record)
{
    if (!record)
        return true;
    QueueLock lock(&m_Lock, m_bLockReady);
    if (m_bFull) {
        // When full, the write slot is also the oldest record. With both indices at 5, the new
        // record replaces slot 5 and both move to 6, now the oldest.
        m_Records[m_nRead] = *record;
        m_nRead = (m_nRead + 1) % MSGQUEUE_SIZE;
        m_nWrite = (m_nWrite + 1) % MSGQUEUE_SIZE;
    } else {
        m_Records[m_nWrite] = *record;
        m_nWrite = (m_nWrite + 1) % MSGQUEUE_SIZE;
        if (m_nWrite == m_nRead)
            m_bFull = true;
    }
    m_bEmpty = false;
    return true;
}

// Emptiness is tested under the lock, so a Push on another thread is never half seen.
bool CMsgQueue::Pop(GameMsgRecord* out)
{
    QueueLock lock(&m_Lock, m_bLockReady);
    if (m_bEmpty)
        return false;
    // A null out simply drops the oldest record.
    if (out)
        *out = m_Records[m_nRead];
    m_nRead = (m_nRead + 1) % MSGQUEUE_SIZE;
    if (m_nRead == m_nWrite)
        m_bEmpty = true;
    m_bFull = false;
    return true;
}

bool CMsgQueue::Peek(GameMsgRecord* out)
{
    QueueLock lock(&m_Lock, m_bLockReady);
    if (m_bEmpty)
        return false;
    if (out)
        *out = m_Records[m_nRead];
    return true;
}

bool CMsgQueue::PeekAt(int index, GameMsgRecord* out)
{
    QueueLock lock(&m_Lock, m_bLockReady);
    // With read 250 and write 3 the count is (3 - 250 + 256) % 256 = 9, and index 6 wraps to slot
    // 0.
    int count = m_bEmpty  ? 0
                : m_bFull ? MSGQUEUE_SIZE
                          : (m_nWrite - m_nRead + MSGQUEUE_SIZE) % MSGQUEUE_SIZE;
    if (index < 0 || index >= count)
        return false;
    if (out)
        *out = m_Records[(m_nRead + index) % MSGQUEUE_SIZE];
    return true;
}

bool CMsgQueue::IsFull()
{
    QueueLock lock(&m_Lock, m_bLockReady);
    return m_bFull;
}

bool CMsgQueue::IsEmpty()
{
    // The answer can be outdated once the lock is released; a consumer should rely on the result
    // of Pop.
    QueueLock lock(&m_Lock, m_bLockReady);
    return m_bEmpty;
}
