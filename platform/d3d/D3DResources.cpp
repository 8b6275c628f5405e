// Textures, surfaces and buffers: Direct3D memory layouts kept in system memory (or read from
// GL for render targets), sent to GL when they change; CopyRects between them.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "platform/core/Debug.h"
#include "platform/d3d/D3DFormats.h"
#include "platform/d3d/D3DImpl.h"

namespace {

// GL read and write format of the colour render-target formats, in Direct3D's layout.
bool GpuTransfer(D3DFORMAT f, GLenum& format, GLenum& type)
{
    // The packed types make GL deliver whole 16 or 32-bit words in Direct3D's bit order, for
    // example 0xAARRGGBB, so locked pixels need no conversion. A format not listed here cannot be
    // locked on the GPU.
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        format = GL_BGRA;
        type = GL_UNSIGNED_INT_8_8_8_8_REV;
        return true;
    case D3DFMT_R5G6B5:
        format = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        format = GL_BGRA;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        return true;
    case D3DFMT_A4R4G4B4:
        format = GL_BGRA;
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        return true;
    default: return false;
    }
}

bool RectInside(const RECT& r, UINT w, UINT h)
{
    // The sign and order tests come first, so the casts to UINT only see positive values. An empty
    // rectangle is refused too.
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
           (UINT)r.right <= w && (UINT)r.bottom <= h;
}

} // namespace

// Maps a Direct3D format to GL's storage, transfer format and sampling swizzle. When direct is
// false, the texels must be decoded to 32-bit ARGB before upload. Returns false for a format
// without an entry, and the caller must then ignore the output.
bool D3DGLFormat(D3DFORMAT f, GLFormat& o)
{
    const GLint id[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    memcpy(o.swizzle, id, sizeof id);
    o.direct = true;
    switch (f) {
    case D3DFMT_A8R8G8B8:
        o = {GL_RGBA8,
             GL_BGRA,
             GL_UNSIGNED_INT_8_8_8_8_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
             true};
        break;
    // The X byte is uploaded as it is; the swizzle makes the shader read alpha as one. The other
    // formats without alpha do the same.
    case D3DFMT_X8R8G8B8:
        o = {GL_RGBA8,
             GL_BGRA,
             GL_UNSIGNED_INT_8_8_8_8_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
             true};
        break;
    case D3DFMT_R8G8B8:
        o = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true};
        break;
    case D3DFMT_R5G6B5:
        o = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true};
        break;
    case D3DFMT_X1R5G5B5:
        o = {GL_RGB5_A1,
             GL_BGRA,
             GL_UNSIGNED_SHORT_1_5_5_5_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
             true};
        break;
    case D3DFMT_A1R5G5B5:
        o = {GL_RGB5_A1,
             GL_BGRA,
             GL_UNSIGNED_SHORT_1_5_5_5_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
             true};
        break;
    case D3DFMT_A4R4G4B4:
        o = {GL_RGBA4,
             GL_BGRA,
             GL_UNSIGNED_SHORT_4_4_4_4_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
             true};
        break;
    case D3DFMT_X4R4G4B4:
        o = {GL_RGBA4,
             GL_BGRA,
             GL_UNSIGNED_SHORT_4_4_4_4_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
             true};
        break;
    case D3DFMT_R3G3B2:
        o = {
            GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true};
        break;
    // The single channel is stored as red and moved to alpha by the swizzle; the colour reads as
    // black.
    case D3DFMT_A8:
        o = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, true};
        break;
    case D3DFMT_L8:
        o = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, true};
        break;
    // In memory the luminance byte comes first and lands in red, and the alpha byte lands in
    // green.
    case D3DFMT_A8L8:
        o = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, true};
        break;
    // Signed bytes, read as -1 to 1: U arrives in red and V in green, while blue and alpha read as
    // one.
    case D3DFMT_V8U8:
        o = {GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, true};
        break;
    case D3DFMT_Q8W8V8U8:
        o = {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true};
        break;
    // These are expanded on the CPU: Upload decodes them to ARGB, so GL stores 32 bits per texel
    // whatever the Direct3D size is.
    case D3DFMT_A4L4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        o = {GL_RGBA8,
             GL_BGRA,
             GL_UNSIGNED_INT_8_8_8_8_REV,
             {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
             false};
        break;
    default: return false;
    }
    return true;
}

D3DTexture* D3DTextureFromInterface(IDirect3DBaseTexture8* t)
{
    return static_cast<D3DTexture*>(t);
}

D3DSurface* D3DSurfaceFromInterface(IDirect3DSurface8* s)
{
    return static_cast<D3DSurface*>(s);
}

// Surfaces.

D3DSurface::D3DSurface(D3DDevice* device, SurfaceKind kind, D3DFORMAT format, UINT width,
                       UINT height, DWORD usage, D3DPOOL pool, D3DTexture* container, UINT level)
    : m_device(device), m_kind(kind), m_format(format), m_width(width), m_height(height),
      m_usage(usage), m_pool(pool), m_container(container), m_level(level)
{
    // Only memory surfaces get a store here. For the other kinds m_mem stays empty, so MemAt must
    // not be used on them.
    if (kind == SurfaceKind::Memory) {
        m_pitch = D3DFormatPitch(format, width);
        m_mem.assign(D3DFormatSize(format, width, height), 0);
    }
    // A texture level is reached through its texture in m_liveTextures, so only standalone
    // surfaces are listed here.
    if (!container)
        m_device->m_liveSurfaces.insert(this);
}

D3DSurface::~D3DSurface()
{
    // Without a device there is no context to make current and no list to leave, so nothing else
    // is touched.
    if (!m_device)
        return;
    m_device->MakeCurrent();
    m_device->SurfaceDestroyed(this);
    // A level's GL name belongs to the texture, which deletes it after its levels are gone.
    if (m_container)
        return;
    m_device->m_liveSurfaces.erase(this);
    if (m_ownsGl) {
        if (m_glTexture)
            glDeleteTextures(1, &m_glTexture);
        if (m_glRenderbuffer)
            glDeleteRenderbuffers(1, &m_glRenderbuffer);
        // GL may hand a deleted name out again. A cached binding that still held it would then
        // match the new texture and the bind could be skipped, so it is set to a value no texture
        // has.
        for (GLuint& t : m_device->m_gl.textures)
            if (t == m_glTexture)
                t = ~0u;
    }
    // Implicit surfaces are left out of the device's resource count.
    if (!m_implicit)
        m_device->ResourceDestroyed(m_pool);
}

// A level has no count of its own: a reference to it is a reference to its texture, so holding one
// level keeps the whole texture alive.
ULONG D3DSurface::AddRef()
{
    if (m_container)
        return m_container->AddRef();
    return D3DRefCounted<IDirect3DSurface8>::AddRef();
}

ULONG D3DSurface::Release()
{
    // Giving back the last reference through a level destroys the texture and, with it, this
    // surface; it must not be used afterwards.
    if (m_container)
        return m_container->Release();
    return D3DRefCounted<IDirect3DSurface8>::Release();
}

void D3DSurface::OnFinalRelease()
{
    // An implicit surface stays allocated when its count reaches zero, so it can be handed out
    // again.
    if (!m_implicit)
        delete this;
}

HRESULT D3DSurface::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp || !m_device)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference and must release it.
    m_device->AddRef();
    *pp = m_device;
    return D3D_OK;
}

HRESULT D3DSurface::GetContainer(IDirect3DBaseTexture8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = m_container;
    // A standalone surface has no container: the caller gets null and an error, and no reference
    // is taken.
    if (!m_container)
        return D3DERR_INVALIDCALL;
    m_container->AddRef();
    return D3D_OK;
}

HRESULT D3DSurface::GetDesc(D3DSURFACE_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    d->Format = m_format;
    d->Type = D3DRTYPE_SURFACE;
    d->Usage = m_usage;
    d->Pool = m_pool;
    const D3DFormatInfo* fi = D3DGetFormatInfo(m_format);
    d->Size = fi ? D3DFormatSize(m_format, m_width, m_height) : 0;
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
    d->Width = m_width;
    d->Height = m_height;
    return D3D_OK;
}

BYTE* D3DSurface::MemAt(UINT x, UINT y)
{
    // For compressed formats the pitch covers one row of 4x4 blocks, and the result points at the
    // block holding the texel. Texel (9, 5) is in block column 2 of block row 1, at m_pitch + 2 *
    // blockBytes.
    if (D3DIsCompressed(m_format)) {
        const D3DFormatInfo* f = D3DGetFormatInfo(m_format);
        return m_mem.data() + (size_t)(y / 4) * m_pitch + (size_t)(x / 4) * f->blockBytes;
    }
    return m_mem.data() + (size_t)y * m_pitch +
           (size_t)x * D3DGetFormatInfo(m_format)->bytesPerPixel;
}

HRESULT D3DSurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // The outputs are cleared before the checks, so a failed lock leaves no stale pointer behind.
    out->pBits = nullptr;
    out->Pitch = 0;
    // One lock at a time: m_lockRect, m_lockFlags and m_lockBuffer describe a single lock.
    if (!m_device || m_locked || m_kind == SurfaceKind::Depth || !m_lockable)
        return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, (LONG)m_width, (LONG)m_height};
    if (!RectInside(r, m_width, m_height))
        return D3DERR_INVALIDCALL;
    // The returned pointer can only address a whole block, so the left and top edges must be
    // multiples of 4.
    if (D3DIsCompressed(m_format) && ((r.left & 3) || (r.top & 3)))
        return D3DERR_INVALIDCALL;
    // The caller writes straight into the surface memory, so the pitch is that of the full row
    // even for a small rectangle.
    if (m_kind == SurfaceKind::Memory) {
        out->pBits = MemAt((UINT)r.left, (UINT)r.top);
        out->Pitch = (INT)m_pitch;
    } else {
        GLenum fmt, type;
        if (!GpuTransfer(m_format, fmt, type))
            return D3DERR_INVALIDCALL;
        UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
        // A GPU surface is read into a buffer that holds just the rectangle. Its pitch follows the
        // rectangle's width, not the surface's.
        m_lockPitch = D3DFormatPitch(m_format, w);
        m_lockBuffer.assign((size_t)m_lockPitch * h, 0);
        // Failing here leaves m_locked false, so no UnlockRect is owed.
        if (!m_device->ReadColour(this, r, fmt, type, m_lockBuffer.data()))
            return D3DERR_INVALIDCALL;
        out->pBits = m_lockBuffer.data();
        out->Pitch = (INT)m_lockPitch;
    }
    m_locked = true;
    m_lockRect = r;
    m_lockFlags = flags;
    return D3D_OK;
}

HRESULT D3DSurface::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    if (!m_device)
        return D3D_OK;
    // Nothing is marked or sent back, so writes made under a read-only lock never reach GL through
    // this call.
    if (m_lockFlags & D3DLOCK_READONLY)
        return D3D_OK;
    // The data is already in place. The level is only marked, and the texture's next Upload sends
    // it, so several locks before a draw cost one upload.
    if (m_kind == SurfaceKind::Memory) {
        if (m_container)
            m_container->MarkDirty(m_level);
        return D3D_OK;
    }
    GLenum fmt, type;
    if (!GpuTransfer(m_format, fmt, type))
        return D3D_OK;
    m_device->MakeCurrent();
    m_device->BindTextureForUpdate(m_glTexture);
    // A render target has no memory copy to upload later, so the locked rectangle goes back to GL
    // at once, with the format pair it was read with.
    glTexSubImage2D(GL_TEXTURE_2D, (GLint)m_level, m_lockRect.left, m_lockRect.top,
                    m_lockRect.right - m_lockRect.left, m_lockRect.bottom - m_lockRect.top, fmt,
                    type, m_lockBuffer.data());
    m_device->CountUpload(m_lockBuffer.size());
    // Clearing alone would keep the capacity; the shrink asks for the memory back, which matters
    // after locking a full-screen target.
    m_lockBuffer.clear();
    m_lockBuffer.shrink_to_fit();
    return D3D_OK;
}

// Reads a rectangle as tightly packed ARGB. The rectangle must lie inside the surface, and out
// must hold width times height texels; neither is checked here.
bool D3DSurface::ReadArgb(const RECT& r, uint32_t* out)
{
    UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
    if (m_kind == SurfaceKind::Memory) {
        if (!D3DIsCompressed(m_format)) {
            D3DDecodeRect(m_format, MemAt((UINT)r.left, (UINT)r.top), m_pitch, w, h, out);
            return true;
        }
        // Decoding has to begin at a block corner, so the area is widened to the left and top and
        // the wanted part cut out. For left 5, top 6, right 9, bottom 8 it decodes 5x4 texels from
        // (4, 4), then copies 4 texels a row from column 1, starting at row 2.
        UINT x0 = (UINT)r.left & ~3u, y0 = (UINT)r.top & ~3u;
        UINT aw = (UINT)r.right - x0, ah = (UINT)r.bottom - y0;
        std::vector<uint32_t> tmp((size_t)aw * ah);
        D3DDecodeRect(m_format, MemAt(x0, y0), m_pitch, aw, ah, tmp.data());
        for (UINT y = 0; y < h; y++)
            memcpy(out + (size_t)y * w, tmp.data() + (size_t)(y + r.top - y0) * aw + (r.left - x0),
                   (size_t)w * 4);
        return true;
    }
    // A depth surface has no colour to read.
    if (m_kind != SurfaceKind::GpuColour || !m_device)
        return false;
    return m_device->ReadColour(this, r, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
}

// The counterpart of ReadArgb, taking tightly packed ARGB. A memory surface is encoded and its
// texture level marked; a GPU surface is updated at once.
bool D3DSurface::WriteArgb(const RECT& r, const uint32_t* in)
{
    UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
    if (m_kind == SurfaceKind::Memory) {
        // There is no encoder to compressed blocks, so such a destination is refused before
        // anything is written.
        if (D3DIsCompressed(m_format))
            return false;
        D3DEncodeRect(m_format, in, w, h, MemAt((UINT)r.left, (UINT)r.top), m_pitch);
        if (m_container)
            m_container->MarkDirty(m_level);
        return true;
    }
    if (m_kind != SurfaceKind::GpuColour || !m_device)
        return false;
    m_device->MakeCurrent();
    m_device->BindTextureForUpdate(m_glTexture);
    glTexSubImage2D(GL_TEXTURE_2D, (GLint)m_level, r.left, r.top, (GLsizei)w, (GLsizei)h, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, in);
    m_device->CountUpload((size_t)w * h * 4);
    return true;
}

// Reads pixels back from GL through a framebuffer holding the surface. glReadPixels has to wait
// for the drawing queued before it, so each call can stall the GPU.
bool D3DDevice::ReadColour(D3DSurface* s, const RECT& r, GLenum format, GLenum type, void* out)
{
    MakeCurrent();
    GLuint fbo = FramebufferFor(s, nullptr);
    if (!fbo)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, format, type, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The unused byte is given as 0xFF whatever GL holds there: 0x00123456 becomes 0xFF123456.
    // Only this 32-bit layout is patched.
    if (s->m_format == D3DFMT_X8R8G8B8 && format == GL_BGRA &&
        type == GL_UNSIGNED_INT_8_8_8_8_REV) {
        uint32_t* p = (uint32_t*)out;
        size_t n = (size_t)(r.right - r.left) * (size_t)(r.bottom - r.top);
        for (size_t i = 0; i < n; i++)
            p[i] |= 0xFF000000u;
    }
    return true;
}

// Textures.

D3DTexture::D3DTexture(D3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                       D3DFORMAT format, D3DPOOL pool)
    : m_device(device), m_width(width), m_height(height), m_usage(usage), m_format(format),
      m_pool(pool)
{
    // Counts levels until both sides have shifted to zero. 256x64 gives 9, since 256 >> 8 is still
    // 1.
    UINT maxLevels = 1;
    while ((width >> maxLevels) || (height >> maxLevels))
        maxLevels++;
    // Zero asks for the full chain, and a larger request is cut to it.
    if (levels == 0 || levels > maxLevels)
        levels = maxLevels;
    m_gpu = (usage & D3DUSAGE_RENDERTARGET) != 0;
    for (UINT l = 0; l < levels; l++) {
        // The shorter side stays at 1 once it runs out: level 7 of 256x64 is 2x1.
        UINT w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
        // The texture owns its levels through raw pointers and deletes them in its destructor.
        D3DSurface* s = new D3DSurface(device, m_gpu ? SurfaceKind::GpuColour : SurfaceKind::Memory,
                                       format, w, h, usage, pool, this, l);
        m_levels.push_back(s);
    }
    // All levels start dirty, so the first Upload sends the zeroed memory or whatever was written
    // by then. A render target has no memory copy, so its m_anyDirty stays false.
    m_dirty.assign(levels, true);
    m_anyDirty = !m_gpu;
    device->m_liveTextures.insert(this);
    // Counted here rather than in Create, so the destructor's matching call balances even when
    // Create fails.
    device->ResourceCreated(pool);
}

bool D3DTexture::Create()
{
    m_device->MakeCurrent();
    if (m_gpu) {
        m_gl = D3DCreateColourTexture(m_format, m_width, m_height, (UINT)m_levels.size());
        // The texture was made outside BindTextureForUpdate, so the cached binding of unit 0 is no
        // longer known and the textures must be bound again.
        m_device->m_gl.textures[0] = ~0u;
        m_device->m_dirty |= D3DDevice::DirtyTextures;
    } else {
        GLFormat gf;
        if (!D3DGLFormat(m_format, gf))
            return false;
        glGenTextures(1, &m_gl);
        m_device->BindTextureForUpdate(m_gl);
        // Only the storage is allocated here. The texels follow in Upload.
        for (size_t l = 0; l < m_levels.size(); l++)
            glTexImage2D(GL_TEXTURE_2D, (GLint)l, (GLint)gf.internalFormat,
                         (GLsizei)m_levels[l]->m_width, (GLsizei)m_levels[l]->m_height, 0,
                         gf.format, gf.type, nullptr);
        // GL's default maximum level is 1000. With a shorter chain the texture would count as
        // incomplete under mipmap filtering and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)m_levels.size() - 1);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
    }
    // The levels use the same GL name with their own level number, for locks, writes and
    // framebuffers.
    for (D3DSurface* s : m_levels)
        s->m_glTexture = m_gl;
    return m_gl != 0;
}

D3DTexture::~D3DTexture()
{
    if (m_device) {
        m_device->MakeCurrent();
        // The device drops its uses of the texture first, while the levels and the GL name still
        // exist.
        m_device->TextureDestroyed(this);
    }
    // Each level's destructor tells the device about itself and stops there because it has a
    // container, so the GL texture is deleted once, below.
    for (D3DSurface* s : m_levels)
        delete s;
    if (m_device) {
        if (m_gl)
            glDeleteTextures(1, &m_gl);
        m_device->m_liveTextures.erase(this);
        m_device->ResourceDestroyed(m_pool);
    }
}

HRESULT D3DTexture::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp || !m_device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *pp = m_device;
    return D3D_OK;
}

DWORD D3DTexture::SetPriority(DWORD p)
{
    DWORD old = m_priority;
    m_priority = p;
    return old;
}

DWORD D3DTexture::SetLOD(DWORD lod)
{
    DWORD old = m_lod;
    // Only managed textures take a LOD, and it is cut to the last level: with 5 levels a request
    // for 9 becomes 4. The old value is returned either way.
    if (m_pool == D3DPOOL_MANAGED)
        m_lod = std::min<DWORD>(lod, (DWORD)m_levels.size() - 1);
    return old;
}

HRESULT D3DTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    HRESULT hr = m_levels[level]->GetDesc(d);
    if (SUCCEEDED(hr))
        d->Type = D3DRTYPE_SURFACE;
    return hr;
}

HRESULT D3DTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** pp)
{
    if (!pp || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    // The count belongs to the texture, so this is the reference the caller later gives back by
    // releasing the level.
    AddRef();
    *pp = m_levels[level];
    return D3D_OK;
}

HRESULT D3DTexture::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (level >= m_levels.size()) {
        // The level's own LockRect never runs for a bad index, so the outputs are cleared here.
        if (out) {
            out->pBits = nullptr;
            out->Pitch = 0;
        }
        return D3DERR_INVALIDCALL;
    }
    return m_levels[level]->LockRect(out, rect, flags);
}

HRESULT D3DTexture::UnlockRect(UINT level)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[level]->UnlockRect();
}

HRESULT D3DTexture::AddDirtyRect(const RECT*)
{
    // The rectangle is ignored: the whole top level is sent again, and the other levels are left
    // alone.
    MarkDirty(0);
    return D3D_OK;
}

void D3DTexture::MarkDirty(UINT level)
{
    // A render target's pixels live only in GL, so there is nothing to upload for it.
    if (m_gpu || level >= m_dirty.size())
        return;
    m_dirty[level] = true;
    m_anyDirty = true;
    // The texels may have changed, so the cached answer of AlphaOne is dropped with them.
    m_alphaOne = -1;
    if (m_device)
        m_device->m_dirty |= D3DDevice::DirtyTextures;
}

void D3DTexture::Upload()
{
    // Cheap when nothing changed.
    if (!m_anyDirty || !m_device || !m_gl)
        return;
    GLFormat gf;
    if (!D3DGLFormat(m_format, gf))
        return;
    m_device->MakeCurrent();
    m_device->BindTextureForUpdate(m_gl);
    std::vector<uint32_t> tmp;
    for (size_t l = 0; l < m_levels.size(); l++) {
        if (!m_dirty[l])
            continue;
        D3DSurface* s = m_levels[l];
        if (gf.direct) {
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)l, 0, 0, (GLsizei)s->m_width,
                            (GLsizei)s->m_height, gf.format, gf.type, s->m_mem.data());
        } else {
            // The decode buffer is shared by the levels of this upload.
            tmp.resize((size_t)s->m_width * s->m_height);
            D3DDecodeRect(m_format, s->m_mem.data(), s->m_pitch, s->m_width, s->m_height,
                          tmp.data());
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)l, 0, 0, (GLsizei)s->m_width,
                            (GLsizei)s->m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, tmp.data());
        }
        // Counts the Direct3D size, not the expanded one: a 64x64 DXT1 level counts 2048 bytes
        // although 16384 are passed to GL.
        m_device->CountUpload(s->m_mem.size());
        m_dirty[l] = false;
    }
    m_anyDirty = false;
}

// Formats whose alpha GL samples as D3DDecodeTexel gives it; the signed and luminance formats
// are not among them (a signed alpha of 0xFF samples as about 0).
static bool AlphaSampledAsDecoded(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

bool D3DTexture::AlphaOne()
{
    // m_alphaOne is -1 while unknown, then 0 or 1. The scan decodes every level, so it runs once
    // and is repeated only after MarkDirty.
    if (m_alphaOne < 0) {
        // A render target answers no without a look, because its contents are not in system
        // memory.
        bool one = !m_gpu && AlphaSampledAsDecoded(m_format);
        std::vector<uint32_t> texels;
        for (size_t l = 0; one && l < m_levels.size(); l++) {
            D3DSurface* s = m_levels[l];
            texels.resize((size_t)s->m_width * s->m_height);
            D3DDecodeRect(m_format, s->m_mem.data(), s->m_pitch, s->m_width, s->m_height,
                          texels.data());
            // One texel below full alpha in one level settles it, and the level loop stops as
            // well.
            for (uint32_t t : texels)
                if ((t >> 24) != 0xFF) {
                    one = false;
                    break;
                }
        }
        m_alphaOne = one ? 1 : 0;
    }
    return m_alphaOne == 1;
}

// Buffers.

namespace {
// Static buffers up to kSlabStore bytes share slabs of kSlabSize bytes.
const size_t kSlabSize = 1u << 20, kSlabStore = 1u << 16;
} // namespace

bool D3DDevice::PlaceInSlab(D3DBuffer* b, UINT align)
{
    // A dynamic buffer needs a GL buffer of its own: a discarding lock replaces the whole store,
    // which would wipe its neighbours in a slab.
    if (b->m_length > kSlabStore || (b->m_usage & D3DUSAGE_DYNAMIC))
        return false;
    // For a vertex buffer the alignment is the vertex stride, which need not be a power of two;
    // hence the division below instead of a bit mask.
    align = align ? align : 4;
    auto place = [&](D3DBufferSlab& s) {
        size_t at = 0;
        auto hole = s.holes.begin();
        for (; hole != s.holes.end(); ++hole) {
            // First fit over the holes, which map start to length. For a hole of 200 bytes at 100,
            // alignment 24 and 96 bytes wanted, the place is 120, ending at 216, inside the hole's
            // end at 300.
            at = (hole->first + align - 1) / align * align;
            if (at + b->m_length <= hole->first + hole->second)
                break;
        }
        if (hole != s.holes.end()) {
            // The bounds are copied before the erase makes the iterator invalid. What is left on
            // either side goes back as holes: in the example 20 bytes at 100 and 84 at 216.
            size_t start = hole->first, end = hole->first + hole->second;
            s.holes.erase(hole);
            if (at > start)
                s.holes[start] = at - start;
            if (end > at + b->m_length)
                s.holes[at + b->m_length] = end - (at + b->m_length);
        } else {
            // With no hole that fits, the buffer goes at the aligned top. A full slab is left
            // unchanged, so the caller can try the next one.
            at = (s.top + align - 1) / align * align;
            if (at + b->m_length > s.size)
                return false;
            s.top = at + b->m_length;
        }
        s.live++;
        // The pointer stays good when m_slabs grows, because the vector holds unique_ptrs and the
        // slabs themselves do not move.
        b->m_slab = &s;
        b->m_offset = at;
        // The GL name is shared with the other buffers of the slab; a single buffer must never
        // delete it.
        b->m_gl = s.gl;
        BindCopyBuffer(s.gl);
        glBufferSubData(GL_COPY_WRITE_BUFFER, (GLintptr)at, b->m_length, b->m_mem.data());
        return true;
    };
    for (auto& s : m_slabs)
        if (place(*s))
            return true;
    auto s = std::make_unique<D3DBufferSlab>();
    glGenBuffers(1, &s->gl);
    if (!s->gl)
        return false;
    s->size = kSlabSize;
    BindCopyBuffer(s->gl);
    glBufferData(GL_COPY_WRITE_BUFFER, (GLsizeiptr)s->size, nullptr, GL_STATIC_DRAW);
    m_slabs.push_back(std::move(s));
    // Cannot fail for lack of room: a buffer here has at most 65536 bytes and the empty slab has
    // 1048576.
    return place(*m_slabs.back());
}

void D3DDevice::LeaveSlab(D3DBuffer* b)
{
    D3DBufferSlab* slab = b->m_slab;
    // Cleared before anything else, so the buffer no longer refers to a slab that may be deleted
    // below.
    b->m_slab = nullptr;
    if (!slab)
        return;
    if (--slab->live > 0) {
        // The range becomes a hole, joined with the holes beside it; one that reaches the top
        // lowers the top instead.
        size_t start = b->m_offset, end = b->m_offset + b->m_length;
        // The first hole at or after the range; the one before it is the only other possible
        // neighbour. Freeing 300 to 400 between holes 200 to 300 and 400 to 450 leaves one hole
        // from 200 to 450.
        auto next = slab->holes.lower_bound(start);
        if (next != slab->holes.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == start) {
                start = prev->first;
                slab->holes.erase(prev);
            }
        }
        // Erasing the previous hole left this iterator valid, as a map's erase only affects the
        // element removed.
        if (next != slab->holes.end() && next->first == end) {
            end += next->second;
            slab->holes.erase(next);
        }
        if (end == slab->top)
            slab->top = start;
        else
            slab->holes[start] = end - start;
        return;
    }
    // The last buffer has left, so the slab goes as a whole and its holes need no care. The device
    // forgets the GL name before it is deleted.
    BufferDestroyed(slab->gl);
    glDeleteBuffers(1, &slab->gl);
    for (size_t i = 0; i < m_slabs.size(); i++)
        if (m_slabs[i].get() == slab) {
            // This destroys the slab object, so the slab pointer must not be used after it.
            m_slabs.erase(m_slabs.begin() + (ptrdiff_t)i);
            break;
        }
}

// Fills in the buffer and gives it GL storage, in a shared slab if it qualifies and otherwise on
// its own. m_device must be set before the call.
bool D3DBuffer::Init(UINT length, DWORD usage, D3DPOOL pool, UINT align)
{
    m_length = length;
    m_usage = usage;
    m_pool = pool;
    m_mem.assign(length, 0);
    m_device->MakeCurrent();
    // Registered before any GL work, so that Destroy undoes the same steps when Init fails.
    m_device->m_liveBuffers.insert(this);
    m_device->ResourceCreated(pool);
    if (m_device->PlaceInSlab(this, align))
        return true;
    glGenBuffers(1, &m_gl);
    m_device->BindCopyBuffer(m_gl);
    glBufferData(GL_COPY_WRITE_BUFFER, length, m_mem.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return m_gl != 0;
}

void D3DBuffer::Destroy()
{
    // The device pointer is cleared at the end, so a second call does nothing.
    if (!m_device)
        return;
    m_device->MakeCurrent();
    // In a slab only the range is given back; the GL buffer goes with the slab's last user.
    if (m_slab) {
        m_device->LeaveSlab(this);
    } else {
        m_device->BufferDestroyed(m_gl);
        if (m_gl)
            glDeleteBuffers(1, &m_gl);
    }
    m_gl = 0;
    m_device->m_liveBuffers.erase(this);
    m_device->ResourceDestroyed(m_pool);
    m_device = nullptr;
}

HRESULT D3DBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Size 0 means up to the end. An offset beyond the end gives 0 here and is refused by the next
    // test.
    if (size == 0)
        size = offset <= m_length ? m_length - offset : 0;
    // Written as a subtraction because offset + size can wrap. With length 100, offset 60 and size
    // 0xFFFFFFF0 the sum would be 44 and pass, while size > 40 refuses it.
    if (offset > m_length || size > m_length - offset ||
        (m_device && m_device->m_failBufferLocks))
        return D3DERR_INVALIDCALL;
    *data = m_mem.data() + offset;
    // Locks may nest; the upload waits for the last Unlock.
    m_locks++;
    if (!(flags & D3DLOCK_READONLY)) {
        // An empty range has its end at or below its start. Further locks widen it to one span: 0
        // to 16 and 64 to 80 become 0 to 80, and the bytes between are sent too.
        if (m_dirtyHi <= m_dirtyLo) {
            m_dirtyLo = offset;
            m_dirtyHi = offset + size;
        } else {
            m_dirtyLo = std::min(m_dirtyLo, offset);
            m_dirtyHi = std::max(m_dirtyHi, offset + size);
        }
        if (flags & D3DLOCK_DISCARD)
            m_discard = true;
    }
    return D3D_OK;
}

HRESULT D3DBuffer::Unlock()
{
    if (m_locks <= 0)
        return D3DERR_INVALIDCALL;
    // Only the last Unlock goes on, and only if some lock was writable; read-only locks leave the
    // range empty.
    if (--m_locks > 0 || m_dirtyHi <= m_dirtyLo)
        return D3D_OK;
    m_version++;
    if (m_device && m_gl) {
        m_device->MakeCurrent();
        m_device->BindCopyBuffer(m_gl);
        if (m_discard && !m_slab) {
            // A new store for GL, so that draws still queued keep the old one.
            glBufferData(GL_COPY_WRITE_BUFFER, m_length, m_mem.data(), GL_DYNAMIC_DRAW);
            m_device->CountUpload(m_length);
        } else {
            // m_dirtyLo counts from the buffer's start, so the slab offset is added for GL but not
            // for the memory copy.
            glBufferSubData(GL_COPY_WRITE_BUFFER, (GLintptr)(m_offset + m_dirtyLo),
                            m_dirtyHi - m_dirtyLo, m_mem.data() + m_dirtyLo);
            m_device->CountUpload(m_dirtyHi - m_dirtyLo);
        }
    }
    m_dirtyLo = m_dirtyHi = 0;
    m_discard = false;
    return D3D_OK;
}

D3DVertexBuffer::D3DVertexBuffer(D3DDevice* device)
{
    m_buf.m_device = device;
}

D3DVertexBuffer::~D3DVertexBuffer()
{
    m_buf.Destroy();
}

HRESULT D3DVertexBuffer::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp || !m_buf.m_device)
        return D3DERR_INVALIDCALL;
    m_buf.m_device->AddRef();
    *pp = m_buf.m_device;
    return D3D_OK;
}

HRESULT D3DVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    d->Format = D3DFMT_VERTEXDATA;
    d->Type = D3DRTYPE_VERTEXBUFFER;
    d->Usage = m_buf.m_usage;
    d->Pool = m_buf.m_pool;
    d->Size = m_buf.m_length;
    d->FVF = m_fvf;
    return D3D_OK;
}

D3DIndexBuffer::D3DIndexBuffer(D3DDevice* device)
{
    m_buf.m_device = device;
}

D3DIndexBuffer::~D3DIndexBuffer()
{
    m_buf.Destroy();
}

HRESULT D3DIndexBuffer::GetDevice(IDirect3DDevice8** pp)
{
    if (!pp || !m_buf.m_device)
        return D3DERR_INVALIDCALL;
    m_buf.m_device->AddRef();
    *pp = m_buf.m_device;
    return D3D_OK;
}

HRESULT D3DIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d)
{
    if (!d)
        return D3DERR_INVALIDCALL;
    d->Format = m_format;
    d->Type = D3DRTYPE_INDEXBUFFER;
    d->Usage = m_buf.m_usage;
    d->Pool = m_buf.m_pool;
    d->Size = m_buf.m_length;
    return D3D_OK;
}

// Creation.

HRESULT D3DDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** pp)
{
    if (m_trace)
        Trace("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage,
              (unsigned)format, (unsigned)pool);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (!width || !height || width > m_caps.MaxTextureWidth || height > m_caps.MaxTextureHeight ||
        !D3DIsTextureFormat(format) || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Depth surfaces come only from CreateDepthStencilSurface.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_RENDERTARGET) {
        const D3DFormatInfo* fi = D3DGetFormatInfo(format);
        // A render target exists only in GL, so it must be in the default pool and have a colour
        // format that can be drawn to.
        if (pool != D3DPOOL_DEFAULT || !fi || !fi->renderTarget)
            return D3DERR_INVALIDCALL;
    }
    // Block-compressed textures hold whole blocks at the top level.
    if (D3DIsCompressed(format) && ((width & 3) || (height & 3)))
        return D3DERR_INVALIDCALL;
    D3DTexture* t = new D3DTexture(this, width, height, levels, usage, format, pool);
    if (!t->Create()) {
        // Releasing the new texture runs its destructor, which takes back the registration made in
        // the constructor.
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pp = t;
    return D3D_OK;
}

HRESULT D3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer8** pp)
{
    if (m_trace)
        Trace("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, (unsigned)pool);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    // With an FVF the buffer must hold at least one vertex. FVF 0 gives no stride to check
    // against.
    if (!length || pool > D3DPOOL_SYSTEMMEM || (fvf && length < D3DFvfStride(fvf)))
        return D3DERR_INVALIDCALL;
    if (m_failBuffers)
        return D3DERR_OUTOFVIDEOMEMORY;
    D3DVertexBuffer* b = new D3DVertexBuffer(this);
    b->m_fvf = fvf;
    // Aligning to the stride puts the buffer a whole number of vertices into its slab; without an
    // FVF 4 bytes are used.
    if (!b->m_buf.Init(length, usage, pool, fvf ? D3DFvfStride(fvf) : 4)) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pp = b;
    return D3D_OK;
}

HRESULT D3DDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer8** pp)
{
    if (m_trace)
        Trace("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, (unsigned)format,
              (unsigned)pool);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (!length || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (m_failBuffers)
        return D3DERR_OUTOFVIDEOMEMORY;
    D3DIndexBuffer* b = new D3DIndexBuffer(this);
    b->m_format = format;
    // An alignment of 4 suits both 16 and 32-bit indices.
    if (!b->m_buf.Init(length, usage, pool, 4)) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pp = b;
    return D3D_OK;
}

HRESULT D3DDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                      IDirect3DSurface8** pp)
{
    if (m_trace)
        Trace("CreateRenderTarget(%u, %u, %u, %u, %d)", width, height, (unsigned)format,
              (unsigned)multiSample, lockable);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    const D3DFormatInfo* fi = D3DGetFormatInfo(format);
    if (!width || !height || !fi || !fi->renderTarget || multiSample != D3DMULTISAMPLE_NONE ||
        width > m_caps.MaxTextureWidth || height > m_caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DSurface* s = new D3DSurface(this, SurfaceKind::GpuColour, format, width, height,
                                   D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, nullptr, 0);
    // The surface constructor does not count itself, so each creator of a standalone surface does;
    // the destructor takes it back.
    ResourceCreated(D3DPOOL_DEFAULT);
    s->m_glTexture = D3DCreateColourTexture(format, width, height, 1);
    // With this flag the surface's destructor deletes the GL texture; without it the texture would
    // leak.
    s->m_ownsGl = true;
    s->m_lockable = lockable != FALSE;
    // Creating the texture bypassed the binding cache, as in D3DTexture::Create.
    m_gl.textures[0] = ~0u;
    m_dirty |= DirtyTextures;
    *pp = s;
    return D3D_OK;
}

HRESULT D3DDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample,
                                             IDirect3DSurface8** pp)
{
    if (m_trace)
        Trace("CreateDepthStencilSurface(%u, %u, %u, %u)", width, height, (unsigned)format,
              (unsigned)multiSample);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (!width || !height || !D3DIsDepthFormat(format) || multiSample != D3DMULTISAMPLE_NONE ||
        width > m_caps.MaxTextureWidth || height > m_caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DSurface* s = new D3DSurface(this, SurfaceKind::Depth, format, width, height,
                                   D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, nullptr, 0);
    ResourceCreated(D3DPOOL_DEFAULT);
    s->m_glRenderbuffer = D3DCreateDepthBuffer(format, width, height);
    s->m_ownsGl = true;
    // Also refused by kind in LockRect.
    s->m_lockable = false;
    *pp = s;
    return D3D_OK;
}

HRESULT D3DDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                      IDirect3DSurface8** pp)
{
    if (m_trace)
        Trace("CreateImageSurface(%u, %u, %u)", width, height, (unsigned)format);
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    const D3DFormatInfo* fi = D3DGetFormatInfo(format);
    // The surface never reaches GL, so a fixed limit applies instead of the device's texture size.
    if (!width || !height || !fi || fi->depth || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    D3DSurface* s = new D3DSurface(this, SurfaceKind::Memory, format, width, height, 0,
                                   D3DPOOL_SYSTEMMEM, nullptr, 0);
    ResourceCreated(D3DPOOL_SYSTEMMEM);
    *pp = s;
    return D3D_OK;
}

HRESULT D3DDevice::CopyRects(IDirect3DSurface8* srcI, const RECT* rects, UINT count,
                             IDirect3DSurface8* dstI, const POINT* points)
{
    if (m_trace)
        Trace("CopyRects(%p, %p, %u, %p, %p)", (void*)srcI, (const void*)rects, count, (void*)dstI,
              (const void*)points);
    D3DSurface* src = D3DSurfaceFromInterface(srcI);
    D3DSurface* dst = D3DSurfaceFromInterface(dstI);
    // Copies within one surface are refused, so source and destination memory cannot overlap in
    // the memcpy below.
    if (!src || !dst || src == dst || src->m_device != this || dst->m_device != this ||
        src->m_kind == SurfaceKind::Depth || dst->m_kind == SurfaceKind::Depth || src->m_locked ||
        dst->m_locked)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, (LONG)src->m_width, (LONG)src->m_height};
    // No rectangles means the whole source, at its own position unless a point is given.
    if (!rects || !count) {
        rects = &whole;
        count = 1;
    }
    // Every rectangle is checked before anything is copied.
    for (UINT i = 0; i < count; i++) {
        const RECT& r = rects[i];
        if (!RectInside(r, src->m_width, src->m_height))
            return D3DERR_INVALIDCALL;
        LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
        // The destination has the source rectangle's size, as there is no scaling: a 32x16 source
        // placed at (8, 4) covers (8, 4) to (40, 20).
        RECT d{dx, dy, dx + (r.right - r.left), dy + (r.bottom - r.top)};
        if (!RectInside(d, dst->m_width, dst->m_height))
            return D3DERR_INVALIDCALL;
        if (D3DIsCompressed(dst->m_format)) {
            // A right or bottom edge may end inside a block only at the surface's own edge, so a
            // 2x2 mip level can be copied whole although it is smaller than a block.
            auto edgeOk = [](LONG v, UINT size) { return (v & 3) == 0 || (UINT)v == size; };
            if (src->m_format != dst->m_format || src->m_kind != SurfaceKind::Memory ||
                (r.left & 3) || (r.top & 3) || (d.left & 3) || (d.top & 3) ||
                !edgeOk(r.right, src->m_width) || !edgeOk(r.bottom, src->m_height) ||
                !edgeOk(d.right, dst->m_width) || !edgeOk(d.bottom, dst->m_height))
                return D3DERR_INVALIDCALL;
        }
    }
    MakeCurrent();
    for (UINT i = 0; i < count; i++) {
        const RECT& r = rects[i];
        LONG w = r.right - r.left, h = r.bottom - r.top;
        LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
        RECT d{dx, dy, dx + w, dy + h};
        if (src->m_kind == SurfaceKind::GpuColour && dst->m_kind == SurfaceKind::GpuColour) {
            // Between two GPU surfaces the pixels stay in GL, which also converts between
            // differing formats.
            GLuint rf = FramebufferFor(src, nullptr), df = FramebufferFor(dst, nullptr);
            if (!rf || !df)
                return D3DERR_INVALIDCALL;
            // The scissor test clips glBlitFramebuffer. The cached state is changed with it, so
            // the next draw that needs the scissor turns it on again.
            if (m_gl.scissorTest != 0) {
                glDisable(GL_SCISSOR_TEST);
                m_gl.scissorTest = 0;
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, rf);
            BindDrawFramebuffer(df);
            glBlitFramebuffer(r.left, r.top, r.right, r.bottom, d.left, d.top, d.right, d.bottom,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // Puts the device's own target back, as the blit left the destination bound for
            // drawing.
            BindDrawFramebuffer(FramebufferFor(m_renderTarget, m_depthStencil));
            continue;
        }
        // Equal formats are copied as raw rows, so the values stay exact and compressed blocks
        // need no decoding.
        if (src->m_kind == SurfaceKind::Memory && dst->m_kind == SurfaceKind::Memory &&
            src->m_format == dst->m_format) {
            const D3DFormatInfo* fi = D3DGetFormatInfo(src->m_format);
            // Compressed data moves in rows of blocks, rounded up: a 6x6 rectangle is 2 rows of 2
            // blocks.
            UINT rows = D3DIsCompressed(src->m_format) ? (UINT)(h + 3) / 4 : (UINT)h;
            size_t bytes = fi->blockBytes ? (size_t)((w + 3) / 4) * fi->blockBytes
                                          : (size_t)w * fi->bytesPerPixel;
            for (UINT y = 0; y < rows; y++) {
                // MemAt takes texel coordinates, so a block row advances them by 4.
                UINT sy = (UINT)r.top + (fi->blockBytes ? y * 4 : y),
                     dy2 = (UINT)d.top + (fi->blockBytes ? y * 4 : y);
                memcpy(dst->MemAt((UINT)d.left, dy2), src->MemAt((UINT)r.left, sy), bytes);
            }
            if (dst->m_container)
                dst->m_container->MarkDirty(dst->m_level);
            continue;
        }
        // The remaining pairs go through ARGB: memory to GPU, GPU to memory, and memory surfaces
        // of different formats. A failure here leaves the rectangles before it copied.
        std::vector<uint32_t> px((size_t)w * h);
        if (!src->ReadArgb(r, px.data()) || !dst->WriteArgb(d, px.data()))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT D3DDevice::UpdateTexture(IDirect3DBaseTexture8* srcI, IDirect3DBaseTexture8* dstI)
{
    D3DTexture* src = D3DTextureFromInterface(srcI);
    D3DTexture* dst = D3DTextureFromInterface(dstI);
    // Equal top sizes make the levels match in size, so each can be copied whole. The source may
    // have more levels than the destination; the extra ones are not used.
    if (!src || !dst || src->m_pool != D3DPOOL_SYSTEMMEM || dst->m_pool != D3DPOOL_DEFAULT ||
        src->m_format != dst->m_format || src->m_levels.size() < dst->m_levels.size() ||
        src->m_width != dst->m_width || src->m_height != dst->m_height)
        return D3DERR_INVALIDCALL;
    for (size_t l = 0; l < dst->m_levels.size(); l++) {
        // Every level is copied, changed or not, and CopyRects marks the destination for upload. A
        // failure stops the loop with the earlier levels already replaced.
        HRESULT hr = CopyRects(src->m_levels[l], nullptr, 0, dst->m_levels[l], nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}
