// Debugger output and the command line.
#pragma once

// Writes the text to standard error, prefixed with "[debug] " (a line end is added when the
// text has none). Where debug lines stay off the terminal (Release builds), the text goes to
// the debug log instead, when the program has given one.
void OutputDebugString(const char* text);
#define OutputDebugStringA OutputDebugString
// A line for the user: on standard error in every build, as it stands (a line end is added
// when the text has none), and in the debug log.
void OutputWarningString(const char* text);
// The program's log for debug lines: called with each line, one caller at a time; null stops
// it (no call is under way once this returns).
void SetDebugLog(void (*log)(const char* text));
// Whether debug lines reach standard error: off in Release builds, on in the others.
void SetDebugLinesOnTerminal(bool on);

// The process's arguments joined as Windows hands them over: the program path first, each
// argument separated by one blank, arguments with blanks in double quotes.
const char* GetCommandLine();
#define GetCommandLineA GetCommandLine
// Replaces the command line (tests use it to stand for other arguments); null restores it.
void SetCommandLineForTesting(const char* commandLine);
