// The collision world loader on any file; what loads is ray-traced and has marks split on it.
// The seeds in fuzz/corpus/esp_load are espbuild's output for tools/espbuild/examples/*.txt.
#include <cstdint>
#include <vector>

#include "fuzz/base/FuzzUtil.h"
#include "scene/Y3DESP.h"

namespace {

void Query(Y3DESP* esp)
{
    // The sizes of these buffers are passed to SplitMark as its limits.
    std::vector<Y3DLitVertex> vertices(64);
    std::vector<WORD> indices(128);
    // Only the first four clusters are queried, which bounds the work per input.
    const int clusters = esp->m_nClusters < 4 ? esp->m_nClusters : 4;
    for (int i = 0; i < clusters; i++) {
        const Y3DAABB& box = esp->m_pClusters[i].Box;
        // One unit beyond the box on each side, so that the rays built from these corners start
        // and end outside the cluster.
        const Y3DVector3 lo = VecSub(box.Mins, Y3DVector3(1, 1, 1));
        const Y3DVector3 hi = VecAdd(box.Maxs, Y3DVector3(1, 1, 1));
        const Y3DVector3& c = box.Center;
        // Both diagonals, a vertical ray down through the centre, a slanted one at mid-height, and
        // one of zero length.
        const Y3DVector3 rays[][2] = {
            {lo, hi},
            {hi, lo},
            {Y3DVector3(c.x, hi.y, c.z), Y3DVector3(c.x, lo.y, c.z)},
            {Y3DVector3(lo.x, c.y, hi.z), Y3DVector3(hi.x, c.y, lo.z)},
            {c, c},
        };
        // The same rays run without and then with the block grid, so both search paths see the
        // same geometry.
        for (int grid = 0; grid < 2; grid++) {
            esp->m_bUseBlockGrid = grid == 1;
            for (const auto& r : rays) {
                Y3DRayTraceResult result;
                // The full displacement from start to end, not a unit direction; it is zero for
                // the last ray.
                const Y3DVector3 delta = VecSub(r[1], r[0]);
                esp->RayTrace(&result, &r[0], &delta, 1.0f);
            }
        }
        esp->m_bUseBlockGrid = false;
        Y3DAABB mark;
        mark.Center = box.Center;
        // Half the cluster's size about the same centre: extents of 4 give a mark reaching 2 each
        // way. Mins and Maxs are derived from the centre and extents so that all four fields
        // agree.
        mark.Extents = VecScale(box.Extents, 0.5f);
        mark.Mins = VecSub(mark.Center, mark.Extents);
        mark.Maxs = VecAdd(mark.Center, mark.Extents);
        int vertexCount, indexCount;
        for (const Y3DVector3& dir : {Y3DVector3(0, 1, 0), Y3DVector3(1, 0, 0)})
            esp->SplitMark(&mark, dir, vertices.data(), indices.data(), true, &vertexCount,
                           &indexCount, (int)vertices.size(), (int)indices.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputFile input(data, size);
    Y3DESP esp;
    if (esp.Load(input.Path()))
        Query(&esp);
    // Also runs when Load failed, on whatever state that left.
    esp.Release();
    return 0;
}
