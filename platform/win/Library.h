// Libraries over dlopen. The DirectX 8.1 probe "dpnhpast.dll" stands for the libraries this
// platform layer itself needs (OpenGL and SDL2): it loads exactly when the game can run here.
// Any other name is opened as given, then as "libNAME.so" and "NAME.so" for a "NAME.dll".
#pragma once
#include "platform/core/WinTypes.h"

HMODULE LoadLibrary(LPCSTR name);
#define LoadLibraryA LoadLibrary
BOOL FreeLibrary(HMODULE module);
