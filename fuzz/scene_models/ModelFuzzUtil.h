// Shared by the mesh, frame and model fuzz targets: a no-render device in the play run mode on
// an engine base, so that loaders keep everything they read while nothing is drawn.
#pragma once
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"

struct ModelFuzzEnv {
    Y3DEngineBase engine;
    Y3DDevice device;
};

// Made once: quiet logs, the engine base wired to the device.
ModelFuzzEnv& FuzzEnv();
