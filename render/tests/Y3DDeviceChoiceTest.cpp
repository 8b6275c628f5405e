#include <gtest/gtest.h>

#include <string>

#include "platform/win/Display.h"
#include "render/Y3DDevice.h"
#include "render/tests/FakeD3D.h"
#include "render/tests/RenderTestUtil.h"

namespace {

class DeviceChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenEngineLog();
        g_Y3DRunMode = 0;
        engine.m_pD3D = &d3d;
    }
    void TearDown() override
    {
        device.Release();
        CloseEngineLog();
    }
    bool Init(bool windowed, D3DFORMAT requested, bool gdi = false, int width = 640,
              int height = 480, bool multiThread = false)
    {
        format = {windowed, width, height, requested, D3DFMT_UNKNOWN};
        return device.Init(&engine, nullptr, &format, D3DDEVTYPE_HAL, multiThread, gdi);
    }

    FakeD3D d3d;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format;
};

TEST_F(DeviceChoice, BackBufferAndDepthByRequest)
{
    struct Case {
        const char* what;
        bool windowed;
        D3DFORMAT requested;
        bool accept565, accept8888, acceptD24X8;
        D3DFORMAT desktop;
        D3DFORMAT backBuffer, depth;
    } cases[] = {
        {"choose: 16-bit first", false, D3DFMT_UNKNOWN, true, true, true, D3DFMT_X8R8G8B8,
         D3DFMT_R5G6B5, D3DFMT_D16},
        {"choose without R5G6B5", false, D3DFMT_UNKNOWN, false, true, true, D3DFMT_X8R8G8B8,
         D3DFMT_X1R5G5B5, D3DFMT_D16},
        {"32-bit with D24X8", false, D3DFMT_X8R8G8B8, true, true, true, D3DFMT_X8R8G8B8,
         D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"32-bit without D24X8", false, D3DFMT_X8R8G8B8, true, true, false, D3DFMT_X8R8G8B8,
         D3DFMT_X8R8G8B8, D3DFMT_D16},
        {"R5G6B5 asked", false, D3DFMT_R5G6B5, true, true, true, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
         D3DFMT_D16},
        {"X1R5G5B5 asked gives the 16-bit format", false, D3DFMT_X1R5G5B5, true, true, true,
         D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16},
        {"another value is 32-bit", false, D3DFMT_A8R8G8B8, true, true, true, D3DFMT_X8R8G8B8,
         D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"windowed takes the desktop's", true, D3DFMT_R5G6B5, true, true, true, D3DFMT_X8R8G8B8,
         D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"windowed on a 16-bit desktop", true, D3DFMT_X8R8G8B8, true, true, true, D3DFMT_R5G6B5,
         D3DFMT_R5G6B5, D3DFMT_D16},
        {"no 32-bit format", false, D3DFMT_X8R8G8B8, true, false, true, D3DFMT_X8R8G8B8,
         D3DFMT_UNKNOWN, D3DFMT_D24X8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        d3d = FakeD3D();
        d3d.accept565 = k.accept565;
        d3d.accept8888 = k.accept8888;
        d3d.acceptD24X8 = k.acceptD24X8;
        d3d.desktopFormat = k.desktop;
        device = Y3DDevice();
        ClearEngineLog();
        EXPECT_FALSE(Init(k.windowed, k.requested));
        ASSERT_EQ(d3d.attempts.size(), 1u);
        EXPECT_EQ(d3d.attempts[0].BackBufferFormat, k.backBuffer);
        EXPECT_EQ(d3d.attempts[0].AutoDepthStencilFormat, k.depth);
        EXPECT_EQ(d3d.attempts[0].Windowed, (BOOL)k.windowed);
        EXPECT_TRUE(EngineLogged(std::string("Chosen Device Format: BackBuffer [") +
                                 Y3DDevice::GetFormatName(k.backBuffer) + "], DepthStencil [" +
                                 Y3DDevice::GetFormatName(k.depth) + "]"));
        EXPECT_TRUE(EngineLogged("Can not create device, reason: "));
        EXPECT_EQ(device.m_Format32, k.accept8888 ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN);
    }
}

TEST_F(DeviceChoice, PresentParameters)
{
    engine.m_bMotionBlur = false;
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, false, 800, 600, true));
    ASSERT_EQ(d3d.attempts.size(), 1u);
    const D3DPRESENT_PARAMETERS& pp = d3d.attempts[0];
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferHeight, 600u);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.Flags, 0u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(d3d.behaviours[0],
              (DWORD)(D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Chosen T&L Device..."));

    d3d = FakeD3D();
    d3d.devCaps = 0;
    engine.m_bMotionBlur = true;
    device = Y3DDevice();
    ClearEngineLog();
    EXPECT_FALSE(Init(true, D3DFMT_X8R8G8B8));
    EXPECT_EQ(d3d.attempts[0].SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(d3d.behaviours[0], (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Chosen SOFTWARE Vertex Processing..."));
}

TEST_F(DeviceChoice, OutOfVideoMemoryRetriesIn16Bits)
{
    d3d.createResults = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
    ASSERT_EQ(d3d.attempts.size(), 2u);
    EXPECT_EQ(d3d.attempts[0].BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d.attempts[0].AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(d3d.attempts[1].BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d.attempts[1].AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_TRUE(EngineLogged("Now switch to 16-bit color depth, and try again..."));

    // Without R5G6B5 the retry takes X1R5G5B5; a 16-bit failure is final.
    d3d = FakeD3D();
    d3d.accept565 = false;
    d3d.createResults = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY};
    device = Y3DDevice();
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
    ASSERT_EQ(d3d.attempts.size(), 2u);
    EXPECT_EQ(d3d.attempts[1].BackBufferFormat, D3DFMT_X1R5G5B5);

    d3d = FakeD3D();
    d3d.createResults = {D3DERR_OUTOFVIDEOMEMORY};
    device = Y3DDevice();
    EXPECT_FALSE(Init(false, D3DFMT_R5G6B5));
    EXPECT_EQ(d3d.attempts.size(), 1u);

    // Any other failure is final too.
    d3d = FakeD3D();
    d3d.createResults = {D3DERR_INVALIDCALL};
    device = Y3DDevice();
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
    EXPECT_EQ(d3d.attempts.size(), 1u);
}

TEST_F(DeviceChoice, EarlyFailuresAreLogged)
{
    struct Case {
        const char* what;
        void (*setup)(FakeD3D&);
        const char* message;
    } cases[] = {
        {"no 16-bit format",
         [](FakeD3D& d) { d.accept565 = d.accept555 = false; },
         "Can not determine the 16-bit target format!"},
        {"no display mode", [](FakeD3D& d) { d.displayModeFails = true; },
         "Can not get adapter display mode"},
        {"no caps", [](FakeD3D& d) { d.capsFail = true; },
         "Y3DDevice::Init(), GetDeviceCaps() Fail."},
    };
    for (const Case& k : cases) {
        d3d = FakeD3D();
        k.setup(d3d);
        device = Y3DDevice();
        ClearEngineLog();
        EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8)) << k.what;
        EXPECT_TRUE(d3d.attempts.empty()) << k.what;
        EXPECT_TRUE(EngineLogged(k.message)) << k.what;
    }
    engine.m_pD3D = nullptr;
    device = Y3DDevice();
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
}

TEST_F(DeviceChoice, GdiModeChangeSetsTheDesktopMode)
{
    DEVMODE desktop = {};
    desktop.dmSize = sizeof desktop;
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
    int w = (int)desktop.dmPelsWidth, h = (int)desktop.dmPelsHeight;

    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, true, w, h));
    ASSERT_EQ(d3d.attempts.size(), 1u);
    EXPECT_TRUE(d3d.attempts[0].Windowed);  // the device runs windowed on the changed desktop
    EXPECT_EQ(device.m_ChangedMode.nWidth, w);
    EXPECT_EQ(device.m_ChangedMode.nHeight, h);
    EXPECT_EQ(device.m_ChangedMode.nBitsPerPixel, 32);
    EXPECT_EQ(device.m_ChangedMode.nRefreshRate, device.FindBestRefreshRate(w, h, 32));
    char line[128];
    snprintf(line, sizeof line,
             "Y3DDevice::Init(), We have changed desktop setting to [%dx%dx32 %dHz] by GDI "
             "function!",
             w, h, device.m_ChangedMode.nRefreshRate);
    EXPECT_TRUE(EngineLogged(line));
    device.Release();
    EXPECT_TRUE(device.m_bInactive);

    d3d = FakeD3D();
    device = Y3DDevice();
    ClearEngineLog();
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, true, 123, 45));
    EXPECT_TRUE(d3d.attempts.empty());
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Can not change display mode!"));
    EXPECT_EQ(device.FindBestRefreshRate(123, 45, 32), 0);
}

TEST(DeviceFormatName, NamesAndTheUnknown)
{
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_X8R8G8B8), "X8R8G8B8");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_D16_LOCKABLE), "D16_LOCKABLE");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_D24X4S4), "D24X4S4");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_W11V11U10), "W11V11U10");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_UNKNOWN), "Unkown Format");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_X4R4G4B4), "Unkown Format");
    EXPECT_STREQ(Y3DDevice::GetFormatName(D3DFMT_DXT1), "Unkown Format");
}

}  // namespace
