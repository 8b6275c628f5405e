// The mesh block in either form; what loads switches through its vertex sets and builds every
// level of detail.
#include <cstdint>
#include <vector>

#include "base/YFileImage.h"
#include "fuzz/base/FuzzUtil.h"
#include "fuzz/scene_models/ModelFuzzUtil.h"
#include "scene/Y3DMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzEnv& env = FuzzEnv();
    InputFile input(data, size);
    YFileImage image;
    if (!image.Open(input.Path(), YFILE_READ)) return 0;
    Y3DMesh mesh;
    if (mesh.Load(&env.device, &image)) {
        for (int f = 0; f < 3; f++) mesh.UpdateToFrame(f);
        if (mesh.m_bHasLOD) {
            std::vector<WORD> out((size_t)mesh.m_nIndexCount + 1);
            for (int n = 0; n <= mesh.m_nVertCount; n += 1 + mesh.m_nVertCount / 8)
                mesh.BuildLODIndices(out.data(), n);
        }
    }
    image.Close();
    mesh.Release();
    return 0;
}
