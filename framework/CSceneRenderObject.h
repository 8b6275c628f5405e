// The building as the framework's scene draws it: every triangle in every frame, group by
// group, without visibility tests.
#pragma once
#include "scene/Y3DScene.h"

class CSceneRenderObject : public Y3DScene {
public:
    CSceneRenderObject();
    ~CSceneRenderObject() override;

    bool UpdateVisibleSets(Y3DViewport* viewport) override;
};
