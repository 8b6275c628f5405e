// The world's queue of game messages: a ring of 256 records that overwrites its oldest record
// when full. Push, Pop and Peek are serialised by the queue's own lock.
#pragma once
#include <cstdint>

#include "platform/core/Sync.h"

struct GameMsgRecord {
    int32_t id;
    int32_t param1;
    int32_t param2;
    int32_t frame;  // the game's frame counter when posted
    int32_t reserved;
};
static_assert(sizeof(GameMsgRecord) == 20, "five 32-bit fields");

#define MSGQUEUE_SIZE 256

class CMsgQueue {
public:
    CMsgQueue();

    virtual bool Init();
    virtual bool Release();
    // Always true; a full ring loses its oldest record.
    virtual bool Push(const GameMsgRecord* record);
    // False on an empty ring, leaving out untouched.
    virtual bool Pop(GameMsgRecord* out);
    virtual bool Peek(GameMsgRecord* out);
    // The index-th record from the oldest, the ring left as it is; false past the newest.
    virtual bool PeekAt(int index, GameMsgRecord* out);
    virtual bool IsFull();
    virtual bool IsEmpty();
    virtual ~CMsgQueue();

    GameMsgRecord m_Records[MSGQUEUE_SIZE];
    int32_t m_nRead;
    int32_t m_nWrite;
    bool m_bFull;
    bool m_bEmpty;
    CRITICAL_SECTION m_Lock;

private:
    bool m_bLockReady;
};
