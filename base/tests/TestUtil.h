// Helpers of the base tests: files, packages made with the project's writer, the logs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct PackFile {
    std::string name;
    std::string data;
};

void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void RemoveAll(const std::string& path);
// The current directory in the engine's form ('\' separators).
std::string WinCwd();
// A package of the given files, written by the package writer in the order given.
void MakePackage(const std::string& path, const std::vector<PackFile>& files);
// Bytes that do not compress.
std::string NoiseBytes(size_t n, unsigned seed);
// Text that compresses well.
std::string TextBytes(size_t n);
std::string Int32Bytes(int32_t v);
void PatchInt32(std::string& data, size_t at, int32_t v);
int32_t ReadInt32At(const std::string& data, size_t at);

// Starts the file module afresh (a new Logs/YF.log, work directory = current directory) and
// closes package and module afterwards.
class FileModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The text of Logs/YF.log so far.
    std::string LogText();
    bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }
};
