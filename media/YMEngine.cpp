/*
 * Builds, ticks and tears down the media subsystems around one window, and supplies the log and
 * the volume scale they share. YMEngine::Init must come first: it creates the global log and
 * configuration and stores the window that the sound engine and the force-feedback wrapper are
 * later given. The three further Init calls each replace their own subsystem, so they can be
 * repeated. Tick passes control to the sound and video engines that exist. Release undoes
 * everything, ending with the log so that earlier steps can still write to it.
 */
#include "media/YMEngine.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "base/YLogFile.h"
#include "media/YMSoundEngine.h"
#include "platform/core/Crt.h"
#include "platform/sound/Com.h"

YMConfig* g_pYMConfig = nullptr;

void YMLog(const char* fmt, ...)
{
    // Without a log the message is dropped, so callers need not check for one.
    if (!g_pYMLog)
        return;
    char text[2048];
    va_list args;
    va_start(args, fmt);
    // Longer messages are cut to 2047 characters plus the terminator.
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    g_pYMLog->LogLine(text);
}

LONG YMVolumeToDSVolume(int volume)
{
    if (volume <= 0)
        return -10000;
    unsigned v = volume > 100 ? 100u : (unsigned)volume;
    // The cast comes before the subtraction, which would wrap in unsigned arithmetic. 50 gives
    // 1500 - 3000 = -1500, and 1 gives 30 - 3000 = -2970, still far above the -10000 of volume 0.
    return (LONG)(v * 3000u / 100u) - 3000;
}

YMConfig::YMConfig() : m_bImmEffects(false), m_bSecondSwitch(false) {}

bool YMConfig::Init()
{
    m_bImmEffects = true;
    m_bSecondSwitch = true;
    return true;
}

YMVideoEngine::YMVideoEngine() : m_pMediaEngine(nullptr), m_bComInitialized(false) {}

bool YMVideoEngine::Init(YMEngine* engine)
{
    m_pMediaEngine = engine;
    // S_FALSE, for COM already initialised on this thread, also counts as success and needs its
    // own CoUninitialize. A failure is only remembered: Init still returns true.
    m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
    return true;
}

bool YMVideoEngine::Tick()
{
    return true;
}

bool YMVideoEngine::Release()
{
    // Balances a successful CoInitialize and belongs on the same thread. Clearing the flag keeps a
    // second Release from uninitialising twice.
    if (m_bComInitialized)
        CoUninitialize();
    m_bComInitialized = false;
    m_pMediaEngine = nullptr;
    return true;
}

YMImmEffect::~YMImmEffect() = default;

bool YMImmEffect::Start()
{
    return true;
}

bool YMImmEffect::Stop()
{
    return true;
}

YMImmWrapper::YMImmWrapper() : m_hWnd(nullptr), m_szResourceFile{}, m_szLogFolder{} {}

bool YMImmWrapper::Init(HWND window, const char* resourceFile, const char* logFolder)
{
    m_hWnd = window;
    SafeStrCopy(m_szResourceFile, resourceFile);
    SafeStrCopy(m_szLogFolder, logFolder);
    return true;
}

bool YMImmWrapper::LoadEffect(const char*, YMImmEffect** effect)
{
    if (effect)
        *effect = nullptr;
    return true;
}

bool YMImmWrapper::ReleaseEffect(YMImmEffect** effect)
{
    if (effect) {
        delete *effect;
        *effect = nullptr;
    }
    return true;
}

YMEngine::YMEngine()
    : m_hWnd(nullptr), m_dwTickCount(0), m_pSoundEngine(nullptr), m_pVideoEngine(nullptr),
      m_pImmWrapper(nullptr)
{
}

bool YMEngine::Init(HWND window)
{
    m_hWnd = window;
    if (g_pYMLog) {
        g_pYMLog->Release();
        delete g_pYMLog;
    }
    g_pYMLog = new (std::nothrow) YLogFile();
    if (!g_pYMLog)
        return false;
    g_pYMLog->Init("YM.log", "Yrvantis Media Error Log", false);

    delete g_pYMConfig;
    g_pYMConfig = new (std::nothrow) YMConfig();
    if (!g_pYMConfig) {
        YMLog("YMEngine::Init(), Not enough memory!");
        return false;
    }
    if (!g_pYMConfig->Init()) {
        YMLog("YMEngine::Init(), YMConfig::Init() Fail!");
        return false;
    }
    return true;
}

bool YMEngine::InitSoundEngine(const YMDeviceFormat* format, bool b3DDevice)
{
    if (m_pSoundEngine) {
        m_pSoundEngine->Release();
        delete m_pSoundEngine;
    }
    m_pSoundEngine = new (std::nothrow) YMSoundEngine();
    if (!m_pSoundEngine) {
        YMLog("YMEngine::InitSoundEngine, Not enough memory!");
        return false;
    }
    // Uses the window stored by Init. On failure the object stays in m_pSoundEngine until the next
    // call or Release disposes of it.
    if (!m_pSoundEngine->Init(this, m_hWnd, format, b3DDevice)) {
        YMLog("YMEngine::InitSoundEngine, Call YMSoundEngine::Init Fail!");
        return false;
    }
    return true;
}

bool YMEngine::InitVideoEngine()
{
    if (m_pVideoEngine) {
        m_pVideoEngine->Release();
        delete m_pVideoEngine;
    }
    m_pVideoEngine = new (std::nothrow) YMVideoEngine();
    if (!m_pVideoEngine) {
        YMLog("YMEngine::InitVideoEngine, Not enough memory!");
        return false;
    }
    return m_pVideoEngine->Init(this);
}

bool YMEngine::InitImmWrapper(const char* resourceFile)
{
    delete m_pImmWrapper;
    m_pImmWrapper = new (std::nothrow) YMImmWrapper();
    if (!m_pImmWrapper) {
        YMLog("YMEngine::InitImmWrapper(), Not enough memory!");
        return false;
    }
    if (!m_pImmWrapper->Init(m_hWnd, resourceFile, "Logs")) {
        YMLog("YMEngine::InitImmWrapper(), Init YMImmWrapper Object fail!");
        return false;
    }
    return true;
}

bool YMEngine::Tick()
{
    if (m_pSoundEngine)
        m_pSoundEngine->Tick();
    if (m_pVideoEngine)
        m_pVideoEngine->Tick();
    m_dwTickCount++;
    return true;
}

bool YMEngine::Release()
{
    if (m_pVideoEngine) {
        m_pVideoEngine->Release();
        delete m_pVideoEngine;
        m_pVideoEngine = nullptr;
    }
    // Sound buffers hand their effects back through m_pImmWrapper, so the wrapper is deleted after
    // the sound engine.
    if (m_pSoundEngine) {
        m_pSoundEngine->Release();
        delete m_pSoundEngine;
        m_pSoundEngine = nullptr;
    }
    delete m_pImmWrapper;
    m_pImmWrapper = nullptr;
    delete g_pYMConfig;
    g_pYMConfig = nullptr;
    if (g_pYMLog) {
        g_pYMLog->Release();
        delete g_pYMLog;
        g_pYMLog = nullptr;
    }
    m_hWnd = nullptr;
    return true;
}
