// A node of a model's hierarchy, read from a ".mox" frame file: one transform per animation
// frame relative to the parent, meshes, child frames and named boxes. Duplicates share the
// source's transforms, boxes and meshes and have their own children and world transforms.
#pragma once
#include <cstddef>

#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/YLinkedList.h"

class Y3DBox;
class Y3DDevice;
class Y3DMesh;
class Y3DViewport;
class YFile;

// Also the binary file record.
struct Y3DFrameBox {
    char Name[32];
    Y3DOBB Box;  // in the frame's space
    BYTE Reserved[40];
};
static_assert(sizeof(Y3DFrameBox) == 168 && offsetof(Y3DFrameBox, Reserved) == 128,
              "frame box record");

// The box moved by m: centre as a point, each axis as a direction (scaled axes recomputed).
Y3DOBB TransformOBB(const Y3DOBB& box, const Y3DMatrix4& m);
// An axis-aligned box placed by m: centre as a point, axes the first three rows of m as they
// are, half sizes kept.
Y3DOBB PlaceAABB(const Y3DAABB& box, const Y3DMatrix4& m);
// False for a box still at its reset bounds (mins above maxs): nothing was added to it.
inline bool AABBHasBounds(const Y3DAABB& box)
{
    return box.Mins.x <= box.Maxs.x && box.Mins.y <= box.Maxs.y && box.Mins.z <= box.Maxs.z;
}

class Y3DFrame : public Y3DNamedObject {
public:
    Y3DFrame();
    ~Y3DFrame() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;
    // Kept for the file tools; nothing in the game calls these.
    virtual bool StoreVector(int unused, float x, float y, float z, int unused2);
    virtual bool Reserved8(int, int, int, int, int, int, int, int);
    virtual bool Reserved6(int, int, int, int, int, int);
    virtual bool Reserved5(int, int, int, int, int);
    virtual bool LoadExtra(Y3DDevice* device, YFile* file);
    virtual Y3DVector3 GetStoredVector();
    virtual bool UpdateToFrame(int frame, const Y3DMatrix4* parent);
    virtual bool Init(Y3DDevice* device, int frameCount);
    virtual bool Duplicate(Y3DDevice* device, Y3DFrame* source);
    virtual bool Release();
    virtual bool Render(Y3DViewport* viewport, bool sortAlpha);

    bool AddChildFrame(Y3DFrame* frame);
    bool AddMesh(Y3DMesh* mesh);
    bool AddBoundingBox(const char* name, const Y3DOBB* box, const BYTE* reserved);

    Y3DFrame* GetFirstChildFrame();
    Y3DFrame* GetNextChildFrame();
    Y3DMesh* GetFirstMesh();
    Y3DMesh* GetNextMesh();
    bool FindChildFrame(const char* name, Y3DFrame** out);

    const Y3DMatrix4& GetAbsoluteTM() const { return m_matWorld; }
    const Y3DMatrix4& GetFrameTM(int n) const;
    const Y3DMatrix4& GetCurrentTM() const { return GetFrameTM(m_nCurrentStoredFrame); }
    int CalcMaxFrameCount();
    bool HasContent() const { return m_Meshes.GetCount() > 0 || m_ChildFrames.GetCount() > 0; }

    bool BuildAutoOBB();
    bool BuildAutoAABB();
    Y3DOBB GetAutoOBB();
    Y3DAABB GetAutoAABB();

    Y3DDevice* m_pDevice;
    Y3DFrame* m_pParent;
    YLinkedList m_ChildFrames;  // of Y3DFrame*, owned
    YLinkedList m_Meshes;       // of Y3DMesh*, owned unless duplicated
    YLinkedListNode* m_pChildIter;
    YLinkedListNode* m_pMeshIter;
    Y3DMatrix4* m_pFrameTMs;
    Y3DMatrix4 m_matWorld;
    int m_nVertTotal;
    int m_nIndexTotal;
    int m_nMaxFrameCount;
    int m_nFrameCount;
    int m_nCurrentFrame;
    int m_nCurrentStoredFrame;
    Y3DOBB* m_pAutoOBBs;
    Y3DAABB* m_pAutoAABBs;
    int m_nBoxCount;
    Y3DFrameBox* m_pBoxes;
    Y3DBox* m_pWireBox;
    int m_nBoxTotal;
    float m_StoredVector[3];
    bool m_bDuplicated;

private:
    bool LoadText(Y3DDevice* device, YFile* file);
    bool LoadBinary(Y3DDevice* device, YFile* file);
    bool SaveText(YFile* file);
    bool SaveBinary(YFile* file);
    bool LoadMeshes(Y3DDevice* device, YFile* file, int count);
    bool LoadChildren(Y3DDevice* device, YFile* file, int count);
    bool FinishLoad();
    void JoinMeshDraws();
};
