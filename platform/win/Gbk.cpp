#include <iconv.h>

#include <cstring>
#include <mutex>

#include "platform/win/WinInternal.h"

namespace {

std::mutex g_iconvLock;

// Converts one character with the descriptor; false when it has no form in the target.
bool ConvertOne(iconv_t cd, const char* in, size_t len, std::string& out)
{
    if (cd == (iconv_t)-1)
        return false;
    char buffer[16];
    char* src = const_cast<char*>(in);
    size_t srcLeft = len;
    char* dst = buffer;
    size_t dstLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1 || srcLeft != 0)
        return false;
    out.append(buffer, sizeof(buffer) - dstLeft);
    return true;
}

// Length of the UTF-8 sequence that starts with the byte; 0 for a byte that starts none.
size_t Utf8Length(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

namespace win {

std::string Utf8ToGbk(const char* text)
{
    std::string out;
    if (!text)
        return out;
    std::lock_guard<std::mutex> lock(g_iconvLock);
    static iconv_t cd = iconv_open("GBK", "UTF-8");
    size_t n = strlen(text);
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += (char)c;
            i++;
            continue;
        }
        size_t len = Utf8Length(c);
        bool whole = len > 0 && i + len <= n;
        for (size_t k = 1; whole && k < len; k++)
            whole = ((unsigned char)text[i + k] & 0xC0) == 0x80;
        if (!whole) {
            i++;
            continue;
        }
        ConvertOne(cd, text + i, len, out);
        i += len;
    }
    return out;
}

std::string GbkToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    std::lock_guard<std::mutex> lock(g_iconvLock);
    static iconv_t cd = iconv_open("UTF-8", "GBK");
    size_t n = strlen(text);
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += (char)c;
            i++;
            continue;
        }
        if (c >= 0x81 && i + 1 < n && ConvertOne(cd, text + i, 2, out)) {
            i += 2;
            continue;
        }
        out += '?';
        i++;
    }
    return out;
}

} // namespace win
