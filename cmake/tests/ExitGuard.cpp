// Linked into every test binary, with the binary's main. The game's critical errors end the
// process with exit(), and an exit with code 0 would read as a pass to CTest: an exit anywhere
// but the return from main fails the binary instead, from the static constructors to the static
// destructors (an environment's TearDown, a suite's set-up, a destructor that exits again).
// Death tests that expect such an exit run in a child of their own and are left alone.
#include "cmake/tests/ExitGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_exitAllowed = false;
bool g_returned = false;
int g_result = 0;
// What the first exit found, noted before the static destructors take the test framework down.
bool g_deathTestChild = false;
char g_runningTest[256] = "";

void NoteTheExit()
{
    g_deathTestChild = testing::internal::InDeathTestChild();
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
        snprintf(g_runningTest, sizeof(g_runningTest), "%s.%s", test->test_suite_name(),
                 test->name());
}

void JudgeTheExit(int status, void*)
{
    if (g_exitAllowed || g_deathTestChild)
        return;
    if (g_returned && status == g_result)
        return;
    if (g_returned)
        fprintf(stderr, "The process ended with %d after its tests had returned %d\n", status,
                g_result);
    else if (g_runningTest[0])
        fprintf(stderr, "%s ended the process while it ran\n", g_runningTest);
    else
        fprintf(stderr, "The process ended with %d outside its tests\n", status);
    std::_Exit(g_result != 0 ? g_result : 1);
}

// Before every other static object of the binary is made, so that the judge runs after every
// static destructor, and sees the status of the last exit.
__attribute__((constructor(101))) void RegisterTheJudge()
{
    on_exit(JudgeTheExit, nullptr);
}

} // namespace

void AllowExitInsideThisTest()
{
    g_exitAllowed = true;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    atexit(NoteTheExit);
    g_result = RUN_ALL_TESTS();
    g_returned = true;
    return g_result;
}
