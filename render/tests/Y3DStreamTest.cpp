/*
 * Checks a vertex and index stream by driving it through the fixture's Direct3D 8 device and
 * reading back the buffers, the device state and the engine's stream count. A stream is set up
 * with Init, filled through SetVerts and SetIndices or through a lock and unlock pair, then bound
 * and released. Static streams sit in managed memory; dynamic ones need a global render option,
 * join a list on the device, and survive the loss of their buffers through a system copy or the
 * caller's own arrays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/Y3DStream.h"
#include "render/tests/RenderDeviceFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// The dynamic option is global, so TearDown clears it; otherwise a test that turned it on would
// change the kind of stream later tests get.
class Stream : public DeviceTest {
protected:
    void TearDown() override { g_pY3DRenderOptions->m_bDynamicStream = 0; }
    int Total() { return Env().engine.m_nObjectTotal[Y3DTOTAL_STREAM]; }
    // The bytes a static (managed) buffer holds.
    static std::vector<BYTE> Contents(IDirect3DVertexBuffer8* vb, size_t bytes)
    {
        // A failed lock gives back an empty vector.
        BYTE* p = nullptr;
        std::vector<BYTE> out;
        if (SUCCEEDED(vb->Lock(0, (UINT)bytes, &p, D3DLOCK_READONLY))) {
            out.assign(p, p + bytes);
            vb->Unlock();
        }
        return out;
    }
};

TEST_F(Stream, NullDeviceCreatesNothing)
{
    Y3DStream s;
    // Without a device Init still reports success, and the later calls succeed while touching no
    // buffer.
    ASSERT_TRUE(s.Init(nullptr, 0, 8, 8, 0, false, false));
    EXPECT_EQ(s.m_pVertexBuffer, nullptr);
    EXPECT_TRUE(s.Bind());
    Y3DVertex v[2] = {};
    EXPECT_TRUE(s.SetVerts(v, 2));
    EXPECT_TRUE(s.Release());
}

TEST_F(Stream, StaticStreamBoundsAndContents)
{
    // The count is compared as a difference, so streams that are already alive do not disturb the
    // test.
    int before = Total();
    Y3DStream s;
    ASSERT_TRUE(s.Init(&dev(), 1, 3, 0, 0, false, false));
    EXPECT_EQ(Total(), before + 1);
    // Type 1 is the lit vertex of 28 bytes, so three of them need 84 bytes. Zero indices means
    // that no index buffer is made.
    EXPECT_EQ(s.m_nStride, 28);
    EXPECT_EQ(s.m_pIndexBuffer, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    s.m_pVertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Size, 3u * 28u);
    EXPECT_EQ(desc.FVF, (DWORD)Y3DFVF_LITVERTEX);

    Y3DLitVertex v[4];
    for (int i = 0; i < 4; i++)
        v[i] = Y3DLitVertex(Y3DVector3((float)i, 0, 0), 0xFF000000u + (DWORD)i, 0, 0, 0);
    ASSERT_TRUE(s.SetVerts(v, 3));
    EXPECT_EQ(s.m_nVertsSet, 3);
    std::vector<BYTE> good = Contents(s.m_pVertexBuffer, 3 * 28);
    EXPECT_EQ(memcmp(good.data(), v, 3 * 28), 0);

    // Four vertices exceed the capacity of three. The refusal must come before any write, so both
    // the old bytes and the old count of 3 have to survive.
    Y3DLitVertex other[4] = {};
    EXPECT_FALSE(s.SetVerts(other, 4));
    EXPECT_TRUE(EngineLogged("Vert Count Beyond m_VertCount!"));
    EXPECT_EQ(Contents(s.m_pVertexBuffer, 3 * 28), good);
    EXPECT_EQ(s.m_nVertsSet, 3);

    // No index buffer: the index operations refuse and Bind sets none.
    WORD idx[3] = {0, 1, 2};
    EXPECT_FALSE(s.SetIndices(idx, 3));
    BYTE* p = nullptr;
    EXPECT_FALSE(s.LockIndexBuffer(0, 0, &p, 0));
    EXPECT_FALSE(s.UnlockIndexBuffer());
    d3d()->SetIndices(nullptr, 0);
    ASSERT_TRUE(s.Bind());
    // A non-null start value proves that GetIndices really wrote the null. The index buffer was
    // cleared before Bind, so anything found here would come from Bind itself.
    IDirect3DIndexBuffer8* bound = reinterpret_cast<IDirect3DIndexBuffer8*>(1);
    UINT base = 7;
    d3d()->GetIndices(&bound, &base);
    EXPECT_EQ(bound, nullptr);
    IDirect3DVertexBuffer8* source = nullptr;
    UINT stride = 0;
    d3d()->GetStreamSource(0, &source, &stride);
    EXPECT_EQ(source, s.m_pVertexBuffer);
    EXPECT_EQ(stride, 28u);
    // GetStreamSource adds a reference, which has to be given back or the buffer would outlive the
    // stream.
    if (source) source->Release();
    DWORD fvf = 0;
    d3d()->GetVertexShader(&fvf);
    EXPECT_EQ(fvf, (DWORD)Y3DFVF_LITVERTEX);
    // Unbinding drops the device's own reference to the buffer before the stream releases it.
    d3d()->SetStreamSource(0, nullptr, 0);

    // Locking in place.
    ASSERT_TRUE(s.LockVertexBuffer(28, 28, &p, 0));
    // The lock starts at byte 28 and spans 28 bytes, which is the second vertex, so byte 28 of the
    // contents is the first one changed.
    memset(p, 0x5A, 28);
    ASSERT_TRUE(s.UnlockVertexBuffer());
    EXPECT_EQ(Contents(s.m_pVertexBuffer, 3 * 28)[28], 0x5A);

    EXPECT_TRUE(s.Release());
    // A second Release must be harmless and must not lower the count again.
    EXPECT_TRUE(s.Release());
    EXPECT_EQ(Total(), before);
}

TEST_F(Stream, IndexBoundsAndTheUnknownType)
{
    Y3DStream s;
    ASSERT_TRUE(s.Init(&dev(), 0, 4, 6, 0, false, false));
    ASSERT_NE(s.m_pIndexBuffer, nullptr);
    // Six indices fill the buffer exactly; the seventh is refused and leaves the earlier count of
    // 6 in place.
    WORD idx[7] = {0, 1, 2, 2, 1, 3, 9};
    EXPECT_TRUE(s.SetIndices(idx, 6));
    EXPECT_FALSE(s.SetIndices(idx, 7));
    EXPECT_TRUE(EngineLogged("Index Count Beyond m_nIndexCount!"));
    EXPECT_EQ(s.m_nIndicesSet, 6);
    s.Release();

    int before = Total();
    Y3DStream bad;
    EXPECT_FALSE(bad.Init(&dev(), 3, 4, 0, 0, false, false));
    EXPECT_TRUE(EngineLogged("Y3DStream::Init(), Unknown vertex type!"));
    bad.Release();
    EXPECT_EQ(Total(), before);
    // A failed Init never counted, so its Release takes nothing away from the others.
    Y3DStream failed;
    EXPECT_FALSE(failed.Init(&dev(), 0, -5, 0, 0, false, false));
    failed.Release();
    failed.Release();
    EXPECT_EQ(Total(), before);
}

TEST_F(Stream, DynamicOnlyWhenTheOptionAllows)
{
    Y3DStream s;
    // The sixth argument asks for a dynamic stream, but with the option at 0 the result is an
    // ordinary managed one, without a system copy or a place in the device's list.
    ASSERT_TRUE(s.Init(&dev(), 2, 4, 6, 0, true, false));
    EXPECT_FALSE(s.m_bDynamic);
    EXPECT_EQ(dev().m_DynamicStreams.GetCount(), 0);
    D3DVERTEXBUFFER_DESC desc;
    s.m_pVertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(s.m_pSysVerts, nullptr);
    s.Release();

    g_pY3DRenderOptions->m_bDynamicStream = 1;
    Y3DStream d;
    ASSERT_TRUE(d.Init(&dev(), 2, 4, 6, 0, true, false));
    EXPECT_TRUE(d.m_bDynamic);
    EXPECT_EQ(dev().m_DynamicStreams.GetCount(), 1);
    d.m_pVertexBuffer->GetDesc(&desc);
    // Default-pool buffers do not survive a device reset, which is why the device lists such
    // streams and the stream keeps a system copy.
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_TRUE(desc.Usage & D3DUSAGE_DYNAMIC);

    // Locks hand out the system copy; the unlock uploads all of it.
    BYTE* p = nullptr;
    ASSERT_TRUE(d.LockVertexBuffer(32, 0, &p, 0));
    EXPECT_EQ(p, d.m_pSysVerts + 32);
    // Size 0 means up to the end: 4 vertices of 32 bytes are 128, less the offset of 32, leaves
    // 96.
    EXPECT_EQ(d.m_nVertLockSize, 3u * 32u);
    memset(p, 0x11, 32);
    ASSERT_TRUE(d.UnlockVertexBuffer());
    // 129 bytes is one more than the buffer holds.
    EXPECT_FALSE(d.LockVertexBuffer(0, 4 * 32 + 1, &p, 0));
    ASSERT_TRUE(d.LockIndexBuffer(2, 4, &p, 0));
    EXPECT_EQ(p, (BYTE*)d.m_pSysIndices + 2);
    ASSERT_TRUE(d.UnlockIndexBuffer());

    EXPECT_TRUE(d.ReleaseDynamicBuffers());
    EXPECT_EQ(d.m_pVertexBuffer, nullptr);
    EXPECT_EQ(d.m_pIndexBuffer, nullptr);
    EXPECT_NE(d.m_pSysVerts, nullptr);
    // Filling while the buffers are gone keeps the copy for the restore.
    Y3DScreenVertex v[4] = {};
    v[3].x = 42;
    EXPECT_TRUE(d.SetVerts(v, 4));
    EXPECT_TRUE(d.RestoreDynamicBuffers());
    ASSERT_NE(d.m_pVertexBuffer, nullptr);
    EXPECT_NE(d.m_pIndexBuffer, nullptr);
    float x = 0;
    // x is the first field of the vertex, so the copy of vertex 3 holds it at byte 96. The value
    // was set while no buffer existed.
    memcpy(&x, d.m_pSysVerts + 3 * 32, 4);
    EXPECT_EQ(x, 42);
    d.Release();
    EXPECT_EQ(dev().m_DynamicStreams.GetCount(), 0);
}

TEST_F(Stream, ReferenceModeKeepsTheCallersArrays)
{
    g_pY3DRenderOptions->m_bDynamicStream = 1;
    Y3DStream s;
    // The last argument selects reference mode: the stream allocates no copy of its own, and all
    // four lock and unlock calls are refused.
    ASSERT_TRUE(s.Init(&dev(), 2, 64, 6, 0, true, true));
    EXPECT_EQ(s.m_pSysVerts, nullptr);
    BYTE* p = nullptr;
    EXPECT_FALSE(s.LockVertexBuffer(0, 0, &p, 0));
    EXPECT_TRUE(EngineLogged("Y3DStream::LockVertexBuffer(), Dynamic Stream use LockVertexBuffer "
                             "with reference ptr is forbidden!"));
    EXPECT_FALSE(s.UnlockVertexBuffer());
    EXPECT_TRUE(EngineLogged("Y3DStream::UnlockVertexBuffer(), Dynamic Stream use "
                             "LockVertexBuffer with reference ptr is forbidden!"));
    EXPECT_FALSE(s.LockIndexBuffer(0, 0, &p, 0));
    EXPECT_TRUE(EngineLogged("Y3DStream::LockIndexBuffer(), Dyanmic Stream use LockIndexBuffer "
                             "with a reference ptr is forbidden!"));
    EXPECT_FALSE(s.UnlockIndexBuffer());
    EXPECT_TRUE(EngineLogged("Y3DStream::UnlockIndexBuffer(), Dyanmic Stream use "
                             "LockIndexBuffer with a reference ptr is forbidden!"));

    // A caller's array shorter than the capacity: the rebuild after a reset reads only what
    // was set from it (the sanitizer sees any read past it).
    std::vector<Y3DScreenVertex>* verts = new std::vector<Y3DScreenVertex>(4);
    std::vector<WORD>* idx = new std::vector<WORD>{0, 1, 2};
    ASSERT_TRUE(s.SetVerts(verts->data(), 4));
    ASSERT_TRUE(s.SetIndices(idx->data(), 3));
    EXPECT_EQ(s.m_pSysVerts, (BYTE*)verts->data());
    EXPECT_EQ(s.m_pSysIndices, idx->data());
    s.ReleaseDynamicBuffers();
    EXPECT_TRUE(s.RestoreDynamicBuffers());
    s.Release();
    // The caller's arrays are its own.
    EXPECT_EQ((*verts).size(), 4u);
    // Deleting the arrays after Release would be a double free if the stream had taken ownership
    // of them.
    delete verts;
    delete idx;
}

}  // namespace
