/*
 * Creates the device shared by the binary's tests on the first Env call and lets a global gtest
 * environment dismantle it after the last one. A recording gamma backend is installed before the
 * device is initialised, so the ramps are captured in memory. DeviceTest checks that setup worked,
 * and the remaining functions read pixels and states back from the device.
 */
#include "render/tests/RenderDeviceFixture.h"

#include <cstdlib>
#include <cstring>

#include "base/YLogFile.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/tests/RenderTestUtil.h"

namespace {

RenderDevice* g_env = nullptr;

class DeviceEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_env) return;
        // The managers go before the device they were initialised with, and the device before the
        // Direct3D object.
        g_env->textures.Release();
        g_env->lights.Release();
        g_env->device.Release();
        if (g_env->engine.m_pD3D) g_env->engine.m_pD3D->Release();
        if (g_env->window) DestroyWindow(g_env->window);
        // The backend is a member of g_env, so it has to be detached before g_env is deleted.
        SetGammaBackendForTesting(nullptr);
        delete g_pY3DRenderOptions;
        g_pY3DRenderOptions = nullptr;
        CloseEngineLog();
        delete g_env;
        g_env = nullptr;
    }
};
::testing::Environment* const g_environment =
        ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

}  // namespace

RecordingGamma::RecordingGamma()
{
    // Entry 100 is 20000 and the last is 51000, which still fits a WORD.
    for (int i = 0; i < 256; i++) m_Ramp[0][i] = m_Ramp[1][i] = m_Ramp[2][i] = (WORD)(i * 200);
}

bool RecordingGamma::Get(WORD ramp[3][256])
{
    // The size is taken from the member: ramp is a pointer as a parameter, so its sizeof would not
    // cover the table.
    memcpy(ramp, m_Ramp, sizeof m_Ramp);
    return true;
}

bool RecordingGamma::Set(const WORD ramp[3][256])
{
    memcpy(m_Ramp, ramp, sizeof m_Ramp);
    m_nSets++;
    return true;
}

RenderDevice& Env()
{
    // Also returns an environment whose setup failed; DeviceTest::SetUp checks initialised for
    // that reason.
    if (g_env) return *g_env;
    g_env = new RenderDevice;
    RenderDevice& e = *g_env;
    OpenEngineLog();
    UseCurrentDirectoryAsWorkDir();
    SetGammaBackendForTesting(&e.gamma);
    SrD3DSetVSync(false);

    g_Y3DRunMode = -1;
    g_pY3DRenderOptions = new Y3DRenderOptions;
    g_pY3DRenderOptions->Init();

    e.window = MakeTestWindow("RenderTest", kDeviceWidth, kDeviceHeight);
    if (!e.window) {
        ADD_FAILURE() << "no window";
        return e;
    }
    e.engine.m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!e.engine.m_pD3D) {
        ADD_FAILURE() << "no Direct3D";
        return e;
    }
    e.format = {true, kDeviceWidth, kDeviceHeight, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    e.initialised = e.device.Init(&e.engine, e.window, &e.format, D3DDEVTYPE_HAL, false, false);
    // Saved now because DeviceTest::SetUp clears the log before each test.
    e.initLog = EngineLogText();
    if (!e.initialised) {
        ADD_FAILURE() << "Y3DDevice::Init failed:\n" << e.initLog;
        return e;
    }
    e.engine.m_pY3DDevice = &e.device;
    e.lights.Init(&e.device);
    e.engine.m_pY3DLightMan = &e.lights;
    e.textures.Init(&e.device);
    e.engine.m_pY3DTextureMan = &e.textures;
    return e;
}

void DeviceTest::SetUp()
{
    ASSERT_TRUE(Env().initialised);
    ClearEngineLog();
}

std::vector<uint32_t> ReadBack()
{
    return ReadTarget(&Env().device, true);
}

DWORD RenderState(D3DRENDERSTATETYPE state)
{
    // Should the query write nothing, this value is what the test sees.
    DWORD v = 0xDEADBEEF;
    Env().d3d()->GetRenderState(state, &v);
    return v;
}

DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    DWORD v = 0xDEADBEEF;
    Env().d3d()->GetTextureStageState(stage, type, &v);
    return v;
}
