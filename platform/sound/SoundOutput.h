// Where a mixer's output goes: the SDL audio device or the null output, each pulling the mix
// from its own thread. Internal to the sound layer.
#pragma once
#include <memory>

#include "platform/sound/DSound.h"

class SoundMixer;

class SoundOutput {
public:
    virtual ~SoundOutput() = default; // stops pulling before it returns
    virtual const char* Name() const = 0;
    // Frames the output pulls at a time.
    virtual DWORD Period() const = 0;
};

// Null when no SDL audio device opens in the format.
std::unique_ptr<SoundOutput> OpenSdlSoundOutput(SoundMixer* mixer, const WAVEFORMATEX& format);
std::unique_ptr<SoundOutput> OpenNullSoundOutput(SoundMixer* mixer, const WAVEFORMATEX& format);
