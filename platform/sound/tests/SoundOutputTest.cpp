#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/core/Sync.h"
#include "platform/core/Time.h"
#include "platform/sound/Com.h"
#include "platform/sound/tests/SoundTestFixture.h"

namespace {
class SoundOutput : public ::testing::Test {
protected:
    void TearDown() override { SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE); }

    // A device with a 44100 Hz 16-bit stereo output, playing its primary buffer.
    IDirectSound8* Open()
    {
        IDirectSound8* ds = nullptr;
        EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        if (!ds)
            return nullptr;
        EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        WAVEFORMATEX out = PcmFormat(2, 44100, 16);
        EXPECT_EQ(primary->SetFormat(&out), DS_OK);
        EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        return ds;
    }
    // A buffer of `ms` milliseconds of mono 16-bit sound with an event on its byte `at`
    // and one at its stop.
    IDirectSoundBuffer* Sound(IDirectSound8* ds, DWORD ms, DWORD at, HANDLE atEvent,
                              HANDLE stopEvent)
    {
        WAVEFORMATEX format = PcmFormat(1, 44100, 16);
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC),
                             DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2,
                             44100 * 2 * ms / 1000,
                             0,
                             &format,
                             GUID_NULL};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        IDirectSoundNotify* notify = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
                  DS_OK);
        DSBPOSITIONNOTIFY pos[2] = {{at, atEvent}, {DSBPN_OFFSETSTOP, stopEvent}};
        EXPECT_EQ(notify->SetNotificationPositions(2, pos), DS_OK);
        notify->Release();
        return b;
    }
    // A buffer of mono 16-bit sound, `bytes` long, that reports its cursors.
    IDirectSoundBuffer* Mono(IDirectSound8* ds, DWORD bytes)
    {
        WAVEFORMATEX format = PcmFormat(1, 44100, 16);
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, bytes, 0, &format,
                             GUID_NULL};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        return b;
    }
    IDirectSoundBuffer* primary = nullptr;
};

TEST_F(SoundOutput, NullOutputConsumesTheMixInRealTime)
{
    SoundLayerSetOutputMode(SOUND_OUTPUT_NULL);
    IDirectSound8* ds = Open();
    ASSERT_NE(ds, nullptr);
    EXPECT_STREQ(SoundLayerOutputName(), "null");
    EXPECT_EQ(SoundLayerRender(16, nullptr), 0u); // nothing to pull from

    HANDLE at = CreateEvent(nullptr, FALSE, FALSE, nullptr),
           stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    IDirectSoundBuffer* b = Sound(ds, 1000, 4410 * 2 - 1, at, stop); // 100 ms in
    DWORD t0 = timeGetTime();
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(WaitForSingleObject(at, 5000), WAIT_OBJECT_0);
    DWORD elapsed = timeGetTime() - t0;
    EXPECT_GE(elapsed, 70u);
    EXPECT_LT(elapsed, 2000u);
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_GE(play, 4410u * 2);
    EXPECT_NE(write, play); // the output reads ahead of the play cursor

    // A new output format reopens the output; playing goes on.
    WAVEFORMATEX mono8 = PcmFormat(1, 22050, 8);
    ASSERT_EQ(primary->SetFormat(&mono8), DS_OK);
    EXPECT_STREQ(SoundLayerOutputName(), "null");
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(WaitForSingleObject(at, 5000), WAIT_OBJECT_0);

    // A one-shot sound of 50 ms ends by itself.
    HANDLE end = CreateEvent(nullptr, FALSE, FALSE, nullptr),
           stop2 = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    IDirectSoundBuffer* shot = Sound(ds, 50, 4410 - 1, end, stop2);
    ASSERT_EQ(shot->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(WaitForSingleObject(stop2, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(end, 0), WAIT_OBJECT_0);
    DWORD status = 1;
    ASSERT_EQ(shot->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);

    shot->Release();
    b->Release();
    primary->Release();
    EXPECT_EQ(ds->Release(), 0u);
    for (HANDLE h : {at, stop, end, stop2})
        CloseHandle(h);
}

// The write cursor of a looping buffer shorter than the output's lead wraps round its end on
// every reading, so that a refill locked there writes inside the buffer.
TEST_F(SoundOutput, TheWriteCursorWrapsRoundTheBuffer)
{
    SoundLayerSetOutputMode(SOUND_OUTPUT_NULL);
    IDirectSound8* ds = Open();
    ASSERT_NE(ds, nullptr);
    const DWORD bytes = 64 * 2;
    IDirectSoundBuffer* b = Mono(ds, bytes);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (DWORD at = 0; at < bytes; at += 18) {
        ASSERT_EQ(b->SetCurrentPosition(at), DS_OK);
        DWORD play = 0, write = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_LT(play, bytes);
        EXPECT_EQ(write % 2, 0u);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (b->Lock(write, bytes / 2, &p1, &n1, &p2, &n2, 0) != DS_OK) {
            ADD_FAILURE() << "no lock at the write cursor " << write << ", play cursor " << play;
            break;
        }
        EXPECT_EQ(n1 + n2, bytes / 2);
        memset(p1, 0, n1);
        if (p2)
            memset(p2, 0, n2);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    b->Release();
    primary->Release();
    EXPECT_EQ(ds->Release(), 0u);
}

// The write cursor leads the play cursor by the output's lead only while the buffer plays: a
// buffer filled before it starts, or after it stopped, is filled from where it will play.
TEST_F(SoundOutput, TheWriteCursorLeadsOnlyWhileTheBufferPlays)
{
    SoundLayerSetOutputMode(SOUND_OUTPUT_NULL);
    IDirectSound8* ds = Open();
    ASSERT_NE(ds, nullptr);
    IDirectSoundBuffer* b = Mono(ds, 44100 * 2);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetCurrentPosition(1000), DS_OK);
    for (int state = 0; state < 3; state++) {
        SCOPED_TRACE(state == 0 ? "before it plays" : state == 1 ? "playing" : "stopped");
        if (state == 1) {
            ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        } else if (state == 2) {
            ASSERT_EQ(b->Stop(), DS_OK);
        }
        DWORD play = 0, write = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_EQ(write != play, state == 1);
    }
    b->Release();
    primary->Release();
    EXPECT_EQ(ds->Release(), 0u);
}

// The device output: SDL's device (its dummy driver in the tests) or the null output.
TEST_F(SoundOutput, DeviceOutputPlaysOrFallsBackToNull)
{
    SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
    IDirectSound8* ds = Open();
    ASSERT_NE(ds, nullptr);
    std::string name = SoundLayerOutputName();
    EXPECT_TRUE(name == "sdl" || name == "null") << name;
    HANDLE end = CreateEvent(nullptr, FALSE, FALSE, nullptr),
           stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    IDirectSoundBuffer* shot = Sound(ds, 50, 4410 - 1, end, stop);
    ASSERT_EQ(shot->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(WaitForSingleObject(stop, 5000), WAIT_OBJECT_0);
    shot->Release();
    primary->Release();
    ds->Release();
    CloseHandle(end);
    CloseHandle(stop);
}

// A device that does not open is one line on standard error, not the sound library's own.
TEST_F(SoundOutput, NoDeviceIsOneLine)
{
    std::string driver = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "no_such_pcm", 1);
    SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
    testing::internal::CaptureStderr();
    IDirectSound8* ds = Open();
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("AUDIODEV");
    if (driver.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    ASSERT_NE(ds, nullptr);
    EXPECT_STREQ(SoundLayerOutputName(), "null");
    primary->Release();
    ds->Release();
    EXPECT_EQ(said.rfind("No sound device (", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    const std::string end = "): playing without sound\n";
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), end.size())), end) << said;
}

TEST_F(SoundOutput, NoDriverMeansNoDevice)
{
    SoundLayerSetOutputMode(SOUND_OUTPUT_NONE);
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(this);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    SoundLayerSetOutputMode(SOUND_OUTPUT_PULL);
    EXPECT_EQ(DirectSoundCreate8(&IID_IUnknown, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, reinterpret_cast<LPUNKNOWN>(this)),
              DSERR_NOAGGREGATION);
    EXPECT_STREQ(SoundLayerOutputName(), "");
}

TEST_F(SoundOutput, ComInitialisationCountsPerThread)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}
} // namespace
