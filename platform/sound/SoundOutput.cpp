/*
 * Supplies the two outputs that pull the mix from a thread of their own: an SDL audio device, and
 * a null output that discards the mix at the pace of the clock. Each calls SoundMixer::Render for
 * the frames it needs and stops doing so before its destructor returns. The mixer pointer is
 * borrowed, so the mixer has to outlive its output. Opening the SDL device can fail, with a
 * warning and a null result; the mixer then turns to the null output.
 */
#include "platform/sound/SoundOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/sound/SoundMixer.h"

namespace {
class SdlSoundOutput final : public SoundOutput {
public:
    SdlSoundOutput(SDL_AudioDeviceID device, DWORD period) : m_device(device), m_period(period) {}
    ~SdlSoundOutput() override
    {
        // Closing waits for a running callback to end, so Render is not called afterwards. The
        // subsystem goes last and balances the one started on opening.
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* Name() const override { return "sdl"; }
    DWORD Period() const override { return m_period; }

    static void Callback(void* user, Uint8* stream, int len)
    {
        auto* mixer = static_cast<SoundMixer*>(user);
        // SDL counts in bytes. The format can be read without the lock because SetFormat closes
        // the output before it changes the format.
        UINT frames = UINT(len) / mixer->Format().nBlockAlign;
        mixer->Render(frames, stream);
    }

private:
    SDL_AudioDeviceID m_device;
    DWORD m_period;
};

class NullSoundOutput final : public SoundOutput {
public:
    NullSoundOutput(SoundMixer* mixer, const WAVEFORMATEX& format)
        : m_mixer(mixer), m_rate(format.nSamplesPerSec),
          m_scratch(size_t(SoundMixer::kChunkFrames) * format.nBlockAlign)
    {
        // Started in the body, when all other members are ready for Run to use.
        m_thread = std::thread([this] { Run(); });
    }
    ~NullSoundOutput() override
    {
        {
            std::lock_guard<std::mutex> lock(m_stopLock);
            // Set under the lock so that the change cannot fall between Run's test of it and its
            // going to sleep, which would cost a full wait.
            m_stop = true;
        }
        m_stopCond.notify_all();
        m_thread.join();
    }
    const char* Name() const override { return "null"; }
    DWORD Period() const override { return SoundMixer::kChunkFrames; }

private:
    void Run()
    {
        auto start = std::chrono::steady_clock::now();
        uint64_t done = 0;
        std::unique_lock<std::mutex> lock(m_stopLock);
        while (!m_stop) {
            // Rendering happens without the stop lock, so the destructor can set the flag
            // meanwhile.
            lock.unlock();
            auto elapsed = std::chrono::steady_clock::now() - start;
            // Worked out from the whole time since the start, so late wake-ups and rounding do not
            // add up: 5 ms at 22050 Hz are 110 frames due, 10 ms are 220.
            uint64_t due =
                uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
                m_rate / 1000000u;
            while (done < due) {
                // m_scratch holds one chunk, so a long delay is caught up in several renders.
                UINT n = UINT(std::min<uint64_t>(due - done, SoundMixer::kChunkFrames));
                m_mixer->Render(n, m_scratch.data());
                done += n;
            }
            lock.lock();
            m_stopCond.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stop; });
        }
    }

    SoundMixer* m_mixer;
    uint64_t m_rate;
    std::vector<BYTE> m_scratch;
    std::mutex m_stopLock;
    std::condition_variable m_stopCond;
    bool m_stop = false;
    std::thread m_thread;
};
} // namespace

namespace {

void QuietAlsaLine(const char*, int, const char*, int, const char*, ...) {}

// The sound library's own lines on standard error (a dozen for a machine without a sound card)
// are left out: the one line below says what matters. The library stays loaded with the
// handler for SDL, which loads it by the same name.
void QuietAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        // Without the library, or without the function below, there is nothing to silence.
        if (!library)
            return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler = (int (*)(Handler))dlsym(library, "snd_lib_error_set_handler");
        if (setHandler)
            setHandler(QuietAlsaLine);
    });
}

void SayNoDevice(const char* reason)
{
    char message[320];
    snprintf(message, sizeof(message), "No sound device (%s): playing without sound", reason);
    OutputWarningString(message);
}

} // namespace

std::unique_ptr<SoundOutput> OpenSdlSoundOutput(SoundMixer* mixer, const WAVEFORMATEX& format)
{
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SayNoDevice(SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want = {};
    want.freq = int(format.nSamplesPerSec);
    want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = Uint8(format.nChannels);
    want.samples = 512;
    // Doubles the period until it lasts at least 10 ms, up to 4096 frames: 512 frames suffice at
    // 44100 Hz, while 96000 Hz takes 1024.
    while (want.samples < 4096 &&
           uint64_t(want.samples) * 1000 < uint64_t(format.nSamplesPerSec) * 10)
        want.samples *= 2;
    want.callback = SdlSoundOutput::Callback;
    want.userdata = mixer;
    SDL_AudioSpec have = {};
    // The final 0 allows no deviation from the wanted format; SDL converts if the hardware
    // differs, so the callback gets the mixer's own layout.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // The reason is read before the subsystem is shut down, which must happen here since no
        // output object exists to do it.
        SayNoDevice(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto output = std::make_unique<SdlSoundOutput>(device, DWORD(have.samples));
    // SDL opens devices paused; the callbacks begin here.
    SDL_PauseAudioDevice(device, 0);
    return output;
}

std::unique_ptr<SoundOutput> OpenNullSoundOutput(SoundMixer* mixer, const WAVEFORMATEX& format)
{
    return std::make_unique<NullSoundOutput>(mixer, format);
}
