#include "platform/core/Random.h"

#include <atomic>

// A linear congruential generator; the high bits of each step give the 15-bit value.
static std::atomic<uint32_t> g_state{1};

void srand15(uint32_t seed)
{
    g_state.store(seed, std::memory_order_relaxed);
}

int rand15()
{
    uint32_t s = g_state.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_state.store(s, std::memory_order_relaxed);
    return (int)((s >> 16) & 0x7FFF);
}
