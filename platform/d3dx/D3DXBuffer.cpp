/*
 * Reference-counted byte blocks that carry shader code and error text to the caller, who frees one
 * through Release.
 */
#include <atomic>
#include <new>
#include <vector>

#include "platform/d3dx/D3DX8.h"

namespace {

class D3DXBuffer final : public ID3DXBuffer {
public:
    explicit D3DXBuffer(DWORD size)
        : m_bytes(size)
    {
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs is gone once the object deletes itself.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return (DWORD)m_bytes.size(); }

private:
    ~D3DXBuffer() override = default;
    // Starts at 1, the reference that D3DXCreateBuffer hands out.
    std::atomic<ULONG> m_refs{1};
    std::vector<BYTE> m_bytes;
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* ppBuffer)
{
    if (!ppBuffer)
        return D3DERR_INVALIDCALL;
    *ppBuffer = new (std::nothrow) D3DXBuffer(numBytes);
    return *ppBuffer ? D3D_OK : E_OUTOFMEMORY;
}
