// Plane side, ray against boxes, box overlap. Rays are segments: start + delta x f, f in 0..1.
#pragma once
#include "render/Y3DMath.h"

// 1 when the box lies wholly in front of the plane (touching from the front counts),
// -1 when wholly behind, 0 when the plane cuts it (touching from behind counts).
int BoxOnPlaneSide(const Y3DPlane* plane, const Y3DVector3* mins, const Y3DVector3* maxs);

// First point of the segment inside the box. A start inside gives the start, fraction 0 and a
// zero normal. The fraction is not limited to 1.
bool RayIntersectAABB(const Y3DVector3& start, const Y3DVector3& delta, const Y3DVector3& mins,
                      const Y3DVector3& maxs, Y3DVector3* hitPoint, float* fraction,
                      Y3DVector3* normal);

// The same test on two axes; each argument holds two floats. Writes only the hit point.
bool RayIntersectAABB2D(const float start[2], const float delta[2], const float mins[2],
                        const float maxs[2], float hitPoint[2]);

// Where the segment meets the oriented box; from a start inside, where it leaves the box.
bool RayIntersectOBB(const Y3DVector3& start, const Y3DVector3& delta, const Y3DOBB* box,
                     Y3DVector3* hitPoint, float* fraction, Y3DVector3* normal);

// Boxes given by centre and half sizes; touching boxes overlap.
inline bool AABBOverlap(const Y3DVector3& center1, const Y3DVector3& extents1,
                        const Y3DVector3& center2, const Y3DVector3& extents2)
{
    return std::fabs(center1.x - center2.x) <= extents1.x + extents2.x &&
           std::fabs(center1.y - center2.y) <= extents1.y + extents2.y &&
           std::fabs(center1.z - center2.z) <= extents1.z + extents2.z;
}
