// Linked into every test binary, with the binary's main. The game's critical errors end the
// process with exit code 0, which CTest would read as a pass: an exit anywhere but the return
// from main fails the binary instead, from the static constructors to the static destructors
// (an environment's TearDown, a suite's set-up, a destructor that exits again). Death tests that
// expect such an exit run in a child of their own and are left alone.
#include "cmake/tests/ExitGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_exitAllowed = false;
bool g_inMain = false;
bool g_returned = false;
int g_result = 0;

void JudgeTheExit(int status, void*)
{
    if (g_exitAllowed || (g_inMain && testing::internal::InDeathTestChild()))
        return;
    if (g_returned && status == g_result)
        return;
    const testing::TestInfo* test =
            g_inMain ? testing::UnitTest::GetInstance()->current_test_info() : nullptr;
    if (g_returned)
        fprintf(stderr, "The process ended with %d after its tests had returned %d\n", status,
                g_result);
    else if (test)
        fprintf(stderr, "%s.%s ended the process while it ran\n", test->test_suite_name(),
                test->name());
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
    g_inMain = true;
    testing::InitGoogleTest(&argc, argv);
    g_result = RUN_ALL_TESTS();
    g_returned = true;
    return g_result;
}
