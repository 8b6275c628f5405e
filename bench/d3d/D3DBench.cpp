// A frame of 2,000 small textured, lit, fogged batches through the Direct3D-shaped layer, beside
// the same frame issued as plain OpenGL calls; prints both medians and their ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/core/WindowHandle.h"
#include "platform/d3d/D3D8.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/d3d/GLHeaders.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kBatches = 2000, kTextures = 8, kMaterials = 4;

// 32 bytes without gaps: position at 0, normal at 12, texture coordinates at 24. Both the Direct3D
// vertex format and the GL attribute pointers depend on this order, so change all three together.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The input shared by the two frames, so that they differ only in how the calls are issued.
// Matrices follow Direct3D's row-vector convention, with the translation in the fourth row.
struct SceneData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<D3DMATRIX> worlds;
    D3DMATRIX view{}, proj{};
    D3DMATERIAL8 materials[kMaterials]{};
    std::vector<uint32_t> texels[kTextures];
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// With row vectors the left matrix applies first, so world times view times projection is written
// in that order.
D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

const SceneData& Scene()
{
    static SceneData s;
    // The scene is built once, and filled vertices mark it as done. Both Init methods call this
    // before timing starts, so calls from Frame just return the reference.
    if (!s.vertices.empty())
        return s;
    // A box of half size 0.3: six faces of four vertices.
    const float h = 0.3f;
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0},
                                 {1, 0, 0},  {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; f++) {
        const float* n = normals[f];
        // Picks the face's horizontal axis u; the z faces replace it just below, and v is the
        // cross product of the normal and u. For normal (0, 0, -1), u is (1, 0, 0) and v is (0,
        // -1, 0), which puts corner 0 at (-0.3, -0.3, -0.3).
        float ux = n[1] != 0 ? 1.0f : n[2], uy = 0, uz = n[1] != 0 ? 0.0f : -n[0];
        if (n[2] != 0) {
            ux = n[2] < 0 ? 1.0f : -1.0f;
            uz = 0;
        }
        float vx = n[1] * uz - n[2] * uy, vy = n[2] * ux - n[0] * uz, vz = n[0] * uy - n[1] * ux;
        uint16_t base = (uint16_t)s.vertices.size();
        for (int c = 0; c < 4; c++) {
            // Bit 0 of c chooses the side along u and bit 1 the side along v; the texture
            // coordinates use the same bits.
            float su = (c & 1) ? 1.0f : -1.0f, sv = (c & 2) ? -1.0f : 1.0f;
            Vertex v = {h * (n[0] + su * ux + sv * vx),
                        h * (n[1] + su * uy + sv * vy),
                        h * (n[2] + su * uz + sv * vz),
                        n[0],
                        n[1],
                        n[2],
                        (c & 1) ? 1.0f : 0.0f,
                        (c & 2) ? 1.0f : 0.0f};
            s.vertices.push_back(v);
        }
        // Two triangles that share the edge 1-2 and wind the same way, so culling treats them
        // alike. The box ends up with 24 vertices and 36 indices; corners are not shared between
        // faces because their normals differ.
        const uint16_t q[6] = {0, 1, 2, 2, 1, 3};
        for (uint16_t i : q)
            s.indices.push_back((uint16_t)(base + i));
    }
    for (int i = 0; i < kBatches; i++) {
        D3DMATRIX w = Identity();
        // Turns each box about the y axis by a different angle, so no two neighbouring batches
        // share a world matrix.
        float a = i * 0.37f;
        w._11 = std::cos(a);
        w._13 = -std::sin(a);
        w._31 = std::sin(a);
        w._33 = std::cos(a);
        // Lays the 2000 boxes out in 50 columns and 40 rows at seven depths from 25 to 61, which
        // lies inside both the fog range and the clip planes. Batch 123 has column 23, row 2 and
        // depth step 4, so it stands at about (-1.3, -14.4, 49).
        w._41 = (float)(i % 50) * 0.9f - 22.0f;
        w._42 = (float)((i / 50) % 40) * 0.8f - 16.0f;
        w._43 = 25.0f + (float)(i % 7) * 6.0f;
        s.worlds.push_back(w);
    }
    s.view = Identity();
    s.proj = D3DMATRIX{};
    // A vertical field of view of 1 radian and an aspect of 4:3 to suit 640 by 480.
    float ys = 1.0f / std::tan(0.5f), xs = ys / (4.0f / 3.0f), zn = 1.0f, zf = 100.0f;
    s.proj._11 = xs;
    s.proj._22 = ys;
    // Depth runs from 0 at the near plane to 1 at the far plane after division by w, which _34
    // sets to the view depth. At z = 1 the terms cancel to 0; at z = 100 they give 100, equal to
    // w.
    s.proj._33 = zf / (zf - zn);
    s.proj._34 = 1.0f;
    s.proj._43 = -zn * zf / (zf - zn);
    for (int m = 0; m < kMaterials; m++) {
        s.materials[m].Diffuse = {0.6f + 0.1f * m, 0.8f, 1.0f - 0.1f * m, 1.0f};
        s.materials[m].Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    }
    // The red channel is shifted by 30 per texture so that the eight images differ. Each texel is
    // one 0xAARRGGBB word, and both upload paths rely on that layout.
    for (int t = 0; t < kTextures; t++) {
        s.texels[t].resize(64 * 64);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                s.texels[t][y * 64 + x] = 0xFF000000u | (uint32_t)((x * 4 + t * 30) & 255) << 16 |
                                          (uint32_t)((y * 4) & 255) << 8 |
                                          (uint32_t)(((x ^ y) * 8) & 255);
    }
    return s;
}

// Of unit length (0.09 + 0.36 + 0.55 = 1), which the GL shader needs because it uses the vector
// without normalising it.
const float kLightDir[3] = {0.3f, -0.6f, 0.7416198f};
const float kFogStart = 20.0f, kFogEnd = 70.0f;

SDL_Window* MakeWindow(const char* title)
{
    // The window stays hidden, but it still provides the surface that both versions present to.
    return SDL_CreateWindow(title, 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

// The frame through the layer.
struct LayerFrame {
    SDL_Window* window = nullptr;
    // The device is given this member's address, so the struct should stay where it is for as long
    // as the device lives.
    HWND__ hwnd;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* tex[kTextures]{};

    // Stops at the first failure and leaves what was made so far for Release, which tests each
    // pointer; the caller therefore calls Release in either case.
    bool Init()
    {
        const SceneData& s = Scene();
        // With vsync on, Present could wait for the display and the median would show the refresh
        // rate instead of the cost of the calls.
        SrD3DSetVSync(false);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        window = MakeWindow("layer");
        if (!d3d || !window)
            return false;
        // Must be set before CreateDevice, which reaches the SDL window through this handle.
        hwnd.sdlWindow = window;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = &hwnd;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &pp, &dev)))
            return false;
        dev->CreateVertexBuffer((UINT)(s.vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY,
                                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb);
        dev->CreateIndexBuffer((UINT)(s.indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                               D3DPOOL_MANAGED, &ib);
        BYTE* p;
        vb->Lock(0, 0, &p, 0);
        memcpy(p, s.vertices.data(), s.vertices.size() * sizeof(Vertex));
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        memcpy(p, s.indices.data(), s.indices.size() * 2);
        ib->Unlock();
        for (int t = 0; t < kTextures; t++) {
            dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[t]);
            D3DLOCKED_RECT lr;
            tex[t]->LockRect(0, &lr, nullptr, 0);
            // Copies row by row because Pitch is the layer's choice and may be larger than the 256
            // bytes of a row.
            for (int y = 0; y < 64; y++)
                memcpy((BYTE*)lr.pBits + y * lr.Pitch, &s.texels[t][y * 64], 64 * 4);
            tex[t]->UnlockRect(0);
        }
        return true;
    }

    void Frame()
    {
        const SceneData& s = Scene();
        // The clear colour equals the fog colour, so distant boxes fade into the background. The
        // GL frame uses the same colour as floats: 0x40, 0x50 and 0x60 are about 0.25, 0.3137 and
        // 0.376.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060, 1.0f, 0);
        dev->BeginScene();
        // The per-frame states a renderer sets, most of them unchanged from the last frame.
        dev->SetTransform(D3DTS_VIEW, &s.view);
        dev->SetTransform(D3DTS_PROJECTION, &s.proj);
        D3DLIGHT8 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1, 1, 1, 1};
        l.Ambient = {0.2f, 0.2f, 0.2f, 1};
        l.Direction = {kLightDir[0], kLightDir[1], kLightDir[2]};
        dev->SetLight(0, &l);
        dev->LightEnable(0, TRUE);
        // Adds 0x20 / 255, about 0.125, to the light's own ambient of 0.2; the GL shader has the
        // same sum written in as a constant.
        dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
        dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
        dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF405060);
        // Render states take a DWORD, so the float's bits are copied unchanged; a cast would turn
        // 20.0 into the integer 20.
        DWORD bits;
        memcpy(&bits, &kFogStart, 4);
        dev->SetRenderState(D3DRS_FOGSTART, bits);
        memcpy(&bits, &kFogEnd, 4);
        dev->SetRenderState(D3DRS_FOGEND, bits);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        dev->SetIndices(ib, 0);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        for (int i = 0; i < kBatches; i++) {
            // World matrix, texture and material all change from one batch to the next, since the
            // textures cycle by 8 and the materials by 4. Little here can be skipped as unchanged,
            // unlike the states set before the loop.
            dev->SetTransform(D3DTS_WORLD, &s.worlds[i]);
            dev->SetTexture(0, tex[i % kTextures]);
            dev->SetMaterial(&s.materials[i % kMaterials]);
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)s.vertices.size(), 0,
                                      (UINT)s.indices.size() / 3);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        // Waits until the GPU has finished, so the time covers the drawing and not just the
        // queuing of commands. The plain GL frame ends the same way.
        glFinish();
    }

    void Release()
    {
        // Unbinds the resources first, so that the device holds no reference to them when they are
        // released below. The device, the Direct3D object and the window follow in that order,
        // each after what depends on it.
        if (dev) {
            dev->SetTexture(0, nullptr);
            dev->SetStreamSource(0, nullptr, 0);
            dev->SetIndices(nullptr, 0);
        }
        for (auto* t : tex)
            if (t)
                t->Release();
        if (vb)
            vb->Release();
        if (ib)
            ib->Release();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        if (window)
            SDL_DestroyWindow(window);
    }
};

// The same frame written directly in OpenGL: one program, per-draw uniforms, a texture bind.
struct GLFrame {
    SDL_Window* window = nullptr;
    SDL_GLContext ctx = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, depth = 0;
    GLuint tex[kTextures]{};
    // Location -1 is GL's value for no uniform, and writes to it are ignored.
    GLint uWvp = -1, uWv = -1, uNormal = -1, uDiffuse = -1, uAmbient = -1;

    // Does not report a compile error itself; a shader that failed to compile makes the link fail,
    // and Init tests the link status.
    static GLuint Compile(GLenum type, const char* src)
    {
        GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &src, nullptr);
        glCompileShader(sh);
        return sh;
    }

    bool Init()
    {
        const SceneData& s = Scene();
        window = MakeWindow("gl");
        if (!window)
            return false;
        // SDL reads these attributes when it creates the context, so they have to be set before
        // that call.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        ctx = SDL_GL_CreateContext(window);
        if (!ctx)
            return false;
        SDL_GL_MakeCurrent(window, ctx);
        // The swap interval belongs to the current context, so this comes after
        // SDL_GL_MakeCurrent.
        SDL_GL_SetSwapInterval(0);
        // The projection gives Direct3D depth from 0 to w, and 2z - w stretches it to GL's -w to
        // w. Negating y reverses the winding, so GL's default counter-clockwise front matches
        // Direct3D's clockwise one. It also stores the picture upside down, which the blit in
        // Frame turns back. Lighting is done per vertex, with the sum clamped before it is
        // interpolated.
        const char* vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_wvp, u_wv;
uniform mat3 u_normal;
uniform vec4 u_diffuse, u_ambient;
uniform vec3 u_lightDir;
out vec4 v_colour;
out vec2 v_uv;
out float v_depth;
void main() {
    vec4 eye = u_wv * vec4(a_pos, 1.0);
    gl_Position = u_wvp * vec4(a_pos, 1.0);
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    vec3 n = u_normal * a_normal;
    float ndl = max(dot(n, -u_lightDir), 0.0);
    vec3 lit = u_ambient.rgb * vec3(0.2 + 0.125) + u_diffuse.rgb * ndl;
    v_colour = vec4(clamp(lit, 0.0, 1.0), u_diffuse.a);
    v_uv = a_uv;
    v_depth = eye.z;
})";
        // The fog factor falls from 1 at depth 20 to 0 at depth 70, so a point at depth 45 is half
        // texture colour and half fog. Alpha is left out of the fog.
        const char* fs = R"(#version 330 core
in vec4 v_colour;
in vec2 v_uv;
in float v_depth;
uniform sampler2D u_tex;
uniform vec4 u_fog;
out vec4 o_colour;
void main() {
    vec4 c = texture(u_tex, v_uv) * v_colour;
    float f = clamp((u_fog.y - v_depth) / (u_fog.y - u_fog.x), 0.0, 1.0);
    o_colour = vec4(mix(vec3(0.25, 0.3137, 0.376), c.rgb, f), c.a);
})";
        GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        // The shaders are only marked for deletion here; GL keeps them while they are attached and
        // frees them with the program.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok)
            return false;
        glUseProgram(program);
        uWvp = glGetUniformLocation(program, "u_wvp");
        uWv = glGetUniformLocation(program, "u_wv");
        uNormal = glGetUniformLocation(program, "u_normal");
        uDiffuse = glGetUniformLocation(program, "u_diffuse");
        uAmbient = glGetUniformLocation(program, "u_ambient");
        // Uniform calls write to the program in use, hence glUseProgram above. These three values
        // stay with the program, so Frame does not send them again.
        glUniform3fv(glGetUniformLocation(program, "u_lightDir"), 1, kLightDir);
        glUniform4f(glGetUniformLocation(program, "u_fog"), kFogStart, kFogEnd, 0, 0);
        glUniform1i(glGetUniformLocation(program, "u_tex"), 0);
        glGenVertexArrays(1, &vao);
        // The vertex array records the index buffer binding and the attribute pointers, so it is
        // bound before them. It stays bound, as the program does, and Frame draws without binding
        // either again.
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(s.vertices.size() * sizeof(Vertex)),
                     s.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(s.indices.size() * 2), s.indices.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)12);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)24);
        for (GLuint i = 0; i < 3; i++)
            glEnableVertexAttribArray(i);
        glGenTextures(kTextures, tex);
        for (int t = 0; t < kTextures; t++) {
            glBindTexture(GL_TEXTURE_2D, tex[t]);
            // This format and type pair reads the texel as a packed word with alpha in the top
            // byte, matching the 0xAARRGGBB values of the scene.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, s.texels[t].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        // Drawing goes to an offscreen colour texture and depth buffer, which lets Frame flip the
        // picture while copying it to the window.
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glEnable(GL_DEPTH_TEST);
        // Less-or-equal is Direct3D's default depth test, so both versions keep the same pixels;
        // GL's own default is strictly less.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glViewport(0, 0, kWidth, kHeight);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void Frame()
    {
        const SceneData& s = Scene();
        SDL_GL_MakeCurrent(window, ctx);
        // Needed in every frame, because the previous one ended with the window's framebuffer
        // bound for drawing.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0.25f, 0.3137f, 0.376f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < kBatches; i++) {
            // The products are computed on the CPU for each draw and belong to the measured work.
            // They are kept apart because the shader needs view depth for the fog as well as the
            // clip position.
            D3DMATRIX wv = Mul(s.worlds[i], s.view), wvp = Mul(wv, s.proj);
            // The upper 3x3 is a rotation here, so it is its own inverse transpose.
            float n[9] = {wv._11, wv._12, wv._13, wv._21, wv._22, wv._23, wv._31, wv._32, wv._33};
            // Sent without transposing: GL reads the row-major memory as columns, which turns the
            // row-vector matrix into the one the shader's matrix-times-vector form expects.
            glUniformMatrix4fv(uWvp, 1, GL_FALSE, &wvp._11);
            glUniformMatrix4fv(uWv, 1, GL_FALSE, &wv._11);
            glUniformMatrix3fv(uNormal, 1, GL_FALSE, n);
            const D3DMATERIAL8& m = s.materials[i % kMaterials];
            // Passes the address of r and relies on the four colour floats lying next to each
            // other in memory.
            glUniform4fv(uDiffuse, 1, &m.Diffuse.r);
            glUniform4fv(uAmbient, 1, &m.Ambient.r);
            glBindTexture(GL_TEXTURE_2D, tex[i % kTextures]);
            glDrawElements(GL_TRIANGLES, (GLsizei)s.indices.size(), GL_UNSIGNED_SHORT, nullptr);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination runs from kHeight down to 0, so the copy is mirrored vertically and
        // undoes the negated y of the vertex shader.
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
    }

    void Release()
    {
        if (ctx) {
            // The object names belong to this context, so it has to be current before they are
            // deleted. Names still 0 after a failed Init are ignored by GL.
            SDL_GL_MakeCurrent(window, ctx);
            glDeleteTextures(kTextures, tex);
            glDeleteTextures(1, &colour);
            glDeleteRenderbuffers(1, &depth);
            glDeleteFramebuffers(1, &fbo);
            glDeleteBuffers(1, &vbo);
            glDeleteBuffers(1, &ibo);
            glDeleteVertexArrays(1, &vao);
            glDeleteProgram(program);
            SDL_GL_DeleteContext(ctx);
        }
        if (window)
            SDL_DestroyWindow(window);
    }
};

void BM_LayerFrame(benchmark::State& state)
{
    LayerFrame f;
    if (!f.Init()) {
        state.SkipWithError("no device");
        f.Release();
        return;
    }
    // Run outside the timed loop so that this first-use work does not enter the median.
    f.Frame(); // programs built, textures sent
    for (auto _ : state)
        f.Frame();
    // Read while the device still exists; the counts describe the last frame drawn, not a sum over
    // all iterations.
    SrD3DFrameStats st = SrD3DLastFrameStats(f.dev);
    state.counters["draws"] = st.drawCalls;
    state.counters["glStateCalls"] = st.glStateCalls;
    state.counters["redundant"] = st.redundantStates;
    f.Release();
}

void BM_PlainGLFrame(benchmark::State& state)
{
    GLFrame f;
    if (!f.Init()) {
        state.SkipWithError("no GL context");
        f.Release();
        return;
    }
    // One untimed frame here too, so both versions start the loop equally warmed up.
    f.Frame();
    for (auto _ : state)
        f.Frame();
    f.Release();
}

// Uses wall-clock time, because a thread waiting in glFinish may use little CPU time while the GPU
// works.
BENCHMARK(BM_LayerFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainGLFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Keeps the medians of both to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Picks the median out of the aggregates and stores it under the plain function name,
        // which main uses as its key.
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The video subsystem must be running before either benchmark creates its window, and it is
    // shut down only after both have finished.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Indexing the map yields 0 for a benchmark that was filtered out, so the test below also
    // avoids dividing by zero.
    double layer = reporter.medians["BM_LayerFrame"], gl = reporter.medians["BM_PlainGLFrame"];
    if (layer > 0 && gl > 0)
        printf("median frame: layer %.3f ms, plain GL %.3f ms, ratio %.3f\n", layer, gl,
               layer / gl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    benchmark::Shutdown();
    return 0;
}
