// The device: creation on an SDL window, presentation, loss and reset, and the state calls.
#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Sanitizer.h"
#include "platform/core/WindowHandle.h"
#include "platform/d3d/D3DFormats.h"
#include "platform/d3d/D3DImpl.h"
#include "platform/d3d/PixelShaderTranslator.h"
#include "platform/win/Display.h"
#include "platform/win/DisplayConnection.h"
#include "platform/win/WindowScale.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Defined only in builds with the address sanitizer. It brings in the warm-up draw at the end of
// Init, which other builds leave out.
#define SR_LSAN 1
#endif

namespace {

// The device whose context this thread last made current. A GL context is current per thread, so
// the record is per thread too; MakeCurrent checks it against SDL before trusting it.
thread_local D3DDevice* g_current = nullptr;
// The vsync setting a new device starts with. The environment is consulted once, by the first
// device constructed, unless SrD3DSetVSync has already decided.
bool g_vsyncDefault = true;
bool g_vsyncRead = false;

// Render states are DWORDs, but some of them carry floats as raw bits: 1.0f is kept as 0x3F800000.
// memcpy moves the bits without converting the value and without breaking the aliasing rules.
// BitsFloat is the way back.
inline DWORD FloatBits(float f)
{
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}
inline float BitsFloat(DWORD d)
{
    float f;
    memcpy(&f, &d, 4);
    return f;
}

void Identity(D3DMATRIX& m)
{
    memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

// Unpacks a colour laid out as ARGB, alpha in the top byte, into the red, green, blue, alpha order
// the GL calls and uniforms take. 0x80FF0000 becomes 1, 0, 0 and 128/255, about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Sized storage for the formats that are not 32-bit BGRA. X1R5G5B5 has to borrow a format with an
// alpha bit; D3DCreateColourTexture hides that bit with a swizzle.
GLenum ColourInternalFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_X8R8G8B8: return GL_RGB8;
    case D3DFMT_R5G6B5: return GL_RGB565;
    case D3DFMT_X1R5G5B5: return GL_RGB5_A1;
    case D3DFMT_A1R5G5B5: return GL_RGB5_A1;
    case D3DFMT_A4R4G4B4: return GL_RGBA4;
    default: return GL_RGBA8;
    }
}

// Every format not named here gets 24 bits of depth with 8 of stencil. That covers the stencil
// formats D3DHasStencil accepts, so D15S1 and D24X4S4 get more precision than they ask for.
GLenum DepthInternalFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D16: return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32: return GL_DEPTH_COMPONENT32;
    default: return GL_DEPTH24_STENCIL8;
    }
}

} // namespace

// Clear uses this to drop a stencil clear on a depth buffer without stencil. The formats named
// here must all reach a stencil-bearing storage in DepthInternalFormat.
bool D3DHasStencil(D3DFORMAT f)
{
    return f == D3DFMT_D24S8 || f == D3DFMT_D15S1 || f == D3DFMT_D24X4S4;
}

// Allocates storage for every level without filling it, and leaves the new texture bound on the
// active unit, so a caller that caches bindings must forget the old one. The caller owns the
// returned name.
GLuint D3DCreateColourTexture(D3DFORMAT format, UINT w, UINT h, UINT levels)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // 32-bit targets are stored in the window's own byte order (the unsized format lets GL take
    // the layout of the data format), so that the present copies rather than converts. The
    // alpha of an X8R8G8B8 target is never seen: sampling, blending and reading give one.
    bool bgra = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    GLenum internal = bgra ? GL_RGBA : ColourInternalFormat(format);
    for (UINT l = 0; l < levels; l++) {
        // Each level halves both sides, but a side never falls below one texel: 8 by 2 with four
        // levels gives 8x2, 4x1, 2x1 and 1x1.
        UINT lw = w >> l ? w >> l : 1, lh = h >> l ? h >> l : 1;
        glTexImage2D(GL_TEXTURE_2D, (GLint)l, (GLint)internal, (GLsizei)lw, (GLsizei)lh, 0,
                     bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // GL expects a full mip chain unless told where it ends. With one level the limit is 0, and
    // the texture is complete without smaller levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    // These formats have no alpha of their own, so sampling is made to read it as one whatever the
    // storage holds. A1R5G5B5 shares its storage format with X1R5G5B5 but is left out, because its
    // alpha bit counts.
    if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    return t;
}

// Depth lives in a renderbuffer, which can be attached to a framebuffer but not sampled. The
// caller owns the returned name.
GLuint D3DCreateDepthBuffer(D3DFORMAT format, UINT w, UINT h)
{
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, DepthInternalFormat(format), (GLsizei)w, (GLsizei)h);
    return rb;
}

D3DDevice* D3DDeviceFromInterface(IDirect3DDevice8* device)
{
    return static_cast<D3DDevice*>(device);
}

// Only records the arguments, takes a reference on the Direct3D object and sets defaults; no GL
// call is made until Init, so a device whose Init failed early can still be destroyed.
D3DDevice::D3DDevice(D3D8Object* d3d, D3DDEVTYPE type, HWND window, DWORD flags)
    : m_d3d(d3d), m_type(type), m_window(window), m_behaviorFlags(flags)
{
    m_d3d->AddRef();
    if (!g_vsyncRead) {
        g_vsyncRead = true;
        const char* e = getenv("SR_D3D_NO_VSYNC");
        // Any non-empty value other than "0" turns vsync off; an unset variable, an empty one or
        // "0" leaves it on.
        if (e && *e && strcmp(e, "0") != 0)
            g_vsyncDefault = false;
    }
    m_vsync = g_vsyncDefault;
    // The identity ramp. Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0, 128 becomes
    // 32896 and 255 becomes 65535.
    for (int i = 0; i < 256; i++)
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = (WORD)(i * 257);
}

// Drops the device's own references first, then frees the GL names of resources the application
// still holds and clears their m_device, since those objects can outlive the device. The GL
// context has to last until the final delete call. Without a context there is nothing of this to
// undo.
D3DDevice::~D3DDevice()
{
    if (m_context) {
        MakeCurrent();
        for (int i = 0; i < 8; i++)
            if (m_textures[i])
                m_textures[i]->Release();
        if (m_stream)
            m_stream->Release();
        if (m_indices)
            m_indices->Release();
        if (m_renderTarget)
            m_renderTarget->Release();
        if (m_depthStencil)
            m_depthStencil->Release();
        m_renderTarget = m_depthStencil = nullptr;
        // The loop walks a copy of the set, so the set itself may change meanwhile.
        for (D3DTexture* t :
             std::vector<D3DTexture*>(m_liveTextures.begin(), m_liveTextures.end())) {
            if (t->m_gl)
                glDeleteTextures(1, &t->m_gl);
            t->m_gl = 0;
            t->m_device = nullptr;
            // A level's picture belongs to its texture, whose GL name has just been deleted.
            // Taking the levels out of the live set keeps the surface loop below from visiting
            // them again.
            for (D3DSurface* s : t->m_levels) {
                s->m_device = nullptr;
                m_liveSurfaces.erase(s);
            }
        }
        // Comes before the loop over the remaining surfaces, because it takes the implicit
        // surfaces out of the live set and deletes those nobody else holds.
        DestroyBackBuffers();
        for (D3DSurface* s :
             std::vector<D3DSurface*>(m_liveSurfaces.begin(), m_liveSurfaces.end())) {
            // Only a surface that owns its GL names may delete them; the others merely have theirs
            // cleared.
            if (s->m_ownsGl) {
                if (s->m_glTexture)
                    glDeleteTextures(1, &s->m_glTexture);
                if (s->m_glRenderbuffer)
                    glDeleteRenderbuffers(1, &s->m_glRenderbuffer);
            }
            s->m_glTexture = s->m_glRenderbuffer = 0;
            s->m_device = nullptr;
        }
        for (D3DBuffer* b : m_liveBuffers) {
            // A buffer placed in a slab shares the slab's GL buffer with others, so its name is
            // not deleted here. The slabs are deleted once, after the loop.
            if (b->m_gl && !b->m_slab)
                glDeleteBuffers(1, &b->m_gl);
            b->m_gl = 0;
            b->m_slab = nullptr;
            b->m_device = nullptr;
        }
        for (auto& s : m_slabs)
            glDeleteBuffers(1, &s->gl);
        m_slabs.clear();
        for (auto& f : m_fbos)
            glDeleteFramebuffers(1, &f.second);
        for (auto& p : m_programs)
            glDeleteProgram(p.second->program);
        glDeleteSamplers(8, m_samplers);
        glDeleteTextures(1, &m_whiteTexture);
        glDeleteBuffers(3, m_ubo);
        glDeleteBuffers(1, &m_streamVbo);
        glDeleteBuffers(1, &m_streamIbo);
        glDeleteVertexArrays(1, &m_vao);
        // The context is released from the window before it is deleted, provided the window still
        // exists. With the display connection lost, SDL is not asked to delete it at all.
        if (!WindowGone())
            SDL_GL_MakeCurrent(m_sdlWindow, nullptr);
        if (!DisplayConnectionLost())
            SDL_GL_DeleteContext((SDL_GLContext)m_context);
        g_current = nullptr;
    }
    m_d3d->Release();
}

// True once the window the device draws to has been destroyed, has been given another SDL window
// or is out of reach. Before Init has chosen a draw window the answer is false. The message is
// written once per device, although many calls ask.
bool D3DDevice::WindowGone()
{
    if (!m_drawWindow ||
        (m_drawWindow->sdlWindow == m_sdlWindow && !WindowOutOfReach(m_drawWindow)))
        return false;
    if (!m_windowGoneLogged) {
        OutputDebugString("Direct3D: the device window is gone; nothing more is drawn");
        m_windowGoneLogged = true;
    }
    return true;
}

// Must run before GL calls in each entry point that can be reached from outside, as another device
// or foreign code may have switched contexts. When the right context is already current it costs
// two comparisons and no switch.
void D3DDevice::MakeCurrent()
{
    // No context at all rather than another device's: the calls that follow change nothing.
    if (WindowGone()) {
        if (!DisplayConnectionLost() && (g_current || SDL_GL_GetCurrentContext()))
            SDL_GL_MakeCurrent(nullptr, nullptr);
        g_current = nullptr;
        return;
    }
    // Another context may have been made current behind the device's back (a benchmark's own).
    if (g_current != this || SDL_GL_GetCurrentContext() != (SDL_GLContext)m_context) {
        SDL_GL_MakeCurrent(m_sdlWindow, (SDL_GLContext)m_context);
        g_current = this;
    }
}

// Formats one line and stores it until SrD3DTakeTrace collects it. vsnprintf cuts a line longer
// than 511 characters and still terminates it.
void D3DDevice::Trace(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    m_traceLines.emplace_back(buf);
}

// Order matters here: the window mode is settled before the context is created, the GL objects
// need the context, the back buffers need both, and ResetStates reads the size of the render
// target. On failure the destructor cleans up what was made, using m_context to tell whether there
// was any.
HRESULT D3DDevice::Init(D3DPRESENT_PARAMETERS* pp)
{
    if (!m_window || !m_window->sdlWindow || !pp)
        return D3DERR_INVALIDCALL;
    // Drawing goes to the device window when one is given and to the focus window otherwise.
    // m_window stays the focus window, which GetCreationParameters reports.
    m_drawWindow = m_window;
    if (pp->hDeviceWindow && pp->hDeviceWindow->sdlWindow)
        m_drawWindow = pp->hDeviceWindow;
    m_sdlWindow = m_drawWindow->sdlWindow;
    // SDL can attach a context only to a window created with the OpenGL flag, and the flag cannot
    // be added later, so such a window is refused.
    if (!(SDL_GetWindowFlags(m_sdlWindow) & SDL_WINDOW_OPENGL)) {
        OutputDebugString("Direct3D: the device window was not created for OpenGL");
        return D3DERR_INVALIDCALL;
    }
    ApplyWindowMode(*pp);
    // SDL reads these attributes when the context is created; set afterwards, they would have no
    // effect on it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext ctx = SDL_GL_CreateContext(m_sdlWindow);
    if (!ctx) {
        char msg[512];
        snprintf(msg, sizeof msg, "Direct3D: no OpenGL 3.3 context: %s", SDL_GetError());
        OutputDebugString(msg);
        return D3DERR_NOTAVAILABLE;
    }
    m_context = ctx;
    KeepLoadedLibraries();
    // Clearing the record forces the next call to bind the new context, whatever this thread had
    // current before.
    g_current = nullptr;
    MakeCurrent();
    // The software rasteriser takes its frame's memory anew from the heap at every frame and
    // gives it back at the present: kept in the heap, it is not faulted in again each frame.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Up to 256 MiB of free memory at the top of the heap stays with the process instead of going
    // back to the system.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    D3DFillCaps(&m_caps, m_type);

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(3, m_ubo);
    // The uniforms are split into three blocks, each with its own buffer, so that a change uploads
    // only the blocks it touches. Entries b and b + 1 of kFFBlockStart bound block b, so the table
    // needs four entries. The buffer index is also the binding point.
    for (GLuint b = 0; b < 3; b++) {
        glBindBuffer(GL_UNIFORM_BUFFER, m_ubo[b]);
        glBufferData(GL_UNIFORM_BUFFER, (GLsizeiptr)(kFFBlockStart[b + 1] - kFFBlockStart[b]),
                     nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, b, m_ubo[b]);
    }
    glGenBuffers(1, &m_streamVbo);
    glGenBuffers(1, &m_streamIbo);
    glGenSamplers(8, m_samplers);
    // Unit i is tied to sampler i for the life of the context. A bound sampler object overrides
    // the filter and wrap settings stored in the texture, which is how one texture can be used
    // with different stage states.
    for (int i = 0; i < 8; i++)
        glBindSampler((GLuint)i, m_samplers[i]);
    // One opaque white texel: sampling it gives one in every channel.
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glFrontFace(GL_CCW);
    glGenFramebuffers(1, &m_presentFbo);

    m_pp = *pp;
    // A count of zero is taken as one. The caller's structure receives the completed parameters,
    // including the size and format CreateBackBuffers fills in, once the buffers exist.
    if (!m_pp.BackBufferCount)
        m_pp.BackBufferCount = 1;
    if (!CreateBackBuffers())
        return D3DERR_OUTOFVIDEOMEMORY;
    // Needs the back buffer, whose size it reports, so it cannot move above CreateBackBuffers.
    StatePicture(nullptr, nullptr);
    *pp = m_pp;
    ApplySwapInterval();
    ResetStates();
#ifdef SR_LSAN
    // Mesa's software renderer makes a one-time allocation at its first draw that it never frees
    // and that no suppression can name (its caller is generated code): it is made here, with
    // leak checking paused.
    __lsan_disable();
    // Runs after ResetStates because it draws through the ordinary state calls, and it resets the
    // states again itself.
    WarmUp();
    __lsan_enable();
#endif
    return D3D_OK;
}

// Draws one triangle with colour writes and depth off, so no pixel changes. glFinish makes the
// renderer carry the draw out now, within the caller's pause in leak checking. Resetting the
// states and statistics afterwards leaves no trace of the draw for the application.
void D3DDevice::WarmUp()
{
    TLWarmVertex v[3] = {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}};
    SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLWarmVertex));
    glFinish();
    ResetStates();
    m_stats = SrD3DFrameStats();
}

// Init calls this before the context exists and Reset before the new back buffers, so a back
// buffer sized from the window sees the window's new size. A refused switch to full screen is
// logged and otherwise ignored: the device goes on in a window.
void D3DDevice::ApplyWindowMode(const D3DPRESENT_PARAMETERS& pp)
{
    // The desktop flag contains the plain full-screen bit plus one more, so this mask tells apart
    // three cases: windowed, a real mode change, and full screen at the desktop's mode.
    Uint32 now = SDL_GetWindowFlags(m_sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (pp.Windowed) {
        if (now)
            SDL_SetWindowFullscreen(m_sdlWindow, 0);
        return;
    }
    // Where no mode of the display holds the back buffer (a screen smaller than the picture),
    // the window covers the screen in the display's mode and Present scales the picture down.
    Uint32 wanted = SDL_WINDOW_FULLSCREEN;
    SDL_DisplayMode mode{}, closest{};
    // The desktop's mode serves as the template, so the pixel format stays and only the size and,
    // if asked for, the rate change.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        mode.w = (int)pp.BackBufferWidth;
        mode.h = (int)pp.BackBufferHeight;
        if (pp.FullScreen_RefreshRateInHz)
            mode.refresh_rate = (int)pp.FullScreen_RefreshRateInHz;
        SDL_SetWindowDisplayMode(m_sdlWindow, &mode);
        // SDL returns null when no mode is large enough for the request. A 1600x1200 back buffer
        // on a 1366x768 panel therefore takes the desktop mode instead.
        if (!SDL_GetClosestDisplayMode(0, &mode, &closest))
            wanted = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // If the window is already in the wanted kind of full screen it is not switched again, and
    // that counts as success.
    bool full = now == wanted || SDL_SetWindowFullscreen(m_sdlWindow, wanted) == 0;
    SDL_Rect screen;
    if (full && wanted == SDL_WINDOW_FULLSCREEN_DESKTOP && SDL_GetDisplayBounds(0, &screen) == 0)
        D3DPlaceWindow(m_sdlWindow, screen.x, screen.y, screen.w, screen.h);
    if (!full)
        OutputDebugString("Direct3D: full screen refused, staying in a window");
}

// Tells the window layer how the back buffer's size relates to the size shown on the window.
// Present repeats this every frame, so a resized window is picked up without a Reset. Either
// output pointer may be null.
void D3DDevice::StatePicture(int* shownWidth, int* shownHeight)
{
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_sdlWindow, &dw, &dh);
    // Full screen on a display without the back buffer's mode, SDL reports the display's size
    // while the window keeps its own: the picture goes to the window as it is.
    if (SDL_GetWindowFlags(m_sdlWindow) & SDL_WINDOW_FULLSCREEN)
        D3DWindowPixelSize(m_sdlWindow, &dw, &dh);
    SetWindowPictureScale(m_drawWindow, (int)m_backBuffer->m_width, (int)m_backBuffer->m_height,
                          dw, dh);
    if (shownWidth)
        *shownWidth = dw;
    if (shownHeight)
        *shownHeight = dh;
}

// glClear obeys the colour write mask, so a mask left by D3DRS_COLORWRITEENABLE would leave
// channels uncleared. The cached mask is updated with it, and DirtyBlend has the application's own
// mask put back before the next draw.
void D3DDevice::OpenColorMask()
{
    if (m_gl.colorMask != 0xF) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_gl.colorMask = 0xF;
        m_dirty |= DirtyBlend;
    }
}

// Fills in missing sizes and format in m_pp, makes the back buffer and the optional depth buffer,
// and sets them as the current targets. The old ones must already be gone, because the pointers
// are simply overwritten. On false some surfaces may exist already; DestroyBackBuffers takes them
// away later.
bool D3DDevice::CreateBackBuffers()
{
    UINT w = m_pp.BackBufferWidth, h = m_pp.BackBufferHeight;
    if (!w || !h) {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(m_sdlWindow, &ww, &wh);
        // A minimised or not yet shown window may report a size of zero; one pixel keeps the
        // texture valid. Each side is filled in on its own, so a given width survives a missing
        // height.
        if (!w)
            w = ww > 0 ? (UINT)ww : 1;
        if (!h)
            h = wh > 0 ? (UINT)wh : 1;
        m_pp.BackBufferWidth = w;
        m_pp.BackBufferHeight = h;
    }
    if (m_pp.BackBufferFormat == D3DFMT_UNKNOWN)
        m_pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!D3DIsBackBufferFormat(m_pp.BackBufferFormat))
        return false;
    m_backBuffer = new D3DSurface(this, SurfaceKind::GpuColour, m_pp.BackBufferFormat, w, h,
                                  D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, nullptr, 0);
    // Must be set before the Release below: that call takes the count to zero, and only an
    // implicit surface lives on at zero.
    m_backBuffer->m_implicit = true;
    m_backBuffer->Release(); // the implicit surfaces count only the references handed out
    m_backBuffer->m_glTexture = D3DCreateColourTexture(m_pp.BackBufferFormat, w, h, 1);
    m_backBuffer->m_ownsGl = true;
    // Creating the texture has changed a binding behind the cache. No real texture has this name,
    // so the next bind of unit 0 is not skipped as already done.
    m_gl.textures[0] = ~0u;
    if (m_pp.EnableAutoDepthStencil) {
        if (!D3DIsDepthFormat(m_pp.AutoDepthStencilFormat))
            return false;
        m_autoDepth = new D3DSurface(this, SurfaceKind::Depth, m_pp.AutoDepthStencilFormat, w, h,
                                     D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, nullptr, 0);
        m_autoDepth->m_implicit = true;
        m_autoDepth->Release();
        m_autoDepth->m_glRenderbuffer = D3DCreateDepthBuffer(m_pp.AutoDepthStencilFormat, w, h);
        m_autoDepth->m_ownsGl = true;
    }
    // The device holds one reference for each bound target. Reset subtracts exactly these when it
    // looks for references held by the application.
    m_renderTarget = m_backBuffer;
    m_renderTarget->AddRef();
    m_depthStencil = m_autoDepth;
    if (m_depthStencil)
        m_depthStencil->AddRef();
    // This is the completeness check for the new pair: a zero framebuffer means the formats cannot
    // be rendered to together.
    GLuint fbo = FramebufferFor(m_renderTarget, m_depthStencil);
    if (!fbo)
        return false;
    BindDrawFramebuffer(fbo);
    return true;
}

// Frees the GL storage at once but deletes the object only when nobody holds it. A surface the
// application still references stays as an empty shell with no device, and with m_implicit cleared
// it counts like any other. The caller drops the device's own target references first.
void D3DDevice::DestroyBackBuffers()
{
    for (D3DSurface** p : {&m_backBuffer, &m_autoDepth}) {
        D3DSurface* s = *p;
        if (!s)
            continue;
        // Has to see the surface while its GL names are still set, before they are deleted and
        // cleared.
        SurfaceDestroyed(s);
        if (s->m_glTexture)
            glDeleteTextures(1, &s->m_glTexture);
        if (s->m_glRenderbuffer)
            glDeleteRenderbuffers(1, &s->m_glRenderbuffer);
        s->m_glTexture = s->m_glRenderbuffer = 0;
        s->m_implicit = false;
        s->m_device = nullptr;
        m_liveSurfaces.erase(s);
        if (s->RefCount() == 0)
            delete s;
        *p = nullptr;
    }
}

// Asks the driver for the interval and decides whether PacePresent must imitate it. The context
// must be current, since SDL applies the interval to the current one. All pacing history is
// cleared, because times measured under the old setting would mislead the new one.
void D3DDevice::ApplySwapInterval()
{
    int interval = 1;
    if (!m_vsync || m_pp.FullScreen_PresentationInterval == (UINT)D3DPRESENT_INTERVAL_IMMEDIATE)
        interval = 0;
    // Some drivers accept the call and do nothing, so the value is read back as well. Only when
    // vsync is wanted and did not hold does pacing start at once.
    bool held = SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() == interval;
    m_swapInterval = interval;
    m_pace = interval != 0 && !held;
    // At 60 Hz the period is 16,666,666 ns. RefreshRate falls back to 60, so the divisor is not
    // zero.
    m_pacePeriodNs = 1000000000LL / RefreshRate();
    m_nextPresentNs = 0;
    m_lastPresentNs = 0;
    m_fastSwaps = 0;
}

// Takes the first known rate in this order: the one requested for full screen, the window's mode,
// the desktop mode of the display the window is on, and finally 60. SDL reports 0 for an unknown
// rate, hence the tests above zero.
int D3DDevice::RefreshRate() const
{
    if (!m_pp.Windowed && m_pp.FullScreen_RefreshRateInHz > 0)
        return (int)m_pp.FullScreen_RefreshRateInHz;
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(m_sdlWindow, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    int display = SDL_GetWindowDisplayIndex(m_sdlWindow);
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

namespace {
// A steady clock is needed because pacing subtracts times; a clock the system can set back would
// produce long sleeps.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Called right after each swap. It either watches whether the driver really waits or does the
// waiting itself. With the interval at 0 it does neither.
void D3DDevice::PacePresent()
{
    int64_t now = SteadyNs();
    if (!m_pace && m_swapInterval != 0) {
        // The interval reads as set; a run of swaps far quicker than a refresh says it is ignored.
        if (m_lastPresentNs && now - m_lastPresentNs < m_pacePeriodNs / 2)
            m_fastSwaps++;
        else
            m_fastSwaps = 0;
        m_lastPresentNs = now;
        if (m_fastSwaps < 8)
            return;
        // Pacing stays on until ApplySwapInterval runs again. With the next time at zero, this
        // present only sets the schedule and does not sleep.
        m_pace = true;
        m_nextPresentNs = 0;
    }
    if (!m_pace)
        return;
    if (now < m_nextPresentNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(m_nextPresentNs - now));
        // The next time advances from the schedule, not from the moment of waking, so oversleeping
        // by a millisecond does not add up over the frames.
        m_nextPresentNs += m_pacePeriodNs;
    } else {
        // A late frame starts a new schedule from now. Advancing the old one would let the
        // following frames rush through without waiting to catch up.
        m_nextPresentNs = now + m_pacePeriodNs;
    }
}

// Puts every state back to the Direct3D 8 defaults and releases the textures, stream and indices
// that were set. Init, Reset and WarmUp use it. It needs a render target, whose size becomes the
// viewport. Lights are forgotten altogether, so their indices become unset again.
void D3DDevice::ResetStates()
{
    memset(m_rs, 0, sizeof m_rs);
    // The depth test starts enabled only when the device was given its own depth buffer.
    m_rs[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = TRUE;
    m_rs[D3DRS_LASTPIXEL] = TRUE;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float-valued states are stored as bit patterns; a plain 1 here would be read back as a tiny
    // denormal number.
    m_rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    m_rs[D3DRS_FOGEND] = FloatBits(1.0f);
    m_rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    m_rs[D3DRS_STENCILFAIL] = m_rs[D3DRS_STENCILZFAIL] = m_rs[D3DRS_STENCILPASS] =
        D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_rs[D3DRS_CLIPPING] = TRUE;
    m_rs[D3DRS_LIGHTING] = TRUE;
    m_rs[D3DRS_COLORVERTEX] = TRUE;
    m_rs[D3DRS_LOCALVIEWER] = TRUE;
    m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    m_rs[D3DRS_POINTSIZE_MIN] = FloatBits(0.0f);
    m_rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    m_rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    m_rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_rs[D3DRS_POSITIONORDER] = 3; // cubic
    m_rs[D3DRS_NORMALORDER] = 1;   // linear
    for (DWORD s = 0; s < 8; s++) {
        DWORD* t = m_tss[s];
        memset(t, 0, sizeof(DWORD) * D3DTSS_COUNT);
        // Only stage 0 is active by default: texture times current colour, with alpha from the
        // texture. The first disabled stage ends the chain.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set of its own number.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        if (m_textures[s])
            m_textures[s]->Release();
        m_textures[s] = nullptr;
        Identity(m_texture[s]);
    }
    Identity(m_world);
    Identity(m_view);
    Identity(m_proj);
    memset(&m_material, 0, sizeof m_material);
    m_lights.clear();
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    if (m_indices)
        m_indices->Release();
    m_indices = nullptr;
    m_baseVertex = 0;
    m_fvf = 0;
    m_pixelShader = 0;
    m_viewport = {0, 0, m_renderTarget->m_width, m_renderTarget->m_height, 0.0f, 1.0f};

    // Every uniform value from the state.
    memset(&m_uniforms, 0, sizeof m_uniforms);
    for (int s = 0; s < 8; s++)
        memcpy(m_uniforms.texMatrix[s], &m_texture[s], 64);
    ColorToFloats(0, m_uniforms.ambient);
    ColorToFloats(m_rs[D3DRS_FOGCOLOR], m_uniforms.fogColor);
    ColorToFloats(m_rs[D3DRS_TEXTUREFACTOR], m_uniforms.textureFactor);
    m_uniforms.fogParams[0] = 0.0f;
    m_uniforms.fogParams[1] = 1.0f;
    m_uniforms.fogParams[2] = 1.0f;
    m_uniforms.fogParams[3] = 1.0f;
    m_uniforms.pointParams[0] = 1.0f;
    m_uniforms.pointParams[1] = 0.0f;
    m_uniforms.pointParams[2] = 64.0f;
    m_uniforms.pointScale[0] = 1.0f;
    m_uniforms.matPower[0] = 0.0f;
    for (int b = 0; b < 3; b++) {
        // Marks each block as changed from its first byte to its last, so the whole of it is
        // uploaded.
        m_uniformLo[b] = kFFBlockStart[b];
        m_uniformHi[b] = kFFBlockStart[b + 1];
    }
    m_uniformsDirty = true;
    // The cached GL state may reflect the old settings, so everything is marked for setting again.
    // The 0xFF holds one bit for each of the eight samplers, and the invalid key forces a new
    // program lookup.
    m_dirty = DirtyAll;
    m_dirtySamplers = 0xFF;
    m_keyValid = false;
}

// m_lostState is 0 for a working device, 1 while it is lost and 2 when it is ready for Reset.
// Minimising moves it to 1; the first call after the window is restored moves it to 2; it stays
// there until Reset succeeds.
HRESULT D3DDevice::TestCooperativeLevel()
{
    TRACE("TestCooperativeLevel()");
    if (CheckMinimised() || m_forcedLost) {
        m_lostState = 1;
        return D3DERR_DEVICELOST;
    }
    if (m_lostState == 1)
        m_lostState = 2;
    return m_lostState == 2 ? D3DERR_DEVICENOTRESET : D3D_OK;
}

// A window that is gone is not counted as minimised, and SDL is not asked about it.
bool D3DDevice::CheckMinimised()
{
    return !WindowGone() && (SDL_GetWindowFlags(m_sdlWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

// A fixed 256 MiB, whatever is allocated.
UINT D3DDevice::GetAvailableTextureMem()
{
    return 256u << 20;
}

HRESULT D3DDevice::GetDirect3D(IDirect3D8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *pp = m_d3d;
    return D3D_OK;
}

HRESULT D3DDevice::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
}

// In a window this is the desktop's mode, since the device has not changed it; in full screen it
// is built from the present parameters. The rate may then be 0, as it is whatever was requested.
HRESULT D3DDevice::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    if (m_pp.Windowed)
        return m_d3d->GetAdapterDisplayMode(0, mode);
    mode->Width = m_pp.BackBufferWidth;
    mode->Height = m_pp.BackBufferHeight;
    mode->RefreshRate = m_pp.FullScreen_RefreshRateInHz;
    mode->Format = m_pp.BackBufferFormat;
    return D3D_OK;
}

HRESULT D3DDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    p->AdapterOrdinal = 0;
    p->DeviceType = m_type;
    p->hFocusWindow = m_window;
    p->BehaviorFlags = m_behaviorFlags;
    return D3D_OK;
}

// Everything that can be refused is checked before anything is released, so a refused call leaves
// the buffers and states alone. After that the old targets go, new ones are made from the
// parameters, and all states return to defaults.
HRESULT D3DDevice::Reset(D3DPRESENT_PARAMETERS* pp)
{
    TRACE("Reset()");
    if (!pp || WindowGone())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (CheckMinimised() || m_forcedLost) {
        m_lostState = 1;
        return D3DERR_DEVICELOST;
    }
    // Counts the references that are not the device's own. A back buffer that is only the bound
    // target has a count of 1 and 1 internal, giving 0; after an unreleased GetBackBuffer it is 2
    // - 1, and Reset is refused. A device without a depth buffer gives 0.
    auto held = [this](D3DSurface* s) {
        if (!s)
            return 0;
        int internal = (m_renderTarget == s) + (m_depthStencil == s);
        return (int)s->RefCount() - internal;
    };
    if (m_defaultPoolCount > 0 || held(m_backBuffer) > 0 || held(m_autoDepth) > 0) {
        OutputDebugString("Direct3D: Reset refused while default-pool resources are alive");
        return D3DERR_INVALIDCALL;
    }
    // The same replacement of an unknown format that CreateBackBuffers makes, applied here so that
    // a bad format is found while the old buffers still exist.
    if (!D3DIsBackBufferFormat(pp->BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8
                                                                      : pp->BackBufferFormat) ||
        (pp->EnableAutoDepthStencil && !D3DIsDepthFormat(pp->AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    if (m_renderTarget)
        m_renderTarget->Release();
    if (m_depthStencil)
        m_depthStencil->Release();
    m_renderTarget = m_depthStencil = nullptr;
    DestroyBackBuffers();
    m_pp = *pp;
    if (!m_pp.BackBufferCount)
        m_pp.BackBufferCount = 1;
    ApplyWindowMode(m_pp);
    if (!CreateBackBuffers()) {
        // The old buffers are already gone, so the device reports that it needs another Reset, and
        // Present refuses to draw meanwhile.
        m_lostState = 2;
        return D3DERR_INVALIDCALL;
    }
    StatePicture(nullptr, nullptr);
    *pp = m_pp;
    ApplySwapInterval();
    ResetStates();
    m_lostState = 0;
    return D3D_OK;
}

// Copies the back buffer to the window, swaps, paces, and then restores the application's target.
// The source and destination rectangles, the window override and the dirty region are ignored. The
// back buffer keeps its contents, since it is a texture of the device and not the window's own
// buffer.
HRESULT D3DDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    TRACE("Present()");
    if (WindowGone() || !WindowStillOnDisplay(m_drawWindow))
        return D3DERR_INVALIDCALL;
    if (CheckMinimised() || m_forcedLost)
        m_lostState = 1;
    // Also covers state 2: a device that has been lost presents nothing until it is reset, even
    // with its window visible again.
    if (m_lostState != 0)
        return D3DERR_DEVICELOST;
    // A failure armed by SrD3DFailNextPresent is reported once and then cleared. It stays armed
    // while the device is lost, because that test comes first.
    if (FAILED(m_presentFailure)) {
        HRESULT hr = m_presentFailure;
        m_presentFailure = D3D_OK;
        return hr;
    }
    MakeCurrent();
    int dw = 0, dh = 0;
    StatePicture(&dw, &dh);
    GLuint src = FramebufferFor(m_backBuffer, nullptr);
    // The scissor test limits both the clear and the blit, so a leftover scissor would cut the
    // picture.
    if (m_gl.scissorTest != 0) {
        glDisable(GL_SCISSOR_TEST);
        m_gl.scissorTest = 0;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The cache must follow the direct bind, or the BindDrawFramebuffer below could take the old
    // target for still bound.
    m_gl.drawFbo = 0;
    int bw = (int)m_backBuffer->m_width, bh = (int)m_backBuffer->m_height;
    bool same = dw == bw && dh == bh;
    // A window of another size shows the picture at the largest size of its shape that fits,
    // centred, with black beside it.
    RECT to = PictureRectInWindow(bw, bh, dw, dh);
    if (to.left > 0 || to.top > 0 || to.right < dw || to.bottom < dh) {
        OpenColorMask();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The destination's top and bottom are swapped, because row 0 of the back buffer is the top of
    // the picture while GL counts window rows from the bottom. A 640x480 picture in a 1280x720
    // window goes to x 160 to 1120 and y 720 down to 0. Linear filtering is used only when the
    // sizes differ.
    glBlitFramebuffer(0, 0, bw, bh, to.left, dh - to.top, to.right, dh - to.bottom,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_sdlWindow);
    PacePresent();
    // Drawing after a present continues on the application's target, not on the window.
    BindDrawFramebuffer(FramebufferFor(m_renderTarget, m_depthStencil));
    // The counts of the finished frame become the last frame's, and the next frame starts from
    // zero.
    m_lastStats = m_stats;
    m_stats = SrD3DFrameStats();
    return D3D_OK;
}

// There is one real surface, so every index below the count returns it. The caller gets a
// reference that must be released before Reset.
HRESULT D3DDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** pp)
{
    if (!pp || index >= m_pp.BackBufferCount)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *pp = m_backBuffer;
    return D3D_OK;
}

void D3DDevice::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp)
{
    TRACE("SetGammaRamp()");
    if (!ramp)
        return;
    // Kept even when it cannot be applied, so GetGammaRamp returns what was set.
    m_gamma = *ramp;
    // Through the display layer, which puts the saved ramp back on any exit; straight to the
    // window only where that layer has no window of its own.
    if (!WindowGone() && !SetDeviceGammaRamp(nullptr, &m_gamma))
        SDL_SetWindowGammaRamp(m_sdlWindow, m_gamma.red, m_gamma.green, m_gamma.blue);
}

void D3DDevice::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    if (ramp)
        *ramp = m_gamma;
}

// A null colour surface keeps the present target, whereas a null depth surface takes the depth
// buffer away. All checks, including whether GL can combine the pair, come before any change, so a
// refused call leaves the old targets bound.
HRESULT D3DDevice::SetRenderTarget(IDirect3DSurface8* rt, IDirect3DSurface8* ds)
{
    TRACE("SetRenderTarget(%p, %p)", (void*)rt, (void*)ds);
    MakeCurrent();
    D3DSurface* colour = rt ? D3DSurfaceFromInterface(rt) : m_renderTarget;
    D3DSurface* depth = D3DSurfaceFromInterface(ds);
    if (!colour || colour->m_kind != SurfaceKind::GpuColour ||
        (depth && depth->m_kind != SurfaceKind::Depth))
        return D3DERR_INVALIDCALL;
    // The depth buffer may be larger than the target but not smaller on either side.
    if (depth && (depth->m_width < colour->m_width || depth->m_height < colour->m_height))
        return D3DERR_INVALIDCALL;
    GLuint fbo = FramebufferFor(colour, depth);
    if (!fbo)
        return D3DERR_INVALIDCALL;
    // New references are taken before old ones are dropped, as either surface may be the one
    // already bound; releasing first could bring its count to zero.
    colour->AddRef();
    if (depth)
        depth->AddRef();
    if (m_renderTarget)
        m_renderTarget->Release();
    if (m_depthStencil)
        m_depthStencil->Release();
    m_renderTarget = colour;
    m_depthStencil = depth;
    BindDrawFramebuffer(fbo);
    // Changing the target resets the viewport to all of it, so an application must set its own
    // viewport afterwards.
    m_viewport = {0, 0, colour->m_width, colour->m_height, 0.0f, 1.0f};
    // The program dithers by the target's format.
    m_dirty |= DirtyViewport | DirtyBlend | DirtyProgram;
    return D3D_OK;
}

HRESULT D3DDevice::GetRenderTarget(IDirect3DSurface8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    m_renderTarget->AddRef();
    *pp = m_renderTarget;
    return D3D_OK;
}

// Without a depth buffer the result is a null pointer together with an error; otherwise the caller
// gets its own reference.
HRESULT D3DDevice::GetDepthStencilSurface(IDirect3DSurface8** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = m_depthStencil;
    if (!m_depthStencil)
        return D3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    return D3D_OK;
}

// Only keeps the pairing with EndScene: a second BeginScene without an EndScene is refused, and so
// is an EndScene without a begin. No GL work is done.
HRESULT D3DDevice::BeginScene()
{
    TRACE("BeginScene()");
    if (m_inScene || WindowGone())
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT D3DDevice::EndScene()
{
    TRACE("EndScene()");
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// Clears the chosen buffers inside the viewport, using the scissor test because glClear otherwise
// covers the whole target. The write masks that glClear obeys are opened first, and the matching
// dirty bits have the application's settings restored by a later draw.
HRESULT D3DDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                         DWORD stencil)
{
    TRACE("Clear(%u, %p, 0x%x, 0x%08x, %g, %u)", count, (const void*)rects, flags, color, z,
          stencil);
    if (WindowGone())
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depthStencil)
        return D3DERR_INVALIDCALL;
    // Asking for stencil on a buffer without it is not an error; the flag is dropped and the rest
    // is cleared. The line above has made sure that a depth buffer exists here.
    if ((flags & D3DCLEAR_STENCIL) && !D3DHasStencil(m_depthStencil->m_format))
        flags &= ~(DWORD)D3DCLEAR_STENCIL;
    MakeCurrent();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        OpenColorMask();
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // The depth is clamped, so 1.5 clears to 1.
        glClearDepth(z < 0.0f ? 0.0 : z > 1.0f ? 1.0 : z);
        if (m_gl.depthMask != 1) {
            glDepthMask(GL_TRUE);
            m_gl.depthMask = 1;
            m_dirty |= DirtyDepth;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil((GLint)stencil);
        glStencilMask(0xFFFFFFFFu);
        // The cached entry takes the value just given to glStencilMask, and the dirty bit has the
        // stencil state set again.
        m_gl.stencilKey[5] = ~0u;
        m_dirty |= DirtyStencil;
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask)
        return D3D_OK;
    // Within the viewport, and within each rectangle when some are given.
    LONG vx0 = (LONG)m_viewport.X, vy0 = (LONG)m_viewport.Y;
    LONG vx1 = vx0 + (LONG)m_viewport.Width, vy1 = vy0 + (LONG)m_viewport.Height;
    if (m_gl.scissorTest != 1) {
        glEnable(GL_SCISSOR_TEST);
        m_gl.scissorTest = 1;
    }
    // Cuts a rectangle down to the viewport: x from 50 to 150 in a viewport from 100 to 300 clears
    // 100 to 150. An empty or outside rectangle is skipped, which also keeps negative sizes from
    // glScissor. The y values go in unflipped, because row 0 of a target is its top.
    auto clearRect = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        if (x0 < vx0)
            x0 = vx0;
        if (y0 < vy0)
            y0 = vy0;
        if (x1 > vx1)
            x1 = vx1;
        if (y1 > vy1)
            y1 = vy1;
        if (x1 <= x0 || y1 <= y0)
            return;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glClear(mask);
    };
    // A count without rectangles, or rectangles with a zero count, clears the whole viewport.
    if (count && rects) {
        for (DWORD i = 0; i < count; i++)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    } else {
        clearRect(vx0, vy0, vx1, vy1);
    }
    glDisable(GL_SCISSOR_TEST);
    m_gl.scissorTest = 0;
    return D3D_OK;
}

// Stores the matrix and marks only what depends on it. Setting an identical matrix again ends
// early, so redundant calls cause no uploads.
HRESULT D3DDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    TRACE("SetTransform(%u, [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g])",
          (unsigned)state, m->_11, m->_12, m->_13, m->_14, m->_21, m->_22, m->_23, m->_24, m->_31,
          m->_32, m->_33, m->_34, m->_41, m->_42, m->_43, m->_44);
    D3DMATRIX* dst;
    // Each accepted state picks the stored matrix; the rest of the function works through this
    // pointer. The other world matrices are accepted without effect, and GetTransform refuses
    // them.
    if (state == D3DTS_WORLD)
        dst = &m_world;
    else if (state == D3DTS_VIEW)
        dst = &m_view;
    else if (state == D3DTS_PROJECTION)
        dst = &m_proj;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        dst = &m_texture[state - D3DTS_TEXTURE0];
    else if ((DWORD)state > 256 && (DWORD)state < 512)
        return D3D_OK; // vertex blending matrices are kept by nobody
    else
        return D3DERR_INVALIDCALL;
    if (!StateChanged(memcmp(dst, m, sizeof *m) != 0))
        return D3D_OK;
    // A projection whose last column is 0, 0, 0, 1 leaves w at one, as an orthographic one does.
    // Only a change between the two kinds needs another program; this must be compared before the
    // old matrix is overwritten.
    auto affine = [](const D3DMATRIX& p) {
        return p._14 == 0.0f && p._24 == 0.0f && p._34 == 0.0f && p._44 == 1.0f;
    };
    // Table fog chooses device or eye depth by the projection.
    if (state == D3DTS_PROJECTION && affine(*dst) != affine(*m))
        m_dirty |= DirtyProgram;
    *dst = *m;
    // Texture matrices go straight into the uniforms, 16 floats of 4 bytes. The others are only
    // marked, since what the shader needs from them is worked out together later.
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        float* f = m_uniforms.texMatrix[state - D3DTS_TEXTURE0];
        memcpy(f, m, 64);
        MarkUniforms(f, 64);
    } else {
        m_dirty |= DirtyTransform;
        // Lights are given in world space, so a new view changes their values for the shader.
        if (state == D3DTS_VIEW)
            m_dirty |= DirtyLights;
    }
    return D3D_OK;
}

HRESULT D3DDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        *m = m_world;
    else if (state == D3DTS_VIEW)
        *m = m_view;
    else if (state == D3DTS_PROJECTION)
        *m = m_proj;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *m = m_texture[state - D3DTS_TEXTURE0];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Computes the stored matrix times the given one, with rows of the first and columns of the
// second. The product goes to a separate matrix, as writing in place would spoil values still to
// be read, and SetTransform then does the marking.
HRESULT D3DDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m)
{
    D3DMATRIX cur, r;
    if (!m || FAILED(GetTransform(state, &cur)))
        return D3DERR_INVALIDCALL;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++)
                s += cur.m[i][k] * m->m[k][j];
            r.m[i][j] = s;
        }
    return SetTransform(state, &r);
}

// Bounds are checked against the current render target, so the target must be set first. An empty
// viewport is refused.
HRESULT D3DDevice::SetViewport(const D3DVIEWPORT8* vp)
{
    if (!vp)
        return D3DERR_INVALIDCALL;
    TRACE("SetViewport(%u, %u, %u, %u, %g, %g)", vp->X, vp->Y, vp->Width, vp->Height, vp->MinZ,
          vp->MaxZ);
    if (vp->Width == 0 || vp->Height == 0 || vp->X + vp->Width > m_renderTarget->m_width ||
        vp->Y + vp->Height > m_renderTarget->m_height || vp->MinZ < 0.0f || vp->MaxZ > 1.0f)
        return D3DERR_INVALIDCALL;
    if (!StateChanged(memcmp(vp, &m_viewport, sizeof *vp) != 0))
        return D3D_OK;
    m_viewport = *vp;
    m_dirty |= DirtyViewport;
    return D3D_OK;
}

HRESULT D3DDevice::GetViewport(D3DVIEWPORT8* vp)
{
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = m_viewport;
    return D3D_OK;
}

// The material is kept twice: as given, for GetMaterial and the comparison, and as four-float
// uniforms for the shader.
HRESULT D3DDevice::SetMaterial(const D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    TRACE("SetMaterial(d %g %g %g %g, a %g %g %g %g, s %g %g %g %g, e %g %g %g %g, p %g)",
          m->Diffuse.r, m->Diffuse.g, m->Diffuse.b, m->Diffuse.a, m->Ambient.r, m->Ambient.g,
          m->Ambient.b, m->Ambient.a, m->Specular.r, m->Specular.g, m->Specular.b, m->Specular.a,
          m->Emissive.r, m->Emissive.g, m->Emissive.b, m->Emissive.a, m->Power);
    if (!StateChanged(memcmp(m, &m_material, sizeof *m) != 0))
        return D3D_OK;
    m_material = *m;
    memcpy(m_uniforms.matDiffuse, &m->Diffuse, 16);
    memcpy(m_uniforms.matAmbient, &m->Ambient, 16);
    memcpy(m_uniforms.matSpecular, &m->Specular, 16);
    memcpy(m_uniforms.matEmissive, &m->Emissive, 16);
    m_uniforms.matPower[0] = m->Power;
    // One range of 80 bytes covers all five vectors, which relies on them lying one after another
    // in the uniforms, starting with matDiffuse.
    MarkUniforms(m_uniforms.matDiffuse, 5 * 16);
    return D3D_OK;
}

HRESULT D3DDevice::GetMaterial(D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = m_material;
    return D3D_OK;
}

// The type is checked before the map is touched, so a refused call leaves no entry behind. Setting
// a light does not enable it; a disabled light is only stored, and LightEnable does the marking
// when it is switched on.
HRESULT D3DDevice::SetLight(DWORD index, const D3DLIGHT8* l)
{
    if (!l)
        return D3DERR_INVALIDCALL;
    TRACE("SetLight(%u, type %u, d %g %g %g, pos %g %g %g, dir %g %g %g, range %g)", index,
          (unsigned)l->Type, l->Diffuse.r, l->Diffuse.g, l->Diffuse.b, l->Position.x, l->Position.y,
          l->Position.z, l->Direction.x, l->Direction.y, l->Direction.z, l->Range);
    if (l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    Light& slot = m_lights[index];
    if (!StateChanged(memcmp(&slot.data, l, sizeof *l) != 0))
        return D3D_OK;
    // Must be read before the copy below. The program depends on the types of the enabled lights,
    // their other values only on uniforms.
    bool typeChanged = slot.data.Type != l->Type;
    slot.data = *l;
    if (slot.enabled) {
        m_dirty |= DirtyLights;
        if (typeChanged)
            m_dirty |= DirtyProgram;
    }
    return D3D_OK;
}

HRESULT D3DDevice::GetLight(DWORD index, D3DLIGHT8* l)
{
    auto it = m_lights.find(index);
    if (!l || it == m_lights.end())
        return D3DERR_INVALIDCALL;
    *l = it->second.data;
    return D3D_OK;
}

// Works even for an index that was never set. Switching a light changes both the light values and
// the program, so both are marked.
HRESULT D3DDevice::LightEnable(DWORD index, BOOL enable)
{
    TRACE("LightEnable(%u, %d)", index, enable);
    auto it = m_lights.find(index);
    if (it == m_lights.end()) {
        // An unset light enabled takes the default directional light.
        Light def;
        def.data.Type = D3DLIGHT_DIRECTIONAL;
        def.data.Diffuse = {1, 1, 1, 0};
        def.data.Direction = {0, 0, 1};
        it = m_lights.emplace(index, def).first;
    }
    bool on = enable != FALSE;
    if (!StateChanged(it->second.enabled != on))
        return D3D_OK;
    it->second.enabled = on;
    m_dirty |= DirtyLights | DirtyProgram;
    return D3D_OK;
}

HRESULT D3DDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    auto it = m_lights.find(index);
    if (!enable || it == m_lights.end())
        return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// Stores the value and marks the part of the pipeline that reads it. A state that changes the
// shader's code marks the program, a state that is only a number goes to the uniforms, and the
// rest mark a group of GL settings. A state with no case is stored for GetRenderState and
// otherwise has no effect here.
HRESULT D3DDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    TRACE("SetRenderState(%s, %u)", D3DRenderStateName(state), value);
    if ((DWORD)state >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    if (!StateChanged(m_rs[state] != value))
        return D3D_OK;
    m_rs[state] = value;
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: m_dirty |= DirtyDepth; break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_COLORWRITEENABLE: m_dirty |= DirtyBlend; break;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_ZBIAS: m_dirty |= DirtyRaster; break;
    // Touches two groups: the GL raster settings and the choice of program.
    case D3DRS_SHADEMODE: m_dirty |= DirtyRaster | DirtyProgram; break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK: m_dirty |= DirtyStencil; break;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_DITHERENABLE: m_dirty |= DirtyProgram; break;
    case D3DRS_ALPHAREF:
        // Only the low byte counts, on a scale of 0 to 255 and not 0 to 1: 0x180 gives 128.
        m_uniforms.alphaRef[0] = (float)(value & 0xFF);
        MarkUniforms(m_uniforms.alphaRef, 4);
        break;
    case D3DRS_AMBIENT:
        ColorToFloats(value, m_uniforms.ambient);
        MarkUniforms(m_uniforms.ambient, 16);
        break;
    case D3DRS_FOGCOLOR:
        ColorToFloats(value, m_uniforms.fogColor);
        MarkUniforms(m_uniforms.fogColor, 16);
        break;
    case D3DRS_TEXTUREFACTOR:
        ColorToFloats(value, m_uniforms.textureFactor);
        MarkUniforms(m_uniforms.textureFactor, 16);
        break;
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: {
        float s = BitsFloat(m_rs[D3DRS_FOGSTART]), e = BitsFloat(m_rs[D3DRS_FOGEND]);
        m_uniforms.fogParams[0] = s;
        m_uniforms.fogParams[1] = e;
        m_uniforms.fogParams[2] = BitsFloat(m_rs[D3DRS_FOGDENSITY]);
        // The reciprocal spares the shader a division: start 10 and end 60 give 0.02. Equal ends
        // would divide by zero, so the factor becomes 0. All four values are rebuilt whichever
        // state changed, as start and end arrive in separate calls.
        m_uniforms.fogParams[3] = e != s ? 1.0f / (e - s) : 0.0f;
        MarkUniforms(m_uniforms.fogParams, 16);
        break;
    }
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
        m_uniforms.pointParams[0] = BitsFloat(m_rs[D3DRS_POINTSIZE]);
        m_uniforms.pointParams[1] = BitsFloat(m_rs[D3DRS_POINTSIZE_MIN]);
        m_uniforms.pointParams[2] = BitsFloat(m_rs[D3DRS_POINTSIZE_MAX]);
        MarkUniforms(m_uniforms.pointParams, 12);
        break;
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
        m_uniforms.pointScale[0] = BitsFloat(m_rs[D3DRS_POINTSCALE_A]);
        m_uniforms.pointScale[1] = BitsFloat(m_rs[D3DRS_POINTSCALE_B]);
        m_uniforms.pointScale[2] = BitsFloat(m_rs[D3DRS_POINTSCALE_C]);
        MarkUniforms(m_uniforms.pointScale, 12);
        break;
    default: break;
    }
    return D3D_OK;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || (DWORD)state >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

HRESULT D3DDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** pp)
{
    if (!pp || stage >= 8)
        return D3DERR_INVALIDCALL;
    *pp = m_textures[stage];
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

// Each stage holds one reference to its texture. Null empties the stage.
HRESULT D3DDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    TRACE("SetTexture(%u, %p)", stage, (void*)texture);
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    D3DTexture* t = D3DTextureFromInterface(texture);
    if (!StateChanged(m_textures[stage] != t))
        return D3D_OK;
    if (t)
        t->AddRef();
    if (m_textures[stage])
        m_textures[stage]->Release();
    m_textures[stage] = t;
    m_dirty |= DirtyTextures;
    return D3D_OK;
}

HRESULT D3DDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= 8 || (DWORD)type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = m_tss[stage][type];
    return D3D_OK;
}

// Sampler settings are marked per stage, bump values go to the uniforms, and everything else, such
// as the colour operations, is part of the program.
HRESULT D3DDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    TRACE("SetTextureStageState(%u, %s, %u)", stage, D3DStageStateName(type), value);
    if (stage >= 8 || (DWORD)type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    if (!StateChanged(m_tss[stage][type] != value))
        return D3D_OK;
    m_tss[stage][type] = value;
    switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY:
        m_dirty |= DirtySamplers;
        // One bit per stage, so only the changed samplers are set again: stage 3 sets 0x08.
        m_dirtySamplers |= 1u << stage;
        break;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: {
        float* b = m_uniforms.bumpEnv[stage];
        // The four matrix states have consecutive numbers, so the difference gives the index 0 to
        // 3.
        b[type - D3DTSS_BUMPENVMAT00] = BitsFloat(value);
        MarkUniforms(b, 16);
        break;
    }
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: {
        float* b = m_uniforms.bumpEnvLum[stage];
        b[type == D3DTSS_BUMPENVLSCALE ? 0 : 1] = BitsFloat(value);
        MarkUniforms(b, 8);
        break;
    }
    default: m_dirty |= DirtyProgram; break;
    }
    return D3D_OK;
}

// Every combination of states is reported as drawable in one pass; nothing is examined.
HRESULT D3DDevice::ValidateDevice(DWORD* passes)
{
    if (passes)
        *passes = 1;
    return D3D_OK;
}

HRESULT D3DDevice::SetVertexShader(DWORD handle)
{
    TRACE("SetVertexShader(0x%x)", handle);
    // A handle is an FVF code; programmable vertex shaders (odd handles above it) are not made
    // here.
    if (handle & D3DFVF_RESERVED0)
        return D3DERR_INVALIDCALL;
    if (!StateChanged(m_fvf != handle))
        return D3D_OK;
    m_fvf = handle;
    m_dirty |= DirtyProgram;
    return D3D_OK;
}

HRESULT D3DDevice::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = m_fvf;
    return D3D_OK;
}

// Only stream 0 feeds drawing. Streams 1 to 15 are accepted and ignored, and GetStreamSource
// reports them as empty.
HRESULT D3DDevice::SetStreamSource(UINT n, IDirect3DVertexBuffer8* vb, UINT stride)
{
    TRACE("SetStreamSource(%u, %p, %u)", n, (void*)vb, stride);
    if (n != 0)
        return n < 16 ? D3D_OK : D3DERR_INVALIDCALL;
    D3DVertexBuffer* b = static_cast<D3DVertexBuffer*>(vb);
    if (!StateChanged(b != m_stream || stride != m_streamStride))
        return D3D_OK;
    // The same buffer may come back with another stride, so the new reference is taken before the
    // old one is released; the other order could destroy the buffer.
    if (b)
        b->AddRef();
    if (m_stream)
        m_stream->Release();
    m_stream = b;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT D3DDevice::GetStreamSource(UINT n, IDirect3DVertexBuffer8** pp, UINT* stride)
{
    if (!pp || !stride || n >= 16)
        return D3DERR_INVALIDCALL;
    *pp = n == 0 ? m_stream : nullptr;
    *stride = n == 0 ? m_streamStride : 0;
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

// As in SetStreamSource, the reference is taken first, because the same buffer may be set with a
// different base vertex.
HRESULT D3DDevice::SetIndices(IDirect3DIndexBuffer8* ib, UINT baseVertex)
{
    TRACE("SetIndices(%p, %u)", (void*)ib, baseVertex);
    D3DIndexBuffer* b = static_cast<D3DIndexBuffer*>(ib);
    if (!StateChanged(b != m_indices || baseVertex != m_baseVertex))
        return D3D_OK;
    if (b)
        b->AddRef();
    if (m_indices)
        m_indices->Release();
    m_indices = b;
    m_baseVertex = baseVertex;
    return D3D_OK;
}

HRESULT D3DDevice::GetIndices(IDirect3DIndexBuffer8** pp, UINT* baseVertex)
{
    if (!pp || !baseVertex)
        return D3DERR_INVALIDCALL;
    *pp = m_indices;
    *baseVertex = m_baseVertex;
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

// Shared by CreatePixelShader and SrD3DCreatePixelShaderFromGlsl. The test compile uses a
// throwaway shader object and a made-up key, so errors appear at creation and not at the first
// draw. The handle is written only on success.
HRESULT D3DDevice::AddPixelShader(const std::string& glsl, unsigned stagesUsed, DWORD* handle)
{
    PixelShaderRecord r;
    r.glsl = glsl;
    r.stagesUsed = stagesUsed;
    // Check that the text builds with the fragment stage before handing out a handle.
    MakeCurrent();
    ProgramKey key;
    // A plain transformed vertex with a diffuse colour is enough for the test. Entry 3 of the key
    // holds the pixel shader handle in real keys; this value only stands for "some shader".
    key.w[0] = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    key.w[3] = 0xFFFFFFFFu;
    std::string fs = D3DFragmentShaderSource(key, &r);
    GLuint sh = glCreateShader(GL_FRAGMENT_SHADER);
    const char* src = fs.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        std::string msg = std::string("Direct3D: pixel shader does not compile: ") + log;
        OutputDebugString(msg.c_str());
    }
    glDeleteShader(sh);
    if (!ok)
        return D3DERR_INVALIDCALL;
    DWORD h = m_nextPixelShader++;
    m_pixelShaders[h] = std::move(r);
    *handle = h;
    return D3D_OK;
}

// Measures the token stream, translates it to GLSL and has AddPixelShader check and register the
// text. The handle is zeroed first, so after most failures it reads as no shader.
HRESULT D3DDevice::CreatePixelShader(const DWORD* tokens, DWORD* handle)
{
    TRACE("CreatePixelShader(%p)", (const void*)tokens);
    if (!tokens || !handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    // The token stream ends at the end token; a stream without one within reason is refused.
    size_t count = 0;
    const size_t maxTokens = 1u << 16;
    while (count < maxTokens && tokens[count] != D3DPS_END())
        count++;
    if (count == maxTokens)
        return D3DERR_INVALIDCALL;
    // The end token is part of the count given to the translator.
    count++;
    std::string glsl, error;
    PixelShaderInfo info;
    if (!TranslatePixelShader(tokens, count, glsl, info, error)) {
        std::string msg = "Direct3D: CreatePixelShader: " + error;
        OutputDebugString(msg.c_str());
        return D3DERR_INVALIDCALL;
    }
    return AddPixelShader(glsl, info.textureStagesUsed, handle);
}

// Handle 0 means no pixel shader and is always accepted; any other must have been created and not
// deleted. The textures are marked too, since the shader decides which stages are used.
HRESULT D3DDevice::SetPixelShader(DWORD handle)
{
    TRACE("SetPixelShader(%u)", handle);
    if (handle && !m_pixelShaders.count(handle))
        return D3DERR_INVALIDCALL;
    if (!StateChanged(m_pixelShader != handle))
        return D3D_OK;
    m_pixelShader = handle;
    m_dirty |= DirtyProgram | DirtyTextures;
    return D3D_OK;
}

HRESULT D3DDevice::GetPixelShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = m_pixelShader;
    return D3D_OK;
}

// Removes the shader and every program linked with it. Those programs are found by the handle in
// entry 3 of their key.
HRESULT D3DDevice::DeletePixelShader(DWORD handle)
{
    TRACE("DeletePixelShader(%u)", handle);
    auto it = m_pixelShaders.find(handle);
    if (it == m_pixelShaders.end())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Programs built with it go too; a deleted handle that is still set draws as no shader.
    for (auto p = m_programs.begin(); p != m_programs.end();) {
        if (p->first.w[3] == handle) {
            // The pointer must be cleared before the entry is erased, as the map owns the program
            // object.
            if (m_currentProgram == p->second.get())
                m_currentProgram = nullptr;
            glDeleteProgram(p->second->program);
            // GL may give the same name to a later program, and a stale cached name would then
            // make that one look bound already.
            if (m_gl.program == p->second->program)
                m_gl.program = 0;
            // erase returns the next entry, which is why the loop header does not advance the
            // iterator.
            p = m_programs.erase(p);
        } else {
            ++p;
        }
    }
    m_pixelShaders.erase(it);
    if (m_pixelShader == handle)
        m_pixelShader = 0;
    m_dirty |= DirtyProgram;
    m_keyValid = false;
    return D3D_OK;
}

// Each of the eight registers is four floats, 16 bytes. The uniforms are the only copy, which
// GetPixelShaderConstant reads back.
HRESULT D3DDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count)
{
    TRACE("SetPixelShaderConstant(%u, %p, %u)", reg, data, count);
    // Written as a subtraction so that a huge count cannot wrap; reg is already known to be below
    // 8. From register 6, a count of 2 fits and 3 is refused.
    if (!data || reg >= 8 || count > 8 - reg)
        return D3DERR_INVALIDCALL;
    float* dst = m_uniforms.psConst[reg];
    if (!StateChanged(memcmp(dst, data, count * 16) != 0))
        return D3D_OK;
    memcpy(dst, data, count * 16);
    MarkUniforms(dst, count * 16);
    return D3D_OK;
}

HRESULT D3DDevice::GetPixelShaderConstant(DWORD reg, void* data, DWORD count)
{
    if (!data || reg >= 8 || count > 8 - reg)
        return D3DERR_INVALIDCALL;
    memcpy(data, m_uniforms.psConst[reg], count * 16);
    return D3D_OK;
}

// Widens each block's changed range to include the given bytes. The field must lie inside
// m_uniforms, since its offset is taken from there. Ranges are offsets from the start of the whole
// structure, not of the block.
void D3DDevice::MarkUniforms(const void* field, size_t bytes)
{
    size_t lo = (size_t)((const BYTE*)field - (const BYTE*)&m_uniforms), hi = lo + bytes;
    for (int b = 0; b < 3; b++) {
        // Cuts the change to this block. If a boundary lay at 256, bytes 240 to 272 would give 240
        // to 256 in one block and 256 to 272 in the next; a block they miss has l >= h and is
        // skipped.
        size_t l = std::max(lo, kFFBlockStart[b]), h = std::min(hi, kFFBlockStart[b + 1]);
        if (l >= h)
            continue;
        m_uniformLo[b] = std::min(m_uniformLo[b], l);
        m_uniformHi[b] = std::max(m_uniformHi[b], h);
    }
    m_uniformsDirty = true;
}

// Layer controls.
void SrD3DSetVSync(bool on, IDirect3DDevice8* device)
{
    g_vsyncRead = true;
    g_vsyncDefault = on;
    if (device) {
        D3DDevice* d = D3DDeviceFromInterface(device);
        d->m_vsync = on;
        d->MakeCurrent();
        d->ApplySwapInterval();
    }
}

SrD3DFrameStats SrD3DCurrentFrameStats(IDirect3DDevice8* device)
{
    return D3DDeviceFromInterface(device)->m_stats;
}

SrD3DFrameStats SrD3DLastFrameStats(IDirect3DDevice8* device)
{
    return D3DDeviceFromInterface(device)->m_lastStats;
}

void SrD3DEnableTrace(IDirect3DDevice8* device, bool on)
{
    D3DDeviceFromInterface(device)->m_trace = on;
}

// Swapping with an empty list hands the lines over without copying and leaves the device's list
// empty for the next collection.
std::vector<std::string> SrD3DTakeTrace(IDirect3DDevice8* device)
{
    std::vector<std::string> out;
    out.swap(D3DDeviceFromInterface(device)->m_traceLines);
    return out;
}

// Imitates a lost device. While the flag is set, TestCooperativeLevel, Present and Reset all
// report the loss, whatever the window does.
void SrD3DForceDeviceLost(IDirect3DDevice8* device)
{
    D3DDevice* d = D3DDeviceFromInterface(device);
    d->m_forcedLost = true;
    d->m_lostState = 1;
}

// Ends the imitation but leaves the device waiting for Reset, as after a real loss. A state other
// than 1 is left as it is.
void SrD3DEndDeviceLoss(IDirect3DDevice8* device)
{
    D3DDevice* d = D3DDeviceFromInterface(device);
    d->m_forcedLost = false;
    if (d->m_lostState == 1)
        d->m_lostState = 2;
}

// Takes effect once, in the next Present that gets past the window and loss checks. A success code
// disarms it, because Present looks only for failures.
void SrD3DFailNextPresent(IDirect3DDevice8* device, HRESULT hr)
{
    D3DDeviceFromInterface(device)->m_presentFailure = hr;
}

void SrD3DFailBufferCreation(IDirect3DDevice8* device, bool on)
{
    D3DDeviceFromInterface(device)->m_failBuffers = on;
}

void SrD3DFailBufferLocks(IDirect3DDevice8* device, bool on)
{
    D3DDeviceFromInterface(device)->m_failBufferLocks = on;
}

// Lets a caller supply GLSL directly, skipping the token translation. stagesUsed must then come
// from the caller, as nothing here works it out from the text.
HRESULT SrD3DCreatePixelShaderFromGlsl(IDirect3DDevice8* device, const std::string& glsl,
                                       unsigned stagesUsed, DWORD* handle)
{
    if (!device || !handle)
        return D3DERR_INVALIDCALL;
    return D3DDeviceFromInterface(device)->AddPixelShader(glsl, stagesUsed, handle);
}

size_t SrD3DProgramCount(IDirect3DDevice8* device)
{
    return D3DDeviceFromInterface(device)->m_programs.size();
}
