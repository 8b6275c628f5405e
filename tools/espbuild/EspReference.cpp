/*
 * Finds the nearest hit of a segment by plain clipping, with no grid, and fills worlds with random
 * shapes. EspReferenceTrace runs ClipBrush over every brush and keeps the smallest fraction; with
 * margins on, it clips each brush twice more, slightly grown and slightly shrunk, and marks the
 * answer ambiguous where the results differ near the hit. EspMakeLevel builds its world through
 * the EspAdd functions and draws its choices from one seeded generator, so adding or moving a draw
 * changes everything after it.
 */
#include "tools/espbuild/EspReference.h"

#include <cmath>
#include <random>

namespace {

const float kPullBack = 0.01f;
const float kEdgeMargin = 0.002f;    // world units
const float kSurfaceMargin = 0.05f;  // world units along the segment

// T, Face and Exit carry meaning only while Hit is true. Exit tells the caller that the face was
// met from behind and its normal has to be turned round.
struct Candidate {
    bool Hit = false;
    float T = 0;
    int Face = -1;
    bool Exit = false;
};

// The hit on one brush with every plane moved by grow along its normal.
Candidate ClipBrush(const EspBrush& brush, const Y3DVector3& start, const Y3DVector3& delta,
                    float grow)
{
    // The segment is inside the brush between the largest fraction at which it crosses a plane
    // inward and the smallest at which it crosses one outward.
    Candidate c;
    float enter = -1e30f, leave = 1e30f;
    int enterFace = -1, leaveFace = -1;
    for (size_t f = 0; f < brush.Faces.size(); f++) {
        const EspFace& face = brush.Faces[f];
        const double d1 = (double)VecDot(face.Normal, start) - face.Dist - grow;
        const double dn = VecDot(face.Normal, delta);
        // A parallel segment never crosses this plane: outside it the whole brush is missed,
        // inside or on it the plane sets no limit.
        if (dn == 0) {
            if (d1 > 0)
                return c;
            continue;
        }
        const float t = (float)(-d1 / dn);
        if (dn < 0) {
            if (t > enter)
                enter = t, enterFace = (int)f;
        } else if (t < leave) {
            leave = t, leaveFace = (int)f;
        }
    }
    if (enter > leave)
        return c;
    // A face without a side still bounds the brush but cannot be hit, so entering through one
    // falls on to the exit test below.
    if (enterFace >= 0 && enter >= 0 && enter < 1 && brush.Faces[enterFace].HasSide) {
        c.Hit = true;
        c.T = enter;
        c.Face = enterFace;
        return c;
    }
    if (leaveFace >= 0 && leave >= 0 && leave >= enter && leave < 1) {
        const EspFace& face = brush.Faces[leaveFace];
        // A start exactly on the plane has d1 of 0 and does not count as behind it.
        const float d1 = VecDot(face.Normal, start) - face.Dist - grow;
        if (face.HasSide && (face.Flags & Y3DESP_SIDE_TWOSIDED) && d1 < 0) {
            c.Hit = true;
            c.T = leave;
            c.Face = leaveFace;
            c.Exit = true;
        }
    }
    return c;
}

}  // namespace

EspReferenceHit EspReferenceTrace(const EspWorld& world, const Y3DVector3& start,
                                  const Y3DVector3& delta, float scale, bool margins)
{
    // The direction is taken back from the rounded end point, so that the clipping and the plane
    // distances further down describe the same segment.
    const Y3DVector3 end = VecAdd(start, VecScale(delta, scale));
    const Y3DVector3 d = VecSub(end, start);
    const float length = VecMagnitude(d);
    EspReferenceHit hit = {};
    hit.Fraction = 1.0f;
    hit.ExactFraction = 1.0f;
    hit.Brush = hit.Face = -1;

    float second = 1e30f;       // the next surface along the segment
    float nearestDoubt = 1e30f;  // the nearest brush whose answer changes within the margins
    for (size_t b = 0; b < world.Brushes.size(); b++) {
        const EspBrush& brush = world.Brushes[b];
        const Candidate exact = ClipBrush(brush, start, d, 0);
        if (margins) {
            const Candidate grown = ClipBrush(brush, start, d, kEdgeMargin);
            const Candidate shrunk = ClipBrush(brush, start, d, -kEdgeMargin);
            // If moving the planes by the margin changes whether the brush is hit, or through
            // which face, the segment passes close to an edge.
            if (grown.Hit != shrunk.Hit || (grown.Hit && grown.Face != shrunk.Face) ||
                grown.Hit != exact.Hit) {
                const float t = grown.Hit ? grown.T : (shrunk.Hit ? shrunk.T : exact.T);
                if (t < nearestDoubt)
                    nearestDoubt = t;
            }
        }
        if (!exact.Hit)
            continue;
        if (!hit.Hit || exact.T < hit.ExactFraction) {
            // The old nearest hit becomes the runner-up. Equal fractions keep the earlier brush
            // and put the later one in second, which leaves a gap of 0.
            if (hit.Hit)
                second = hit.ExactFraction;
            const EspFace& face = brush.Faces[exact.Face];
            hit.Hit = true;
            hit.ExactFraction = exact.T;
            hit.Brush = (int)b;
            hit.Face = exact.Face;
            hit.Normal = exact.Exit ? VecNegate(face.Normal) : face.Normal;
            hit.Flags = face.Flags;
            const float d1 = VecDot(face.Normal, start) - face.Dist;
            const float d2 = VecDot(face.Normal, end) - face.Dist;
            // Starting 10 in front of a plane and ending 10 behind it gives 9.99 / 20 = 0.4995
            // instead of 0.5. A start nearer than the pull-back would give a negative value, hence
            // the clamp.
            const float pulled = (d1 >= 0 ? d1 - kPullBack : d1 + kPullBack) / (d1 - d2);
            hit.Fraction = pulled < 0 ? 0 : pulled;
        } else if (exact.T < second) {
            second = exact.T;
        }
    }
    if (!margins)
        return hit;
    // Fractions are relative to the segment, so the world distance is divided by its length: 0.05
    // on a segment of 100 units is 0.0005.
    const float margin = length > 0 ? kSurfaceMargin / length : 0;
    if (hit.Hit)
        hit.Ambiguous =
            second - hit.ExactFraction < margin || nearestDoubt < hit.ExactFraction + margin;
    else
        hit.Ambiguous = nearestDoubt < 1;
    return hit;
}

void EspMakeLevel(EspWorld* world, int brushes, int clusters, float halfSize, uint32_t seed)
{
    *world = EspWorld();
    world->CellSize = 64;
    world->BlockSize = 512;
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto percent = [&](int p) { return (int)(rng() % 100) < p; };
    auto decorate = [&](EspBrush& brush) {
        for (EspFace& face : brush.Faces) {
            if (!face.HasSide)
                continue;
            // The field runs from 0 to 7. The text format stores materials 0 to 6 as 1 to 7, so 0
            // is a side with no material set.
            face.Flags = (rng() % 8) << Y3DESP_MATERIAL_SHIFT;
            if (percent(20))
                face.Flags |= Y3DESP_SIDE_TWOSIDED;
            if (percent(10))
                face.Flags |= Y3DESP_SIDE_SHOOTTHROUGH;
            if (percent(10))
                face.Flags |= Y3DESP_SIDE_NOMARK;
            if (percent(5)) {
                face.HasSide = false;
                face.Corners.clear();
            }
        }
    };

    EspAddGround(world, 0, -halfSize, -halfSize, halfSize, halfSize);
    // Face 2 is the ground's top, the one face EspAddGround gives a side.
    world->Brushes.back().Faces[2].Flags = 3u << Y3DESP_MATERIAL_SHIFT;
    const float band = 2 * halfSize / (float)clusters;
    for (int i = 0; i < brushes - 1; i++) {
        // Brushes are dealt out in equal runs: with 101 brushes and 4 clusters, i from 0 to 24
        // goes to cluster 0 and 25 starts cluster 1. A single brush never enters the loop, so the
        // divisor is not 0.
        const int cluster = i * clusters / (brushes - 1);
        while (world->ClusterCount < cluster + 1)
            world->ClusterCount++;
        const float x0 = -halfSize + band * (float)cluster;
        // The inset of 10 on both ends needs bands at least 20 wide, or the range turns backwards.
        const float x = uniform(x0 + 10, x0 + band - 10);
        const float z = uniform(-halfSize + 10, halfSize - 10);
        bool added = false;
        switch (rng() % 4) {
        case 0:
        case 1: {
            const float w = uniform(4, 60), d = uniform(4, 60), h = uniform(3, 120);
            const float base = uniform(-2, 1);
            added = EspAddBox(world, Y3DVector3(x - w / 2, base, z - d / 2),
                              Y3DVector3(x + w / 2, base + h, z + d / 2));
            break;
        }
        case 2:
            added = EspAddOrientedBox(world, Y3DVector3(x, uniform(2, 60), z),
                                      Y3DVector3(uniform(1, 25), uniform(1, 25), uniform(1, 25)),
                                      uniform(0, 360), uniform(-60, 60), uniform(-60, 60));
            break;
        default: {
            const float yaw = uniform(0, 6.2831853f), length = uniform(10, 120);
            const Y3DVector3 u(std::cos(yaw) * length, uniform(-10, 10), std::sin(yaw) * length);
            const Y3DVector3 v(-std::sin(yaw) * uniform(3, 30), uniform(2, 60),
                               std::cos(yaw) * uniform(3, 30));
            added = EspAddSlab(world, Y3DVector3(x, uniform(0, 20), z), u, v, uniform(0.5f, 6));
            break;
        }
        }
        // A refused shape adds nothing, and back() would then be an earlier brush that already has
        // its properties.
        if (added) {
            world->Brushes.back().Cluster = cluster;
            decorate(world->Brushes.back());
        }
    }
}
