// The game's sounds: 256 numbered 2D sounds, 3D sounds made on demand for their callers, and
// one streamed background music.
#pragma once

class Y3DEngine;
class YMSoundEngine;
class YMSoundBufferMan;
class YM3DSoundBufferMan;
class YMSoundBuffer;
class YM3DSoundBuffer;
class YMSoundStream;

#define SOUNDMAN_SLOTS 256
#define SOUNDMAN_3D_SLOTS 64

class CSoundMan {
public:
    CSoundMan();
    virtual ~CSoundMan();

    bool Init(YMSoundEngine* soundEngine);
    void Release();
    bool Load2DSound(int slot, const char* file);
    // Stops every 2D and 3D slot; the music goes on.
    void StopAll();
    bool LoadBackgroundMusic(const char* file);
    void ReleaseMusic();
    // The caller owns the buffer and hands it back with Release3DSound.
    YM3DSoundBuffer* Create3DSound(const char* file, float minDistance, float maxDistance);
    void Release3DSound(YM3DSoundBuffer* buffer);

    YMSoundEngine* m_pSoundEngine;
    YMSoundBufferMan* m_pSoundBufferMan;
    YM3DSoundBufferMan* m_p3DSoundBufferMan;
    YMSoundBuffer* m_p2DSounds[SOUNDMAN_SLOTS];
    YM3DSoundBuffer* m_p3DSounds[SOUNDMAN_3D_SLOTS];
    YMSoundStream* m_pMusic;
};
