// The nearest hit of a ray trace through the collision world, terrain, plants, models or world.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DMeshProps.h"

class Y3DModel;
struct Y3DFrameBox;

struct Y3DRayTraceResult {
    Y3DVector3 HitPoint;    // where the trace stops at the surface
    Y3DVector3 ExactPoint;  // exactly on the hit plane (collision world only)
    Y3DVector3 Normal;
    float Fraction;  // 0 at the start, 1 at the end; 1 means no hit
    int HitKind;     // 0 terrain, 1 collision-world side, 2 model box, 3 plant
    Y3DMeshProps Props;         // kind 1
    Y3DModel* HitModel;         // kind 2
    Y3DModel* TopModel;         // kind 2: the outermost model of the traced hierarchy
    Y3DFrameBox* HitBox;        // kind 2: null for a model's own box
    int HitPlant;               // kind 3: index of the plant
};

static_assert(offsetof(Y3DRayTraceResult, Fraction) == 36 &&
                  offsetof(Y3DRayTraceResult, Props) == 44 &&
                  sizeof(Y3DRayTraceResult) == (sizeof(void*) == 8 ? 120 : 100),
              "ray-trace result");
