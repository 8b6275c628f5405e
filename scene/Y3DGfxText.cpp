/*
 * Moves the effect blocks' text one line at a time through a fixed buffer, with the scanner built
 * on the plain line reader.
 */
#include "scene/Y3DGfxText.h"

bool Y3DGfxReadLine(YFile* file, Y3DGfxLine* line)
{
    line->m_szText[0] = 0;
    if (!file || !file->ReadLine(line->m_szText, Y3DGFX_LINE, nullptr)) {
        line->m_szText[0] = 0;
        return false;
    }
    return true;
}

bool Y3DGfxScan(YFile* file, int conversions, const char* fmt, ...)
{
    Y3DGfxLine line;
    if (!Y3DGfxReadLine(file, &line))
        return false;
    va_list args;
    va_start(args, fmt);
    int n = vsscanf(line.m_szText, fmt, args);
    va_end(args);
    return n == conversions;
}

bool Y3DGfxWrite(YFile* file, const char* fmt, ...)
{
    char text[Y3DGFX_LINE];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 2047 characters and the closing zero.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return file && file->WriteLine(text);
}
