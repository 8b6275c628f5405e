// The script tokenizer on any text, driven across and within lines.
#include <cstdint>
#include <cstring>

#include "base/YFile.h"
#include "base/YScriptFile.h"

namespace {

// A read-only file over the fuzzer's bytes.
class MemoryFile : public YFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : m_data(data), m_size((LONG)size), m_pos(0) {}
    bool Read(void* buffer, DWORD length, DWORD* count) override
    {
        // Clamps the read to what is left: at position 8 of 10 bytes, a request for 4 gives 2. At
        // the end it succeeds with a count of 0.
        DWORD n = (DWORD)(m_size - m_pos) < length ? (DWORD)(m_size - m_pos) : length;
        if (n)
            memcpy(buffer, m_data + m_pos, n);
        m_pos += (LONG)n;
        if (count)
            *count = n;
        return true;
    }
    LONG GetPos() override { return m_pos; }
    bool Seek(LONG offset, int origin) override
    {
        LONG base = origin == 0 ? 0 : origin == 1 ? m_pos : m_size;
        // Keeps the position within 0 and m_size, so the remaining length that Read casts to
        // unsigned is never negative.
        m_pos = base + offset < 0 ? 0 : base + offset > m_size ? m_size : base + offset;
        return true;
    }

private:
    const uint8_t* m_data;
    LONG m_size;
    LONG m_pos;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    YScriptFile script;
    if (!script.Load(&file))
        return 0;
    for (int pass = 0; pass < 2; pass++) {
        for (unsigned i = 0; script.m_pCurrent < script.m_pEnd && i < 1000000; i++) {
            // Stays on the line for every third token, shifted between passes: i = 0, 3, 6 in pass
            // 0 and i = 2, 5, 8 in pass 1.
            bool cross = ((i * 7 + pass) % 3) != 0;
            if (i % 5 == 0)
                script.PeekNextToken(cross);
            // A failed read may leave the position where it was, so the rest of the line is
            // skipped; the limit on i ends the loop if that does not advance either.
            if (!script.GetNextToken(cross))
                script.SkipLine();
            else if (strlen(script.m_szToken) >= YSCRIPT_MAX_TOKEN)
                __builtin_trap();
        }
        script.Rewind();
        script.MatchToken("Speed", pass == 0);
        script.Rewind();
    }
    script.Close();
    return 0;
}
