// Spawning helpers of the level scene.
#pragma once
#include "render/Y3DMath.h"

// A random horizontal unit vector; its angle in whole degrees (0 to 359) is returned.
int RandomHorizontalDirection(Y3DVector3* out);
