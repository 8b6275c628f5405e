// The window toolkit's owned, NUL-terminated 8-bit text. Lengths and positions count bytes.
// A missing buffer (after a negative fill count or Resize) reads as the empty text.
#pragma once

class YString {
public:
    YString();
    YString(char c, int count);
    YString(const char* text);
    YString(const YString& other);
    ~YString();
    YString& operator=(const YString& other);
    YString& operator=(const char* text);

    void Assign(const YString& other);
    void Assign(const char* text);
    // A new zero-filled buffer of length + 1 bytes holding the text cut to length; a negative
    // length frees the buffer and returns null.
    char* Resize(int length);
    int GetLength() const;
    bool IsEmpty() const;
    void Empty();
    char* GetBuffer() { return m_pBuffer; }
    const char* GetBuffer() const { return m_pBuffer; }
    // The text, "" without a buffer.
    const char* GetText() const { return m_pBuffer ? m_pBuffer : ""; }
    // The byte at pos for 0 <= pos <= length (the terminating NUL included).
    bool GetAt(int pos, char* out) const;
    char CharAt(int pos) const;
    // A pos past the end is reached by padding with blanks first.
    bool InsertAt(int pos, char c);
    bool DeleteAt(int pos);
    void MakeUpper();
    bool EqualsNoCase(const char* text) const;
    int Find(char c, int start) const;
    // out = the bytes from `from` (at least 0) up to min(to, length).
    void Mid(YString* out, int from, int to) const;
    YString Concat(const YString& other) const;

    char* m_pBuffer;
};
