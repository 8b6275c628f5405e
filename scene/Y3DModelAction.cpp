// Actions, the action queue, the animation tick and the transform operations of Y3DModel.
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DBoundingVolume.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelFileUtil.h"

// Keeps a model's named frame ranges, steps the current frame through them, and holds the model's
// placement in the world. Ranges are defined by name, queued as pointers and copied into the
// model's start, end and loop fields when their turn comes. The tick advances the frame first,
// then poses the frame trees, fires events, ticks the child models and last rebuilds the bounds,
// each step reading what the earlier ones wrote. The transform setters share one pattern: refresh
// the world matrix from the parent, edit it, then derive the local matrix back from it.
#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

bool Y3DModel::DefineAction(Y3DModelAction** out, const char* name, int start, int end,
                            bool loop)
{
    // Names are unique without regard to case, because the lookup uses _stricmp. The range is
    // stored as given, even beyond the model's last frame; clamping waits until the action is
    // played. A range with start equal to end is accepted as a single frame.
    if (!name || !m_pActions) return false;
    if (FindAction(name, nullptr)) {
        LOG("Y3DModel::DefineAction Action: %s Already defined!", name);
        return false;
    }
    if (end < start) {
        LOG("Y3DModel::DefineAction animation start beyond animation end");
        return false;
    }
    Y3DModelAction* action = new (std::nothrow) Y3DModelAction();
    if (!action) {
        LOG("Y3DModel::DefineAction Not enough memory!");
        return false;
    }
    SafeStrCopy(action->Name, name);
    action->StartFrame = start;
    action->EndFrame = end;
    action->Loop = loop ? 1 : 0;
    if (!m_pActions->AddTail(action)) {
        delete action;
        LOG("Y3DModel::DefineAction Not enough memory!");
        return false;
    }
    if (out) *out = action;
    return true;
}

// With an empty element this only creates the group, and fails if the group exists. With an
// element it creates the group when needed and appends to it, so a group can be built by repeated
// calls with the same name.
bool Y3DModel::AddGroupAction(Y3DModelGroupAction** out, const char* group, const char* element)
{
    if (!group || !m_pGroupActions) return false;
    Y3DModelGroupAction* g = FindGroupAction(group, nullptr);
    bool empty = !element || !element[0];
    if (!g) {
        g = new (std::nothrow) Y3DModelGroupAction();
        if (!g) {
            LOG("Y3DModel::AddGroupAction Not enough memory!");
            return false;
        }
        SafeStrCopy(g->Name, group);
        if (!m_pGroupActions->AddTail(g)) {
            delete g;
            LOG("Y3DModel::AddGroupAction Not enough memory!");
            return false;
        }
    } else if (empty) {
        LOG("Y3DModel::AddGroupAction Group %s already defined!", group);
        return false;
    }
    if (!empty) {
        if (g->Count >= Y3DMODEL_MAX_ELEMENT) {
            LOG("Y3DModel::AddGroupAction Group %s has more than MAX_ELEMENT already!", group);
            return false;
        }
        // The element has to be defined before it joins a group. The group stores a pointer to the
        // action's own record, so that record must outlive the group's use, and the same action
        // may appear in several groups or twice in one.
        Y3DModelAction* action = FindAction(element, nullptr);
        if (!action) {
            LOG("Y3DModel::AddGroupAction The specified action element: %s has not defined!",
                element);
            return false;
        }
        g->Elements[g->Count++] = action;
    }
    if (out) *out = g;
    return true;
}

Y3DModelAction* Y3DModel::FindAction(const char* name, YLinkedListNode** outNode)
{
    // Cleared before any test, so a caller that ignores the return value still sees null after a
    // failed search.
    if (outNode) *outNode = nullptr;
    if (!name || !m_pActions) return nullptr;
    for (YLinkedListNode* n = m_pActions->First(); n && n != m_pActions->End(); n = n->m_pNext) {
        Y3DModelAction* a = (Y3DModelAction*)n->m_pData;
        if (_stricmp(a->Name, name) == 0) {
            if (outNode) *outNode = n;
            return a;
        }
    }
    return nullptr;
}

Y3DModelGroupAction* Y3DModel::FindGroupAction(const char* name, YLinkedListNode** outNode)
{
    if (outNode) *outNode = nullptr;
    if (!name || !m_pGroupActions) return nullptr;
    for (YLinkedListNode* n = m_pGroupActions->First(); n && n != m_pGroupActions->End();
         n = n->m_pNext) {
        Y3DModelGroupAction* g = (Y3DModelGroupAction*)n->m_pData;
        if (_stricmp(g->Name, name) == 0) {
            if (outNode) *outNode = n;
            return g;
        }
    }
    return nullptr;
}

bool Y3DModel::PlayActionByName(const char* name, bool stopCurrent, bool children)
{
    if (!name || !name[0]) return false;
    size_t len = strlen(name);
    // Square brackets at both ends mark a group name, and they are part of the stored name, so the
    // whole string is looked up. A lone "[" fails the test on its last character and is treated as
    // an element name.
    if (name[0] == '[' && name[len - 1] == ']') {
        Y3DModelGroupAction* g = FindGroupAction(name, nullptr);
        if (g) {
            // StopAction empties the queue, so it runs once before the loop and the elements are
            // queued with false. Passing true there would leave just the last element of the
            // group.
            if (stopCurrent) StopAction();
            for (int i = 0; i < g->Count; i++) QueueAction(g->Elements[i], false);
            // Children get the same group name and look it up in their own lists. A child that
            // lacks the group stops its own action, but its result is ignored here. Element names
            // are not passed on to children.
            if (children)
                for (YLinkedListNode* n = m_ChildModels.First(); n != m_ChildModels.End();
                     n = n->m_pNext)
                    ((Y3DModel*)n->m_pData)->PlayActionByName(name, stopCurrent, true);
            return true;
        }
        LOG("Y3DModel::PlayActionByName(), Can not find group action <%s>", name);
    } else {
        Y3DModelAction* action = FindAction(name, nullptr);
        if (action) {
            QueueAction(action, stopCurrent);
            return true;
        }
        LOG("Y3DModel::PlayActionByName(), Can not find element action [%s]", name);
    }
    // An unknown name still ends the current action and empties the queue, whatever stopCurrent
    // says.
    StopAction();
    return false;
}

// Queuing does not start anything by itself: TickAnimation takes the entry when the current range
// has run out. While the current action loops the queue is not read, so an action queued with
// stopCurrent false waits. A null action with stopCurrent true is simply a stop.
bool Y3DModel::QueueAction(Y3DModelAction* action, bool stopCurrent)
{
    if (stopCurrent) StopAction();
    if (action) m_ActionQueue.AddTail(action);
    return true;
}

Y3DModelAction* Y3DModel::PopQueuedAction()
{
    YLinkedListNode* n = m_ActionQueue.First();
    if (!n || n == m_ActionQueue.End()) return nullptr;
    Y3DModelAction* action = (Y3DModelAction*)n->m_pData;
    // Removes the queue node; the action record belongs to the model's action list and stays
    // there.
    m_ActionQueue.RemoveNode(n);
    return action;
}

bool Y3DModel::StopAction()
{
    m_ActionQueue.RemoveAll();
    m_bLoop = false;
    // Clearing the loop flag and standing on the end frame makes the next tick step past the end
    // and look in the queue at once. The pose does not change until that tick.
    m_nCurrentFrame = m_nEndFrame;
    return true;
}

bool Y3DModel::PlayAction(Y3DModelAction* action)
{
    if (!action) return false;
    return SetFrameRange(action->StartFrame, action->EndFrame, action->Loop != 0);
}

bool Y3DModel::SetFrameRange(int start, int end, bool loop)
{
    // Clamped before the order is checked, so a range past the last frame cannot leave
    // start beyond end.
    if (start < 0) start = 0;
    // With 90 frames, a range of 80 to 200 becomes 80 to 89, while 95 to 200 becomes 95 to 89 and
    // is refused. A model with no frames gets an end of -1, so each range is refused. A refusal
    // leaves the current range untouched.
    if (end >= m_nFrameCount) end = m_nFrameCount - 1;
    if (end < start) return false;
    m_nStartFrame = start;
    m_nEndFrame = end;
    m_bLoop = loop;
    m_nCurrentFrame = start;
    return true;
}

bool Y3DModel::FreeActions()
{
    // A duplicate leaves both lists alone, since it is not the one to free them; freeing them here
    // would pull the records from under the other model.
    if (m_bDuplicate) return true;
    if (m_pActions) y3dfile::FreeRecords<Y3DModelAction>(*m_pActions);
    if (m_pGroupActions) y3dfile::FreeRecords<Y3DModelGroupAction>(*m_pGroupActions);
    return true;
}

bool Y3DModel::TickAnimation()
{
    m_nCurrentFrame++;
    if (m_bLoop) {
        if (m_nCurrentFrame >= m_nEndFrame) {
            if (m_pfnActionFinished) m_pfnActionFinished(this, m_pActionFinishedUser);
            // The span counts both ends. For a loop from 10 to 20 it is 11: frame 20 gives 10 + 10
            // % 11 = 20 and is shown, and frame 21 gives 10 + 11 % 11 = 10. The lower limit of 1
            // keeps the remainder from dividing by zero.
            int span = m_nEndFrame - m_nStartFrame + 1;
            if (span < 1) span = 1;
            m_nCurrentFrame = m_nStartFrame + (m_nCurrentFrame - m_nStartFrame) % span;
        }
    } else if (m_nCurrentFrame >= m_nEndFrame) {
        // A queued action takes over on the tick that reaches the end frame: with 10 to 20 playing
        // and 30 to 40 queued, the frame after 19 is 30.
        Y3DModelAction* next = PopQueuedAction();
        if (next && PlayAction(next)) {
            if (m_pfnActionChanged) m_pfnActionChanged(next, m_pActionChangedUser);
        } else {
            // Nothing playable was queued, so the model holds its end frame. A resting model comes
            // back here on each tick, because the increment puts it past the end again, and the
            // finished callback is called each time.
            m_nCurrentFrame = m_nEndFrame;
            if (m_pfnActionFinished) m_pfnActionFinished(this, m_pActionFinishedUser);
        }
    }
    UpdateFrameTMs(m_nCurrentFrame);
    // A counter of -1 marks the first tick. Permanent effects and sounds start here, after the
    // frames are posed, because they are placed by the frames' transforms.
    if (m_nTickCounter == -1) {
        RestartEvents();
        StartPermanentSFX();
    }
    CheckGFXEvents();
    CheckSFXEvents();
    CheckLogicEvents();
    // Children follow this model's own pose, since their world matrices come from a parent model
    // or frame, and precede the bounds below, which merge the children's boxes.
    for (YLinkedListNode* n = m_ChildModels.First(); n != m_ChildModels.End(); n = n->m_pNext)
        if (!((Y3DModel*)n->m_pData)->TickAnimation()) return false;
    TickAttachedEffects();
    TickEventSounds();
    if (!UpdateModelAABB()) return false;
    // Cleared after UpdateModelAABB, which reads both this flag and the last frame to decide
    // whether its work can be skipped.
    m_bMoved = false;
    m_nLastFrame = m_nCurrentFrame;
    m_nTickCounter++;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transforms

bool Y3DModel::UpdateAbsoluteTM()
{
    if (m_pParentModel)
        m_matWorld = m_matLocal * m_pParentModel->m_matWorld;
    else if (m_pParentFrame)
        m_matWorld = m_matLocal * m_pParentFrame->GetAbsoluteTM();
    return true;
}

bool Y3DModel::UpdateRelativeTM()
{
    if (m_pParentModel)
        m_matLocal = m_matWorld * Mat4Inverse(m_pParentModel->m_matWorld);
    else if (m_pParentFrame)
        m_matLocal = m_matWorld * Mat4Inverse(m_pParentFrame->GetAbsoluteTM());
    else
        m_matLocal = m_matWorld;
    // Position, direction and up are copies of rows 4, 3 and 2 of the world matrix, so they are in
    // world space even for a model with a parent.
    m_vPosition = Y3DVector3(m_matWorld._41, m_matWorld._42, m_matWorld._43);
    m_vDirection = Y3DVector3(m_matWorld._31, m_matWorld._32, m_matWorld._33);
    m_vUp = Y3DVector3(m_matWorld._21, m_matWorld._22, m_matWorld._23);
    m_bMoved = true;
    return true;
}

bool Y3DModel::SetPos(Y3DVector3 position)
{
    // The parent may have moved since the last update. Refreshing first keeps the rotation rows
    // current, as only the translation is replaced below. The position given is in world space.
    UpdateAbsoluteTM();
    m_vPosition = position;
    m_matWorld._41 = position.x;
    m_matWorld._42 = position.y;
    m_matWorld._43 = position.z;
    return UpdateRelativeTM();
}

bool Y3DModel::SetDirAndUp(Y3DVector3 direction, Y3DVector3 up)
{
    UpdateAbsoluteTM();
    // The position as the parent has just placed it, not as the last update left it.
    Y3DVector3 position(m_matWorld._41, m_matWorld._42, m_matWorld._43);
    m_matWorld = Mat4FromAxes(direction, up, position);
    return UpdateRelativeTM();
}

bool Y3DModel::SetRelativePos(Y3DVector3 position)
{
    UpdateAbsoluteTM();
    // The position is in the parent's space and is taken to world space first. With an unrotated
    // parent at x = 100, a position of x = 5 gives world x = 105, and UpdateRelativeTM brings the
    // local x back to 5.
    if (m_pParentModel)
        m_vPosition = VecMulMatrix(position, m_pParentModel->m_matWorld);
    else if (m_pParentFrame)
        m_vPosition = VecMulMatrix(position, m_pParentFrame->GetAbsoluteTM());
    else
        m_vPosition = position;
    m_matWorld._41 = m_vPosition.x;
    m_matWorld._42 = m_vPosition.y;
    m_matWorld._43 = m_vPosition.z;
    return UpdateRelativeTM();
}

// With local false the rotation is about the world origin and moves the model as well: one
// standing 10 units from the axis swings round it at that distance.
bool Y3DModel::RotateAxis(Y3DVector3 axis, float angle, bool local)
{
    UpdateAbsoluteTM();
    Y3DMatrix4 r = Mat4RotationAxis(axis, angle);
    // Local: about the model's own origin (R has no translation, so the position stays).
    m_matWorld = local ? r * m_matWorld : m_matWorld * r;
    return UpdateRelativeTM();
}

bool Y3DModel::UpdateFrameTMs(int frame)
{
    if (frame == -1) frame = m_nCurrentFrame;
    if (m_pParentModel || m_pParentFrame) UpdateAbsoluteTM();
    // The connection centre's transform goes into this copy alone, so it shifts the frame trees
    // without changing the model's own world matrix.
    Y3DMatrix4 t = m_matWorld;
    if (m_pConnectionCenterFrame) t = m_pConnectionCenterFrame->GetFrameTM(m_nCurrentFrame) * t;
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext)
        if (!((Y3DFrame*)n->m_pData)->UpdateToFrame(frame, &t)) return false;
    return true;
}

bool Y3DModel::UpdateModelAABB()
{
    // The old box holds only if neither the frame nor the placement changed. Children and parents
    // can move without setting this model's flags, so a model with either is always recomputed.
    if (m_nLastFrame == m_nCurrentFrame && !m_bMoved && m_ChildModels.GetCount() == 0 &&
        !m_pParentFrame && !m_pParentModel)
        return true;
    Y3DVector3 mins, maxs;
    AABBResetBounds(&mins, &maxs);
    // Explicit frame boxes, when there are some, replace the automatic per-frame boxes entirely;
    // the two are not mixed.
    if (m_FrameOBBs.GetCount() == 0) {
        for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
             n = n->m_pNext) {
            Y3DFrame* frame = (Y3DFrame*)n->m_pData;
            if (!frame->HasContent() || !frame->m_pAutoAABBs || frame->m_nMaxFrameCount < 1)
                continue;
            // Each tree's own remainder: a one-frame tree in a many-frame model has one box.
            int index = m_nCurrentFrame % frame->m_nMaxFrameCount;
            // The remainder of a negative number is negative in C++: frame -1 of 10 gives -1,
            // which becomes index 9.
            if (index < 0) index += frame->m_nMaxFrameCount;
            if (!AABBHasBounds(frame->m_pAutoAABBs[index])) continue;
            Y3DOBB obb = PlaceAABB(frame->m_pAutoAABBs[index], frame->GetAbsoluteTM());
            AABBAddOBB(&mins, &maxs, &obb);
        }
    } else {
        for (YLinkedListNode* n = m_FrameOBBs.First(); n != m_FrameOBBs.End(); n = n->m_pNext) {
            Y3DModelFrameOBB* rec = (Y3DModelFrameOBB*)n->m_pData;
            // The records keep the transform and world box of this update, so both are as old as
            // the last recomputation.
            rec->matWorld = rec->pFrame->GetAbsoluteTM();
            rec->WorldBox = TransformOBB(rec->FrameBox.Box, rec->matWorld);
            AABBAddOBB(&mins, &maxs, &rec->WorldBox);
        }
    }
    // A child model without geometry adds nothing.
    for (YLinkedListNode* n = m_ChildModels.First(); n && n != m_ChildModels.End();
         n = n->m_pNext) {
        const Y3DAABB& child = ((Y3DModel*)n->m_pData)->m_ModelAABB;
        if (AABBHasBounds(child)) AABBMergeBounds(&mins, &maxs, &child);
    }
    m_ModelAABB.Mins = mins;
    m_ModelAABB.Maxs = maxs;
    AABBCompleteFromBounds(&m_ModelAABB);
    m_bBoxesChanged = true;
    return true;
}
