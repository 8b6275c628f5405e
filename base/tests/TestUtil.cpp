/*
 * Prepares and reads back the files the base tests work on as exact bytes, since binary mode
 * leaves the \r\n in TextBytes unchanged. NoiseBytes and TextBytes give the same data for the same
 * arguments, so a test's input repeats from run to run. The fixture starts the file module with no
 * package open and shuts both down afterwards; LogText reads the log from disk through ReadFile.
 */
#include "base/tests/TestUtil.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "platform/core/Paths.h"
#include "tools/pcktool/PckWriter.h"

void WriteFile(const std::string& path, const std::string& data)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

std::string ReadFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    // A file that does not open reads as an empty string, just as an empty file does; FileExists
    // tells the two apart.
    if (!f)
        return std::string();
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void RemoveAll(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string WinCwd()
{
    return ToWindowsPath(std::filesystem::current_path().string());
}

void MakePackage(const std::string& path, const std::vector<PackFile>& files)
{
    PckWriter writer;
    ASSERT_TRUE(writer.Create(path.c_str())) << writer.Error();
    for (const PackFile& f : files)
        ASSERT_TRUE(writer.AddFile(f.name.c_str(), f.data.data(), f.data.size())) << writer.Error();
    ASSERT_TRUE(writer.Close()) << writer.Error();
}

std::string NoiseBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (char& c : s)
        c = (char)(gen() & 0xFF);
    return s;
}

std::string TextBytes(size_t n)
{
    static const char* words[] = {
            "model ", "frame ", "mesh\n", "texture ", "\xD6\xD0\xCE\xC4 ", "speed=2.5\r\n"};
    std::string s;
    // The i / 3 term breaks the plain cycle: the first picks are words 0, 1, 2, 4, 5, 0.
    for (size_t i = 0; s.size() < n; i++)
        s += words[(i * 7 + i / 3) % 6];
    s.resize(n);
    return s;
}

std::string Int32Bytes(int32_t v)
{
    std::string s(4, 0);
    PatchInt32(s, 0, v);
    return s;
}

void PatchInt32(std::string& data, size_t at, int32_t v)
{
    // The low byte goes first, so -2 is stored as FE FF FF FF. The caller makes sure that at + 4
    // does not pass the end.
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; i++)
        data[at + i] = (char)(u >> (8 * i));
}

int32_t ReadInt32At(const std::string& data, size_t at)
{
    uint32_t u = 0;
    // Without the unsigned char step a byte such as 0x80 could widen to 0xFFFFFF80 and set the
    // higher bytes too.
    for (int i = 0; i < 4; i++)
        u |= (uint32_t)(unsigned char)data[at + i] << (8 * i);
    return (int32_t)u;
}

void FileModuleTest::SetUp()
{
    CloseFilePackage();
    g_bPackageReadBuffer = false;
    ASSERT_TRUE(InitializeFileModule(false));
}

void FileModuleTest::TearDown()
{
    CloseFilePackage();
    FinalizeFileModule();
}

std::string FileModuleTest::LogText()
{
    return ReadFile("Logs/YF.log");
}
