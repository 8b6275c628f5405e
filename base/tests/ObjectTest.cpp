/*
 * Checks how object messages are built and where they end up, and how object names are stored. A
 * message is prefixed with the class name in brackets and the object name in quotes, then goes to
 * the debugger output, captured here from stderr, and under some conditions to Logs/Msg.log. Those
 * conditions live in globals, which the message tests set before logging and inspect afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/FIniFile.h"
#include "base/YObject.h"
#include "platform/core/Debug.h"
#include "base/tests/TestUtil.h"

namespace {

// At level 1 a message reaches the file only while g_bMsgLogError is set, at level 2 without it,
// and at level 0 it goes nowhere. The tests change these globals, so they are reset around each
// test.
class MsgLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("Logs");
        RemoveAll("ini");
        CreateDirectoryForLogs();
        g_iMsgLogLevel = 1;
        g_bMsgLogError = 0;
        // While this is true, the next write to the file starts it afresh instead of appending.
        g_bMsgLogFirstWrite = true;
        SetCommandLineForTesting("Skyrampart");
    }
    void TearDown() override
    {
        SetCommandLineForTesting(nullptr);
        g_iMsgLogLevel = 1;
        g_bMsgLogError = 0;
    }
    // Writing a placeholder file brings the folder into being, which a message needs before it can
    // reach Msg.log.
    static void CreateDirectoryForLogs() { WriteFile("Logs/.keep", ""); }
};

} // namespace

TEST_F(MsgLogTest, ErrorReportReachesTheFileOnce)
{
    FIniFile ini;
    testing::internal::CaptureStderr();
    // SetUp removed the ini folder, so this Init fails. The flag was 0 before the call, so the
    // report gets into the file because the failure itself raises it.
    EXPECT_FALSE(ini.Init("", "ini\\mainmenu.ini"));
    std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_NE(debug.find("[FIniFile]\"ini\\mainmenu.ini\"Init(): Error occurs."), std::string::npos)
            << debug;
    EXPECT_EQ(g_bMsgLogError, 0) << "the write clears the flag";

    std::string text = ReadFile("Logs/Msg.log");
    // "Wed Jun 30 21:49:08 1993", then the class, the object name and the message.
    ASSERT_GT(text.size(), 24u);
    std::string stamp = text.substr(0, 24);
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(stamp.substr(0, 3)), std::string::npos)
            << stamp;
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(stamp.substr(4, 3)),
            std::string::npos)
            << stamp;
    // This fixture sets no fixed clock, so the shape of the stamp is checked and not its value:
    // spaces at 3, 7, 10 and 19, colons at 13 and 16.
    for (size_t i : {3, 7, 10, 19})
        EXPECT_EQ(stamp[i], ' ') << stamp;
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[16], ':');
    EXPECT_EQ(text.substr(24), " [FIniFile]\"ini\\mainmenu.ini\"Init(): Error occurs.\n");

    // A message while the flag is clear goes only to the debugger output.
    YData window("mainmenu");
    testing::internal::CaptureStderr();
    YObject::LogMessage(&window, "Create_Window(): %s", "no parent");
    debug = testing::internal::GetCapturedStderr();
    EXPECT_NE(debug.find("[YData]\"mainmenu\"Create_Window(): no parent"), std::string::npos);
    EXPECT_EQ(ReadFile("Logs/Msg.log"), text);

    // The next report is appended.
    g_bMsgLogError = 1;
    testing::internal::CaptureStderr();
    YObject::LogMessage(&window, "second");
    testing::internal::GetCapturedStderr();
    std::string after = ReadFile("Logs/Msg.log");
    EXPECT_EQ(after.find(text), 0u);
    // Searching from the old length makes sure that the match is the newly appended report.
    EXPECT_NE(after.find("[YData]\"mainmenu\"second\n", text.size()), std::string::npos);
}

TEST_F(MsgLogTest, FirstWriteOfARunEmptiesTheOldFile)
{
    WriteFile("Logs/Msg.log", "old run\n");
    g_iMsgLogLevel = 2;
    testing::internal::CaptureStderr();
    YObject::LogMessage(nullptr, "new run");
    // Just the first write empties the file, so this line must join the one before it. A null
    // object leaves both the class and the name empty.
    YObject::LogMessage(nullptr, "again");
    testing::internal::GetCapturedStderr();
    std::string text = ReadFile("Logs/Msg.log");
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_NE(text.find("[]\"\"new run\n"), std::string::npos);
    EXPECT_NE(text.find("[]\"\"again\n"), std::string::npos);
}

TEST_F(MsgLogTest, LevelZeroAndMissingFolder)
{
    g_iMsgLogLevel = 0;
    g_bMsgLogError = 1;
    testing::internal::CaptureStderr();
    YObject::LogMessage(nullptr, "silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(FileExists("Logs/Msg.log"));

    g_iMsgLogLevel = 1;
    RemoveAll("Logs");
    testing::internal::CaptureStderr();
    YObject::LogMessage(nullptr, "nowhere to go");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nowhere to go"), std::string::npos);
    EXPECT_EQ(g_bMsgLogError, 1) << "the flag stays set for the next message";
    // The failed write does not use up the fresh start either.
    EXPECT_TRUE(g_bMsgLogFirstWrite);
}

TEST(NamedObject, NamesAndClassNames)
{
    YObject o;
    EXPECT_STREQ(o.m_szName, "");
    EXPECT_STREQ(o.m_szClassName, "YObject");
    EXPECT_EQ(o.m_nInitCount, 0);
    // 40 characters go in and 31 are kept; the class name below is cut at the same length.
    o.SetName("0123456789012345678901234567890123456789");
    EXPECT_STREQ(o.m_szName, "0123456789012345678901234567890");
    o.SetClassName("AVeryLongClassNameThatDoesNotFitAtAll");
    EXPECT_EQ(strlen(o.m_szClassName), 31u);
    EXPECT_TRUE(o.Release());

    YData d("d");
    YControl c("c");
    FIniFile f("f");
    EXPECT_STREQ(d.m_szClassName, "YData");
    EXPECT_STREQ(c.m_szClassName, "YControl");
    EXPECT_STREQ(f.m_szClassName, "FIniFile");
    EXPECT_STREQ(f.m_szName, "f");
    EXPECT_EQ(f.m_nMode, 2);
    // Deleting through the base pointer is defined only if the YObject destructor is virtual.
    YObject* base = new FIniFile("virtual");
    delete base;
}
