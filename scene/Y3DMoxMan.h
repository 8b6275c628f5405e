// The frame cache: every frame file parsed once and kept as a master copy; callers get
// duplicates that share the master's transforms, boxes and meshes.
#pragma once
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DFrame;

struct Y3DMoxEntry {
    char szPath[260];
    Y3DFrame* pFrame;
};

class Y3DMoxMan {
public:
    Y3DMoxMan();
    ~Y3DMoxMan();

    bool Init(Y3DDevice* device);
    bool LoadMoxFile(const char* path, Y3DFrame** out);
    bool DuplicateFrame(Y3DFrame* source, Y3DFrame** out);
    bool ReleaseFrame(Y3DFrame** frame);
    Y3DFrame* FindFrame(const char* path);
    bool Release();

    int GetCount() const { return m_Masters.GetCount(); }

    char m_szFolder[260];
    Y3DDevice* m_pDevice;
    YLinkedList m_Masters;  // of Y3DMoxEntry*
};
