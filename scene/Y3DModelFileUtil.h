// Reading and writing helpers shared by the mesh, frame and model file forms.
#pragma once
#include <cstdint>

#include "base/YFile.h"
#include "render/YLinkedList.h"

namespace y3dfile {

// Exactly length bytes, or false.
bool ReadAll(YFile* file, void* buffer, uint64_t length);
bool WriteAll(YFile* file, const void* data, uint64_t length);
bool ReadInt(YFile* file, int32_t* out);
bool WriteInt(YFile* file, int32_t value);
// A NUL-terminated string written with its zero byte.
bool WriteString(YFile* file, const char* text);
// printf into one line.
bool WriteLineF(YFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Bytes between the read position and the end of the file.
uint64_t Remaining(YFile* file);
// count records of size bytes each fit in what is left of the file.
inline bool Fits(YFile* file, int64_t count, uint64_t size)
{
    return count >= 0 && (uint64_t)count * size <= Remaining(file);
}
// The next line, which must equal text exactly.
bool ExpectLine(YFile* file, const char* text);

// Deletes the records a list holds and empties it.
template <typename T>
void FreeRecords(YLinkedList& list)
{
    for (YLinkedListNode* n = list.First(); n && n != list.End(); n = n->m_pNext)
        delete (T*)n->m_pData;
    list.RemoveAll();
}

}  // namespace y3dfile
