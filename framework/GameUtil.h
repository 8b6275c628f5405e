// Helpers shared by the framework and the game: the axis vectors, random numbers, the
// program's folder, file names, the DirectX 8.1 probe and string resources.
#pragma once
#include <cstddef>

#include "render/Y3DMath.h"

// (1, 0, 0), (0, 1, 0) and (0, 0, 1); the game's up vector is g_vAxisY.
extern Y3DVector3 g_vAxisX;
extern Y3DVector3 g_vAxisY;
extern Y3DVector3 g_vAxisZ;

// Random numbers from the project's 15-bit generator (seeded once at start-up with srand15).
// A value from min to max, both ends included.
float RandomFloat(float min, float max);
// An integer from min to max; min when max <= min.
int RandomInt(int min, int max);
// True with a chance of percent in 100.
bool RandomPercent(int percent);

// The folder of the program with its trailing backslash; false (and an empty buffer) when the
// path holds no backslash or does not fit.
bool GetModuleDirectory(char* buffer, int size);

// The suffix inserted before the extension of the path's file name ("sky.bmp" and "00" give
// "sky00.bmp"), or appended when the name has none; a result that does not fit in outSize
// bytes leaves out empty. path and out may be the same buffer.
void InsertFileSuffix(const char* path, const char* suffix, char* out, size_t outSize);
template <size_t N>
void InsertFileSuffix(const char* path, const char* suffix, char (&out)[N])
{
    InsertFileSuffix(path, suffix, out, N);
}

// True when the path names a file that can be opened for reading.
bool FileExists(const char* path);

// True when the libraries that DirectX 8.1 stands for can be loaded.
bool CheckDirectX81();

// A string resource of the program into the buffer of size bytes.
void LoadStringResource(int id, char* buffer, int size);
