// The media engine's root, its configuration, the force-feedback wrapper, the volume scale and
// the media log.
#pragma once
#include "platform/core/WinTypes.h"

class YMEngine;
class YMSoundEngine;

struct YMDeviceFormat {
    WORD wChannels;
    DWORD dwSamplesPerSec;
    WORD wBitsPerSample;
    // 0 exclusive, 1 normal, 2 priority, 3 write-primary.
    DWORD dwCoopLevel;
    DWORD dwReserved;
};

// A volume of 0 to 100 in DirectSound's hundredths of a decibel: -10000 for 0, otherwise
// v x 3000 / 100 - 3000 (values outside 0..100 are taken as the nearest end).
LONG YMVolumeToDSVolume(int volume);

class YMConfig {
public:
    YMConfig();
    bool Init();

    // Force-feedback effects may be played with sounds.
    bool m_bImmEffects;
    // Turned on with the first; nothing reads it.
    bool m_bSecondSwitch;
};

// COM for the calling thread; it has nothing else to do.
class YMVideoEngine {
public:
    YMVideoEngine();
    bool Init(YMEngine* engine);
    bool Tick();
    bool Release();

    YMEngine* m_pMediaEngine;
    bool m_bComInitialized;
};

// A force-feedback effect tied to a sound; this system makes none.
class YMImmEffect {
public:
    virtual ~YMImmEffect();
    virtual bool Start();
    virtual bool Stop();
};

// The force-feedback wrapper. It drives no device: effects are never produced.
class YMImmWrapper {
public:
    YMImmWrapper();
    bool Init(HWND window, const char* resourceFile, const char* logFolder);
    // Succeeds and leaves *effect null.
    bool LoadEffect(const char* name, YMImmEffect** effect);
    // Deletes the effect and clears the caller's pointer.
    bool ReleaseEffect(YMImmEffect** effect);

    HWND m_hWnd;
    char m_szResourceFile[MAX_PATH];
    char m_szLogFolder[MAX_PATH];
};

class YMEngine {
public:
    YMEngine();
    bool Init(HWND window);
    bool InitSoundEngine(const YMDeviceFormat* format, bool b3DDevice);
    bool InitVideoEngine();
    bool InitImmWrapper(const char* resourceFile);
    bool Tick();
    bool Release();

    HWND m_hWnd;
    DWORD m_dwTickCount;
    YMSoundEngine* m_pSoundEngine;
    YMVideoEngine* m_pVideoEngine;
    YMImmWrapper* m_pImmWrapper;
};

extern YMConfig* g_pYMConfig;

// Writes one line to YM.log while the media log exists.
void YMLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
