#include "platform/core/ParentWatch.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Read as the program starts, before its parent has had much chance to end.
const pid_t g_startParent = getppid();

} // namespace

void EndWithParent()
{
    // Delivered when the thread that started this process ends: the game starts its children
    // from its main thread.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return;
    if (getppid() != g_startParent)
        raise(SIGTERM);
}
