/*
 * Keeps stacks of reusable instances in a growable table with one entry per name. Push finds or
 * creates the entry and puts the pointer on top, and Pop hands back the one pushed last. The pool
 * frees its own arrays, but its destructor does not touch the instances, so ReleaseModels or
 * ReleaseEffects has to run first if any are still waiting.
 */
#include "scene/Y3DInstancePool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DModel.h"

int Y3DInstancePoolGrow(int capacity)
{
    // Growth from an empty table runs 10, 20, 40, 80, 160, 240: 80 still doubles, while 160
    // becomes 160 * 3 / 2 = 240.
    if (capacity < 1) return 10;
    return capacity < 100 ? capacity * 2 : capacity * 3 / 2;
}

Y3DInstancePool::Y3DInstancePool() : m_nCount(0), m_nCapacity(0), m_pEntries(nullptr) {}

Y3DInstancePool::~Y3DInstancePool()
{
    for (int i = 0; i < m_nCount; i++) free(m_pEntries[i].ppItems);
    free(m_pEntries);
}

bool Y3DInstancePool::Init(int capacity)
{
    if (capacity < 1) capacity = 1;
    m_nCount = 0;
    m_pEntries = (Y3DInstancePoolEntry*)calloc((size_t)capacity, sizeof(Y3DInstancePoolEntry));
    m_nCapacity = m_pEntries ? capacity : 0;
    return m_pEntries != nullptr;
}

const Y3DInstancePoolEntry* Y3DInstancePool::FindEntry(const char* name) const
{
    for (int i = 0; i < m_nCount; i++)
        if (strncmp(m_pEntries[i].Name, name, sizeof m_pEntries[i].Name) == 0)
            return &m_pEntries[i];
    return nullptr;
}

int Y3DInstancePool::Push(const char* name, void* instance)
{
    if (!name) return -1;
    Y3DInstancePoolEntry* entry = const_cast<Y3DInstancePoolEntry*>(FindEntry(name));
    if (!entry) {
        if (m_nCount == m_nCapacity) {
            int grown = Y3DInstancePoolGrow(m_nCapacity);
            // The table may move here, so a pointer from FindEntry does not outlive the Push of a
            // new name.
            void* table = realloc(m_pEntries, (size_t)grown * sizeof(Y3DInstancePoolEntry));
            if (!table) return -1;
            m_pEntries = (Y3DInstancePoolEntry*)table;
            m_nCapacity = grown;
        }
        // The item array is allocated before m_nCount rises, so a failure leaves no entry without
        // items.
        void** items = (void**)calloc(10, sizeof(void*));
        if (!items) return -1;
        entry = &m_pEntries[m_nCount++];
        // The slot may hold old bytes from realloc or an earlier ReleaseAll. Clearing it also ends
        // Name with a zero, as strncpy copies at most 259 characters.
        memset(entry, 0, sizeof *entry);
        strncpy(entry->Name, name, sizeof entry->Name - 1);
        entry->nCapacity = 10;
        entry->ppItems = items;
    } else if (entry->nTop == entry->nCapacity) {
        int grown = Y3DInstancePoolGrow(entry->nCapacity);
        void* items = realloc(entry->ppItems, (size_t)grown * sizeof(void*));
        if (!items) return -1;
        entry->ppItems = (void**)items;
        entry->nCapacity = grown;
    }
    entry->ppItems[entry->nTop++] = instance;
    return 0;
}

void* Y3DInstancePool::Pop(const char* name)
{
    if (!name) return nullptr;
    Y3DInstancePoolEntry* entry = const_cast<Y3DInstancePoolEntry*>(FindEntry(name));
    if (!entry || entry->nTop == 0) return nullptr;
    // An emptied entry keeps its array for the next Push of that name.
    return entry->ppItems[--entry->nTop];
}

void Y3DInstancePool::ReleaseAll(void (*release)(void* instance))
{
    for (int i = 0; i < m_nCount; i++) {
        Y3DInstancePoolEntry& e = m_pEntries[i];
        for (int k = 0; k < e.nTop; k++)
            if (release) release(e.ppItems[k]);
        free(e.ppItems);
    }
    // The table itself stays allocated with its capacity, so later pushes fill it again from slot
    // 0.
    m_nCount = 0;
}

void Y3DInstancePool::ReleaseModels()
{
    ReleaseAll([](void* instance) {
        Y3DModel* model = (Y3DModel*)instance;
        model->Release();
        delete model;
    });
}

void Y3DInstancePool::ReleaseEffects()
{
    ReleaseAll([](void* instance) {
        Y3DGraphicsFX* effect = (Y3DGraphicsFX*)instance;
        effect->Release();
        delete effect;
    });
}

int Y3DInstancePool::GetInstanceCount() const
{
    int total = 0;
    for (int i = 0; i < m_nCount; i++)
        total += m_pEntries[i].nTop;
    return total;
}
