// The collision hot paths beside straightforward loops: ray against box, box against plane,
// the swept box against 26-plane brushes. Prints the median of each and the ratio.
#include <benchmark/benchmark.h>

#include "bench/MedianReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/Y3DBoxSweep.h"
#include "render/Y3DIntersect.h"
#include "render/Y3DMath.h"

namespace {

// PrintRatios divides every median by this number, so each benchmark has to make exactly this many
// calls per iteration. For the sweeps that means kBrushes * kSweeps must equal it.
const int kCases = 1024;

// The seed is fixed and each case builder makes its own Random, so a set of cases doesn't depend
// on which benchmarks ran before it.
struct Random {
    std::mt19937 engine{1234};
    float Uniform(float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }
    Y3DVector3 Vector(float lo, float hi)
    {
        return Y3DVector3(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi));
    }
    // Draws points in a cube and keeps those inside the unit sphere, so that the cube's corners
    // don't favour diagonal directions. Lengths up to 0.1 are rejected too, which keeps the
    // division away from zero. About half of the draws are accepted.
    Y3DVector3 Unit()
    {
        for (;;) {
            Y3DVector3 v = Vector(-1, 1);
            float len = VecMagnitude(v);
            if (len > 0.1f && len <= 1) return VecScale(v, 1 / len);
        }
    }
};

// Rays against boxes: a segment from a shell around the box towards a point near it.
struct RayCase {
    // delta is the whole segment from start to end, not a unit direction, so a fraction of 1 is
    // the segment's end.
    Y3DVector3 start, delta, mins, maxs;
};

// Built on the first call and shared from then on, so the engine and the reference get identical
// rays and the building stays outside the timed loops.
const std::vector<RayCase>& RayCases()
{
    static std::vector<RayCase> cases = [] {
        Random rnd;
        std::vector<RayCase> v;
        for (int i = 0; i < kCases; i++) {
            Y3DVector3 c = rnd.Vector(-50, 50), e = rnd.Vector(0.5f, 5);
            // A start 20 units from the centre is always outside the box, whose corners are at
            // most about 8.7 units away (half sizes up to 5 on each axis). The end may fall
            // inside, short of or beyond the box, which mixes hits with misses.
            Y3DVector3 start = VecAdd(c, VecScale(rnd.Unit(), 20));
            Y3DVector3 end = VecAdd(c, rnd.Vector(-8, 8));
            v.push_back({start, VecSub(end, start), VecSub(c, e), VecAdd(c, e)});
        }
        return v;
    }();
    return cases;
}

// The references are kept out of line, as the engine's functions are in their library.
#define SR_BENCH_NOINLINE __attribute__((noinline))

// The textbook slab test of a segment: entry and exit fractions per axis.
SR_BENCH_NOINLINE bool ReferenceRayAABB(const Y3DVector3& start, const Y3DVector3& delta,
                                        const Y3DVector3& mins, const Y3DVector3& maxs,
                                        Y3DVector3* hit, float* fraction, Y3DVector3* normal)
{
    const float s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
    const float lo[3] = {mins.x, mins.y, mins.z}, hi[3] = {maxs.x, maxs.y, maxs.z};
    // tmin starts at 0, so a box behind the start is no hit. tmax starts far above 1, so the line
    // isn't cut at the segment's end, and a box beyond it is reported with a fraction above 1.
    float tmin = 0, tmax = 1e30f, n[3] = {0, 0, 0};
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; i++) {
        // A segment parallel to this pair of faces would divide by zero. It either lies between
        // them for its whole length and sets no limit, or it can't hit the box.
        if (d[i] == 0) {
            if (s[i] < lo[i] || s[i] > hi[i]) return false;
            continue;
        }
        // With start -10, delta 20 and a box from -1 to 1, t1 is 9/20 = 0.45 and t2 is 11/20 =
        // 0.55. The entry is through the low face, whose normal points to -1.
        float t1 = (lo[i] - s[i]) / d[i], t2 = (hi[i] - s[i]) / d[i], face = -1;
        // Moving in the negative direction reaches the high face first, so the fractions swap and
        // the normal's sign turns to +1.
        if (t1 > t2) std::swap(t1, t2), face = 1;
        // The latest entry over the three axes is the real one, and its axis gives the normal. If
        // the start is already inside all three slabs nothing exceeds 0, axis stays -1, and the
        // result is fraction 0 with a zero normal.
        if (t1 > tmin) tmin = t1, axis = i, sign = face;
        if (t2 < tmax) tmax = t2;
        // The segment has left one slab before it entered another, so it misses the box.
        if (tmin > tmax) return false;
    }
    if (axis >= 0) n[axis] = sign;
    *fraction = tmin;
    *hit = VecAdd(start, VecScale(delta, tmin));
    *normal = Y3DVector3(n[0], n[1], n[2]);
    return true;
}

void RayVsBoxEngine(benchmark::State& state)
{
    const std::vector<RayCase>& cases = RayCases();
    int hits = 0;
    for (auto _ : state) {
        for (const RayCase& c : cases) {
            Y3DVector3 p, n;
            float f = 0;
            hits += RayIntersectAABB(c.start, c.delta, c.mins, c.maxs, &p, &f, &n);
            benchmark::DoNotOptimize(f);
        }
    }
    // The hits are summed over all iterations, so dividing by the iterations gives hits per pass
    // over the cases. That makes the figure comparable with the reference's, however many
    // iterations each ran.
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kCases);
}

void RayVsBoxReference(benchmark::State& state)
{
    const std::vector<RayCase>& cases = RayCases();
    int hits = 0;
    for (auto _ : state) {
        for (const RayCase& c : cases) {
            Y3DVector3 p, n;
            float f = 0;
            hits += ReferenceRayAABB(c.start, c.delta, c.mins, c.maxs, &p, &f, &n);
            benchmark::DoNotOptimize(f);
        }
    }
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kCases);
}

// Boxes against planes, as the frustum test makes them.
struct PlaneCase {
    Y3DPlane plane;
    Y3DVector3 mins, maxs;
};

const std::vector<PlaneCase>& PlaneCases()
{
    static std::vector<PlaneCase> cases = [] {
        Random rnd;
        std::vector<PlaneCase> v;
        for (int i = 0; i < kCases; i++) {
            PlaneCase c = {};
            c.plane.Normal = rnd.Unit();
            c.plane.Dist = rnd.Uniform(-20, 20);
            // Derived from the normal, so it has to be set after it and again whenever the normal
            // changes. The reference doesn't read it.
            c.plane.SignBits = VecSignBits(c.plane.Normal);
            Y3DVector3 center = rnd.Vector(-30, 30), e = rnd.Vector(0.5f, 8);
            c.mins = VecSub(center, e);
            c.maxs = VecAdd(center, e);
            v.push_back(c);
        }
        return v;
    }();
    return cases;
}

// Every corner against the plane.
SR_BENCH_NOINLINE int ReferenceBoxOnPlaneSide(const Y3DPlane& plane, const Y3DVector3& mins,
                                              const Y3DVector3& maxs)
{
    bool front = false, back = false;
    // The three low bits of c choose min or max on each axis: c = 5 is maxs.x, mins.y, maxs.z. A
    // corner exactly on the plane counts as in front.
    for (int c = 0; c < 8; c++) {
        Y3DVector3 p((c & 1) ? maxs.x : mins.x, (c & 2) ? maxs.y : mins.y,
                     (c & 4) ? maxs.z : mins.z);
        if (VecDot(plane.Normal, p) >= plane.Dist) {
            front = true;
        } else {
            back = true;
        }
    }
    // 0 means the plane cuts the box, 1 that the box is wholly in front, -1 that it is wholly
    // behind.
    return front && back ? 0 : front ? 1 : -1;
}

void BoxVsPlaneEngine(benchmark::State& state)
{
    const std::vector<PlaneCase>& cases = PlaneCases();
    int sum = 0;
    for (auto _ : state) {
        // Summing the sides uses every result, so the calls can't be dropped as dead code.
        for (const PlaneCase& c : cases) sum += BoxOnPlaneSide(&c.plane, &c.mins, &c.maxs);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}

void BoxVsPlaneReference(benchmark::State& state)
{
    const std::vector<PlaneCase>& cases = PlaneCases();
    int sum = 0;
    for (auto _ : state) {
        for (const PlaneCase& c : cases) sum += ReferenceBoxOnPlaneSide(c.plane, c.mins, c.maxs);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}

// Small boxes swept past turned frame boxes, as the bullets sweep them.
const int kBrushes = 64;
const int kSweeps = 16;  // kBrushes x kSweeps = kCases

// The two vectors are tied by position alone: the sweeps of brush b are at b * kSweeps up to b *
// kSweeps + kSweeps - 1. Both benchmarks index them this way.
struct SweepData {
    std::vector<Y3DObbBrush> brushes;
    std::vector<Y3DAABBTraceInfo> sweeps;  // kSweeps per brush, aimed near it
};

const SweepData& Sweeps()
{
    static SweepData data = [] {
        Random rnd;
        SweepData d;
        for (int b = 0; b < kBrushes; b++) {
            Y3DMatrix4 r = Mat4RotationAxis(rnd.Unit(), rnd.Uniform(0.2f, 3));
            Y3DOBB box;
            box.Center = rnd.Vector(-20, 20);
            // The rows of a rotation matrix are perpendicular unit vectors, so they serve directly
            // as the box's axes.
            box.XAxis = Y3DVector3(r._11, r._12, r._13);
            box.YAxis = Y3DVector3(r._21, r._22, r._23);
            box.ZAxis = Y3DVector3(r._31, r._32, r._33);
            box.Extents = rnd.Vector(0.5f, 4);
            // The scaled axes repeat what the axes and Extents already say, so all of them have to
            // be changed together.
            box.ExtX = VecScale(box.XAxis, box.Extents.x);
            box.ExtY = VecScale(box.YAxis, box.Extents.y);
            box.ExtZ = VecScale(box.ZAxis, box.Extents.z);
            Y3DObbBrush brush;
            OBBToBrush(&box, &brush);
            d.brushes.push_back(brush);
            for (int s = 0; s < kSweeps; s++) {
                // The start is 15 units from the centre while the box's corners are at most about
                // 6.9 away, so every sweep begins outside its brush.
                Y3DVector3 start = VecAdd(box.Center, VecScale(rnd.Unit(), 15));
                Y3DVector3 end = VecAdd(box.Center, rnd.Vector(-6, 6));
                Y3DAABBTraceInfo info;
                AABBTraceSetup(&info, start, Y3DVector3(0.075f, 0.075f, 0.075f), VecSub(end, start),
                               1);
                d.sweeps.push_back(info);
            }
        }
        return d;
    }();
    return data;
}

// The same sweep written plainly: the corner chosen by comparing the normal's components.
SR_BENCH_NOINLINE bool ReferenceSweep(Y3DAABBTraceInfo* info, const Y3DPlane* planes, int count)
{
    // The same info is traced again in each iteration, so the last result has to be cleared first.
    // After a miss the fraction stays 1.
    info->Fraction = 1;
    float enter = -1e7f, leave = 1e7f;
    const Y3DPlane* entry = nullptr;
    bool outside = false;
    for (int i = 0; i < count; i++) {
        const Y3DPlane& p = planes[i];
        // Picks the corner of the moving box that reaches furthest against the plane's normal.
        // Moving the plane out by that corner lets the rest of the test treat the box as a point:
        // normal (1, 0, 0), Dist 2 and extent 0.075 give a plane at 2.075.
        Y3DVector3 offset(p.Normal.x >= 0 ? -info->Extents.x : info->Extents.x,
                          p.Normal.y >= 0 ? -info->Extents.y : info->Extents.y,
                          p.Normal.z >= 0 ? -info->Extents.z : info->Extents.z);
        float dist = p.Dist - VecDot(p.Normal, offset);
        float d1 = VecDot(p.Normal, info->Start) - dist;
        float d2 = VecDot(p.Normal, info->End) - dist;
        // Starting in front of a plane and not getting nearer to it keeps the box outside the
        // brush for the whole sweep, so no other plane needs testing.
        if (d1 > 0) {
            outside = true;
            if (d2 >= d1) return false;
        }
        // Behind this plane at both ends, so it limits neither the entry nor the exit.
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
            // Entry stops 1/32 unit short of the plane: d1 = 1 and d2 = -1 give 0.96875 / 2, about
            // 0.484, instead of 0.5. A start closer than 1/32 gives a negative fraction, which is
            // raised to 0 below. The brush is entered at the last of these crossings.
            float f = (d1 - 1.0f / 32) / (d1 - d2);
            if (f > enter) enter = f, entry = &p;
        } else {
            // Here d1 <= 0 < d2, so the sweep leaves through this plane, and the earliest exit
            // counts.
            float f = (d1 + 1.0f / 32) / (d1 - d2);
            if (f < leave) leave = f;
        }
    }
    // A hit needs a start outside at least one plane, an entry before the exit and an entry before
    // the sweep's end. A sweep that stops short of a plane, say d1 = 2 and d2 = 1, gets an entry
    // of about 1.97 and is rejected here.
    if (!outside || !entry || !(enter < leave) || !(enter < 1)) return false;
    info->Fraction = std::max(enter, 0.0f);
    // This is the brush's own plane, not the one moved out by the box's extents.
    info->HitPlane = *entry;
    return true;
}

void SweepEngine(benchmark::State& state)
{
    const SweepData& d = Sweeps();
    // A private copy, since tracing writes its results into the infos and the shared data has to
    // stay as built for the other benchmark.
    std::vector<Y3DAABBTraceInfo> sweeps = d.sweeps;
    int hits = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBrushes; b++) {
            const Y3DObbBrush& brush = d.brushes[b];
            for (int s = 0; s < kSweeps; s++) {
                hits += AABBTraceBrush(&sweeps[b * kSweeps + s], brush.PlanePtrs, brush.Count);
            }
        }
        // Makes the compiler treat the results written into the infos as used, so those writes
        // can't be removed.
        benchmark::ClobberMemory();
    }
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kBrushes * kSweeps);
}

void SweepReference(benchmark::State& state)
{
    const SweepData& d = Sweeps();
    std::vector<Y3DAABBTraceInfo> sweeps = d.sweeps;
    int hits = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBrushes; b++) {
            const Y3DObbBrush& brush = d.brushes[b];
            for (int s = 0; s < kSweeps; s++) {
                // Differs from the engine's loop only in the call: the reference walks the planes
                // as one array, where the engine takes an array of pointers to them.
                hits += ReferenceSweep(&sweeps[b * kSweeps + s], brush.Planes, brush.Count);
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kBrushes * kSweeps);
}

// Keeps the median of each benchmark and prints reference / engine for each pair.
class RatioReporter : public MedianReporter {
public:
    // A median is the time of one pass over all cases, so dividing by kCases gives the time per
    // call: 5120 ns against 10240 ns prints 5.00, 10.00 and a ratio of 2.00.
    void PrintRatios() const
    {
        // A ratio above 1: the engine's function is faster than the plain loop.
        std::printf("\nCPU time per call, median of 9\n%-12s %12s %12s %8s\n", "", "engine ns",
                    "reference ns", "ref/eng");
        for (const char* name : {"RayVsBox", "BoxVsPlane", "Sweep26"}) {
            auto e = m_Medians.find(std::string(name) + "/engine");
            auto r = m_Medians.find(std::string(name) + "/reference");
            // A pair with one side filtered out on the command line is left out of the table.
            if (e == m_Medians.end() || r == m_Medians.end()) continue;
            std::printf("%-12s %12.2f %12.2f %8.2f\n", name, e->second / kCases,
                        r->second / kCases, r->second / e->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The names have to keep the form pair/engine and pair/reference, because PrintRatios puts its
    // lookup keys together from them.
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"RayVsBox/engine", RayVsBoxEngine},     {"RayVsBox/reference", RayVsBoxReference},
        {"BoxVsPlane/engine", BoxVsPlaneEngine}, {"BoxVsPlane/reference", BoxVsPlaneReference},
        {"Sweep26/engine", SweepEngine},         {"Sweep26/reference", SweepReference},
    };
    for (const auto& b : benches) {
        RegisterNineRuns(b.first, b.second);
    }
    if (!InitializeInterleaved(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
