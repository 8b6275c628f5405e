// Where the effects meet the models, frames and the world.
#include "render/Y3DDevice.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DPArray.h"

Y3DFrame* Y3DFindModelFrame(Y3DModel* model, const char* name);

Y3DMatrix4 Y3DFrameWorldTM(Y3DFrame*)
{
    return Mat4Identity();
}

Y3DFrame* Y3DFindModelFrame(Y3DModel*, const char*)
{
    return nullptr;
}

Y3DESP* Y3DFindCollisionWorld(Y3DDevice*)
{
    return nullptr;
}

bool Y3DPArray::CollectModelMeshes()
{
    return AllocateFragmentBuffers(0);
}

bool Y3DPArray::SplitRecordedMeshes()
{
    return true;
}
