/*
 * Turns an oriented box into a convex set of planes and sweeps an axis-aligned box against such a
 * set. OBBToBrush makes the planes, AABBTraceSetup describes the move, and AABBTraceBrush takes
 * both, with PlanePtrs and Count as its plane list. The sweep reduces the moving box to its centre
 * point by pushing the planes outwards by the box's size. One record can be tried against several
 * brushes, but each call overwrites Fraction, so the caller has to keep the nearest hit.
 */
#include "render/Y3DBoxSweep.h"

#include <cstring>

Y3DObbBrush::Y3DObbBrush() : Count(0)
{
    std::memset(Planes, 0, sizeof(Planes));
    for (int i = 0; i < Y3D_OBB_BRUSH_PLANES; i++) PlanePtrs[i] = &Planes[i];
}

// A memberwise copy would leave PlanePtrs aimed at the other brush's planes, which may be gone
// before this one.
Y3DObbBrush::Y3DObbBrush(const Y3DObbBrush& other) : Count(other.Count)
{
    std::memcpy(Planes, other.Planes, sizeof(Planes));
    for (int i = 0; i < Y3D_OBB_BRUSH_PLANES; i++) PlanePtrs[i] = &Planes[i];
}

Y3DObbBrush& Y3DObbBrush::operator=(const Y3DObbBrush& other)
{
    if (this != &other) {
        std::memcpy(Planes, other.Planes, sizeof(Planes));
        Count = other.Count;
    }
    for (int i = 0; i < Y3D_OBB_BRUSH_PLANES; i++) PlanePtrs[i] = &Planes[i];
    return *this;
}

namespace {

// Exact comparison: a unit axis with a component of 1 or -1 lies along a world axis, while the
// slightest tilt counts as rotated.
inline bool HasUnitComponent(const Y3DVector3& v)
{
    return v.x == 1.0f || v.x == -1.0f || v.y == 1.0f || v.y == -1.0f || v.z == 1.0f ||
           v.z == -1.0f;
}

// SignBits must follow the normal, because the sweep uses them to pick a box corner.
inline void SetPlane(Y3DPlane* plane, const Y3DVector3& normal, float dist)
{
    plane->Normal = normal;
    plane->Dist = dist;
    plane->SignBits = VecSignBits(normal);
}

inline void SetPlaneThrough(Y3DPlane* plane, const Y3DVector3& normal, const Y3DVector3& point)
{
    SetPlane(plane, normal, VecDot(normal, point));
}

}  // namespace

// Needs unit axes and completed Ext vectors. The face planes come first, so they are present
// whether or not the bevels are added.
void OBBToBrush(const Y3DOBB* box, Y3DObbBrush* out)
{
    const Y3DVector3& q = box->Center;
    const Y3DVector3 axes[3] = {box->XAxis, box->YAxis, box->ZAxis};
    const Y3DVector3 ext[3] = {box->ExtX, box->ExtY, box->ExtZ};
    const float half[3] = {box->Extents.x, box->Extents.y, box->Extents.z};
    const Y3DVector3 top = VecAdd(VecAdd(VecAdd(q, ext[0]), ext[1]), ext[2]);

    int n = 0;
    for (int i = 0; i < 3; i++) {
        float d = VecDot(axes[i], top);
        SetPlane(&out->Planes[n++], axes[i], d);
        // The opposite face lies 2 * half further back, and the negated normal flips the sign.
        // With centre 10 and half size 2 on an axis, d = 12 and this distance is -12 + 4 = -8, the
        // face at 8.
        SetPlane(&out->Planes[n++], VecNegate(axes[i]), -d + 2.0f * half[i]);
    }

    // Pushed-out faces of a rotated box meet well beyond its real edges and corners, so a sweep
    // would stop too early there; the bevels cut that excess away. When X and Y lie along world
    // axes so does Z, and the six faces are exact.
    if (!(HasUnitComponent(box->XAxis) && HasUnitComponent(box->YAxis))) {
        const Y3DVector3 &X = axes[0], &Y = axes[1], &Z = axes[2];
        for (int sx = -1; sx <= 1; sx += 2) {
            for (int sy = -1; sy <= 1; sy += 2) {
                for (int sz = -1; sz <= 1; sz += 2) {
                    Y3DVector3 normal =
                        VecNormalize(VecAdd(VecAdd(VecScale(X, (float)sx), VecScale(Y, (float)sy)),
                                            VecScale(Z, (float)sz)));
                    Y3DVector3 corner = VecAdd(
                        VecAdd(VecAdd(q, VecScale(ext[0], (float)sx)), VecScale(ext[1], (float)sy)),
                        VecScale(ext[2], (float)sz));
                    // The normal points along the corner's own diagonal, so the whole box stays
                    // behind the plane.
                    SetPlaneThrough(&out->Planes[n++], normal, corner);
                }
            }
        }
        // Edges of each axis pair (a, b): +a+b, -a-b, +a-b, -a+b.
        static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        static const float kSigns[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
        for (const auto& pair : kPairs) {
            const int a = pair[0], b = pair[1];
            for (const auto& s : kSigns) {
                Y3DVector3 normal =
                    VecNormalize(VecAdd(VecScale(axes[a], s[0]), VecScale(axes[b], s[1])));
                Y3DVector3 point =
                    VecAdd(VecAdd(q, VecScale(ext[a], s[0])), VecScale(ext[b], s[1]));
                SetPlaneThrough(&out->Planes[n++], normal, point);
            }
        }
    }

    out->Count = n;
    for (int i = 0; i < Y3D_OBB_BRUSH_PLANES; i++) out->PlanePtrs[i] = &out->Planes[i];
}

// Length is the distance moved only if direction has unit length. For start 0, half size 1 and
// Delta 10 on an axis, the swept range is -1.5 to 11.5, with centre 5 and half size 6.5.
void AABBTraceSetup(Y3DAABBTraceInfo* out, const Y3DVector3& start, const Y3DVector3& extents,
                    const Y3DVector3& direction, float length)
{
    out->Start = start;
    out->Extents = extents;
    out->Length = length;
    out->Delta = VecScale(direction, length);
    out->End = VecAdd(start, out->Delta);
    const Y3DVector3 lo0 = VecSub(start, extents), lo1 = VecSub(out->End, extents);
    const Y3DVector3 hi0 = VecAdd(start, extents), hi1 = VecAdd(out->End, extents);
    out->SweptMins = Y3DVector3(std::fmin(lo0.x, lo1.x) - 0.5f, std::fmin(lo0.y, lo1.y) - 0.5f,
                                std::fmin(lo0.z, lo1.z) - 0.5f);
    out->SweptMaxs = Y3DVector3(std::fmax(hi0.x, hi1.x) + 0.5f, std::fmax(hi0.y, hi1.y) + 0.5f,
                                std::fmax(hi0.z, hi1.z) + 0.5f);
    out->SweptCenter = VecScale(VecAdd(out->SweptMins, out->SweptMaxs), 0.5f);
    out->SweptExtents = VecSub(out->SweptMaxs, out->SweptCenter);
    out->Moving = (out->Delta.x != 0.0f || out->Delta.y != 0.0f || out->Delta.z != 0.0f) ? 1 : 0;
    std::memset(&out->HitPlane, 0, sizeof(out->HitPlane));
    out->Fraction = 1.0f;
}

// Clips the move to the interval between the last plane entered and the first one left. On a miss
// Fraction is 1 and HitPlane keeps its earlier contents.
bool AABBTraceBrush(Y3DAABBTraceInfo* info, const Y3DPlane* const* planes, int count)
{
    if (count <= 0) return false;
    info->Fraction = 1.0f;

    // The corner farthest behind a plane, for each value of its sign bits.
    const Y3DVector3& e = info->Extents;
    Y3DVector3 offsets[8];
    for (int sb = 0; sb < 8; sb++) {
        offsets[sb] =
            Y3DVector3((sb & 1) ? e.x : -e.x, (sb & 2) ? e.y : -e.y, (sb & 4) ? e.z : -e.z);
    }

    // Without movement this is an overlap test, where touching counts as inside. HitPlane is then
    // simply the first plane, not the nearest.
    if (!info->Moving) {
        for (int i = 0; i < count; i++) {
            const Y3DPlane* p = planes[i];
            float dist = p->Dist - VecDot(p->Normal, offsets[p->SignBits & 7]);
            if (VecDot(p->Normal, info->Start) - dist > 0.0f) return false;
        }
        info->Fraction = 0.0f;
        info->HitPlane = *planes[0];
        return true;
    }

    const float kPad = 1.0f / 32.0f;
    float enter = -10000000.0f, leave = 10000000.0f;
    const Y3DPlane* entry = nullptr;
    bool startOutside = false;
    for (int i = 0; i < count; i++) {
        const Y3DPlane* p = planes[i];
        // Moves the plane out by the box's reach along the normal: normal (1, 0, 0), Dist 12 and
        // half size 1 give 13.
        float dist = p->Dist - VecDot(p->Normal, offsets[p->SignBits & 7]);
        float d1 = VecDot(p->Normal, info->Start) - dist;
        float d2 = VecDot(p->Normal, info->End) - dist;
        if (d1 > 0.0f) {
            startOutside = true;
            // Outside this plane and not getting closer, so the box cannot reach the brush.
            if (d2 >= d1) return false;
        }
        if (d1 <= 0.0f && d2 <= 0.0f) continue;
        if (d1 > d2) {
            // Stops 1/32 short of the plane: d1 = 10 and d2 = -10 give 9.96875 / 20 = 0.498. A
            // move ending less than 1/32 in front of the plane can therefore also hit. The tests
            // above rule out d1 equal to d2, so the divisor is not zero.
            float f = (d1 - kPad) / (d1 - d2);
            if (f > enter) {
                enter = f;
                entry = p;
            }
        } else {
            float f = (d1 + kPad) / (d1 - d2);
            if (f < leave) leave = f;
        }
    }
    if (!startOutside) return false;
    if (!(enter < leave) || !entry || !(enter < 1.0f)) return false;
    // Negative when the start is already within 1/32 of the plane; the box then cannot move at
    // all.
    info->Fraction = enter < 0.0f ? 0.0f : enter;
    info->HitPlane = *entry;
    return true;
}
