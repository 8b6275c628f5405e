/*
 * Keeps one parsed master per model name and answers requests from the pool, then the master list,
 * then the file. A request gets either the master or an instance of its own, and ReleaseModel
 * strips an instance and pools it for the next request of that name. Init has to run first, since
 * it sets up the list, the pool and the folder. Release ends the cache, pool before masters.
 */
#include "scene/Y3DModelMan.h"

#include <cstring>
#include <new>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "scene/Y3DInstancePool.h"
#include "scene/Y3DModel.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

void DestroyModel(Y3DModel* model)
{
    model->Release();
    delete model;
}

}  // namespace

Y3DModelMan::Y3DModelMan() : m_pDevice(nullptr), m_pPool(nullptr), m_nLoading(0)
{
    m_szFolder[0] = 0;
}

Y3DModelMan::~Y3DModelMan() = default;

bool Y3DModelMan::Init(Y3DDevice* device)
{
    SafeStrCopy(m_szFolder, "Models");
    m_pDevice = device;
    if (!m_Masters.Init()) return false;
    m_pPool = new (std::nothrow) Y3DInstancePool;
    if (!m_pPool || !m_pPool->Init(100)) {
        LOG("Y3DModelMan::Init() Not enough memory!");
        return false;
    }
    return true;
}

// The comparison ignores case, so "Tank" finds "TANK". The pointer returned is still owned by the
// master list.
Y3DModel* Y3DModelMan::FindModel(const char* name)
{
    if (!name) return nullptr;
    for (YLinkedListNode* n = m_Masters.First(); n && n != m_Masters.End(); n = n->m_pNext) {
        Y3DModelEntry* e = (Y3DModelEntry*)n->m_pData;
        if (_stricmp(e->szName, name) == 0) return e->pModel;
    }
    return nullptr;
}

bool Y3DModelMan::LoadModelFile(const char* name, Y3DModel** out, bool share)
{
    if (out) *out = nullptr;
    if (!name) return false;
    // A request without a receiver only makes sure the master exists, and a shared one gets
    // the master: a pooled instance stays in the pool.
    if (out && !share && m_pPool) {
        if (Y3DModel* pooled = (Y3DModel*)m_pPool->Pop(name)) {
            // ReleaseModel unloaded the sounds before pooling, so they have to come back before
            // the model is used again.
            pooled->ReloadSounds();
            pooled->Reset();
            *out = pooled;
            return true;
        }
    }
    if (Y3DModel* master = FindModel(name)) {
        if (!out) return true;
        if (share) {
            *out = master;
            return true;
        }
        return master->Duplicate(out);
    }

    // If A names B and B names A, the stack holds A and B when A is asked for again, and the match
    // at index 0 refuses it.
    for (int i = 0; i < m_nLoading; i++) {
        if (_stricmp(m_pLoading[i], name) == 0) {
            LOG("Y3DModelMan::LoadModelFile(), [%s] is a child model of itself.", name);
            return false;
        }
    }
    // The limit also keeps the push below inside m_pLoading, which has 16 slots.
    if (m_nLoading >= Y3DMODELMAN_MAX_NESTING) {
        LOG("Y3DModelMan::LoadModelFile(), [%s] nests child models too deep.", name);
        return false;
    }
    YFileImage image;
    if (!image.OpenInFolder(m_szFolder, name, YFILE_READ)) {
        LOG("Y3DModelMan::LoadModelFile(), [%s] can not be located in the package.", name);
        return false;
    }
    Y3DModel* model = new (std::nothrow) Y3DModel;
    if (!model) {
        LOG("Y3DModelMan::LoadModelFile Not enough memory!");
        return false;
    }
    // Only the pointer is stored, so name has to stay valid during Load. The pop comes before the
    // result is checked, which keeps the stack balanced on failure too.
    m_pLoading[m_nLoading++] = name;
    bool loaded = model->Load(m_pDevice, &image);
    m_nLoading--;
    if (!loaded) {
        LOG("Y3DModelMan::LoadModelFile File %s parsed error!", name);
        image.Close();
        DestroyModel(model);
        return false;
    }
    image.Close();
    model->SetName(name);
    // The master is listed only after a complete parse, so a failed file leaves no entry and the
    // next request tries it again.
    Y3DModelEntry* entry = new (std::nothrow) Y3DModelEntry;
    if (!entry || !m_Masters.AddTail(entry)) {
        LOG("Y3DModelMan::LoadModelFile Not Enough Memory!");
        delete entry;
        DestroyModel(model);
        return false;
    }
    SafeStrCopy(entry->szName, name);
    entry->pModel = model;
    if (!out) return true;
    if (share) {
        *out = model;
        return true;
    }
    model->UnloadSounds();
    model->ReleaseSoundEffects();
    return model->Duplicate(out);
}

bool Y3DModelMan::ReleaseModel(Y3DModel** model)
{
    if (!model || !*model) return true;
    Y3DModel* m = *model;
    *model = nullptr;
    // A master is shared, never pooled; it stays in the master list until Release.
    if (FindModel(m->m_szName) == m) return true;
    m->DetachAllEffects();
    m->StopAllSFX();
    m->UnloadSounds();
    m->ReleaseSoundEffects();
    m->Reset();
    // A nonzero result from Push means the pool did not take the model, so it is destroyed here.
    if (!m_pPool || m_pPool->Push(m->m_szName, m) != 0) DestroyModel(m);
    return true;
}

int Y3DModelMan::GetPooledCount() const
{
    return m_pPool ? m_pPool->GetInstanceCount() : 0;
}

bool Y3DModelMan::Release()
{
    if (m_pPool) {
        m_pPool->ReleaseModels();
        delete m_pPool;
        m_pPool = nullptr;
    }
    // Only the record is deleted in the loop; the node stays until m_Masters.Release, so reading
    // n->m_pNext afterwards is valid.
    for (YLinkedListNode* n = m_Masters.First(); n && n != m_Masters.End(); n = n->m_pNext) {
        Y3DModelEntry* e = (Y3DModelEntry*)n->m_pData;
        DestroyModel(e->pModel);
        delete e;
    }
    m_Masters.Release();
    return true;
}
