// The software mixer behind a device object: its buffers (voices), the listener, the output
// format, and the output that pulls the mix. Internal to the sound layer.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/DSound.h"
#include "platform/sound/SoundLayer.h"

class SoundOutput;

// One secondary buffer as the mixer sees it. Fields below `data` are guarded by the mixer's lock.
struct SoundVoice {
    WAVEFORMATEX format = {};
    DWORD flags = 0;
    DWORD bytes = 0;
    DWORD frames = 0; // whole frames in the buffer; at least 1
    BYTE* data = nullptr;

    bool playing = false;
    bool looping = false;
    uint64_t pos = 0; // play position in frames, 32.32 fixed point
    LONG volume = DSBVOLUME_MAX;
    LONG pan = DSBPAN_CENTER;
    DWORD frequency = 0;
    std::vector<DSBPOSITIONNOTIFY> notify; // sorted by offset; stop events apart
    std::vector<HANDLE> stopEvents;
    DS3DBUFFER live3D = {};    // what is mixed
    DS3DBUFFER pending3D = {}; // the latest values set, deferred or not
    bool pending3DChanged = false;
};

// Gains and pitch that the 3D model gives a buffer: the distance, cone and direction
// attenuation of each output channel (linear factors) and the Doppler ratio of the frequency.
struct Sound3DMix {
    float left;
    float right;
    float pitch;
};
Sound3DMix ComputeSound3D(const DS3DBUFFER& buffer, const DS3DLISTENER& listener);

// Default 3D records.
DS3DBUFFER DefaultSound3DBuffer();
DS3DLISTENER DefaultSound3DListener();

// Linear gain of an attenuation in hundredths of a decibel; DSBVOLUME_MIN and below are silence.
float SoundGainFromVolume(LONG hundredthsDb);

// Checks a PCM format for a buffer or the output: DS_OK, DSERR_BADFORMAT or DSERR_INVALIDPARAM.
HRESULT CheckSoundFormat(const WAVEFORMATEX* format);

class SoundMixer {
public:
    static constexpr UINT kChunkFrames = 1024;

    explicit SoundMixer(SoundOutputMode mode);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Guards voices, the listener, the format and every SoundVoice field of the state part.
    std::mutex& Lock() { return m_lock; }

    // Under the lock.
    void AddVoice(SoundVoice* voice);
    void RemoveVoice(SoundVoice* voice);
    void StopVoice(SoundVoice& voice); // signals the stop events when it was playing
    void CommitDeferred();
    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD& CooperativeLevel() { return m_level; }
    DS3DLISTENER& LiveListener() { return m_liveListener; }
    DS3DLISTENER& PendingListener() { return m_pendingListener; }
    bool& PendingListenerChanged() { return m_pendingListenerChanged; }
    bool& PrimaryPlaying() { return m_primaryPlaying; }
    uint64_t FramesRendered() const { return m_framesRendered; }
    // Frames of a buffer at `rate` that the output may read at once ahead of the play cursor.
    DWORD LeadFrames(DWORD rate) const;

    // Without the lock.
    void Render(UINT frames, void* out);
    void StartOutput();                         // opens the output on the first Play
    void SetFormat(const WAVEFORMATEX& format); // reopens an open output in the new format
    void Shutdown(); // the device object is gone: the output closes for good
    SoundOutputMode Mode() const { return m_mode; }
    const char* OutputName();

private:
    UINT AheadFrames() const; // of the limiter's attack, mixed past each chunk
    void SizeMixBuffers();    // for a chunk and the frames ahead of it in m_format
    // Mixes the chunk and the frames ahead of it into m_accum.
    void MixChunk(UINT frames, UINT ahead);
    // Mixes frames of a voice into acc; ahead of the chunk the voice and its events stay as
    // they are.
    void MixVoice(SoundVoice& voice, UINT frames, float* acc, bool ahead);
    void Signal(SoundVoice& voice, DWORD from, DWORD to);
    void WatchSilence(bool silent, UINT frames);
    void Limit(UINT frames, UINT ahead);
    void MixInto(UINT frames, void* out); // under the lock
    void QueueLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const SoundOutputMode m_mode;
    std::mutex m_lock;
    std::vector<SoundVoice*> m_voices;
    WAVEFORMATEX m_format;
    DWORD m_level = 0;
    DS3DLISTENER m_liveListener;
    DS3DLISTENER m_pendingListener;
    bool m_pendingListenerChanged = false;
    bool m_primaryPlaying = false;
    uint64_t m_framesRendered = 0;
    uint64_t m_silentFrames = 0; // of exact silence in a row
    bool m_silenceLogged = false;
    static constexpr int kLogLines = 4;
    char m_log[kLogLines][160]; // lines for the log, written once the lock is let go
    int m_logCount = 0;
    DWORD m_outputPeriod = 0; // frames the output asks for at once, 0 in pull mode
    std::vector<float> m_accum;     // the chunk, then the frames ahead of it
    std::vector<float> m_limitGain; // per frame of m_accum, as the frames after it allow
    float m_gain = 1.0f;            // the limiter's gain at the last frame written

    std::mutex m_outputLock; // taken before m_lock, never inside it
    std::unique_ptr<SoundOutput> m_output;
    bool m_shutdown = false;
};
