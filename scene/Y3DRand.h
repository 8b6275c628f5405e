// The engine's own random generator for effects and particles: a minimal-standard
// multiplicative generator that is never reseeded.
#pragma once
#include <cstdint>

struct Y3DRandState {
    uint32_t Multiplier;
    uint32_t Modulus;
    uint32_t State;
};

#define Y3DRAND_SEED 765983u

extern Y3DRandState g_Y3DRandState;

// One step; returns the new state.
uint32_t Y3DRandStep();
// One step: lo + state / modulus x (hi - lo).
float Y3DRandRange(float lo, float hi);
// v varied by p percent either way.
float Y3DRandVary(float v, float percent);
// A tick count n varied by p percent, truncated.
int Y3DRandVaryTicks(int n, float percent);
// Back to the state at program start (tests).
void Y3DRandReset();
