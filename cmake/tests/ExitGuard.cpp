// Linked into every test binary. The game's critical errors end the process with exit code 0,
// which CTest would read as a pass: an exit while a test runs fails the binary instead. Death
// tests that expect such an exit run in a child of their own and are left alone.
#include "cmake/tests/ExitGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_exitAllowed = false;

void FailAnExitInsideATest()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test || g_exitAllowed || testing::internal::InDeathTestChild())
        return;
    fprintf(stderr, "%s.%s ended the process while it ran\n", test->test_suite_name(),
            test->name());
    std::_Exit(1);
}

const bool g_registered = std::atexit(FailAnExitInsideATest) == 0;

} // namespace

void AllowExitInsideThisTest()
{
    g_exitAllowed = true;
}
