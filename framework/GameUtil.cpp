/*
 * Small stateless helpers for random values, paths, file checks and string resources. The path
 * functions share a backward-looking search that steps over GBK double-byte characters, because
 * the second byte of such a character can equal a backslash and would otherwise split a name in
 * the middle.
 */
#include "framework/GameUtil.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/Crt.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/win/Library.h"
#include "platform/win/Resource.h"

Y3DVector3 g_vAxisX(1.0f, 0.0f, 0.0f);
Y3DVector3 g_vAxisY(0.0f, 1.0f, 0.0f);
Y3DVector3 g_vAxisZ(0.0f, 0.0f, 1.0f);

// Dividing by RAND15_MAX lets the quotient reach 1, so max itself can come out.
float RandomFloat(float min, float max)
{
    return min + (float)rand15() / (float)RAND15_MAX * (max - min);
}

int RandomInt(int min, int max)
{
    if (max <= min)
        return min;
    // The span is taken in 64 bits because max - min + 1 can overflow an int. For 3 to 5 the range
    // is 3, and a draw of 7 gives 3 + 7 % 3 = 4.
    int64_t range = (int64_t)max - min + 1;
    return (int)(min + rand15() % range);
}

bool RandomPercent(int percent)
{
    // The remainder is 0 to 99, so 0 percent never passes and 100 always does.
    return rand15() % 100 < percent;
}

// The last byte of the path that is no part of a GBK double-byte character and is one of the
// given characters; null when there is none.
static const char* FindLastOf(const char* path, const char* chars)
{
    const char* found = nullptr;
    for (const char* p = path; *p; ++p) {
        if (IsGbkLeadByte((unsigned char)*p) && p[1])
            ++p;
        else if (strchr(chars, *p))
            found = p;
    }
    return found;
}

bool GetModuleDirectory(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    DWORD n = GetModuleFileName(nullptr, buffer, (DWORD)size);
    // A truncated path returns the full buffer size, so only n below size counts as complete.
    const char* slash = (n > 0 && n < (DWORD)size) ? FindLastOf(buffer, "\\") : nullptr;
    if (!slash) {
        buffer[0] = 0;
        return false;
    }
    buffer[slash - buffer + 1] = 0;
    return true;
}

void InsertFileSuffix(const char* path, const char* suffix, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    if (!path)
        path = "";
    if (!suffix)
        suffix = "";
    // The extension's dot is looked for in the file name only.
    const char* last = FindLastOf(path, "\\/.");
    // In "a.b/sky" the last match is the slash, so the suffix goes at the end.
    size_t dot = (last && *last == '.') ? (size_t)(last - path) : strlen(path);
    // Building the result apart from out is what lets path and out be the same buffer.
    std::string result(path, dot);
    result += suffix;
    result += path + dot;
    if (result.size() >= outSize) {
        out[0] = 0;
        return;
    }
    memcpy(out, result.c_str(), result.size() + 1);
}

bool FileExists(const char* path)
{
    if (!path || !*path)
        return false;
    DWORD attributes = GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FILE* f = PlatformFopen(path, "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

// The probe library stays loaded.
bool CheckDirectX81()
{
    return LoadLibrary("dpnhpast.dll") != nullptr;
}

void LoadStringResource(int id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    LoadString(GetModuleHandle(nullptr), (UINT)id, buffer, size);
}
