/*
 * Tests the disk file class, the path helpers and the start and end of the file module. Files are
 * written with known bytes, opened, and compared by flags, position and content. The path helpers
 * work from the global work directory g_szWorkDir, so tests that set it clear it again. The module
 * tests start and stop the global log and read the log file back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "base/tests/TestUtil.h"

// The first four bytes decide the kind and override the caller's flags: MOXB gives binary, MOXT
// text, and both leave the position at 4. Without a full header, as in the three-byte "MOX" or an
// empty file, the kind is text and the position stays 0, so no data are lost.
TEST(File, KindHeaderDecidesTheFlags)
{
    struct Case {
        const char* name;
        std::string data;
        DWORD flags, expectFlags;
        LONG expectPos;
    } cases[] = {
        {"kind_b.dat", "MOXBrest", YFILE_READ, YFILE_READ | YFILE_BINARY, 4},
        {"kind_t.dat", "MOXTrest", YFILE_READ | YFILE_BINARY, YFILE_READ | YFILE_TEXT, 4},
        {"kind_short.dat", "MOX", YFILE_READ | YFILE_BINARY, YFILE_READ | YFILE_TEXT, 0},
        {"kind_none.dat", "hello world", YFILE_READ | YFILE_BINARY, YFILE_READ | YFILE_TEXT, 0},
        {"kind_empty.dat", "", YFILE_READ, YFILE_READ | YFILE_TEXT, 0},
    };
    for (const Case& c : cases) {
        WriteFile(c.name, c.data);
        YFile f;
        ASSERT_TRUE(f.Open(c.name, c.flags)) << c.name;
        EXPECT_EQ(f.m_dwOpenFlags, c.expectFlags) << c.name;
        EXPECT_EQ(f.GetPos(), c.expectPos) << c.name;
        EXPECT_TRUE(f.m_bOpened);
    }
    YFile missing;
    EXPECT_FALSE(missing.Open("no_such_file.dat", YFILE_READ));
    EXPECT_FALSE(missing.m_bOpened);
}

TEST(File, WritingPutsTheHeaderAndResetGoesBeforeIt)
{
    {
        // No Close is called: the end of this block destroys f, and the file must be complete when
        // it is read back below.
        YFile f;
        ASSERT_TRUE(f.Open("w_text.dat", YFILE_WRITE | YFILE_TEXT));
        EXPECT_EQ(f.m_dwOpenFlags, (DWORD)(YFILE_WRITE | YFILE_TEXT));
        EXPECT_TRUE(f.WriteLine("MESH: box"));
        DWORD n = 0;
        EXPECT_TRUE(f.Write("xy", 2, &n));
        EXPECT_EQ(n, 2u);
    }
    // WriteLine adds a single line feed and no CR, while Write adds nothing.
    EXPECT_EQ(ReadFile("w_text.dat"), "MOXTMESH: box\nxy");
    {
        YFile f;
        // Opened for writing with no kind given, the file gets the binary header.
        ASSERT_TRUE(f.Open("w_bin.dat", YFILE_WRITE));
    }
    EXPECT_EQ(ReadFile("w_bin.dat"), "MOXB");

    YFile f;
    ASSERT_TRUE(f.Open("w_text.dat", YFILE_READ));
    EXPECT_EQ(f.GetPos(), 4);
    // Goes to offset 0 and not to the 4 where Open left the position, so the header itself is read
    // next.
    EXPECT_TRUE(f.ResetPointer());
    char head[5] = {};
    DWORD n = 0;
    EXPECT_TRUE(f.Read(head, 4, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(head, "MOXT");
}

TEST(File, ReadLineDropsEitherLineEndAndSplitsLongLines)
{
    WriteFile("lines.txt", "alpha\r\nbeta\ngamma\r\r\nabcdefgh\nlast");
    YFile f;
    ASSERT_TRUE(f.Open("lines.txt", YFILE_READ));
    char buf[64];
    int len = 0;
    ASSERT_TRUE(f.ReadLine(buf, sizeof(buf), &len));
    EXPECT_STREQ(buf, "alpha");
    // The length counts the terminator: five characters and one.
    EXPECT_EQ(len, 6);
    ASSERT_TRUE(f.ReadLine(buf, sizeof(buf), &len));
    EXPECT_STREQ(buf, "beta");
    ASSERT_TRUE(f.ReadLine(buf, sizeof(buf), &len));
    // The line is "gamma\r\r\n": the LF and one CR are dropped, and the other CR stays as data.
    EXPECT_STREQ(buf, "gamma\r") << "two line-end characters go, no more";
    // Four bytes hold three characters, so "abcdefgh" takes three calls: "abc", "def", "gh". No
    // empty line follows, as the last piece takes the line end with it.
    char small[4];
    ASSERT_TRUE(f.ReadLine(small, sizeof(small), &len));
    EXPECT_STREQ(small, "abc");
    ASSERT_TRUE(f.ReadLine(small, sizeof(small), &len));
    EXPECT_STREQ(small, "def");
    ASSERT_TRUE(f.ReadLine(small, sizeof(small), &len));
    EXPECT_STREQ(small, "gh");
    // A last line without a line end still succeeds; the call after it fails.
    ASSERT_TRUE(f.ReadLine(buf, sizeof(buf), &len));
    EXPECT_STREQ(buf, "last");
    EXPECT_FALSE(f.ReadLine(buf, sizeof(buf), &len));
}

TEST(File, ReadStringIsBoundedAndTerminated)
{
    // Length 11 leaves out the literal's own NUL, so the data end in "xyz" with no terminator,
    // which the last read relies on.
    WriteFile("strings.dat", std::string("ab\0cdef\0xyz", 11));
    YFile f;
    ASSERT_TRUE(f.Open("strings.dat", YFILE_READ));
    char buf[8];
    // The filler shows a write past the given size, which zeroed memory would hide.
    memset(buf, 'Q', sizeof(buf));
    int len = 0;
    ASSERT_TRUE(f.ReadString(buf, 3, &len));
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(len, 3);
    // "cdef" does not fit in 3 bytes: false, and what was stored is still terminated.
    memset(buf, 'Q', sizeof(buf));
    EXPECT_FALSE(f.ReadString(buf, 3, &len));
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 'Q') << "nothing written beyond the size";
    // Back to the start of "cdef" at offset 3, so the next read doesn't depend on where the failed
    // one stopped.
    f.Seek(3, 0);
    ASSERT_TRUE(f.ReadString(buf, 5, &len)) << "four characters and the NUL fill five bytes";
    EXPECT_STREQ(buf, "cdef");
    // Four bytes would hold "xyz" and a NUL, but the data have no NUL: the call reports failure
    // and still stores the text.
    EXPECT_FALSE(f.ReadString(buf, 4, &len)) << "the data end before the NUL";
    EXPECT_STREQ(buf, "xyz");
}

TEST(File, SeekOriginsAndGetStringAfter)
{
    WriteFile("seek.dat", "0123456789");
    YFile f;
    ASSERT_TRUE(f.Open("seek.dat", YFILE_READ));
    // With ten bytes, two before the end is 8, and three back from there is 5.
    EXPECT_TRUE(f.Seek(-2, 2));
    EXPECT_EQ(f.GetPos(), 8);
    EXPECT_TRUE(f.Seek(-3, 1));
    EXPECT_EQ(f.GetPos(), 5);
    EXPECT_FALSE(f.Seek(1, 3));
    EXPECT_EQ(f.GetPos(), 5);
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.m_bOpened);

    char out[8] = "junk";
    // Works on the strings passed in, so the closed file doesn't matter.
    EXPECT_TRUE(f.GetStringAfter("MESH: box01", "MESH: ", out));
    EXPECT_STREQ(out, "box01");
    EXPECT_TRUE(f.GetStringAfter("TEXTURE: a_very_long_texture_name.tga", "TEXTURE: ", out));
    EXPECT_STREQ(out, "a_very_") << "cut to the buffer";
    // A prefix that doesn't match empties the output as well as returning false.
    EXPECT_FALSE(f.GetStringAfter("FRAME: x", "MESH: ", out));
    EXPECT_STREQ(out, "");
}

class PathTest : public ::testing::Test {
protected:
    void SetUp() override { SetWorkDir("C:\\Game\\"); }
    // The work directory is a global, so a value left here would change the paths of later tests.
    void TearDown() override { g_szWorkDir[0] = 0; }
};

TEST_F(PathTest, FullPaths)
{
    EXPECT_STREQ(GetWorkDir(), "C:\\Game") << "one trailing backslash removed";
    // Each row gives the path through the folder and the one directly under the work directory. A
    // leading ".\" is dropped, a path with a drive is taken as it is, and a leading backslash
    // gives an empty result. These two prefix rules need something after the prefix: a name that
    // is just "\" or ".\" is appended unchanged.
    struct Case {
        const char* folder;
        const char* name;
        const char* inFolder;
        const char* full;
    } cases[] = {
        {"Models", ".\\tree.mod", "C:\\Game\\Models\\tree.mod", "C:\\Game\\tree.mod"},
        {"Models", "D:\\x\\tree.mod", "D:\\x\\tree.mod", "D:\\x\\tree.mod"},
        {"Models", "\\tree.mod", "", ""},
        {"Models", "", "", ""},
        {"Models\\", "tree.mod", "C:\\Game\\Models\\tree.mod", "C:\\Game\\tree.mod"},
        {"", "tree.mod", "C:\\Game\\tree.mod", "C:\\Game\\tree.mod"},
        {"Sounds", "\\", "C:\\Game\\Sounds\\\\", "C:\\Game\\\\"},
        {"Gfx", ".\\", "C:\\Game\\Gfx\\.\\", "C:\\Game\\.\\"},
    };
    for (const Case& c : cases) {
        char dst[MAX_PATH] = "junk";
        GetFullPathInFolder(dst, c.folder, c.name);
        EXPECT_STREQ(dst, c.inFolder) << c.folder << " + " << c.name;
        // Filled again so that a result left over from the call above can't pass.
        strcpy(dst, "junk");
        GetFullPath(dst, c.name);
        EXPECT_STREQ(dst, c.full) << c.name;
    }
    // With no work directory the name comes back alone, without a leading separator.
    g_szWorkDir[0] = 0;
    char dst[MAX_PATH];
    GetFullPath(dst, "tree.mod");
    EXPECT_STREQ(dst, "tree.mod");
}

TEST_F(PathTest, ResultsThatDoNotFitLeaveAnEmptyPath)
{
    std::string longName(300, 'n');
    char dst[MAX_PATH] = "junk";
    GetFullPathInFolder(dst, "Models", longName.c_str());
    EXPECT_STREQ(dst, "");
    // The prefix has 10 characters, so 249 more make 259, which with the terminator fills MAX_PATH
    // exactly.
    std::string name(MAX_PATH - 1 - strlen("C:\\Game\\M\\"), 'n');
    GetFullPathInFolder(dst, "M", name.c_str());
    EXPECT_EQ(strlen(dst), (size_t)MAX_PATH - 1) << "a path of 259 characters fits";
    GetFullPathInFolder(dst, std::string(600, 'f').c_str(), "tree.mod");
    EXPECT_STREQ(dst, "") << "nor does a long folder";
    // Eight bytes hold seven characters; the results asked for here are longer, and they are
    // dropped whole instead of cut.
    char tiny[8];
    GetFullPath(tiny, "tree.mod");
    EXPECT_STREQ(tiny, "");
    GetRelativePath("C:\\Game\\Models\\tree.mod", tiny);
    EXPECT_STREQ(tiny, "");
    EXPECT_FALSE(GetFileTitleFromPath("Models\\tree_long.mod", tiny));
}

TEST_F(PathTest, RelativePathsTitlesAndFolders)
{
    char dst[MAX_PATH];
    // The work directory is matched without regard to case and removed together with the separator
    // after it.
    GetRelativePath("C:\\GAME\\Models\\tree.mod", dst);
    EXPECT_STREQ(dst, "Models\\tree.mod");
    GetRelativePath("D:\\Other\\tree.mod", dst);
    EXPECT_STREQ(dst, "D:\\Other\\tree.mod");
    GetRelativePath("C:\\GameData\\x", dst);
    EXPECT_STREQ(dst, "Data\\x") << "the prefix needs no separator after it";
    g_szWorkDir[0] = 0;
    // An empty work directory matches, and the leading backslash is still removed.
    GetRelativePath("\\Models\\tree.mod", dst);
    EXPECT_STREQ(dst, "Models\\tree.mod");

    // The title is what follows the last slash or backslash. A path that ends in a separator
    // fails, whereas an empty path succeeds with an empty title.
    struct Title {
        const char* path;
        bool ok;
        const char* title;
    } titles[] = {
            {"Models\\", false, ""},
            {"tree.mod", true, "tree.mod"},
            {"ini/mainmenu.ini", true, "mainmenu.ini"},
            {"a\\b/c.txt", true, "c.txt"},
            {"", true, ""},
    };
    for (const Title& t : titles) {
        EXPECT_EQ(GetFileTitleFromPath(t.path, dst), t.ok) << t.path;
        EXPECT_STREQ(dst, t.title) << t.path;
    }

    // The folder is what precedes the last separator; if there is none, or it comes first, the
    // result is empty but still a success.
    struct Folder {
        const char* path;
        const char* folder;
    } folders[] = {
            {"Models\\tree.mod", "Models"},
            {"a/b\\c", "a/b"},
            {"tree.mod", ""},
            {"\\tree.mod", ""},
            {"", ""},
    };
    for (const Folder& f : folders) {
        EXPECT_TRUE(GetFolderOfPath(f.path, dst, sizeof(dst)));
        EXPECT_STREQ(dst, f.folder) << f.path;
    }
    // Here a short buffer cuts the result and the call succeeds, unlike the title and full path
    // helpers.
    char four[4];
    EXPECT_TRUE(GetFolderOfPath("Models\\tree.mod", four, sizeof(four)));
    EXPECT_STREQ(four, "Mod");
}

TEST(FileModule, InitCreatesLogsAndRestartsTheLog)
{
    // Shuts down a module an earlier test may have left running, before its log folder is removed.
    FinalizeFileModule();
    RemoveAll("Logs");
    ASSERT_TRUE(InitializeFileModule(true));
    EXPECT_TRUE(g_bPackageReadBuffer);
    EXPECT_EQ(std::string(GetWorkDir()), WinCwd());
    ASSERT_NE(g_pYFLog, nullptr);
    g_pYFLog->Log("first run");
    // Position 0 means the file begins with this text; the date after it varies and isn't
    // compared.
    EXPECT_EQ(
            ReadFile("Logs/YF.log").find("Yrvantis File Module Error Log\nCreated(or opened) on "),
            0u);

    // A second initialisation finalises the first: YF.log starts afresh.
    ASSERT_TRUE(InitializeFileModule(false));
    EXPECT_FALSE(g_bPackageReadBuffer);
    EXPECT_EQ(ReadFile("Logs/YF.log").find("first run"), std::string::npos);

    EXPECT_TRUE(FinalizeFileModule());
    EXPECT_EQ(g_pYFLog, nullptr);
    EXPECT_STREQ(GetWorkDir(), "");
    std::string text = ReadFile("Logs/YF.log");
    ASSERT_GT(text.size(), 30u);
    // The closing message is 30 characters long with its line feed, so it has to be the very end
    // of the log.
    EXPECT_EQ(text.substr(text.size() - 30), "Log file closed successfully!\n");
}

TEST(FileModule, OpenInFolderUsesTheWorkDirectory)
{
    // The case differs on purpose between this path and the ones used below, so the open must find
    // the file regardless of case. The relative path keeps the caller's spelling and loses the
    // ".\".
    WriteFile("wd/Models/tree.mod", "MOXBdata");
    SetWorkDir((WinCwd() + "\\WD").c_str());
    YFile f;
    EXPECT_TRUE(f.OpenInFolder("models", ".\\TREE.mod", YFILE_READ));
    EXPECT_EQ(f.m_dwOpenFlags, (DWORD)(YFILE_READ | YFILE_BINARY));
    EXPECT_STREQ(f.m_szRelativePath, "models\\TREE.mod");
    g_szWorkDir[0] = 0;
}
