// What a program without a display tells its user.
#pragma once
#include <string>

// "PROGRAM: cannot open a display: " and what is missing and what to do, from the display
// variables of the environment. backendVariable, when given, names the variable that holds the
// program's display toolkit to one kind of display (GDK_BACKEND): when it is set, it is what
// the line names.
std::string NoDisplayLine(const char* program, const char* backendVariable = nullptr);

// What a program that opened a display says when the setup program it ran could not: the
// display it opened and what may keep the setup program from it. Without a display variable
// (a display of the program's own kind) it is NoDisplayLine.
std::string SetupNoDisplayLine(const char* program, const char* setupProgram);

// The exit code of a program that ended for want of a display.
#define NO_DISPLAY_EXIT_CODE 3
