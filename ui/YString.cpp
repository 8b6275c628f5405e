/*
 * Implements a byte string on one heap buffer, whose length is found by scanning for the NUL on
 * every call and is not stored. Growing, cutting and assigning allocate and fill a new block
 * before the old one is freed, so a pointer from GetBuffer or GetText must not be kept across
 * them. Most methods read the text through GetLength and GetText, which make a missing buffer
 * behave as "".
 */
#include "ui/YString.h"

#include <cctype>
#include <cstring>

#include "platform/core/Crt.h"

namespace {

char* CopyOf(const char* text, size_t length)
{
    char* p = new char[length + 1];
    memcpy(p, text, length);
    p[length] = 0;
    return p;
}

} // namespace

YString::YString() : m_pBuffer(CopyOf("", 0)) {}

YString::YString(char c, int count) : m_pBuffer(nullptr)
{
    if (count < 0)
        return;
    m_pBuffer = new char[(size_t)count + 1];
    memset(m_pBuffer, c, (size_t)count);
    m_pBuffer[count] = 0;
}

YString::YString(const char* text) : m_pBuffer(CopyOf(text ? text : "", text ? strlen(text) : 0)) {}

YString::YString(const YString& other) : m_pBuffer(nullptr)
{
    const char* t = other.GetText();
    m_pBuffer = CopyOf(t, strlen(t));
}

YString::~YString()
{
    delete[] m_pBuffer;
}

YString& YString::operator=(const YString& other)
{
    Assign(other);
    return *this;
}

YString& YString::operator=(const char* text)
{
    Assign(text);
    return *this;
}

void YString::Assign(const YString& other)
{
    if (&other == this)
        return;
    Assign(other.m_pBuffer);
}

// The copy is finished before the old buffer goes, so text may also point into the middle of this
// string's own buffer. Null becomes the empty text.
void YString::Assign(const char* text)
{
    if (text && text == m_pBuffer)
        return;
    char* p = CopyOf(text ? text : "", text ? strlen(text) : 0);
    delete[] m_pBuffer;
    m_pBuffer = p;
}

char* YString::Resize(int length)
{
    if (length < 0) {
        delete[] m_pBuffer;
        m_pBuffer = nullptr;
        return nullptr;
    }
    char* p = new char[(size_t)length + 1];
    memset(p, 0, (size_t)length + 1);
    // The length is that of the text up to its first NUL, so bytes written behind one are not
    // carried over. Resize(2) on "abc" keeps 2 and gives "ab".
    int keep = GetLength();
    if (keep > length)
        keep = length;
    if (keep > 0)
        memcpy(p, m_pBuffer, (size_t)keep);
    delete[] m_pBuffer;
    m_pBuffer = p;
    return p;
}

int YString::GetLength() const
{
    return m_pBuffer ? (int)strlen(m_pBuffer) : 0;
}

bool YString::IsEmpty() const
{
    return !m_pBuffer || !m_pBuffer[0];
}

void YString::Empty()
{
    Assign("");
}

bool YString::GetAt(int pos, char* out) const
{
    if (pos < 0 || pos > GetLength())
        return false;
    if (out)
        *out = m_pBuffer ? m_pBuffer[pos] : 0;
    return true;
}

char YString::CharAt(int pos) const
{
    char c = 0;
    return GetAt(pos, &c) ? c : 0;
}

// With "ab", pos 4 and 'x', newLength is 5: positions 2 and 3 get blanks, 4 gets the 'x' and 5 the
// NUL.
bool YString::InsertAt(int pos, char c)
{
    if (pos < 0)
        return false;
    int length = GetLength();
    int newLength = (pos > length ? pos : length) + 1;
    char* p = new char[(size_t)newLength + 1];
    if (length > 0)
        memcpy(p, m_pBuffer, (size_t)length);
    for (int i = length; i < pos; i++)
        p[i] = ' ';
    if (pos < length)
        memmove(p + pos + 1, p + pos, (size_t)(length - pos));
    p[pos] = c;
    p[newLength] = 0;
    delete[] m_pBuffer;
    m_pBuffer = p;
    return true;
}

bool YString::DeleteAt(int pos)
{
    int length = GetLength();
    if (pos < 0 || pos > length)
        return false;
    // length - pos bytes include the NUL, so the text stays terminated: deleting 1 from "abc"
    // moves 'c' and the NUL. At pos == length nothing changes, yet the result is true.
    if (pos < length)
        memmove(m_pBuffer + pos, m_pBuffer + pos + 1, (size_t)(length - pos));
    return true;
}

void YString::MakeUpper()
{
    if (!m_pBuffer)
        return;
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept.
    for (char* p = m_pBuffer; *p; p++)
        *p = (char)toupper((unsigned char)*p);
}

// A missing buffer equals only a null text here, not "".
bool YString::EqualsNoCase(const char* text) const
{
    if (!m_pBuffer || !text)
        return !m_pBuffer && !text;
    return _stricmp(m_pBuffer, text) == 0;
}

int YString::Find(char c, int start) const
{
    int length = GetLength();
    if (start < 0)
        start = 0;
    for (int i = start; i < length; i++) {
        if (m_pBuffer[i] == c)
            return i;
    }
    return -1;
}

void YString::Mid(YString* out, int from, int to) const
{
    if (!out)
        return;
    int length = GetLength();
    if (from < 0)
        from = 0;
    if (to > length)
        to = length;
    // A start beyond the clamped end leaves out as it was instead of emptying it. Because the
    // piece is copied before out's buffer is freed, out may be this string.
    int count = to - from;
    if (count < 0)
        return;
    char* p = CopyOf(GetText() + from, (size_t)count);
    delete[] out->m_pBuffer;
    out->m_pBuffer = p;
}

YString YString::Concat(const YString& other) const
{
    YString result;
    int a = GetLength(), b = other.GetLength();
    char* p = new char[(size_t)a + b + 1];
    memcpy(p, GetText(), (size_t)a);
    memcpy(p + a, other.GetText(), (size_t)b);
    p[a + b] = 0;
    delete[] result.m_pBuffer;
    result.m_pBuffer = p;
    return result;
}
