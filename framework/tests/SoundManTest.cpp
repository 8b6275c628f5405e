// The sound manager on the media engine's pull-mode output.
#include <gtest/gtest.h>

#include "framework/CGameLog.h"
#include "framework/CSoundMan.h"
#include "framework/tests/AppTestUtil.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundStream.h"
#include "media/tests/MediaTestUtil.h"

namespace {

// Gives each test an initialised manager on the media fixture's sound engine. The tests name
// sounds without their top folder: "Music\\menu.wav" is found under Sounds and "fire.wav" under
// Sfx.
class SoundManTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        g_GameLog.Close();
        // The game log is a global, so it is closed first and then opened on a file of this
        // fixture, which GameLogged searches.
        ASSERT_TRUE(g_GameLog.Open("SoundMan.log", true));
        WavSpec mono;
        std::string wav = MakeWav(mono, Pcm16(std::vector<int16_t>(4000, 1000)));
        OpenPackage({{"Sounds\\Music\\menu.wav", wav}, {"Sfx\\fire.wav", wav}});
        WavSpec stereo;
        stereo.channels = 2;
        // Stereo samples are interleaved, so 88200 of them make 44100 frames. This file lies on
        // disk, outside the package.
        WriteFile("theme.wav", MakeWav(stereo, Pcm16(std::vector<int16_t>(88200, 500))));
        ASSERT_TRUE(m_man.Init(m_sound));
    }
    void TearDown() override
    {
        // The manager goes before the base fixture, whose sound engine it was initialised with.
        m_man.Release();
        g_GameLog.Close();
        MediaTest::TearDown();
    }
    bool GameLogged(const std::string& text)
    {
        return ReadText("SoundMan.log").find(text) != std::string::npos;
    }

    CSoundMan m_man;
};

} // namespace

TEST_F(SoundManTest, TwoDimensionalSlots)
{
    CSoundMan none;
    EXPECT_FALSE(none.Init(nullptr));
    ASSERT_TRUE(m_man.Load2DSound(3, "Music\\menu.wav"));
    YMSoundBuffer* first = m_man.m_p2DSounds[3];
    ASSERT_NE(first, nullptr);
    // A used slot is refused, not replaced: the first buffer must stay where it is.
    EXPECT_FALSE(m_man.Load2DSound(3, "Music\\menu.wav"));
    EXPECT_EQ(m_man.m_p2DSounds[3], first);
    EXPECT_TRUE(GameLogged("- Error: (CSoundMan::Load2DSound) Slot 3 has been used."));
    EXPECT_FALSE(m_man.Load2DSound(4, "Music\\missing.wav"));
    EXPECT_EQ(m_man.m_p2DSounds[4], nullptr);
    EXPECT_TRUE(GameLogged("Failed to load sound file Music\\missing.wav"));
    // 256 and -1 are the nearest indexes outside the slots, which run from 0 to 255.
    EXPECT_FALSE(m_man.Load2DSound(256, "Music\\menu.wav"));
    EXPECT_FALSE(m_man.Load2DSound(-1, "Music\\menu.wav"));

    // Only slot 3 was filled, so the release must lower the count by exactly one; the refused
    // loads above have left nothing to give back.
    int loaded = m_sound->m_pSoundBufferMan->m_nLoadedCount;
    m_man.Release();
    EXPECT_EQ(m_man.m_p2DSounds[3], nullptr);
    EXPECT_EQ(m_sound->m_pSoundBufferMan->m_nLoadedCount, loaded - 1);
}

TEST_F(SoundManTest, ThreeDimensionalSoundsKeepTheirDistancesInOrder)
{
    // The minimum is raised to at least 0.1, and a maximum that is not above it becomes the
    // minimum plus 0.1. So (0, 0) gives 0.1 and 0.2, (5, 2) gives 5 and 5.1, and (20, 100) stays
    // as it is.
    struct Case {
        float min, max, wantMin, wantMax;
    } cases[] = {
        {0.0f, 0.0f, 0.1f, 0.2f},
        {5.0f, 2.0f, 5.0f, 5.1f},
        {20.0f, 100.0f, 20.0f, 100.0f},
    };
    for (const Case& c : cases) {
        YM3DSoundBuffer* b = m_man.Create3DSound("fire.wav", c.min, c.max);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->m_Params.flMinDistance, c.wantMin) << c.min << ", " << c.max;
        EXPECT_FLOAT_EQ(b->m_Params.flMaxDistance, c.wantMax) << c.min << ", " << c.max;
        EXPECT_EQ(b->m_Params.vPosition.x, 0.0f);
        m_man.Release3DSound(b);
    }
    // Each buffer of the loop was given back, so none may still be counted.
    EXPECT_EQ(m_sound->m_p3DSoundBufferMan->m_nLoadedCount, 0);
    EXPECT_EQ(m_man.Create3DSound("nothing.wav", 1, 2), nullptr);
    EXPECT_TRUE(GameLogged(
            "- Error: (CSoundMan::Create3DSound) Failed to load sound file nothing.wav"));
    m_man.Release3DSound(nullptr);

    // This manager has not been initialised. Both calls must only log a warning, and the release
    // does so even for a null buffer.
    CSoundMan released;
    EXPECT_EQ(released.Create3DSound("fire.wav", 1, 2), nullptr);
    EXPECT_TRUE(
            GameLogged("- Warning: (CSoundMan::Create3DSound) Sound man has been initialized."));
    released.Release3DSound(nullptr);
    EXPECT_TRUE(GameLogged("- Warning: (CSoundMan::Release3DSound) Sound man has been released"));
}

TEST_F(SoundManTest, StopAllLeavesTheMusicPlaying)
{
    ASSERT_TRUE(m_man.Load2DSound(0, "Music\\menu.wav"));
    ASSERT_TRUE(m_man.LoadBackgroundMusic("theme.wav"));
    ASSERT_NE(m_man.m_pMusic, nullptr);
    EXPECT_TRUE(m_man.m_pMusic->m_bLoop);
    EXPECT_EQ(m_man.m_pMusic->m_dwReplayDelay, 0u);
    ASSERT_TRUE(m_man.m_pMusic->Play(nullptr));
    ASSERT_TRUE(m_man.m_p2DSounds[0]->Play(true));
    // Stops the buffers in the slots only; the music is a separate stream and has to be stopped or
    // released by itself.
    m_man.StopAll();
    EXPECT_EQ(m_man.m_p2DSounds[0]->m_nState, YMSOUND_STOPPED);
    EXPECT_EQ(m_man.m_pMusic->m_nState.load(), YMSTREAM_PLAYING);

    // A second music replaces the first; a missing file keeps the stream until the release.
    EXPECT_FALSE(m_man.LoadBackgroundMusic("none.wav"));
    EXPECT_TRUE(GameLogged(
            "- Error: (CSoundMan::LoadBackgroundMusic) Failed to load music file none.wav"));
    // A set pointer is therefore no proof that the last load worked; callers have to look at the
    // result.
    EXPECT_NE(m_man.m_pMusic, nullptr);
    m_man.ReleaseMusic();
    EXPECT_EQ(m_man.m_pMusic, nullptr);
}
