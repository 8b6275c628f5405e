/*
 * Compares, changes case and copies byte strings in which ASCII and GBK characters mix. A GBK
 * trail byte may have the value of an ASCII letter, so the comparing and case loops take both
 * bytes in one step. Folding the 0x41 of 0x81 0x41 as a letter would turn the pair into another
 * character.
 */
#include "platform/core/Crt.h"

static inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c;
}

int _strnicmp(const char* a, const char* b, size_t n)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    size_t i = 0;
    while (i < n) {
        unsigned char c1 = p[i], c2 = q[i];
        // A pair cut by n or by the terminator is not taken as two bytes, so i never steps over
        // either.
        if (IsGbkLeadByte(c1) && c1 == c2 && p[i + 1] && i + 1 < n) {
            // A double-byte character: the trail byte is compared as it stands.
            if (p[i + 1] != q[i + 1])
                return (int)p[i + 1] - (int)q[i + 1];
            i += 2;
            continue;
        }
        c1 = FoldAscii(c1);
        c2 = FoldAscii(c2);
        if (c1 != c2)
            return (int)c1 - (int)c2;
        if (c1 == 0)
            return 0;
        i++;
    }
    return 0;
}

int _stricmp(const char* a, const char* b)
{
    // The largest size_t sets no limit in practice; a difference or the terminator ends the loop.
    return _strnicmp(a, b, (size_t)-1);
}

static char* MapCase(char* s, bool lower)
{
    unsigned char* p = (unsigned char*)s;
    while (*p) {
        if (IsGbkLeadByte(*p) && p[1]) {
            p += 2;
            continue;
        }
        if (lower && *p >= 'A' && *p <= 'Z')
            *p = (unsigned char)(*p + 32);
        else if (!lower && *p >= 'a' && *p <= 'z')
            *p = (unsigned char)(*p - 32);
        p++;
    }
    return s;
}

char* _strlwr(char* s)
{
    return MapCase(s, true);
}

char* _strupr(char* s)
{
    return MapCase(s, false);
}

char* lstrcpyn(char* dst, const char* src, int size)
{
    if (!dst || size <= 0)
        return dst;
    // A null src leaves i at 0 and dst empty.
    int i = 0;
    if (src)
        for (; i < size - 1 && src[i]; i++)
            dst[i] = src[i];
    dst[i] = 0;
    return dst;
}
