#include "scene/Y3DModel.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DModelFileUtil.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

using namespace y3dfile;

namespace {

const char kModelFolder[] = "Models";
const char kUserProperty[] = "USER_PROPERTY DO NOT EDIT";


// The folder of the model file inside the model folder, "" when it lies there directly.
void ModelSubFolder(const char* relativePath, char (&out)[MAX_PATH])
{
    const char* p = relativePath;
    size_t n = sizeof kModelFolder - 1;
    if (_strnicmp(p, kModelFolder, n) == 0 && (p[n] == '\\' || p[n] == '/')) p += n + 1;
    GetFolderOfPath(p, out, sizeof out);
}

// Reads the count after key; false unless the line has the key.
bool ReadCount(YFile* file, const char* key, int* out)
{
    char line[2048], value[2048];
    if (!file->ReadLine(line, sizeof line, nullptr) || !file->GetStringAfter(line, key, value))
        return false;
    *out = atoi(value);
    return *out >= 0;
}

}  // namespace

Y3DModel::Y3DModel()
    : m_pDevice(nullptr), m_nOwnerKind(Y3DMODEL_OWNER_NONE), m_nTickCounter(-1),
      m_pActions(nullptr), m_pGroupActions(nullptr), m_bBoxMode(false), m_vBoxOffset(0, 0, 0),
      m_vBoxExtents(0, 0, 0), m_bMoved(true), m_pParent(nullptr), m_pParentModel(nullptr),
      m_pParentFrame(nullptr), m_pConnectionCenterFrame(nullptr), m_matLocal(Mat4Identity()),
      m_matWorld(Mat4Identity()), m_vPosition(0, 0, 0), m_vDirection(0, 0, 1), m_vUp(0, 1, 0),
      m_bDrawInFront(false), m_bBoxesChanged(true), m_nVertTotal(0), m_nIndexTotal(0),
      m_nFrameCount(1), m_nLastFrame(-1), m_nCurrentFrame(0), m_nStartFrame(0), m_nEndFrame(0),
      m_bLoop(true), m_bVisible(true), m_nRayTraceMask(-1), m_nBoxTraceMask(-1),
      m_bDuplicate(false), m_bCounted(false)
{
    memset(&m_ModelAABB, 0, sizeof m_ModelAABB);
    memset(m_UserProperty, 0, sizeof m_UserProperty);
    ClearCallbacks();
}

Y3DModel::~Y3DModel() = default;

void Y3DModel::ClearCallbacks()
{
    m_pfnActionChanged = nullptr;
    m_pActionChangedUser = nullptr;
    m_pfnActionFinished = nullptr;
    m_pActionFinishedUser = nullptr;
    m_pfnLogicEvent = nullptr;
    m_pLogicEventUser = nullptr;
}

void Y3DModel::ResetState()
{
    m_matLocal = m_matWorld = Mat4Identity();
    m_vPosition = Y3DVector3(0, 0, 0);
    m_vDirection = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_nLastFrame = -1;
    m_nTickCounter = -1;
    m_nCurrentFrame = m_nStartFrame = m_nEndFrame = 0;
    m_bLoop = m_bVisible = true;
    ClearCallbacks();
}

bool Y3DModel::Init(Y3DDevice* device, bool duplicate)
{
    m_pDevice = device;
    if (!duplicate) {
        m_pActions = new (std::nothrow) YLinkedList;
        m_pGroupActions = new (std::nothrow) YLinkedList;
        if (!m_pActions || !m_pGroupActions || !m_pActions->Init() || !m_pGroupActions->Init()) {
            LOG("Y3DModel::Load() Not enough memory!");
            return false;
        }
    }
    YLinkedList* lists[] = {&m_ActionQueue, &m_GFXEvents,       &m_SFXEvents,
                            &m_LogicEvents, &m_AttachedEffects, &m_EventSounds,
                            &m_FrameOBBs,   &m_ChildFrames,     &m_ChildModels};
    for (YLinkedList* l : lists)
        if (!l->Init()) return false;
    m_bMoved = true;
    ResetState();
    m_nVertTotal = m_nIndexTotal = 0;
    m_nFrameCount = 1;
    m_bDuplicate = false;
    if (!m_ModelBox.Init(device, 0xFFFF0000, 0xFF000000)) {
        LOG("Y3DModel::Init Init m_ModelBox Fail!");
        return false;
    }
    m_bBoxesChanged = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The ".mod" file

bool Y3DModel::Load(Y3DDevice* device, YFile* file)
{
    if (!file) return false;
    if (!strstr(file->m_szFullPath, ".mod")) {
        LOG("Y3DModel::Load(), Error extension [%s]", file->m_szFullPath);
        return false;
    }
    if (!Init(device, false)) return false;
    if ((file->m_dwOpenFlags & YFILE_TEXT) && !LoadText(device, file)) return false;
    if (!m_pDevice) return true;
    if (!UpdateFrameTMs(0) || !UpdateModelAABB()) return false;
    if (m_pDevice->GetEngine()) {
        m_pDevice->GetEngine()->AddObjectTotal(Y3DTOTAL_MODEL);
        m_bCounted = true;
    }
    return true;
}

bool Y3DModel::LoadChildFrames(YFile* file, const char* folder, int count)
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    char line[2048];
    for (int i = 0; i < count; i++) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        char path[MAX_PATH];
        int n = folder[0] ? snprintf(path, sizeof path, "%s\\%s", folder, line)
                          : snprintf(path, sizeof path, "%s", line);
        if (n < 0 || n >= (int)sizeof path) return false;
        Y3DFrame* frame = nullptr;
        if (m_pDevice) {
            if (!engine || !engine->m_pY3DMoxMan ||
                !engine->m_pY3DMoxMan->LoadMoxFile(path, &frame)) {
                LOG("Y3DModel::Load Can't load child mox file: %s", line);
                return false;
            }
        } else {
            YFile disk;
            if (!disk.OpenInFolder(kModelFolder, path, YFILE_READ)) {
                LOG("Y3DModel::Load() Can not open file %s", path);
                return false;
            }
            frame = new (std::nothrow) Y3DFrame;
            bool ok = frame && frame->Load(nullptr, &disk);
            disk.Close();
            if (!ok) {
                LOG("Y3DModel::Load() Child Frame load fail!");
                if (frame) ReleaseChildFrame(&frame);
                return false;
            }
        }
        frame->SetName(line);
        if (!AddChildFrame(frame)) {
            ReleaseChildFrame(&frame);
            return false;
        }
    }
    return true;
}

bool Y3DModel::LoadText(Y3DDevice* device, YFile* file)
{
    char line[2048];
    if (!file->ReadLine(line, sizeof line, nullptr) || strncmp(line, "MODEL: ", 7) != 0)
        return false;
    if (!ExpectLine(file, "{")) return false;

    int count;
    if (!ReadCount(file, "CHILDFRAME: ", &count) || !Fits(file, count, 2)) return false;
    if (count) {
        char folder[MAX_PATH];
        ModelSubFolder(file->m_szRelativePath, folder);
        if (!ExpectLine(file, "{") || !LoadChildFrames(file, folder, count) ||
            !ExpectLine(file, "}"))
            return false;
    }
    if (!device) return true;

    if (!ReadCount(file, "CHILDMODEL: ", &count) || !Fits(file, count, 2)) return false;
    if (count) {
        if (!ExpectLine(file, "{")) return false;
        Y3DEngineBase* engine = device->GetEngine();
        for (int i = 0; i < count; i++) {
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            Y3DModel* child = nullptr;
            if (!engine || !engine->m_pY3DModelMan ||
                !engine->m_pY3DModelMan->LoadModelFile(line, &child, true) || !child) {
                LOG("Y3DModel::Load Can't load child model file: %s", line);
                return false;
            }
            if (child == this || !AddChildModel(child, nullptr, nullptr, nullptr) ||
                !child->SetParentModel(this))
                return false;
        }
        if (!ExpectLine(file, "}")) return false;
    }

    if (!ReadCount(file, "ACTIONS: ", &count) || !Fits(file, count, 4)) return false;
    if (count) {
        if (!ExpectLine(file, "{")) return false;
        for (int i = 0; i < count; i++) {
            char name[32];
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            SafeStrCopy(name, line);
            int start = 0, end = 0, loop = 0;
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            sscanf(line, "%d, %d, %d", &start, &end, &loop);
            if (!DefineAction(nullptr, name, start, end, loop != 0)) return false;
        }
        if (!ExpectLine(file, "}")) return false;
    }

    if (!ReadCount(file, "GROUPACTIONS: ", &count) || !Fits(file, count, 14)) return false;
    if (count) {
        if (!ExpectLine(file, "{")) return false;
        for (int i = 0; i < count; i++) {
            char name[32];
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            SafeStrCopy(name, line);
            if (!AddGroupAction(nullptr, name, "")) return false;
            for (int e = 0; e < Y3DMODEL_MAX_ELEMENT; e++) {
                if (!file->ReadLine(line, sizeof line, nullptr)) return false;
                if (_stricmp(line, "...") != 0 && !AddGroupAction(nullptr, name, line))
                    return false;
            }
        }
        if (!ExpectLine(file, "}")) return false;
    }
    if (!ExpectLine(file, "}")) return false;
    return LoadEventSections(file);
}

bool Y3DModel::LoadEventSections(YFile* file)
{
    char line[2048];
    auto userProperty = [&]() {
        DWORD got = 0;
        BYTE bytes[32] = {};
        file->Read(bytes, sizeof bytes, &got);
        memcpy(m_UserProperty, bytes, sizeof bytes);
        return true;
    };
    auto readVector = [&](Y3DVector3* v) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        *v = Y3DVector3(0, 0, 0);
        sscanf(line, "(%f, %f, %f)", &v->x, &v->y, &v->z);
        return true;
    };
    auto readInt = [&](int* v) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        *v = 0;
        sscanf(line, "%d", v);
        return true;
    };
    auto readFloat = [&](float* v) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        *v = 0;
        sscanf(line, "%f", v);
        return true;
    };
    auto readText = [&](char* out, size_t size) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        lstrcpyn(out, line, (int)size);
        return true;
    };
    // A missing line ends the load; the user property ends it too.
    auto nextSection = [&](const char* format, int* count, bool* done) {
        *count = 0;
        if (!file->ReadLine(line, sizeof line, nullptr)) {
            *done = true;
            return true;
        }
        if (_stricmp(line, kUserProperty) == 0) {
            *done = userProperty();
            return true;
        }
        if (format) sscanf(line, format, count);
        return *count >= 0 && Fits(file, *count, 2);
    };

    // A section's header and block: 1 ends the load, 0 goes on to the next, -1 fails it.
    auto section = [&](const char* format, auto readOne) {
        int count;
        bool done = false;
        if (!nextSection(format, &count, &done)) return -1;
        if (done) return 1;
        if (!count) return 0;
        if (!ExpectLine(file, "{")) return -1;
        for (int i = 0; i < count; i++)
            if (!readOne()) return -1;
        return ExpectLine(file, "}") ? 0 : -1;
    };
    int r = section("GFXEVENT: %d", [&]() {
        char gfx[260], frameName[32];
        int frame, follow;
        float scale;
        Y3DVector3 pos, dir, up;
        if (!readText(gfx, sizeof gfx) || !readInt(&frame) || !readInt(&follow) ||
            !readFloat(&scale) || !readText(frameName, sizeof frameName) || !readVector(&pos) ||
            !readVector(&dir) || !readVector(&up))
            return false;
        if (AddGFXEvent(frame, gfx, follow != 0, scale, frameName, pos, dir, up)) return true;
        LOG("Y3DModel::Load() AddGFXEvent Fail!");
        return false;
    });
    if (r != 0) return r > 0;
    r = section("SFXEVENT: %d", [&]() {
        char sfx[260], frameName[32];
        int frame, loop, force2D;
        float minDistance, maxDistance, stored;
        Y3DVector3 pos, dir, up;
        if (!readText(sfx, sizeof sfx) || !readInt(&frame) || !readInt(&loop) ||
            !readInt(&force2D) || !readFloat(&minDistance) || !readFloat(&maxDistance) ||
            !readFloat(&stored) || !readText(frameName, sizeof frameName) || !readVector(&pos) ||
            !readVector(&dir) || !readVector(&up))
            return false;
        if (AddSFXEvent(frame, sfx, loop != 0, force2D != 0, minDistance, maxDistance, stored,
                        frameName, pos, dir, up))
            return true;
        LOG("Y3DModel::Load() AddSFXEvent Fail!");
        return false;
    });
    if (r != 0) return r > 0;
    r = section("LOGICEVENT: %d", [&]() {
        int frame;
        char name[32];
        if (!readInt(&frame) || !readText(name, sizeof name)) return false;
        if (AddLogicEvent(frame, name)) return true;
        LOG("Y3DModel::Load() AddLogicEvent Fail!");
        return false;
    });
    if (r != 0) return r > 0;
    if (file->ReadLine(line, sizeof line, nullptr) && _stricmp(line, kUserProperty) == 0)
        userProperty();
    return true;
}

bool Y3DModel::Save(YFile* file)
{
    if (!file) return false;
    if (!(file->m_dwOpenFlags & YFILE_TEXT)) return true;
    bool ok = WriteLineF(file, "MODEL: %s\n{", m_szName) &&
              WriteLineF(file, "CHILDFRAME: %d", m_ChildFrames.GetCount());
    auto names = [&](YLinkedList& list) {
        if (!list.GetCount()) return true;
        bool r = file->WriteLine("{");
        for (YLinkedListNode* n = list.First(); r && n != list.End(); n = n->m_pNext)
            r = file->WriteLine(((Y3DNamedObject*)n->m_pData)->m_szName);
        return r && file->WriteLine("}");
    };
    ok = ok && names(m_ChildFrames) &&
         WriteLineF(file, "CHILDMODEL: %d", m_ChildModels.GetCount()) && names(m_ChildModels);
    int actions = m_pActions ? m_pActions->GetCount() : 0;
    ok = ok && WriteLineF(file, "ACTIONS: %d", actions);
    if (ok && actions) {
        ok = file->WriteLine("{");
        for (YLinkedListNode* n = m_pActions->First(); ok && n != m_pActions->End();
             n = n->m_pNext) {
            Y3DModelAction* a = (Y3DModelAction*)n->m_pData;
            ok = file->WriteLine(a->Name) &&
                 WriteLineF(file, "%d, %d, %d", a->StartFrame, a->EndFrame, a->Loop ? 1 : 0);
        }
        ok = ok && file->WriteLine("}");
    }
    int groups = m_pGroupActions ? m_pGroupActions->GetCount() : 0;
    ok = ok && WriteLineF(file, "GROUPACTIONS: %d", groups);
    if (ok && groups) {
        ok = file->WriteLine("{");
        for (YLinkedListNode* n = m_pGroupActions->First(); ok && n != m_pGroupActions->End();
             n = n->m_pNext) {
            Y3DModelGroupAction* g = (Y3DModelGroupAction*)n->m_pData;
            ok = file->WriteLine(g->Name);
            for (int e = 0; ok && e < Y3DMODEL_MAX_ELEMENT; e++)
                ok = file->WriteLine(e < g->Count ? g->Elements[e]->Name : "...");
        }
        ok = ok && file->WriteLine("}");
    }
    ok = ok && file->WriteLine("}") && WriteLineF(file, "GFXEVENT: %d", m_GFXEvents.GetCount());
    auto vector = [&](const Y3DVector3& v) {
        return WriteLineF(file, "(%f, %f, %f)", v.x, v.y, v.z);
    };
    if (ok && m_GFXEvents.GetCount()) {
        ok = file->WriteLine("{");
        for (YLinkedListNode* n = m_GFXEvents.First(); ok && n != m_GFXEvents.End();
             n = n->m_pNext) {
            Y3DModelGFXEvent* e = (Y3DModelGFXEvent*)n->m_pData;
            ok = WriteLineF(file, "%s", e->GfxFile) && WriteLineF(file, "%d", e->Frame) &&
                 WriteLineF(file, "%d", e->FollowFrame ? 1 : 0) &&
                 WriteLineF(file, "%f", e->Scale) && WriteLineF(file, "%s", e->FrameName) &&
                 vector(e->Pos) && vector(e->Dir) && vector(e->Up);
        }
        ok = ok && file->WriteLine("}");
    }
    ok = ok && WriteLineF(file, "SFXEVENT: %d", m_SFXEvents.GetCount());
    if (ok && m_SFXEvents.GetCount()) {
        ok = file->WriteLine("{");
        for (YLinkedListNode* n = m_SFXEvents.First(); ok && n != m_SFXEvents.End();
             n = n->m_pNext) {
            Y3DModelSFXEvent* e = (Y3DModelSFXEvent*)n->m_pData;
            ok = WriteLineF(file, "%s", e->SfxFile) && WriteLineF(file, "%d", e->Frame) &&
                 WriteLineF(file, "%d", e->Loop ? 1 : 0) &&
                 WriteLineF(file, "%d", e->Force2D ? 1 : 0) &&
                 WriteLineF(file, "%f", e->MinDistance) && WriteLineF(file, "%f", e->MaxDistance) &&
                 WriteLineF(file, "%f", e->Stored) && WriteLineF(file, "%s", e->FrameName) &&
                 vector(e->Pos) && vector(e->Dir) && vector(e->Up);
        }
        ok = ok && file->WriteLine("}");
    }
    ok = ok && WriteLineF(file, "LOGICEVENT: %d", m_LogicEvents.GetCount());
    if (ok && m_LogicEvents.GetCount()) {
        ok = file->WriteLine("{");
        for (YLinkedListNode* n = m_LogicEvents.First(); ok && n != m_LogicEvents.End();
             n = n->m_pNext) {
            Y3DModelLogicEvent* e = (Y3DModelLogicEvent*)n->m_pData;
            ok = WriteLineF(file, "%d", e->Frame) && WriteLineF(file, "%s", e->Name);
        }
        ok = ok && file->WriteLine("}");
    }
    return ok && file->WriteLine(kUserProperty) &&
           WriteAll(file, m_UserProperty, sizeof m_UserProperty);
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

bool Y3DModel::AddChildFrame(Y3DFrame* frame)
{
    if (!frame) return false;
    int m = m_nFrameCount, f = frame->m_nMaxFrameCount;
    if ((f < m && f != 1) || (m < f && m != 1)) return false;
    if (!m_ChildFrames.AddTail(frame)) return false;
    if (m < f) m_nFrameCount = f;
    m_nVertTotal += frame->m_nVertTotal;
    m_nIndexTotal += frame->m_nIndexTotal;
    m_bMoved = true;
    return RetrieveFrameOBB(frame);
}

bool Y3DModel::RetrieveFrameOBB(Y3DFrame* frame)
{
    for (int b = 0; b < frame->m_nBoxCount; b++) {
        Y3DModelFrameOBB* rec = new (std::nothrow) Y3DModelFrameOBB;
        if (!rec) {
            LOG("Y3DModel::RetrieveFrameOBB Not enough memory!");
            return false;
        }
        rec->pFrame = frame;
        rec->matWorld = frame->m_matWorld;
        rec->FrameBox = frame->m_pBoxes[b];
        rec->WorldBox = rec->FrameBox.Box;
        if (!m_FrameOBBs.AddTail(rec)) {
            delete rec;
            LOG("Y3DModel::RetrieveFrameOBB Not enough memory!");
            return false;
        }
    }
    for (YLinkedListNode* n = frame->m_ChildFrames.First(); n != frame->m_ChildFrames.End();
         n = n->m_pNext)
        if (!RetrieveFrameOBB((Y3DFrame*)n->m_pData)) return false;
    return true;
}

bool Y3DModel::AddChildModel(Y3DModel* child, const char* parentFrame,
                             const char* connectionFrame, YLinkedListNode** outNode)
{
    if (!child) return false;
    child->m_pParent = this;
    if (!m_ChildModels.AddTail(child, outNode)) return false;
    if (parentFrame) {
        Y3DFrame* frame = FindChildFrame(parentFrame, nullptr);
        if (!frame) {
            LOG("Y3DModel::AddChildModel(), The parent frame [%s] can not be found in model "
                "[%s]!",
                parentFrame, m_szName);
            return false;
        }
        child->m_pParentFrame = frame;
    } else {
        child->m_pParentModel = this;
    }
    if (!child->SetConnectionCenterFrame(connectionFrame)) return false;
    child->SetRelativePos(Y3DVector3(0, 0, 0));
    child->UpdateFrameTMs(-1);
    child->UpdateModelAABB();
    m_nVertTotal += child->m_nVertTotal;
    m_nIndexTotal += child->m_nIndexTotal;
    return true;
}

bool Y3DModel::SetParentModel(Y3DModel* model)
{
    m_pParentModel = model;
    return true;
}

bool Y3DModel::SetParentFrame(Y3DFrame* frame)
{
    m_pParentFrame = frame;
    return true;
}

bool Y3DModel::SetConnectionCenterFrame(const char* name)
{
    if (!name) {
        m_pConnectionCenterFrame = nullptr;
        return true;
    }
    Y3DFrame* frame = FindChildFrame(name, nullptr);
    if (!frame) {
        LOG("Y3DModel::SetConnectionCenterFrame() Can not find connector frame[%s]", name);
        return false;
    }
    m_pConnectionCenterFrame = frame;
    return true;
}

Y3DFrame* Y3DModel::FindChildFrame(const char* name, YLinkedListNode** outNode)
{
    if (outNode) *outNode = nullptr;
    if (!name) return nullptr;
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* frame = (Y3DFrame*)n->m_pData;
        if (_stricmp(frame->m_szName, name) == 0) {
            if (outNode) *outNode = n;
            return frame;
        }
        Y3DFrame* found = nullptr;
        if (frame->FindChildFrame(name, &found)) return found;
    }
    return nullptr;
}

void Y3DModel::SetVisible(bool visible)
{
    m_bVisible = visible;
    for (YLinkedListNode* n = m_ChildModels.First(); n && n != m_ChildModels.End();
         n = n->m_pNext)
        ((Y3DModel*)n->m_pData)->SetVisible(visible);
}

bool Y3DModel::Render(Y3DViewport* viewport, bool sortAlpha)
{
    if (!m_pDevice || g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !m_bVisible) return true;
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    if (camera && !camera->IsAABBInFrustum(&m_ModelAABB)) return true;
    if (m_bDrawInFront && camera) {
        camera->SetFrustumParams(-1, 0.1f, -1, -1);
        camera->ApplyDepthScaledProjection(0.3f);
        sortAlpha = false;
    }
    bool ok = UpdateFrameTMs(m_nCurrentFrame);
    Y3DEngineBase* engine = m_pDevice->GetEngine();
    if (ok && engine && engine->m_bShowBoundingBox) {
        Y3DMatrix4 identity = Mat4Identity();
        m_pDevice->SetWorldTransform(&identity);
        ok = m_ModelBox.UpdateBoxFromAABB(&m_ModelAABB, 0xFFFF0000, 0xFF000000);
        if (ok) m_ModelBox.Render(viewport);
    }
    if (ok) m_pDevice->SetWorldTransform(&m_matWorld);
    for (YLinkedListNode* n = m_ChildFrames.First(); ok && n != m_ChildFrames.End();
         n = n->m_pNext)
        ok = ((Y3DFrame*)n->m_pData)->Render(viewport, sortAlpha);
    for (YLinkedListNode* n = m_ChildModels.First(); ok && n != m_ChildModels.End();
         n = n->m_pNext)
        ok = ((Y3DModel*)n->m_pData)->Render(viewport, sortAlpha);
    if (m_bDrawInFront && camera) {
        camera->SetFrustumParams(-1, 1.0f, -1, -1);
        camera->ApplyDepthScaledProjection(1.0f);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Duplicates, release, reuse

bool Y3DModel::DuplicateChildFrame(Y3DFrame* source, Y3DFrame** out)
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    if (engine && engine->m_pY3DMoxMan) return engine->m_pY3DMoxMan->DuplicateFrame(source, out);
    *out = new (std::nothrow) Y3DFrame;
    if (*out && (*out)->Duplicate(m_pDevice, source)) return true;
    if (*out) ReleaseChildFrame(out);
    return false;
}

void Y3DModel::ReleaseChildFrame(Y3DFrame** frame)
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    if (engine && engine->m_pY3DMoxMan) {
        engine->m_pY3DMoxMan->ReleaseFrame(frame);
        return;
    }
    (*frame)->Release();
    delete *frame;
    *frame = nullptr;
}

bool Y3DModel::Duplicate(Y3DModel** out)
{
    if (!out) return false;
    *out = nullptr;
    Y3DModel* copy = new (std::nothrow) Y3DModel;
    if (!copy) {
        LOG("Y3DModel::Duplicate Not enough memory!");
        return false;
    }
    auto fail = [&]() {
        copy->Release();
        delete copy;
        return false;
    };
    if (!copy->Init(m_pDevice, true)) return fail();
    copy->m_bDuplicate = true;
    copy->m_pActions = m_pActions;
    copy->m_pGroupActions = m_pGroupActions;
    copy->m_ModelAABB = m_ModelAABB;
    copy->m_bMoved = true;
    copy->m_nLastFrame = -1;
    copy->m_nCurrentFrame = 0;
    copy->m_nFrameCount = m_nFrameCount;
    copy->m_bBoxesChanged = true;
    copy->m_matWorld = m_matWorld;
    copy->UpdateRelativeTM();
    copy->SetName(m_szName);
    copy->m_nVertTotal = m_nVertTotal;
    copy->m_nIndexTotal = m_nIndexTotal;
    memcpy(copy->m_UserProperty, m_UserProperty, sizeof m_UserProperty);

    for (YLinkedListNode* n = m_ChildFrames.First(); n != m_ChildFrames.End(); n = n->m_pNext) {
        Y3DFrame* frame = nullptr;
        if (!DuplicateChildFrame((Y3DFrame*)n->m_pData, &frame)) {
            LOG("Y3DModel::Duplicate(), Duplciate Child frame fail!");
            return fail();
        }
        if (!copy->m_ChildFrames.AddTail(frame)) {
            copy->ReleaseChildFrame(&frame);
            return fail();
        }
        if (!copy->RetrieveFrameOBB(frame)) return fail();
    }
    for (YLinkedListNode* n = m_GFXEvents.First(); n != m_GFXEvents.End(); n = n->m_pNext) {
        Y3DModelGFXEvent* e = (Y3DModelGFXEvent*)n->m_pData;
        if (!copy->AddGFXEvent(e->Frame, e->GfxFile, e->FollowFrame, e->Scale, e->FrameName,
                               e->Pos, e->Dir, e->Up))
            return fail();
    }
    for (YLinkedListNode* n = m_SFXEvents.First(); n != m_SFXEvents.End(); n = n->m_pNext) {
        Y3DModelSFXEvent* e = (Y3DModelSFXEvent*)n->m_pData;
        if (!copy->AddSFXEvent(e->Frame, e->SfxFile, e->Loop, e->Force2D, e->MinDistance,
                               e->MaxDistance, e->Stored, e->FrameName, e->Pos, e->Dir, e->Up))
            return fail();
    }
    for (YLinkedListNode* n = m_LogicEvents.First(); n != m_LogicEvents.End(); n = n->m_pNext) {
        Y3DModelLogicEvent* e = (Y3DModelLogicEvent*)n->m_pData;
        if (!copy->AddLogicEvent(e->Frame, e->Name)) return fail();
    }
    if (m_pDevice && m_pDevice->GetEngine()) {
        m_pDevice->GetEngine()->AddObjectTotal(Y3DTOTAL_MODEL);
        copy->m_bCounted = true;
    }
    *out = copy;
    return true;
}

void Y3DModel::FreeFrameOBBs()
{
    y3dfile::FreeRecords<Y3DModelFrameOBB>(m_FrameOBBs);
}

bool Y3DModel::Release()
{
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_MODEL);
    m_bCounted = false;
    m_ModelBox.Release();
    if (!m_bDuplicate) {
        FreeActions();
        for (YLinkedList* l : {m_pActions, m_pGroupActions}) {
            if (!l) continue;
            l->Release();
            delete l;
        }
    }
    m_pActions = m_pGroupActions = nullptr;
    m_ActionQueue.Release();
    // Effects follow frames: stop them before the frames go.
    ReleaseEvents();
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* frame = (Y3DFrame*)n->m_pData;
        ReleaseChildFrame(&frame);
    }
    m_ChildFrames.Release();
    FreeFrameOBBs();
    m_FrameOBBs.Release();
    m_ChildModels.Release();
    m_pParentFrame = m_pConnectionCenterFrame = nullptr;
    return true;
}

bool Y3DModel::Reset()
{
    m_pParent = m_pParentModel = nullptr;
    m_pParentFrame = m_pConnectionCenterFrame = nullptr;
    ResetState();
    m_ActionQueue.RemoveAll();
    m_ChildModels.RemoveAll();
    m_bMoved = m_bBoxesChanged = true;
    memset(m_UserProperty, 0, sizeof m_UserProperty);
    m_nRayTraceMask = m_nBoxTraceMask = -1;
    m_nOwnerKind = Y3DMODEL_OWNER_NONE;
    m_bBoxMode = false;
    return true;
}
