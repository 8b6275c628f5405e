// Sources of the amount of local video memory (inside the dialog platform only).
#pragma once
#include <cstdint>

// A decimal byte count, digits only; values past 64 bits saturate.
bool ParseVideoMemoryBytes(const char* text, uint64_t* bytes);
// The OpenGL renderer's dedicated video memory on the default X display.
bool QueryRendererVideoMemory(uint64_t* bytes);
