// The nearest hit of a segment found by clipping it against every brush of a world: the
// reference that the collision world's grid walk must agree with.
#pragma once
#include <cstdint>

#include "tools/espbuild/EspWorld.h"

struct EspReferenceHit {
    bool Hit;
    float Fraction;       // pulled back 0.01 plane units toward the start, at least 0
    float ExactFraction;  // on the plane
    Y3DVector3 Normal;    // facing the start
    uint32_t Flags;
    int Brush;
    int Face;
    // The hit lies within a small distance of another answer (an edge of the polygon, a
    // second surface at nearly the same fraction, a brush barely missed): a tracer working in
    // single precision may give that answer instead.
    bool Ambiguous;
};

// A side is hit where the segment enters its brush through it, or where it leaves the brush
// through a two-sided side it started behind; hits at fraction 1 or beyond do not count.
// Without margins the brushes are clipped once each and Ambiguous stays false.
EspReferenceHit EspReferenceTrace(const EspWorld& world, const Y3DVector3& start,
                                  const Y3DVector3& delta, float scale, bool margins = true);

// A level of the given half size on x and z: a ground over all of it, then boxes standing on
// it, turned boxes and sloped slabs, spread over `clusters` bands along x, with random side
// properties (some two-sided, some hidden).
void EspMakeLevel(EspWorld* world, int brushes, int clusters, float halfSize, uint32_t seed);
