// A device that keeps textures and surfaces in plain memory, for testing the loader's use of
// the Direct3D calls without a GL context. Rows are padded so that a pitch mistake shows.
#pragma once
#include <cstring>
#include <vector>

#include "platform/d3d/D3D8.h"
#include "platform/d3dx/ImageFormat.h"

namespace fake {

// Extra bytes at the end of every row. Code that steps by the packed row size instead of the pitch
// goes wrong from the second row on, and writes past a row's texels hit the fill bytes.
constexpr UINT kPitchPadding = 12;

// One mip level or one stand-alone surface: its description, its bytes and its lock flag. Texture
// and Surface both delegate to it, so the lock rules and the memory layout exist once.
struct Level {
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_MANAGED;
    // The pitch is in bytes and includes the padding. Rows counts stored rows, which for
    // compressed formats means rows of 4 x 4 blocks.
    UINT pitch = 0, rows = 0;
    std::vector<BYTE> bytes;
    bool locked = false;

    void Make(UINT w, UINT h, D3DFORMAT f, D3DPOOL p)
    {
        width = w;
        height = h;
        format = f;
        pool = p;
        pitch = d3dximage::RowPitch((d3dximage::Format)f, w) + kPitchPadding;
        // Rounds up to whole blocks, so heights 1 to 4 take one block row and height 5 takes two.
        rows = d3dximage::IsCompressed((d3dximage::Format)f) ? (h + 3) / 4 : h;
        // The fill is not zero, so texels left unwritten and touched padding can both be told from
        // loaded data.
        bytes.assign((size_t)pitch * rows, 0xCD);
    }
    void Describe(D3DSURFACE_DESC* d, D3DRESOURCETYPE type) const
    {
        // Clearing first leaves the members not set below at zero. The size reported further down
        // counts the padding as well.
        memset(d, 0, sizeof *d);
        d->Format = format;
        d->Type = type;
        d->Pool = pool;
        d->Size = (UINT)bytes.size();
        d->Width = width;
        d->Height = height;
    }
    // Hands out a pointer straight into the bytes, with no copy, so writes take effect at once.
    // The pointer is good only while the vector is not reassigned. A refused lock changes neither
    // the output nor the flag.
    HRESULT Lock(D3DLOCKED_RECT* lr, const RECT* r)
    {
        // A level can be locked once at a time; a second lock fails until the first is undone.
        if (!lr || locked)
            return D3DERR_INVALIDCALL;
        size_t offset = 0;
        if (r) {
            if (r->left < 0 || r->top < 0 || r->right > (LONG)width || r->bottom > (LONG)height)
                return D3DERR_INVALIDCALL;
            // For the rectangle {1, 1, 5, 2} on an A1R5G5B5 surface 6 wide, the pitch is 6 * 2 +
            // 12 = 24 and the offset 24 + 2 = 26.
            offset = (size_t)r->top * pitch +
                (size_t)r->left * d3dximage::BytesPerTexel((d3dximage::Format)format);
        }
        lr->pBits = bytes.data() + offset;
        // The pitch is that of the full level even for a rectangle, so the caller steps from row
        // to row of the whole surface.
        lr->Pitch = (INT)pitch;
        locked = true;
        return D3D_OK;
    }
    // Texels as A8R8G8B8, row by row.
    std::vector<DWORD> Argb() const
    {
        // The result has no padding, so texel (x, y) is at y * width + x.
        std::vector<DWORD> out((size_t)width * height);
        auto f = (d3dximage::Format)format;
        if (d3dximage::IsCompressed(f)) {
            std::vector<BYTE> packed;
            // The decoder takes blocks without gaps, so each block row is copied without its
            // padding before the decoding.
            UINT row = d3dximage::RowPitch(f, width);
            for (UINT r = 0; r < rows; r++)
                packed.insert(packed.end(), bytes.begin() + (size_t)r * pitch,
                    bytes.begin() + (size_t)r * pitch + row);
            d3dximage::DecodeBlocks(packed.data(), width, height, f, out.data());
        } else {
            for (UINT y = 0; y < height; y++)
                d3dximage::ConvertToArgb(
                    bytes.data() + (size_t)y * pitch, width, f, out.data() + (size_t)y * width);
        }
        return out;
    }
};

// A surface is either a view of a texture's level or the owner of its own level. All methods go
// through m_level and need not know which of the two it is.
class Surface final : public IDirect3DSurface8 {
public:
    // Borrows the level without taking a reference on the texture, so such a surface must be
    // released while the texture still lives.
    explicit Surface(Level* level)
        : m_level(level)
    {
    }
    // Points m_level at the object's own member, so the object must stay where it is; a copy would
    // still refer to the original's level.
    Surface(UINT w, UINT h, D3DFORMAT f)
        : m_level(&m_own)
    {
        m_own.Make(w, h, f, D3DPOOL_SYSTEMMEM);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }
    HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
    HRESULT GetContainer(IDirect3DBaseTexture8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDesc(D3DSURFACE_DESC* d) override
    {
        m_level->Describe(d, D3DRTYPE_SURFACE);
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* lr, const RECT* r, DWORD) override
    {
        return m_level->Lock(lr, r);
    }
    HRESULT UnlockRect() override
    {
        // Unlocking what is not locked is an error, so a loader that unlocks twice gets a failure
        // code.
        if (!m_level->locked)
            return D3DERR_INVALIDCALL;
        m_level->locked = false;
        return D3D_OK;
    }
    // Gives tests direct access to the texels, without a lock and whatever the lock flag says.
    Level& level() { return *m_level; }

private:
    // Private, so the object can live only on the heap and end only through Release.
    ~Surface() override = default;
    // The creator holds the first reference, as is usual for COM objects.
    ULONG m_refs = 1;
    Level m_own;
    Level* m_level;
};

// A chain of levels, each with its own bytes and lock flag. The vector gets its final length in
// the constructor, which keeps the level addresses given to surfaces valid.
class Texture final : public IDirect3DTexture8 {
public:
    Texture(UINT w, UINT h, UINT levels, D3DFORMAT f, D3DPOOL pool)
        : m_levels(levels)
    {
        // Each side is halved with the remainder dropped and stops at 1, so 300 x 20 goes on as
        // 150 x 10, 75 x 5, 37 x 2, 18 x 1 and so forth.
        for (UINT i = 0; i < levels; i++) {
            m_levels[i].Make(w, h, f, pool);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }
    HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return (DWORD)m_levels.size(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* d) override
    {
        if (level >= m_levels.size() || !d)
            return D3DERR_INVALIDCALL;
        m_levels[level].Describe(d, D3DRTYPE_SURFACE);
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** s) override
    {
        // Each call makes a new object with one reference for the caller. Two surfaces of the same
        // level share its bytes and its lock flag, and so does a lock taken through the texture.
        if (level >= m_levels.size() || !s)
            return D3DERR_INVALIDCALL;
        *s = new Surface(&m_levels[level]);
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lr, const RECT* r, DWORD) override
    {
        if (level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        // Like Direct3D 8, a default-pool texture without dynamic usage cannot be locked.
        if (m_levels[level].pool == D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return m_levels[level].Lock(lr, r);
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= m_levels.size() || !m_levels[level].locked)
            return D3DERR_INVALIDCALL;
        m_levels[level].locked = false;
        return D3D_OK;
    }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
    // Lets tests read formats, sizes and raw bytes, and lets UpdateTexture write to a texture that
    // refuses LockRect.
    std::vector<Level>& levels() { return m_levels; }

private:
    ~Texture() override = default;
    ULONG m_refs = 1;
    std::vector<Level> m_levels;
};

// Implements just what loading an image needs: caps, creation of textures and image surfaces, and
// the update from one texture to another. Public members set its limits and count its calls.
class Device final : public IDirect3DDevice8 {
public:
    // Changes only the reported caps. CreateTexture itself accepts any size up to maxSize, so
    // rounding to powers of two is left to the loader.
    bool pow2Only = false;
    UINT maxSize = 4096;
    // Both counters grow only when the call succeeds, so a test can tell that nothing was created
    // or that exactly one update was made.
    int texturesCreated = 0;
    int updates = 0;

    // Tests keep the device on the stack, so references are not counted and Release deletes
    // nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override
    {
        // Everything but the texture members reads as zero, so the caller sees no other
        // capability.
        memset(caps, 0, sizeof *caps);
        caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP | (pow2Only ? D3DPTEXTURECAPS_POW2 : 0);
        caps->MaxTextureWidth = caps->MaxTextureHeight = maxSize;
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT f, D3DPOOL pool,
        IDirect3DTexture8** out) override
    {
        if (!out || w == 0 || h == 0 || w > maxSize || h > maxSize)
            return D3DERR_INVALIDCALL;
        // A format is accepted if the image code can decode it as blocks or convert it texel by
        // texel; otherwise Argb() could not read the level back.
        if (!d3dximage::IsCompressed((d3dximage::Format)f) &&
            !d3dximage::IsConvertible((d3dximage::Format)f))
            return D3DERR_INVALIDCALL;
        // Counts the levels down to 1 x 1 by halving both sides: 4 x 2 gives 3. A request for 0
        // levels, or for more than this, gets the full chain.
        UINT full = 1;
        for (UINT a = w, b = h; a > 1 || b > 1; a = a > 1 ? a / 2 : 1, b = b > 1 ? b / 2 : 1)
            full++;
        *out = new Texture(w, h, levels == 0 || levels > full ? full : levels, f, pool);
        texturesCreated++;
        return D3D_OK;
    }
    HRESULT CreateImageSurface(UINT w, UINT h, D3DFORMAT f, IDirect3DSurface8** out) override
    {
        if (!out ||
            !(d3dximage::IsCompressed((d3dximage::Format)f) ||
                d3dximage::IsConvertible((d3dximage::Format)f)))
            return D3DERR_INVALIDCALL;
        *out = new Surface(w, h, f);
        return D3D_OK;
    }
    // Copies whole levels, padding included. Only the number of levels is compared; size and
    // format of the two textures must agree already, because the destination keeps its own
    // description.
    HRESULT UpdateTexture(IDirect3DBaseTexture8* src, IDirect3DBaseTexture8* dst) override
    {
        // Both arguments must be textures made by this device, as the casts are not checked.
        auto* s = static_cast<Texture*>(src);
        auto* d = static_cast<Texture*>(dst);
        if (s->levels().size() != d->levels().size())
            return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < s->levels().size(); i++)
            d->levels()[i].bytes = s->levels()[i].bytes;
        updates++;
        return D3D_OK;
    }
    // From here on nothing is simulated. The calls return a failure code or do nothing, so a
    // loader that came to depend on one of them would not get a result from it.
    HRESULT TestCooperativeLevel() override { return E_NOTIMPL; }
    UINT GetAvailableTextureMem() override { return 0; }
    HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return E_NOTIMPL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return E_NOTIMPL; }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override
    {
        return E_NOTIMPL;
    }
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override { }
    void GetGammaRamp(D3DGAMMARAMP*) override { }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateRenderTarget(
        UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateDepthStencilSurface(
        UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8**) override
    {
        return E_NOTIMPL;
    }
    // With no copy between surfaces available, a loader has to write an image surface through its
    // lock.
    HRESULT CopyRects(
        IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*, const POINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetRenderTarget(IDirect3DSurface8*, IDirect3DSurface8*) override { return E_NOTIMPL; }
    HRESULT GetRenderTarget(IDirect3DSurface8**) override { return E_NOTIMPL; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return E_NOTIMPL; }
    // Drawing is not simulated either, so resampling and mip levels have to be computed on the
    // CPU.
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return E_NOTIMPL; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return E_NOTIMPL; }
    HRESULT SetMaterial(const D3DMATERIAL8*) override { return E_NOTIMPL; }
    HRESULT GetMaterial(D3DMATERIAL8*) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return E_NOTIMPL; }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return E_NOTIMPL; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT ValidateDevice(DWORD*) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT DrawIndexedPrimitiveUP(
        D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetVertexShader(DWORD) override { return E_NOTIMPL; }
    HRESULT GetVertexShader(DWORD*) override { return E_NOTIMPL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return E_NOTIMPL; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
    HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return E_NOTIMPL; }
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }
    // Assembling a shader only yields tokens in a buffer and takes no device, so shader creation
    // can stay a stub.
    HRESULT CreatePixelShader(const DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetPixelShader(DWORD) override { return E_NOTIMPL; }
    HRESULT GetPixelShader(DWORD*) override { return E_NOTIMPL; }
    HRESULT DeletePixelShader(DWORD) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstant(DWORD, const void*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstant(DWORD, void*, DWORD) override { return E_NOTIMPL; }
};

} // namespace fake
