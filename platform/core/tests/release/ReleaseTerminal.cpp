/*
 * Sends one debug line and one warning while a callback is installed that prints whatever reaches
 * it.
 */
#include <cstdio>

#include "platform/core/Debug.h"

namespace {

void Log(const char* text)
{
    printf("logged: %s\n", text);
}

} // namespace

int main()
{
    SetDebugLog(Log);
    OutputDebugString("a debug line");
    OutputWarningString("a warning");
    SetDebugLog(nullptr);
    return 0;
}
