/*
 * Turns GBK bytes into Unicode code points and, from those, into UTF-8. DecodeGbk walks the input
 * once: bytes below 0x80 pass through, and a lead byte with a valid trail byte goes to iconv
 * through DecodePair. A pair that iconv can't map gives one replacement for two bytes, while a
 * stray byte gives one for itself alone. GbkToUtf8 runs the same walk, then encodes the code
 * points one by one.
 */
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/gdi/GdiFont.h"

namespace gdi {
namespace {

constexpr uint32_t kReplacement = '?';

bool IsLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool IsTrail(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// One double-byte character through iconv; 0 when GBK maps it to nothing.
uint32_t DecodePair(unsigned char lead, unsigned char trail)
{
    // Callers hold the GDI lock, so one descriptor serves every thread.
    static iconv_t cd = iconv_open("UTF-32LE", "GBK");
    // A failed open is remembered in the static, so each later pair also yields 0 and ends up as
    // the replacement.
    if (cd == (iconv_t)-1)
        return 0;
    char in[2] = {(char)lead, (char)trail};
    unsigned char out[8];
    char* ip = in;
    char* op = (char*)out;
    size_t inLeft = 2, outLeft = sizeof(out);
    // Puts the shared descriptor back in its initial state, so an earlier failed pair can't affect
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Success needs both bytes consumed and exactly one UTF-32 unit written: D6 D0 gives 2D 4E 00
    // 00, which the shifts below join into 0x4E2D.
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == (size_t)-1 || inLeft != 0 ||
        sizeof(out) - outLeft != 4)
        return 0;
    return (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 |
           (uint32_t)out[3] << 24;
}

// The lead byte carries the top bits and each following byte six more: 0x4E2D becomes E4 B8 AD.
void AppendUtf8(uint32_t cp, std::string* s)
{
    if (cp < 0x80) {
        s->push_back((char)cp);
    } else if (cp < 0x800) {
        s->push_back((char)(0xC0 | cp >> 6));
        s->push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s->push_back((char)(0xE0 | cp >> 12));
        s->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        s->push_back((char)(0x80 | (cp & 0x3F)));
    } else {
        s->push_back((char)(0xF0 | cp >> 18));
        s->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
        s->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        s->push_back((char)(0x80 | (cp & 0x3F)));
    }
}

} // namespace

void DecodeGbk(const char* text, size_t count, std::vector<uint32_t>* out,
               std::vector<uint8_t>* lengths)
{
    out->clear();
    if (lengths)
        lengths->clear();
    const unsigned char* p = (const unsigned char*)text;
    size_t i = 0;
    while (i < count) {
        unsigned char c = p[i];
        uint32_t cp;
        uint8_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c == 0x80) {
            cp = 0x20AC; // the euro sign of code page 936
        } else if (IsLead(c) && i + 1 < count && IsTrail(p[i + 1])) {
            cp = DecodePair(c, p[i + 1]);
            if (cp == 0)
                cp = kReplacement;
            len = 2;
        } else {
            cp = kReplacement;
        }
        out->push_back(cp);
        if (lengths)
            lengths->push_back(len);
        i += len;
    }
}

std::string GbkToUtf8(const std::string& gbk)
{
    std::vector<uint32_t> cps;
    DecodeGbk(gbk.data(), gbk.size(), &cps);
    std::string s;
    for (uint32_t cp : cps)
        AppendUtf8(cp, &s);
    return s;
}

} // namespace gdi
