/*
 * Turns the byte counts of YFile into plain success or failure: ReadAll and WriteAll succeed only
 * if the whole length moved, and the integer and string helpers go through them, while the line
 * helpers use the text calls of YFile. The file position is shared state, and Remaining puts it
 * back after measuring.
 */
#include "scene/Y3DModelFileUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace y3dfile {

bool ReadAll(YFile* file, void* buffer, uint64_t length)
{
    if (length == 0) return true;
    // The cast to DWORD would cut a longer length: 0x100000001 would ask for one byte.
    if (length > 0xFFFFFFFFu) return false;
    DWORD got = 0;
    return file->Read(buffer, (DWORD)length, &got) && got == length;
}

bool WriteAll(YFile* file, const void* data, uint64_t length)
{
    if (length == 0) return true;
    if (length > 0xFFFFFFFFu) return false;
    DWORD put = 0;
    return file->Write(data, (DWORD)length, &put) && put == length;
}

bool ReadInt(YFile* file, int32_t* out)
{
    return ReadAll(file, out, sizeof *out);
}

bool WriteInt(YFile* file, int32_t value)
{
    return WriteAll(file, &value, sizeof value);
}

bool WriteString(YFile* file, const char* text)
{
    return WriteAll(file, text, strlen(text) + 1);
}

bool WriteLineF(YFile* file, const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return file->WriteLine(line);
}

uint64_t Remaining(YFile* file)
{
    LONG pos = file->GetPos();
    // A failure counts as nothing left, so Fits then refuses a request for one or more bytes.
    if (pos < 0 || !file->Seek(0, 2)) return 0;
    LONG end = file->GetPos();
    file->Seek(pos, 0);
    return end > pos ? (uint64_t)(end - pos) : 0;
}

bool ExpectLine(YFile* file, const char* text)
{
    char line[2048];
    return file->ReadLine(line, sizeof line, nullptr) && strcmp(line, text) == 0;
}

}  // namespace y3dfile
