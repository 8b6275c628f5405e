/*
 * Every draw steps one shared global state, so the order of calls across all users decides which
 * values each of them gets.
 */
#include "scene/Y3DRand.h"

Y3DRandState g_Y3DRandState = {16807u, 2147483647u, Y3DRAND_SEED};

uint32_t Y3DRandStep()
{
    // The product can pass 32 bits, so it is formed in 64 before the remainder.
    g_Y3DRandState.State = (uint32_t)(((uint64_t)g_Y3DRandState.State *
                                       g_Y3DRandState.Multiplier) % g_Y3DRandState.Modulus);
    return g_Y3DRandState.State;
}

float Y3DRandRange(float lo, float hi)
{
    float t = (float)Y3DRandStep() / (float)g_Y3DRandState.Modulus;
    return lo + t * (hi - lo);
}

float Y3DRandVary(float v, float percent)
{
    float d = v * percent * 0.01f;
    return Y3DRandRange(v - d, v + d);
}

int Y3DRandVaryTicks(int n, float percent)
{
    float d = percent * 0.01f;
    return (int)(Y3DRandRange(1.0f - d, 1.0f + d) * (float)n);
}

void Y3DRandReset()
{
    g_Y3DRandState.State = Y3DRAND_SEED;
}
