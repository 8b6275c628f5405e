// The Win32 interface of the platform layer in one include: types, clocks, threads and
// synchronisation, paths and debug output from the core; windows, messages, input,
// resources, processes, libraries and display settings from this area.
#pragma once
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Sync.h"
#include "platform/core/Time.h"
#include "platform/core/WinTypes.h"
#include "platform/win/Display.h"
#include "platform/win/Input.h"
#include "platform/win/Library.h"
#include "platform/win/Process.h"
#include "platform/win/Resource.h"
#include "platform/win/Window.h"
