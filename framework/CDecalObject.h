// A short-lived screen picture of the scene: a decal that moves with its velocity and is
// marked dead once its life time has passed.
#pragma once
#include <cstdint>

#include "framework/CGameObject.h"
#include "render/Y3DDecal.h"

class CCommonGame;
class Y3DViewport;
struct YLinkedListNode;

class CDecalObject : public CMovingObject {
public:
    explicit CDecalObject(int typeId);
    ~CDecalObject() override;

    bool Tick() override;
    void SetPos(const Y3DVector3* position) override;
    virtual bool Init(CCommonGame* game, const char* texture, int decalType, int life);
    virtual void Release();
    virtual bool Render(Y3DViewport* viewport);

    // Birth becomes the current game time; the creator calls it after Init.
    void StartLife();

    YLinkedListNode* m_pNode;  // the scene's decal list node that holds it
    CCommonGame* m_pGame;
    Y3DDecal m_Decal;
    int32_t m_nLife;   // ms; 0 = forever
    int32_t m_nBirth;  // game time in ms
};
