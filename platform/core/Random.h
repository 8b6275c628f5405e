// The project's random generator with the 15-bit range (0..RAND15_MAX) the game's formulas
// assume; the standard library's rand() reaches 2^31-1 here.
#pragma once
#include <cstdint>

#define RAND15_MAX 32767
void srand15(uint32_t seed);
int rand15();
