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

// Code point of a whole UTF-8 sequence of len bytes.
unsigned CodePoint(const unsigned char* s, size_t len)
{
    static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned cp = s[0] & kLeadMask[len];
    for (size_t k = 1; k < len; k++)
        cp = (cp << 6) | (s[k] & 0x3F);
    return cp;
}

// The plain letters of a Latin letter with a mark (U+00C0 to U+017F); empty when it has none.
std::string BaseLetters(unsigned cp)
{
    // '*' marks the two-letter forms, '-' a letter without a plain one.
    static const char kLatin1[] =
        "AAAAAA*CEEEEIIIIDNOOOOO-OUUUUY-*aaaaaa*ceeeeiiiidnooooo-ouuuuy-y";
    static const char kExtendedA[] =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKk-LlLlLl"
        "LlLlNnNnNnn--OoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static const struct {
        unsigned cp;
        const char* letters;
    } kTwo[] = {{0xC6, "AE"}, {0xDF, "ss"}, {0xE6, "ae"},  {0x132, "IJ"},
                {0x133, "ij"}, {0x152, "OE"}, {0x153, "oe"}};
    for (const auto& t : kTwo)
        if (t.cp == cp)
            return t.letters;
    char c = '-';
    if (cp >= 0xC0 && cp < 0x100)
        c = kLatin1[cp - 0xC0];
    else if (cp >= 0x100 && cp < 0x180)
        c = kExtendedA[cp - 0x100];
    return c == '-' ? std::string() : std::string(1, c);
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
        if (!ConvertOne(cd, text + i, len, out))
            out += BaseLetters(CodePoint((const unsigned char*)text + i, len));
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
