/*
 * Builds one device with its managers at the first Env2D call and shares it among the tests of the
 * binary, since g_env keeps it until the global gtest environment tears it down. Render2DTest puts
 * the log, the states, the screen and the trace back to a known start before each test. The free
 * functions read the screen, record and search the device's call trace, and encode TGA images in
 * memory.
 */
#include "render/tests/Render2DFixture.h"

#include <cstdlib>
#include <cstring>

#include "base/YLogFile.h"
#include "platform/core/Paths.h"
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Null until the first Env2D call, which is how TearDown knows that no test needed a device.
Render2DEnv* g_env = nullptr;

class Env2DTeardown : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_env)
            return;
        Render2DEnv& e = *g_env;
        // Users go before what they use: the collector's slots hold references taken through the
        // texture manager, so it is released ahead of the textures, and the device follows all its
        // managers.
        e.meshCollector.Release();
        e.collector.Release();
        e.textures.Release();
        e.shaders.Release();
        e.fonts.Release();
        e.lights.Release();
        e.device.Release();
        if (e.engine.m_pD3D)
            e.engine.m_pD3D->Release();
        if (e.window)
            DestroyWindow(e.window);
        if (g_pY3DMathUtility) {
            g_pY3DMathUtility->Release();
            delete g_pY3DMathUtility;
            g_pY3DMathUtility = nullptr;
        }
        delete g_pY3DRenderOptions;
        g_pY3DRenderOptions = nullptr;
        CloseEngineLog();
        delete g_env;
        g_env = nullptr;
    }
};
::testing::Environment* const g_teardown = ::testing::AddGlobalTestEnvironment(new Env2DTeardown);

// Appends v low byte first: Put(s, 640, 2) adds 0x80, 0x02. From the fifth byte on it adds zeros,
// because shifting a 32-bit value by 32 or more is undefined; the five-byte colour map field
// relies on this.
void Put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s += i < 4 ? (char)((v >> (8 * i)) & 255) : (char)0;
}

} // namespace

Render2DEnv& Env2D()
{
    // A setup that failed is not tried again: later calls get the same partly built environment,
    // with initialised still false.
    if (g_env)
        return *g_env;
    g_env = new Render2DEnv;
    Render2DEnv& e = *g_env;
    OpenEngineLog();
    UseCurrentDirectoryAsWorkDir();
    SrD3DSetVSync(false);
    g_Y3DRunMode = -1;
    g_pY3DRenderOptions = new Y3DRenderOptions;
    g_pY3DRenderOptions->Init();
    g_pY3DMathUtility = new Y3DMathUtility;
    g_pY3DMathUtility->Init(3600);

    e.window = MakeTestWindow("Render2DTest", kScreenWidth, kScreenHeight);
    e.engine.m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!e.window || !e.engine.m_pD3D) {
        ADD_FAILURE() << "no window or no Direct3D";
        return e;
    }
    e.format = {true, kScreenWidth, kScreenHeight, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    e.initialised = e.device.Init(&e.engine, e.window, &e.format, D3DDEVTYPE_HAL, false, false);
    if (!e.initialised) {
        ADD_FAILURE() << "Y3DDevice::Init failed:\n" << EngineLogText();
        return e;
    }
    e.engine.m_pY3DDevice = &e.device;
    e.lights.Init(&e.device);
    e.engine.m_pY3DLightMan = &e.lights;
    e.textures.Init(&e.device);
    e.engine.m_pY3DTextureMan = &e.textures;
    e.surfaces.Init(&e.device);
    e.engine.m_pY3DSurfaceMan = &e.surfaces;
    e.shaders.Init(&e.device);
    e.engine.m_pY3DShaderMan = &e.shaders;
    // The chain stops at the first failure. The engine pointers below are set in either case, so
    // callers must check initialised before using them.
    e.initialised = e.fonts.Init() && e.collector.Init(&e.device) &&
                    e.meshCollector.Init(&e.device);
    e.engine.m_pY3DFontMan = &e.fonts;
    e.engine.m_pY3DVertexCollector = &e.collector;
    e.engine.m_pY3DMeshCollector = &e.meshCollector;
    return e;
}

void Render2DTest::SetUp()
{
    // A failed assertion here makes gtest skip the test body, so no test runs against a missing
    // device.
    ASSERT_TRUE(Env2D().initialised);
    ClearEngineLog();
    dev().SetDefaultStates();
    ClearScreen(0xFF000000);
    // Comes last, so that calls made by the reset above are not left in the trace a test reads.
    SrD3DEnableTrace(d3d(), false);
    SrD3DTakeTrace(d3d());
}

void Render2DTest::TearDown()
{
    SrD3DEnableTrace(d3d(), false);
    SrD3DTakeTrace(d3d());
}

std::vector<uint32_t> ReadScreen()
{
    return ReadTarget(&Env2D().device);
}

void ClearScreen(uint32_t colour)
{
    Env2D().d3d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour,
                         1.0f, 0);
}

void StartTrace()
{
    // Leftover lines are taken and dropped before recording starts.
    SrD3DTakeTrace(Env2D().d3d());
    SrD3DEnableTrace(Env2D().d3d(), true);
}

std::vector<std::string> TakeTrace()
{
    SrD3DEnableTrace(Env2D().d3d(), false);
    return SrD3DTakeTrace(Env2D().d3d());
}

int CountLines(const std::vector<std::string>& trace, const std::string& prefix)
{
    // Matches at the start of a line only; a line shorter than the prefix does not count.
    int n = 0;
    for (const std::string& line : trace)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

long LastValue(const std::vector<std::string>& trace, const std::string& prefix)
{
    long value = -1;
    for (const std::string& line : trace) {
        // Later matches overwrite earlier ones. The prefix must reach up to the number: with
        // "SetRenderState(ZENABLE, " the text left is "1)", and strtol stops at the bracket and
        // gives 1.
        if (line.compare(0, prefix.size(), prefix) == 0)
            value = strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return value;
}

// The header is 18 bytes and each pixel 4, so a 2x1 image takes 26. The caller must supply width *
// height pixels, as the size is not checked.
std::string Tga32(int width, int height, const std::vector<uint32_t>& argbTopDown)
{
    std::string s;
    Put(s, 0, 1);      // no id
    Put(s, 0, 1);      // no colour map
    Put(s, 2, 1);      // true colour
    Put(s, 0, 5);      // colour map spec
    Put(s, 0, 2);      // x origin
    Put(s, 0, 2);      // y origin
    Put(s, (uint32_t)width, 2);
    Put(s, (uint32_t)height, 2);
    Put(s, 32, 1);
    Put(s, 0x28, 1);   // top-left origin, 8 alpha bits
    for (uint32_t p : argbTopDown)
        Put(s, p, 4);  // B, G, R, A
    return s;
}

