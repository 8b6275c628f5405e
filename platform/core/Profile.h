// The INI profile functions. Sections and keys are matched without ASCII case, lines that
// begin with ';' are comments, names and values are trimmed and one pair of enclosing quotes
// is removed from a value. Writing keeps every other line of the file as it was.
#pragma once
#include "platform/core/WinTypes.h"

// section null: the section names; key null: the keys of the section (each terminated, the
// list ended by a second terminator). Returns the characters copied, without the terminator;
// a value cut to the buffer returns size - 1 (size - 2 for a list).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD size, const char* fileName);
// The value's leading decimal integer (with sign); the default when the key is absent or holds
// no number.
UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* fileName);
// key null removes the section; value null removes the key.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

#define GetPrivateProfileStringA GetPrivateProfileString
#define GetPrivateProfileIntA GetPrivateProfileInt
#define WritePrivateProfileStringA WritePrivateProfileString
