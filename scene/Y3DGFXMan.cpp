/*
 * Hands out visual effects by name, ticks and draws the ones that are active, and recycles them
 * when they end. A request is served from the instance pool if it can be, otherwise by parsing a
 * file image that is kept in memory for the next load; the effect is then created at its place and
 * given to the caller. AddGFX() puts it on the active list, which TickAnimation() and Render()
 * walk. A finished effect is only unlinked, or, if it releases itself, goes through ReleaseGFX()
 * back to the pool. Init() has to come before loading, and Release() tears down effects, pool and
 * images in that order.
 */
#include "scene/Y3DGFXMan.h"

#include <cstring>
#include <new>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "base/FPSCounter.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DGfxText.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DInstancePool.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

// The frame below a model with that name, or null (needs the model classes).
Y3DFrame* Y3DFindModelFrame(Y3DModel* model, const char* name);

namespace {

// Rewinds an image to its first line, past a kind header.
void RewindImage(YFileImage* image)
{
    image->ResetPointer();
    // Preloaded images are shared between loads, so an earlier load may have left the position
    // further on. The size test keeps memcmp inside the data. An image starting with "MOXB" is
    // read from byte 4, one without a kind header from byte 0.
    if (image->m_dwSize >= 4 && image->m_pData &&
        (memcmp(image->m_pData, "MOXT", 4) == 0 || memcmp(image->m_pData, "MOXB", 4) == 0))
        image->m_dwPos = 4;
}

} // namespace

Y3DGFXMan::Y3DGFXMan() : m_pDevice(nullptr), m_pCache(nullptr), m_pTickNext(nullptr)
{
    m_szFolder[0] = 0;
    m_szTextureFolder[0] = 0;
}

// Frees only the lists and the pool. The active effects and the file images are destroyed by
// Release(), which has to run first.
Y3DGFXMan::~Y3DGFXMan()
{
    m_ActiveGFX.Release();
    m_PreloadedFiles.Release();
    delete m_pCache;
}

bool Y3DGFXMan::Init(Y3DDevice* device)
{
    SafeStrCopy(m_szFolder, "Gfx");
    SafeStrCopy(m_szTextureFolder, "Gfx\\Textures");
    m_pDevice = device;
    m_ActiveGFX.Init();
    m_PreloadedFiles.Init();
    if (!m_pCache) {
        m_pCache = new (std::nothrow) Y3DInstancePool;
        if (!m_pCache || !m_pCache->Init(100)) {
            delete m_pCache;
            m_pCache = nullptr;
            LOG("Y3DGFXMan::Init() Not enough memory!");
            return false;
        }
    }
    YFileImage list;
    // The list is optional: without it Init() still succeeds and LoadGFXFromFile() reads each file
    // when it is first asked for. A listed file that can't be opened does make Init() fail.
    if (!list.OpenInFolder(m_szFolder, "gfxlist.txt", YFILE_READ)) {
        LOG("Y3DGFXMan::Init() Can not open %s", "gfxlist.txt");
        return true;
    }
    Y3DGfxLine line;
    while (Y3DGfxReadLine(&list, &line)) {
        if (!line.m_szText[0])
            continue;
        YFileImage* image = new (std::nothrow) YFileImage;
        if (!image) {
            LOG("Y3DGFXMan::Init() Not enough memory!");
            list.Close();
            return false;
        }
        if (!image->OpenInFolder(m_szFolder, line.m_szText, YFILE_READ)) {
            image->Close();
            delete image;
            LOG("Y3DGFXMan::Init() Can not open file [%s] to be a fileimage", line.m_szText);
            list.Close();
            return false;
        }
        // From here the list holds the image, and Release() deletes it. Until then each failure
        // path has to delete it itself.
        if (!m_PreloadedFiles.AddTail(image)) {
            image->Close();
            delete image;
            LOG("Y3DGFXMan::Init() Not enough memory!");
            list.Close();
            return false;
        }
    }
    list.Close();
    return true;
}

// Doesn't touch the active list, so the effect must be unlinked first or its node would point to
// freed memory.
void Y3DGFXMan::DestroyEffect(Y3DGraphicsFX* effect)
{
    if (!effect)
        return;
    effect->Release();
    delete effect;
}

bool Y3DGFXMan::Release()
{
    // Effects that hold others go first (fragments stop their smoke trails, thrown models
    // detach their effects). Destroying one may unlink others, so the walk starts again.
    for (int pass = 0; pass < 2 && m_ActiveGFX.m_pHead; pass++) {
        bool again = true;
        while (again) {
            again = false;
            for (YLinkedListNode* n = m_ActiveGFX.First(); n != m_ActiveGFX.End();
                 n = n->m_pNext) {
                Y3DGraphicsFX* fx = (Y3DGraphicsFX*)n->m_pData;
                // The first pass takes only the effects that hold others, the second whatever is
                // left.
                if (pass == 1 || fx->HoldsEffects()) {
                    m_ActiveGFX.RemoveNode(n);
                    // Cleared before the effect is destroyed, so that a RemoveGFX() reached from
                    // its release finds no node and can't remove the same one twice.
                    fx->m_pActiveNode = nullptr;
                    DestroyEffect(fx);
                    again = true;
                    break;
                }
            }
        }
    }
    // Effects handed back while the cache goes are destroyed at once.
    Y3DInstancePool* cache = m_pCache;
    // With the member null, ReleaseGFX() skips the pool and goes straight to DestroyEffect(), so
    // nothing is pushed into a pool that is being emptied.
    m_pCache = nullptr;
    if (cache) {
        cache->ReleaseEffects();
        delete cache;
    }
    if (m_PreloadedFiles.m_pHead) {
        for (YLinkedListNode* n = m_PreloadedFiles.First(); n != m_PreloadedFiles.End();
             n = n->m_pNext) {
            YFileImage* image = (YFileImage*)n->m_pData;
            image->Close();
            // The nodes outlive their images here and go with the list below, so stepping to the
            // next one stays valid.
            delete image;
        }
    }
    m_ActiveGFX.Release();
    m_PreloadedFiles.Release();
    return true;
}

int Y3DGFXMan::GetCachedCount() const
{
    return m_pCache ? m_pCache->GetInstanceCount() : 0;
}

// Compares full paths without regard to case, so the caller must pass the folder and name already
// joined, as LoadGFXFromFile() does.
YFileImage* Y3DGFXMan::FindPreloadedFile(const char* fullPath) const
{
    if (!m_PreloadedFiles.m_pHead || !fullPath)
        return nullptr;
    for (YLinkedListNode* n = m_PreloadedFiles.First(); n != m_PreloadedFiles.End();
         n = n->m_pNext) {
        YFileImage* image = (YFileImage*)n->m_pData;
        if (stricmp(image->m_szFullPath, fullPath) == 0)
            return image;
    }
    return nullptr;
}

// On success the caller gets the effect and still has to pass it to AddGFX() to have it ticked and
// drawn. On failure *out is null, and an effect already obtained is destroyed, even one that came
// from the pool.
bool Y3DGFXMan::LoadGFXFromFile(const char* name, Y3DModel* parentModel, const char* parentFrame,
                                bool followFrame, Y3DGraphicsFX** out, Y3DVector3 pos,
                                Y3DVector3 dir, Y3DVector3 up, bool noPreload)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!name)
        name = "";
    // A pooled effect skips the parsing but still goes through CreateAllFX() below, which gives it
    // its new parent, position and directions.
    Y3DGraphicsFX* fx = m_pCache ? (Y3DGraphicsFX*)m_pCache->Pop(name) : nullptr;
    if (!fx && g_Y3DRunMode == Y3D_RUNMODE_NORENDER) {
        fx = new (std::nothrow) Y3DGraphicsFX;
        if (!fx) {
            LOG("Y3DGFXMan::LoadGFXFromFile Not enough memory!");
            return false;
        }
        // No file is opened in this mode, so a missing effect file goes unnoticed and the caller
        // still gets an effect object.
        fx->Load(m_pDevice, nullptr);
        fx->SetName(name);
    } else if (!fx) {
        char path[MAX_PATH];
        GetFullPathInFolder(path, m_szFolder, name);
        YFileImage* image = nullptr;
        YFileImage* temporary = nullptr;
        if (!noPreload) {
            image = FindPreloadedFile(path);
            if (!image) {
                LOG("Y3DGFXMan::LoadGFXFromFile() Can not find preloaded file image [%s], now try "
                    "to load from file...",
                    path);
                image = new (std::nothrow) YFileImage;
                if (!image) {
                    LOG("Y3DGFXMan::LoadGFXFromFile(), Not enough memory!");
                    return false;
                }
                if (!image->Open(path, YFILE_READ)) {
                    LOG("Y3DGFXMan::LoadGFXFromFile() Try to load a fileimage fail [%s]", path);
                    delete image;
                    return false;
                }
                // The image stays in the list, so the next load of this name finds it in memory.
                if (!m_PreloadedFiles.AddTail(image)) {
                    delete image;
                    return false;
                }
                LOG("Y3DGFXMan::LoadGFXFromFile(), Load a file image [%s] from file done!", path);
            }
            RewindImage(image);
        } else {
            temporary = new (std::nothrow) YFileImage;
            if (!temporary) {
                LOG("Y3DGFXMan::LoadGFXFromFile(), Not enough memory!");
                return false;
            }
            if (!temporary->Open(path, YFILE_READ)) {
                LOG("Y3DGFXMan::LoadGFXFromFile(), Can not open file %s to be a fileimage!", name);
                delete temporary;
                return false;
            }
            // Only a temporary image is deleted after loading. For a preloaded one "temporary"
            // stays null, which makes the deletes below harmless to the shared copy.
            image = temporary;
        }
        fx = new (std::nothrow) Y3DGraphicsFX;
        if (!fx) {
            LOG("Y3DGFXMan::LoadGFXFromFile Not enough memory!");
            delete temporary;
            return false;
        }
        if (!fx->Load(m_pDevice, image)) {
            LOG("Y3DGFXMan::LoadGFXFromFile Call GraphicsFX::Load Fail!");
            delete temporary;
            DestroyEffect(fx);
            return false;
        }
        // The name is also the pool key: ReleaseGFX() pushes under GetName() and the Pop() above
        // looks for the same string.
        fx->SetName(name);
        if (temporary) {
            temporary->Close();
            delete temporary;
        }
    }
    Y3DFrame* frame = nullptr;
    if (parentModel && parentFrame) {
        frame = Y3DFindModelFrame(parentModel, parentFrame);
        if (!frame) {
            DestroyEffect(fx);
            LOG("Y3DGFXMan::LoadGFXFromFile() Can not find parent frame [%s]", parentFrame);
            return false;
        }
    }
    if (!fx->CreateAllFX(parentModel, frame, followFrame, pos, dir, up)) {
        DestroyEffect(fx);
        LOG("Y3DGFXMan::LoadGFXFromFile Call GraphicsFX::CreateAllFX Fail!");
        return false;
    }
    *out = fx;
    return true;
}

// Only unlinks: the effect stays alive and the caller's pointer is kept. One that isn't active is
// left as it is.
bool Y3DGFXMan::RemoveGFX(Y3DGraphicsFX** effect)
{
    if (!effect || !*effect)
        return true;
    Y3DGraphicsFX* fx = *effect;
    if (fx->m_pActiveNode) {
        // Keeps a running TickAnimation() off a removed node. With A, B and C active, A's tick
        // removing B moves the saved next node from B to C.
        if (fx->m_pActiveNode == m_pTickNext)
            m_pTickNext = m_pTickNext->m_pNext;
        m_ActiveGFX.RemoveNode(fx->m_pActiveNode);
        fx->m_pActiveNode = nullptr;
    }
    return true;
}

// Takes the effect from the caller and nulls the pointer. It must be unlinked before it is pooled
// or destroyed, or the active list would go on using it.
bool Y3DGFXMan::ReleaseGFX(Y3DGraphicsFX** effect)
{
    if (!effect || !*effect)
        return true;
    Y3DGraphicsFX* fx = *effect;
    RemoveGFX(&fx);
    // Models it threw would otherwise stay among the engine's models, frozen where they were.
    fx->KillThrownModels();
    // Tested in order: an effect with PArrays is never pooled, and a nonzero result from Push()
    // means the pool didn't take it. In each case it is destroyed here.
    if (fx->HasPArrays() || !m_pCache || m_pCache->Push(fx->GetName(), fx) != 0)
        DestroyEffect(fx);
    *effect = nullptr;
    return true;
}

bool Y3DGFXMan::AddGFX(Y3DGraphicsFX* effect)
{
    // Reports success without listing the effect, so in this mode IsGFXActive() stays false and
    // the effect is never ticked from here.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !effect)
        return true;
    if (effect->m_pActiveNode)
        return true;
    // The effect remembers its own node, which lets RemoveGFX() unlink it without a search and
    // marks it as active.
    return m_ActiveGFX.AddTail(effect, &effect->m_pActiveNode);
}

bool Y3DGFXMan::IsGFXActive(Y3DGraphicsFX* effect) const
{
    return effect && effect->m_pActiveNode != nullptr;
}

bool Y3DGFXMan::TickAnimation()
{
    if (!m_ActiveGFX.m_pHead)
        return true;
    // An effect's tick or release may unlink others (a spray's dying models drop the
    // effects they carry), the next one among them.
    for (YLinkedListNode* n = m_ActiveGFX.First(); n != m_ActiveGFX.End(); n = m_pTickNext) {
        // Saved before the tick because ReleaseGFX() below may free both the node and the effect.
        // It is a member, not a local, so that RemoveGFX() can move it on.
        m_pTickNext = n->m_pNext;
        Y3DGraphicsFX* fx = (Y3DGraphicsFX*)n->m_pData;
        // A failing tick ends the walk, and the effects after it aren't ticked in this call.
        if (!fx->IsFinished() && !fx->TickAnimation()) {
            m_pTickNext = nullptr;
            return false;
        }
        // Asked again because the tick itself may have finished the effect, which then leaves the
        // list in the same call.
        if (fx->IsFinished()) {
            if (fx->m_bAutoRelease)
                ReleaseGFX(&fx);
            else
                RemoveGFX(&fx);
        }
    }
    m_pTickNext = nullptr;
    return true;
}

bool Y3DGFXMan::Render(Y3DViewport* viewport)
{
    if (!m_ActiveGFX.m_pHead)
        return true;
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    uint64_t start = GetCPUCycleCount();
    bool ok = true;
    // Stops at the first effect that fails to draw. The next node is read after Render() returns,
    // so drawing must not unlink the effect being drawn.
    for (YLinkedListNode* n = m_ActiveGFX.First(); ok && n != m_ActiveGFX.End(); n = n->m_pNext) {
        Y3DGraphicsFX* fx = (Y3DGraphicsFX*)n->m_pData;
        if (!fx->IsFinished())
            ok = fx->Render(viewport);
    }
    // The cycles are added after a failed draw too, covering the effects drawn up to then.
    if (engine)
        engine->AddProfileCycles(Y3DPROFILE_WORLD_GFXMAN_RENDER, GetCPUCycleCount() - start);
    return ok;
}
