/*
 * Parses each frame file once, keeps the result as a master under its path, and gives callers
 * duplicates only. LoadMoxFile looks for the master first and otherwise loads the file, builds its
 * boxes and lists it, then both ways end in DuplicateFrame. Init has to run before the first load.
 * Callers hand their duplicates back through ReleaseFrame, while the masters live until Release.
 */
#include "scene/Y3DMoxMan.h"

#include <cstring>
#include <new>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "scene/Y3DFrame.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

void DestroyFrame(Y3DFrame* frame)
{
    frame->Release();
    delete frame;
}

}  // namespace

Y3DMoxMan::Y3DMoxMan() : m_pDevice(nullptr)
{
    m_szFolder[0] = 0;
}

Y3DMoxMan::~Y3DMoxMan() = default;

bool Y3DMoxMan::Init(Y3DDevice* device)
{
    SafeStrCopy(m_szFolder, "Models");
    m_pDevice = device;
    return m_Masters.Init();
}

// Ignores case in the path. The frame returned is the master itself, still owned by the list, so
// it must not go to ReleaseFrame.
Y3DFrame* Y3DMoxMan::FindFrame(const char* path)
{
    if (!path) return nullptr;
    for (YLinkedListNode* n = m_Masters.First(); n && n != m_Masters.End(); n = n->m_pNext) {
        Y3DMoxEntry* e = (Y3DMoxEntry*)n->m_pData;
        if (_stricmp(e->szPath, path) == 0) return e->pFrame;
    }
    return nullptr;
}

bool Y3DMoxMan::LoadMoxFile(const char* path, Y3DFrame** out)
{
    if (!out || !path) return false;
    *out = nullptr;
    if (Y3DFrame* master = FindFrame(path)) return DuplicateFrame(master, out);

    Y3DFrame* frame = new (std::nothrow) Y3DFrame;
    if (!frame) {
        LOG("Y3DMoxMan::LoadMoxFile Not enough memory!");
        return false;
    }
    YFileImage image;
    if (!image.OpenInFolder(m_szFolder, path, YFILE_READ)) {
        LOG("Y3DMoxMan::LoadMoxFile [%s] can not be found!", path);
        // Nothing has been loaded into the frame yet, so a plain delete is enough here; the later
        // failures go through DestroyFrame.
        delete frame;
        return false;
    }
    if (!frame->Load(m_pDevice, &image)) {
        LOG("Y3DMoxMan::LoadMoxFile() File [%s] parsed error!", path);
        image.Close();
        DestroyFrame(frame);
        return false;
    }
    image.Close();
    frame->SetName(path);
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    // The boxes are built before the master is listed, so duplicates are taken from a finished
    // frame. The oriented box is built only if there is an engine and its flag asks for it.
    if (!frame->BuildAutoAABB() ||
        (engine && engine->m_bBuildAutoOBB && !frame->BuildAutoOBB())) {
        DestroyFrame(frame);
        return false;
    }
    Y3DMoxEntry* entry = new (std::nothrow) Y3DMoxEntry;
    if (!entry) {
        LOG("Y3DMoxMan::LoadMoxFile Not enough Memory!");
        DestroyFrame(frame);
        return false;
    }
    SafeStrCopy(entry->szPath, path);
    entry->pFrame = frame;
    // The list owns the entry and the frame only once AddTail succeeds; until then both have to be
    // freed here.
    if (!m_Masters.AddTail(entry)) {
        delete entry;
        DestroyFrame(frame);
        return false;
    }
    return DuplicateFrame(frame, out);
}

// On failure *out stays null and the half-made copy is destroyed, so the caller has nothing to
// free.
bool Y3DMoxMan::DuplicateFrame(Y3DFrame* source, Y3DFrame** out)
{
    if (!out) return false;
    *out = nullptr;
    Y3DFrame* frame = new (std::nothrow) Y3DFrame;
    if (!frame) {
        LOG("Y3DMoxMan::DuplicateFrame() Not enough memory!");
        return false;
    }
    if (!frame->Duplicate(m_pDevice, source)) {
        LOG("Y3DMoxMan::DuplicateFrame(), Duplicate child frame fail!");
        DestroyFrame(frame);
        return false;
    }
    *out = frame;
    return true;
}

bool Y3DMoxMan::ReleaseFrame(Y3DFrame** frame)
{
    if (frame && *frame) {
        DestroyFrame(*frame);
        *frame = nullptr;
    }
    return true;
}

bool Y3DMoxMan::Release()
{
    // The nodes outlive their records until m_Masters.Release, which keeps the step to m_pNext
    // valid.
    for (YLinkedListNode* n = m_Masters.First(); n && n != m_Masters.End(); n = n->m_pNext) {
        Y3DMoxEntry* e = (Y3DMoxEntry*)n->m_pData;
        DestroyFrame(e->pFrame);
        delete e;
    }
    m_Masters.Release();
    return true;
}
