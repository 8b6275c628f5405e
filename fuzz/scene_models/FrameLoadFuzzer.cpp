// A frame file in either form; what loads builds its automatic boxes, is duplicated and
// updated through its animation frames.
#include <cstdint>

#include "base/YFileImage.h"
#include "fuzz/base/FuzzUtil.h"
#include "fuzz/scene_models/ModelFuzzUtil.h"
#include "scene/Y3DFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzEnv& env = FuzzEnv();
    InputFile input(data, size);
    YFileImage image;
    if (!image.Open(input.Path(), YFILE_READ)) return 0;
    Y3DFrame* frame = new Y3DFrame;
    if (frame->Load(&env.device, &image) && frame->BuildAutoAABB() && frame->BuildAutoOBB()) {
        Y3DFrame copy;
        if (copy.Duplicate(&env.device, frame)) {
            Y3DMatrix4 parent = Mat4Translation(1, 2, 3);
            for (int f = 0; f < 4; f++) copy.UpdateToFrame(f, &parent);
            Y3DFrame* found = nullptr;
            copy.FindChildFrame("", &found);
        }
        copy.Release();
    }
    image.Close();
    frame->Release();
    delete frame;
    return 0;
}
