/*
 * Builds package files from folders, and lists, extracts and prints the entries of existing ones.
 * For writing, a folder is walked, its names are converted to GBK and sorted, and each file is
 * appended by the writer, which keeps the entry table in memory until Close puts it and the footer
 * after the data. The calls on a writer therefore go Create, the adds, Close. Reading goes through
 * the engine's YFilePackage, with names turned back into UTF-8 for the host. Functions return
 * false on failure, with the reason in an error string or, for the writer, in its first stored
 * message.
 */
#include "tools/pcktool/PckWriter.h"

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>

#include "base/YFilePackage.h"
#include "platform/core/Crt.h"

namespace fs = std::filesystem;

namespace {

// Writes the low byte first whatever the byte order of the host: 257 becomes 01 01 00 00.
void PutInt32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// Reads in chunks until fread gives nothing, so the size need not be known beforehand. The old
// content of data is dropped, which lets PackFolder reuse one buffer.
bool ReadWholeFile(const fs::path& path, std::vector<unsigned char>& data)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    data.clear();
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Wraps the engine's reader and turns its failures into messages that name the package or the
// entry.
struct PackageReader {
    YFilePackage package;
    bool Open(const char* path, std::string& error)
    {
        if (!package.Open(path, 0)) {
            error = std::string("can not read package [") + path + "]";
            return false;
        }
        return true;
    }
    bool Read(const YFilePackageEntry& entry, std::vector<unsigned char>& data, std::string& error)
    {
        // The size comes from the package's own table and may be larger than memory allows; that
        // becomes an ordinary error instead of ending the program.
        try {
            data.resize(entry.dwSize);
        } catch (const std::bad_alloc&) {
            error = std::string("not enough memory for [") + entry.szName + "]";
            return false;
        }
        DWORD capacity = entry.dwSize;
        if (!package.ReadFile(&entry, data.data(), 0, &capacity)) {
            error = std::string("can not read entry [") + entry.szName + "]";
            return false;
        }
        return true;
    }
};

// True when the name's last byte is a GBK lead byte without its trail byte: joined to the next
// component, it would take the separator as its trail byte.
bool EndsInsideCharacter(const char* name)
{
    for (const unsigned char* p = (const unsigned char*)name; *p; p++) {
        // A lead byte and its trail are stepped over as a pair, since a trail byte can itself look
        // like a lead byte. B0 A1 ends whole; B0 alone ends inside a character.
        if (IsGbkLeadByte(*p)) {
            if (!p[1])
                return true;
            p++;
        }
    }
    return false;
}

// Checks the shape only: a lead byte followed by as many continuation bytes as it announces. Code
// points are not examined. An empty string passes.
bool IsUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0)
            n = 3;
        else
            return false;
        // All n following bytes must lie inside the string: E4 BD announces two but has one, and 0
        // + 2 >= 2 refuses it.
        if (i + n >= s.size())
            return false;
        // Continuation bytes have 10 as their top two bits, the range 0x80 to 0xBF.
        for (size_t k = 1; k <= n; k++)
            if (((unsigned char)s[i + k] >> 6) != 2)
                return false;
        i += n + 1;
    }
    return true;
}

// Checks the shape only: each byte from 0x80 up must be a lead byte with a trail of 0x40 to 0xFE,
// except 0x7F. Whether the pair is an assigned character is not checked.
bool IsGbk(const std::string& s)
{
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80)
            continue;
        if (!IsGbkLeadByte(c) || i + 1 >= s.size())
            return false;
        unsigned char t = (unsigned char)s[++i];
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
    }
    return true;
}

// The text converted between two encodings; false when it does not convert whole.
bool Convert(const char* to, const char* from, const std::string& text, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return false;
    // Room for the worst case between these encodings: a two-byte GBK character takes at most 3
    // bytes in UTF-8, so 10 bytes need at most 15 and get 24. UTF-8 to GBK does not grow.
    std::string buffer(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = buffer.data();
    size_t outLeft = buffer.size();
    // iconv reports -1 for an invalid or cut-off sequence and for a full buffer. On failure out is
    // left as it was.
    bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != (size_t)-1 && inLeft == 0;
    iconv_close(cd);
    if (ok)
        out.assign(buffer.data(), buffer.size() - outLeft);
    return ok;
}

// A file name component as the package keeps it: ASCII as it is, a UTF-8 name converted to
// GBK, a name already in GBK bytes kept; false when it can not become GBK.
bool ToGbkName(const std::string& name, std::string& out)
{
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    // UTF-8 wins when the bytes fit both encodings: C4 A3 passes both checks and is converted as
    // UTF-8. Only a name that can not be UTF-8 is taken as GBK already.
    if (ascii || (!IsUtf8(name) && IsGbk(name))) {
        out = name;
        return true;
    }
    return IsUtf8(name) && Convert("GBK", "UTF-8", name, out);
}

// A package name (or a component of one) as the host shows it: ASCII as it is, GBK converted
// to UTF-8; bytes that are not GBK are kept.
std::string FromGbkName(const std::string& name)
{
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    std::string out;
    if (ascii || !IsGbk(name) || !Convert("UTF-8", "GBK", name, out))
        return name;
    return out;
}

// Keeps the two spellings of a file apart: the converted package name, and the path as found on
// disk, which is the one opened for reading.
struct FolderEntry {
    std::string name; // the package name
    fs::path source;
};

bool ListFolderEntries(const char* dir, std::vector<FolderEntry>& entries, std::string& error)
{
    entries.clear();
    std::error_code ec;
    fs::path root(dir);
    if (!fs::is_directory(root, ec)) {
        error = std::string("no folder [") + dir + "]";
        return false;
    }
    // The error code overloads end the loop on a failed step instead of throwing; ec is looked at
    // after the loop. Only regular files are taken, so an empty folder leaves no trace in the
    // package.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string name;
        for (const fs::path& part : it->path().lexically_relative(root)) {
            std::string gbk;
            if (!ToGbkName(part.string(), gbk)) {
                error = "file name [" + it->path().string() + "] can not become GBK";
                return false;
            }
            std::vector<std::string> pieces;
            // A host file name may itself contain a backslash. A file called a\b would split into
            // two pieces and come back as a file in a folder, so it is refused.
            if (!SplitEntryName(gbk.c_str(), pieces) || pieces.size() != 1 ||
                    EndsInsideCharacter(gbk.c_str())) {
                error = "file name [" + it->path().string() + "] can not be a package name";
                return false;
            }
            if (!name.empty())
                name += '\\';
            name += gbk;
        }
        entries.push_back({name, it->path()});
    }
    if (ec) {
        error = std::string("can not read folder [") + dir + "]: " + ec.message();
        return false;
    }
    // The order of a directory walk is not fixed, and sorting makes the package independent of it.
    // Comparing without case first puts names that differ only in case side by side, so the check
    // below needs to compare neighbours only. The strcmp tie-break fixes their order.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        int c = _stricmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    // The package finds names without case: two that differ only in case would be one, and so
    // would a name on disk in UTF-8 and the same name in GBK bytes.
    for (size_t i = 1; i < entries.size(); i++) {
        const std::string& a = entries[i - 1].name;
        const std::string& b = entries[i].name;
        if (_stricmp(a.c_str(), b.c_str()) == 0) {
            error = "files [" + entries[i - 1].source.string() + "] and [" +
                    entries[i].source.string() + "] " +
                    (a == b ? "are one name in two encodings" : "differ only in case");
            return false;
        }
    }
    return true;
}

} // namespace

// A null m_pFile means that no package is open; AddStored and Close refuse to work in that state.
PckWriter::PckWriter() : m_pFile(nullptr), m_offset(0) {}

// Without a Close only the handle is released: no table or footer is written. This happens when
// PackFolder leaves on a file it can not read.
PckWriter::~PckWriter()
{
    if (m_pFile)
        fclose(m_pFile);
}

// Keeps the first message, since later failures often follow from it. Returning false lets callers
// fail in one statement. The message stays until Create, and as long as it is set Close returns
// false too.
bool PckWriter::Fail(const std::string& message)
{
    if (m_error.empty())
        m_error = message;
    return false;
}

// Starts afresh, so one writer can make several packages in turn. An existing file at path is
// truncated.
bool PckWriter::Create(const char* path)
{
    if (m_pFile)
        fclose(m_pFile);
    m_entries.clear();
    m_offset = 0;
    m_error.clear();
    m_pFile = fopen(path, "wb");
    if (!m_pFile)
        return Fail(std::string("can not create [") + path + "]");
    return true;
}

// All checks come before the write, so a refused entry leaves the file, the table and the offset
// unchanged. The entry records the offset before it advances: after a first entry of 100 stored
// bytes, the second starts at 100.
bool PckWriter::AddStored(const char* name, const void* stored, size_t storedSize, uint32_t size)
{
    if (!m_pFile)
        return Fail("no package is being written");
    size_t n = name ? strlen(name) : 0;
    // YFILEPACKAGE_MAX_NAME counts the terminating zero, so a name may have one byte less.
    if (n == 0 || n > YFILEPACKAGE_MAX_NAME - 1)
        return Fail(std::string("bad entry name [") + (name ? name : "") + "]");
    // Offsets and sizes stay within a signed 32-bit value, so the casts below lose nothing.
    // m_offset has 64 bits, and the sum is reached only with a checked storedSize, so it can not
    // wrap.
    if (storedSize > 0x7FFFFFFF || size > 0x7FFFFFFF || m_offset + storedSize > 0x7FFFFFFF)
        return Fail(std::string("entry [") + name + "] is too large for a package");
    if (storedSize && fwrite(stored, 1, storedSize, m_pFile) != storedSize)
        return Fail("write error");
    m_entries.push_back(Entry{name, (uint32_t)m_offset, size, (uint32_t)storedSize});
    m_offset += storedSize;
    return true;
}

bool PckWriter::AddFile(const char* name, const void* data, size_t size)
{
    // Checked before the casts below, which could cut a larger size down to a harmless-looking
    // one.
    if (size > 0x7FFFFFFF)
        return Fail(std::string("entry [") + (name ? name : "") + "] is too large for a package");
    // compressBound gives the worst case, so compress2 does not run out of room. packedSize is the
    // capacity going in and the real length coming out.
    uLongf packedSize = compressBound((uLong)size);
    std::unique_ptr<Bytef[]> packed(new (std::nothrow) Bytef[packedSize]);
    if (!packed)
        return Fail("not enough memory");
    // Packed data is used only when strictly smaller. 1000 bytes packed to 400 are recorded as
    // size 1000 and stored size 400; packed to 1003, they are written raw with 1000 for both.
    // Empty data and a failed compression also go the raw way.
    if (size > 0 &&
            compress2(packed.get(), &packedSize, (const Bytef*)data, (uLong)size,
                    Z_BEST_COMPRESSION) == Z_OK &&
            packedSize < size)
        return AddStored(name, packed.get(), packedSize, (uint32_t)size);
    return AddStored(name, data, size, (uint32_t)size);
}

bool PckWriter::Close()
{
    if (!m_pFile)
        return Fail("no package is being written");
    std::vector<unsigned char> tail;
    for (const Entry& e : m_entries) {
        unsigned char word[4];
        // The length counts the zero after the name. An entry a.txt has length 6 and takes 4 + 6 +
        // 12 = 22 bytes in the table.
        PutInt32(word, (uint32_t)e.name.size() + 1);
        tail.insert(tail.end(), word, word + 4);
        tail.insert(tail.end(), e.name.begin(), e.name.end());
        tail.push_back(0);
        unsigned char rest[12];
        PutInt32(rest, e.offset);
        PutInt32(rest + 4, e.size);
        PutInt32(rest + 8, e.storedSize);
        tail.insert(tail.end(), rest, rest + 12);
    }
    // Does not return: the tail is still written and the file closed, but the stored message makes
    // the result false.
    if (m_offset + tail.size() > 0x7FFFFFFF)
        Fail("the package is too large");
    unsigned char footer[YFILEPACKAGE_FOOTER_SIZE] = {};
    PutInt32(footer, YFILEPACKAGE_VERSION);
    // The table starts where the data ends, so m_offset is its position. The banner has the bytes
    // 8 to 263, zero filled after its text, and the entry count follows at 264.
    PutInt32(footer + 4, (uint32_t)m_offset);
    memcpy(footer + 8, YFILEPACKAGE_BANNER, sizeof(YFILEPACKAGE_BANNER));
    PutInt32(footer + 264, (uint32_t)m_entries.size());
    PutInt32(footer + 268, YFILEPACKAGE_VERSION);
    tail.insert(tail.end(), footer, footer + sizeof(footer));
    bool ok = fwrite(tail.data(), 1, tail.size(), m_pFile) == tail.size();
    // fclose flushes what is still buffered, so its result counts as part of the write. It stands
    // left of the && to be called even when fwrite has failed.
    ok = fclose(m_pFile) == 0 && ok;
    // Cleared on failure as well, or the destructor would close the file a second time.
    m_pFile = nullptr;
    if (!ok)
        Fail("write error");
    return m_error.empty();
}

// On failure names stays empty; a partial list is not handed out.
bool ListFolder(const char* dir, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    std::vector<FolderEntry> entries;
    if (!ListFolderEntries(dir, entries, error))
        return false;
    for (const FolderEntry& e : entries)
        names.push_back(e.name);
    return true;
}

bool PackFolder(const char* outPath, const char* dir, std::string& error)
{
    // The whole folder is listed and checked before Create, so a bad file name is reported without
    // touching an existing file at outPath.
    std::vector<FolderEntry> entries;
    if (!ListFolderEntries(dir, entries, error))
        return false;
    PckWriter writer;
    if (!writer.Create(outPath)) {
        error = writer.Error();
        return false;
    }
    std::vector<unsigned char> data;
    for (const FolderEntry& e : entries) {
        if (!ReadWholeFile(e.source, data)) {
            error = "can not read [" + e.source.string() + "]";
            return false;
        }
        // The writer keeps the reason. Leaving the loop for Close closes the file and brings that
        // first message back as the error.
        if (!writer.AddFile(e.name.c_str(), data.data(), data.size()))
            break;
    }
    if (!writer.Close()) {
        error = writer.Error();
        return false;
    }
    return true;
}

bool SplitEntryName(const char* name, std::vector<std::string>& parts)
{
    parts.clear();
    std::string part;
    const unsigned char* p = (const unsigned char*)name;
    for (;; p++) {
        if (*p == 0 || *p == '\\' || *p == '/') {
            if (part.empty() || part == "." || part == "..")
                return false;
            parts.push_back(part);
            part.clear();
            if (*p == 0)
                return true;
            continue;
        }
        part += (char)*p;
        // The trail byte goes along with its lead byte unchecked, since it may be 0x5C, the same
        // value as the backslash. The test of p[1] keeps a lead byte at the very end from carrying
        // p past the terminator.
        if (IsGbkLeadByte(*p) && p[1]) {
            part += (char)p[1];
            p++;
        }
    }
}

bool ListPackage(const char* pckPath, FILE* out, std::string& error)
{
    PackageReader reader;
    if (!reader.Open(pckPath, error))
        return false;
    // One line per entry in table order, separated by tabs: name, full size, stored size.
    for (int i = 0; i < reader.package.m_nCount; i++) {
        const YFilePackageEntry& e = reader.package.m_pEntries[i];
        fprintf(out, "%s\t%u\t%u\n", FromGbkName(e.szName).c_str(), (unsigned)e.dwSize,
                (unsigned)e.dwStoredSize);
    }
    return true;
}

bool ExtractPackage(const char* pckPath, const char* dir, std::string& error)
{
    PackageReader reader;
    if (!reader.Open(pckPath, error))
        return false;
    // Every entry's host path first: nothing is written when one is unsafe or two entries
    // (a/b beside a\b, a name in GBK beside the same name in other bytes) would be one file.
    std::vector<fs::path> targets;
    // Maps each target to the entry that claimed it first. emplace does not replace an existing
    // key, so on a clash at->second still holds the earlier index and the message can name both
    // entries.
    std::map<fs::path, int> taken;
    for (int i = 0; i < reader.package.m_nCount; i++) {
        const char* name = reader.package.m_pEntries[i].szName;
        std::vector<std::string> parts;
        if (!SplitEntryName(name, parts)) {
            error = std::string("unsafe entry name [") + name + "]";
            return false;
        }
        fs::path target(dir);
        for (const std::string& p : parts)
            target /= FromGbkName(p);
        auto [at, fresh] = taken.emplace(target, i);
        if (!fresh) {
            error = "entries " + std::to_string(at->second) + " [" +
                    FromGbkName(reader.package.m_pEntries[at->second].szName) + "] and " +
                    std::to_string(i) + " [" + FromGbkName(name) + "] both extract to [" +
                    target.string() + "]";
            return false;
        }
        // Each pass either adds one target or returns, so targets[i] belongs to entry i in the
        // second loop.
        targets.push_back(target);
    }
    std::vector<unsigned char> data;
    for (int i = 0; i < reader.package.m_nCount; i++) {
        const YFilePackageEntry& e = reader.package.m_pEntries[i];
        // A failure from here on stops the work but leaves the files already extracted in place.
        if (!reader.Read(e, data, error))
            return false;
        const fs::path& target = targets[(size_t)i];
        std::error_code ec;
        // The error code is not looked at: if the folder is not there afterwards, fopen fails and
        // reports the target.
        fs::create_directories(target.parent_path(), ec);
        FILE* f = fopen(target.c_str(), "wb");
        // An entry without data still creates an empty file. As in PckWriter::Close, the result of
        // fclose counts, since buffered data may reach the disk only then.
        bool ok = f && (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
        if (f)
            ok = fclose(f) == 0 && ok;
        if (!ok) {
            error = "can not write [" + target.string() + "]";
            return false;
        }
    }
    return true;
}

bool CatEntry(const char* pckPath, const char* name, FILE* out, std::string& error)
{
    PackageReader reader;
    if (!reader.Open(pckPath, error))
        return false;
    // The name as create stores it: UTF-8 becomes GBK.
    std::string stored;
    // A name that can not become GBK is looked up by its own bytes.
    if (!ToGbkName(name, stored))
        stored = name;
    YFilePackageEntry entry;
    if (!reader.package.FindFile(stored.c_str(), &entry, nullptr)) {
        error = std::string("no entry [") + name + "] in the package";
        return false;
    }
    std::vector<unsigned char> data;
    // The entry is read whole before anything is printed, so one that can not be read puts nothing
    // into out.
    if (!reader.Read(entry, data, error))
        return false;
    if (!data.empty() && fwrite(data.data(), 1, data.size(), out) != data.size()) {
        error = "write error";
        return false;
    }
    // Flushing here lets a write error that was still buffered show in the result.
    return fflush(out) == 0;
}
