// Released instances kept for reuse, one stack per name (names compared byte for byte).
#pragma once

class Y3DModel;

struct Y3DInstancePoolEntry {
    char Name[260];
    int nTop;
    int nCapacity;
    void** ppItems;
};

class Y3DInstancePool {
public:
    Y3DInstancePool();
    ~Y3DInstancePool();

    bool Init(int capacity);
    // 0, or -1 when memory runs out (the instance then stays with the caller).
    int Push(const char* name, void* instance);
    void* Pop(const char* name);
    // Release and delete every pooled instance; the pool is empty afterwards.
    void ReleaseModels();
    // Release and delete every pooled effect; the pool is empty afterwards.
    void ReleaseEffects();
    // For each pooled instance the caller's release runs (null: none); the pool is emptied.
    void ReleaseAll(void (*release)(void* instance));

    // Names with an entry, and instances waiting over all names.
    int GetCount() const { return m_nCount; }
    int GetInstanceCount() const;
    const Y3DInstancePoolEntry* FindEntry(const char* name) const;

    int m_nCount;
    int m_nCapacity;
    Y3DInstancePoolEntry* m_pEntries;
};

// Below 100 a capacity doubles; from 100 on it grows by half.
int Y3DInstancePoolGrow(int capacity);
