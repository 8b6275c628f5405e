/*
 * Manages a vertex buffer and an optional index buffer, and keeps dynamic contents alive across a
 * device reset. Init picks the layout and creates the buffers; the Set calls or a lock and unlock
 * pair fill them, and Bind makes them current. A static stream writes straight to its managed
 * buffers. A dynamic one also has a system copy, either its own or the caller's array, from which
 * Upload refills a buffer after an unlock or a restore. Streams without rendering, or without a
 * device, accept Set calls and Bind as successful no-ops. Release must be called explicitly, also
 * after a failed Init.
 */
#include "render/Y3DStream.h"

#include <climits>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"

#include "render/Y3DRenderUtil.h"

namespace {

// Stride and vertex format are chosen together because the device reads the buffer by both; a new
// layout needs its pair here. On an unknown type the outputs stay unchanged.
bool VertexLayout(Y3DVertexType type, int* stride, DWORD* fvf)
{
    switch (type) {
    case 0: *stride = (int)sizeof(Y3DVertex), *fvf = Y3DFVF_VERTEX; return true;
    case 1: *stride = (int)sizeof(Y3DLitVertex), *fvf = Y3DFVF_LITVERTEX; return true;
    case 2: *stride = (int)sizeof(Y3DScreenVertex), *fvf = Y3DFVF_SCREENVERTEX; return true;
    default: return false;
    }
}

}  // namespace

Y3DStream::Y3DStream()
    : m_bNoRender(0), m_pVertexBuffer(nullptr), m_pIndexBuffer(nullptr), m_bReference(0),
      m_pSysVerts(nullptr), m_pSysIndices(nullptr), m_nVertLockOffset(0), m_nVertLockSize(0),
      m_nIndexLockOffset(0), m_nIndexLockSize(0), m_pDevice(nullptr), m_VertexType(0),
      m_nStride(0), m_dwFVF(0), m_VertCount(0), m_nIndexCount(0), m_nVertsSet(0),
      m_nIndicesSet(0), m_nStreamNumber(0), m_bDynamic(0), m_pDynamicNode(nullptr), m_bCounted(0)
{
}

Y3DStream::~Y3DStream() = default;

// Shared by Init and RestoreDynamicBuffers, so both produce identical buffers from the stored
// counts and stride. If the index buffer fails, the vertex buffer already made stays in its member
// until Release or the next restore frees it.
bool Y3DStream::CreateDynamicBuffers(bool logFailure)
{
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    // Default-pool resources must be released before a Direct3D 8 device can be reset, which is
    // why these buffers need a system copy to be refilled from.
    if (FAILED(d3d->CreateVertexBuffer((UINT)(m_VertCount * m_nStride),
                                       D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                       &m_pVertexBuffer))) {
        m_pVertexBuffer = nullptr;
        if (logFailure)
            LOG("Y3DStream::Init(), CreateVertexBuffer Fail, with [%d]\tvertex", m_VertCount);
        return false;
    }
    if (m_nIndexCount > 0 &&
        FAILED(d3d->CreateIndexBuffer((UINT)(m_nIndexCount * 2),
                                      D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                      D3DPOOL_DEFAULT, &m_pIndexBuffer))) {
        m_pIndexBuffer = nullptr;
        if (logFailure)
            LOG("Y3DStream::Init(), CreateIndexBuffer Fail, with [%d] index", m_nIndexCount);
        return false;
    }
    return true;
}

// A null device outside the no-render mode gives an empty stream and still returns true. After
// false, some buffers or arrays may already exist, so the caller must still call Release.
bool Y3DStream::Init(Y3DDevice* device, Y3DVertexType type, int vertCount, int indexCount,
                     int streamNumber, bool dynamic, bool reference)
{
    // A no-render device in the play mode (the tools' loads) makes no-render streams too.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || (device && device->IsNoRender())) {
        m_pDevice = device;
        m_VertCount = vertCount;
        m_nIndexCount = indexCount;
        m_nStreamNumber = streamNumber;
        m_bNoRender = 1;
        // Without buffers there is nothing to rebuild after a reset, so the stream is neither
        // registered as dynamic nor counted in the engine's total.
        m_bDynamic = 0;
        if (!VertexLayout(type, &m_nStride, &m_dwFVF)) {
            LOG("Y3DStream::Init(), Unknown vertex type!");
            return false;
        }
        m_VertexType = type;
        return true;
    }
    m_pDevice = device;
    if (!device) return true;
    if (!device->GetD3DDevice()) return false;

    m_VertCount = vertCount;
    m_nIndexCount = indexCount;
    m_nStreamNumber = streamNumber;
    m_nVertsSet = m_nIndicesSet = 0;
    m_bDynamic = dynamic && Y3DDynamicStreams();
    if (!VertexLayout(type, &m_nStride, &m_dwFVF)) {
        LOG("Y3DStream::Init(), Unknown vertex type!");
        return false;
    }
    m_VertexType = type;
    // Buffer sizes are 32-bit byte counts.
    if (vertCount < 0 || indexCount < 0 || vertCount > INT_MAX / m_nStride ||
        indexCount > INT_MAX / 2)
        return false;

    IDirect3DDevice8* d3d = device->GetD3DDevice();
    if (!m_bDynamic) {
        // With its format the device places the buffer where draws from it keep their layout.
        if (FAILED(d3d->CreateVertexBuffer((UINT)(vertCount * m_nStride), D3DUSAGE_WRITEONLY,
                                           m_dwFVF, D3DPOOL_MANAGED, &m_pVertexBuffer))) {
            m_pVertexBuffer = nullptr;
            return false;
        }
        if (indexCount > 0 &&
            FAILED(d3d->CreateIndexBuffer((UINT)(indexCount * 2), D3DUSAGE_WRITEONLY,
                                          D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_pIndexBuffer))) {
            m_pIndexBuffer = nullptr;
            return false;
        }
    } else {
        if (!CreateDynamicBuffers(true)) return false;
        // In reference mode nothing is allocated: the system pointers stay as they are until
        // SetVerts and SetIndices store the caller's arrays.
        m_bReference = reference;
        if (!reference) {
            m_pSysVerts = new (std::nothrow) BYTE[(size_t)vertCount * m_nStride];
            if (m_pSysVerts && indexCount > 0)
                m_pSysIndices = new (std::nothrow) WORD[(size_t)indexCount];
            if (!m_pSysVerts || (indexCount > 0 && !m_pSysIndices)) {
                LOG("Y3DStream::Init(), Not enough memory!");
                return false;
            }
            // An unlock or a restore uploads the whole copy, so elements never written must hold
            // defined values.
            memset(m_pSysVerts, 0, (size_t)vertCount * m_nStride);
            if (m_pSysIndices) memset(m_pSysIndices, 0, (size_t)indexCount * 2);
        }
        // Registered only once everything has been created; the node received here is what Release
        // uses to take the stream off the device's list.
        device->AddDynamicStream(this, &m_pDynamicNode);
    }
    if (device->GetEngine()) {
        device->GetEngine()->AddObjectTotal(Y3DTOTAL_STREAM);
        // Remembered so that Release lowers the total only for a stream that raised it, not after
        // a failed Init.
        m_bCounted = 1;
    }
    return true;
}

// Can be called again without harm, since each pointer and the counted flag are cleared once
// handled. m_pDevice is cleared last because the engine total and the dynamic list are reached
// through it.
bool Y3DStream::Release()
{
    if (m_pDevice && m_bCounted && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_STREAM);
    m_bCounted = 0;
    if (m_pVertexBuffer) {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    if (m_pIndexBuffer) {
        m_pIndexBuffer->Release();
        m_pIndexBuffer = nullptr;
    }
    if (m_bDynamic) {
        if (m_pDevice && m_pDynamicNode) m_pDevice->RemoveDynamicStream(m_pDynamicNode);
        m_pDynamicNode = nullptr;
        // In reference mode the arrays belong to the caller, so only the pointers are dropped.
        if (!m_bReference) {
            delete[] m_pSysVerts;
            delete[] m_pSysIndices;
        }
    }
    m_pSysVerts = nullptr;
    m_pSysIndices = nullptr;
    m_pDevice = nullptr;
    return true;
}

// Uploads the first count elements of a dynamic stream's system copy with discard.
bool Y3DStream::Upload(bool vertices, int count)
{
    IUnknownSr* buffer = vertices ? (IUnknownSr*)m_pVertexBuffer : (IUnknownSr*)m_pIndexBuffer;
    const BYTE* copy = vertices ? m_pSysVerts : (const BYTE*)m_pSysIndices;
    // Success is reported because the system copy already holds the data.
    if (!buffer) return true;  // released while the device is lost; the restore uploads
    if (!copy || count <= 0) return true;
    size_t bytes = (size_t)count * (vertices ? m_nStride : 2);
    BYTE* p = nullptr;
    // Offset and size of zero lock the entire buffer. Discard gives up the old contents, so
    // anything past the bytes copied below is undefined.
    HRESULT hr = vertices ? m_pVertexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD)
                          : m_pIndexBuffer->Lock(0, 0, &p, D3DLOCK_DISCARD);
    if (FAILED(hr) || !p) return false;
    memcpy(p, copy, bytes);
    hr = vertices ? m_pVertexBuffer->Unlock() : m_pIndexBuffer->Unlock();
    return SUCCEEDED(hr);
}

// Writes the device buffer first and the system copy second, so a failed lock leaves the copy and
// m_nVertsSet as they were. A count of zero is accepted, even with a null array.
bool Y3DStream::SetVerts(const void* verts, int count)
{
    if (m_bNoRender || !m_pDevice) return true;
    if (count > m_VertCount) {
        LOG("Vert Count Beyond m_VertCount!");
        return false;
    }
    if (count < 0 || (count > 0 && !verts)) return false;
    size_t bytes = (size_t)count * m_nStride;
    if (m_pVertexBuffer) {
        BYTE* p = nullptr;
        if (FAILED(m_pVertexBuffer->Lock(0, 0, &p, m_bDynamic ? D3DLOCK_DISCARD : 0)) || !p)
            return false;
        if (bytes) memcpy(p, verts, bytes);
        if (FAILED(m_pVertexBuffer->Unlock())) return false;
    } else if (!m_bDynamic) {
        return false;
    }
    if (m_bDynamic) {
        // The pointer is kept, not the contents: the caller's array must stay valid for as long as
        // a restore may read it.
        if (m_bReference)
            m_pSysVerts = (BYTE*)verts;
        else if (bytes && verts != m_pSysVerts)
            memcpy(m_pSysVerts, verts, bytes);
    }
    m_nVertsSet = count;
    return true;
}

bool Y3DStream::SetIndices(const WORD* indices, int count)
{
    if (m_bNoRender || !m_pDevice) return true;
    // A missing buffer is acceptable only for a dynamic stream that was created with indices,
    // where the system copy can take them.
    if (!m_pIndexBuffer && !(m_bDynamic && m_nIndexCount > 0)) return false;
    if (count > m_nIndexCount) {
        LOG("Index Count Beyond m_nIndexCount!");
        return false;
    }
    if (count < 0 || (count > 0 && !indices)) return false;
    size_t bytes = (size_t)count * 2;
    if (m_pIndexBuffer) {
        BYTE* p = nullptr;
        if (FAILED(m_pIndexBuffer->Lock(0, 0, &p, m_bDynamic ? D3DLOCK_DISCARD : 0)) || !p)
            return false;
        if (bytes) memcpy(p, indices, bytes);
        if (FAILED(m_pIndexBuffer->Unlock())) return false;
    }
    if (m_bDynamic) {
        if (m_bReference)
            m_pSysIndices = (WORD*)indices;
        else if (bytes && indices != m_pSysIndices)
            memcpy(m_pSysIndices, indices, bytes);
    }
    // The restore in reference mode uploads this many indices, since the caller's array need not
    // hold m_nIndexCount of them.
    m_nIndicesSet = count;
    return true;
}

// Offset and size are in bytes. A static stream locks its device buffer with the given flags; a
// dynamic one ignores the flags and returns a pointer into its system copy, so writes reach the
// device only through UnlockVertexBuffer.
bool Y3DStream::LockVertexBuffer(UINT offset, UINT size, BYTE** out, DWORD flags)
{
    if (m_bNoRender || !out) return false;
    if (!m_bDynamic) {
        if (!m_pVertexBuffer) return false;
        if (FAILED(m_pVertexBuffer->Lock(offset, size, out, flags))) {
            LOG("Y3DStream::LockVertexBuffer m_pVertexBuffer->Lock() Fail");
            return false;
        }
        return true;
    }
    if (m_bReference) {
        LOG("Y3DStream::LockVertexBuffer(), Dynamic Stream use LockVertexBuffer with reference ptr "
            "is forbidden!");
        return false;
    }
    UINT capacity = (UINT)(m_VertCount * m_nStride);
    // Size zero means the rest of the buffer: with a capacity of 3200 bytes and an offset of 3000
    // it becomes 200.
    if (size == 0) size = offset <= capacity ? capacity - offset : 0;
    // Testing the offset first keeps the unsigned subtraction from wrapping around to a huge
    // remainder.
    if (!m_pSysVerts || offset > capacity || size > capacity - offset) return false;
    m_nVertLockOffset = offset;
    m_nVertLockSize = size;
    *out = m_pSysVerts + offset;
    return true;
}

bool Y3DStream::UnlockVertexBuffer()
{
    if (m_bNoRender) return true;
    if (!m_bDynamic) {
        if (!m_pVertexBuffer) return false;
        if (FAILED(m_pVertexBuffer->Unlock())) {
            LOG("Y3DStream::UnlockVertexBuffer m_pVertexBuffer->Unlock() Fail");
            return false;
        }
        return true;
    }
    if (m_bReference) {
        LOG("Y3DStream::UnlockVertexBuffer(), Dynamic Stream use LockVertexBuffer with reference "
            "ptr is forbidden!");
        return false;
    }
    // The whole copy goes up even if a small range was locked, because the discarding lock in
    // Upload does not preserve the rest.
    return Upload(true, m_VertCount);
}

// Works like LockVertexBuffer, also in bytes: index n starts at offset 2 * n. A dynamic stream
// created without indices is refused.
bool Y3DStream::LockIndexBuffer(UINT offset, UINT size, BYTE** out, DWORD flags)
{
    if (m_bNoRender || !out) return false;
    if (!m_bDynamic) {
        if (!m_pIndexBuffer) return false;
        if (FAILED(m_pIndexBuffer->Lock(offset, size, out, flags))) {
            LOG("Y3DStream::LockIndexBuffer m_pIndexBuffer->Lock() Fail");
            return false;
        }
        return true;
    }
    if (m_bReference) {
        LOG("Y3DStream::LockIndexBuffer(), Dyanmic Stream use LockIndexBuffer with a reference ptr "
            "is forbidden!");
        return false;
    }
    if (m_nIndexCount <= 0) return false;
    UINT capacity = (UINT)(m_nIndexCount * 2);
    if (size == 0) size = offset <= capacity ? capacity - offset : 0;
    if (!m_pSysIndices || offset > capacity || size > capacity - offset) return false;
    m_nIndexLockOffset = offset;
    m_nIndexLockSize = size;
    *out = (BYTE*)m_pSysIndices + offset;
    return true;
}

bool Y3DStream::UnlockIndexBuffer()
{
    if (m_bNoRender) return true;
    if (!m_bDynamic) {
        if (!m_pIndexBuffer) return false;
        if (FAILED(m_pIndexBuffer->Unlock())) {
            LOG("Y3DStream::UnlockIndexBuffer m_pIndexBuffer->Unlock() Fail");
            return false;
        }
        return true;
    }
    if (m_bReference) {
        LOG("Y3DStream::UnlockIndexBuffer(), Dyanmic Stream use LockIndexBuffer with a reference "
            "ptr is forbidden!");
        return false;
    }
    if (m_nIndexCount <= 0) return false;
    return Upload(false, m_nIndexCount);
}

// With no vertex buffer, as during a device loss, this returns true but sets nothing, so a true
// result does not prove that the stream is current.
bool Y3DStream::Bind()
{
    if (!m_pDevice || m_bNoRender || m_pDevice->IsNoRender() || !m_pVertexBuffer) return true;
    if (!m_pDevice->GetD3DDevice()) return false;
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    d3d->SetStreamSource((UINT)m_nStreamNumber, m_pVertexBuffer, (UINT)m_nStride);
    // Direct3D 8 takes a vertex format code here in place of a shader handle, selecting
    // fixed-function vertex processing.
    d3d->SetVertexShader(m_dwFVF);
    // A stream without indices leaves the device's previous index buffer in place.
    if (m_pIndexBuffer) d3d->SetIndices(m_pIndexBuffer, 0);
    return true;
}

// Drops only the device buffers. The system copies, the counts and the place in the device's list
// stay, as RestoreDynamicBuffers depends on them.
bool Y3DStream::ReleaseDynamicBuffers()
{
    if (!m_bDynamic || m_bNoRender) return true;
    if (m_pVertexBuffer) {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    if (m_pIndexBuffer) {
        m_pIndexBuffer->Release();
        m_pIndexBuffer = nullptr;
    }
    return true;
}

bool Y3DStream::RestoreDynamicBuffers()
{
    if (!m_bDynamic || m_bNoRender || !m_pDevice || m_pDevice->IsNoRender()) return true;
    if (!m_pDevice->GetD3DDevice()) return false;
    // Frees buffers that still exist, so a restore without a preceding release does not leak them
    // when the members are overwritten.
    ReleaseDynamicBuffers();
    if (!CreateDynamicBuffers(true)) return false;
    // A caller's array in reference mode holds only what was last set.
    Upload(true, m_bReference ? m_nVertsSet : m_VertCount);
    // If 60 indices were set in a stream made for 600, reference mode uploads 60, while an owned
    // copy is uploaded in full.
    if (m_nIndexCount > 0) Upload(false, m_bReference ? m_nIndicesSet : m_nIndexCount);
    return true;
}

// The array must have room for 6 * quads indices. Quad 1 yields 4 5 6 and 5 7 6. Sixteen bits
// reach up to quad 16383, whose vertices are 65532 to 65535; beyond that the cast wraps around to
// 0.
void Y3DFillQuadIndices(WORD* indices, int quads)
{
    for (int q = 0; q < quads; q++) {
        WORD b = (WORD)(4 * q);
        const WORD quad[6] = {b, (WORD)(b + 1), (WORD)(b + 2), (WORD)(b + 1), (WORD)(b + 3),
                              (WORD)(b + 2)};
        memcpy(indices + 6 * q, quad, sizeof quad);
    }
}
