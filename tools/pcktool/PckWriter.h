// The package writer and the reading commands of pcktool. Paths here are the host's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes a package: entry data from offset 0 in the order added, then the entry table and the
// footer with a fixed banner.
class PckWriter {
public:
    PckWriter();
    ~PckWriter();

    bool Create(const char* path);
    // Compressed with compress2 at the best level unless that is not smaller; else raw.
    bool AddFile(const char* name, const void* data, size_t size);
    // An entry with its stored bytes given as they are (fixtures of unusual packages).
    bool AddStored(const char* name, const void* stored, size_t storedSize, uint32_t size);
    bool Close();
    const std::string& Error() const { return m_error; }

private:
    struct Entry {
        std::string name;
        uint32_t offset;
        uint32_t size;
        uint32_t storedSize;
    };
    bool Fail(const std::string& message);
    FILE* m_pFile;
    std::vector<Entry> m_entries;
    uint64_t m_offset;
    std::string m_error;
};

// The package names of every regular file under dir: paths relative to dir with '\' between
// components, bytes kept, sorted without ASCII case (ties by bytes).
bool ListFolder(const char* dir, std::vector<std::string>& names, std::string& error);
// Packs every file under dir; the same folder always gives the same bytes.
bool PackFolder(const char* outPath, const char* dir, std::string& error);

// The reading commands, through the engine's package reader. Names in GBK are shown and
// written in UTF-8, and a UTF-8 name to cat is looked up in GBK, as create converts them.
bool ListPackage(const char* pckPath, FILE* out, std::string& error);
bool ExtractPackage(const char* pckPath, const char* dir, std::string& error);
bool CatEntry(const char* pckPath, const char* name, FILE* out, std::string& error);

// Splits a package name into its components ('\' or '/', GBK trail bytes kept); false when a
// component is empty, "." or "..", so an entry can never leave the folder it is extracted to.
bool SplitEntryName(const char* name, std::vector<std::string>& parts);
