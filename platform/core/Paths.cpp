/*
 * Lets callers use Windows-style paths with POSIX file calls. The functions that take such a path
 * pass it through MapPath first and treat an empty result as failure; those that report a path
 * turn '/' back to '\' and copy it out under Win32 length rules. Relative names are resolved
 * against the process's current directory, so SetCurrentDirectory changes what later calls find.
 * FlushFolderToDisk differs: it expects a path that is already mapped.
 */
#include "platform/core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Crt.h"

namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as an existing name.
    return lstat(p.c_str(), &st) == 0;
}

// Finds the entry of dir whose name equals name without ASCII case; empty when none.
std::string FindNoCase(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::string();
    std::string found;
    // Ends at the first match, in whatever order the folder lists its entries, when several names
    // differ only in case.
    while (struct dirent* e = readdir(d)) {
        if (_stricmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

std::string MapPath(const char* path)
{
    if (!path)
        return std::string();
    // '\' becomes '/', except as the trail byte of a GBK character.
    std::string p(path);
    // The trail byte of a GBK character may be 0x5C, the code of '\', so a lead byte skips the
    // byte after it.
    for (size_t i = 0; i < p.size(); i++) {
        unsigned char c = (unsigned char)p[i];
        if (IsGbkLeadByte(c) && i + 1 < p.size())
            i++;
        else if (c == '\\')
            p[i] = '/';
    }
    while (p.size() >= 2 && p[0] == '.' && p[1] == '/')
        p.erase(0, 2);
    if (p.empty())
        return p;

    bool absolute = p[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        // Empty pieces are dropped, so "a//b" yields "a" and "b"; a leading '/' survives through
        // the absolute flag.
        if (end > start)
            parts.push_back(p.substr(start, end - start));
        start = end + 1;
    }

    std::string out = absolute ? "/" : "";
    bool resolving = true;
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& part = parts[i];
        std::string next;
        if (resolving && part != "." && part != "..") {
            std::string candidate = out + part;
            // The exact spelling wins; the folder is scanned only when that is missing. With
            // "Data" on disk, "data/new.txt" becomes "Data/new.txt" even if new.txt does not exist
            // yet.
            if (!Exists(candidate)) {
                std::string match = FindNoCase(out.empty() ? "." : out, part);
                if (!match.empty())
                    candidate = out + match;
                else
                    resolving = false; // later components cannot exist either
            }
            next = candidate;
        } else {
            next = out + part;
        }
        out = next;
        // out has to end in '/' before the next component is appended; a trailing '/' of the input
        // is kept too.
        if (i + 1 < parts.size() || p.back() == '/')
            out += '/';
    }
    return out;
}

FILE* PlatformFopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // Holds seven mode characters and the terminator; 't' is left out, so "w+t" opens as "w+".
    char m[8];
    size_t n = 0;
    for (const char* c = mode; *c && n < sizeof(m) - 1; c++)
        if (*c != 't')
            m[n++] = *c;
    m[n] = 0;
    std::string real = MapPath(path);
    if (real.empty())
        return nullptr;
    return fopen(real.c_str(), m);
}

std::string ToWindowsPath(const std::string& linuxPath)
{
    std::string s = linuxPath;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

BOOL CreateDirectory(const char* path, void*)
{
    std::string real = MapPath(path);
    if (real.empty())
        return FALSE;
    return mkdir(real.c_str(), 0777) == 0 ? TRUE : FALSE;
}

bool FlushFileToDisk(FILE* file)
{
    // fflush has to come first: fsync writes what the kernel holds and knows nothing of the
    // stream's own buffer.
    return file && fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool FlushFolderToDisk(const std::string& realPath)
{
    size_t slash = realPath.rfind('/');
    // The slash stays in the folder name, so "/a" gives "/" and not an empty string.
    std::string folder = slash == std::string::npos ? "." : realPath.substr(0, slash + 1);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

BOOL DeleteFile(const char* path)
{
    std::string real = MapPath(path);
    return !real.empty() && unlink(real.c_str()) == 0 ? TRUE : FALSE;
}

BOOL RemoveDirectory(const char* path)
{
    std::string real = MapPath(path);
    return !real.empty() && rmdir(real.c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetFileAttributes(const char* path)
{
    std::string real = MapPath(path);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    // Directories are tested first, so one without write permission is still reported as a
    // directory.
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (access(real.c_str(), W_OK) != 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

bool CanWriteFolder(const char* path)
{
    std::string real = MapPath(path);
    struct stat st;
    return !real.empty() && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(real.c_str(), W_OK | X_OK) == 0;
}

// Copies s into buffer as the Win32 string getters do: the length without the terminator on
// success, the size needed (with the terminator) when the buffer is too small.
static DWORD ReturnString(const std::string& s, char* buffer, DWORD size)
{
    // The terminator needs a place too: five characters with size 5 copy four and return 6, with
    // size 6 copy five and return 5.
    if (!buffer || size <= s.size()) {
        if (buffer && size > 0) {
            memcpy(buffer, s.data(), size - 1);
            buffer[size - 1] = 0;
        }
        return (DWORD)s.size() + 1;
    }
    memcpy(buffer, s.c_str(), s.size() + 1);
    return (DWORD)s.size();
}

DWORD GetModuleFileName(HMODULE, char* buffer, DWORD size)
{
    char tmp[4096];
    // readlink adds no terminator, hence the byte held back for it.
    ssize_t n = readlink("/proc/self/exe", tmp, sizeof(tmp) - 1);
    if (n <= 0)
        return 0;
    tmp[n] = 0;
    std::string s = ToWindowsPath(tmp);
    DWORD r = ReturnString(s, buffer, size);
    // GetModuleFileName truncates and returns the size it copied.
    return r > s.size() ? size : r;
}

DWORD GetCurrentDirectory(DWORD size, char* buffer)
{
    char tmp[4096];
    if (!getcwd(tmp, sizeof(tmp)))
        return 0;
    std::string s = ToWindowsPath(tmp);
    if (s.size() > 1 && s.back() == '\\')
        s.pop_back();
    return ReturnString(s, buffer, size);
}

BOOL SetCurrentDirectory(const char* path)
{
    std::string real = MapPath(path);
    return !real.empty() && chdir(real.c_str()) == 0 ? TRUE : FALSE;
}
