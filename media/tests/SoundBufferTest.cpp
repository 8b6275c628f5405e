/*
 * Plays sounds through 2D and 3D buffers and compares the rendered output with the samples that
 * went in. The fixture packs short files, most of them with sample values from a known formula;
 * the managers load them, and Deviation renders the next stretch and returns its largest error
 * against that formula at a given place and gain. Rendering is what moves time on, so the order
 * and length of the calls decide where a sound stands. Values read back from DirectSound and the
 * media log cover what the output cannot show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/YFilePackage.h"
#include "media/YMMp3File.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundDevice.h"
#include "media/tests/MediaTestUtil.h"

namespace {

// A sawtooth from -10000 to 9999 in steps of 37: frame 0 gives -10000, frame 1 gives -9963. As 37
// and 20000 share no factor, no value returns within 20000 frames, so a short sound that is even
// one frame off cannot match. The cast to int comes before the subtraction because unsigned
// arithmetic would wrap below zero.
int16_t Value(uint32_t k)
{
    return int16_t(int(k * 37 % 20000) - 10000);
}

std::vector<int16_t> Pattern(uint32_t frames)
{
    std::vector<int16_t> s(frames);
    for (uint32_t k = 0; k < frames; k++)
        s[k] = Value(k);
    return s;
}

class SoundBuffer : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        WavSpec mono;
        WavSpec stereo;
        stereo.channels = 2;
        WavSpec mono8;
        mono8.bits = 8;
        WavSpec damaged = mono;
        // The header claims 100000 bytes of data, while the 100 samples packed below make only
        // 200.
        damaged.dataLength = 100000;
        std::string bytes8;
        // Bytes from 28 to 227 around the 8-bit midpoint of 128. Scaled to 16 bits they span
        // -25600 to 25344, which stays below the mixer's ceiling, so they come out unchanged.
        for (int k = 0; k < 1000; k++)
            bytes8.push_back(char(k % 200 + 28));
        // The 2D manager finds bare names under Sounds, the 3D manager under Sfx. The stereo file
        // needs two samples a frame, hence the doubled pattern length.
        OpenPackage({
            {"Sounds\\click.wav", MakeWav(mono, Pcm16(Pattern(kFrames)))},
            {"Sounds\\second.wav", MakeWav(mono, Pcm16(Pattern(44100)))},
            {"Sounds\\Boom.WAV", MakeWav(mono, Pcm16(Pattern(100)))},
            {"Sounds\\eight.wav", MakeWav(mono8, bytes8)},
            {"Sounds\\x.ogg", "OggS"},
            {"Sounds\\damaged.wav", MakeWav(damaged, Pcm16(Pattern(100)))},
            {"Sfx\\fire_01.wav", MakeWav(mono, Pcm16(Pattern(kFrames)))},
            {"Sfx\\stereo.wav", MakeWav(stereo, Pcm16(Pattern(2 * kFrames)))},
            {"Sfx\\shot.mp3", "in the package by name only"},
        });
    }
    YMSoundBuffer* Load2D(const char* name)
    {
        YMSoundBuffer* b = nullptr;
        EXPECT_TRUE(m_sound->m_pSoundBufferMan->LoadSoundBufferFromFile(name, &b)) << name;
        return b;
    }
    YM3DSoundBuffer* Load3D(const char* name)
    {
        YM3DSoundBuffer* b = nullptr;
        EXPECT_TRUE(m_sound->m_p3DSoundBufferMan->Load3DSoundBufferFromFile(name, &b)) << name;
        return b;
    }
    // Left and right output of the next frames.
    void RenderLR(uint32_t frames, std::vector<int16_t>& left, std::vector<int16_t>& right)
    {
        std::vector<int16_t> out = Render(frames);
        left.resize(frames);
        right.resize(frames);
        for (uint32_t i = 0; i < frames; i++) {
            left[i] = out[i * 2];
            right[i] = out[i * 2 + 1];
        }
    }
    // The largest difference between each channel and value(from + i) x gain.
    int Deviation(uint32_t frames, uint32_t from, float gainL, float gainR)
    {
        // Rendering moves the output on, so a following call has to pass a `from` that counts the
        // frames already taken. Sounds at full level must give exactly 0; scaled ones are allowed
        // 1 for rounding.
        std::vector<int16_t> l, r;
        RenderLR(frames, l, r);
        int worst = 0;
        for (uint32_t i = 0; i < frames; i++) {
            worst = std::max(worst, std::abs(l[i] - int(std::lround(Value(from + i) * gainL))));
            worst = std::max(worst, std::abs(r[i] - int(std::lround(Value(from + i) * gainR))));
        }
        return worst;
    }
    // A tenth of a second at 44100 Hz.
    static const uint32_t kFrames = 4410;
};

TEST_F(SoundBuffer, A2DSoundFromThePackagePlaysToItsEnd)
{
    YMSoundBuffer* b = Load2D("click.wav");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->m_bLoaded);
    EXPECT_EQ(b->m_Desc.dwBufferBytes, kFrames * 2);
    EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(b->m_nState, YMSOUND_PLAYING);
    EXPECT_EQ(Deviation(kFrames, 0, 1.0f, 1.0f), 0);
    // All 4410 frames are out, so this check finds the end and the state becomes stopped.
    ASSERT_TRUE(b->CheckEnd());
    EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
    std::vector<int16_t> l, r;
    RenderLR(100, l, r);
    EXPECT_EQ(l, std::vector<int16_t>(100, 0));

    // Looping: the end passes by and CheckEnd leaves the sound playing.
    ASSERT_TRUE(b->Play(true));
    EXPECT_EQ(Deviation(kFrames, 0, 1.0f, 1.0f), 0);
    // The second pass starts at value 0 again, without a gap after the first.
    EXPECT_EQ(Deviation(kFrames, 0, 1.0f, 1.0f), 0);
    ASSERT_TRUE(b->CheckEnd());
    EXPECT_EQ(b->m_nState, YMSOUND_PLAYING);

    YMSoundBuffer* second = Load2D("second.wav");
    EXPECT_EQ(second->m_Desc.dwBufferBytes, 88200u);
}

// A sound played again after its end, before any check saw that end, plays whole: the check
// that follows the new start does not take the old end for its own.
TEST_F(SoundBuffer, ASoundReplayedAfterAnUncheckedEndPlaysWhole)
{
    YMSoundBuffer* b = Load2D("click.wav");
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(Deviation(kFrames, 0, 1.0f, 1.0f), 0);
    std::vector<int16_t> l, r;
    RenderLR(100, l, r);
    EXPECT_EQ(l, std::vector<int16_t>(100, 0)) << "ended";
    // The silent frames prove that the first playing is over, but no CheckEnd has run since, so
    // the buffer has not yet dealt with that end.
    ASSERT_TRUE(b->Play(false));
    ASSERT_TRUE(b->CheckEnd());
    EXPECT_EQ(b->m_nState, YMSOUND_PLAYING);
    // 4409 of the 4410 frames are out. The check must still find the sound playing, and only the
    // single frame rendered after it completes the sound.
    EXPECT_EQ(Deviation(kFrames - 1, 0, 1.0f, 1.0f), 0);
    ASSERT_TRUE(b->CheckEnd());
    EXPECT_EQ(b->m_nState, YMSOUND_PLAYING) << "its last frame not yet played";
    RenderLR(1, l, r);
    ASSERT_TRUE(b->CheckEnd());
    EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
}

TEST_F(SoundBuffer, PauseResumesAndStopRestarts)
{
    YMSoundBuffer* b = Load2D("click.wav");
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(Deviation(1000, 0, 1.0f, 1.0f), 0);
    ASSERT_TRUE(b->Pause());
    EXPECT_EQ(b->m_nState, YMSOUND_PAUSED);
    std::vector<int16_t> l, r;
    RenderLR(500, l, r);
    EXPECT_EQ(l, std::vector<int16_t>(500, 0));
    ASSERT_TRUE(b->Play(false));
    // The 500 silent frames of the pause do not count: the sound goes on at frame 1000. After
    // Stop, by contrast, it begins at frame 0 again.
    EXPECT_EQ(Deviation(1000, 1000, 1.0f, 1.0f), 0);
    ASSERT_TRUE(b->Stop());
    EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
    EXPECT_FALSE(b->m_bLoop);
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(Deviation(1000, 0, 1.0f, 1.0f), 0);
}

// A sound played again while it plays starts again from its beginning, once or looping, and
// plays whole: a gun fired again, a voice said again.
TEST_F(SoundBuffer, ASoundPlayedAgainWhileItPlaysStartsOver)
{
    YMSoundBuffer* b = Load2D("click.wav");
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        ASSERT_TRUE(b->Play(loop));
        EXPECT_EQ(Deviation(1000, 0, 1.0f, 1.0f), 0);
        // In the looping round this call also turns looping off; otherwise the check after one
        // whole length would still find the sound playing.
        ASSERT_TRUE(b->Play(false));
        EXPECT_EQ(Deviation(kFrames, 0, 1.0f, 1.0f), 0);
        ASSERT_TRUE(b->CheckEnd());
        EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
    }
}

TEST_F(SoundBuffer, MasterVolumeOnTheHundredScale)
{
    m_sound->m_nMasterVolume = 50;
    YMSoundBuffer* b = Load2D("click.wav");
    EXPECT_EQ(b->m_nVolume, 50);
    LONG ds = 0;
    ASSERT_EQ(b->m_pDSBuffer8->GetVolume(&ds), DS_OK);
    // DirectSound counts volume in hundredths of a decibel, so this is -15 dB, a factor of about
    // 0.178: a sample of -10000 comes out near -1778.
    EXPECT_EQ(ds, -1500);
    ASSERT_TRUE(b->Play(false));
    float gain = float(std::pow(10.0, -1500 / 2000.0));
    EXPECT_LE(Deviation(kFrames, 0, gain, gain), 1);

    m_sound->m_nMasterVolume = 0;
    YMSoundBuffer* mute = Load2D("click.wav");
    ASSERT_EQ(mute->m_pDSBuffer8->GetVolume(&ds), DS_OK);
    // This is DirectSound's minimum, which is silence. Zero does not follow the slope of the value
    // above: 1500 down for each 50 steps would reach only -3000.
    EXPECT_EQ(ds, -10000);
}

TEST_F(SoundBuffer, A3DSoundIsPlacedAroundTheListener)
{
    YM3DSoundBuffer* b = Load3D("fire_01.wav");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->m_bLoaded);
    EXPECT_TRUE(b->m_Desc.dwFlags & DSBCAPS_CTRL3D);
    // Read from DirectSound at Create.
    EXPECT_EQ(b->m_Params.flMinDistance, 1.0f);
    EXPECT_EQ(b->m_Params.dwMode, DWORD(DS3DMODE_NORMAL));

    // Straight ahead at twice the minimum distance: half the level on both sides.
    b->m_Params.vPosition = {0, 0, 2};
    // The values in m_Params reach DirectSound only when they are sent. Beyond the minimum
    // distance the level falls as minimum / distance, here 1 / 2.
    ASSERT_TRUE(b->UpdateChanges());
    ASSERT_TRUE(b->Play(false));
    EXPECT_LE(Deviation(1000, 0, 0.5f, 0.5f), 1);
    // To the listener's right: the left side falls silent.
    b->m_Params.vPosition = {2, 0, 0};
    ASSERT_TRUE(b->UpdateChanges());
    // The sound has not been restarted, so the comparison goes on at frame 1000. The distance is
    // still 2, which keeps the right side at 0.5.
    EXPECT_LE(Deviation(1000, 1000, 0.0f, 0.5f), 1);
    // The listener turns to face it.
    YM3DSoundDevice* listener = m_sound->m_p3DSoundDevice;
    // With the front turned to +x the sound lies straight ahead again, so both sides return to
    // 0.5. The listener's values also have to be sent by UpdateChanges.
    listener->m_Params.vOrientFront = {1, 0, 0};
    ASSERT_TRUE(listener->UpdateChanges());
    EXPECT_LE(Deviation(1000, 2000, 0.5f, 0.5f), 1);
}

TEST_F(SoundBuffer, Force2DIgnoresUpdatesUntilLeftThenSendsThem)
{
    YM3DSoundBuffer* b = Load3D("fire_01.wav");
    b->m_Params.vPosition = {0, 0, 2};
    ASSERT_TRUE(b->UpdateChanges());
    ASSERT_TRUE(b->SetForce2D(true));
    EXPECT_TRUE(b->m_bForce2D);
    DWORD mode = 0;
    ASSERT_EQ(b->m_p3DBuffer->GetMode(&mode), DS_OK);
    EXPECT_EQ(mode, DWORD(DS3DMODE_DISABLE));
    ASSERT_TRUE(b->Play(true));
    // Full level, although the position sent before would halve it: the disabled mode leaves
    // distance and direction out.
    EXPECT_EQ(Deviation(1000, 0, 1.0f, 1.0f), 0);

    // Ignored while forced to 2D.
    b->m_Params.vPosition = {0, 0, 4};
    ASSERT_TRUE(b->UpdateChanges());
    D3DVECTOR at = {};
    ASSERT_EQ(b->m_p3DBuffer->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.z, 2.0f);
    EXPECT_EQ(Deviation(1000, 1000, 1.0f, 1.0f), 0);

    // Switching back sends the values of now.
    ASSERT_TRUE(b->SetForce2D(false));
    EXPECT_FALSE(b->m_bForce2D);
    ASSERT_EQ(b->m_p3DBuffer->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.z, 4.0f);
    // The distance of 4 gives 1 / 4. Had the old position stayed in force, the level would be 0.5.
    EXPECT_LE(Deviation(1000, 2000, 0.25f, 0.25f), 1);
}

TEST_F(SoundBuffer, AReloadKeepsValuesAndForce2D)
{
    YM3DSoundBuffer* b = Load3D("fire_01.wav");
    b->m_Params.vPosition = {0, 0, 2};
    b->m_Params.flMaxDistance = 300;
    ASSERT_TRUE(b->UpdateChanges());
    ASSERT_TRUE(b->UnloadSoundData());
    EXPECT_FALSE(b->m_bLoaded);
    EXPECT_EQ(b->m_p3DBuffer, nullptr);
    // The reload makes a new DirectSound buffer, which knows nothing of the old one's settings, so
    // the values kept in m_Params have to be sent to it again.
    ASSERT_TRUE(b->ReloadSoundData());
    EXPECT_TRUE(b->m_bLoaded);
    D3DVECTOR at = {};
    ASSERT_EQ(b->m_p3DBuffer->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.z, 2.0f);
    float maxDistance = 0;
    ASSERT_EQ(b->m_p3DBuffer->GetMaxDistance(&maxDistance), DS_OK);
    EXPECT_EQ(maxDistance, 300.0f);

    // Forced to 2D before the unload: the new buffer plays as 2D too.
    ASSERT_TRUE(b->SetForce2D(true));
    ASSERT_TRUE(b->UnloadSoundData());
    ASSERT_TRUE(b->ReloadSoundData());
    DWORD mode = 0;
    ASSERT_EQ(b->m_p3DBuffer->GetMode(&mode), DS_OK);
    EXPECT_EQ(mode, DWORD(DS3DMODE_DISABLE));
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(Deviation(1000, 0, 1.0f, 1.0f), 0);
    ASSERT_TRUE(b->SetForce2D(false));
    // The position came through the forced reload as well: distance 2 gives 0.5 once 3D is back.
    EXPECT_LE(Deviation(1000, 1000, 0.5f, 0.5f), 1);
}

TEST_F(SoundBuffer, StopAndPauseAfterAnUnload)
{
    YMSoundBuffer* b2 = Load2D("click.wav");
    YM3DSoundBuffer* b3 = Load3D("fire_01.wav");
    ASSERT_TRUE(b2->Play(true));
    ASSERT_TRUE(b3->Play(true));
    ASSERT_TRUE(b2->UnloadSoundData());
    ASSERT_TRUE(b3->UnloadSoundData());
    // With their sound data unloaded, both buffers must still accept each call and return true,
    // while Pause and Stop go on changing m_nState. The cast gives the list a single element type.
    for (YMSoundBuffer* b : {b2, static_cast<YMSoundBuffer*>(b3)}) {
        EXPECT_TRUE(b->Pause());
        EXPECT_EQ(b->m_nState, YMSOUND_PAUSED);
        EXPECT_TRUE(b->Stop());
        EXPECT_EQ(b->m_nState, YMSOUND_STOPPED);
        EXPECT_TRUE(b->Play(false)); // nothing loaded, nothing to play
        EXPECT_TRUE(b->CheckEnd());
    }
    EXPECT_TRUE(b3->UpdateChanges());
    EXPECT_TRUE(b3->SetForce2D(true));
    std::vector<int16_t> l, r;
    RenderLR(200, l, r);
    EXPECT_EQ(l, std::vector<int16_t>(200, 0));
}

TEST_F(SoundBuffer, IsAudibleByTheRule)
{
    YM3DSoundBuffer* b = Load3D("fire_01.wav");
    m_sound->m_p3DSoundDevice->m_Params.vPosition = {0, 0, 0};
    // Beyond the maximum distance DirectSound holds the level at minimum / maximum instead of
    // lowering it further. A minimum of 2 with a maximum of 20 leaves a tenth, which still counts
    // as audible; 1.9 leaves 0.095, which does not.
    const struct {
        float distance, minimum, maximum;
        bool audible;
    } cases[] = {
        {10, 5, 20, true},  // within the maximum distance
        {20, 1, 20, true},  // at it
        {30, 5, 20, true},  // beyond it, but the maximum is not more than 10 x the minimum
        {30, 2, 20, true},  // exactly 10 x
        {30, 1, 20, false}, // more than 10 x
        {30, 1.9f, 20, false},
    };
    for (auto& c : cases) {
        // Nothing is sent to DirectSound here, so the answer has to come from the values held in
        // m_Params.
        b->m_Params.vPosition = {0, 0, c.distance};
        b->m_Params.flMinDistance = c.minimum;
        b->m_Params.flMaxDistance = c.maximum;
        EXPECT_EQ(b->IsAudible(), c.audible)
            << c.distance << " " << c.minimum << " " << c.maximum;
    }
    YMSoundBuffer* b2 = Load2D("click.wav");
    EXPECT_TRUE(b2->IsAudible());
}

TEST_F(SoundBuffer, NamesFormatsAndDamagedFiles)
{
    // The extension is in capitals in the package and must still be taken as a wave file.
    YMSoundBuffer* boom = Load2D("Boom.WAV");
    ASSERT_NE(boom, nullptr);
    EXPECT_TRUE(boom->m_bLoaded);

    // 8-bit PCM plays too.
    YMSoundBuffer* eight = Load2D("eight.wav");
    ASSERT_NE(eight, nullptr);
    ASSERT_TRUE(eight->Play(false));
    std::vector<int16_t> l, r;
    RenderLR(1000, l, r);
    for (int k = 0; k < 1000; k++)
        ASSERT_EQ(l[k], (k % 200 + 28 - 128) * 256) << k;

    YMSoundBuffer* b = nullptr;
    YMSoundBufferMan* man = m_sound->m_pSoundBufferMan;
    // Three loads fail at different stages: x.ogg is refused for its extension, damaged.wav when
    // its content is opened as a wave, and missing.wav before there is any image. The pointer
    // stays null through all three.
    EXPECT_FALSE(man->LoadSoundBufferFromFile("x.ogg", &b));
    EXPECT_TRUE(Logged("YMSoundBuffer::Load, File [" + WinCwd() +
                       "\\Sounds\\x.ogg] Unsupported file extension"));
    EXPECT_TRUE(Logged("YMSoundBufferMan::LoadSoundBufferFromFile, The file [x.ogg] loaded "
                       "failure!"));
    EXPECT_FALSE(man->LoadSoundBufferFromFile("damaged.wav", &b));
    EXPECT_TRUE(Logged("YMSoundBuffer::Load, open the file as a wave file fail!"));
    EXPECT_FALSE(man->LoadSoundBufferFromFile("missing.wav", &b));
    EXPECT_TRUE(Logged("YMSoundBufferMan::PreloadFile(), Can't load file image [missing.wav]"));
    EXPECT_TRUE(Logged("YMSoundBufferMan::LoadSoundBufferFromFile, Can't load file [missing.wav]"));
    EXPECT_EQ(b, nullptr);

    // A 3D buffer takes mono sounds only.
    YM3DSoundBuffer* b3 = nullptr;
    // The failure passes up from CreateSoundBuffer through Create and Load to the manager, and
    // each level adds its own line to the log.
    EXPECT_FALSE(m_sound->m_p3DSoundBufferMan->Load3DSoundBufferFromFile("stereo.wav", &b3));
    EXPECT_TRUE(Logged("YMSoundBuffer::Init, CreateSoundBuffer fail!"));
    EXPECT_TRUE(Logged("YM3DSoundBuffer::Create, Create the sound buffer fail!"));
    EXPECT_TRUE(Logged("YMSoundBuffer::Load, Call Create Fail!"));
    EXPECT_TRUE(Logged("YM3DSoundBufferMan::Load3DSoundBufferFromFile, The file [stereo.wav] "
                       "loaded failure!"));
    // These are Boom.WAV and eight.wav: a failed load leaves no entry behind.
    EXPECT_EQ(man->m_nLoadedCount, 2);
}

// An MP3 sound comes from the disk file at the image's path, decoded whole into the buffer.
TEST_F(SoundBuffer, AnMp3SoundIsDecodedFromDisk)
{
    std::string mp3 = ReadFile(TestDataPath("sine440.mp3"));
    ASSERT_FALSE(mp3.empty());
    // The path below the current folder matches the package's entry, whose own bytes are plain
    // text and could not be decoded.
    WriteFile("Sfx/shot.mp3", mp3);
    YM3DSoundBuffer* b = Load3D("shot.mp3");
    ASSERT_NE(b, nullptr);
    // 64 frames x 1152 samples x 2 bytes make 147456 bytes of mono sound. The rate is that of the
    // MP3 itself, not the engine's 44100 Hz.
    EXPECT_EQ(b->m_Desc.dwBufferBytes, 64u * 1152 * 2);
    EXPECT_EQ(b->m_Desc.wfxFormat.nSamplesPerSec, 48000u);

    YMMp3File reader;
    ASSERT_TRUE(reader.Open("Sfx\\shot.mp3"));
    std::string expected(reader.m_dwTotalBytes, '\0');
    DWORD count = 0;
    bool end = false;
    // A single read asks for the whole decoded length, and the count check below makes sure that
    // it was filled before it serves as the reference.
    ASSERT_TRUE(reader.ReadData(expected.data(), DWORD(expected.size()), &count, &end));
    ASSERT_EQ(count, expected.size());
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // With DSBLOCK_ENTIREBUFFER from offset 0 the first region spans the whole buffer, as the
    // check of n1 confirms, so comparing p1 alone covers all of it.
    ASSERT_EQ(b->m_pDSBuffer8->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, expected.size());
    EXPECT_EQ(memcmp(p1, expected.data(), n1), 0);
    b->m_pDSBuffer8->Unlock(p1, n1, p2, n2);

    // Not on disk: the package's entry alone does not do.
    remove("Sfx/shot.mp3");
    YM3DSoundBuffer* again = nullptr;
    EXPECT_FALSE(m_sound->m_p3DSoundBufferMan->Load3DSoundBufferFromFile("shot.mp3", &again));
    EXPECT_TRUE(Logged("YMSoundBuffer::Load, open the file as a mp3 file fail!"));
}

} // namespace
