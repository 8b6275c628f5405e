// One Y3DDevice for the whole test binary, made by the engine's steps on a hidden window of
// the window layer: render options, Direct3D, the device, the light and texture managers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/GammaBackend.h"
#include "render/Y3DDevice.h"
#include "render/Y3DLight.h"
#include "render/Y3DTextureMan.h"
#include "render/tests/RenderTestUtil.h"

constexpr int kDeviceWidth = 128, kDeviceHeight = 96;

// Keeps what is set, so the device's gamma never reaches the display.
class RecordingGamma : public GammaBackend {
public:
    RecordingGamma();
    bool Get(WORD ramp[3][256]) override;
    bool Set(const WORD ramp[3][256]) override;
    WORD m_Ramp[3][256];
    int m_nSets = 0;
};

struct RenderDevice {
    HWND window = nullptr;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format = {};
    Y3DLightMan lights;
    Y3DTextureMan textures;
    RecordingGamma gamma;
    bool initialised = false;
    std::string initLog;  // the engine log as Init left it

    IDirect3DDevice8* d3d() const { return device.m_pD3DDevice; }
};

RenderDevice& Env();

// The device's render target as A8R8G8B8, row by row from the top.
std::vector<uint32_t> ReadBack();
inline uint32_t PixelAt(const std::vector<uint32_t>& px, int x, int y)
{
    return px[(size_t)y * kDeviceWidth + x];
}

DWORD RenderState(D3DRENDERSTATETYPE state);
DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);

// Checks Env() before each test and gives each one a fresh engine log.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    Y3DDevice& dev() { return Env().device; }
    IDirect3DDevice8* d3d() { return Env().d3d(); }
};
