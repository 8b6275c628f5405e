// Everything that hits: the guns' shots, the explosive shell, a falling wreck, a shell's
// explosion and an aircraft's crash; a box swept along each move against the live objects.
#pragma once
#include <cstdint>

#include "framework/CGameObject.h"
#include "render/YLinkedList.h"

class CGFXMan;
class CModelObject;
class CSRScene;
class Y3DGraphicsFX;

enum BulletType {
    BULLET_RAPID = 0,
    BULLET_SCATTER = 1,
    BULLET_SHELL = 2,
    BULLET_WRECK = 3,
    BULLET_CRASH = 4,
    BULLET_BLAST = 5,
};

#define BULLET_LIFE_MS 6000
#define BULLET_WRECK_GRAVITY 20.0f

class CSRBullet : public CMovingObject {
public:
    explicit CSRBullet(int typeId);
    ~CSRBullet() override;

    bool Init(int type, const Y3DVector3* position, const Y3DVector3* velocity);
    bool Start(const Y3DVector3* start, const Y3DVector3* direction);
    bool Tick() override;
    virtual void Release();
    // The frame time of the game in ms.
    int32_t FrameTime() const;

    YLinkedListNode* m_pNode;
    int32_t m_nType;
    int32_t m_nLife;
    int32_t m_nAge;
    int32_t m_nPower;
    Y3DVector3 m_vHalfExtents;
    bool m_bStarted;
    CSRScene* m_pScene;
    Y3DVector3 m_vTracer;
    Y3DVector3 m_vTracerDir;
    Y3DGraphicsFX* m_pTracerFX;  // types 0 and 1
    CModelObject* m_pShell;      // type 2

private:
    CGFXMan* Effects() const;
    void PlaceLook();
};
