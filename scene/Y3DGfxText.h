// Line helpers shared by the readers and writers of the effect file's blocks.
#pragma once
#include <cstdarg>
#include <cstdio>

#include "base/YFile.h"

#define Y3DGFX_LINE 2048

struct Y3DGfxLine {
    char m_szText[Y3DGFX_LINE];
};

// Reads the next line; at the end of the file the line is empty and false is returned.
bool Y3DGfxReadLine(YFile* file, Y3DGfxLine* line);
// Reads the next line and matches it with fmt; the line is consumed whether it matches or not.
// True when every conversion of fmt was filled.
bool Y3DGfxScan(YFile* file, int conversions, const char* fmt, ...)
        __attribute__((format(scanf, 3, 4)));
bool Y3DGfxWrite(YFile* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The file was opened as a binary one: the effect blocks read and write nothing then.
inline bool Y3DGfxIsBinary(YFile* file)
{
    return file && (file->m_dwOpenFlags & YFILE_BINARY);
}
