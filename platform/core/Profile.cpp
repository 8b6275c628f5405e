/*
 * Reads and rewrites INI files line by line. A lookup gets the file's lines from ReadLines, which
 * serves them from a small cache while the file on disk looks unchanged, then walks them, tracking
 * whether the current section is the wanted one. GetPrivateProfileInt parses the text such a
 * lookup returns. A write walks the same lines into a new list, puts that in a temporary file,
 * renames it over the old one and drops the cached copy. g_cacheLock guards the cache alone, not
 * the files.
 */
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <mutex>

#include "platform/core/Crt.h"
#include "platform/core/Paths.h"

namespace {

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        e--;
    return s.substr(b, e - b);
}

using Lines = std::vector<std::string>;

// Splits at '\n' and drops one '\r' at a line's end: "a\r\nb\n" gives "a" and "b", with no empty
// line after the last '\n'. Blank lines inside stay, so a rewrite can keep them.
void SplitLines(const std::string& text, Lines& lines)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t stop = end == std::string::npos ? text.size() : end;
        size_t len = stop - start;
        if (len > 0 && text[stop - 1] == '\r')
            len--;
        lines.emplace_back(text, start, len);
        start = end == std::string::npos ? text.size() : end + 1;
    }
}

bool ReadWhole(const std::string& real, Lines& lines)
{
    FILE* f = fopen(real.c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    fclose(f);
    SplitLines(text, lines);
    return true;
}

// Files the lookups read, kept while the file is the one read: same file, size and
// modification time. Only a file modified some seconds before it was read is kept, so that a
// rewrite within the file system's clock step cannot hide behind an equal time.
struct CachedFile {
    std::string real;
    struct stat st;
    // Shared and const, so a caller can go on reading the lines after the entry has been dropped
    // from the cache.
    std::shared_ptr<const Lines> lines;
};
const size_t kCachedFiles = 8;
// With 2, a file changed at second 100 can be kept from second 103 on, as 100 + 2 must be less
// than the current time.
const time_t kSettledSeconds = 2;
std::mutex g_cacheLock;
std::vector<CachedFile> g_cache;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void Forget(const std::string& real)
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (size_t i = 0; i < g_cache.size(); i++)
        if (g_cache[i].real == real) {
            g_cache.erase(g_cache.begin() + (long)i);
            return;
        }
}

// The file's lines, or null when it cannot be read.
std::shared_ptr<const Lines> ReadLines(const char* fileName)
{
    std::string real = MapPath(fileName);
    if (real.empty())
        return nullptr;
    struct stat st;
    bool known = stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (known) {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        for (size_t i = 0; i < g_cache.size(); i++) {
            if (g_cache[i].real != real)
                continue;
            if (SameFile(g_cache[i].st, st))
                return g_cache[i].lines;
            g_cache.erase(g_cache.begin() + (long)i);
            break;
        }
    }
    auto lines = std::make_shared<Lines>();
    if (!ReadWhole(real, *lines))
        return nullptr;
    struct stat after;
    // The lines are cached only if the file looked the same before and after the read; otherwise
    // they might mix two states of it.
    if (known && stat(real.c_str(), &after) == 0 && SameFile(st, after) &&
        after.st_mtim.tv_sec + kSettledSeconds < time(nullptr)) {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        // When the cache is full, the entry added first goes, however recently it was used.
        if (g_cache.size() >= kCachedFiles)
            g_cache.erase(g_cache.begin());
        g_cache.push_back(CachedFile{real, after, lines});
    }
    return lines;
}

// The section name of a "[name]" line, or false when the line is not one.
bool SectionOf(const std::string& line, std::string& name)
{
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[')
        return false;
    // Text after the ']' is ignored: "[ a ] x" names the section "a".
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and raw value of a "key=value" line, or false for comments and other lines.
bool KeyOf(const std::string& line, std::string& key, std::string& value)
{
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';')
        return false;
    // The first '=' splits, so "a=b=c" has the key "a" and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

std::string Unquote(const std::string& v)
{
    // KeyOf trimmed the value before this, so blanks inside the quotes survive. The size test
    // keeps a lone quote from matching itself.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

DWORD CopyOut(const std::string& s, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    DWORD n = (DWORD)s.size();
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return n;
}

// A list of names, each terminated, the whole ended by a second terminator.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    DWORD pos = 0;
    for (const std::string& n : names) {
        for (char c : n) {
            // Two bytes are held back for the closing terminators. With size 6, "ab" and "cd"
            // store "ab", a terminator and "c"; at 'd' pos is 4 and 4 + 2 reaches 6, so both
            // terminators are written and 4 is returned.
            if (pos + 2 >= size) {
                buffer[pos] = 0;
                buffer[pos + 1] = 0;
                return size - 2;
            }
            buffer[pos++] = c;
        }
        if (pos + 2 >= size) {
            buffer[pos] = 0;
            buffer[pos + 1] = 0;
            return size - 2;
        }
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    if (pos == 0 && size > 1)
        buffer[1] = 0;
    return pos;
}

} // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD size, const char* fileName)
{
    std::shared_ptr<const Lines> read = fileName ? ReadLines(fileName) : nullptr;
    static const Lines kNone;
    // A file that cannot be read acts as an empty one; read keeps the lines alive while they are
    // walked.
    const Lines& lines = read ? *read : kNone;
    bool have = read != nullptr;
    std::string def = Trim(defaultValue ? defaultValue : "");

    if (!section) {
        std::vector<std::string> names;
        std::string name;
        for (const std::string& l : lines)
            if (SectionOf(l, name))
                names.push_back(name);
        return CopyList(names, buffer, size);
    }

    std::vector<std::string> keys;
    bool inSection = false;
    std::string name, k, v;
    if (have) {
        for (const std::string& l : lines) {
            if (SectionOf(l, name)) {
                // A section that occurs twice is searched in both places, and the first matching
                // key wins.
                inSection = _stricmp(name.c_str(), section) == 0;
                continue;
            }
            if (!inSection || !KeyOf(l, k, v))
                continue;
            if (!key) {
                keys.push_back(k);
                continue;
            }
            // A key that is present but empty returns 0 with an empty text, not the default.
            if (_stricmp(k.c_str(), key) == 0)
                return CopyOut(Unquote(v), buffer, size);
        }
    }
    if (!key)
        return CopyList(keys, buffer, size);
    return CopyOut(def, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, INT defaultValue, const char* fileName)
{
    char buf[256];
    if (!section || !key)
        return (UINT)defaultValue;
    DWORD n = GetPrivateProfileString(section, key, "", buf, sizeof(buf), fileName);
    if (n == 0)
        return (UINT)defaultValue;
    const char* p = buf;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        p++;
    }
    if (*p < '0' || *p > '9')
        return (UINT)defaultValue;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Clamping at each digit keeps v far from overflow: "5000000000" gives 4294967295. Parsing
        // stops at the first other character, so "12abc" gives 12, and "-1" comes back as
        // 0xFFFFFFFF.
        if (v > 0xFFFFFFFFll)
            v = 0xFFFFFFFFll;
        p++;
    }
    return (UINT)(neg ? -v : v);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!section || !fileName)
        return FALSE;
    std::shared_ptr<const Lines> read = ReadLines(fileName);
    const Lines lines = read ? *read : Lines();

    std::vector<std::string> out;
    bool found = false, inSection = false, done = false;
    size_t insertAt = 0; // after the last key line of the section
    std::string name, k, v;
    for (const std::string& l : lines) {
        if (SectionOf(l, name)) {
            inSection = _stricmp(name.c_str(), section) == 0;
            if (inSection) {
                found = true;
                if (!key)
                    continue; // the section goes
            }
            out.push_back(l);
            if (inSection)
                insertAt = out.size();
            continue;
        }
        if (inSection) {
            if (!key)
                continue;
            // Just the first matching line is replaced or dropped, the one a lookup would return;
            // the file's spelling of the key is kept.
            if (!done && KeyOf(l, k, v) && _stricmp(k.c_str(), key) == 0) {
                done = true;
                if (value)
                    out.push_back(k + "=" + value);
                continue;
            }
            out.push_back(l);
            // Trailing blank lines do not move the place: for "[a]", "x=1", "", "[b]", insertAt
            // ends at 2 and a new key lands before the blank line.
            if (!Trim(l).empty())
                insertAt = out.size();
            continue;
        }
        out.push_back(l);
    }
    if (key && value && !done) {
        std::string line = std::string(key) + "=" + value;
        if (found) {
            out.insert(out.begin() + (long)insertAt, line);
        } else {
            out.push_back(std::string("[") + section + "]");
            out.push_back(line);
        }
    }

    std::string real = MapPath(fileName);
    // The temporary file lies in the same folder, so rename can replace the target in one step and
    // a reader opens either the old file or the new one.
    std::string tmp = real + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f)
        return FALSE;
    bool ok = true;
    for (const std::string& l : out)
        ok = ok && fwrite(l.data(), 1, l.size(), f) == l.size() && fputc('\n', f) != EOF;
    // fclose comes first so that the file is closed even after a failed write, and because it can
    // report errors of data still buffered.
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), real.c_str()) != 0) {
        remove(tmp.c_str());
        return FALSE;
    }
    // Comes after the rename: an entry dropped earlier could be filled again from the old file.
    Forget(real);
    return TRUE;
}
