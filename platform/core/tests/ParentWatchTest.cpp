#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/core/ParentWatch.h"

namespace {

// The id of a process that has ended.
pid_t EndedProcess()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

enum Handed { kTheParent, kNone, kAnEndedOne };

} // namespace

// The watch goes on while the parent is the one handed over (or, with none, the parent of now);
// a parent that is gone already ends the process at once.
TEST(ParentWatchDeathTest, EndsAtOnceWhenTheHandedParentIsGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (Handed handed : {kTheParent, kNone, kAnEndedOne}) {
        SCOPED_TRACE(handed);
        auto run = [handed] {
            DWORD id = handed == kTheParent ? (DWORD)getppid()
                     : handed == kNone      ? 0
                                            : (DWORD)EndedProcess();
            signal(SIGTERM, SIG_DFL);
            EndWithParent(id);
            std::_Exit(0);
        };
        if (handed == kAnEndedOne)
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGTERM), "");
        else
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    }
}

TEST(ParentWatch, TheHandedIdIsReadFromTheArguments)
{
    struct Case {
        std::vector<const char*> args;
        DWORD id;
    } cases[] = {
        {{"Prepdesk.exe"}, 0},
        {{"Prepdesk.exe", "parent:4321"}, 4321},
        {{"Prepdesk.exe", "other", "parent:17"}, 17},
        {{"Prepdesk.exe", "parent:"}, 0},
        {{"Prepdesk.exe", "parent:12x"}, 0},
        {{"Prepdesk.exe", "parent:-5"}, 0},
        {{"Prepdesk.exe", "parent:0"}, 0},
        {{"Prepdesk.exe", "parent:2147483647"}, 2147483647}, // the largest process id
        {{"Prepdesk.exe", "parent:2147483648"}, 0},
        {{"Prepdesk.exe", "parent:99999999999"}, 0},
        {{"Prepdesk.exe", "Parent:5"}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(ParentIdArgument((int)c.args.size(), const_cast<char**>(c.args.data())), c.id);
    }
}
