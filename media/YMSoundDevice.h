// The sound device (owner of the primary buffer) and the 3D device with its listener.
#pragma once
#include "media/YMEngine.h"
#include "platform/sound/DSound.h"

class YMSoundEngine;

class YMSoundDevice {
public:
    YMSoundDevice();
    virtual ~YMSoundDevice();
    virtual bool Init(YMSoundEngine* engine, const YMDeviceFormat* format);
    virtual bool Release();

    YMSoundEngine* m_pSoundEngine;
    LPDIRECTSOUNDBUFFER m_pPrimaryBuffer;
    YMDeviceFormat m_Format;
    DWORD m_dwPrimaryFlags;
};

// DirectSound's listener record without its size field.
struct YM3DListenerParams {
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
static_assert(sizeof(YM3DListenerParams) == sizeof(DS3DLISTENER) - sizeof(DWORD),
              "listener values");

class YM3DSoundDevice : public YMSoundDevice {
public:
    YM3DSoundDevice();
    bool Init(YMSoundEngine* engine, const YMDeviceFormat* format) override;
    bool Release() override;
    // Sends every listener value at once, applied immediately.
    bool UpdateChanges();
    bool RetrieveParameters();

    LPDIRECTSOUND3DLISTENER8 m_pListener;
    YM3DListenerParams m_Params;
};
