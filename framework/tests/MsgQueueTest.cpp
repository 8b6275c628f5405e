#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/CMsgQueue.h"

static GameMsgRecord Msg(int id, int frame = 0)
{
    return GameMsgRecord{id, id * 10, -id, frame, 0};
}

TEST(CMsgQueue, KeepsOrderAndOverwritesTheOldestWhenFull)
{
    CMsgQueue q;
    ASSERT_TRUE(q.Init());
    EXPECT_TRUE(q.IsEmpty());
    GameMsgRecord out = Msg(-7);
    EXPECT_FALSE(q.Pop(&out));
    EXPECT_FALSE(q.Peek(&out));
    EXPECT_FALSE(q.PeekAt(0, &out));
    EXPECT_EQ(out.id, -7) << "an empty queue leaves the record alone";

    for (int i = 1; i <= 256; ++i) {
        EXPECT_FALSE(q.IsFull()) << i;
        GameMsgRecord m = Msg(i);
        ASSERT_TRUE(q.Push(&m));
    }
    EXPECT_TRUE(q.IsFull());
    GameMsgRecord extra = Msg(257);
    EXPECT_TRUE(q.Push(&extra));
    EXPECT_TRUE(q.IsFull());

    ASSERT_TRUE(q.Peek(&out));
    EXPECT_EQ(out.id, 2);
    // Every record of the full, wrapped ring in order from the oldest, none past it.
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(q.PeekAt(i, &out)) << i;
        EXPECT_EQ(out.id, i + 2);
    }
    EXPECT_FALSE(q.PeekAt(256, &out));
    EXPECT_FALSE(q.PeekAt(-1, &out));
    EXPECT_TRUE(q.IsFull()) << "peeking takes nothing";
    for (int i = 2; i <= 257; ++i) {
        ASSERT_TRUE(q.Pop(&out)) << i;
        EXPECT_EQ(out.id, i);
        EXPECT_EQ(out.param1, i * 10);
        EXPECT_EQ(out.param2, -i);
        EXPECT_FALSE(q.IsFull());
    }
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(q.Pop(&out));

    // Wrapped indexes keep working.
    for (int i = 0; i < 300; ++i) {
        GameMsgRecord m = Msg(i);
        q.Push(&m);
        ASSERT_TRUE(q.PeekAt(0, &out));
        EXPECT_EQ(out.id, i);
        EXPECT_FALSE(q.PeekAt(1, &out));
        ASSERT_TRUE(q.Pop(&out));
        EXPECT_EQ(out.id, i);
    }
    EXPECT_TRUE(q.Release());
}

// Posters on other threads stamp their own frame numbers; the reader sees each message at most
// once, whole and in its poster's order.
TEST(CMsgQueue, PushAndPopAcrossThreads)
{
    CMsgQueue q;
    ASSERT_TRUE(q.Init());
    const int kThreads = 4;
    const int kEach = 20000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                GameMsgRecord m{t, i, 0, i + 1, 0};
                // Wait while the ring is full, so that hardly anything is overwritten.
                while (q.IsFull())
                    std::this_thread::yield();
                q.Push(&m);
                if ((i & 127) == 0)
                    std::this_thread::yield();
            }
            --running;
        });
    }
    std::vector<int> next(kThreads, 0);
    int received = 0;
    int overwritten = 0;
    GameMsgRecord out;
    while (running > 0 || !q.IsEmpty()) {
        if (!q.Pop(&out))
            continue;
        ASSERT_GE(out.id, 0);
        ASSERT_LT(out.id, kThreads);
        ASSERT_EQ(out.frame, out.param1 + 1);
        ASSERT_GE(out.param1, next[(size_t)out.id]) << "a poster's messages stay in order";
        overwritten += out.param1 - next[(size_t)out.id];
        next[(size_t)out.id] = out.param1 + 1;
        ++received;
    }
    for (auto& p : posters)
        p.join();
    // Several posters can pass the full test at once, so some messages may be overwritten;
    // none is torn, duplicated or reordered.
    EXPECT_EQ(received + overwritten, kThreads * kEach);
    EXPECT_GT(received, 0);
    q.Release();
}
