// Processes over posix_spawn and waitpid. The process handle (and the thread handle, which
// stands for the same process) is signalled when the child ends; WaitForSingleObject and
// CloseHandle of the platform core apply to both.
#pragma once
#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"

struct STARTUPINFO {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFO STARTUPINFOA;
typedef STARTUPINFO* LPSTARTUPINFO;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000

// applicationName: the program (a Windows path; "X.exe" runs X when only that exists); when
// null, the first word of the command line. commandLine: the child's arguments, split as the
// Windows C runtime does, the program's name first; null gives the program's name alone.
// environment: null inherits, else a block of "NAME=value" strings ending in an empty one.
// currentDirectory: null keeps the parent's. Without handle inheritance the child gets only
// standard input, output and error. False when the program cannot be started.
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, void* processAttributes,
                   void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCSTR currentDirectory, STARTUPINFO* startupInfo,
                   PROCESS_INFORMATION* processInformation);
#define CreateProcessA CreateProcess
// STILL_ACTIVE while the child runs; then its exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
