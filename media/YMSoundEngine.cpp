/*
 * Brings up DirectSound, one sound device and both buffer managers, then ticks and tears them
 * down. Init stores each object in its member as soon as it exists, so Release can clean up after
 * a failed Init by testing the pointers. The devices and managers reach DirectSound through this
 * engine, which therefore has to outlive them.
 */
#include "media/YMSoundEngine.h"

#include <new>

#include "media/YMSoundBufferMan.h"
#include "media/YMSoundDevice.h"

YMSoundEngine::YMSoundEngine()
    : m_hWnd(nullptr), m_pDS(nullptr), m_pSoundDevice(nullptr), m_p3DSoundDevice(nullptr),
      m_pSoundBufferMan(nullptr), m_p3DSoundBufferMan(nullptr), m_pMediaEngine(nullptr),
      m_nMasterVolume(100)
{
}

// Overwrites the pointers without freeing them, so a second Init needs a Release in between.
bool YMSoundEngine::Init(YMEngine* engine, HWND window, const YMDeviceFormat* format,
                         bool b3DDevice)
{
    static const DWORD kLevels[4] = {DSSCL_EXCLUSIVE, DSSCL_NORMAL, DSSCL_PRIORITY,
                                     DSSCL_WRITEPRIMARY};
    m_pMediaEngine = engine;
    m_hWnd = window;
    // A failure here is not fatal: the null m_pDS puts the engine into silent mode and Init goes
    // on.
    if (FAILED(DirectSoundCreate8(nullptr, &m_pDS, nullptr))) {
        m_pDS = nullptr;
        YMLog("YMSoundEngine::Init, Call DirectSoundCreate8 Fail!");
    }
    if (m_pDS) {
        // A null format selects entry 0, DSSCL_EXCLUSIVE. Selector 2 gives DSSCL_PRIORITY, and a
        // value past the table, such as 7, gives DSSCL_NORMAL.
        DWORD selector = format ? format->dwCoopLevel : 0;
        DWORD level = selector < 4 ? kLevels[selector] : DSSCL_NORMAL;
        if (FAILED(m_pDS->SetCooperativeLevel(window, level))) {
            YMLog("YMSoundEngine::Init, SetCooperativeLevel Fail");
            return false;
        }
    }

    // One device is made and the other pointer stays null, but both managers are created either
    // way.
    if (b3DDevice) {
        m_p3DSoundDevice = new (std::nothrow) YM3DSoundDevice();
        if (!m_p3DSoundDevice) {
            YMLog("YMSoundEngine::Init, Not enough memory!");
            return false;
        }
        if (!m_p3DSoundDevice->Init(this, format)) {
            YMLog("YMSoundEngine::Init, 3D Sound Device Init Fail!");
            return false;
        }
    } else {
        m_pSoundDevice = new (std::nothrow) YMSoundDevice();
        if (!m_pSoundDevice) {
            YMLog("YMSoundEngine::Init, Not enough memory!");
            return false;
        }
        if (!m_pSoundDevice->Init(this, format)) {
            YMLog("YMSoundEngine::Init, Sound Device Init Fail!");
            return false;
        }
    }

    m_pSoundBufferMan = new (std::nothrow) YMSoundBufferMan();
    if (!m_pSoundBufferMan) {
        YMLog("YMSoundEngine, Not enough memory!");
        return false;
    }
    if (!m_pSoundBufferMan->Init(this)) {
        YMLog("YMSoundEngine, Init SoundBufferMan Fail!");
        return false;
    }
    m_p3DSoundBufferMan = new (std::nothrow) YM3DSoundBufferMan();
    if (!m_p3DSoundBufferMan) {
        YMLog("YMSoundEngine, Not enough memory!");
        return false;
    }
    if (!m_p3DSoundBufferMan->Init(this)) {
        YMLog("YMSoundEngine, Init 3DSoundBufferMan Fail!");
        return false;
    }
    return true;
}

bool YMSoundEngine::Tick()
{
    // The results are dropped, so a failure in the 2D manager does not keep the 3D manager from
    // ticking.
    if (m_pSoundBufferMan)
        m_pSoundBufferMan->Tick();
    if (m_p3DSoundBufferMan)
        m_p3DSoundBufferMan->Tick();
    return true;
}

bool YMSoundEngine::Release()
{
    // The managers go first because their buffers came from DirectSound; the device follows, and
    // the DirectSound interface goes last. Clearing each pointer makes a repeated call harmless.
    if (m_p3DSoundBufferMan) {
        m_p3DSoundBufferMan->Release();
        delete m_p3DSoundBufferMan;
        m_p3DSoundBufferMan = nullptr;
    }
    if (m_pSoundBufferMan) {
        m_pSoundBufferMan->Release();
        delete m_pSoundBufferMan;
        m_pSoundBufferMan = nullptr;
    }
    if (m_pSoundDevice) {
        m_pSoundDevice->Release();
        delete m_pSoundDevice;
        m_pSoundDevice = nullptr;
    }
    if (m_p3DSoundDevice) {
        m_p3DSoundDevice->Release();
        delete m_p3DSoundDevice;
        m_p3DSoundDevice = nullptr;
    }
    if (m_pDS) {
        m_pDS->Release();
        m_pDS = nullptr;
    }
    return true;
}
