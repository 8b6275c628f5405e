/*
 * Checks how the 2D and the 3D buffer manager load sounds, list them and give them up again. Each
 * test loads through a manager from a small package, then reads the manager's counts and arrays
 * directly, and in places fills them by hand to reach a full cache, a full list or a replay entry.
 * The 3D manager keeps file images and the 2D one does not, so closing the package tells a cached
 * load from a fresh read. Ticking the engine drives the replay list, and the rendered output shows
 * what really sounds.
 */
#include <gtest/gtest.h>

#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/tests/MediaTestUtil.h"

namespace {

class SoundBufferMan : public MediaTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it starts the engine that both manager pointers are
        // taken from. Every sample is 3000, so the output level tells how many sounds are in the
        // mix.
        MediaTest::SetUp();
        WavSpec mono;
        std::vector<int16_t> ones(kFrames, 3000);
        OpenPackage({
            {"Sounds\\click.wav", MakeWav(mono, Pcm16(ones))},
            {"Sounds\\a.wav", MakeWav(mono, Pcm16(ones))},
            {"Sfx\\fire_01.wav", MakeWav(mono, Pcm16(ones))},
            {"Sfx\\other.wav", MakeWav(mono, Pcm16(ones))},
        });
        m2 = m_sound->m_pSoundBufferMan;
        m3 = m_sound->m_p3DSoundBufferMan;
    }
    YMSoundBufferMan* m2 = nullptr;
    YM3DSoundBufferMan* m3 = nullptr;
    static const uint32_t kFrames = 1000;
};

TEST_F(SoundBufferMan, The3DManagerReadsAFileOnceAndSharesIt)
{
    YM3DSoundBuffer *a = nullptr, *b = nullptr;
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("fire_01.wav", &a));
    EXPECT_EQ(m3->m_nImageCount, 1);
    // The lookup ignores case: the image was loaded as fire_01.wav and is found in capitals.
    YFileImage* image = m3->FindFileImage("FIRE_01.WAV");
    ASSERT_NE(image, nullptr);
    // With the package gone, the second load can only come from the cache.
    CloseFilePackage();
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("Fire_01.wav", &b));
    EXPECT_EQ(m3->m_nImageCount, 1);
    EXPECT_EQ(m3->m_nLoadedCount, 2);
    ASSERT_NE(a, b);
    // One image but two DirectSound buffers: each has its own play position, so the two sounds can
    // overlap.
    EXPECT_NE(a->m_pDSBuffer8, b->m_pDSBuffer8);

    // Both play at once, each at the listener.
    ASSERT_TRUE(a->Play(false));
    ASSERT_TRUE(b->Play(false));
    // The two buffers add up to 3000 + 3000 = 6000 on both channels; a silent one would leave
    // 3000. The loop covers 2 x 1000 values because the output is interleaved stereo.
    std::vector<int16_t> out = Render(kFrames);
    for (uint32_t i = 0; i < kFrames * 2; i++)
        ASSERT_EQ(out[i], 6000) << i;

    // A 3D buffer reloads from the cached image.
    ASSERT_TRUE(a->UnloadSoundData());
    ASSERT_TRUE(a->ReloadSoundData());
    EXPECT_TRUE(a->m_bLoaded);
}

TEST_F(SoundBufferMan, The2DManagerReadsTheFileEachTime)
{
    YMSoundBuffer *a = nullptr, *b = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &a));
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &b));
    EXPECT_NE(a, b);
    EXPECT_EQ(m2->m_nImageCount, 0);
    EXPECT_EQ(m2->m_nLoadedCount, 2);
    CloseFilePackage();
    YMSoundBuffer* c = nullptr;
    EXPECT_FALSE(m2->LoadSoundBufferFromFile("click.wav", &c));
    EXPECT_TRUE(Logged("YMSoundBufferMan::LoadSoundBufferFromFile, Can't load file [click.wav]"));

    // No cached image: a 2D buffer cannot be reloaded.
    ASSERT_TRUE(a->UnloadSoundData());
    EXPECT_FALSE(a->ReloadSoundData());
    EXPECT_TRUE(Logged("YMSoundBuffer::ReloadSoundData(), Can not find the file image in memory! "
                       "Reload fail!"));
}

TEST_F(SoundBufferMan, HandingBuffersBack)
{
    YMSoundBuffer *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &a));
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("a.wav", &b));
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &c));
    ASSERT_TRUE(m2->ReleaseSoundBuffer(&a));
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(m2->m_nLoadedCount, 2);
    // The list was a, b, c. The last entry moves into the freed slot, which gives c, b, so the
    // order of loading is not kept.
    EXPECT_EQ(m2->m_pLoaded[0], c);
    EXPECT_EQ(m2->m_pLoaded[1], b);

    // A buffer the manager does not list stays with its owner.
    YMSoundBuffer stranger;
    YMSoundBuffer* p = &stranger;
    EXPECT_TRUE(m2->ReleaseSoundBuffer(&p));
    // A true result with the pointer left alone means that the caller still owns the buffer; a
    // listed buffer's pointer comes back null. This one lives on the stack, so deleting it would
    // be an error.
    EXPECT_EQ(p, &stranger);
    // 3D buffers go back through the same manager code.
    YM3DSoundBuffer* d = nullptr;
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("other.wav", &d));
    YM3DSoundBuffer* kept = d;
    EXPECT_TRUE(m2->ReleaseSoundBuffer(&d)); // not the 2D manager's
    EXPECT_EQ(d, kept);
    EXPECT_TRUE(m3->ReleaseSoundBuffer(&d));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(m3->m_nLoadedCount, 0);
}

TEST_F(SoundBufferMan, FullCacheAndFullList)
{
    YM3DSoundBuffer* cached = nullptr;
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("fire_01.wav", &cached));
    // Fills the slots behind fire_01.wav by hand, so the cache is full while one real image can
    // still be found in it. The file other.wav is in the package, so its load fails for want of a
    // slot.
    for (int i = m3->m_nImageCount; i < YMSOUNDMAN_MAX_IMAGES; i++) {
        snprintf(m3->m_Images[i].szName, MAX_PATH, "dummy%d.wav", i);
        m3->m_Images[i].pImage = new YFileImage();
    }
    m3->m_nImageCount = YMSOUNDMAN_MAX_IMAGES;
    YM3DSoundBuffer* b = nullptr;
    EXPECT_FALSE(m3->Load3DSoundBufferFromFile("other.wav", &b));
    EXPECT_TRUE(
        Logged("YM3DSoundBufferMan::Load3DSoundBufferFromFile, Can't load file [other.wav]"));
    EXPECT_FALSE(Logged("YM3DSoundBufferMan::PreloadFile()"));
    EXPECT_TRUE(m3->Load3DSoundBufferFromFile("fire_01.wav", &b)); // from the cache

    // A full loaded list: the buffer is handed out but stays off the list.
    for (int i = m2->m_nLoadedCount; i < YMSOUNDMAN_MAX_BUFFERS; i++)
        m2->m_pLoaded[i] = new YMSoundBuffer();
    m2->m_nLoadedCount = YMSOUNDMAN_MAX_BUFFERS;
    YMSoundBuffer* extra = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &extra));
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(
        Logged("YMSoundBufferMan::LoadSoundBufferFromFile(), Too many sound buffer loaded!"));
    EXPECT_EQ(m2->m_nLoadedCount, YMSOUNDMAN_MAX_BUFFERS);
    YMSoundBuffer* p = extra;
    EXPECT_TRUE(m2->ReleaseSoundBuffer(&p));
    EXPECT_EQ(p, extra);
    // The manager has no record of this buffer and will not free it, so the test does.
    extra->Release();
    delete extra;
}

TEST_F(SoundBufferMan, TheReplayListPlaysUntilItsCount)
{
    YMSoundBuffer* b = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &b));
    // The entry holds the buffer, a count of 2 and the rounds played so far. The Play below is the
    // first round, so the list has to start the sound just once more.
    m2->m_Replays[0] = {b, 2, 0};
    m2->m_nReplayCount = 1;
    ASSERT_TRUE(b->Play(false));
    ASSERT_TRUE(m_engine.Tick()); // still playing
    EXPECT_EQ(m2->m_Replays[0].dwPlayed, 0u);
    Render(kFrames);
    ASSERT_TRUE(m_engine.Tick()); // ended: played once, started again
    EXPECT_EQ(m2->m_Replays[0].dwPlayed, 1u);
    EXPECT_EQ(b->m_nState, YMSOUND_PLAYING);
    std::vector<int16_t> out = Render(kFrames);
    EXPECT_EQ(out[0], 3000);
    ASSERT_TRUE(m_engine.Tick()); // ended again: its count is reached, it goes
    // The second end brings the rounds to 2: the entry goes, and the buffer leaves the loaded list
    // with it.
    EXPECT_EQ(m2->m_nReplayCount, 0);
    EXPECT_EQ(m2->m_nLoadedCount, 0);
}

TEST_F(SoundBufferMan, ABufferOnBothListsGoesOnce)
{
    YMSoundBuffer *a = nullptr, *b = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &a));
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("a.wav", &b));
    YMSoundBuffer* replayOnly = new YMSoundBuffer();
    // Buffer a stands on the replay list twice and on the loaded list once, while replayOnly is on
    // the replay list alone. Release therefore meets one buffer three times and another that no
    // loaded entry leads to.
    m2->m_Replays[0] = {a, 0, 0};
    m2->m_Replays[1] = {replayOnly, 0, 0};
    m2->m_Replays[2] = {b, 0, 0};
    m2->m_Replays[3] = {a, 0, 0};
    m2->m_nReplayCount = 4;
    // Handing one back also takes it off the replay list.
    ASSERT_TRUE(m2->ReleaseSoundBuffer(&b));
    EXPECT_EQ(m2->m_nReplayCount, 3);
    ASSERT_TRUE(m_engine.Tick());
    // Release deletes each buffer once; the sanitizers watch.
    ASSERT_TRUE(m2->Release());
    EXPECT_EQ(m2->m_nReplayCount, 0);
    EXPECT_EQ(m2->m_nLoadedCount, 0);
}

TEST_F(SoundBufferMan, ReleaseTakesEveryBufferAndImage)
{
    YMSoundBuffer* a = nullptr;
    YM3DSoundBuffer *b = nullptr, *c = nullptr;
    ASSERT_TRUE(m2->LoadSoundBufferFromFile("click.wav", &a));
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("fire_01.wav", &b));
    ASSERT_TRUE(m3->Load3DSoundBufferFromFile("other.wav", &c));
    // Both sounds loop, so they would still be heard in the last render if a release had left them
    // playing.
    ASSERT_TRUE(a->Play(true));
    ASSERT_TRUE(b->Play(true));
    ASSERT_TRUE(m3->Release());
    ASSERT_TRUE(m2->Release());
    EXPECT_EQ(m3->m_nImageCount, 0);
    EXPECT_EQ(m3->m_nLoadedCount, 0);
    EXPECT_EQ(m2->m_nLoadedCount, 0);
    std::vector<int16_t> out = Render(100);
    EXPECT_EQ(out, std::vector<int16_t>(200, 0));
}

} // namespace
