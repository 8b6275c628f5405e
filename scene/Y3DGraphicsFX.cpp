/*
 * Loads a graphics effect from a text file and plays it as one unit of sprays, particle arrays,
 * decals and billboards, kept in one list per kind. Load fills the lists, CreateAllFX builds the
 * elements for a place in the world, Start sets them going, and TickAnimation and Render carry
 * them until nothing is left to run. When the effect has play events, these take over the
 * starting: each waits for its tick and then starts the one element it names. One absolute matrix,
 * local times parent, is handed to the elements when the effect moves.
 */
#include "scene/Y3DGraphicsFX.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGfxText.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DRand.h"
#include "scene/Y3DSuperDecal.h"
#include "scene/Y3DSuperSpray.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

// Calls f on the elements in list order and stops at the first false, so later elements are then
// not visited; an empty list counts as success. The next node is read after f returns, so f may
// delete the element but must not free the node.
template <class T, class F>
bool EachOf(const YLinkedList& list, F f)
{
    if (!list.m_pHead)
        return true;
    for (YLinkedListNode* n = list.First(); n != list.End(); n = n->m_pNext) {
        if (!f((T*)n->m_pData))
            return false;
    }
    return true;
}

// The comparison ignores case, and of two elements with the same name the first in the list wins.
template <class T>
T* FindIn(const YLinkedList& list, const char* name)
{
    if (!list.m_pHead || !name)
        return nullptr;
    for (YLinkedListNode* n = list.First(); n != list.End(); n = n->m_pNext) {
        T* e = (T*)n->m_pData;
        if (stricmp(e->GetName(), name) == 0)
            return e;
    }
    return nullptr;
}

// Null without a device or an engine; callers treat that as an effect running without a manager.
Y3DGFXMan* ManagerOf(Y3DDevice* device)
{
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    return engine ? engine->m_pY3DGFXMan : nullptr;
}

// "}" or "{" on a line of its own.
bool ExpectLine(YFile* file, const char* text)
{
    Y3DGfxLine line;
    // The match is exact, so extra text beside the brace is a parse error.
    if (!Y3DGfxReadLine(file, &line) || strcmp(line.m_szText, text) != 0) {
        LOG("Y3DGraphicsFX::Load() Graphics FX File parsed error!");
        return false;
    }
    return true;
}

// Reads "PREFIX%d" from the next line; 0 when it does not match.
int ReadCount(YFile* file, const char* fmt)
{
    int n = 0;
    Y3DGfxScan(file, 1, fmt, &n);
    // A negative count is taken as 0, so the loops in Load read no blocks for it.
    return n < 0 ? 0 : n;
}

// The name line and the "{" of an element block; false after logging a parse error.
bool ReadBlockHead(YFile* file, const char* prefix, char (&name)[MAX_PATH])
{
    Y3DGfxLine line;
    // Cleared first so that a failed read hands back an empty name.
    name[0] = 0;
    if (!Y3DGfxReadLine(file, &line)) {
        LOG("Y3DGraphicsFX::Load() Graphics FX File parsed error!");
        return false;
    }
    file->GetStringAfter(line.m_szText, prefix, name);
    return ExpectLine(file, "{");
}

// One element block: head, the element's own Load, the closing line.
template <class T>
bool ReadElement(Y3DDevice* device, YFile* file, const char* prefix, YLinkedList* list,
                 const char* failure)
{
    char name[MAX_PATH];
    if (!ReadBlockHead(file, prefix, name))
        return false;
    T* element = new (std::nothrow) T;
    if (!element) {
        LOG("Y3DGraphicsFX::Load() Not enough memory!");
        return false;
    }
    element->SetName(name);
    // Until it is in the list the element belongs to this function, so both failure paths below
    // release and delete it here.
    if (!element->Load(device, file)) {
        LOG("%s", failure);
        element->Release();
        delete element;
        return false;
    }
    if (!list->AddTail(element)) {
        LOG("Y3DGraphicsFX::Load() Not enough memory!");
        element->Release();
        delete element;
        return false;
    }
    // The list owns the element by now. If the closing line is wrong, it stays there until the
    // effect's Release frees it.
    return ExpectLine(file, "}");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Play events

Y3DGFXPlayEvent::Y3DGFXPlayEvent()
    : m_pOwner(nullptr), m_bEnabled(false), m_nType(Y3DGFXEVENT_NONE), m_pRef(nullptr),
      m_nStartBegin(0), m_nStartEnd(0), m_nFireFrame(0)
{
}

// Only the reference record belongs to the event. The element it points to belongs to one of the
// effect's lists and is not touched here.
Y3DGFXPlayEvent::~Y3DGFXPlayEvent()
{
    delete m_pRef;
}

bool Y3DGFXPlayEvent::Init(Y3DGraphicsFX* owner)
{
    m_nType = Y3DGFXEVENT_NONE;
    m_pOwner = owner;
    delete m_pRef;
    m_pRef = nullptr;
    m_nStartBegin = m_nStartEnd = m_nFireFrame = 0;
    m_bEnabled = false;
    return true;
}

bool Y3DGFXPlayEvent::Release()
{
    delete m_pRef;
    m_pRef = nullptr;
    m_nType = Y3DGFXEVENT_NONE;
    return true;
}

bool Y3DGFXPlayEvent::Load(Y3DGraphicsFX* owner, YFile* file)
{
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER)
        return true;
    // Init sets the fields to zero and the type to none, so a line that does not match below
    // leaves a defined value. It also drops the reference of an earlier load.
    Init(owner);
    if (Y3DGfxIsBinary(file))
        return true;
    int type = Y3DGFXEVENT_NONE;
    Y3DGfxScan(file, 1, "Type: %d", &type);
    Y3DGfxScan(file, 1, "StartBegin: %d", &m_nStartBegin);
    Y3DGfxScan(file, 1, "StartEnd: %d", &m_nStartEnd);
    if (type == Y3DGFXEVENT_RANDITEM) {
        LOG("Y3DGFXPlayEvent::Load(), RandItem not supported now!");
        return false;
    }
    if (type != Y3DGFXEVENT_ITEM) {
        LOG("Y3DGFXPlayEvent::Load(), Unknown event type not supported now!");
        return false;
    }
    Y3DGfxLine line;
    char name[MAX_PATH] = "";
    // This line is read before the range and the name are checked, so an event refused for either
    // leaves the file at its closing brace and Load can go on with the next block.
    Y3DGfxReadLine(file, &line);
    file->GetStringAfter(line.m_szText, "ITEMELEMENT: ", name);
    // A frame range that is reversed or starts before the first tick would never come.
    if (m_nStartBegin < 0 || m_nStartEnd < m_nStartBegin) {
        LOG("Y3DGFXPlayEvent::Load(), Start range [%d, %d] of [%s] refused!", m_nStartBegin,
            m_nStartEnd, GetName());
        return false;
    }
    // The kinds are searched in a fixed order, billboards, decals, sprays, arrays. A name shared
    // by a billboard and a spray therefore means the billboard. The element must already be
    // loaded, which is why events come last in the file.
    Y3DNamedObject* element = owner ? (Y3DNamedObject*)owner->FindBillBoard(name) : nullptr;
    if (!element && owner)
        element = owner->FindSuperDecal(name);
    if (!element && owner)
        element = owner->FindSuperSpray(name);
    if (!element && owner)
        element = owner->FindPArray(name);
    if (!element) {
        LOG("Y3DGFXPlayEvent::Load(), Item effect [%s] missing!", name);
        return false;
    }
    m_pRef = new (std::nothrow) Y3DGFXElementRef;
    if (!m_pRef) {
        LOG("Y3DGFXPlayEvent::Load(), Not enough memory!");
        return false;
    }
    m_pRef->pElement = element;
    // FirePlayEvent picks its cast by this kind, so it must be the kind of the element stored
    // beside it.
    m_pRef->nKindID = element->m_nKindID;
    // Set only once the reference is complete. A refused event keeps the type none, which
    // FirePlayEvent passes over.
    m_nType = Y3DGFXEVENT_ITEM;
    return true;
}

// Writes the lines in the order Load reads them. An unsupported type is reported only after the
// first three lines have been written.
bool Y3DGFXPlayEvent::Save(YFile* file)
{
    if (!file || Y3DGfxIsBinary(file))
        return true;
    Y3DGfxWrite(file, "Type: %d", m_nType);
    Y3DGfxWrite(file, "StartBegin: %d", m_nStartBegin);
    Y3DGfxWrite(file, "StartEnd: %d", m_nStartEnd);
    if (m_nType == Y3DGFXEVENT_RANDITEM) {
        LOG("Y3DGFXPlayEvent::Save(), RandItem not supported now!");
        return false;
    }
    if (m_nType != Y3DGFXEVENT_ITEM) {
        LOG("Y3DGFXPlayEvent::Save(), Unknown event type not supported now!");
        return false;
    }
    // Without an element the line is still written, with an empty name, so the block keeps its
    // number of lines.
    if (m_pRef && m_pRef->pElement)
        Y3DGfxWrite(file, "ITEMELEMENT: %s", m_pRef->pElement->GetName());
    else
        file->WriteLine("ITEMELEMENT: ");
    return true;
}

// The firing tick is drawn anew each time the event is enabled, so an effect with a range can play
// differently on each start. Disabling leaves the last drawn tick as it is.
bool Y3DGFXPlayEvent::Enable(bool enable)
{
    m_bEnabled = enable;
    if (enable) {
        if (m_nStartBegin == m_nStartEnd) {
            m_nFireFrame = m_nStartBegin;
        } else {
            // Both ends are included. For 10 to 14 the span is 5, and a random state of 13 gives
            // 13 % 5 = 3, so the event fires at tick 13. The zero test below guards the modulo
            // against a span that wrapped.
            uint32_t span = (uint32_t)(m_nStartEnd - m_nStartBegin) + 1u;
            uint32_t state = Y3DRandStep();
            m_nFireFrame = m_nStartBegin + (int)(span ? state % span : 0);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The effect

Y3DGraphicsFX::Y3DGraphicsFX()
    : m_pDevice(nullptr), m_bDummy(false), m_pParentModel(nullptr), m_pParentFrame(nullptr),
      m_bFollowFrame(false), m_nTickCount(0), m_pActiveNode(nullptr), m_bFinished(true),
      m_bAutoRelease(true), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fScaleZ(1.0f),
      m_fMeanScale(1.0f), m_fBillBoardLength(0.0f), m_bCreated(false), m_bCounted(false)
{
    m_nKindID = -1;
    m_vPos = Y3DVector3(0, 0, 0);
    m_vDir = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    m_matParent = Mat4Identity();
    m_matAbsolute = m_matLocal;
    InitLists();
}

// Releases the lists only. The elements are deleted by Release, which has to run before the effect
// is deleted.
Y3DGraphicsFX::~Y3DGraphicsFX()
{
    m_SuperDecals.Release();
    m_BillBoards.Release();
    m_SuperSprays.Release();
    m_PArrays.Release();
    m_PlayEvents.Release();
}

void Y3DGraphicsFX::InitLists()
{
    m_SuperDecals.Init();
    m_BillBoards.Init();
    m_SuperSprays.Init();
    m_PArrays.Init();
    m_PlayEvents.Init();
}

// Deletes the elements but leaves the list nodes with dangling pointers, so the caller must reset
// or release the lists straight after. Events may go last although they point at elements, because
// their Release frees only the reference record.
void Y3DGraphicsFX::ReleaseElements()
{
    EachOf<Y3DSuperDecal>(m_SuperDecals, [](Y3DSuperDecal* e) {
        e->Release();
        delete e;
        return true;
    });
    EachOf<Y3DBillBoard>(m_BillBoards, [](Y3DBillBoard* e) {
        e->Release();
        delete e;
        return true;
    });
    EachOf<Y3DSuperSpray>(m_SuperSprays, [](Y3DSuperSpray* e) {
        e->Release();
        delete e;
        return true;
    });
    EachOf<Y3DPArray>(m_PArrays, [](Y3DPArray* e) {
        e->Release();
        delete e;
        return true;
    });
    EachOf<Y3DGFXPlayEvent>(m_PlayEvents, [](Y3DGFXPlayEvent* e) {
        e->Release();
        delete e;
        return true;
    });
}

// Elements are freed while the lists can still reach them, then the lists start empty. The run
// mode is sampled here, so whether an effect is a dummy is settled at load time and does not
// change with a later mode switch.
bool Y3DGraphicsFX::Init(Y3DDevice* device)
{
    m_pDevice = device;
    m_nTickCount = 0;
    ReleaseElements();
    InitLists();
    SetName("UNTITLED");
    m_vPos = Y3DVector3(0, 0, 0);
    m_vDir = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    m_matParent = Mat4Identity();
    m_matAbsolute = m_matLocal * m_matParent;
    m_bDummy = g_Y3DRunMode == Y3D_RUNMODE_NORENDER;
    return true;
}

bool Y3DGraphicsFX::Release()
{
    // The flag pairs this with the count added at the end of Load. An effect whose load failed was
    // not counted and takes nothing off, and a second Release does not subtract again.
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_GFX);
    m_bCounted = false;
    ReleaseElements();
    m_SuperDecals.Release();
    m_BillBoards.Release();
    m_SuperSprays.Release();
    m_PArrays.Release();
    m_PlayEvents.Release();
    return true;
}

// On false the elements read so far stay in the lists, and the caller must call Release to free
// them. A null or binary file is no error: the effect keeps the name UNTITLED and has no elements.
bool Y3DGraphicsFX::Load(Y3DDevice* device, YFile* file)
{
    Init(device);
    if (m_bDummy)
        return true;
    if (file && !Y3DGfxIsBinary(file)) {
        Y3DGfxLine line;
        Y3DGfxReadLine(file, &line);
        char name[MAX_PATH] = "";
        file->GetStringAfter(line.m_szText, "GRAPHICSFX: ", name);
        SetName(name);
        // The blocks are read in this fixed order, each count line followed by that many blocks.
        // Every element has to exist before the play events, which look their targets up by name.
        int n = ReadCount(file, "SUPERSPRAYCOUNT: %d");
        for (int i = 0; i < n; i++) {
            if (!ReadElement<Y3DSuperSpray>(device, file, "SUPERSPRAY: ", &m_SuperSprays,
                                            "Y3DGraphicsFX::Load() Load Super Spray Fail"))
                return false;
        }
        n = ReadCount(file, "PARRAYCOUNT: %d");
        for (int i = 0; i < n; i++) {
            if (!ReadElement<Y3DPArray>(device, file, "PARRAY: ", &m_PArrays,
                                        "Y3DGraphicsFX::Load() Load PArray Fail"))
                return false;
        }
        n = ReadCount(file, "SUPERDECALCOUNT: %d");
        for (int i = 0; i < n; i++) {
            if (!ReadElement<Y3DSuperDecal>(device, file, "SUPERDECAL: ", &m_SuperDecals,
                                            "Y3DGraphicsFX::Load() Load SuperDecal Fail"))
                return false;
        }
        n = ReadCount(file, "BILLBOARDCOUNT: %d");
        for (int i = 0; i < n; i++) {
            if (!ReadElement<Y3DBillBoard>(device, file, "BILLBOARD: ", &m_BillBoards,
                                           "Y3DGraphicsFX::Load() Load BillBoard Fail"))
                return false;
        }
        // The event section is optional: at the end of the file, or with another line here, the
        // effect simply has no events.
        if (Y3DGfxReadLine(file, &line) && strstr(line.m_szText, "PLAYEVENTCOUNT: ")) {
            n = 0;
            sscanf(line.m_szText, "PLAYEVENTCOUNT: %d", &n);
            for (int i = 0; i < n; i++) {
                char eventName[MAX_PATH];
                if (!ReadBlockHead(file, "PLAYEVENT: ", eventName))
                    return false;
                Y3DGFXPlayEvent* event = new (std::nothrow) Y3DGFXPlayEvent;
                if (!event) {
                    LOG("Y3DGraphicsFX::Load() Not enough memory!");
                    return false;
                }
                event->SetName(eventName);
                // A refused event is logged and dropped and the effect loads without it, whereas a
                // refused element ends the whole load. Once added, the event belongs to the list.
                if (event->Load(this, file) && m_PlayEvents.AddTail(event)) {
                    event = nullptr;
                } else {
                    LOG("Y3DGraphicsFX::Load(), Load PlayEvent [%s] Fail", eventName);
                    event->Release();
                    delete event;
                }
                if (!ExpectLine(file, "}"))
                    return false;
            }
        }
    }
    // Reached only by a load that succeeded; dummies returned earlier and are not counted.
    if (device && device->GetEngine()) {
        device->GetEngine()->AddObjectTotal(Y3DTOTAL_GFX);
        m_bCounted = true;
    }
    return true;
}

// Places the effect and, on the first call, builds its elements. Later calls, as when a released
// effect is handed out again, only move what was built. The placement fields are set before either
// path, so they change even if the call then fails.
bool Y3DGraphicsFX::CreateAllFX(Y3DModel* parentModel, Y3DFrame* parentFrame, bool followFrame,
                                Y3DVector3 pos, Y3DVector3 dir, Y3DVector3 up)
{
    if (m_bDummy)
        return true;
    m_pParentModel = parentModel;
    m_pParentFrame = parentFrame;
    m_bFollowFrame = followFrame;
    m_vPos = pos;
    m_vDir = dir;
    m_vUp = up;
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    // An effect handed out again without a frame must not keep the transform of its last one.
    m_matParent = parentFrame ? Y3DFrameWorldTM(parentFrame) : Mat4Identity();
    m_matAbsolute = m_matLocal * m_matParent;
    if (m_bCreated) {
        // Fragments are cut from one particular parent model, so an effect with particle arrays
        // cannot be moved to another placement this way.
        if (HasPArrays()) {
            LOG("Y3DGraphicsFX::CreateAll, Recreated, but has parray!");
            return false;
        }
        return ReapplyTMs();
    }
    const Y3DMatrix4* abs = &m_matAbsolute;
    // The particle type decides how a spray is built. Fragments need a model to cut up, which only
    // the particle arrays below are given, so a spray asking for them fails the whole call.
    bool ok = EachOf<Y3DSuperSpray>(m_SuperSprays, [abs](Y3DSuperSpray* s) {
        bool created;
        switch (s->m_nParticleType) {
        case Y3DPARTICLE_STANDARD:
            created = s->CreateStandard();
            break;
        case Y3DPARTICLE_META:
            created = s->CreateMeta();
            break;
        case Y3DPARTICLE_FRAGMENT:
            LOG("Y3DGraphicsFX::CreateAllFX(), SuperSpray can not contain object fragments!");
            created = false;
            break;
        case Y3DPARTICLE_INSTANCED:
            created = s->CreateInstanced();
            break;
        default:
            created = false;
            break;
        }
        return created && s->SetParentTM(abs);
    });
    if (!ok)
        return false;
    ok = EachOf<Y3DPArray>(m_PArrays, [abs, parentModel](Y3DPArray* p) {
        if (p->m_nParticleType != Y3DPARTICLE_FRAGMENT) {
            LOG("Y3DGraphicsFX::CreateAllFX() PArray now only support object fragment "
                "particles");
            return false;
        }
        if (!parentModel) {
            LOG("Y3DGraphicsFX::CreateAllFX() PArray [%s] needs a parent model", p->GetName());
            return false;
        }
        return p->InitObjectFragment(parentModel) && p->SetParentTM(abs);
    });
    if (!ok)
        return false;
    EachOf<Y3DSuperDecal>(m_SuperDecals, [abs](Y3DSuperDecal* d) {
        d->SetParentTM(abs);
        return true;
    });
    // The order matters: the billboard is created, then gets its transform, and only then is its
    // mark split. A failure skips the steps after it.
    ok = EachOf<Y3DBillBoard>(m_BillBoards, [abs](Y3DBillBoard* b) {
        return b->Create() && b->SetParentTM(abs) && b->SplitMark();
    });
    if (!ok)
        return false;
    // Set only when every element succeeded, so a call that failed half way does not make the next
    // one take the short path above.
    m_bCreated = true;
    return true;
}

// Particle arrays are absent because CreateAllFX refuses to reuse an effect that has them. The
// marks are split again after the new transform is in place, since they were split for the old
// one.
bool Y3DGraphicsFX::ReapplyTMs()
{
    const Y3DMatrix4* abs = &m_matAbsolute;
    if (!EachOf<Y3DSuperSpray>(m_SuperSprays,
                               [abs](Y3DSuperSpray* s) { return s->SetParentTM(abs); }))
        return false;
    EachOf<Y3DSuperDecal>(m_SuperDecals, [abs](Y3DSuperDecal* d) {
        d->SetParentTM(abs);
        return true;
    });
    return EachOf<Y3DBillBoard>(m_BillBoards, [abs](Y3DBillBoard* b) {
        return b->SetParentTM(abs) && b->SplitMark();
    });
}

// The check keeps an active effect from being added twice. Having no manager counts as success.
bool Y3DGraphicsFX::AddToManager()
{
    Y3DGFXMan* man = ManagerOf(m_pDevice);
    if (man && !man->IsGFXActive(this))
        return man->AddGFX(this);
    return true;
}

// Starts the elements, or only arms the events if there are any. With autoRelease a dummy deletes
// itself here, so the caller must not use the pointer after the call.
bool Y3DGraphicsFX::Start(bool autoRelease)
{
    if (m_bDummy) {
        if (autoRelease) {
            Release();
            delete this;
        }
        return true;
    }
    Y3DGFXMan* man = ManagerOf(m_pDevice);
    // Remembers whether this call made the effect active. On failure only then is it removed, so
    // an effect that was already active stays with the manager.
    bool added = false;
    if (man && !man->IsGFXActive(this)) {
        man->AddGFX(this);
        added = true;
    }
    const Y3DMatrix4* abs = &m_matAbsolute;
    bool ok;
    if (m_PlayEvents.GetCount() == 0) {
        // Sprays and particle arrays share this starter through their common base. The transform
        // is handed over again first, so that particles begin at the effect's present place.
        auto startSystem = [abs](Y3DParticleSystem* s) {
            return s->SetParentTM(abs) && s->Start(-1, -1);
        };
        ok = EachOf<Y3DSuperSpray>(m_SuperSprays, startSystem) &&
             EachOf<Y3DPArray>(m_PArrays, startSystem) &&
             EachOf<Y3DSuperDecal>(m_SuperDecals, [](Y3DSuperDecal* d) { return d->Start(); }) &&
             EachOf<Y3DBillBoard>(m_BillBoards, [](Y3DBillBoard* b) { return b->Start(); });
    } else {
        ok = EnablePlayEvents(true);
    }
    if (!ok) {
        // A failed start must not leave the effect where the manager would free it.
        if (added && man) {
            // RemoveGFX takes the address of a pointer, and this has none, so a local copy is
            // passed.
            Y3DGraphicsFX* self = this;
            man->RemoveGFX(&self);
        }
        return false;
    }
    // Ticks and renders do nothing until this flag is cleared. The tick count restarts at 0 so
    // that event ticks are counted from this start.
    m_bFinished = false;
    m_bAutoRelease = autoRelease;
    m_nTickCount = 0;
    return true;
}

// As in Start, a dummy with autoRelease deletes itself and the pointer is dead afterwards.
bool Y3DGraphicsFX::Stop(bool autoRelease)
{
    if (m_bDummy) {
        if (autoRelease) {
            Release();
            delete this;
        }
        return true;
    }
    // In run modes 0 and 1 the effect is not marked finished, so its elements can run out over the
    // coming ticks. In other modes it is finished at once and is neither ticked nor drawn again
    // until the next Start.
    bool kill = g_Y3DRunMode != 0 && g_Y3DRunMode != 1;
    // Events are switched off first, otherwise a waiting one would still fire later and keep the
    // effect from finishing.
    EnablePlayEvents(false);
    EachOf<Y3DSuperSpray>(m_SuperSprays, [kill](Y3DSuperSpray* s) { return s->Stop(kill); });
    EachOf<Y3DPArray>(m_PArrays, [kill](Y3DPArray* p) { return p->Stop(kill); });
    EachOf<Y3DSuperDecal>(m_SuperDecals, [](Y3DSuperDecal* d) { return d->Stop(); });
    EachOf<Y3DBillBoard>(m_BillBoards, [](Y3DBillBoard* b) { return b->Stop(); });
    m_bFinished = kill;
    m_bAutoRelease = autoRelease;
    // An effect that is still running out needs the manager's ticks to reach its end, so it is
    // made active if it was not.
    AddToManager();
    return true;
}

// Events come before the elements, so an element started by an event gets its first tick in the
// same call. If an element fails, the call ends without advancing the count or the finished state.
bool Y3DGraphicsFX::TickAnimation()
{
    if (m_bFinished || m_bDummy)
        return true;
    bool pending = false;
    EachOf<Y3DGFXPlayEvent>(m_PlayEvents, [this, &pending](Y3DGFXPlayEvent* e) {
        if (e->m_bEnabled) {
            // Set even on the tick the event fires, so the effect cannot finish in that call. With
            // one event at tick 2, ticks 0 and 1 wait, tick 2 starts the element, and from tick 3
            // on the element alone decides.
            pending = true;
            // The comparison is for equality and the count grows by one per tick, so an event has
            // exactly one chance to fire.
            if (e->m_nFireFrame == m_nTickCount) {
                FirePlayEvent(e);
                e->m_bEnabled = false;
            }
        }
        return true;
    });
    bool running = false;
    bool ok = EachOf<Y3DSuperSpray>(m_SuperSprays, [&running](Y3DSuperSpray* s) {
        if (!s->TickAnimation())
            return false;
        running |= !s->IsFinished();
        return true;
    });
    ok = ok && EachOf<Y3DPArray>(m_PArrays, [&running](Y3DPArray* p) {
        if (!p->TickAnimation())
            return false;
        running |= !p->IsFinished();
        return true;
    });
    ok = ok && EachOf<Y3DSuperDecal>(m_SuperDecals, [&running](Y3DSuperDecal* d) {
        if (!d->TickAnimation())
            return false;
        running |= !d->IsFinished();
        return true;
    });
    ok = ok && EachOf<Y3DBillBoard>(m_BillBoards, [&running](Y3DBillBoard* b) {
        if (!b->TickAnimation())
            return false;
        running |= !b->IsFinished();
        return true;
    });
    if (!ok)
        return false;
    // Finished means that no event is waiting and no element is running; either one keeps the
    // effect alive.
    if (!pending && !running)
        m_bFinished = true;
    m_nTickCount++;
    return true;
}

// Draws kind by kind in this fixed order, and a failure leaves out everything after it.
bool Y3DGraphicsFX::Render(Y3DViewport* viewport)
{
    if (m_bFinished || m_bDummy)
        return true;
    return EachOf<Y3DSuperSpray>(m_SuperSprays,
                                 [viewport](Y3DSuperSpray* s) { return s->Render(viewport); }) &&
           EachOf<Y3DPArray>(m_PArrays, [viewport](Y3DPArray* p) { return p->Render(viewport); }) &&
           EachOf<Y3DSuperDecal>(m_SuperDecals,
                                 [viewport](Y3DSuperDecal* d) { return d->Render(viewport); }) &&
           EachOf<Y3DBillBoard>(m_BillBoards,
                                [viewport](Y3DBillBoard* b) { return b->Render(viewport); });
}

bool Y3DGraphicsFX::SetPos(Y3DVector3 pos)
{
    m_vPos = pos;
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    return UpdateAbsoluteTM();
}

bool Y3DGraphicsFX::SetDirAndUp(Y3DVector3 dir, Y3DVector3 up)
{
    m_vDir = dir;
    m_vUp = up;
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    return UpdateAbsoluteTM();
}

bool Y3DGraphicsFX::SetDir(Y3DVector3 dir)
{
    // Any helper axis will do unless it is nearly parallel to dir, where the cross product would
    // vanish. For dir (0,1,0) the helper is (1,0,0), c becomes (0,0,-1) and the up vector (1,0,0).
    // For dir (0,0,1) the up vector is (0,1,0). The 0.9 limit assumes a dir of about unit length.
    Y3DVector3 guess = std::fabs(dir.y) > 0.9f ? Y3DVector3(1, 0, 0) : Y3DVector3(0, 1, 0);
    Y3DVector3 c = VecNormalize(VecCross(dir, guess));
    m_vDir = dir;
    m_vUp = VecNormalize(VecCross(c, dir));
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    return UpdateAbsoluteTM();
}

bool Y3DGraphicsFX::SetParentTM(const Y3DMatrix4& matrix)
{
    m_matParent = matrix;
    return UpdateAbsoluteTM();
}

// Every setter that changes the local or the parent matrix has to end here; otherwise the elements
// keep the old place.
bool Y3DGraphicsFX::UpdateAbsoluteTM()
{
    m_matAbsolute = m_matLocal * m_matParent;
    const Y3DMatrix4* abs = &m_matAbsolute;
    if (!EachOf<Y3DSuperSpray>(m_SuperSprays,
                               [abs](Y3DSuperSpray* s) { return s->SetParentTM(abs); }) ||
        !EachOf<Y3DPArray>(m_PArrays, [abs](Y3DPArray* p) { return p->SetParentTM(abs); }))
        return false;
    EachOf<Y3DSuperDecal>(m_SuperDecals, [abs](Y3DSuperDecal* d) {
        d->SetParentTM(abs);
        return true;
    });
    return EachOf<Y3DBillBoard>(m_BillBoards,
                                [abs](Y3DBillBoard* b) { return b->SetParentTM(abs); });
}

// Does nothing unless the effect was created to follow its frame; such an effect keeps the parent
// transform taken at creation. While it follows, the frame must stay alive, as only its pointer is
// held.
bool Y3DGraphicsFX::UpdateParentTM()
{
    if (m_bFollowFrame && m_pParentFrame)
        SetParentTM(Y3DFrameWorldTM(m_pParentFrame));
    return true;
}

bool Y3DGraphicsFX::SetScale(float s)
{
    return SetScale3(s, s, s);
}

// Billboards take the three factors as they are. The other kinds have a single factor and get the
// mean, so 1, 2, 3 scales them by 2. The values are written into the elements present now, so this
// has to come after Load.
bool Y3DGraphicsFX::SetScale3(float x, float y, float z)
{
    m_fScaleX = x;
    m_fScaleY = y;
    m_fScaleZ = z;
    float mean = (x + y + z) * 0.33333334f;
    m_fMeanScale = mean;
    EachOf<Y3DSuperSpray>(m_SuperSprays, [mean](Y3DSuperSpray* s) {
        s->m_fScale = mean;
        return true;
    });
    EachOf<Y3DPArray>(m_PArrays, [mean](Y3DPArray* p) {
        p->m_fScale = mean;
        return true;
    });
    EachOf<Y3DSuperDecal>(m_SuperDecals, [mean](Y3DSuperDecal* d) {
        d->m_fSizeFactor = mean;
        return true;
    });
    EachOf<Y3DBillBoard>(m_BillBoards, [x, y, z](Y3DBillBoard* b) {
        b->m_fScaleX = x;
        b->m_fScaleY = y;
        b->m_fScaleZ = z;
        return true;
    });
    return true;
}

// Kept in the effect and copied to the billboards already loaded; one added later would not get
// it.
bool Y3DGraphicsFX::SetBillBoardLength(float length)
{
    m_fBillBoardLength = length;
    EachOf<Y3DBillBoard>(m_BillBoards, [length](Y3DBillBoard* b) {
        b->m_fLength = length;
        return true;
    });
    return true;
}

bool Y3DGraphicsFX::EnablePlayEvents(bool enable)
{
    EachOf<Y3DGFXPlayEvent>(m_PlayEvents,
                            [enable](Y3DGFXPlayEvent* e) { return e->Enable(enable); });
    return true;
}

// An event without a usable target counts as success. TickAnimation disables the event whatever is
// returned here.
bool Y3DGraphicsFX::FirePlayEvent(Y3DGFXPlayEvent* event)
{
    if (!event || event->m_nType != Y3DGFXEVENT_ITEM || !event->m_pRef)
        return true;
    Y3DNamedObject* element = event->m_pRef->pElement;
    // The stored kind stands in for a type check: the casts below are valid only while it matches
    // the element.
    switch (event->m_pRef->nKindID) {
    case Y3DSUPERSPRAY_KIND:
    case Y3DPARRAY_KIND: {
        Y3DParticleSystem* s = static_cast<Y3DParticleSystem*>(element);
        return s->SetParentTM(&m_matAbsolute) && s->Start(-1, -1);
    }
    case Y3DSUPERDECAL_KIND:
        static_cast<Y3DSuperDecal*>(element)->Start();
        return true;
    case Y3DBILLBOARD_KIND:
        return static_cast<Y3DBillBoard*>(element)->Start();
    default:
        LOG("Y3DGraphicsFX::FirePlayEvent(), Unknown element class id");
        return false;
    }
}

// True when the effect has particle arrays or a spray with at least one instanced model; a spray
// without models does not count.
bool Y3DGraphicsFX::HoldsEffects() const
{
    if (HasPArrays())
        return true;
    for (YLinkedListNode* n = m_SuperSprays.First(); n && n != m_SuperSprays.End();
         n = n->m_pNext)
        if (((Y3DSuperSpray*)n->m_pData)->m_nInstancedModels > 0)
            return true;
    return false;
}

// Only instanced sprays with live particles are cleared; the other sprays go on as they were.
void Y3DGraphicsFX::KillThrownModels()
{
    for (YLinkedListNode* n = m_SuperSprays.First(); n && n != m_SuperSprays.End();
         n = n->m_pNext) {
        Y3DSuperSpray* s = (Y3DSuperSpray*)n->m_pData;
        if (s->m_nParticleType == Y3DPARTICLE_INSTANCED && s->m_nLiveCount > 0)
            s->KillAll();
    }
}

// Arrays with nothing alive are passed over, so calling this again does no harm.
void Y3DGraphicsFX::KillFragments()
{
    for (YLinkedListNode* n = m_PArrays.First(); n && n != m_PArrays.End(); n = n->m_pNext) {
        Y3DPArray* p = (Y3DPArray*)n->m_pData;
        if (p->m_nLiveCount > 0)
            p->KillAll();
    }
}

Y3DSuperSpray* Y3DGraphicsFX::FindSuperSpray(const char* name) const
{
    return FindIn<Y3DSuperSpray>(m_SuperSprays, name);
}

Y3DPArray* Y3DGraphicsFX::FindPArray(const char* name) const
{
    return FindIn<Y3DPArray>(m_PArrays, name);
}

Y3DSuperDecal* Y3DGraphicsFX::FindSuperDecal(const char* name) const
{
    return FindIn<Y3DSuperDecal>(m_SuperDecals, name);
}

Y3DBillBoard* Y3DGraphicsFX::FindBillBoard(const char* name) const
{
    return FindIn<Y3DBillBoard>(m_BillBoards, name);
}
