// Windows paths on a Linux file system: the one place where '\' separators, a leading ".\"
// and case-insensitive names are turned into real paths. Paths handed back to the engine
// (module file name, current directory) use '\' as Windows would.
#pragma once
#include <cstdio>
#include <string>
#include "platform/core/WinTypes.h"

// The Linux path for a Windows-style path: '\' read as '/', a leading ".\" dropped, and each
// component resolved against the disk without regard to ASCII case. A component that exists in
// no case is kept as written (so a file can be created under it). GBK bytes stay bytes.
std::string MapPath(const char* path);

// Opens a file by a Windows-style path with a C stdio mode ("t" is accepted and ignored).
FILE* PlatformFopen(const char* path, const char* mode);

// A Linux path in the Windows form the engine composes with ('/' turned to '\').
std::string ToWindowsPath(const std::string& linuxPath);

// Writes the file's buffered data through to the disk (the stream stays open).
bool FlushFileToDisk(FILE* file);
// Writes the entries of the folder that holds the (real) path through to the disk, so that a
// file created or renamed there survives a power cut.
bool FlushFolderToDisk(const std::string& realPath);

BOOL CreateDirectory(const char* path, void* securityAttributes);
#define CreateDirectoryA CreateDirectory
BOOL DeleteFile(const char* path);
BOOL RemoveDirectory(const char* path);

#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
DWORD GetFileAttributes(const char* path);
// Whether files can be created, replaced and removed in the folder.
bool CanWriteFolder(const char* path);

// The running executable's path, with '\' separators; hModule is ignored.
DWORD GetModuleFileName(HMODULE hModule, char* buffer, DWORD size);
#define GetModuleFileNameA GetModuleFileName
// The process's current directory, with '\' separators and no trailing one.
DWORD GetCurrentDirectory(DWORD size, char* buffer);
#define GetCurrentDirectoryA GetCurrentDirectory
BOOL SetCurrentDirectory(const char* path);
