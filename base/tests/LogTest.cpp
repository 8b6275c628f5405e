/*
 * Pins the exact text that the two log classes leave on disk. The fixture swaps the clock for a
 * fixed time, so expected lines can hold a literal stamp, and removes the Logs folder first, so a
 * test starts with no log from an earlier one. The tests then go through Init, Log and Release and
 * read the file back.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "base/tests/TestUtil.h"

namespace {

// The third field is the day of the week (2 is Tuesday) and the fourth the day of the month, so
// the header prints 05/03/2002, day first.
void March5th2002(SYSTEMTIME* st)
{
    *st = SYSTEMTIME{2002, 3, 2, 5, 14, 7, 9, 0};
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTimeSourcesForTesting(nullptr, nullptr, March5th2002);
        RemoveAll("Logs");
    }
    // Takes the fixed clock out again so that it does not outlive the test.
    void TearDown() override { SetTimeSourcesForTesting(nullptr, nullptr, nullptr); }
};

const char* kHeader = "Title X\nCreated(or opened) on 05/03/2002 14:07:09\n\n";

} // namespace

TEST_F(LogTest, HeaderLinesAndClosingLine)
{
    YLogFile log;
    ASSERT_TRUE(log.Init("T.log", "Title X", false));
    EXPECT_TRUE(FileExists("Logs")) << "Init creates the Logs folder";
    EXPECT_EQ(ReadFile("Logs/T.log"), kHeader);

    EXPECT_TRUE(log.Log("YFilePackage::Open(), Incorrect version %d!", 3));
    // On disk before the call returns.
    EXPECT_EQ(ReadFile("Logs/T.log"),
            std::string(kHeader) + "[14:07:09] YFilePackage::Open(), Incorrect version 3!\n");

    EXPECT_TRUE(log.Release());
    EXPECT_EQ(ReadFile("Logs/T.log"),
            std::string(kHeader) + "[14:07:09] YFilePackage::Open(), Incorrect version 3!\n" +
                    "[14:07:09] Log file closed successfully!\n");
    EXPECT_EQ(log.m_pFile, nullptr);
    EXPECT_TRUE(log.Log("dropped")) << "a closed log drops lines";

    // Appending keeps the old text; a fresh Init starts over.
    ASSERT_TRUE(log.Init("T.log", "Title X", true));
    log.Release();
    EXPECT_EQ(ReadFile("Logs/T.log").find(kHeader), 0u);
    // The search starts at 10, past the header at 0, so a hit has to be the second header, written
    // by the appending Init.
    EXPECT_NE(ReadFile("Logs/T.log").find(kHeader, 10), std::string::npos);
    ASSERT_TRUE(log.Init("T.log", "Title X", false));
    EXPECT_EQ(ReadFile("Logs/T.log"), kHeader);
    log.Release();
}

TEST_F(LogTest, LongMessageIsCut)
{
    YLogFile log;
    ASSERT_TRUE(log.Init("Long.log", "L", false));
    std::string big(5000, 'x');
    EXPECT_TRUE(log.Log("%s", big.c_str()));
    log.Release();
    std::string text = ReadFile("Logs/Long.log");
    // The limit counts the message alone: 5000 characters shrink to 2047, and the stamp and line
    // feed come on top.
    std::string expected = "[14:07:09] " + std::string(2047, 'x') + "\n";
    EXPECT_NE(text.find(expected), std::string::npos);
    EXPECT_EQ(text.find(std::string(2048, 'x')), std::string::npos);
}

TEST_F(LogTest, UnopenableLogDropsLines)
{
    YLogFile log;
    // Init returns true although nothing was opened; the null m_pFile is what shows it.
    EXPECT_TRUE(log.Init("no-such-folder\\x.log", "T", false));
    EXPECT_EQ(log.m_pFile, nullptr);
    EXPECT_TRUE(log.Log("nothing"));
    EXPECT_TRUE(log.Release());
}

TEST_F(LogTest, EngineLogHasFixedTitleAndNoClosingLine)
{
    Y3DErrorLog log;
    // Without Logs the engine log opens nothing: it does not create the folder.
    EXPECT_TRUE(log.Init("Y3D.log", false));
    EXPECT_FALSE(FileExists("Logs"));
    EXPECT_TRUE(Y3DErrorLog::Log(&log, "dropped %d", 1));
    log.Release();

    CreateFolderIfMissing("Logs");
    ASSERT_TRUE(log.Init("Y3D.log", false));
    EXPECT_TRUE(Y3DErrorLog::Log(&log, "Y3DDevice::Init(), %s", "no device"));
    EXPECT_TRUE(Y3DErrorLog::Log(nullptr, "a null log does nothing"));
    log.Release();
    // Comparing the whole file also proves that the null call and Release added nothing.
    EXPECT_EQ(ReadFile("Logs/Y3D.log"),
            "Yrvantis 3D Error Log\nCreated(or opened) on 05/03/2002 14:07:09\n\n"
            "[14:07:09] Y3DDevice::Init(), no device\n");
}
