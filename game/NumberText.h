// The cells of the glyph image that a text takes in each drawing mode.
#pragma once

#define NUMBER_TEXT_EMPTY -1  // a blank: nothing drawn, the pen still advances

// Modes: 0 digits, '.' and '-'; 1 upper-case letters and blanks; 2 digits, letters, '.', '-'
// and blanks; 3 digits and '.' followed by a percent sign. Writes at most capacity cells and
// returns how many the text takes; 0 for a null or empty text or another mode.
int NumberTextCells(int mode, const char* text, int* cells, int capacity);
