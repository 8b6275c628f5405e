// The C runtime pieces of Windows the engine calls. Comparisons fold ASCII letters only and
// keep GBK double-byte characters (a lead byte of 0x81 or more and its trail byte) as they are.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>

int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
char* _strlwr(char* s);
char* _strupr(char* s);
#define stricmp _stricmp
#define strnicmp _strnicmp
#define strlwr _strlwr
#define strupr _strupr
#define lstrcmpi _stricmp
#define lstrcmpiA _stricmp

// Copies at most size - 1 characters and always terminates (size 0 writes nothing).
char* lstrcpyn(char* dst, const char* src, int size);
#define lstrcpynA lstrcpyn

// Bounded copy into an array: copies what fits and terminates.
template <size_t N>
inline char* SafeStrCopy(char (&dst)[N], const char* src)
{
    return lstrcpyn(dst, src ? src : "", (int)N);
}

// True when p points at the lead byte of a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char c)
{
    return c >= 0x81 && c != 0xFF;
}

#define _snprintf snprintf
#define _vsnprintf vsnprintf
