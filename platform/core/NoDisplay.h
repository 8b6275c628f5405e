// What a program without a display tells its user.
#pragma once
#include <string>

// "PROGRAM: cannot open a display: " and what is missing and what to do, from the display
// variables of the environment.
std::string NoDisplayLine(const char* program);

// The exit code of a program that ended for want of a display.
#define NO_DISPLAY_EXIT_CODE 3
