// The model cache: every model file parsed once into a master model; callers get the master
// itself (shared) or a duplicate, and models handed back wait in a pool under their name.
#pragma once
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DInstancePool;
class Y3DModel;

#define Y3DMODELMAN_MAX_NESTING 16

struct Y3DModelEntry {
    char szName[260];
    Y3DModel* pModel;
};

class Y3DModelMan {
public:
    Y3DModelMan();
    ~Y3DModelMan();

    bool Init(Y3DDevice* device);
    bool LoadModelFile(const char* name, Y3DModel** out, bool share);
    bool ReleaseModel(Y3DModel** model);
    Y3DModel* FindModel(const char* name);
    bool Release();

    int GetCount() const { return m_Masters.GetCount(); }
    // Models handed back and waiting in the pool.
    int GetPooledCount() const;

    char m_szFolder[260];
    Y3DDevice* m_pDevice;
    YLinkedList m_Masters;  // of Y3DModelEntry*
    Y3DInstancePool* m_pPool;

private:
    // The files being parsed, outermost first: a file that names itself as a child model,
    // directly or through others, is refused instead of loaded without end.
    const char* m_pLoading[Y3DMODELMAN_MAX_NESTING];
    int m_nLoading;
};
