#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Debug.h"

namespace {

std::vector<std::string> g_logged;

void Keep(const char* text)
{
    g_logged.push_back(text);
}

struct Said {
    std::string terminal;
    std::vector<std::string> logged;
};

Said Say(bool onTerminal, bool warning, const char* text)
{
    g_logged.clear();
    SetDebugLog(Keep);
    SetDebugLinesOnTerminal(onTerminal);
    testing::internal::CaptureStderr();
    if (warning)
        OutputWarningString(text);
    else
        OutputDebugString(text);
    Said said{testing::internal::GetCapturedStderr(), g_logged};
    SetDebugLinesOnTerminal(true);
    SetDebugLog(nullptr);
    return said;
}

} // namespace

// Debug lines go to the terminal or, where they stay off it, to the log; a warning goes to both.
TEST(DebugOutput, DebugLinesTerminalOrLogWarningsBoth)
{
    struct Case {
        bool onTerminal;
        bool warning;
        const char* terminal;
        std::vector<std::string> logged;
    } cases[] = {
        {true, false, "[debug] Direct3D: gone\n", {}},
        {false, false, "", {"Direct3D: gone"}},
        {true, true, "Direct3D: gone\n", {"Direct3D: gone"}},
        {false, true, "Direct3D: gone\n", {"Direct3D: gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.onTerminal) + " " + std::to_string(c.warning));
        Said said = Say(c.onTerminal, c.warning, "Direct3D: gone");
        EXPECT_EQ(said.terminal, c.terminal);
        EXPECT_EQ(said.logged, c.logged);
    }
    // A text that ends its own line gets no second line end.
    EXPECT_EQ(Say(true, true, "two\n").terminal, "two\n");

    // Without a log the line is dropped.
    SetDebugLinesOnTerminal(false);
    g_logged.clear();
    testing::internal::CaptureStderr();
    OutputDebugString("nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_logged.empty());
    SetDebugLinesOnTerminal(true);
}
