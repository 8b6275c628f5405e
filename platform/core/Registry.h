// A stand-in for the registry: values kept in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config, subfolder "skyrampart", file "registry.ini"), one
// section per key path such as [HKEY_CURRENT_USER\Software\Maker\Product], one line per value
// ("name=text"; "@" is the key's unnamed value). Values are strings.
#pragma once
#include <string>

#include "platform/core/WinTypes.h"

typedef DWORD REGSAM;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif

#define KEY_QUERY_VALUE 0x0001
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define REG_SZ 1

// A key exists when its section does, or the section of a key below it.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
// Reads a string value: the type is REG_SZ, dataSize receives its length with the terminator;
// a buffer too small gives ERROR_MORE_DATA, data null only asks for the size.
LONG RegQueryValueEx(
        HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegCloseKey(HKEY key);
#define RegOpenKeyExA RegOpenKeyEx
#define RegQueryValueExA RegQueryValueEx

// The INI file that holds the values; empty when no configuration folder is known.
std::string RegistryFilePath();
