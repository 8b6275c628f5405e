#include "platform/core/ParentWatch.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

void EndWithParent(DWORD parentId)
{
    pid_t parent = parentId ? (pid_t)parentId : getppid();
    // Delivered when the thread that started this process ends: the game starts its children
    // from its main thread.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return;
    // A parent that ended before the watch was armed sent nothing.
    if (getppid() != parent)
        raise(SIGTERM);
}

DWORD ParentIdArgument(int argc, char* argv[])
{
    const char kKey[] = "parent:";
    for (int i = 1; i < argc; i++) {
        if (!argv[i] || strncmp(argv[i], kKey, sizeof(kKey) - 1) != 0)
            continue;
        const char* digits = argv[i] + sizeof(kKey) - 1;
        char* end = nullptr;
        unsigned long id = strtoul(digits, &end, 10);
        if (end != digits && *end == '\0' && *digits != '-' && id > 0 && id <= 0x7FFFFFFFul)
            return (DWORD)id;
    }
    return 0;
}
