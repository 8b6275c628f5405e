// Music streamed from a WAV or MP3 file through a looping buffer cut into segments; a worker
// thread refills each segment once it has been played. One stream exists at a time.
#pragma once
#include <atomic>

#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"
#include "platform/sound/DSound.h"

class YMSoundEngine;
class YFile;
class YMWaveFile;
class YMMp3File;

#define YMSTREAM_MAX_SEGMENTS 256

struct YMSoundStreamParams {
    DWORD dwSegmentMs;
    DWORD dwSegmentCount;
};

enum YMSoundStreamState {
    YMSTREAM_STOPPED = 0,
    YMSTREAM_PLAYING = 1,
    YMSTREAM_ENDED = 3,
    YMSTREAM_WAITING = 4,
};

class YMSoundStream {
public:
    YMSoundStream();
    virtual ~YMSoundStream();

    bool Init(YMSoundEngine* engine, const char* fileName, const YMSoundStreamParams* params);
    bool InitFromFile(const char* name);
    // Plays from the start; a name other than the current one switches files first.
    bool Play(const char* name);
    bool Stop();
    // Once per frame: replays an ended stream after the replay delay when looping.
    bool Tick();
    void CloseFile();
    void Release();

    bool FillBuffer(DWORD segment);
    // One poll of the next segment's event; false once the stream has ended.
    bool HandleNotifyMessage();

    YMSoundEngine* m_pSoundEngine;
    WAVEFORMATEX m_Format;
    DWORD m_dwSegmentMs;
    DWORD m_dwSegmentCount;
    DWORD m_dwCurSegmentMs;
    DWORD m_dwCurSegmentCount;
    char m_szFileName[MAX_PATH];
    LPDIRECTSOUNDBUFFER m_pDSBuffer;
    LPDIRECTSOUNDNOTIFY8 m_pDSNotify;
    HANDLE m_hEvents[YMSTREAM_MAX_SEGMENTS];
    int m_nFileType; // -1 none, 0 WAV, 1 MP3
    YFile* m_pFile;
    YMWaveFile* m_pWaveFile;
    YMMp3File* m_pMp3File;
    std::atomic<int> m_nState;
    DWORD m_dwSegmentBytes;
    std::atomic<int> m_nQueued;
    // Published after the segment's refill, so a reader of the count sees the data in place.
    std::atomic<DWORD> m_dwNotifyCount;
    // The tick count when the worker found the file played to its end.
    std::atomic<DWORD> m_dwEndedAt;
    bool m_bEndOfData;
    bool m_bReady;
    bool m_bLoop;
    DWORD m_dwReplayDelay;
    LONG m_lCountdown;
    DWORD m_dwLastTick;
    int m_nVolume;

private:
    bool IsSilent() const;
    bool ReadFile(BYTE* dst, DWORD length, DWORD* count, bool* end);
    bool Rewind();
    void ResetEvents();
    void CloseEvents();
    // Waits until a worker of this stream has ended.
    void JoinWorker();
    friend DWORD SoundStreamThreadProc(LPVOID stream);
    HANDLE m_hThread;
};

// The worker of one Play: holds g_csSoundStream and polls until the stop flag is set or the
// stream has ended.
DWORD SoundStreamThreadProc(LPVOID stream);

// The lock a running worker holds and the stop flag, shared by every stream.
extern CRITICAL_SECTION g_csSoundStream;
extern std::atomic<bool> g_bSoundStreamStop;
