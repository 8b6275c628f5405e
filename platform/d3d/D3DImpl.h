// The layer's own classes behind the Direct3D-shaped interfaces (internal to platform/d3d).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d/D3D8.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/d3d/GLHeaders.h"

struct SDL_Window;
class D3DDevice;
class D3DTexture;

// Reference counting shared by every object.
template <class Base>
class D3DRefCounted : public Base {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            OnFinalRelease();
        return n;
    }
    ULONG RefCount() const { return m_refs; }

protected:
    virtual void OnFinalRelease() { delete this; }

public:
    std::atomic<ULONG> m_refs{1};
};

class D3D8Object final : public D3DRefCounted<IDirect3D8> {
public:
    D3D8Object();
    ~D3D8Object() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE rType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* pCaps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND hFocusWindow,
                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;
};

// The caps of every device of the layer.
void D3DFillCaps(D3DCAPS8* caps, D3DDEVTYPE type);
bool D3DIsBackBufferFormat(D3DFORMAT f);
bool D3DIsTextureFormat(D3DFORMAT f);
bool D3DIsDepthFormat(D3DFORMAT f);

// Where a surface's texels live.
enum class SurfaceKind {
    Memory,    // system memory (image surfaces, levels of ordinary textures)
    GpuColour, // a level of a GL texture (back buffer, render targets, render-target textures)
    Depth,     // a GL renderbuffer
};

class D3DSurface final : public D3DRefCounted<IDirect3DSurface8> {
public:
    D3DSurface(D3DDevice* device, SurfaceKind kind, D3DFORMAT format, UINT width, UINT height,
               DWORD usage, D3DPOOL pool, D3DTexture* container, UINT level);
    ~D3DSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    void OnFinalRelease() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    HRESULT GetContainer(IDirect3DBaseTexture8** ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Texels of a rectangle as A8R8G8B8 (w per row) and back.
    bool ReadArgb(const RECT& r, uint32_t* out);
    bool WriteArgb(const RECT& r, const uint32_t* in);

    D3DDevice* m_device;
    SurfaceKind m_kind;
    D3DFORMAT m_format;
    UINT m_width, m_height;
    DWORD m_usage;
    D3DPOOL m_pool;
    D3DTexture* m_container; // levels share the texture's count
    UINT m_level;
    bool m_implicit = false; // the device's own back buffer or depth buffer
    bool m_lockable = true;

    std::vector<BYTE> m_mem; // Memory kind
    UINT m_pitch = 0;
    GLuint m_glTexture = 0;      // GpuColour: the texture (the container's for a level)
    GLuint m_glRenderbuffer = 0; // Depth
    bool m_ownsGl = false;

    bool m_locked = false;
    RECT m_lockRect{};
    DWORD m_lockFlags = 0;
    std::vector<BYTE> m_lockBuffer; // GPU surfaces: the texels while locked
    UINT m_lockPitch = 0;

    // The surface's texels at (x, y) in memory (Memory kind).
    BYTE* MemAt(UINT x, UINT y);
};

class D3DTexture final : public D3DRefCounted<IDirect3DTexture8> {
public:
    D3DTexture(D3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
               D3DFORMAT format, D3DPOOL pool);
    ~D3DTexture() override;
    bool Create();

    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override { Upload(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return m_lod; }
    DWORD GetLevelCount() override { return (DWORD)m_levels.size(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** ppSurfaceLevel) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* pDirtyRect) override;

    // Sends the changed levels of a system-memory texture to GL.
    void Upload();
    void MarkDirty(UINT level);
    // Every texel of every level has alpha 1 as GL samples it (formats without alpha count so).
    bool AlphaOne();

    D3DDevice* m_device;
    UINT m_width, m_height;
    DWORD m_usage;
    D3DFORMAT m_format;
    D3DPOOL m_pool;
    DWORD m_priority = 0, m_lod = 0;
    std::vector<D3DSurface*> m_levels;
    std::vector<bool> m_dirty;
    bool m_anyDirty = false;
    GLuint m_gl = 0;
    bool m_gpu = false; // render-target texture: the texels live in GL only
    int m_alphaOne = -1; // AlphaOne's answer until the texels change; -1 not known
};

// A GL buffer that holds the stores of many small static buffers one after another, so that
// draws from one to the next bind nothing new.
struct D3DBufferSlab {
    GLuint gl = 0;
    size_t size = 0, top = 0;
    int live = 0;
    std::map<size_t, size_t> holes; // freed ranges below top: offset to length, none adjacent
};

class D3DBuffer {
public:
    // `align`: the byte offset of a store in a slab is a multiple of it (the vertex stride).
    bool Init(UINT length, DWORD usage, D3DPOOL pool, UINT align);
    void Destroy();
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();

    D3DDevice* m_device = nullptr;
    std::vector<BYTE> m_mem;
    UINT m_length = 0;
    DWORD m_usage = 0;
    D3DPOOL m_pool = D3DPOOL_MANAGED;
    GLuint m_gl = 0;
    D3DBufferSlab* m_slab = nullptr; // m_gl is the slab's, the store begins at m_offset
    size_t m_offset = 0;
    int m_locks = 0;
    UINT m_dirtyLo = 0, m_dirtyHi = 0;
    bool m_discard = false;
    uint32_t m_version = 0; // counts the unlocks that changed the contents
    // What D3DDevice::ScanVertices found in the vertices of a draw, and the last answer for
    // this buffer with the range it was for.
    struct VertexScan {
        uint8_t alpha = 0;             // D3DDevice::VertexDiffuseOne, VertexSpecularOne
        float wMin = 1.0f, wMax = 0.0f; // pre-transformed vertices; empty otherwise
    };
    struct AlphaScan {
        uint32_t version = ~0u;
        DWORD fvf = 0;
        UINT stride = 0;
        size_t first = 0, count = 0;
        VertexScan result;
    } m_alphaScan;
    // The lowest and highest index of the last indexed draw's indices from this buffer.
    struct IndexSpan {
        uint32_t version = ~0u;
        size_t offset = 0, count = 0;
        UINT size = 0;
        UINT lo = 0, hi = 0;
    } m_indexSpan;
};

class D3DVertexBuffer final : public D3DRefCounted<IDirect3DVertexBuffer8> {
public:
    explicit D3DVertexBuffer(D3DDevice* device);
    ~D3DVertexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD p) override { return p; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return m_buf.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return m_buf.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    D3DBuffer m_buf;
    DWORD m_fvf = 0;
};

class D3DIndexBuffer final : public D3DRefCounted<IDirect3DIndexBuffer8> {
public:
    explicit D3DIndexBuffer(D3DDevice* device);
    ~D3DIndexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD p) override { return p; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return m_buf.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return m_buf.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    D3DBuffer m_buf;
    D3DFORMAT m_format = D3DFMT_INDEX16;
};

// What selects one generated GL program: the fixed-function state that changes the GLSL.
struct ProgramKey {
    std::array<uint32_t, 22> w{};
    bool operator==(const ProgramKey& o) const { return w == o.w; }
};
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t v : k.w) {
            h ^= v;
            h *= 1099511628211ull;
        }
        return (size_t)h;
    }
};

struct GLProgram {
    GLuint program = 0;
    GLint drawLoc = -1;       // u_draw: the per-draw values of FFUniforms' first block
    uint64_t drawVersion = 0; // the device's m_drawVersion last sent to it
};

struct PixelShaderRecord {
    std::string glsl;
    unsigned stagesUsed = 0;
};

// Fixed-function values the programs read, in std140 layout: three uniform blocks, so that what
// changes per draw (transforms, material) is sent without the rest.
struct alignas(16) FFUniforms {
    // SrDraw
    float worldView[16];
    float worldViewProj[16];
    float normalMatrix[16];
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
    float matPower[4];
    float rhwScale[4]; // x, y scale and offset of pre-transformed positions to NDC
    float rhwDepth[4]; // z scale, offset; pixel offset x, y for transformed positions
    // SrVertex
    float texMatrix[8][16];
    float ambient[4];
    float lightDiffuse[8][4], lightSpecular[8][4], lightAmbient[8][4];
    float lightPosition[8][4];    // view space; w = range
    float lightDirection[8][4];   // view space, as given (from the light); w = falloff
    float lightAttenuation[8][4]; // a0, a1, a2
    float lightSpot[8][4];        // cos(theta/2), cos(phi/2)
    float pointParams[4];         // size, min, max, viewport height
    float pointScale[4];          // A, B, C
    // SrPixel
    float fogColor[4];
    float fogParams[4]; // start, end, density, 1 / (end - start)
    float textureFactor[4];
    float alphaRef[4];
    float psConst[8][4];
    float bumpEnv[8][4];
    float bumpEnvLum[8][4]; // std140 vec2 array: 16 bytes per element
};
constexpr size_t kFFBlockStart[4] = {0, offsetof(FFUniforms, texMatrix),
                                     offsetof(FFUniforms, fogColor), sizeof(FFUniforms)};
// The first block goes to the programs as the plain uniform array u_draw, not as a block.
constexpr int kFFDrawVectors = (int)(offsetof(FFUniforms, texMatrix) / 16);
static_assert(kFFDrawVectors == 19, "u_draw in the generated vertex stage has 19 vectors");

class D3DDevice final : public D3DRefCounted<IDirect3DDevice8> {
public:
    D3DDevice(D3D8Object* d3d, D3DDEVTYPE type, HWND window, DWORD flags);
    ~D3DDevice() override;
    HRESULT Init(D3DPRESENT_PARAMETERS* pp);

    // IDirect3DDevice8
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** ppBackBuffer) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** ppIndexBuffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                               IDirect3DSurface8** ppSurface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** ppSurface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface,
                      const POINT* pDestPointsArray) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture,
                          IDirect3DBaseTexture8* pDestinationTexture) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget,
                            IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* pRects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* pValue) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void* pVertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                   UINT numVertexIndices, UINT primitiveCount,
                                   const void* pIndexData, D3DFORMAT indexDataFormat,
                                   const void* pVertexStreamZeroData,
                                   UINT vertexStreamZeroStride) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* pStreamData,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** ppStreamData,
                            UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, DWORD* pHandle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* pHandle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD registerIndex, const void* pConstantData,
                                   DWORD constantCount) override;
    HRESULT GetPixelShaderConstant(DWORD registerIndex, void* pConstantData,
                                   DWORD constantCount) override;

    // Layer.
    void MakeCurrent();
    // True once the window drawn into is destroyed (logged once): nothing more is drawn.
    bool WindowGone();
    bool Tracing() const { return m_trace; }
    void Trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    HRESULT AddPixelShader(const std::string& glsl, unsigned stagesUsed, DWORD* handle);

    // Resource bookkeeping.
    void ResourceCreated(D3DPOOL pool)
    {
        if (pool == D3DPOOL_DEFAULT)
            m_defaultPoolCount++;
    }
    void ResourceDestroyed(D3DPOOL pool)
    {
        if (pool == D3DPOOL_DEFAULT)
            m_defaultPoolCount--;
    }
    void TextureDestroyed(D3DTexture* t);
    void SurfaceDestroyed(D3DSurface* s);
    void BufferDestroyed(GLuint buffer);
    size_t BindStreamLayout();
    void CountUpload(size_t bytes)
    {
        m_stats.uploads++;
        m_stats.uploadBytes += (DWORD)bytes;
    }
    void CountGl() { m_stats.glStateCalls++; }

    // GL helpers shared with the resources.
    GLuint FramebufferFor(D3DSurface* colour, D3DSurface* depth);
    void BindDrawFramebuffer(GLuint fbo);
    void BindTextureForUpdate(GLuint texture);
    void BindCopyBuffer(GLuint buffer);
    bool ReadColour(D3DSurface* s, const RECT& r, GLenum format, GLenum type, void* out);

    SrD3DFrameStats m_stats, m_lastStats;
    void ApplySwapInterval();
    bool m_vsync = true;
    // Present waits for the next refresh itself when the swap interval cannot be set or the
    // swap does not wait (a virtual display, a driver that ignores the interval).
    int m_swapInterval = 0;
    bool m_pace = false;
    int64_t m_pacePeriodNs = 0;
    int64_t m_nextPresentNs = 0;
    int64_t m_lastPresentNs = 0;
    int m_fastSwaps = 0;
    int m_lostState = 0; // 0 fine, 1 lost, 2 may be reset
    bool m_forcedLost = false;
    HRESULT m_presentFailure = D3D_OK; // set by SrD3DFailNextPresent
    bool m_failBuffers = false;        // set by SrD3DFailBufferCreation
    bool m_failBufferLocks = false;    // set by SrD3DFailBufferLocks

private:
    friend class D3DShaderGen;
    struct TLWarmVertex {
        float x, y, z, rhw;
        DWORD diffuse;
    };
    void WarmUp();
    void ApplyWindowMode(const D3DPRESENT_PARAMETERS& pp);
    void ResetStates();
    bool CreateBackBuffers();
    void DestroyBackBuffers();
    // Tells the window the picture's size and its own in pixels; gives the latter where asked.
    void StatePicture(int* shownWidth, int* shownHeight);
    // All four channels writable, the draws' mask to be set again.
    void OpenColorMask();
    int RefreshRate() const;
    void PacePresent();
    bool CheckMinimised();
    bool PrepareDraw(D3DPRIMITIVETYPE type, bool userPointer);
    // What the vertices of the coming draw are known to hold, for DrawFacts: the vertices in
    // user memory, or a range of the stream's buffer. An indexed draw gives its indices as well
    // (`buf` is their buffer, or null for user memory), so that the scan covers the vertices they
    // name, whatever range the caller gave.
    void SetDrawVertices(const void* data, size_t first, size_t count, UINT stride);
    void SetDrawIndices(const void* indices, D3DBuffer* buf, size_t count, UINT size, size_t base);
    bool IndexedRange(size_t& first, size_t& count);
    using VertexScan = D3DBuffer::VertexScan;
    VertexScan ScanVertices();
    bool FragmentAlphaOne(uint8_t vertexAlpha);
    uint8_t DrawFacts();
    void ApplyGlState();
    void ApplyTextures();
    void ApplySamplers();
    void UpdateUniforms();
    void BuildProgramKey(ProgramKey& key);
    GLProgram* ProgramFor(const ProgramKey& key);
    void BindVertexLayout(GLuint vbo, size_t baseOffset, UINT stride);
    void ApplyViewport();
    GLenum PrimitiveMode(D3DPRIMITIVETYPE t) const;
    void MarkUniforms(const void* field, size_t bytes);
    void CountDraw(UINT prims, UINT verts);
    bool StateChanged(bool changed)
    {
        if (changed)
            m_stats.stateChanges++;
        else
            m_stats.redundantStates++;
        return changed;
    }

public:
    D3D8Object* m_d3d;
    D3DDEVTYPE m_type;
    HWND m_window;
    SDL_Window* m_sdlWindow = nullptr;
    HWND m_drawWindow = nullptr;  // the window whose SDL window m_sdlWindow is
    bool m_windowGoneLogged = false;
    DWORD m_behaviorFlags;
    void* m_context = nullptr;
    D3DPRESENT_PARAMETERS m_pp{};
    D3DCAPS8 m_caps{};
    bool m_trace = false;
    std::vector<std::string> m_traceLines;
    int m_defaultPoolCount = 0;
    bool m_inScene = false;
    // Live resources, cut loose (GL objects freed, device forgotten) when the device goes first.
    std::unordered_set<D3DTexture*> m_liveTextures;
    std::unordered_set<D3DSurface*> m_liveSurfaces;
    std::unordered_set<D3DBuffer*> m_liveBuffers;
    std::vector<std::unique_ptr<D3DBufferSlab>> m_slabs;
    bool PlaceInSlab(D3DBuffer* buffer, UINT align);
    void LeaveSlab(D3DBuffer* buffer);

    D3DSurface* m_backBuffer = nullptr;
    D3DSurface* m_autoDepth = nullptr;
    D3DSurface* m_renderTarget = nullptr; // current, with a reference
    D3DSurface* m_depthStencil = nullptr; // current, with a reference, may be null

    // Direct3D state.
    DWORD m_rs[D3DRS_COUNT]{};
    DWORD m_tss[8][D3DTSS_COUNT]{};
    D3DMATRIX m_world{}, m_view{}, m_proj{}, m_texture[8]{};
    D3DVIEWPORT8 m_viewport{};
    D3DMATERIAL8 m_material{};
    struct Light {
        D3DLIGHT8 data{};
        bool enabled = false;
    };
    std::map<DWORD, Light> m_lights;
    D3DTexture* m_textures[8]{};
    D3DVertexBuffer* m_stream = nullptr;
    UINT m_streamStride = 0;
    D3DIndexBuffer* m_indices = nullptr;
    UINT m_baseVertex = 0;
    DWORD m_fvf = 0;
    DWORD m_pixelShader = 0;
    std::map<DWORD, PixelShaderRecord> m_pixelShaders;
    DWORD m_nextPixelShader = 1;
    D3DGAMMARAMP m_gamma{};

    // Dirty flags between a state call and the next draw.
    enum : uint32_t {
        DirtyProgram = 1u << 0,
        DirtyTransform = 1u << 1,
        DirtyLights = 1u << 2,
        DirtyBlend = 1u << 3,
        DirtyDepth = 1u << 4,
        DirtyRaster = 1u << 5,
        DirtyViewport = 1u << 6,
        DirtyTextures = 1u << 7,
        DirtySamplers = 1u << 8,
        DirtyFog = 1u << 9,
        DirtyStencil = 1u << 10,
        DirtyMisc = 1u << 11,
        DirtyAll = 0xFFFFFFFFu
    };
    uint32_t m_dirty = DirtyAll;
    uint32_t m_dirtySamplers = 0xFF;
    bool m_drawingPoints = false;
    // Facts of the coming draw that let the layer drop work without changing a pixel: every
    // fragment has alpha 1, so that blending by source alpha is a plain write; the fog factor is
    // 1 (taken from a specular alpha of 1 in every vertex, or by w of pre-transformed vertices).
    enum : uint8_t { FactAlphaOne = 1, FactNoFog = 2 };
    enum : uint8_t { VertexDiffuseOne = 1, VertexSpecularOne = 2 };
    uint8_t m_drawFacts = 0;
    struct {
        const BYTE* data = nullptr; // user memory, or null for the stream's buffer
        size_t first = 0, count = 0;
        UINT stride = 0;
        const BYTE* indices = nullptr;
        D3DBuffer* indexBuffer = nullptr;
        size_t indexCount = 0, base = 0;
        UINT indexSize = 0;
    } m_drawVertices;
    uint32_t m_activeLightTypes[8]{};
    GLint m_samplerShadow[8][5] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1},
                                   {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1},
                                   {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
    DWORD m_samplerBorder[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    float m_samplerBias[8] = {-1e30f, -1e30f, -1e30f, -1e30f, -1e30f, -1e30f, -1e30f, -1e30f};
    uint32_t m_enabledAttribs = 0;

    // GL objects and the GL state last issued.
    GLuint m_vao = 0;
    GLuint m_ubo[3]{};
    GLuint m_streamVbo = 0, m_streamIbo = 0;
    size_t m_streamVboSize = 0, m_streamVboPos = 0, m_streamIboSize = 0, m_streamIboPos = 0;
    GLuint m_samplers[8]{};
    GLuint m_whiteTexture = 0;
    GLuint m_presentFbo = 0;
    std::map<std::pair<D3DSurface*, D3DSurface*>, GLuint> m_fbos;
    FFUniforms m_uniforms{};
    size_t m_uniformLo[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX}, m_uniformHi[3] = {};
    bool m_uniformsDirty = true;
    uint64_t m_drawVersion = 1; // counts the changes of the first block (u_draw)
    std::unordered_map<ProgramKey, std::unique_ptr<GLProgram>, ProgramKeyHash> m_programs;
    ProgramKey m_currentKey{};
    GLProgram* m_currentProgram = nullptr;
    bool m_keyValid = false;

    struct GlShadow {
        GLuint program = 0;
        GLuint drawFbo = ~0u;
        GLuint arrayBuffer = ~0u;
        GLuint elementBuffer = ~0u;
        GLuint textures[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        GLuint activeUnit = ~0u;
        int blendEnable = -1;
        GLenum blendSrc = ~0u, blendDst = ~0u, blendEq = ~0u;
        int depthTest = -1, depthMask = -1;
        GLenum depthFunc = ~0u;
        int cullEnable = -1;
        GLenum cullFace = ~0u;
        GLenum polygonMode = ~0u;
        float polygonOffset = -1e30f;
        int colorMask = -1;
        int stencilTest = -1;
        DWORD stencilKey[6] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        GLint viewport[4] = {-1, -1, -1, -1};
        float depthRange[2] = {-1, -1};
        int flatProvoking = -1;
        GLint scissor[4] = {-1, -1, -1, -1};
        int scissorTest = -1;
        // vertex layout
        GLuint layoutVbo = ~0u;
        size_t layoutOffset = ~(size_t)0;
        UINT layoutStride = ~0u;
        DWORD layoutFvf = ~0u;
    } m_gl;
};

D3DDevice* D3DDeviceFromInterface(IDirect3DDevice8* device);
// The pixel size of the window system's own window (false when it cannot be asked).
bool D3DWindowPixelSize(SDL_Window* window, int* width, int* height);
// Puts the X window behind an SDL window on the rectangle of the screen, as a window manager
// does with a full-screen window; without a manager nobody else does.
bool D3DPlaceWindow(SDL_Window* window, int x, int y, int width, int height);
bool D3DHasStencil(D3DFORMAT f);
GLuint D3DCreateColourTexture(D3DFORMAT format, UINT w, UINT h, UINT levels);
GLuint D3DCreateDepthBuffer(D3DFORMAT format, UINT w, UINT h);
UINT D3DFvfStride(DWORD fvf);
D3DTexture* D3DTextureFromInterface(IDirect3DBaseTexture8* texture);
D3DSurface* D3DSurfaceFromInterface(IDirect3DSurface8* surface);

// GL storage of each Direct3D format.
struct GLFormat {
    GLenum internalFormat, format, type;
    GLint swizzle[4];
    bool direct; // the Direct3D memory layout uploads as it is; else via A8R8G8B8
};
bool D3DGLFormat(D3DFORMAT f, GLFormat& out);

// Names of states for the call trace.
const char* D3DRenderStateName(DWORD state);
const char* D3DStageStateName(DWORD state);

// GLSL of the program for a key.
std::string D3DVertexShaderSource(const ProgramKey& key);
std::string D3DFragmentShaderSource(const ProgramKey& key, const PixelShaderRecord* ps);

#define TRACE(...)                                                                                 \
    do {                                                                                           \
        if (m_trace)                                                                               \
            Trace(__VA_ARGS__);                                                                    \
    } while (0)
