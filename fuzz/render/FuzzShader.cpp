// Shader scripts (Shaders\*) parsed without a device: stages, texture modifiers and waves are
// read as the engine reads them (no texture or pixel shader loads), then the animation is run
// at a few times and every stage's texture matrix taken.
#include <cstdint>

#include "base/YFileImage.h"
#include "fuzz/base/FuzzUtil.h"
#include "render/Y3DShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (QuietLogs(), true);
    (void)quiet;
    InputFile in(data, size);
    YFileImage image;
    if (!image.Open(in.Path(), YFILE_READ))
        return 0;
    Y3DShader shader;
    if (shader.Load(nullptr, &image)) {
        if (shader.m_nStageCount < 0 || shader.m_nStageCount > Y3DSHADER_MAX_STAGES)
            __builtin_trap();
        for (DWORD elapsed : {0u, 1u, 999u, 123456u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            shader.Animate(elapsed);
            for (int stage = 0; stage < shader.m_nStageCount; stage++)
                shader.GetStageMatrix(stage);
        }
    }
    shader.Release();
    image.Close();
    return 0;
}
