/*
 * Tests a box against a plane and segments against boxes, keeping no state and writing results
 * only on a hit. The two axis-aligned tests share Slab(), which proposes one entry plane per axis;
 * the largest fraction wins and the point there is checked against the remaining axes. The
 * oriented test instead narrows one interval of fractions axis by axis and stops when nothing is
 * left.
 */
#include "render/Y3DIntersect.h"

int BoxOnPlaneSide(const Y3DPlane* plane, const Y3DVector3* mins, const Y3DVector3* maxs)
{
    // A set sign bit picks the minimum for the far corner and the maximum for the near one.
    const Y3DVector3* bounds[2] = {mins, maxs};
    // SignBits must agree with Normal: bit 0 is set for a negative x, bit 1 for y, bit 2 for z. d1
    // is then the largest projection of the box on the normal and d2 the smallest. Normal (-1,0,0)
    // with x from 2 to 5 gives d1 = -2 and d2 = -5, so a Dist of -3 returns 0.
    const unsigned sb = plane->SignBits;
    const unsigned bx = sb & 1, by = (sb >> 1) & 1, bz = (sb >> 2) & 1;
    const Y3DVector3& n = plane->Normal;
    float d1 = n.x * bounds[bx ^ 1]->x + n.y * bounds[by ^ 1]->y + n.z * bounds[bz ^ 1]->z;
    float d2 = n.x * bounds[bx]->x + n.y * bounds[by]->y + n.z * bounds[bz]->z;
    if (d1 < plane->Dist) return -1;
    if (d2 >= plane->Dist) return 1;
    return 0;
}

namespace {

// Slack for rounding in a computed hit coordinate, so that hits on an edge or corner are not lost.
const float kRayTolerance = 0.0001f;

// One axis of the slab test: the candidate plane, its entry fraction (-1 when none) and the
// sign of its face normal. Written with selects rather than branches: the sides are random.
struct SlabAxis {
    float cand, t, sign;
    bool outside;
};

// For s = 0, d = 4 and a slab from 2 to 3 the candidate is 2, t is 0.5 and the sign is -1. Moving
// away, with d = -4, makes t negative too, so a negative t means no entry on this axis.
inline SlabAxis Slab(float s, float d, float lo, float hi)
{
    SlabAxis a;
    const bool below = s < lo, above = s > hi;
    a.outside = below || above;
    a.cand = below ? lo : hi;
    a.sign = below ? -1.0f : 1.0f;
    // Dividing by 1 when d is zero keeps the quotient defined; the next line then discards it.
    const float q = (a.cand - s) / (d != 0.0f ? d : 1.0f);
    a.t = (a.outside && d != 0.0f) ? q : -1.0f;
    return a;
}

inline bool WithinSlab(float v, float lo, float hi)
{
    return !(v < lo - kRayTolerance) && !(v > hi + kRayTolerance);
}

}  // namespace

bool RayIntersectAABB(const Y3DVector3& start, const Y3DVector3& delta, const Y3DVector3& mins,
                      const Y3DVector3& maxs, Y3DVector3* hitPoint, float* fraction,
                      Y3DVector3* normal)
{
    const SlabAxis x = Slab(start.x, delta.x, mins.x, maxs.x);
    const SlabAxis y = Slab(start.y, delta.y, mins.y, maxs.y);
    const SlabAxis z = Slab(start.z, delta.z, mins.z, maxs.z);
    if (!(x.outside | y.outside | z.outside)) {
        *hitPoint = start;
        *fraction = 0.0f;
        *normal = Y3DVector3(0, 0, 0);
        return true;
    }
    // The largest entry fraction wins; ties go to the earlier axis.
    const bool useY = y.t > x.t;
    float t = useY ? y.t : x.t;
    const bool useZ = z.t > t;
    t = useZ ? z.t : t;
    // Negative here means that each axis the start is outside of is parallel to the movement or
    // left behind by it.
    if (t < 0.0f) return false;
    const int axis = useZ ? 2 : useY ? 1 : 0;
    // The winning axis takes the plane's own value, free of rounding; the others are computed from
    // t.
    const float hx = axis == 0 ? x.cand : start.x + delta.x * t;
    const float hy = axis == 1 ? y.cand : start.y + delta.y * t;
    const float hz = axis == 2 ? z.cand : start.z + delta.z * t;
    // This also rejects a start that moves away on one axis while another axis supplied t. From
    // (0,0,0) with delta (4,4,0), a box from (2,1,-1) to (3,3,1) gives t = 0.5 on x, and y = 2
    // passes.
    const bool ok = (axis == 0 || WithinSlab(hx, mins.x, maxs.x)) &&
                    (axis == 1 || WithinSlab(hy, mins.y, maxs.y)) &&
                    (axis == 2 || WithinSlab(hz, mins.z, maxs.z));
    if (!ok) return false;
    *hitPoint = Y3DVector3(hx, hy, hz);
    *fraction = t;
    *normal =
        Y3DVector3(axis == 0 ? x.sign : 0.0f, axis == 1 ? y.sign : 0.0f, axis == 2 ? z.sign : 0.0f);
    return true;
}

bool RayIntersectAABB2D(const float start[2], const float delta[2], const float mins[2],
                        const float maxs[2], float hitPoint[2])
{
    const SlabAxis a = Slab(start[0], delta[0], mins[0], maxs[0]);
    const SlabAxis b = Slab(start[1], delta[1], mins[1], maxs[1]);
    if (!(a.outside | b.outside)) {
        hitPoint[0] = start[0];
        hitPoint[1] = start[1];
        return true;
    }
    const bool useB = b.t > a.t;
    const float t = useB ? b.t : a.t;
    if (t < 0.0f) return false;
    const float h0 = useB ? start[0] + delta[0] * t : a.cand;
    const float h1 = useB ? b.cand : start[1] + delta[1] * t;
    // Only the axis that did not supply t needs checking.
    if (useB ? !WithinSlab(h0, mins[0], maxs[0]) : !WithinSlab(h1, mins[1], maxs[1])) return false;
    hitPoint[0] = h0;
    hitPoint[1] = h1;
    return true;
}

bool RayIntersectOBB(const Y3DVector3& start, const Y3DVector3& delta, const Y3DOBB* box,
                     Y3DVector3* hitPoint, float* fraction, Y3DVector3* normal)
{
    const Y3DVector3 d = VecSub(box->Center, start);
    const Y3DVector3* axes[3] = {&box->XAxis, &box->YAxis, &box->ZAxis};
    const float half[3] = {box->Extents.x, box->Extents.y, box->Extents.z};
    float tmin = -99999.0f, tmax = 99999.0f;
    Y3DVector3 nearNormal(0, 0, 0), farNormal(0, 0, 0);
    for (int i = 0; i < 3; i++) {
        const Y3DVector3& a = *axes[i];
        const float h = half[i];
        // e is the distance to the box centre along this axis and g the movement along it, so the
        // faces are crossed at (e - h) / g and (e + h) / g. With e = 5, h = 1 and g = 10 the
        // segment enters at 0.4 through the face with normal -a and leaves at 0.6. The axes must
        // have unit length for h to fit.
        float e = VecDot(a, d);
        float g = VecDot(a, delta);
        if (std::fabs(g) > 0.0001f) {
            float t1 = (e + h) / g;
            float t2 = (e - h) / g;
            float tEnter, tLeave;
            Y3DVector3 nEnter, nLeave;
            if (t2 <= t1) {
                tEnter = t2, nEnter = VecNegate(a);
                tLeave = t1, nLeave = a;
            } else {
                tEnter = t1, nEnter = a;
                tLeave = t2, nLeave = VecNegate(a);
            }
            if (tEnter > tmin) {
                tmin = tEnter;
                nearNormal = nEnter;
            }
            if (tLeave < tmax) {
                tmax = tLeave;
                farNormal = nLeave;
            }
            // The interval is empty, begins past the end of the segment, or ends before its start.
            if (tmax < tmin || tmin > 1.0f || tmax < 0.0f) return false;
        } else if (e < -h || e > h) {
            return false;
        }
    }
    // A tmin of zero or less means the start is inside or on a face, so the exit is reported. tmax
    // is not limited to 1 here: a segment that ends inside gives a larger fraction.
    if (tmin > 0.0f) {
        *fraction = tmin;
        *hitPoint = VecAdd(start, VecScale(delta, tmin));
        *normal = nearNormal;
    } else {
        *fraction = tmax;
        *hitPoint = VecAdd(start, VecScale(delta, tmax));
        *normal = farNormal;
    }
    return true;
}
