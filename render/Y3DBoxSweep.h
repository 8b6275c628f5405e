// An axis-aligned box swept along a move against convex plane sets (brushes).
#pragma once
#include "render/Y3DMath.h"

#define Y3D_OBB_BRUSH_PLANES 26

// The planes around one oriented box: 6 faces, or 6 faces, 8 corner and 12 edge bevels.
// PlanePtrs[i] points at Planes[i]; a copy points at its own planes.
struct Y3DObbBrush {
    Y3DPlane Planes[Y3D_OBB_BRUSH_PLANES];
    Y3DPlane* PlanePtrs[Y3D_OBB_BRUSH_PLANES];
    int Count;

    Y3DObbBrush();
    Y3DObbBrush(const Y3DObbBrush& other);
    Y3DObbBrush& operator=(const Y3DObbBrush& other);
};

struct Y3DAABBTraceInfo {
    Y3DVector3 Start;    // centre at the start of the move
    Y3DVector3 Extents;  // half sizes
    float Length;
    Y3DVector3 Delta;  // direction x length
    Y3DVector3 End;
    // A box around the whole sweep, padded by 0.5, for quick rejection.
    Y3DVector3 SweptCenter, SweptExtents, SweptMins, SweptMaxs;
    int Moving;  // 1 when Delta is not zero
    Y3DPlane HitPlane;
    float Fraction;  // 1 when nothing is hit, else the part of the move that can be made
};

static_assert(sizeof(Y3DAABBTraceInfo) == 128 && offsetof(Y3DAABBTraceInfo, Moving) == 100 &&
                  offsetof(Y3DAABBTraceInfo, Fraction) == 124,
              "swept-box record");

void OBBToBrush(const Y3DOBB* box, Y3DObbBrush* out);
void AABBTraceSetup(Y3DAABBTraceInfo* out, const Y3DVector3& start, const Y3DVector3& extents,
                    const Y3DVector3& direction, float length);
// Sweeps against the region behind every plane. True on a hit, with Fraction and HitPlane set;
// each call starts again from Fraction 1. A box that starts inside the brush is not stopped.
// With count 0: false, the record unchanged.
bool AABBTraceBrush(Y3DAABBTraceInfo* info, const Y3DPlane* const* planes, int count);
