// One device per test binary on a hidden SDL window, with helpers to draw and read back.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/D3D8.h"

struct SDL_Window;

constexpr UINT kTestWidth = 64, kTestHeight = 64;

IDirect3DDevice8* TestDevice();
IDirect3D8* TestD3D();
HWND TestWindow();

// Back to Direct3D's default states, the whole target as viewport, cleared to `clear`.
void ResetTestDevice(D3DCOLOR clear = 0xFF000000);

// The current render target as A8R8G8B8, row by row from the top (of the test device, or of
// another given).
std::vector<uint32_t> ReadTarget(IDirect3DDevice8* device = nullptr);
inline uint32_t PixelAt(const std::vector<uint32_t>& px, UINT x, UINT y)
{
    return px[(size_t)y * kTestWidth + x];
}

struct TLVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// A pre-transformed quad from (x0, y0) to (x1, y1) with texture coordinates 0..1.
void DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse,
                    D3DCOLOR specular = 0xFF000000, float z = 0.5f, float rhw = 1.0f,
                    IDirect3DDevice8* device = nullptr);

// Channel difference of two colours, the largest of the four.
int ColourDistance(uint32_t a, uint32_t b);

// The pixel (x, y) of a window as the X server shows it, 0xRRGGBB (~0 when it cannot be read).
unsigned long ShownPixel(SDL_Window* window, int x, int y);
// The size of the X window behind an SDL window, as the X server has it.
bool ShownSize(SDL_Window* window, int* width, int* height);

// A window manager (openbox) on the test's X server from construction to destruction, each
// waited for; Up() is false where none could be started.
class TestWindowManager {
public:
    TestWindowManager();
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;
    bool Up() const { return m_up; }

private:
    int m_pid = 0;
    bool m_up = false;
};
