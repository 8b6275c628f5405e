// The events of Y3DModel: effects attached at their frames, sounds played at their frames,
// logic events handed to the program.
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundEngine.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"

// Fires a model's effects, sounds and logic events when the animation lands on their frames.
// Effects and sounds are loaded when an event is added and stay with the model between firings, so
// a firing only places and starts them. An effect in play has a link that ties it to its event,
// and detaching the link makes the event ready for a fresh start. Events that name the same sound
// file share one buffer, whose record remembers which event last placed it. At release the links
// go first, then the resources return to their managers, and the records are freed last.
#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

template <typename T>
void FreeRecords(YLinkedList& list)
{
    // Deletes the records while the nodes still stand, then drops the nodes. A node whose data was
    // set to null is harmless, since deleting null does nothing.
    for (YLinkedListNode* n = list.First(); n && n != list.End(); n = n->m_pNext)
        delete (T*)n->m_pData;
    list.RemoveAll();
}

template <typename T, typename F>
void Each(YLinkedList& list, F f)
{
    // The next node is read after f returns, so f must not remove the node it is called for.
    for (YLinkedListNode* n = list.First(); n && n != list.End(); n = n->m_pNext)
        f((T*)n->m_pData);
}

Y3DGFXMan* GfxManOf(Y3DDevice* device)
{
    // Null if the device, the engine or the manager is absent, so callers test one pointer instead
    // of three.
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    return engine ? engine->m_pY3DGFXMan : nullptr;
}

YM3DSoundBufferMan* SoundManOf(Y3DDevice* device)
{
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    YMSoundEngine* sound = engine ? engine->m_pYMSoundEngine : nullptr;
    return sound ? sound->m_p3DSoundBufferMan : nullptr;
}

bool NoEffects()
{
    return g_Y3DRunMode == Y3D_RUNMODE_NORENDER;
}

Y3DVector3 PointBy(const Y3DVector3& p, const Y3DMatrix4& m)
{
    return VecMulMatrix(p, m);
}

Y3DVector3 DirBy(const Y3DVector3& d, const Y3DMatrix4& m)
{
    // Transforming the origin and subtracting it cancels the translation. For a matrix that only
    // moves by (10, 0, 0), the direction (0, 0, 1) gives (10, 0, 1) - (10, 0, 0), which is (0, 0,
    // 1) again.
    return VecMulMatrix(d, m) - VecMulMatrix(Y3DVector3(0, 0, 0), m);
}

// Puts a sound where its event says: relative to the event's frame when it has one.
void PlaceSound(Y3DModelSFXEvent* e)
{
    // The buffer must not be null; callers check it. An event without a frame uses its position
    // and direction as they were given.
    YM3DSoundBuffer* b = e->Buffer;
    Y3DVector3 pos = e->Pos, dir = e->Dir;
    if (e->pFrame) {
        const Y3DMatrix4& m = e->pFrame->GetAbsoluteTM();
        pos = PointBy(pos, m);
        dir = DirBy(dir, m);
    }
    b->m_Params.vPosition = pos;
    b->m_Params.vConeOrientation = dir;
    b->UpdateChanges();
}

}  // namespace

bool Y3DModel::AddGFXEvent(int frame, const char* file, bool followFrame, float scale,
                           const char* frameName, Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up)
{
    Y3DModelGFXEvent* e = new (std::nothrow) Y3DModelGFXEvent();
    if (!e) {
        LOG("Y3DModel::AddGFXEvent() Not enough memory!");
        return false;
    }
    // Frame 0 is only reported; the event is still added.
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
    // Without an effect manager (a model loaded without the effects layer, or in the no-render
    // mode, where the content checker still reads the events) the event is kept and never fires.
    Y3DGFXMan* man = NoEffects() ? nullptr : GfxManOf(m_pDevice);
    // The effect is loaded now so that firing needs no file access. A file that fails to load
    // drops the event and fails the call.
    if (man && !man->LoadGFXFromFile(e->GfxFile, this, e->FrameName, followFrame, &e->Effect,
                                     pos, dir, up, false)) {
        LOG("Y3DModel::AddGFXEvent() Can not load gfx file [%s]!", e->GfxFile);
        delete e;
        return false;
    }
    if (!m_GFXEvents.AddTail(e)) {
        // The event holds the effect pointer, so the effect goes back to the manager before the
        // event is deleted.
        if (man && e->Effect)
            man->ReleaseGFX(&e->Effect);
        delete e;
        return false;
    }
    return true;
}

bool Y3DModel::AddGFX(Y3DGraphicsFX* effect, bool followFrame, float scale, const char* frameName,
                      Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up, Y3DModelGFXEvent* event)
{
    // Reports success, so callers in the no-render mode do not take the absence of an effect for a
    // failure.
    if (NoEffects() || !effect)
        return true;
    effect->m_pParentModel = this;
    Y3DFrame* frame = FindChildFrame(frameName, nullptr);
    if (!frame) {
        LOG("Y3DModel::AddGFX() Can find child frame [%s]", frameName ? frameName : "");
        return false;
    }
    effect->m_pParentFrame = frame;
    // An effect that does not follow its frame gets its placement turned into world space once,
    // here, and stays where the frame was. A following effect keeps values relative to the frame.
    if (!followFrame) {
        const Y3DMatrix4& t = frame->GetAbsoluteTM();
        pos = PointBy(pos, t);
        dir = DirBy(dir, t);
        up = DirBy(up, t);
    }
    effect->SetPos(pos);
    effect->SetDirAndUp(dir, up);
    effect->m_bFollowFrame = followFrame;
    effect->SetScale(scale);
    Y3DGFXMan* man = GfxManOf(m_pDevice);
    if (!man || !man->AddGFX(effect)) {
        LOG("Y3DModel::AddGFX() Call Y3DGFXMan->AddGFX Fail!");
        return false;
    }
    // Poses the frames for the current animation frame before the effect takes its parent's
    // transform and starts.
    UpdateFrameTMs(-1);
    effect->UpdateParentTM();
    effect->Start(false);
    Y3DModelEffectLink* link = new (std::nothrow) Y3DModelEffectLink{effect, event};
    if (!link || !m_AttachedEffects.AddTail(link)) {
        delete link;
        LOG("Y3DModel::AddGFX() Not enough memory!");
        return false;
    }
    // Set only when the link is in the list. CheckGFXEvents reads this pointer to choose between
    // restarting the effect and attaching it.
    if (event)
        event->Attached = link;
    return true;
}

bool Y3DModel::CheckGFXEvents()
{
    // A hidden model does not fire effects, and an event whose frame passes meanwhile is not made
    // up for later.
    if (NoEffects() || !m_bVisible)
        return true;
    for (YLinkedListNode* n = m_GFXEvents.First(); n && n != m_GFXEvents.End(); n = n->m_pNext) {
        Y3DModelGFXEvent* e = (Y3DModelGFXEvent*)n->m_pData;
        // The frame has to match exactly, so an event on a frame that a change of action jumps
        // over does not fire. Permanent events, at -1, are started by RestartEvents.
        if (e->Frame != m_nCurrentFrame || !e->Effect)
            continue;
        // The effect is still attached from an earlier firing, so it is restarted in place.
        // Attaching it again would give one effect two links.
        if (e->Attached) {
            e->Effect->Stop(false);
            e->Effect->Start(false);
        } else if (!AddGFX(e->Effect, e->FollowFrame, e->Scale, e->FrameName, e->Pos, e->Dir,
                           e->Up, e)) {
            LOG("Y3DModel::CheckGFXEvents() AddGFX Fail!");
            return false;
        }
    }
    return true;
}

bool Y3DModel::RestartEvents()
{
    if (NoEffects())
        return true;
    // Detaching everything first clears each linked event's Attached pointer, so the permanent
    // effects below are attached anew and not linked twice.
    ReleaseAttachedEffects();
    for (YLinkedListNode* n = m_GFXEvents.First(); n && n != m_GFXEvents.End(); n = n->m_pNext) {
        Y3DModelGFXEvent* e = (Y3DModelGFXEvent*)n->m_pData;
        if (e->Frame != -1 || !e->Effect)
            continue;
        if (!AddGFX(e->Effect, e->FollowFrame, e->Scale, e->FrameName, e->Pos, e->Dir, e->Up,
                    e)) {
            LOG("Y3DModel::RestartEvents() AddGFX Fail!");
            return false;
        }
    }
    return true;
}

// Ends one link but leaves its node in the list with null data, so the caller must remove the
// node. What happens to the effect depends on the link: an event's effect is taken out of play and
// kept, while an effect without an event is released.
bool Y3DModel::DetachEffect(YLinkedListNode* node)
{
    if (!node || !node->m_pData)
        return true;
    Y3DModelEffectLink* link = (Y3DModelEffectLink*)node->m_pData;
    Y3DGFXMan* man = GfxManOf(m_pDevice);
    Y3DGraphicsFX* fx = link->Effect;
    if (link->Event) {
        // The event keeps its effect for its next firing.
        if (man && man->IsGFXActive(fx)) {
            fx->Stop(false);
            man->RemoveGFX(&fx);
        }
        // Fragments still flying would never be ticked again, nor their smoke trails ended;
        // thrown models would stay frozen among the engine's.
        if (fx) {
            fx->KillFragments();
            fx->KillThrownModels();
        }
        // The next firing now goes through AddGFX again instead of restarting an effect that is
        // out of play.
        link->Event->Attached = nullptr;
    } else if (fx) {
        // Stopped, then released: the other order would leave a cached effect active.
        if (man && man->IsGFXActive(fx))
            fx->Stop(true);
        if (man)
            man->ReleaseGFX(&fx);
    }
    delete link;
    // Makes a second call on the same node return at once instead of deleting the link twice.
    node->m_pData = nullptr;
    return true;
}

bool Y3DModel::ReleaseAttachedEffects()
{
    for (YLinkedListNode* n = m_AttachedEffects.First(); n && n != m_AttachedEffects.End();
         n = n->m_pNext)
        DetachEffect(n);
    // The nodes are dropped after the walk, because the loop above still needs their next
    // pointers.
    m_AttachedEffects.RemoveAll();
    return true;
}

bool Y3DModel::DetachAllEffects()
{
    return ReleaseAttachedEffects();
}

bool Y3DModel::TickAttachedEffects()
{
    for (YLinkedListNode* n = m_AttachedEffects.First(); n && n != m_AttachedEffects.End();) {
        // Taken before the node can be removed below.
        YLinkedListNode* next = n->m_pNext;
        Y3DModelEffectLink* link = (Y3DModelEffectLink*)n->m_pData;
        // A finished effect is detached so that its event can attach it again. A node emptied by
        // an earlier detach is cleared away here too.
        if (!link || !link->Effect || link->Effect->IsFinished()) {
            DetachEffect(n);
            m_AttachedEffects.RemoveNode(n);
        } else {
            link->Effect->UpdateParentTM();
        }
        n = next;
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
    // A missing frame is reported but does not reject the event: the sound then plays at its own
    // position without following anything.
    e->pFrame = FindChildFrame(e->FrameName, nullptr);
    if (!e->pFrame)
        LOG("Y3DModel::AddSFXEvent() Can not find child frame [%s]", e->FrameName);
    // Without a sound engine (or in the no-render mode) the event is kept silent.
    YM3DSoundBufferMan* sounds = NoEffects() ? nullptr : SoundManOf(m_pDevice);
    if (sounds) {
        // A file already used by this model is not loaded again. The events then share one buffer,
        // so they cannot sound at the same time, and a new firing cuts off the previous one.
        Y3DModelEventSound* sound = FindEventSound(e->SfxFile);
        if (!sound) {
            YM3DSoundBuffer* buffer = nullptr;
            if (!sounds->Load3DSoundBufferFromFile(e->SfxFile, &buffer) || !buffer) {
                LOG("Y3DModel::AddSFXEvent() Can not load sfx file [%s]!", e->SfxFile);
                delete e;
                // A sound that cannot be loaded drops the event but still counts as success,
                // unlike an effect in AddGFXEvent, so a missing sound does not fail the caller.
                return true;
            }
            sound = new (std::nothrow) Y3DModelEventSound();
            if (!sound || !m_EventSounds.AddTail(sound)) {
                delete sound;
                // No record took the buffer, so it is handed back here.
                sounds->ReleaseSoundBuffer(&buffer);
                delete e;
                LOG("Y3DModel::AddSFXEvent(), Not enough memory!");
                return false;
            }
            SafeStrCopy(sound->SfxFile, e->SfxFile);
            sound->Buffer = buffer;
        }
        e->Buffer = sound->Buffer;
        e->Sound = sound;
        YM3DBufferParams& p = e->Buffer->m_Params;
        // Keeps the maximum at least 0.1 above the minimum. An event asking for 5 to 3, on a
        // buffer whose maximum is 50, gets 5 to 5.1. These settings belong to the shared buffer,
        // so the event added last for a file decides them.
        float lo = e->MinDistance > 0.1f ? e->MinDistance : 0.1f;
        if (p.flMaxDistance - 0.1f < lo)
            lo = p.flMaxDistance - 0.1f;
        p.flMinDistance = lo;
        p.flMaxDistance = e->MaxDistance > lo + 0.1f ? e->MaxDistance : lo + 0.1f;
        e->Buffer->SetForce2D(e->Force2D);
    }
    if (!m_SFXEvents.AddTail(e)) {
        // Only the event is deleted; its sound record is already in m_EventSounds and is freed
        // from there.
        delete e;
        return false;
    }
    return true;
}

bool Y3DModel::CheckSFXEvents()
{
    if (NoEffects() || !m_bVisible)
        return true;
    Each<Y3DModelSFXEvent>(m_SFXEvents, [this](Y3DModelSFXEvent* e) {
        if (e->Frame != m_nCurrentFrame || !e->Buffer)
            return;
        // The shared buffer may still be playing for another event, so it is stopped first. It is
        // then placed before the audibility test, so the test is made with the new position. If it
        // is not audible it stays stopped.
        e->Buffer->Stop();
        PlaceSound(e);
        if (e->Buffer->IsAudible()) {
            // Sound is set together with Buffer in AddSFXEvent, so the buffer test above covers it
            // as well.
            e->Sound->Current = e;
            e->Buffer->Play(e->Loop);
        }
    });
    return true;
}

bool Y3DModel::StartPermanentSFX()
{
    if (NoEffects())
        return true;
    // Silences whatever is left from before, so the permanent sounds start from a stopped buffer.
    // Unlike timed sounds, they start without a test for visibility or audibility.
    StopAllSFX();
    Each<Y3DModelSFXEvent>(m_SFXEvents, [](Y3DModelSFXEvent* e) {
        if (e->Frame != -1 || !e->Buffer)
            return;
        PlaceSound(e);
        e->Sound->Current = e;
        e->Buffer->Play(e->Loop);
    });
    return true;
}

bool Y3DModel::TickEventSounds()
{
    Each<Y3DModelEventSound>(m_EventSounds, [](Y3DModelEventSound* s) {
        // Only a playing sound is moved, and only when the event that placed it has a frame; a
        // sound without one has nothing to follow.
        if (s->Buffer && s->Buffer->m_nState == YMSOUND_PLAYING && s->Current &&
            s->Current->pFrame)
            PlaceSound(s->Current);
    });
    return true;
}

bool Y3DModel::StopAllSFX()
{
    Each<Y3DModelEventSound>(m_EventSounds, [](Y3DModelEventSound* s) {
        if (s->Buffer)
            s->Buffer->Stop();
    });
    return true;
}

bool Y3DModel::ReleaseSoundEffects()
{
    Each<Y3DModelEventSound>(m_EventSounds, [](Y3DModelEventSound* s) {
        if (s->Buffer)
            s->Buffer->ReleaseEffect();
    });
    return true;
}

// Only the sound data is unloaded. The records and buffer pointers stay, so the events remain
// valid for ReloadSounds.
bool Y3DModel::UnloadSounds()
{
    Each<Y3DModelEventSound>(m_EventSounds, [](Y3DModelEventSound* s) {
        if (s->Buffer)
            s->Buffer->UnloadSoundData();
    });
    return true;
}

// Walks the same buffers as UnloadSounds; nothing is started here, so sounds wait for their events
// to fire.
bool Y3DModel::ReloadSounds()
{
    Each<Y3DModelEventSound>(m_EventSounds, [](Y3DModelEventSound* s) {
        if (s->Buffer)
            s->Buffer->ReloadSoundData();
    });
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
    // Neither visibility nor the no-render mode is tested, so program logic keeps running for a
    // hidden model. The callback gets the model's own record and must not free it or alter this
    // list, as the walk goes on from the same node.
    for (YLinkedListNode* n = m_LogicEvents.First(); n && n != m_LogicEvents.End();
         n = n->m_pNext) {
        Y3DModelLogicEvent* e = (Y3DModelLogicEvent*)n->m_pData;
        if (e->Frame == m_nCurrentFrame && m_pfnLogicEvent) m_pfnLogicEvent(e, m_pLogicEventUser);
    }
    return true;
}

Y3DModelEventSound* Y3DModel::FindEventSound(const char* file)
{
    for (YLinkedListNode* n = m_EventSounds.First(); n && n != m_EventSounds.End();
         n = n->m_pNext) {
        Y3DModelEventSound* s = (Y3DModelEventSound*)n->m_pData;
        // Case is ignored, so "Step.wav" and "step.wav" share one buffer.
        if (file && _stricmp(s->SfxFile, file) == 0) return s;
    }
    return nullptr;
}

bool Y3DModel::ReleaseEvents()
{
    // Must come before the events are freed, since detaching a link writes to the event it points
    // to.
    ReleaseAttachedEffects();
    Y3DGFXMan* man = GfxManOf(m_pDevice);
    // Without the manager (gone first) the event's effect is destroyed here.
    Each<Y3DModelGFXEvent>(m_GFXEvents, [man](Y3DModelGFXEvent* e) {
        if (man && e->Effect) {
            man->ReleaseGFX(&e->Effect);
        } else if (e->Effect) {
            e->Effect->Release();
            delete e->Effect;
            e->Effect = nullptr;
        }
    });
    YM3DSoundBufferMan* sounds = SoundManOf(m_pDevice);
    // Buffers are released through the sound records, one per file. The events hold copies of the
    // same pointers, so releasing through them would hand a shared buffer back more than once.
    Each<Y3DModelEventSound>(m_EventSounds, [sounds](Y3DModelEventSound* s) {
        if (s->Buffer) {
            s->Buffer->Stop();
            if (sounds)
                sounds->ReleaseSoundBuffer(&s->Buffer);
        }
    });
    FreeRecords<Y3DModelEffectLink>(m_AttachedEffects);
    FreeRecords<Y3DModelGFXEvent>(m_GFXEvents);
    FreeRecords<Y3DModelSFXEvent>(m_SFXEvents);
    FreeRecords<Y3DModelEventSound>(m_EventSounds);
    FreeRecords<Y3DModelLogicEvent>(m_LogicEvents);
    YLinkedList* lists[] = {&m_AttachedEffects, &m_GFXEvents, &m_SFXEvents, &m_EventSounds,
                            &m_LogicEvents};
    // The lists themselves are released last, when their records are gone and no walk needs the
    // nodes.
    for (YLinkedList* l : lists) l->Release();
    return true;
}
