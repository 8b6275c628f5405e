// The engine's animated object: frame trees from the frame cache, child models shared from the
// model cache, actions and group actions played by the animation tick, and the effect, sound
// and logic events of its ".mod" file.
#pragma once
#include <cstdint>

#include "render/Y3DBox.h"
#include "render/Y3DBoxSweep.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DRayTraceResult.h"
#include "render/YLinkedList.h"
#include "scene/Y3DFrame.h"

class Y3DDevice;
class Y3DViewport;
class Y3DGraphicsFX;
class YM3DSoundBuffer;
class Y3DModel;
class YFile;

#define Y3DMODEL_MAX_ELEMENT 6
#define Y3DMODEL_OWNER_NONE (-1)
#define Y3DMODEL_OWNER_WORLD 0
#define Y3DMODEL_OWNER_ENGINE 2

struct Y3DModelAction {
    char Name[32];
    int32_t StartFrame;
    int32_t EndFrame;
    int32_t Loop;
};

struct Y3DModelGroupAction {
    char Name[32];  // with its square brackets
    int32_t Count;
    Y3DModelAction* Elements[Y3DMODEL_MAX_ELEMENT];
};

struct Y3DModelEffectLink;

struct Y3DModelGFXEvent {
    int32_t Frame;  // -1: permanent
    char GfxFile[260];
    bool FollowFrame;
    char FrameName[32];
    float Scale;
    Y3DGraphicsFX* Effect;
    Y3DVector3 Pos, Dir, Up;
    Y3DModelEffectLink* Attached;
};

struct Y3DModelEffectLink {
    Y3DGraphicsFX* Effect;
    Y3DModelGFXEvent* Event;  // null for an effect of no event
};

struct Y3DModelEventSound;

struct Y3DModelSFXEvent {
    int32_t Frame;  // -1: permanent
    char SfxFile[260];
    bool Force2D;
    bool Loop;
    char FrameName[32];
    Y3DFrame* pFrame;  // null when no frame has that name
    float Stored;      // read and written with the event only
    YM3DSoundBuffer* Buffer;
    Y3DModelEventSound* Sound;
    float MinDistance, MaxDistance;
    Y3DVector3 Pos, Dir, Up;
};

struct Y3DModelEventSound {
    char SfxFile[260];
    Y3DModelSFXEvent* Current;
    YM3DSoundBuffer* Buffer;
};

struct Y3DModelLogicEvent {
    int32_t Frame;
    char Name[32];
};

struct Y3DModelFrameOBB {
    Y3DFrame* pFrame;
    Y3DMatrix4 matWorld;  // the frame's world transform at the last update
    Y3DOBB WorldBox;
    Y3DFrameBox FrameBox;  // copy; its box is in the frame's space
    Y3DObbBrush Brush;
};

// The result of a model's swept-box trace; the caller zeroes it.
struct Y3DAABBTraceResult {
    Y3DVector3 End;
    Y3DVector3 Normal;
    float Fraction;
    int32_t HitKind;  // 2: a model box
    BYTE Unused[40];
    Y3DModel* HitModel;
    Y3DModelFrameOBB* HitBox;  // null for the model's own box
};

typedef void (*Y3DActionChangedCallback)(Y3DModelAction* action, void* user);
typedef void (*Y3DActionFinishedCallback)(Y3DModel* model, void* user);
typedef void (*Y3DLogicEventCallback)(Y3DModelLogicEvent* event, void* user);

class Y3DModel : public Y3DNamedObject {
public:
    Y3DModel();
    ~Y3DModel() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;

    // File and hierarchy.
    bool Init(Y3DDevice* device, bool duplicate);
    bool Duplicate(Y3DModel** out);
    bool Release();
    bool Reset();
    bool AddChildFrame(Y3DFrame* frame);
    bool AddChildModel(Y3DModel* child, const char* parentFrame, const char* connectionFrame,
                       YLinkedListNode** outNode);
    bool SetParentModel(Y3DModel* model);
    bool SetParentFrame(Y3DFrame* frame);
    bool SetConnectionCenterFrame(const char* name);
    Y3DFrame* FindChildFrame(const char* name, YLinkedListNode** outNode);
    bool RetrieveFrameOBB(Y3DFrame* frame);
    bool Render(Y3DViewport* viewport, bool sortAlpha);
    void SetVisible(bool visible);

    // Actions and animation.
    bool DefineAction(Y3DModelAction** out, const char* name, int start, int end, bool loop);
    bool AddGroupAction(Y3DModelGroupAction** out, const char* group, const char* element);
    Y3DModelAction* FindAction(const char* name, YLinkedListNode** outNode);
    Y3DModelGroupAction* FindGroupAction(const char* name, YLinkedListNode** outNode);
    bool PlayActionByName(const char* name, bool stopCurrent, bool children);
    bool QueueAction(Y3DModelAction* action, bool stopCurrent);
    Y3DModelAction* PopQueuedAction();
    bool StopAction();
    bool PlayAction(Y3DModelAction* action);
    bool SetFrameRange(int start, int end, bool loop);
    bool FreeActions();
    bool TickAnimation();

    // Transforms.
    bool SetPos(Y3DVector3 position);
    bool SetDirAndUp(Y3DVector3 direction, Y3DVector3 up);
    bool SetRelativePos(Y3DVector3 position);
    bool RotateAxis(Y3DVector3 axis, float angle, bool local);
    bool UpdateAbsoluteTM();
    bool UpdateRelativeTM();
    bool UpdateFrameTMs(int frame);
    bool UpdateModelAABB();

    // Events, attached effects, sounds and traces (Y3DModelEvents.cpp).
    bool AddGFXEvent(int frame, const char* file, bool followFrame, float scale,
                     const char* frameName, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up);
    bool AddSFXEvent(int frame, const char* file, bool loop, bool force2D, float minDistance,
                     float maxDistance, float stored, const char* frameName, Y3DVector3 pos,
                     Y3DVector3 dir, Y3DVector3 up);
    bool AddLogicEvent(int frame, const char* name);
    bool CheckGFXEvents();
    bool CheckSFXEvents();
    bool CheckLogicEvents();
    bool RestartEvents();
    bool StartPermanentSFX();
    bool AddGFX(Y3DGraphicsFX* effect, bool followFrame, float scale, const char* frameName,
                Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up, Y3DModelGFXEvent* event);
    bool DetachEffect(YLinkedListNode* link);
    bool ReleaseAttachedEffects();
    bool DetachAllEffects();
    bool StopAllSFX();
    Y3DModelEventSound* FindEventSound(const char* file);
    bool ReleaseSoundEffects();
    bool UnloadSounds();
    bool ReloadSounds();
    bool RayTrace(Y3DVector3 start, Y3DVector3 delta, Y3DRayTraceResult* result, int mask);
    bool AABBTrace(Y3DAABBTraceInfo* info, Y3DAABBTraceResult* result, int mask);
    // Tick steps 6 and 7: finished effects detached, the others and playing sounds moved
    // with their frames.
    bool TickAttachedEffects();
    bool TickEventSounds();
    // Release steps 4 to 6: effects stopped and handed back, events and sounds freed.
    bool ReleaseEvents();

    Y3DDevice* m_pDevice;
    int m_nOwnerKind;
    int m_nTickCounter;
    YLinkedList* m_pActions;       // of Y3DModelAction*
    YLinkedList* m_pGroupActions;  // of Y3DModelGroupAction*
    YLinkedList m_ChildFrames;     // of Y3DFrame*
    YLinkedList m_ChildModels;     // of Y3DModel*, not owned
    YLinkedList m_ActionQueue;     // of Y3DModelAction*
    YLinkedList m_GFXEvents;       // of Y3DModelGFXEvent*
    YLinkedList m_SFXEvents;       // of Y3DModelSFXEvent*
    YLinkedList m_LogicEvents;     // of Y3DModelLogicEvent*
    YLinkedList m_AttachedEffects; // of Y3DModelEffectLink*
    YLinkedList m_EventSounds;     // of Y3DModelEventSound*
    bool m_bBoxMode;
    Y3DVector3 m_vBoxOffset;
    Y3DVector3 m_vBoxExtents;
    bool m_bMoved;
    YLinkedList m_FrameOBBs;  // of Y3DModelFrameOBB*
    Y3DAABB m_ModelAABB;
    Y3DBox m_ModelBox;
    Y3DModel* m_pParent;
    Y3DModel* m_pParentModel;
    Y3DFrame* m_pParentFrame;
    Y3DFrame* m_pConnectionCenterFrame;
    Y3DMatrix4 m_matLocal;
    Y3DMatrix4 m_matWorld;
    Y3DVector3 m_vPosition;
    Y3DVector3 m_vDirection;
    Y3DVector3 m_vUp;
    bool m_bDrawInFront;
    bool m_bBoxesChanged;
    int m_nVertTotal;
    int m_nIndexTotal;
    int m_nFrameCount;
    int m_nLastFrame;
    int m_nCurrentFrame;
    int m_nStartFrame;
    int m_nEndFrame;
    bool m_bLoop;
    bool m_bVisible;
    int m_nRayTraceMask;
    int m_nBoxTraceMask;
    bool m_bDuplicate;
    BYTE m_UserProperty[32];
    Y3DActionChangedCallback m_pfnActionChanged;
    void* m_pActionChangedUser;
    Y3DActionFinishedCallback m_pfnActionFinished;
    void* m_pActionFinishedUser;
    Y3DLogicEventCallback m_pfnLogicEvent;
    void* m_pLogicEventUser;

private:
    bool LoadText(Y3DDevice* device, YFile* file);
    bool LoadChildFrames(YFile* file, const char* folder, int count);
    bool LoadEventSections(YFile* file);
    void ClearCallbacks();
    void ResetState();
    void FreeFrameOBBs();
    bool DuplicateChildFrame(Y3DFrame* source, Y3DFrame** out);
    void ReleaseChildFrame(Y3DFrame** frame);
    bool m_bCounted;  // this model raised the engine's model total
};
