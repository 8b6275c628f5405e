// A program that only serves the one that started it.
#pragma once
#include "platform/core/WinTypes.h"

// From now on the process ends (SIGTERM) when its parent ends, by any signal or exit. When the
// parent is no longer the one that started it (parentId, the process id that one handed over;
// 0: the parent of now), it ends at once.
void EndWithParent(DWORD parentId = 0);

// The process id handed over as "parent:ID" among the arguments; 0 when none is.
DWORD ParentIdArgument(int argc, char* argv[]);
