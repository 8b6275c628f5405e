/*
 * Builds the render core, the media engine and the scene managers in a fixed order, then drives
 * them through ticks and frames. Init stops at the first fatal failure and leaves what it has made
 * in place, so a failed engine needs Release just as a working one does. TickAnimation moves the
 * scene on; RenderAllViewport sends the listed viewports through Render, which draws solid
 * geometry first and transparent work last. EndRender draws the overlays before it closes the
 * scene, so it belongs between the drawing and Present. The log, options, math and GDI objects are
 * globals, so one engine can be live at a time.
 */
#include "scene/Y3DEngine.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "media/YMEngine.h"
#include "platform/win/Input.h"
#include "render/Y3DCamera.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DGDI.h"
#include "render/Y3DLight.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DMeshCollector.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DRenderTarget.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertexCollector.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DMeshSorter.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"
#include "scene/Y3DPlants.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DWorld.h"

namespace {

// Zero matches no step, because the numbering in Init starts at 1. The value is shared by the
// whole process and stays until it is set again.
int g_nInitFailStep = 0;

// True when the step failed, for real or by the test hook.
bool StepFails(int step, bool ok)
{
    // The argument ok is evaluated before the call, so the object's real Init has already run when
    // the hook forces a failure. With the value 13, for example, the light manager is initialised
    // and Init still returns false, which leaves Release a live object to take down.
    return !ok || step == g_nInitFailStep;
}

// The position in this table is the slot number: DrawStatistics prints name i beside
// m_ProfileTotal[i], so a new entry must keep the order of the slots. The names are padded to 20
// characters so that the colons line up on screen.
const char* const kProfileNames[Y3DENGINE_NAMED_SLOTS] = {
        "DRAWINDEXEDPRIMITIVE", "ENGINETICKANIMATION ", "ENGINERENDER        ",
        "MESHCOLLECTORRENDER ", "MESHUPDATELOD       ", "MESHRENDERTOBUFFER  ",
        "MESHRENDER          ", "ENGINETICK_WORLD    ", "ENGINETICK_LIST     ",
        "WORLD_GFXMAN_RENDER ", "WORLD_RAYTRACE      ", "WORLD_AABBTRACE     ",
        "ENGINETICK_MEDIA    "};

// Paired by index with m_nObjectTotal in DrawStatistics, and padded to the same 20 characters as
// the profile names.
const char* const kTotalNames[Y3DENGINE_NAMED_TOTALS] = {
        "Total Model         ", "Total GFX           ", "Total Texture       ",
        "Total Sprite        ", "Total String        ", "Total Stream        "};

// Returns false so that Init can log and leave in one statement. The message goes through "%s", so
// a percent sign in it would not be taken as a format.
bool OutOfMemory(const char* message)
{
    Y3DErrorLog::Log(g_pY3DLog, "%s", message);
    return false;
}

// Takes the pointer by reference so that the caller's own copy becomes null. Deleting null does
// nothing, so members that Init never reached can be passed as they are.
template <class T>
void Free(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

// Must be called before Init to have an effect. Only numbers that Init tests do anything: 4 or 24
// change nothing, and 26 is shared by both FPS counters, so the render counter is the one that
// fails.
void Y3DEngine::SetInitFailStepForTesting(int step)
{
    g_nInitFailStep = step;
}

// Creates no objects. The null pointers matter, because Release uses them to tell which parts Init
// got as far as making.
Y3DEngine::Y3DEngine()
    : m_hWnd(nullptr), m_hInstance(nullptr), m_DeviceFormat{}, m_pY3DSky(nullptr),
      m_pRenderFPS(nullptr), m_pTickFPS(nullptr), m_bShowFPS(true), m_pMotionBlurTarget(nullptr),
      m_pSystemFont(nullptr), m_bShowStatistics(false), m_szProfileName{}, m_szObjectTotalName{},
      m_pYMEngine(nullptr), m_pYMVideoEngine(nullptr)
{
    // Only the named slots get text; the rows beyond them stay empty strings from the initialiser
    // above. A name is cut at 31 characters plus the terminator.
    for (int i = 0; i < Y3DENGINE_NAMED_SLOTS; i++)
        snprintf(m_szProfileName[i], sizeof m_szProfileName[i], "%s", kProfileNames[i]);
    for (int i = 0; i < Y3DENGINE_NAMED_TOTALS; i++)
        snprintf(m_szObjectTotalName[i], sizeof m_szObjectTotalName[i], "%s", kTotalNames[i]);
}

// Frees nothing, since the members are raw pointers. Release has to run before the engine is
// destroyed.
Y3DEngine::~Y3DEngine() = default;

// The order of the steps is a dependency order: the log comes before the code that writes to it,
// the device before the managers that receive it, and the font manager before the system font.
// Calling this again without Release in between would overwrite the pointers and lose the first
// set of objects.
bool Y3DEngine::Init(HINSTANCE instance, HWND window, Y3DDeviceFormat* format,
                     D3DDEVTYPE devType, bool multiThread, bool gdiModeChange)
{
    // These first failures return without a message, because the log is only usable once its own
    // Init has succeeded.
    g_pY3DLog = new (std::nothrow) Y3DErrorLog;
    if (!g_pY3DLog) return false;
    if (StepFails(1, g_pY3DLog->Init("Y3D.log", false))) return false;

    g_pY3DRenderOptions = new (std::nothrow) Y3DRenderOptions;
    if (!g_pY3DRenderOptions) return false;
    if (StepFails(2, g_pY3DRenderOptions->Init())) return false;

    g_pY3DMathUtility = new (std::nothrow) Y3DMathUtility;
    if (!g_pY3DMathUtility) return false;
    if (StepFails(3, g_pY3DMathUtility->Init(3600))) return false;

    m_bBuildAutoOBB = false;
    m_bUseMeshCollector = true;
    m_hInstance = instance;
    m_hWnd = window;
    // A null format leaves m_DeviceFormat zeroed from the constructor. EndRender reads its Width
    // to place the FPS text.
    if (format) m_DeviceFormat = *format;

    m_pYMEngine = new (std::nothrow) YMEngine;
    if (!m_pYMEngine) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(5, m_pYMEngine->Init(window))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init, Init Yrvantis Media Engine Fail!");
        return false;
    }
    // Two channels of 16 bits at 44100 samples per second come to 176400 bytes of sound per
    // second. The other fields stay zero.
    YMDeviceFormat soundFormat = {};
    soundFormat.wChannels = 2;
    soundFormat.dwSamplesPerSec = 44100;
    soundFormat.wBitsPerSample = 16;
    if (StepFails(6, m_pYMEngine->InitSoundEngine(&soundFormat, true))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init, Init Yrvantis Sound Engine Fail!");
        return false;
    }
    if (StepFails(7, m_pYMEngine->InitVideoEngine())) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init, Init Yrvantis Video Engine Fail!");
        return false;
    }
    // The one media step that may fail without stopping Init: the failure is logged and start-up
    // goes on.
    if (!m_pYMEngine->InitImmWrapper("Default.ifr"))
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init, Init Yrvantis Imm Wrapper Fail!");
    // Borrowed pointers into the media engine, which keeps ownership. They are valid only while
    // m_pYMEngine lives, so Release clears them without deleting them.
    m_pYMSoundEngine = m_pYMEngine->m_pSoundEngine;
    m_pYMVideoEngine = m_pYMEngine->m_pVideoEngine;

    // The hook is tested before the call here, so with step 10 no Direct3D object is created at
    // all. StepFails could not do that, as its argument would already have made one.
    m_pD3D = g_nInitFailStep == 10 ? nullptr : Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_pD3D) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init Error Create IDirect3D8 with version %d",
                         D3D_SDK_VERSION);
        return false;
    }

    m_pY3DDevice = new (std::nothrow) Y3DDevice;
    if (!m_pY3DDevice) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(11, m_pY3DDevice->Init(this, window, format, devType, multiThread,
                                         gdiModeChange))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() Init Y3DDevice Fail!");
        return false;
    }

    // The flag is read once here. If it is turned on after Init there is no target, and
    // RenderAllViewport goes on drawing without blur.
    if (m_bMotionBlur) {
        m_pMotionBlurTarget = new (std::nothrow) Y3DRenderTarget;
        if (!m_pMotionBlurTarget) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
        // Taken from the device after its Init, not from the caller's format, which may be null.
        // It is a copy, so nothing done through the pointer can alter the device's own record.
        Y3DDeviceFormat targetFormat = m_pY3DDevice->m_Format;
        if (StepFails(12, m_pMotionBlurTarget->Init(m_pY3DDevice, &targetFormat, true, false))) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() Init motion blur render target fail!");
            return false;
        }
    }

    // From here each manager follows one pattern: allocate, store the pointer in its member, then
    // initialise. Storing first means that an object whose Init fails is still found and taken
    // down by Release.
    m_pY3DLightMan = new (std::nothrow) Y3DLightMan;
    if (!m_pY3DLightMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(13, m_pY3DLightMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() LightMan Init Fail!");
        return false;
    }
    m_pY3DTextureMan = new (std::nothrow) Y3DTextureMan;
    if (!m_pY3DTextureMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(14, m_pY3DTextureMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init TextureMan Init Fail!");
        return false;
    }
    m_pY3DMeshCollector = new (std::nothrow) Y3DMeshCollector;
    if (!m_pY3DMeshCollector) return OutOfMemory("Y3DEngine::Init Not enough memory!");
    if (StepFails(15, m_pY3DMeshCollector->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init Y3DMeshCollector Init fail!");
        return false;
    }
    m_pY3DVertexCollector = new (std::nothrow) Y3DVertexCollector;
    if (!m_pY3DVertexCollector) return OutOfMemory("Y3DEngine::Init Not enough memory!");
    if (StepFails(16, m_pY3DVertexCollector->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init Y3DVertexCollector Init fail!");
        return false;
    }
    m_pY3DMeshSorter = new (std::nothrow) Y3DMeshSorter;
    if (!m_pY3DMeshSorter) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(17, m_pY3DMeshSorter->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() Init Mesh Sorter Fail!");
        return false;
    }
    m_pY3DFontMan = new (std::nothrow) Y3DFontMan;
    if (!m_pY3DFontMan) return OutOfMemory("Y3DEngine::Init(), Not enough memory!");
    if (StepFails(18, m_pY3DFontMan->Init())) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init(), Init Y3DFontMan fail!");
        return false;
    }
    m_pY3DGFXMan = new (std::nothrow) Y3DGFXMan;
    if (!m_pY3DGFXMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(19, m_pY3DGFXMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() Y3DGFXMan Init Fail!");
        return false;
    }
    m_pY3DMoxMan = new (std::nothrow) Y3DMoxMan;
    if (!m_pY3DMoxMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(20, m_pY3DMoxMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init MoxMan Init Fail!");
        return false;
    }
    m_pY3DModelMan = new (std::nothrow) Y3DModelMan;
    if (!m_pY3DModelMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(21, m_pY3DModelMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init ModelMan Init Fail!");
        return false;
    }
    m_pY3DSurfaceMan = new (std::nothrow) Y3DSurfaceMan;
    if (!m_pY3DSurfaceMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(22, m_pY3DSurfaceMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init SurfaceMan Init Fail!");
        return false;
    }
    m_pY3DShaderMan = new (std::nothrow) Y3DShaderMan;
    if (!m_pY3DShaderMan) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(23, m_pY3DShaderMan->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init ShaderMan Init Fail!");
        return false;
    }

    // The lists hold no entries yet; viewports and models are added by the caller after Init.
    m_ViewportList.Init();
    m_ModelList.Init();

    m_pY3DPlants = new (std::nothrow) Y3DPlants;
    if (!m_pY3DPlants) return OutOfMemory("Y3DEngine::Init(), Not enough memory!");
    if (StepFails(25, m_pY3DPlants->Init(m_pY3DDevice))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init(), Init Y3DPlants Fail!");
        return false;
    }

    // Two separate counters: Present ticks this one and TickAnimation ticks the other, so the
    // frame rate and the tick rate can be read apart.
    m_pRenderFPS = new (std::nothrow) FPSCounter;
    if (!m_pRenderFPS) return OutOfMemory("Y3DEngine::Init Not enough memory!");
    if (StepFails(26, m_pRenderFPS->Reset())) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init init FPSCounter fail!");
        return false;
    }
    m_pTickFPS = new (std::nothrow) FPSCounter;
    if (!m_pTickFPS) return OutOfMemory("Y3DEngine::Init Not enough memory!");
    if (StepFails(26, m_pTickFPS->Reset())) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init init FPSCounter fail!");
        return false;
    }

    m_pSystemFont = new (std::nothrow) Y3DFont;
    if (!m_pSystemFont) return OutOfMemory("Y3DEngine::Init Not enough memory!");
    // The font has to be registered first, because the system font is initialised with the index
    // that the font manager returns.
    int fontIndex = m_pY3DFontMan->RegisterFont("Courier New", 12, 0);
    if (StepFails(27, m_pSystemFont->Init(m_pY3DDevice, fontIndex, false))) return false;

    g_pY3DGDI = new (std::nothrow) Y3DGDI;
    if (!g_pY3DGDI) return OutOfMemory("Y3DEngine::Init() Not enough memory!");
    if (StepFails(28, g_pY3DGDI->Init(m_pY3DDevice, nullptr))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Init() Init Y3DGDI Fail!");
        return false;
    }
    return true;
}

// Works on a partly built engine, since a member that is still null is skipped. Objects that were
// given the device go before the device, and the device goes before the Direct3D object that was
// created ahead of it. The pointers are nulled as they are freed.
bool Y3DEngine::Release()
{
    if (g_pY3DGDI) {
        g_pY3DGDI->Release();
        Free(g_pY3DGDI);
    }
    if (m_pSystemFont) {
        m_pSystemFont->Release();
        Free(m_pSystemFont);
    }
    Free(m_pRenderFPS);
    Free(m_pTickFPS);
    if (m_pY3DPlants) {
        m_pY3DPlants->Release();
        Free(m_pY3DPlants);
    }
    if (m_pY3DModelMan) {
        m_pY3DModelMan->Release();
        Free(m_pY3DModelMan);
    }
    if (m_pY3DMoxMan) {
        m_pY3DMoxMan->Release();
        Free(m_pY3DMoxMan);
    }
    if (m_pY3DGFXMan) {
        m_pY3DGFXMan->Release();
        Free(m_pY3DGFXMan);
    }
    if (m_pY3DFontMan) {
        m_pY3DFontMan->Release();
        Free(m_pY3DFontMan);
    }
    if (m_pY3DMeshSorter) {
        m_pY3DMeshSorter->Release();
        Free(m_pY3DMeshSorter);
    }
    if (m_pY3DMeshCollector) {
        m_pY3DMeshCollector->Release();
        Free(m_pY3DMeshCollector);
    }
    if (m_pY3DVertexCollector) {
        m_pY3DVertexCollector->Release();
        Free(m_pY3DVertexCollector);
    }
    if (m_pY3DLightMan) {
        m_pY3DLightMan->Release();
        Free(m_pY3DLightMan);
    }
    if (m_pY3DTextureMan) {
        m_pY3DTextureMan->Release();
        Free(m_pY3DTextureMan);
    }
    Free(m_pY3DSurfaceMan);
    if (m_pY3DShaderMan) {
        m_pY3DShaderMan->Release();
        Free(m_pY3DShaderMan);
    }
    if (m_pMotionBlurTarget) {
        m_pMotionBlurTarget->Release();
        Free(m_pMotionBlurTarget);
    }
    // The lists do not own their viewports and models, so those objects remain for the caller to
    // destroy.
    m_ViewportList.Release();
    m_ModelList.Release();
    if (m_pY3DDevice) {
        m_pY3DDevice->Release();
        Free(m_pY3DDevice);
    }
    // A COM object: it is given up through its reference count and must not be deleted.
    if (m_pD3D) {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
    if (m_pYMEngine) {
        m_pYMEngine->Release();
        Free(m_pYMEngine);
    }
    m_pYMSoundEngine = nullptr;
    m_pYMVideoEngine = nullptr;
    if (g_pY3DMathUtility) {
        g_pY3DMathUtility->Release();
        Free(g_pY3DMathUtility);
    }
    Free(g_pY3DRenderOptions);
    // The log goes last, so that the objects taken down above can still write to it during their
    // own Release.
    if (g_pY3DLog) {
        g_pY3DLog->Release();
        Free(g_pY3DLog);
    }
    // These are only references to objects owned elsewhere, so they are dropped and not deleted.
    m_pY3DWorld = nullptr;
    m_pY3DSky = nullptr;
    m_pActiveViewport = nullptr;
    m_pActiveCamera = nullptr;
    return true;
}

// Holds one start time per slot, so a second start of the same slot before its end discards the
// first. Slot numbers out of range are ignored.
void Y3DEngine::StartProfile(int slot)
{
    if (slot >= 0 && slot < Y3D_PROFILE_SLOTS) m_ProfileStart[slot] = GetCPUCycleCount();
}

// Passes on the cycles since the latest StartProfile of the slot: a start at 1000 and an end at
// 8000 give 7000. Without a matching start the difference is meaningless.
void Y3DEngine::EndProfile(int slot)
{
    if (slot >= 0 && slot < Y3D_PROFILE_SLOTS)
        AddProfileCycles(slot, GetCPUCycleCount() - m_ProfileStart[slot]);
}

bool Y3DEngine::BeginRender()
{
    return m_pY3DDevice && m_pY3DDevice->BeginScene();
}

// The render counter ticks here, once per call, even when there is no device to present with.
bool Y3DEngine::Present()
{
    if (m_pRenderFPS) m_pRenderFPS->Tick();
    return m_pY3DDevice && m_pY3DDevice->Present();
}

// Both overlays draw through here, so setting the test sink catches the whole of their text and
// needs no font or device.
void Y3DEngine::DrawText(float x, float y, const char* text, Y3DPackedColor color)
{
    if (m_TextSinkForTesting) {
        m_TextSinkForTesting(x, y, text, color);
        return;
    }
    if (m_pSystemFont) m_pSystemFont->RenderText(x, y, text, color, 0);
}

// The overlay text must be drawn before EndScene, since Direct3D accepts drawing only inside an
// open scene.
bool Y3DEngine::EndRender()
{
    if (m_bShowFPS) {
        char text[64];
        int n = snprintf(text, sizeof text, "RFPS: %5.2f", m_pRenderFPS ? m_pRenderFPS->m_fFPS : 0);
        // Aligns the text to the right edge, counting 8 pixels per character. "RFPS: 60.00" has 11
        // characters, so at a width of 800 it starts at 800 - 88 = 712.
        DrawText((float)(m_DeviceFormat.Width - 8 * n), 0, text, 0xFFFF0000);
        n = snprintf(text, sizeof text, "TFPS: %5.2f", m_pTickFPS ? m_pTickFPS->m_fFPS : 0);
        DrawText((float)(m_DeviceFormat.Width - 8 * n), 16, text, 0xFFFF0000);
    }
    // The high bit of GetAsyncKeyState means that the key is down now, so the statistics show
    // while F12 is held, provided that the FPS display is on.
    if (m_bShowStatistics || (m_bShowFPS && (GetAsyncKeyState(VK_F12) & 0x8000)))
        DrawStatistics();
    return m_pY3DDevice && m_pY3DDevice->EndScene();
}

// Also resets the counters that it prints, so calling it twice in a frame shows zeros for the
// named profile slots the second time.
bool Y3DEngine::DrawStatistics()
{
    char text[96];
    for (int i = 0; i < Y3DENGINE_NAMED_SLOTS; i++) {
        // A name of at most 31 characters, a colon and a number of at most 11 characters make 43,
        // well within the buffer. A total of 7000 prints as 10.
        snprintf(text, sizeof text, "%s:%6d", m_szProfileName[i], (int)(m_ProfileTotal[i] / 700u));
        DrawText(400, (float)(100 + 16 * i), text, 0xFFFF0000);
        m_ProfileTotal[i] = 0;
    }
    snprintf(text, sizeof text, "%s:%6d", "GraphicsFX Count    ", GetActiveEffectCount());
    DrawText(400, 308, text, 0xFF00FF00);
    // Rows are 16 pixels apart from 100. The 13 profile rows end at 292, the effect count takes
    // 308 and row 14 is at 324. With a world, its count uses row 14 and the model count moves down
    // to row 15.
    int row = 14;
    if (m_pY3DWorld) {
        snprintf(text, sizeof text, "%s:%6d", "World Obj-Mod Count ", GetWorldModelCount());
        DrawText(400, 324, text, 0xFF00FF00);
        row = 15;
    }
    snprintf(text, sizeof text, "%s:%6d", "Engine Model Count  ", m_ModelList.GetCount());
    DrawText(400, (float)(100 + 16 * row), text, 0xFF00FF00);
    for (int i = 0; i < Y3DENGINE_NAMED_TOTALS; i++) {
        row++;
        snprintf(text, sizeof text, "%s:%6d", m_szObjectTotalName[i], m_nObjectTotal[i]);
        DrawText(400, (float)(100 + 16 * row), text, 0xFF00FFFF);
    }
    return true;
}

// A failing step returns at once, so the later steps are skipped, the tick is not counted and the
// profile slots still open get no time for this tick.
bool Y3DEngine::TickAnimation()
{
    // Starts a new measuring period: the totals then gather this tick and the drawing that follows
    // it, up to the next tick.
    memset(m_ProfileTotal, 0, sizeof m_ProfileTotal);
    StartProfile(Y3DPROFILE_ENGINETICKANIMATION);
    if (m_pY3DSky && !m_pY3DSky->TickAnimation()) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::TickAnimation() tick sky fail!");
        return false;
    }
    StartProfile(Y3DPROFILE_ENGINETICK_WORLD);
    if (!TickWorld()) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::TickAnimation() tick frame scene fail!");
        return false;
    }
    EndProfile(Y3DPROFILE_ENGINETICK_WORLD);
    StartProfile(Y3DPROFILE_ENGINETICK_LIST);
    if (!TickModels()) return false;
    EndProfile(Y3DPROFILE_ENGINETICK_LIST);
    if (!TickEffects()) return false;
    if (m_pY3DTextureMan && !m_pY3DTextureMan->TickAnimation()) return false;
    if (m_pTickFPS) m_pTickFPS->Tick();
    m_nTickCount++;
    // Closed before the media tick, so media time appears only in its own slot. The world and list
    // times, by contrast, are also contained in this one.
    EndProfile(Y3DPROFILE_ENGINETICKANIMATION);
    StartProfile(Y3DPROFILE_ENGINETICK_MEDIA);
    if (m_pYMEngine) m_pYMEngine->Tick();
    EndProfile(Y3DPROFILE_ENGINETICK_MEDIA);
    return true;
}

// RenderFrame can return from many places. Wrapping it here gives one point that is passed after
// each of them.
bool Y3DEngine::Render(Y3DViewport* viewport)
{
    bool ok = RenderFrame(viewport);
    // Whatever the frame's result: nodes left in the sorter would be drawn in a later frame at
    // stale transforms, and a full sorter would take nothing more.
    if (m_pY3DMeshSorter) m_pY3DMeshSorter->Reset();
    return ok;
}

// Draws one viewport, with solid geometry before transparent. The world and the models go first
// because their drawing can fill the sorter, which is drawn after them.
bool Y3DEngine::RenderFrame(Y3DViewport* viewport)
{
    StartProfile(Y3DPROFILE_ENGINERENDER);
    Y3DDevice* dev = m_pY3DDevice;
    if (!dev || !viewport) return false;
    // Has to come before the world and the models are drawn, as those may put meshes into the
    // sorter.
    SetSorterEye(viewport);
    if (!RenderWorld(viewport)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DEngine::Render() Render Scene Frame Fail!");
        return false;
    }
    // Gives the models ordinary alpha blending, whatever blend factors the world's drawing left on
    // the device.
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    if (!RenderModels(viewport)) return false;
    StartProfile(Y3DPROFILE_MESHCOLLECTORRENDER);
    // The result is kept in a variable so that the profile slot is closed before a failure
    // returns.
    bool ok = !m_pY3DMeshCollector || m_pY3DMeshCollector->Render(viewport);
    EndProfile(Y3DPROFILE_MESHCOLLECTORRENDER);
    if (!ok) return false;
    if (m_pY3DPlants && !m_pY3DPlants->Render(viewport)) return false;
    if (!RenderSorter(viewport)) return false;

    Y3DMatrix4 identity = Mat4Identity();
    // Depth writing is off so that transparent surfaces do not hide others drawn after them. The
    // identity world matrix means that vertices are taken as already being in world space.
    auto transparentStates = [&] {
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        dev->EnableZWrite(false);
        dev->SetCullMode(1);
        dev->EnableLighting(false);
        dev->SetWorldTransform(&identity);
    };
    transparentStates();
    if (!RenderEffects(viewport)) return false;
    // Set a second time because drawing the effects may have changed the device states, and the
    // vertex collector needs the same starting point.
    transparentStates();
    if (m_pY3DVertexCollector && !m_pY3DVertexCollector->Render(viewport)) return false;
    // Puts back lighting, depth writing, culling and the first stage's colour operation for the
    // solid geometry of the next viewport or frame.
    dev->EnableLighting(true);
    dev->EnableZWrite(true);
    dev->SetCullMode(3);
    dev->SetStageColorOp(0, D3DTOP_MODULATE);
    EndProfile(Y3DPROFILE_ENGINERENDER);
    return true;
}

bool Y3DEngine::RenderAllViewport()
{
    // Init makes the target after the device and Release frees it before the device, so a target
    // that exists implies a device, and the calls below use it without a test.
    bool blur = m_bMotionBlur && m_pMotionBlurTarget;
    if (blur && !m_pY3DDevice->SetRenderTarget(m_pMotionBlurTarget)) {
        Y3DErrorLog::Log(g_pY3DLog,
                         "Y3DEngine::RenderAllViewport(), m_pY3DDevice->SetRenderTarget Fail!");
        return false;
    }
    if (m_ViewportList.First()) {
        for (YLinkedListNode* n = m_ViewportList.First(); n != m_ViewportList.End();
             n = n->m_pNext) {
            Y3DViewport* viewport = (Y3DViewport*)n->m_pData;
            // The viewport is made active before Clear and the drawing, so that both apply to it
            // and not to the one before.
            viewport->Active();
            if (!viewport->Clear()) return false;
            if (!Render(viewport)) return false;
        }
    }
    if (!blur) return true;
    if (!m_pY3DDevice->RestoreRenderTarget()) {
        Y3DErrorLog::Log(g_pY3DLog,
                         "Y3DEngine::RenderAllViewport(), m_pY3DDevice->RestoreRenderTarget Fail!");
        return false;
    }
    // Changing the render target resets the viewport in Direct3D 8, so the active one is applied
    // again before the blurred image is put on the back buffer.
    if (m_pActiveViewport) m_pActiveViewport->Active();
    m_pMotionBlurTarget->PresentToBack(0, 0, 0);
    return true;
}

bool Y3DEngine::AddViewport(Y3DViewport* viewport, YLinkedListNode** outNode)
{
    if (!viewport) return false;
    // The first viewport becomes active at once, so there is one in force before RenderAllViewport
    // has run.
    if (m_ViewportList.GetCount() == 0) viewport->Active();
    return m_ViewportList.AddTail(viewport, outNode);
}

// Null is allowed and detaches the world; the tick and render steps then pass over it. The engine
// keeps the pointer without owning it, so it must be cleared before the world is destroyed.
bool Y3DEngine::SetWorld(Y3DWorld* world)
{
    m_pY3DWorld = world;
    return true;
}

bool Y3DEngine::SetSky(Y3DSky* sky)
{
    m_pY3DSky = sky;
    return true;
}

// Marks the model as belonging to the engine's list. The model must stay alive until RemoveModel,
// because the ticks and frames use the stored pointer.
bool Y3DEngine::AddModel(Y3DModel* model, YLinkedListNode** outNode)
{
    if (!model) return false;
    model->m_nOwnerKind = Y3DENGINE_MODEL_OWNER;
    return m_ModelList.AddTail(model, outNode);
}

// The owner mark is set to -1 first, whatever the list then reports. The return value tells
// whether the removal succeeded.
bool Y3DEngine::RemoveModel(Y3DModel* model)
{
    if (!model) return false;
    model->m_nOwnerKind = -1;
    return m_ModelList.RemoveData(model);
}

// A missing world counts as success, so an engine without one still ticks. The effect, sorter and
// render helpers below treat absent objects in the same way.
bool Y3DEngine::TickWorld()
{
    return !m_pY3DWorld || m_pY3DWorld->TickAnimation();
}

bool Y3DEngine::TickModels()
{
    // The next node is read after the model's tick, so the current node must still be linked at
    // that point. One failing model ends the walk.
    for (YLinkedListNode* n = m_ModelList.First(); n && n != m_ModelList.End(); n = n->m_pNext)
        if (!((Y3DModel*)n->m_pData)->TickAnimation()) return false;
    return true;
}

bool Y3DEngine::TickEffects()
{
    return !m_pY3DGFXMan || m_pY3DGFXMan->TickAnimation();
}

// The caller has already checked the viewport for null. Without a camera the sorter keeps the eye
// position it had before.
void Y3DEngine::SetSorterEye(Y3DViewport* viewport)
{
    if (m_pY3DMeshSorter && viewport->m_pY3DCamera)
        viewport->m_pY3DCamera->GetPosition(&m_pY3DMeshSorter->m_vEyePos);
}

bool Y3DEngine::RenderWorld(Y3DViewport* viewport)
{
    return !m_pY3DWorld || m_pY3DWorld->Render(viewport);
}

bool Y3DEngine::RenderModels(Y3DViewport* viewport)
{
    for (YLinkedListNode* n = m_ModelList.First(); n && n != m_ModelList.End(); n = n->m_pNext)
        if (!((Y3DModel*)n->m_pData)->Render(viewport, true)) return false;
    return true;
}

bool Y3DEngine::RenderSorter(Y3DViewport* viewport)
{
    return !m_pY3DMeshSorter || m_pY3DMeshSorter->Render(viewport);
}

bool Y3DEngine::RenderEffects(Y3DViewport* viewport)
{
    return !m_pY3DGFXMan || m_pY3DGFXMan->Render(viewport);
}

// Zero stands for both no effects and no manager, which lets the statistics print a row either
// way.
int Y3DEngine::GetActiveEffectCount() const
{
    return m_pY3DGFXMan ? m_pY3DGFXMan->GetActiveCount() : 0;
}

int Y3DEngine::GetWorldModelCount() const
{
    return m_pY3DWorld ? m_pY3DWorld->GetModelCount() : 0;
}
