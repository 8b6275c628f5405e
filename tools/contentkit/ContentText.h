// Text helpers of the content writers: GBK conversion, number formatting (the tools never
// change the "C" locale) and a builder of "\n"-ended lines.
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

namespace content {

// UTF-8 to GBK through iconv; false (with the character's offset in error) when a character has
// no GBK form or the UTF-8 is broken, so a name can never turn into '?' unseen.
bool Utf8ToGbk(const std::string& utf8, std::string* gbk, std::string* error);
// For names known to convert (the build fails loudly otherwise).
std::string Gbk(const std::string& utf8);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Accumulates the lines of a text file.
class TextLines {
public:
    void Line(const std::string& text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whole lines, each already ending in "\n".
    void Append(const std::string& lines) { m_text += lines; }
    void Open() { Line("{"); }
    void Close() { Line("}"); }
    // "(x, y, z)" with %f.
    void Vector(const char* prefix, float x, float y, float z);
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// ASCII letters folded to lower case; the bytes of GBK characters stay.
std::string Lower(const std::string& s);

// Windows key of a path made of '/'-separated parts: '\' between components.
std::string BackslashPath(const std::string& path);
// The other way for a GBK key: a '\' that is the trail byte of a character stays.
std::string SlashPath(const std::string& gbkKey);

} // namespace content
