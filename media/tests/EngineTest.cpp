/*
 * Checks the media engine from outside: object pointers, values read back from DirectSound, return
 * codes and lines in its log. The tests share the MediaTest fixture, whose m_engine and m_sound
 * are already running when a test body begins. A test that needs another output mode or device
 * format first stops that engine and starts its own. It must leave m_started true, because the
 * teardown releases the engine only then.
 */
#include <gtest/gtest.h>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "base/YLogFile.h"
#include "media/YMEngine.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundDevice.h"
#include "media/YMSoundEngine.h"
#include "media/YMSoundStream.h"
#include "media/tests/MediaTestUtil.h"
#include "platform/core/Crt.h"

namespace {

class Engine : public MediaTest {};

// Trailing newlines are skipped first, so "ab\ncd\n" gives "cd". For a text of one line start is
// npos, and end - start wraps around to end + 1, which is the right length.
std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// Compares without a tolerance, so it suits only values that are stored and read back unchanged.
bool SameVector(const D3DVECTOR& a, float x, float y, float z)
{
    return a.x == x && a.y == y && a.z == z;
}

TEST(VolumeScale, HundredthsOfADecibel)
{
    // From 1 to 99 the result is 30 x volume - 3000, so 50 gives -1500. Volume 0 leaves that line
    // and goes to -10000, DirectSound's minimum. The last two rows show values outside 0 to 100
    // being clamped to the ends.
    const struct {
        int volume;
        LONG ds;
    } cases[] = {{0, -10000}, {1, -2970}, {2, -2940}, {50, -1500}, {99, -30}, {100, 0},
                 {-5, -10000}, {150, 0}};
    for (auto& c : cases)
        EXPECT_EQ(YMVolumeToDSVolume(c.volume), c.ds) << c.volume;
}

TEST_F(Engine, StartsTicksAndClosesItsLog)
{
    std::string log = LogText();
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix; the date after it is left open.
    EXPECT_EQ(log.rfind("Yrvantis Media Error Log\nCreated(or opened) on ", 0), 0u) << log;
    ASSERT_NE(m_sound, nullptr);
    EXPECT_NE(m_sound->m_pDS, nullptr);
    // The engine was started with the 3D flag, so only the 3D device exists.
    EXPECT_EQ(m_sound->m_pSoundDevice, nullptr);
    ASSERT_NE(m_sound->m_p3DSoundDevice, nullptr);
    EXPECT_NE(m_sound->m_p3DSoundDevice->m_pListener, nullptr);
    EXPECT_EQ(m_sound->m_p3DSoundDevice->m_Format.dwSamplesPerSec, 44100u);
    ASSERT_NE(m_sound->m_pSoundBufferMan, nullptr);
    ASSERT_NE(m_sound->m_p3DSoundBufferMan, nullptr);
    EXPECT_STREQ(m_sound->m_pSoundBufferMan->m_szFolder, "Sounds");
    EXPECT_STREQ(m_sound->m_p3DSoundBufferMan->m_szFolder, "Sfx");
    EXPECT_EQ(m_sound->m_pMediaEngine, &m_engine);
    EXPECT_EQ(m_sound->m_nMasterVolume, 100);
    ASSERT_NE(g_pYMConfig, nullptr);
    EXPECT_TRUE(g_pYMConfig->m_bImmEffects);
    EXPECT_TRUE(g_pYMConfig->m_bSecondSwitch);
    ASSERT_NE(m_engine.m_pVideoEngine, nullptr);
    EXPECT_TRUE(m_engine.m_pVideoEngine->m_bComInitialized);
    EXPECT_STREQ(m_engine.m_pImmWrapper->m_szResourceFile, "Default.ifr");
    EXPECT_STREQ(m_engine.m_pImmWrapper->m_szLogFolder, "Logs");

    // The primary buffer plays the device's format.
    WAVEFORMATEX wfx = {};
    DWORD written = 0;
    ASSERT_EQ(m_sound->m_p3DSoundDevice->m_pPrimaryBuffer->GetFormat(&wfx, sizeof(wfx), &written),
              DS_OK);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    DWORD status = 0;
    m_sound->m_p3DSoundDevice->m_pPrimaryBuffer->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(m_engine.Tick());
    EXPECT_EQ(m_engine.m_dwTickCount, 3u);

    // Stopped here rather than in the teardown, so that the cleared globals and the closing log
    // line can be checked. The later call from TearDown finds m_started false and returns at once.
    StopEngine();
    EXPECT_EQ(g_pYMLog, nullptr);
    EXPECT_EQ(g_pYMConfig, nullptr);
    EXPECT_EQ(m_engine.m_pSoundEngine, nullptr);
    std::string last = LastLine(LogText());
    EXPECT_NE(last.find("] Log file closed successfully!"), std::string::npos) << last;
}

TEST_F(Engine, ListenerValuesGoToTheDevice)
{
    YM3DSoundDevice* device = m_sound->m_p3DSoundDevice;
    // Read from DirectSound at Init.
    EXPECT_TRUE(SameVector(device->m_Params.vOrientFront, 0, 0, 1));
    EXPECT_TRUE(SameVector(device->m_Params.vOrientTop, 0, 1, 0));
    EXPECT_EQ(device->m_Params.flRolloffFactor, 1.0f);

    // Writing m_Params changes nothing in DirectSound until UpdateChanges is called. The new front
    // and top vectors stay at right angles to each other.
    device->m_Params.vPosition = {10, 20, 30};
    device->m_Params.vOrientFront = {1, 0, 0};
    device->m_Params.vOrientTop = {0, 0, 1};
    device->m_Params.flDopplerFactor = 2.0f;
    ASSERT_TRUE(device->UpdateChanges());
    DS3DLISTENER all = {};
    // DirectSound requires the caller to fill in the structure's size before the call.
    all.dwSize = sizeof(all);
    // Asks the listener itself, since m_Params would show the new values even if they had never
    // been sent.
    ASSERT_EQ(device->m_pListener->GetAllParameters(&all), DS_OK);
    EXPECT_TRUE(SameVector(all.vPosition, 10, 20, 30));
    EXPECT_TRUE(SameVector(all.vOrientFront, 1, 0, 0));
    EXPECT_TRUE(SameVector(all.vOrientTop, 0, 0, 1));
    EXPECT_EQ(all.flDopplerFactor, 2.0f);

    // DirectSound refuses a zero front vector; the failure is reported.
    device->m_Params.vOrientFront = {0, 0, 0};
    EXPECT_FALSE(device->UpdateChanges());
    EXPECT_TRUE(
        Logged("YM3DSoundDevice::UpdateChanges, Call DS3DListener's SetAllParameters fail!"));
}

TEST_F(Engine, APrimaryBufferThatCannotTakeTheFormatFailsTheEngine)
{
    // The steps of StartEngine are repeated by hand, because that helper asserts that
    // InitSoundEngine succeeds, and here it has to fail.
    StopEngine();
    CloseFilePackage();
    ASSERT_TRUE(InitializeFileModule(false));
    SoundLayerSetOutputMode(SOUND_OUTPUT_PULL);
    ASSERT_TRUE(m_engine.Init(nullptr));
    // Set before the failing call, so that TearDown still releases the engine and the file module.
    m_started = true;
    // Selector 1 is the normal level, under which the primary format cannot be set.
    YMDeviceFormat format = {2, 44100, 16, 1, 0};
    EXPECT_FALSE(m_engine.InitSoundEngine(&format, true));
    // The failure has to pass through four levels, from the primary buffer up to YMEngine, and
    // each one adds its own line.
    EXPECT_TRUE(Logged("YMSoundDevice::Init, Set Primary Sound Buffer Format Fail!"));
    EXPECT_TRUE(Logged("YM3DSoundDevice::Init, Call YMSoundDevice::Init Fail!"));
    EXPECT_TRUE(Logged("YMSoundEngine::Init, 3D Sound Device Init Fail!"));
    EXPECT_TRUE(Logged("YMEngine::InitSoundEngine, Call YMSoundEngine::Init Fail!"));
}

TEST_F(Engine, A2DDeviceHasNoListener)
{
    // StartEngine cannot be used here either, since it asks for a 3D device.
    StopEngine();
    CloseFilePackage();
    ASSERT_TRUE(InitializeFileModule(false));
    SoundLayerSetOutputMode(SOUND_OUTPUT_PULL);
    ASSERT_TRUE(m_engine.Init(nullptr));
    m_started = true;
    YMDeviceFormat format = {2, 44100, 16, 0, 0};
    ASSERT_TRUE(m_engine.InitSoundEngine(&format, false));
    // StopEngine cleared m_sound, so it must be set again for the new engine.
    m_sound = m_engine.m_pSoundEngine;
    EXPECT_NE(m_sound->m_pSoundDevice, nullptr);
    EXPECT_EQ(m_sound->m_p3DSoundDevice, nullptr);
    YM3DSoundBuffer b;
    b.m_pSoundEngine = m_sound;
    // The position is a million units out against a maximum distance of 20, yet without a 3D
    // device the buffer must still count as audible.
    b.m_Params.vPosition = {1e6f, 0, 0};
    b.m_Params.flMinDistance = 1;
    b.m_Params.flMaxDistance = 20;
    EXPECT_TRUE(b.IsAudible());
}

// Counts its own destruction through a pointer to the test's counter, which shows whether the
// wrapper and the buffer really delete an effect handed to them.
class CountedEffect : public YMImmEffect {
public:
    explicit CountedEffect(int* deleted) : m_deleted(deleted) {}
    ~CountedEffect() override { ++*m_deleted; }
    int* m_deleted;
};

TEST_F(Engine, TheForceFeedbackWrapperMakesNoEffects)
{
    YMImmWrapper* wrapper = m_engine.m_pImmWrapper;
    ASSERT_NE(wrapper, nullptr);
    int deleted = 0;
    YMImmEffect* effect = new CountedEffect(&deleted);
    // Both pointers name the same object. LoadEffect must only overwrite its output with null and
    // leave the object alive, because ReleaseEffect deletes it through the other pointer.
    YMImmEffect* loaded = effect;
    EXPECT_TRUE(wrapper->LoadEffect("boom", &loaded));
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(wrapper->ReleaseEffect(&effect));
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(deleted, 1);

    YMSoundBuffer buffer;
    buffer.m_pSoundEngine = m_sound;
    SafeStrCopy(buffer.m_szName, "Boom.wav");
    // The counter is shared with the first effect, so one more deletion brings it to 2.
    buffer.m_pEffect = new CountedEffect(&deleted);
    EXPECT_TRUE(buffer.LoadEffect()); // the old effect goes back, no new one comes
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(buffer.m_pEffect, nullptr);
}

TEST_F(Engine, SilentModeSucceedsOnEveryPath)
{
    StopEngine();
    // With no output DirectSound cannot be created. The failure is logged, but the engine must
    // still start and its calls must report success.
    StartEngine(SOUND_OUTPUT_NONE);
    EXPECT_TRUE(Logged("YMSoundEngine::Init, Call DirectSoundCreate8 Fail!"));
    ASSERT_TRUE(m_sound->IsSilent());
    YM3DSoundDevice* device = m_sound->m_p3DSoundDevice;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_pListener, nullptr);
    // There is no listener to send this to or read it from, so the values must outlast both calls
    // unchanged.
    device->m_Params.vPosition = {5, 6, 7};
    EXPECT_TRUE(device->UpdateChanges());
    EXPECT_TRUE(device->RetrieveParameters());
    EXPECT_TRUE(SameVector(device->m_Params.vPosition, 5, 6, 7));

    WavSpec mono;
    OpenPackage({{"Sounds\\click.wav", MakeWav(mono, std::string(2000, '\x11'))},
                 {"Sfx\\fire.wav", MakeWav(mono, std::string(2000, '\x22'))}});
    YMSoundBuffer* b2 = nullptr;
    ASSERT_TRUE(m_sound->m_pSoundBufferMan->LoadSoundBufferFromFile("click.wav", &b2));
    EXPECT_STREQ(b2->m_szName, "click.wav");
    // The buffer gets its name, but no sound data is loaded in silent mode.
    EXPECT_FALSE(b2->m_bLoaded);
    EXPECT_TRUE(b2->Play(false));
    EXPECT_TRUE(b2->Pause());
    // A silent buffer has nothing left to play, so it reports its end at once and goes to the
    // stopped state.
    EXPECT_TRUE(b2->CheckEnd());
    EXPECT_EQ(b2->m_nState, YMSOUND_STOPPED);
    EXPECT_TRUE(b2->Play(true));
    EXPECT_TRUE(b2->Stop());
    EXPECT_TRUE(b2->LoadEffect());
    EXPECT_TRUE(b2->UnloadSoundData());
    EXPECT_TRUE(b2->ReloadSoundData());

    YM3DSoundBuffer* b3 = nullptr;
    ASSERT_TRUE(m_sound->m_p3DSoundBufferMan->Load3DSoundBufferFromFile("fire.wav", &b3));
    EXPECT_FALSE(b3->m_bLoaded);
    // The position set here must survive the switch to 2D, the unloading and the reloading; it is
    // compared again further down.
    b3->m_Params.vPosition = {1, 2, 3};
    EXPECT_TRUE(b3->UpdateChanges());
    EXPECT_TRUE(b3->SetForce2D(true));
    EXPECT_TRUE(b3->m_bForce2D);
    EXPECT_TRUE(b3->UnloadSoundData());
    EXPECT_TRUE(b3->ReloadSoundData());
    EXPECT_TRUE(SameVector(b3->m_Params.vPosition, 1, 2, 3));
    EXPECT_TRUE(b3->SetForce2D(false));
    EXPECT_TRUE(b3->Play(false));
    EXPECT_TRUE(b3->IsAudible());
    EXPECT_TRUE(m_engine.Tick());
    EXPECT_TRUE(m_sound->m_p3DSoundBufferMan->ReleaseSoundBuffer(&b3));
    EXPECT_EQ(b3, nullptr);

    // Streams: neither a missing file nor a file of another kind stops them.
    YMSoundStream stream;
    // The package opened above holds no such file, but Init succeeds and keeps the name while
    // m_bReady stays false.
    ASSERT_TRUE(stream.Init(m_sound, "Sounds\\Music\\main.wav", nullptr));
    EXPECT_STREQ(stream.m_szFileName, "Sounds\\Music\\main.wav");
    EXPECT_FALSE(stream.m_bReady);
    EXPECT_TRUE(stream.Play(nullptr));
    EXPECT_TRUE(stream.Tick());
    EXPECT_TRUE(stream.Play("Sounds\\Music\\background.mp3"));
    EXPECT_TRUE(stream.Play("song.ogg"));
    EXPECT_TRUE(stream.Stop());
    stream.CloseFile();
    // The stream was given m_sound, so it is released while that engine still exists.
    stream.Release();

    StopEngine();
    std::string last = LastLine(ReadFile("Logs/YM.log"));
    EXPECT_NE(last.find("Log file closed successfully!"), std::string::npos);
}

} // namespace
