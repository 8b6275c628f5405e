// One vertex buffer of one of the engine's three layouts with an optional 16-bit index
// buffer. Static streams live in the managed pool; dynamic ones in the default pool with a
// system copy, released before a device reset and rebuilt from the copy after it.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DVertex.h"
#include "render/YLinkedList.h"

class Y3DDevice;

#define Y3DFVF_VERTEX 0x112        // XYZ | NORMAL | TEX1
#define Y3DFVF_LITVERTEX 0x1C2     // XYZ | DIFFUSE | SPECULAR | TEX1
#define Y3DFVF_SCREENVERTEX 0x1C4  // XYZRHW | DIFFUSE | SPECULAR | TEX1

// Indices of quads of four vertices each, as two triangles (0 1 2, 1 3 2) per quad.
void Y3DFillQuadIndices(WORD* indices, int quads);

class Y3DStream {
public:
    Y3DStream();
    // Frees nothing: Release does.
    ~Y3DStream();

    // dynamic takes effect only while the render option for dynamic streams is set;
    // reference makes a dynamic stream keep the caller's arrays as its system copies.
    bool Init(Y3DDevice* device, Y3DVertexType type, int vertCount, int indexCount,
              int streamNumber, bool dynamic, bool reference);
    bool Release();

    // Replace the contents from the start.
    bool SetVerts(const void* verts, int count);
    bool SetIndices(const WORD* indices, int count);

    bool LockVertexBuffer(UINT offset, UINT size, BYTE** out, DWORD flags);
    bool UnlockVertexBuffer();
    bool LockIndexBuffer(UINT offset, UINT size, BYTE** out, DWORD flags);
    bool UnlockIndexBuffer();

    // Makes the stream current for the device's draw calls.
    bool Bind();

    // Around a device reset (dynamic streams only).
    bool ReleaseDynamicBuffers();
    bool RestoreDynamicBuffers();

    BYTE m_bNoRender;
    IDirect3DVertexBuffer8* m_pVertexBuffer;
    IDirect3DIndexBuffer8* m_pIndexBuffer;
    BYTE m_bReference;
    BYTE* m_pSysVerts;
    WORD* m_pSysIndices;
    UINT m_nVertLockOffset;
    UINT m_nVertLockSize;
    UINT m_nIndexLockOffset;
    UINT m_nIndexLockSize;
    Y3DDevice* m_pDevice;
    Y3DVertexType m_VertexType;
    int m_nStride;
    DWORD m_dwFVF;
    int m_VertCount;
    int m_nIndexCount;
    int m_nVertsSet;
    int m_nIndicesSet;
    int m_nStreamNumber;
    BYTE m_bDynamic;
    YLinkedListNode* m_pDynamicNode;

private:
    bool CreateDynamicBuffers(bool logFailure);
    bool Upload(bool vertices, int count);
    BYTE m_bCounted;  // this stream raised the engine's stream total
};
