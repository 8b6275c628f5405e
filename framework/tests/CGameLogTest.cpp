/*
 * Checks the exact text that CGameLog leaves on disk by logging to small files and comparing their
 * whole contents. Most tests open a log of their own, while those on debug lines and on a critical
 * line in an open log go through g_GameLog. A critical line ends the process, so the death tests
 * run it in a child process and the parent judges exit code, standard error and, where there is
 * one, the file left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/CGameLog.h"
#include "platform/core/Debug.h"

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened reads
// as empty text.
std::string ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace

TEST(CGameLog, LinesForEachLevel)
{
    // Levels 1 to 3 have a prefix of their own, 0 and 5 have none, and a null source drops the
    // parentheses as well.
    struct Case {
        int level;
        const char* source;
        const char* expected;
    } cases[] = {
        {1, "CGame::Init", "- Log: (CGame::Init) Started 3 of 4.\n"},
        {2, "CSRAI::ParseCommand", "- Warning: (CSRAI::ParseCommand) Started 3 of 4.\n"},
        {3, "CCommonScene::LoadScene", "- Error: (CCommonScene::LoadScene) Started 3 of 4.\n"},
        {5, "X::Y", "(X::Y) Started 3 of 4.\n"},
        {0, nullptr, "Started 3 of 4.\n"},
        {3, nullptr, "- Error: Started 3 of 4.\n"},
    };
    for (const Case& c : cases) {
        CGameLog log;
        ASSERT_TRUE(log.Open("Levels.log", true));
        EXPECT_TRUE(log.Log(c.level, c.source, "Started %d of %s.", 3, "4"));
        // Each line is on disk before Log returns.
        EXPECT_EQ(ReadAll("Levels.log"), c.expected) << c.level;
        log.Close();
    }
}

TEST(CGameLog, SourceIsTextNotFormat)
{
    CGameLog log;
    ASSERT_TRUE(log.Open("Source.log", true));
    // The source must be copied as it stands: were it used as a format, its %s, %n and %d would
    // take arguments that were never passed. The message is a format, so its %% becomes one %.
    EXPECT_TRUE(log.Log(3, "Odd%s%n%d::Name", "100%% sure"));
    log.Close();
    EXPECT_EQ(ReadAll("Source.log"), "- Error: (Odd%s%n%d::Name) 100% sure\n");
}

// Also the text of exactly the size of the line's first buffer (1024 with its terminator) and
// the lengths beside it.
TEST(CGameLog, LongLinesAreWrittenWhole)
{
    std::string source(600, 'S');
    for (size_t length : {1022, 1023, 1024, 3000}) {
        SCOPED_TRACE(length);
        // The bar in the format makes up the missing character: for 1023, 1022 letters and the bar
        // fill 1024 bytes with the terminator. It is also the last character, so a cut line would
        // lose it.
        std::string message(length - 1, 'm');
        CGameLog log;
        ASSERT_TRUE(log.Open("Long.log", true));
        EXPECT_TRUE(log.Log(2, source.c_str(), "%s|", message.c_str()));
        log.Close();
        EXPECT_EQ(ReadAll("Long.log"), "- Warning: (" + source + ") " + message + "|\n");
    }
}

TEST(CGameLog, OpenTruncatesOrAppends)
{
    WriteAll("Keep.log", "old\n");
    CGameLog log;
    // False appends to what is there, true empties the file first.
    ASSERT_TRUE(log.Open("Keep.log", false));
    log.Log(1, nullptr, "new");
    log.Close();
    EXPECT_EQ(ReadAll("Keep.log"), "old\n- Log: new\n");

    ASSERT_TRUE(log.Open("Keep.log", true));
    log.Log(1, nullptr, "fresh");
    log.Close();
    EXPECT_EQ(ReadAll("Keep.log"), "- Log: fresh\n");

    // Appending must also create a file that does not exist yet.
    remove("Created.log");
    ASSERT_TRUE(log.Open("Created.log", false));
    log.Close();
    EXPECT_EQ(ReadAll("Created.log"), "");
}

TEST(CGameLog, OpenRefusesBadPathsAndASecondFile)
{
    CGameLog log;
    EXPECT_FALSE(log.Open(nullptr, true));
    EXPECT_FALSE(log.Open("", true));
    EXPECT_FALSE(log.Open("NoSuchFolder\\Game.log", true));
    // Failed opens leave no handle, so the same object can still open a file below.
    EXPECT_EQ(log.m_pFile, nullptr);

    ASSERT_TRUE(log.Open("First.log", true));
    // Refused while First.log is open; the log goes on writing there, and Second.log is not even
    // created.
    EXPECT_FALSE(log.Open("Second.log", true));
    log.Log(1, nullptr, "one");
    log.Close();
    EXPECT_EQ(ReadAll("First.log"), "- Log: one\n");
    EXPECT_FALSE(std::ifstream("Second.log").good());
}

TEST(CGameLog, ClosedLogWritesNothing)
{
    CGameLog log;
    EXPECT_FALSE(log.Log(1, "A::B", "dropped"));
    ASSERT_TRUE(log.Open("Closed.log", true));
    log.Close();
    // Closing twice is allowed.
    log.Close();
    EXPECT_FALSE(log.Log(3, "A::B", "dropped"));
    EXPECT_EQ(ReadAll("Closed.log"), "");
}

// A Critical line is the process's failure: written, said on standard error, exit code 1.
TEST(CGameLogDeathTest, CriticalWritesClosesAndFailsTheProcess)
{
    const std::string line =
            "- Critical Error: (CGame::Init) Failed to open package [Pellowick_EN_1.pck].\n";
    // Removed first, so that the text read at the end can only come from the child process.
    remove("Critical.log");
    // The match covers all of standard error: had Log returned, "still running" would break it.
    EXPECT_EXIT(
        {
            g_GameLog.Open("Critical.log", true);
            g_GameLog.Log(4, "CGame::Init", "Failed to open package [%s].", "Pellowick_EN_1.pck");
            fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(line));
    EXPECT_EQ(ReadAll("Critical.log"), line);
}

// With no file open, the line still reaches standard error and the process still ends with code 1.
TEST(CGameLogDeathTest, CriticalFailsAlsoWhenTheLogIsClosed)
{
    EXPECT_EXIT(
        {
            CGameLog log;
            log.Open("ReadOnly\\Game.log", true);
            log.Log(4, "CGame::Init", "Failed to open package %d.", 7);
            fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(1),
        ::testing::Eq(std::string("- Critical Error: (CGame::Init) Failed to open package 7.\n")));
}

// The debug lines that stay off the terminal land in the game's log, until it is closed.
TEST(CGameLog, DebugLinesUntilClosed)
{
    ASSERT_TRUE(g_GameLog.Open("DebugLines.log", true));
    SetDebugLog(CGameLog::LogDebugLine);
    SetDebugLinesOnTerminal(false);
    OutputDebugString("Direct3D: the device window is gone\n");
    g_GameLog.Log(2, "A::B", "after it");
    g_GameLog.Close();
    ASSERT_TRUE(g_GameLog.Open("AfterClose.log", true));
    // Close also ended the forwarding of debug lines, and opening another file does not bring it
    // back, so this line must not reach AfterClose.log.
    OutputDebugString("after the close");
    g_GameLog.Close();
    // A process-wide setting, put back for the tests that follow.
    SetDebugLinesOnTerminal(true);
    EXPECT_EQ(ReadAll("DebugLines.log"), "- Log: (debug) Direct3D: the device window is gone\n"
                                         "- Warning: (A::B) after it\n");
    EXPECT_EQ(ReadAll("AfterClose.log"), "");
}
