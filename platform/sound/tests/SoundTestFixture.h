// A device in pull mode with a 44100 Hz 16-bit stereo primary buffer and its listener.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sound/DSound.h"
#include "platform/sound/SoundLayer.h"

inline WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    // Bytes per frame: 2 channels at 16 bits give 4, so 44100 Hz makes 176400 bytes a second.
    WORD align = WORD(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

class PullDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode is set before the device is created, so that the tests draw the mix themselves
        // through SoundLayerRender.
        SoundLayerSetPullMode(true);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
        DSBUFFERDESC desc = {
            sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        WAVEFORMATEX out = PcmFormat(2, 44100, 16);
        ASSERT_EQ(primary->SetFormat(&out), DS_OK);
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener8,
                                          reinterpret_cast<void**>(&listener)),
                  DS_OK);
        ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has cut SetUp short, hence the null checks below. The buffers
        // and interfaces go first, the device last.
        for (IUnknown* u : owned)
            u->Release();
        if (listener)
            listener->Release();
        if (primary)
            primary->Release();
        if (ds)
            ds->Release();
        // The output mode belongs to the sound layer, not to this fixture, and would carry over
        // into the next test.
        SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
    }

    // A secondary buffer, released by the fixture.
    IDirectSoundBuffer8* Make(DWORD flags, DWORD bytes, WAVEFORMATEX format)
    {
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), flags, bytes, 0, &format, GUID_NULL};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (!b)
            return nullptr;
        IDirectSoundBuffer8* b8 = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), DS_OK);
        // QueryInterface added a reference of its own. With the first one dropped, the entry in
        // owned is the one left, so a test must not release the result itself.
        b->Release();
        owned.push_back(b8);
        return b8;
    }
    // A mono 16-bit 44100 Hz buffer whose frame k holds value(k).
    template <class F> IDirectSoundBuffer8* MonoPattern(DWORD flags, DWORD frames, F value)
    {
        IDirectSoundBuffer8* b = Make(flags, frames * 2, PcmFormat(1, 44100, 16));
        std::vector<int16_t> data(frames);
        // Calls value once per frame, in order from 0. The result is narrowed to 16 bits, so it
        // has to lie within -32768 to 32767.
        for (DWORD k = 0; k < frames; k++)
            data[k] = int16_t(value(k));
        Write(b, 0, data.data(), frames * 2);
        return b;
    }
    template <class T> T* Query(IUnknown* from, REFIID iid)
    {
        T* p = nullptr;
        EXPECT_EQ(from->QueryInterface(iid, reinterpret_cast<void**>(&p)), DS_OK);
        // The fixture releases this reference too; the caller only borrows the pointer.
        if (p)
            owned.push_back(p);
        return p;
    }
    // Writes bytes at an offset of the buffer through Lock/Unlock, across the wrap if needed.
    static void Write(IDirectSoundBuffer* b, DWORD offset, const void* src, DWORD bytes)
    {
        // Lock splits a range that runs past the buffer's end: 40 bytes at offset 60 of an 80-byte
        // buffer come as 20 at p1 and 20 at p2, the buffer's start. Without a wrap n2 is 0 and p2
        // is not touched.
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        ASSERT_EQ(n1 + n2, bytes);
        memcpy(p1, src, n1);
        if (n2)
            memcpy(p2, static_cast<const BYTE*>(src) + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Renders frames of the 16-bit stereo output.
    static std::vector<int16_t> Render(UINT frames)
    {
        // Two samples per frame. The non-zero fill keeps samples that were never written from
        // passing as silence.
        std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
        EXPECT_EQ(SoundLayerRender(frames, out.data()), frames);
        return out;
    }
    static DWORD PlayCursor(IDirectSoundBuffer* b)
    {
        DWORD play = 0, write = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }
    static DWORD Status(IDirectSoundBuffer* b)
    {
        // A value other than 0, so that a failed call does not read as a stopped buffer.
        DWORD s = 0xdead;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }

    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener8* listener = nullptr;
    // One reference per entry. A test that releases them early must also clear the list, or
    // TearDown releases them again.
    std::vector<IUnknown*> owned;
};
