// The sound front end: the DirectSound interface, one sound device and the two buffer
// managers. Without DirectSound everything runs silent and reports success.
#pragma once
#include "media/YMEngine.h"
#include "platform/sound/DSound.h"

class YMSoundDevice;
class YM3DSoundDevice;
class YMSoundBufferMan;
class YM3DSoundBufferMan;

class YMSoundEngine {
public:
    YMSoundEngine();
    bool Init(YMEngine* engine, HWND window, const YMDeviceFormat* format, bool b3DDevice);
    bool Tick();
    bool Release();
    bool IsSilent() const { return m_pDS == nullptr; }

    HWND m_hWnd;
    LPDIRECTSOUND8 m_pDS;
    YMSoundDevice* m_pSoundDevice;
    YM3DSoundDevice* m_p3DSoundDevice;
    YMSoundBufferMan* m_pSoundBufferMan;
    YM3DSoundBufferMan* m_p3DSoundBufferMan;
    YMEngine* m_pMediaEngine;
    // 0 to 100, copied into every buffer created.
    int m_nMasterVolume;
};
