// Support for the sanitizer builds.
#pragma once

// Keeps every shared library loaded so far mapped until the process ends. LeakSanitizer reports
// at exit and names a frame by the library mapped at its address: a driver unloaded before
// (libGL unloads the DRI driver when the display closes) leaves frames without a library, which
// no suppression can match. Does nothing outside the sanitizer builds.
void KeepLoadedLibraries();
