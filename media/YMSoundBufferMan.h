// The managers that make sound buffers from files and take them back: 2D buffers from the
// folder "Sounds", 3D buffers from "Sfx" (whose file images are cached and shared).
#pragma once
#include "media/YMSoundBuffer.h"

class YMSoundEngine;
class YFileImage;

#define YMSOUNDMAN_MAX_IMAGES 512
#define YMSOUNDMAN_MAX_REPLAYS 32
#define YMSOUNDMAN_MAX_BUFFERS 512

struct YMSoundImageEntry {
    char szName[MAX_PATH];
    YFileImage* pImage;
};

struct YMSoundReplayEntry {
    YMSoundBuffer* pBuffer;
    DWORD dwTimes; // 0 for endless
    DWORD dwPlayed;
};

class YMSoundBufferMan {
public:
    YMSoundBufferMan();
    virtual ~YMSoundBufferMan();

    bool Init(YMSoundEngine* engine);
    bool Release();
    bool Tick();
    // Takes a buffer of the loaded list back and clears the caller's pointer; a buffer the
    // manager does not list is left alone.
    bool ReleaseSoundBuffer(YMSoundBuffer** buffer);
    bool ReleaseSoundBuffer(YM3DSoundBuffer** buffer);
    YFileImage* PreloadFile(const char* name);
    bool LoadSoundBufferFromFile(const char* name, YMSoundBuffer** buffer);
    // The cached image of that name (ASCII case ignored), or null.
    YFileImage* FindFileImage(const char* name);

    char m_szFolder[32];
    YMSoundEngine* m_pSoundEngine;
    int m_nImageCount;
    YMSoundImageEntry m_Images[YMSOUNDMAN_MAX_IMAGES];
    int m_nReplayCount;
    YMSoundReplayEntry m_Replays[YMSOUNDMAN_MAX_REPLAYS];
    int m_nLoadedCount;
    YMSoundBuffer* m_pLoaded[YMSOUNDMAN_MAX_BUFFERS];

protected:
    bool TickReplays(const char* errorMessage);
    YFileImage* ReadImage(const char* name, const char* failMessage, const char* memoryMessage);
    bool IsLoaded(const YMSoundBuffer* buffer) const;
    void AddLoaded(YMSoundBuffer* buffer, const char* fullMessage);
};

class YM3DSoundBufferMan : public YMSoundBufferMan {
public:
    YM3DSoundBufferMan();

    bool Tick();
    // Reads and caches the image; null once the cache is full.
    YFileImage* PreloadFile(const char* name);
    bool Load3DSoundBufferFromFile(const char* name, YM3DSoundBuffer** buffer);
};
