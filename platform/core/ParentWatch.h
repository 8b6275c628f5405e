// A program that only serves the one that started it.
#pragma once

// From now on the process ends (SIGTERM) when its parent ends, by any signal or exit. When the
// parent is no longer the one the process started with, it ends at once.
void EndWithParent();
