/*
 * Converts names to GBK, formats text and changes path separators for the content writers.
 * Formatted lines go through VFormat and then Line, which adds the newline, so their formats carry
 * none. Conversion failures come back as false with a message, or as an exception from Gbk.
 */
#include "tools/contentkit/ContentText.h"

#include <iconv.h>

#include <cstdio>
#include <stdexcept>

namespace content {

bool Utf8ToGbk(const std::string& utf8, std::string* gbk, std::string* error)
{
    gbk->clear();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1) {
        if (error)
            *error = "iconv has no GBK";
        return false;
    }
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    // A GBK character takes at most two bytes and a UTF-8 one at least one, so twice the input is
    // enough.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* dst = out.data();
    size_t dstLeft = out.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1 && srcLeft == 0;
    iconv_close(cd);
    if (!ok) {
        // iconv stops at the character it cannot convert: with 4 of 10 bytes left, the message
        // names byte 6.
        if (error)
            *error = Format("no GBK form for the character at byte %zu of \"%s\"",
                            utf8.size() - srcLeft, utf8.c_str());
        return false;
    }
    out.resize(out.size() - dstLeft);
    *gbk = out;
    return true;
}

std::string Gbk(const std::string& utf8)
{
    std::string out, error;
    if (!Utf8ToGbk(utf8, &out, &error))
        throw std::runtime_error(error);
    return out;
}

namespace {

std::string VFormat(const char* format, va_list args)
{
    // Measuring uses up an argument list, so it gets a copy and the original is kept for writing.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        vsnprintf(out.data(), (size_t)n + 1, format, args);
    return out;
}

} // namespace

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

void TextLines::Line(const std::string& text)
{
    m_text += text;
    m_text += '\n';
}

void TextLines::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Line(VFormat(format, args));
    va_end(args);
}

void TextLines::Vector(const char* prefix, float x, float y, float z)
{
    Printf("%s(%f, %f, %f)", prefix, x, y, z);
}

std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

std::string BackslashPath(const std::string& path)
{
    std::string out = path;
    // '/' is below the range of GBK trail bytes, so a plain byte search cannot split a character.
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::string SlashPath(const std::string& gbkKey)
{
    std::string out = gbkKey;
    for (size_t i = 0; i < out.size(); i++) {
        // A lead byte skips its trail byte, so 0x81 0x5C stays while a lone 0x5C becomes '/'.
        if ((unsigned char)out[i] >= 0x81 && i + 1 < out.size())
            i++;
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

} // namespace content
