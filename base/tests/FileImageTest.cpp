/*
 * Tests the in-memory file image against packages built on the spot and against plain disk files.
 * While a package is open the image is filled from it, otherwise from disk; after that, reads and
 * seeks work on the copy in memory. The tests check the kind flags, the line splitting, the
 * clamping of seeks, and the state left by a close or a failed open, partly through the logged
 * messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "base/tests/TestUtil.h"
#include "tools/pcktool/PckWriter.h"

namespace {

class FileImageTest : public FileModuleTest {
protected:
    // A package in the work directory (the current directory), opened as the global package.
    void OpenPackage(const std::vector<PackFile>& files)
    {
        MakePackage("image.pck", files);
        ASSERT_TRUE(OpenFilePackage("image.pck"));
    }
    std::string InWorkDir(const char* name) { return std::string(GetWorkDir()) + "\\" + name; }
};

// Collects lines until ReadLine fails. The reported length counts the terminator, so "abc" has to
// give 4; size includes that byte as well.
std::vector<std::string> Lines(YFile& f, int size = 64)
{
    std::vector<std::string> lines;
    std::string buf(size, '\0');
    int len = 0;
    while (f.ReadLine(buf.data(), size, &len)) {
        lines.push_back(buf.c_str());
        EXPECT_EQ(len, (int)strlen(buf.c_str()) + 1);
    }
    return lines;
}

} // namespace

TEST_F(FileImageTest, PackageOnlyWhileOneIsOpen)
{
    // This file exists on disk, yet the open below must fail, because an open package is searched
    // instead of the disk.
    WriteFile("Models/disk_only.mod", "on disk");
    OpenPackage({{"Models\\tree.mod", "MOXBtree data"}, {"AI\\AI.txt", "Speed 2.5\r\nLives 3"}});
    YFileImage img;
    EXPECT_FALSE(img.Open(InWorkDir("Models\\disk_only.mod").c_str(), YFILE_READ));
    EXPECT_TRUE(Logged("YFileImage::Can not locate file [Models\\disk_only.mod] in the package!"));
    EXPECT_TRUE(Logged("YFileImage::Open(), Can not init the file image!"));

    ASSERT_TRUE(img.OpenInFolder("models", "TREE.MOD", YFILE_READ | YFILE_BINARY));
    EXPECT_EQ(img.m_dwOpenFlags, (DWORD)(YFILE_READ | YFILE_BINARY));
    // The four header bytes are already consumed, while m_dwSize still counts them: "MOXB" and
    // "tree data" make 13.
    EXPECT_EQ(img.GetPos(), 4);
    EXPECT_EQ(img.m_dwSize, 13u);

    // The same object is opened again without a Close, and the binary flag asked for gives way to
    // text.
    ASSERT_TRUE(img.OpenInFolder("AI", "AI.txt", YFILE_READ | YFILE_BINARY));
    EXPECT_EQ(img.m_dwOpenFlags, (DWORD)(YFILE_READ | YFILE_TEXT)) << "no header: text";
    EXPECT_EQ(img.GetPos(), 0);
    EXPECT_EQ(Lines(img), (std::vector<std::string>{"Speed 2.5", "Lives 3"}));

    CloseFilePackage();
    ASSERT_TRUE(img.OpenInFolder("Models", "disk_only.mod", YFILE_READ))
            << "without a package, from disk";
    EXPECT_EQ(img.m_dwSize, 7u);
}

TEST_F(FileImageTest, LineEndsAndShortBuffers)
{
    OpenPackage(
            {{"lines.txt", "a\r\nb\rc\nd"}, {"long.txt", "abcdef"}, {"crlf.txt", "abc\r\ndef"}});
    YFileImage img;
    ASSERT_TRUE(img.OpenInFolder("", "lines.txt", YFILE_READ));
    // A lone CR ends a line here too, so "b\rc" gives two lines.
    EXPECT_EQ(Lines(img), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_TRUE(img.OpenInFolder("", "long.txt", YFILE_READ));
    // Four bytes hold three characters and the terminator, so "abcdef" comes back in two pieces.
    EXPECT_EQ(Lines(img, 4), (std::vector<std::string>{"abc", "def"}));
    // The buffer fills right before the CR LF: the line end comes back as an empty line.
    ASSERT_TRUE(img.OpenInFolder("", "crlf.txt", YFILE_READ));
    EXPECT_EQ(Lines(img, 4), (std::vector<std::string>{"abc", "", "def"}));
}

TEST_F(FileImageTest, ReadSeekAndFlags)
{
    // The explicit length 16 keeps the embedded NULs; built from the bare literal, the string
    // would end after "ab".
    OpenPackage(
            {{"data.bin", "MOXT0123456789"}, {"str.bin", std::string("ab\0long string\0", 16)}});
    YFileImage img;
    ASSERT_TRUE(img.OpenInFolder("", "data.bin", 17));
    EXPECT_EQ(img.m_dwOpenFlags, 9u);
    char buf[16];
    DWORD n = 99;
    // The entry has 14 bytes, so this goes to 11 and leaves three. Read succeeds with fewer bytes
    // than asked and even with none, so the end shows in the count and not in the result.
    ASSERT_TRUE(img.Seek(-3, 2));
    EXPECT_TRUE(img.Read(buf, 10, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_TRUE(img.Read(buf, 10, &n));
    EXPECT_EQ(n, 0u);

    // The rows run in order on one image, since origin 1 counts from where the row before stopped:
    // 3 plus 4 gives 7, then minus 100 is clamped to 0. Targets beyond the data are clamped to 14.
    struct Case {
        LONG offset;
        int origin;
        LONG pos;
    } seeks[] = {
            {-5, 0, 0}, {5, 2, 14}, {3, 0, 3}, {4, 1, 7}, {-100, 1, 0}, {-4, 2, 10}, {100, 0, 14}};
    for (const Case& c : seeks) {
        EXPECT_TRUE(img.Seek(c.offset, c.origin));
        EXPECT_EQ(img.GetPos(), c.pos) << c.offset << "," << c.origin;
    }
    EXPECT_FALSE(img.Seek(1, 3));
    EXPECT_EQ(img.GetPos(), 14);
    EXPECT_TRUE(img.ResetPointer());
    EXPECT_EQ(img.GetPos(), 0);
    EXPECT_FALSE(img.Write("x", 1, &n));
    EXPECT_FALSE(img.WriteLine("x"));

    ASSERT_TRUE(img.OpenInFolder("", "str.bin", YFILE_READ));
    int len = 0;
    EXPECT_TRUE(img.ReadString(buf, sizeof(buf), &len));
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(len, 3);
    // Five bytes take "long" and the terminator; the rest of "long string" makes the call fail.
    EXPECT_FALSE(img.ReadString(buf, 5, &len)) << "does not fit";
    EXPECT_EQ(strlen(buf), 4u);

    EXPECT_FALSE(img.OpenInFolder("", "data.bin", YFILE_WRITE));
    EXPECT_TRUE(
            Logged("YFileImage::Open Current we only support read flag to operate a file image"));
}

TEST_F(FileImageTest, CloseForgetsTheData)
{
    OpenPackage({{"a.txt", "some text here"}});
    YFileImage img;
    ASSERT_TRUE(img.OpenInFolder("", "a.txt", YFILE_READ));
    EXPECT_TRUE(img.Close());
    EXPECT_EQ(img.m_pData, nullptr);
    EXPECT_EQ(img.m_szFullPath[0], 0);
    char buf[8];
    // Preset to 99 so that the 0 below proves Read stored a count.
    DWORD n = 99;
    EXPECT_TRUE(img.Read(buf, sizeof(buf), &n));
    EXPECT_EQ(n, 0u) << "nothing is read from freed memory";
    int len;
    EXPECT_FALSE(img.ReadLine(buf, sizeof(buf), &len));
    EXPECT_TRUE(img.Seek(0, 2));
    EXPECT_EQ(img.GetPos(), 0);
    ASSERT_TRUE(img.OpenInFolder("", "a.txt", YFILE_READ)) << "and it opens again";
    EXPECT_EQ(Lines(img), (std::vector<std::string>{"some text here"}));
}

TEST_F(FileImageTest, DiskFailuresAreLogged)
{
    // An empty file is refused as an image.
    WriteFile("zero.dat", "");
    YFileImage img;
    std::string zero = InWorkDir("zero.dat"), missing = InWorkDir("missing.dat");
    EXPECT_FALSE(img.Open(zero.c_str(), YFILE_READ));
    EXPECT_TRUE(Logged("YFileImage::Init The file [" + zero + "] is zero length!"));
    EXPECT_FALSE(img.Open(missing.c_str(), YFILE_READ));
    EXPECT_TRUE(
            Logged("YFileImage::Init Can't open file [" + missing + "] to create image in memory"));
}

TEST_F(FileImageTest, DamagedEntryIsAReadError)
{
    PckWriter w;
    ASSERT_TRUE(w.Create("image.pck"));
    // These 17 bytes are stored as they are and can't be inflated, so the entry is found but
    // reading it fails.
    ASSERT_TRUE(w.AddStored("bad.txt", "not a zlib stream", 17, 100));
    ASSERT_TRUE(w.Close());
    ASSERT_TRUE(OpenFilePackage("image.pck"));
    YFileImage img;
    EXPECT_FALSE(img.OpenInFolder("", "bad.txt", YFILE_READ));
    EXPECT_TRUE(Logged("YFileImage::Init(), Error Reading file [bad.txt] from package!"));
    EXPECT_EQ(img.m_pData, nullptr);
    EXPECT_EQ(img.m_dwSize, 0u);
}
