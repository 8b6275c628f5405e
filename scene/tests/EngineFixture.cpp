/*
 * Runs engine tests on one window shared by the whole binary, with helpers to read, compare and
 * save what was drawn. The window is made on first use and destroyed by a global test environment
 * after the last test, while SetUp and TearDown start and release an engine for each test.
 */
#include "scene/tests/EngineFixture.h"

#include <cstdio>
#include <cstring>
#include <numbers>

#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "platform/core/Paths.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/RenderTestUtil.h"

namespace {

HWND g_window = nullptr;

// Static, because the gamma code keeps using it until the environment's TearDown sets the backend
// to null.
KeptGamma g_gamma;

class WindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_window) DestroyWindow(g_window);
        g_window = nullptr;
        SetGammaBackendForTesting(nullptr);
    }
};
::testing::Environment* const g_environment =
        ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

}  // namespace

HWND TestWindow()
{
    // Later calls end here, so the gamma backend and vsync are set only once, before the window is
    // made.
    if (g_window) return g_window;
    SetGammaBackendForTesting(&g_gamma);
    SrD3DSetVSync(false);
    g_window = MakeTestWindow("EngineTest", kEngineWidth, kEngineHeight);
    return g_window;
}

Y3DDeviceFormat TestFormat()
{
    Y3DDeviceFormat f = {};
    f.Windowed = true;
    f.Width = kEngineWidth;
    f.Height = kEngineHeight;
    f.BackBufferFormat = D3DFMT_X8R8G8B8;
    return f;
}

std::vector<uint32_t> ReadBackTarget(Y3DDevice* device)
{
    return ReadTarget(device);
}

// The largest difference among the three colour channels, with the top byte ignored. For 0x102030
// and 0x122A2F the channels differ by 1, 10 and 2, which gives 10.
int RgbDistance(uint32_t a, uint32_t b)
{
    int m = 0;
    for (int s = 0; s < 24; s += 8) {
        int d = (int)((a >> s) & 255) - (int)((b >> s) & 255);
        if (d < 0) d = -d;
        if (d > m) m = d;
    }
    return m;
}

void SaveBmp(const std::string& path, const std::vector<uint32_t>& px, int width, int height)
{
    std::vector<uint32_t> rgb(px.size());
    for (size_t i = 0; i < px.size(); i++) rgb[i] = px[i] & 0xFFFFFF;
    WriteBytes(path, PatternBmp(width, height, rgb));
}

Y3DViewport* MakeFrontView(Y3DDevice* device, Y3DCamera* camera)
{
    camera->Init(device, std::numbers::pi_v<float> / 2, 1, 1000,
                 (float)kEngineWidth / kEngineHeight);
    camera->m_vPosition = Y3DVector3(0, 0, 0);
    camera->SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    Y3DViewport* viewport = nullptr;
    if (!device->CreateViewport(&viewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1, true, true,
                                0xFF000000))
        return nullptr;
    // The viewport keeps a pointer to the caller's camera, so the camera has to outlive it.
    viewport->SetCamera(camera);
    return viewport;
}

void EngineTest::SetUp()
{
    // Made before the engine starts, so that its log has a folder to go to.
    CreateDirectory("Logs", nullptr);
    UseCurrentDirectoryAsWorkDir();
    ASSERT_NE(TestWindow(), nullptr);
    Y3DDeviceFormat format = TestFormat();
    g_Y3DRunMode = -1;
    ASSERT_TRUE(m_Engine.Init(nullptr, TestWindow(), &format, D3DDEVTYPE_HAL, false, false))
            << EngineLogText();
    m_Engine.SetShowFPS(false);
}

void EngineTest::TearDown()
{
    m_Engine.Release();
}
