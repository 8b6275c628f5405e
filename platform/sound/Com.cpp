/*
 * A per-thread counter backs both calls; surplus uninitialise calls are ignored.
 */
#include "platform/sound/Com.h"

namespace {
thread_local int t_comInits = 0;
}

HRESULT CoInitialize(LPVOID)
{
    return t_comInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_comInits > 0)
        t_comInits--;
}
