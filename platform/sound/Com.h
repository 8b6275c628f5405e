// COM initialisation for a thread. The platform layer's interfaces need none, so these only
// count the calls: the first CoInitialize of a thread gives S_OK, later ones S_FALSE.
#pragma once
#include "platform/core/WinTypes.h"

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
