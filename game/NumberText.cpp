/*
 * Maps each character of a text to a glyph cell by the rules of the drawing mode, and adds a
 * closing cell in mode 3.
 */
#include "game/NumberText.h"

namespace {

int CellOf(int mode, unsigned char c)
{
    switch (mode) {
    case 0:
        return c == '.' ? 15 : (c == '-' ? 11 : c - 48);
    case 1:
        return c == ' ' ? NUMBER_TEXT_EMPTY : c - 49;
    case 2:
        if (c == ' ')
            return NUMBER_TEXT_EMPTY;
        if (c == '.')
            return 15;
        if (c == '-')
            return 11;
        // '9' gives 9 and 'A' (65) gives 16, since 15 is the point.
        return c < 'A' ? c - 48 : c - 49;
    default:
        return c == '.' ? 15 : c - 48;
    }
}

} // namespace

int NumberTextCells(int mode, const char* text, int* cells, int capacity)
{
    if (!text || !text[0] || mode < 0 || mode > 3)
        return 0;
    int count = 0;
    auto put = [&](int cell) {
        // Cells beyond capacity are counted but not stored.
        if (count < capacity)
            cells[count] = cell;
        ++count;
    };
    for (const char* p = text; *p; ++p)
        put(CellOf(mode, (unsigned char)*p));
    if (mode == 3)
        put(44);
    return count;
}
