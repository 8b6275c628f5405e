// A whole sound in a static DirectSound buffer, and the 3D buffer placed in world coordinates.
#pragma once
#include "media/YMEngine.h"
#include "platform/sound/DSound.h"

class YMSoundEngine;
class YFileImage;

struct YMSoundBufferDesc {
    DWORD dwFlags;
    DWORD dwBufferBytes;
    WAVEFORMATEX wfxFormat;
    // 0 default, 1 no virtualization, 2 full HRTF, 3 light HRTF.
    DWORD dw3DAlgorithm;
};

enum YMSoundBufferState {
    YMSOUND_STOPPED = 0,
    YMSOUND_PLAYING = 1,
    YMSOUND_PAUSED = 2,
};

class YMSoundBuffer {
public:
    YMSoundBuffer();
    virtual ~YMSoundBuffer();

    virtual bool Create(YMSoundEngine* engine, const YMSoundBufferDesc* desc);
    virtual bool Release();
    virtual bool Load(YMSoundEngine* engine, YFileImage* image, const char* name);
    virtual bool LoadEffect();
    virtual bool ReleaseEffect();
    virtual YFileImage* FindFileImage();
    virtual bool ReloadSoundData();
    virtual bool UnloadSoundData();
    virtual bool Play(bool loop);
    virtual bool Stop();
    virtual bool Pause();
    virtual bool IsAudible();
    virtual bool CheckEnd();

    char m_szName[MAX_PATH];
    YMSoundEngine* m_pSoundEngine;
    YMSoundBufferDesc m_Desc;
    LPDIRECTSOUNDBUFFER m_pDSBuffer;
    LPDIRECTSOUNDBUFFER8 m_pDSBuffer8;
    LPDIRECTSOUNDNOTIFY8 m_pDSNotify;
    HANDLE m_hEndEvent;
    YMImmEffect* m_pEffect;
    bool m_bLoop;
    int m_nState;
    int m_nVolume;
    bool m_bLoaded;

protected:
    bool IsSilent() const;
    // Releases the notification and buffer interfaces and the end event.
    void ReleaseInterfaces();
};

// DirectSound's 3D buffer record without its size field.
struct YM3DBufferParams {
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(YM3DBufferParams) == sizeof(DS3DBUFFER) - sizeof(DWORD), "3D values");

class YM3DSoundBuffer : public YMSoundBuffer {
public:
    YM3DSoundBuffer();
    ~YM3DSoundBuffer() override;

    bool Create(YMSoundEngine* engine, const YMSoundBufferDesc* desc) override;
    bool Release() override;
    YFileImage* FindFileImage() override;
    bool ReloadSoundData() override;
    bool UnloadSoundData() override;
    bool IsAudible() override;

    // Sends every 3D value at once, applied immediately; skipped while forced to 2D.
    bool UpdateChanges();
    bool SetForce2D(bool on);
    bool RetrieveParamsFromDS3DBuffer();

    YM3DBufferParams m_Params;
    LPDIRECTSOUND3DBUFFER8 m_p3DBuffer;
    bool m_bForce2D;

private:
    bool SendParams();
    bool ApplyForce2D(bool on);
};
