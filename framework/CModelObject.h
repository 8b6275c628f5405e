// A game object that shows a model from the engine's model cache.
#pragma once
#include "framework/CGameObject.h"

class Y3DEngine;
class Y3DModel;
class Y3DViewport;

class CModelObject : public CMovingObject {
public:
    explicit CModelObject(int typeId);
    ~CModelObject() override;

    void SetPos(const Y3DVector3* position) override;
    virtual bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel);
    virtual void Release();
    virtual bool Render(Y3DViewport* viewport);
    // Placement reaches the model only while one is loaded.
    virtual void SetDirAndUp(const Y3DVector3* direction, const Y3DVector3* up);

    bool m_bWorldModel;  // added to the world with its placement, not to the engine's list
    Y3DVector3 m_vDirection;
    Y3DVector3 m_vUp;
    Y3DEngine* m_pEngine;
    Y3DModel* m_pModel;
};
