// The scene's live objects: a model with a state, a life, an active flag taking part in the
// bullets' sweeps, and a node of the scene's object list.
#pragma once
#include <cstdint>

#include "framework/CModelObject.h"
#include "render/YLinkedList.h"

class CSRScene;

#define SROBJECT_STATE_HIT 3

class CSRObject : public CModelObject {
public:
    explicit CSRObject(int typeId) : CModelObject(typeId) {}
    virtual void PlayAction() {}
    virtual void Pause(bool) {}
    virtual void SetState(int state) { m_nState = state; }
    // Takes part in the bullets' sweeps and the explosions.
    virtual bool IsActive() const { return m_bActive; }
    // A box of the given half extents swept from start along move against the object's hit
    // box (axis aligned, around its position); the part of the move made and the hit point.
    virtual bool SweepBox(const Y3DVector3& start, const Y3DVector3& move,
                          const Y3DVector3& extents, float* fraction, Y3DVector3* point) const;

    YLinkedListNode* m_pNode = nullptr;
    CSRScene* m_pScene = nullptr;
    int32_t m_nState = 0;
    int32_t m_nLife = 0;
    bool m_bActive = true;
    bool m_bLanded = false;
    Y3DVector3 m_vHitExtents = Y3DVector3(0.0f, 0.0f, 0.0f);  // none when all are 0
};
