// One Y3DDevice for a test binary with every manager the 2D and batching code reaches through
// the engine: textures, shaders, surfaces, fonts and both collectors.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/Y3DDevice.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DLight.h"
#include "render/Y3DMeshCollector.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"
#include "render/tests/RenderTestUtil.h"

constexpr int kScreenWidth = 640, kScreenHeight = 480;

struct Render2DEnv {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format = {};
    Y3DLightMan lights;
    Y3DTextureMan textures;
    Y3DShaderMan shaders;
    Y3DSurfaceMan surfaces;
    Y3DFontMan fonts;
    Y3DVertexCollector collector;
    Y3DMeshCollector meshCollector;
    bool initialised = false;

    IDirect3DDevice8* d3d() const { return device.m_pD3DDevice; }
};

Render2DEnv& Env2D();

// The back buffer as A8R8G8B8, row by row from the top.
std::vector<uint32_t> ReadScreen();
inline uint32_t ScreenPixel(const std::vector<uint32_t>& px, int x, int y)
{
    return px[(size_t)y * kScreenWidth + x];
}
// Clears the back buffer, z and stencil.
void ClearScreen(uint32_t colour);

// The device's call trace between StartTrace and TakeTrace.
void StartTrace();
std::vector<std::string> TakeTrace();
int CountLines(const std::vector<std::string>& trace, const std::string& prefix);
// The last value set for a state in the trace ("SetRenderState(ZENABLE, 1)" gives 1), or -1.
long LastValue(const std::vector<std::string>& trace, const std::string& prefix);

// A 32-bit top-left-origin TGA of 0xAARRGGBB pixels given row by row from the top.
std::string Tga32(int width, int height, const std::vector<uint32_t>& argbTopDown);

// Fresh log, a cleared screen, the device's default states, nothing traced.
class Render2DTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Y3DDevice& dev() { return Env2D().device; }
    IDirect3DDevice8* d3d() { return Env2D().d3d(); }
};
