// Controls of the sound layer below the DirectSound-shaped interface: where the mix goes, and
// a pull mode in which the caller renders the mix itself, frame by frame, with no clock.
#pragma once
#include "platform/core/WinTypes.h"

enum SoundOutputMode {
    SOUND_OUTPUT_DEVICE, // the SDL audio device; the null output when none opens
    SOUND_OUTPUT_NULL,   // the null output: a thread that consumes the mix in real time
    SOUND_OUTPUT_PULL,   // nothing runs by itself; SoundLayerRender produces the mix
    SOUND_OUTPUT_NONE,   // no driver: DirectSoundCreate8 fails with DSERR_NODRIVER
};

// Chooses the output of device objects created from now on (SOUND_OUTPUT_DEVICE at start).
void SoundLayerSetOutputMode(SoundOutputMode mode);
SoundOutputMode SoundLayerGetOutputMode();
// Pull mode on, or back to the device output.
void SoundLayerSetPullMode(bool on);

// Pull mode: mixes the next `frames` frames of the newest pull-mode device into `out`, in the
// format of its primary buffer (interleaved, 8-bit unsigned or 16-bit signed). Returns the
// frames written: `frames`, or 0 when there is no such device.
UINT SoundLayerRender(UINT frames, void* out);

// What the newest device's output is: "sdl", "null", "pull", or "" before its first Play.
const char* SoundLayerOutputName();
