// Debugger output and the command line.
#pragma once

// Writes the text to standard error, prefixed with "[debug] " (a line end is added when the
// text has none).
void OutputDebugString(const char* text);
#define OutputDebugStringA OutputDebugString

// The process's arguments joined as Windows hands them over: the program path first, each
// argument separated by one blank, arguments with blanks in double quotes.
const char* GetCommandLine();
#define GetCommandLineA GetCommandLine
// Replaces the command line (tests use it to stand for other arguments); null restores it.
void SetCommandLineForTesting(const char* commandLine);
