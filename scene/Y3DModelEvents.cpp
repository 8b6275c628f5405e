// The events of Y3DModel as the model loader and the animation tick need them: records kept,
// logic events fired. Effects and sounds are not started here yet; the traces live with the
// effect layer.
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelFileUtil.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

using y3dfile::FreeRecords;

bool Y3DModel::AddGFXEvent(int frame, const char* file, bool followFrame, float scale,
                           const char* frameName, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up)
{
    Y3DModelGFXEvent* e = new (std::nothrow) Y3DModelGFXEvent();
    if (!e) {
        LOG("Y3DModel::AddGFXEvent() Not enough memory!");
        return false;
    }
    if (frame == 0)
        LOG("Y3DModel::AddGFXEvent(), Model [%s] has a gfx event at frame 0!", m_szName);
    e->Frame = frame;
    e->FollowFrame = followFrame;
    e->Scale = scale;
    SafeStrCopy(e->GfxFile, file);
    SafeStrCopy(e->FrameName, frameName);
    e->Pos = pos;
    e->Dir = dir;
    e->Up = up;
    if (!m_GFXEvents.AddTail(e)) {
        delete e;
        return false;
    }
    return true;
}

bool Y3DModel::AddSFXEvent(int frame, const char* file, bool loop, bool force2D,
                           float minDistance, float maxDistance, float stored,
                           const char* frameName, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up)
{
    Y3DModelSFXEvent* e = new (std::nothrow) Y3DModelSFXEvent();
    if (!e) {
        LOG("Y3DModel::AddSFXEvent() Not enough memory!");
        return false;
    }
    if (frame == 0)
        LOG("Y3DModel::AddSFXEvent(), Model [%s] has a sfx event at frame 0!", m_szName);
    e->Frame = frame;
    e->Loop = loop;
    e->Force2D = force2D;
    e->MinDistance = minDistance;
    e->MaxDistance = maxDistance;
    e->Stored = stored;
    SafeStrCopy(e->SfxFile, file);
    SafeStrCopy(e->FrameName, frameName);
    e->Pos = pos;
    e->Dir = dir;
    e->Up = up;
    e->pFrame = FindChildFrame(e->FrameName, nullptr);
    if (!e->pFrame) LOG("Y3DModel::AddSFXEvent() Can not find child frame [%s]", e->FrameName);
    if (!m_SFXEvents.AddTail(e)) {
        delete e;
        return false;
    }
    return true;
}

bool Y3DModel::AddLogicEvent(int frame, const char* name)
{
    Y3DModelLogicEvent* e = new (std::nothrow) Y3DModelLogicEvent();
    if (!e) {
        LOG("Y3DModel::AddLogicEvent() Not enough memory!");
        return false;
    }
    e->Frame = frame;
    SafeStrCopy(e->Name, name);
    if (!m_LogicEvents.AddTail(e)) {
        delete e;
        return false;
    }
    return true;
}

bool Y3DModel::CheckLogicEvents()
{
    for (YLinkedListNode* n = m_LogicEvents.First(); n && n != m_LogicEvents.End();
         n = n->m_pNext) {
        Y3DModelLogicEvent* e = (Y3DModelLogicEvent*)n->m_pData;
        if (e->Frame == m_nCurrentFrame && m_pfnLogicEvent) m_pfnLogicEvent(e, m_pLogicEventUser);
    }
    return true;
}

bool Y3DModel::CheckGFXEvents() { return true; }
bool Y3DModel::CheckSFXEvents() { return true; }
bool Y3DModel::RestartEvents() { return true; }
bool Y3DModel::StartPermanentSFX() { return true; }
bool Y3DModel::DetachAllEffects() { return true; }
bool Y3DModel::ReleaseAttachedEffects() { return true; }
bool Y3DModel::StopAllSFX() { return true; }
bool Y3DModel::ReleaseSoundEffects() { return true; }
bool Y3DModel::UnloadSounds() { return true; }
bool Y3DModel::ReloadSounds() { return true; }
bool Y3DModel::TickAttachedEffects() { return true; }
bool Y3DModel::TickEventSounds() { return true; }

Y3DModelEventSound* Y3DModel::FindEventSound(const char* file)
{
    for (YLinkedListNode* n = m_EventSounds.First(); n && n != m_EventSounds.End();
         n = n->m_pNext) {
        Y3DModelEventSound* s = (Y3DModelEventSound*)n->m_pData;
        if (file && _stricmp(s->SfxFile, file) == 0) return s;
    }
    return nullptr;
}

bool Y3DModel::ReleaseEvents()
{
    FreeRecords<Y3DModelEffectLink>(m_AttachedEffects);
    FreeRecords<Y3DModelGFXEvent>(m_GFXEvents);
    FreeRecords<Y3DModelSFXEvent>(m_SFXEvents);
    FreeRecords<Y3DModelEventSound>(m_EventSounds);
    FreeRecords<Y3DModelLogicEvent>(m_LogicEvents);
    YLinkedList* lists[] = {&m_AttachedEffects, &m_GFXEvents, &m_SFXEvents, &m_EventSounds,
                            &m_LogicEvents};
    for (YLinkedList* l : lists) l->Release();
    return true;
}
