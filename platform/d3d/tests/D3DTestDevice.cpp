/*
 * Builds one hidden SDL window, one Direct3D 8 object and one device on first use and lends them
 * to the tests as raw pointers, which the fixture keeps owning. The accessors go through Get(),
 * and a gtest environment releases the set after the tests. ResetTestDevice brings the shared
 * device back to a known state, so a test that relies on defaults calls it first. DrawScreenQuad
 * and ReadTarget then draw and read back, on the shared device unless another is passed.
 */
#include "platform/d3d/tests/D3DTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/WindowHandle.h"
#include "platform/d3d/D3DLayer.h"

namespace {

struct Fixture {
    SDL_Window* window = nullptr;
    HWND__ hwnd;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};
Fixture* g_fixture = nullptr;

class DeviceEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_fixture)
            return;
        // Released in the reverse order of creation: the device draws in the window, so the window
        // goes last.
        if (g_fixture->device)
            g_fixture->device->Release();
        if (g_fixture->d3d)
            g_fixture->d3d->Release();
        if (g_fixture->window)
            SDL_DestroyWindow(g_fixture->window);
        delete g_fixture;
        g_fixture = nullptr;
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

Fixture& Get()
{
    if (g_fixture)
        return *g_fixture;
    // Stored before anything can fail: after a failure later calls get the same half-filled
    // fixture with a null device instead of trying again.
    g_fixture = new Fixture;
    SrD3DSetVSync(false);
    g_fixture->d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_fixture->d3d) {
        ADD_FAILURE() << "Direct3DCreate8 failed";
        return *g_fixture;
    }
    g_fixture->window = SDL_CreateWindow("d3d test", 0, 0, (int)kTestWidth, (int)kTestHeight,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_fixture->window) {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        return *g_fixture;
    }
    g_fixture->hwnd.sdlWindow = g_fixture->window;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kTestWidth;
    pp.BackBufferHeight = kTestHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = &g_fixture->hwnd;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    HRESULT hr =
        g_fixture->d3d->CreateDevice(0, D3DDEVTYPE_HAL, &g_fixture->hwnd,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &g_fixture->device);
    if (FAILED(hr))
        ADD_FAILURE() << "CreateDevice failed: " << std::hex << hr;
    return *g_fixture;
}

} // namespace

IDirect3DDevice8* TestDevice()
{
    return Get().device;
}

IDirect3D8* TestD3D()
{
    return Get().d3d;
}

HWND TestWindow()
{
    return &Get().hwnd;
}

void ResetTestDevice(D3DCOLOR clear)
{
    IDirect3DDevice8* d = TestDevice();
    // ASSERT leaves only this function, so the calling test runs on after a failure here.
    ASSERT_NE(d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kTestWidth;
    pp.BackBufferHeight = kTestHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = TestWindow();
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    ASSERT_EQ(
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f, 0),
        D3D_OK);
}

std::vector<uint32_t> ReadTarget(IDirect3DDevice8* device)
{
    std::vector<uint32_t> out;
    IDirect3DSurface8* rt = nullptr;
    if (FAILED((device ? device : TestDevice())->GetRenderTarget(&rt)))
        return out;
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        out.resize((size_t)desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; y++) {
            // Rows are stepped by Pitch, which may be larger than Width * 4.
            const BYTE* row = (const BYTE*)lr.pBits + (size_t)y * lr.Pitch;
            for (UINT x = 0; x < desc.Width; x++) {
                uint32_t v;
                memcpy(&v, row + x * 4, 4);
                // The top byte of an X8 pixel has no defined value; forcing it to 255 lets tests
                // compare with 0xFF...... constants.
                if (desc.Format == D3DFMT_X8R8G8B8)
                    v |= 0xFF000000u;
                out[(size_t)y * desc.Width + x] = v;
            }
        }
        rt->UnlockRect();
    }
    rt->Release();
    return out;
}

void DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular,
                    float z, float rhw, IDirect3DDevice8* device)
{
    // Strip order: top left, top right, bottom left, bottom right. The first triangle runs
    // clockwise on the screen, so the default D3DCULL_CCW keeps it.
    TLVertex v[4] = {
        {x0, y0, z, rhw, diffuse, specular, 0, 0},
        {x1, y0, z, rhw, diffuse, specular, 1, 0},
        {x0, y1, z, rhw, diffuse, specular, 0, 1},
        {x1, y1, z, rhw, diffuse, specular, 1, 1},
    };
    IDirect3DDevice8* d = device ? device : TestDevice();
    d->SetVertexShader(kTLFvf);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
}

int ColourDistance(uint32_t a, uint32_t b)
{
    int m = 0;
    // Compares byte by byte: 0xFF102030 against 0xFF142010 differs by 32, 0, 4 and 0, which gives
    // 32.
    for (int s = 0; s < 32; s += 8) {
        int d = std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255));
        if (d > m)
            m = d;
    }
    return m;
}
