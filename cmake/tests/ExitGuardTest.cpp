// The exit guard of the test binaries: this binary runs itself with an exit planted at one point
// of the program's life, after a passing or a failing test, and each such run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Windows.h"

namespace {

// The point where a child exits, and whether its test fails: set by the parent for its child.
const char* const kAt = "EXIT_GUARD_AT";
const char* const kFail = "EXIT_GUARD_FAIL";

// Exits with 0, the one status that would read as a pass. With the variable unset, as in a run by
// hand, every planted point does nothing.
void ExitIfAt(const char* point)
{
    const char* at = getenv(kAt);
    if (at && strcmp(at, point) == 0)
        exit(0);
}

// A static object, so its constructor runs before main and its destructor after main has returned.
struct Planted {
    Planted() { ExitIfAt("static constructor"); }
    ~Planted() { ExitIfAt("static destructor"); }
} g_planted;

class PlantedEnvironment : public testing::Environment {
public:
    void SetUp() override { ExitIfAt("environment set-up"); }
    void TearDown() override { ExitIfAt("environment tear-down"); }
};
// Registered during static initialisation, before main starts the tests; the framework owns the
// environment and deletes it.
testing::Environment* const g_environment =
        testing::AddGlobalTestEnvironment(new PlantedEnvironment);

class ExitGuardChild : public testing::Test {
protected:
    static void SetUpTestSuite() { ExitIfAt("suite set-up"); }
    static void TearDownTestSuite() { ExitIfAt("suite tear-down"); }
};

TEST_F(ExitGuardChild, Run)
{
    if (!getenv(kAt))
        GTEST_SKIP() << "runs only as the child of ExitGuard";
    ExitIfAt("test");
    EXPECT_EQ(getenv(kFail), nullptr) << "the failing child";
}

TEST(ExitGuard, AnExitAnywhereButTheReturnFromMainFailsTheBinary)
{
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileName(nullptr, exe, sizeof(exe)), 0u);
    // The static destructor needs a failed test before it: main has then returned 1 and the late
    // exit(0) differs from it. After a passing test both would be 0, which the guard accepts.
    const struct {
        const char* at;
        bool failingTest;
        bool passes;
    } cases[] = {
            {"nowhere", false, true},
            {"nowhere", true, false},
            {"static constructor", false, false},
            {"environment set-up", false, false},
            {"suite set-up", false, false},
            {"test", false, false},
            {"suite tear-down", false, false},
            {"environment tear-down", true, false},
            {"static destructor", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.failingTest ? " after a failed test" : ""));
        setenv(kAt, c.at, 1);
        if (c.failingTest)
            setenv(kFail, "1", 1);
        // The filter keeps the child from running the parent's test and starting children of its
        // own.
        std::string cmd = "cmake_exit_guard_tests --gtest_filter=ExitGuardChild.Run";
        STARTUPINFO si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        BOOL started = CreateProcess(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &si, &pi);
        // Cleared before the first assertion can leave the loop, or the parent would exit at the
        // planted point itself, and a later case would inherit the failure.
        unsetenv(kAt);
        unsetenv(kFail);
        ASSERT_TRUE(started);
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        // Starts as a nonzero value, so a failed query can't look like a clean exit.
        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (c.passes)
            EXPECT_EQ(code, 0u);
        else
            EXPECT_NE(code, 0u);
    }
}

} // namespace
