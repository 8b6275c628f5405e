// A graphics effect from a .gfx file: super sprays, particle arrays, super decals and
// billboards placed by one transform, optionally following a frame of a model, with play
// events that delay the start of single elements.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/YLinkedList.h"

class Y3DBillBoard;
class Y3DDevice;
class Y3DFrame;
class Y3DGraphicsFX;
class Y3DModel;
class Y3DPArray;
class Y3DSuperDecal;
class Y3DSuperSpray;
class Y3DViewport;
class YFile;

#define Y3DGFXEVENT_NONE (-1)
#define Y3DGFXEVENT_ITEM 0
#define Y3DGFXEVENT_RANDITEM 1

struct Y3DGFXElementRef {
    Y3DNamedObject* pElement;
    int nKindID;
};

class Y3DGFXPlayEvent : public Y3DNamedObject {
public:
    Y3DGFXPlayEvent();
    ~Y3DGFXPlayEvent() override;

    bool Save(YFile* file) override;
    using Y3DNamedObject::Load;
    bool Init(Y3DGraphicsFX* owner);
    bool Release();
    bool Load(Y3DGraphicsFX* owner, YFile* file);
    bool Enable(bool enable);

    Y3DGraphicsFX* m_pOwner;
    bool m_bEnabled;
    int m_nType;
    Y3DGFXElementRef* m_pRef;
    int m_nStartBegin;
    int m_nStartEnd;
    int m_nFireFrame;
};

class Y3DGraphicsFX : public Y3DNamedObject {
public:
    Y3DGraphicsFX();
    ~Y3DGraphicsFX() override;

    bool Load(Y3DDevice* device, YFile* file) override;

    bool Init(Y3DDevice* device);
    bool Release();
    bool CreateAllFX(Y3DModel* parentModel, Y3DFrame* parentFrame, bool followFrame,
                     Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up);
    bool Start(bool autoRelease);
    bool Stop(bool autoRelease);
    bool TickAnimation();
    bool Render(Y3DViewport* viewport);
    bool SetPos(Y3DVector3 pos);
    bool SetDirAndUp(Y3DVector3 dir, Y3DVector3 up);
    bool SetDir(Y3DVector3 dir);
    bool SetParentTM(const Y3DMatrix4& matrix);
    bool UpdateAbsoluteTM();
    bool UpdateParentTM();
    bool SetScale(float s);
    bool SetScale3(float x, float y, float z);
    bool SetBillBoardLength(float length);
    bool EnablePlayEvents(bool enable);
    bool FirePlayEvent(Y3DGFXPlayEvent* event);
    bool ReapplyTMs();

    Y3DSuperSpray* FindSuperSpray(const char* name) const;
    Y3DPArray* FindPArray(const char* name) const;
    Y3DSuperDecal* FindSuperDecal(const char* name) const;
    Y3DBillBoard* FindBillBoard(const char* name) const;

    bool IsFinished() const { return m_bFinished; }
    bool HasPArrays() const { return m_PArrays.GetCount() > 0; }
    // Particle arrays (their smoke trails) or sprays of instanced models (their attached
    // effects): elements that hold further effects of the manager.
    bool HoldsEffects() const;
    // Every live particle of the sprays of instanced models dies (their models leave the
    // engine).
    void KillThrownModels();
    // Every fragment of the particle arrays dies (their smoke trails are stopped).
    void KillFragments();

    Y3DDevice* m_pDevice;
    bool m_bDummy;
    Y3DModel* m_pParentModel;
    Y3DFrame* m_pParentFrame;
    bool m_bFollowFrame;
    int m_nTickCount;
    Y3DVector3 m_vPos, m_vDir, m_vUp;
    Y3DMatrix4 m_matLocal;
    Y3DMatrix4 m_matParent;
    Y3DMatrix4 m_matAbsolute;
    YLinkedListNode* m_pActiveNode;
    YLinkedList m_SuperDecals;
    YLinkedList m_BillBoards;
    YLinkedList m_SuperSprays;
    YLinkedList m_PArrays;
    YLinkedList m_PlayEvents;
    bool m_bFinished;
    bool m_bAutoRelease;
    float m_fScaleX, m_fScaleY, m_fScaleZ;
    float m_fMeanScale;
    float m_fBillBoardLength;
    bool m_bCreated;

private:
    bool m_bCounted;  // this effect raised the engine's effect total
    void ReleaseElements();
    void InitLists();
    bool AddToManager();
};

// The current world transform of a frame (identity for none).
Y3DMatrix4 Y3DFrameWorldTM(Y3DFrame* frame);
