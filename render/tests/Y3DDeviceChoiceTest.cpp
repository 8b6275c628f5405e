/*
 * Drives Y3DDevice::Init against a fake Direct3D object and checks which formats, flags and
 * display modes it asks for. The fake is configured first, Init then queries it and tries to
 * create a device, and the recorded attempts and the engine log are compared with what was
 * expected. Most of these Init calls are meant to fail, since the choices made on the way are what
 * matter. The later tests replace the list of display modes to check the refresh rate search and
 * the desktop mode changes, and have to put that shared list back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Display.h"
#include "platform/win/GammaBackend.h"
#include "render/Y3DDevice.h"
#include "render/tests/FakeD3D.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// The engine holds a plain pointer to the fake, so tests reset the fake by assigning a new value
// to the same object; the pointer stays valid. Declaring the fake before the engine and the device
// also makes it the last of the three to be destroyed.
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
        // Released while the log is still open and the fake, engine and format are still alive.
        device.Release();
        CloseEngineLog();
    }
    // Runs Init with a null window and a HAL device. The format lives in the fixture rather than
    // on this function's stack, so its address remains good after the call returns.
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
    // Each row gives the request, what the fake adapter accepts, the desktop format, and the pair
    // expected in the creation attempt. Full-screen requests are reduced to either the 16-bit or
    // the 32-bit choice; windowed ones ignore the request and follow the desktop. Depth is D16
    // beside a 16-bit back buffer, and D24X8 beside a 32-bit one when the adapter accepts it.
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
        // A fresh device and an empty log keep one row's formats and messages from satisfying the
        // checks of the next.
        device = Y3DDevice();
        ClearEngineLog();
        // The fake refuses creation unless a result is queued, so false is expected; the
        // parameters it recorded are the real subject.
        EXPECT_FALSE(Init(k.windowed, k.requested));
        // Must be fatal, because the following checks index the first attempt. One attempt also
        // shows that an ordinary failure is not retried.
        ASSERT_EQ(d3d.attempts.size(), 1u);
        EXPECT_EQ(d3d.attempts[0].BackBufferFormat, k.backBuffer);
        EXPECT_EQ(d3d.attempts[0].AutoDepthStencilFormat, k.depth);
        EXPECT_EQ(d3d.attempts[0].Windowed, (BOOL)k.windowed);
        EXPECT_TRUE(EngineLogged(std::string("Chosen Device Format: BackBuffer [") +
                                 Y3DDevice::GetFormatName(k.backBuffer) + "], DepthStencil [" +
                                 Y3DDevice::GetFormatName(k.depth) + "]"));
        EXPECT_TRUE(EngineLogged("Can not create device, reason: "));
        // The 32-bit format is looked up whatever was requested, so it depends only on whether the
        // adapter accepts X8R8G8B8, even in the 16-bit rows.
        EXPECT_EQ(device.m_Format32, k.accept8888 ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN);
    }
}

TEST_F(DeviceChoice, PresentParameters)
{
    engine.m_bMotionBlur = false;
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, false, 800, 600, true));
    ASSERT_EQ(d3d.attempts.size(), 1u);
    // This reference points into the fake's list of attempts and ends with the reset further down;
    // the second half reads the list afresh.
    const D3DPRESENT_PARAMETERS& pp = d3d.attempts[0];
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferHeight, 600u);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.Flags, 0u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    // The fake's default caps offer hardware transform and lighting, and the multithread argument
    // adds its flag to that choice.
    EXPECT_EQ(d3d.behaviours[0],
              (DWORD)(D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Chosen T&L Device..."));

    d3d = FakeD3D();
    // Without any device caps there is no hardware transform and lighting, so Init falls back to
    // software vertex processing. The multithread flag is absent because the argument defaults to
    // false.
    d3d.devCaps = 0;
    engine.m_bMotionBlur = true;
    device = Y3DDevice();
    ClearEngineLog();
    EXPECT_FALSE(Init(true, D3DFMT_X8R8G8B8));
    // A copy swap keeps the back buffer's contents after a present, whereas the discard swap
    // expected above leaves them undefined.
    EXPECT_EQ(d3d.attempts[0].SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(d3d.behaviours[0], (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Chosen SOFTWARE Vertex Processing..."));
}

TEST_F(DeviceChoice, OutOfVideoMemoryRetriesIn16Bits)
{
    // Queued results are used up one per attempt. The second failure shows that the retry happens
    // once: the first try is X8R8G8B8 with D24X8, the second R5G6B5 with D16, and then Init gives
    // up.
    d3d.createResults = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
    ASSERT_EQ(d3d.attempts.size(), 2u);
    EXPECT_EQ(d3d.attempts[0].BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d.attempts[0].AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(d3d.attempts[1].BackBufferFormat, D3DFMT_R5G6B5);
    // The depth format has to drop together with the colour format, so the retry asks for less
    // memory in both buffers.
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
    // One queued failure is enough here: the request is already 16-bit, so there is no smaller
    // format to switch to.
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
    // Each of these failures must stop Init before it reaches device creation. The first row asks
    // for a 32-bit device and still fails, because the 16-bit format is determined up front for
    // every request; the memory retry relies on it. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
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
        // The setup has to run after the reset, which would otherwise wipe the failure it
        // arranges.
        k.setup(d3d);
        device = Y3DDevice();
        ClearEngineLog();
        EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8)) << k.what;
        EXPECT_TRUE(d3d.attempts.empty()) << k.what;
        EXPECT_TRUE(EngineLogged(k.message)) << k.what;
    }
    // With no Direct3D object at all, Init has to return false instead of calling through the null
    // pointer.
    engine.m_pD3D = nullptr;
    device = Y3DDevice();
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8));
}

TEST_F(DeviceChoice, GdiModeChangeSetsTheDesktopMode)
{
    DEVMODE desktop = {};
    desktop.dmSize = sizeof desktop;
    // Asking for the size the desktop already has lets the mode change succeed on whatever machine
    // runs the test.
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
    int w = (int)desktop.dmPelsWidth, h = (int)desktop.dmPelsHeight;

    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, true, w, h));
    ASSERT_EQ(d3d.attempts.size(), 1u);
    EXPECT_TRUE(d3d.attempts[0].Windowed);  // the device runs windowed on the changed desktop
    EXPECT_EQ(device.m_ChangedMode.nWidth, w);
    EXPECT_EQ(device.m_ChangedMode.nHeight, h);
    EXPECT_EQ(device.m_ChangedMode.nBitsPerPixel, 32);
    // The rate depends on the machine, and zero is allowed because the search returns 0 when it
    // finds no matching mode. The expected log line is therefore built from the stored rate.
    EXPECT_GE(device.m_ChangedMode.nRefreshRate, 0);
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
    // No display offers 123x45, so the mode change fails and Init stops before any creation
    // attempt. The search for that size then gives 0.
    EXPECT_FALSE(Init(false, D3DFMT_X8R8G8B8, true, 123, 45));
    EXPECT_TRUE(d3d.attempts.empty());
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), Can not change display mode!"));
    EXPECT_EQ(device.FindBestRefreshRate(123, 45, 32), 0);
}

// Builds one entry for the substitute mode list. A nonzero dmDisplayFlags marks a mode that the
// list reports but refuses to switch to.
DEVMODE ModeOf(int width, int height, int bits, int rate, bool refused = false)
{
    DEVMODE m = {};
    m.dmSize = sizeof m;
    m.dmPelsWidth = (DWORD)width;
    m.dmPelsHeight = (DWORD)height;
    m.dmBitsPerPel = (DWORD)bits;
    m.dmDisplayFrequency = (DWORD)rate;
    m.dmDisplayFlags = refused ? 1 : 0;
    return m;
}

// The rate walks the modes in order: a higher rate of the size and depth that the display
// accepts is taken, and one above 84 Hz is taken at once.
TEST_F(DeviceChoice, BestRefreshRateByTheRules)
{
    // The limit is strict: 85 ends the walk, so the 120 after it is never considered, while 84
    // does not end it and the 120 wins. Order matters for the same reason, since 100 listed first
    // beats a later 144. Below the limit the best so far is kept, so 60, 75, 72 gives 75, and with
    // no usable match the result is 0.
    struct Case {
        const char* what;
        std::vector<DEVMODE> modes;
        int expected;
    } cases[] = {
        {"the highest of the size", {ModeOf(800, 600, 32, 60), ModeOf(800, 600, 32, 75),
                                     ModeOf(800, 600, 32, 72)}, 75},
        {"above 84 Hz at once", {ModeOf(800, 600, 32, 60), ModeOf(800, 600, 32, 85),
                                 ModeOf(800, 600, 32, 120)}, 85},
        {"a high rate first ends the walk", {ModeOf(800, 600, 32, 100), ModeOf(800, 600, 32, 144)},
         100},
        {"84 Hz goes on", {ModeOf(800, 600, 32, 84), ModeOf(800, 600, 32, 120)}, 120},
        {"other sizes and depths do not count",
         {ModeOf(1024, 768, 32, 100), ModeOf(800, 600, 16, 90), ModeOf(800, 480, 32, 70),
          ModeOf(800, 600, 32, 60)}, 60},
        {"a refused mode is passed over",
         {ModeOf(800, 600, 32, 60), ModeOf(800, 600, 32, 75, true)}, 60},
        {"no mode of the size", {ModeOf(640, 480, 32, 60)}, 0},
        {"no modes", {}, 0},
    };
    for (const Case& c : cases) {
        SetDisplayModesForTesting(c.modes.data(), (int)c.modes.size());
        EXPECT_EQ(device.FindBestRefreshRate(800, 600, 32), c.expected) << c.what;
    }
    // The substitute list is shared by the whole process, so it is dropped before later tests look
    // at display modes.
    SetDisplayModesForTesting(nullptr, 0);
}

// A full-screen device in GDI mode changes the desktop to the best mode, logs it when it comes
// back from the desktop, and logs the changes that fail.
TEST_F(DeviceChoice, DisplayModeChangesAndTheirFailuresAreLogged)
{
    std::vector<DEVMODE> modes = {ModeOf(800, 600, 32, 60), ModeOf(800, 600, 32, 75)};
    SetDisplayModesForTesting(modes.data(), (int)modes.size());
    // The queued success lets creation go through for once. Init's own result is not checked, only
    // the mode it switched to and the line it logged.
    d3d.createResults = {D3D_OK};
    Init(false, D3DFMT_X8R8G8B8, true, 800, 600);
    EXPECT_EQ(device.m_ChangedMode.nRefreshRate, 75);
    EXPECT_TRUE(EngineLogged("Y3DDevice::Init(), We have changed desktop setting to "
                             "[800x600x32 75Hz] by GDI function!"));
    // Sets by hand the state the restore calls are tested in: a full-screen device that changed
    // the desktop through GDI.
    device.m_Format.Windowed = false;
    device.m_bGDIMode = 1;
    ClearEngineLog();
    // The pair mimics leaving for the desktop and coming back. The return must reuse the mode
    // stored by Init, 800x600x32 at 75 Hz.
    ASSERT_TRUE(device.RestoreDesktopDisplayMode());
    ASSERT_TRUE(device.RestoreCurrentDisplayMode());
    EXPECT_FALSE(EngineLogged("Can not"));
    EXPECT_TRUE(EngineLogged("Y3DDevice::RestoreCurrentDisplayMode(), Restore to 800x600x32 75Hz"));

    // The third argument makes mode changes fail while the modes themselves stay listed.
    SetDisplayModesForTesting(modes.data(), (int)modes.size(), true);
    ClearEngineLog();
    // A failed change is logged but does not make the call return false, and the device is still
    // marked inactive. The way back behaves alike: it returns true and clears the mark despite the
    // failure.
    ASSERT_TRUE(device.RestoreDesktopDisplayMode());
    EXPECT_TRUE(EngineLogged("Y3DDevice::Release(), Can not restore desktop display mode!"));
    EXPECT_TRUE(device.m_bInactive);
    ASSERT_TRUE(device.RestoreCurrentDisplayMode());
    std::string log = EngineLogText();
    const std::string op = "Y3DDevice::RestoreCurrentDisplayMode(), ";
    size_t failed = log.find(op + "Can not change display mode!");
    size_t restored = log.find(op + "Restore to 800x600x32 75Hz");
    // Both positions are checked before they are compared. npos is the largest size_t, so a
    // missing restore line would otherwise pass as coming after the failure.
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(restored, std::string::npos);
    EXPECT_LT(failed, restored) << "the restore line follows the failure";
    EXPECT_FALSE(device.m_bInactive);
    // Changes have to be accepted again before the reset to the default desktop mode, and the list
    // is removed only after that, so the reset does not reach the real display.
    SetDisplayModesForTesting(modes.data(), (int)modes.size());
    ChangeDisplaySettings(nullptr, 0);
    SetDisplayModesForTesting(nullptr, 0);
}

// Real formats without an entry, such as X4R4G4B4 and DXT1, get the same text as D3DFMT_UNKNOWN.
// The text is compared exactly, and the device's format log line is built from these names.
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
