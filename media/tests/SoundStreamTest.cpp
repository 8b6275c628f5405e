/*
 * Plays wave and MP3 files through a streaming sound and compares the rendered output, byte for
 * byte, with the sample data behind each file. The tests pull the output one segment at a time,
 * while a worker refills the stream's ring of segments and counts the notifications. The two must
 * stay in step, so the helpers wait for the worker after one segment before rendering the next.
 * Replay or stop after the end happens in Tick, which the tests call themselves, so the state can
 * be checked between two calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/YMMp3File.h"
#include "media/YMSoundStream.h"
#include "media/YMWaveFile.h"
#include "media/tests/MediaTestUtil.h"
#include "platform/core/Time.h"

namespace {

// 60 ms segments of a 44100 Hz 16-bit stereo file.
const uint32_t kSegFrames = 2646;
const uint32_t kSegBytes = kSegFrames * 4;

class SoundStream : public MediaTest {
protected:
    void TearDown() override
    {
        // The stream was set up on m_sound from the base fixture, so it is released before the
        // base class tears down.
        m_stream.Release();
        MediaTest::TearDown();
    }
    // Waits until the worker has handled `count` notifications since Play, or the stream ended.
    void WaitHandled(DWORD count)
    {
        // Waits about ten seconds at least. An ended stream also ends the wait, since its count
        // may never reach the target; a caller that must tell the two apart looks at m_nState
        // afterwards. FAIL leaves only this helper, so the calling test goes on.
        for (int i = 0; i < 10000; i++) {
            if (m_stream.m_dwNotifyCount.load(std::memory_order_acquire) >= count ||
                m_stream.m_nState.load(std::memory_order_acquire) == YMSTREAM_ENDED)
                return;
            Sleep(1);
        }
        FAIL() << "the worker did not handle notification " << count;
    }
    void WaitEnded()
    {
        for (int i = 0; i < 10000; i++) {
            if (m_stream.m_nState.load(std::memory_order_acquire) == YMSTREAM_ENDED)
                return;
            Sleep(1);
        }
        FAIL() << "the stream did not end";
    }
    // The next frames of the output as bytes.
    std::string RenderBytes(uint32_t frames)
    {
        std::vector<int16_t> out = Render(frames);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size() * 2);
    }
    // What segment i of the file's data must sound like: its bytes, then silence.
    static std::string Expected(const std::string& data, uint32_t segment, uint32_t bytes)
    {
        // With 23.5 segments of data, segment 23 is 5292 bytes of data and 5292 zeros. A segment
        // past the end is all zeros; the size is checked first because substr throws when the
        // start lies beyond the string.
        size_t at = size_t(segment) * bytes;
        std::string s = at < data.size() ? data.substr(at, bytes) : std::string();
        s.resize(bytes, '\0');
        return s;
    }
    // Renders segment after segment, each compared with the file, until the stream has ended.
    // Returns the number of segments played. The reader tells the end of the data when a read
    // comes short, so data that fill their last segment exactly are followed by a silent one.
    uint32_t PlayThrough(const std::string& data, uint32_t frames, uint32_t bytes)
    {
        // The division rounds down, which gives the short last segment or, for an exact fit, the
        // silent one after it: 23.5 segments give 23 and a return of 24, 3 segments give 3 and a
        // return of 4.
        const uint32_t last = uint32_t(data.size() / bytes);
        uint32_t segment = 0;
        for (; segment < 1000; segment++) {
            std::string out = RenderBytes(frames);
            EXPECT_TRUE(out == Expected(data, segment, bytes)) << "segment " << segment;
            if (segment == last) {
                WaitEnded();
                return segment + 1;
            }
            // WaitHandled also returns on an ended stream, so the state is checked after it: an
            // end seen here, before the last segment has been rendered, comes too early.
            WaitHandled(segment + 1);
            if (m_stream.m_nState == YMSTREAM_ENDED) {
                ADD_FAILURE() << "ended early at segment " << segment;
                return segment + 1;
            }
        }
        return segment;
    }
    std::string WriteMusic(const char* path, uint32_t frames)
    {
        std::string data = CountingStereo(frames, 1);
        WavSpec stereo;
        stereo.channels = 2;
        // The 18-byte LIST chunk moves the data from byte 44 to byte 62, so a loop that rewound to
        // a fixed offset of 44 would be noticed.
        stereo.beforeData = Chunk("LIST", std::string(10, 'i'));
        WriteFile(path, MakeWav(stereo, data));
        return data;
    }
    YMSoundStream m_stream;
};

TEST_F(SoundStream, StreamsTheFileSegmentBySegmentAndLoops)
{
    // Half a segment over 23 makes the last one end in silence, and 24 segments take the stream
    // more than twice round its ring of ten.
    std::string data = WriteMusic("Sounds/Music/main.wav", kSegFrames * 23 + kSegFrames / 2);
    ASSERT_TRUE(m_stream.Init(m_sound, "Sounds\\Music\\main.wav", nullptr));
    EXPECT_TRUE(m_stream.m_bReady);
    EXPECT_EQ(m_stream.m_nFileType, 0);
    EXPECT_EQ(m_stream.m_dwSegmentBytes, kSegBytes);
    DSBCAPS caps = {sizeof(DSBCAPS), 0, 0, 0, 0};
    ASSERT_EQ(m_stream.m_pDSBuffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 10 * kSegBytes);
    EXPECT_TRUE(caps.dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY);
    // 0 is DirectSound's full volume; starting from 1, outside its range, shows that GetVolume
    // wrote the value.
    LONG volume = 1;
    ASSERT_EQ(m_stream.m_pDSBuffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    m_stream.m_bLoop = true;
    m_stream.m_dwReplayDelay = 0;

    ASSERT_TRUE(m_stream.Play(nullptr));
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_PLAYING);
    EXPECT_EQ(m_stream.m_nQueued, 10);
    EXPECT_EQ(PlayThrough(data, kSegFrames, kSegBytes), 24u);
    EXPECT_EQ(m_stream.m_nQueued, 0);
    EXPECT_EQ(RenderBytes(100), std::string(400, '\0'));

    // Loop on, no delay: the second Tick after the end starts it again from the beginning.
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_WAITING);
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_PLAYING);
    EXPECT_EQ(PlayThrough(data, kSegFrames, kSegBytes), 24u);

    // With the default delay the stream waits its three seconds first.
    m_stream.m_dwReplayDelay = 3000;
    ASSERT_TRUE(m_stream.Tick());
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_WAITING);
    EXPECT_GT(m_stream.m_lCountdown, 2000);
    // Tick measures from m_dwLastTick, so moving it back uses up the countdown without a real
    // wait.
    m_stream.m_dwLastTick -= 3000; // as if three seconds had passed
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_PLAYING);
    EXPECT_TRUE(RenderBytes(kSegFrames) == Expected(data, 0, kSegBytes));

    // Loop off: the Tick after the end stops it.
    ASSERT_TRUE(m_stream.Stop());
    m_stream.m_bLoop = false;
    ASSERT_TRUE(m_stream.Play(nullptr));
    EXPECT_EQ(PlayThrough(data, kSegFrames, kSegBytes), 24u);
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_STOPPED);
}

TEST_F(SoundStream, StopRestartAndASecondPlay)
{
    std::string data = WriteMusic("Sounds/Music/main.wav", kSegFrames * 30);
    ASSERT_TRUE(m_stream.Init(m_sound, "Sounds\\Music\\main.wav", nullptr));
    YMWaveFile* reader = m_stream.m_pWaveFile;
    ASSERT_TRUE(m_stream.Play(nullptr));
    for (uint32_t s = 0; s < 3; s++) {
        ASSERT_TRUE(RenderBytes(kSegFrames) == Expected(data, s, kSegBytes)) << s;
        WaitHandled(s + 1);
    }
    // Play while playing starts again from the beginning.
    ASSERT_TRUE(m_stream.Play(nullptr));
    // The count starts again with each Play. Left at 3, it would let the first waits below return
    // at once, before the worker had handled anything.
    EXPECT_EQ(m_stream.m_dwNotifyCount, 0u);
    // Twelve segments go past the ring of ten, so segments 10 and 11 are heard only if the first
    // two slots were refilled after the restart.
    for (uint32_t s = 0; s < 12; s++) {
        ASSERT_TRUE(RenderBytes(kSegFrames) == Expected(data, s, kSegBytes)) << s;
        WaitHandled(s + 1);
    }
    // The same name in another case keeps the file open and restarts.
    ASSERT_TRUE(m_stream.Play("SOUNDS\\MUSIC\\Main.WAV"));
    EXPECT_EQ(m_stream.m_pWaveFile, reader);
    ASSERT_TRUE(RenderBytes(kSegFrames) == Expected(data, 0, kSegBytes));
    WaitHandled(1);

    ASSERT_TRUE(m_stream.Stop());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_STOPPED);
    EXPECT_EQ(RenderBytes(kSegFrames), std::string(kSegBytes, '\0'));
    ASSERT_TRUE(m_stream.Stop());
    ASSERT_TRUE(m_stream.Play(nullptr));
    ASSERT_TRUE(RenderBytes(kSegFrames) == Expected(data, 0, kSegBytes));
    WaitHandled(1);
    ASSERT_TRUE(RenderBytes(kSegFrames) == Expected(data, 1, kSegBytes));

    // Another file replaces this one.
    std::string other = WriteMusic("Sounds/Music/background.wav", kSegFrames * 3);
    ASSERT_TRUE(m_stream.Play("Sounds\\Music\\background.wav"));
    EXPECT_STREQ(m_stream.m_szFileName, "Sounds\\Music\\background.wav");
    EXPECT_EQ(PlayThrough(other, kSegFrames, kSegBytes), 4u);
}

TEST_F(SoundStream, AFileShorterThanOneSegmentPlaysOnce)
{
    std::string data = WriteMusic("short.wav", 1000);
    ASSERT_TRUE(m_stream.Init(m_sound, "short.wav", nullptr));
    m_stream.m_bLoop = false;
    ASSERT_TRUE(m_stream.Play(nullptr));
    // The first read already comes short, with 4000 of 10584 bytes, so nothing is queued after it.
    EXPECT_EQ(m_stream.m_nQueued, 1);
    EXPECT_EQ(PlayThrough(data, kSegFrames, kSegBytes), 1u);
    EXPECT_EQ(RenderBytes(kSegFrames), std::string(kSegBytes, '\0'));
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_STOPPED);
}

TEST_F(SoundStream, SegmentsAsAskedForAndTheirLimit)
{
    std::string data = WriteMusic("m.wav", kSegFrames);
    YMSoundStreamParams params = {20, 4};
    ASSERT_TRUE(m_stream.Init(m_sound, "m.wav", &params));
    // 20 ms at 44100 Hz are 882 frames. The file's 2646 frames fill three such segments exactly,
    // and the silent one after them makes the count 4.
    EXPECT_EQ(m_stream.m_dwSegmentBytes, 882u * 4);
    EXPECT_EQ(m_stream.m_dwCurSegmentCount, 4u);
    ASSERT_TRUE(m_stream.Play(nullptr));
    EXPECT_EQ(PlayThrough(data, 882, 882 * 4), 4u);

    YMSoundStream big;
    YMSoundStreamParams tooMany = {60, 257};
    EXPECT_FALSE(big.Init(m_sound, "m.wav", &tooMany));
    EXPECT_TRUE(Logged("YMSoundStream::Init(), buffer number must be less than 256"));
    // The limit includes 256 itself: 257 is refused, 256 goes through.
    YMSoundStreamParams most = {10, 256};
    EXPECT_TRUE(big.Init(m_sound, "m.wav", &most));
    big.CloseFile();
}

TEST_F(SoundStream, FailedSetUpsReportFailure)
{
    EXPECT_FALSE(m_stream.Init(m_sound, "Sounds\\Music\\missing.wav", nullptr));
    EXPECT_TRUE(Logged("YMSoundStream::Init(), Can not open file [Sounds\\Music\\missing.wav]!"));
    EXPECT_TRUE(Logged("YMSoundStream::Init(), InitFromFile fail!"));
    EXPECT_FALSE(m_stream.Play("Sounds\\Music\\missing.wav"));
    EXPECT_TRUE(Logged("YMSoundStream::Play(), Call InitFromFile [Sounds\\Music\\missing.wav] "
                       "again fail!"));
    EXPECT_FALSE(m_stream.Play(nullptr));
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_STOPPED);

    WriteFile("song.ogg", "OggS");
    EXPECT_FALSE(m_stream.Play("song.ogg"));
    EXPECT_FALSE(m_stream.m_bReady);

    WavSpec damaged;
    damaged.dataLength = 1 << 20;
    WriteFile("damaged.wav", MakeWav(damaged, std::string(1000, '\1')));
    EXPECT_FALSE(m_stream.Play("damaged.wav"));
    EXPECT_TRUE(Logged("YMSoundStream::Init(), Can not open [damaged.wav] as a wave file!"));
    // Zero bytes hold no MPEG frame header, so the reader chosen here, as the message shows,
    // depends on the file's name.
    WriteFile("damaged.mp3", std::string(3000, '\0'));
    EXPECT_FALSE(m_stream.Play("damaged.mp3"));
    EXPECT_TRUE(Logged("YMSoundStream::Init(), Can not open [damaged.mp3] as a mp3 file!"));

    // A good file afterwards plays.
    std::string data = WriteMusic("good.wav", kSegFrames * 2);
    // No Init has succeeded in this test, so Play depends on the stream still knowing the sound
    // object passed to the failed Init.
    ASSERT_TRUE(m_stream.Play("good.wav"));
    EXPECT_EQ(PlayThrough(data, kSegFrames, kSegBytes), 3u);
}

TEST_F(SoundStream, VolumeOnTheHundredScale)
{
    WriteMusic("m.wav", kSegFrames);
    m_stream.m_nVolume = 50;
    ASSERT_TRUE(m_stream.Init(m_sound, "m.wav", nullptr));
    LONG volume = 0;
    ASSERT_EQ(m_stream.m_pDSBuffer->GetVolume(&volume), DS_OK);
    // The unit is a hundredth of a decibel: half of the scale is -15 dB, not the -6 dB of a halved
    // amplitude. The volume is set before Init, which must apply it to the new buffer.
    EXPECT_EQ(volume, -1500);
}

// A frame here is one 16-bit sample, 2 bytes instead of 4, so these tests pass their own segment
// sizes to the inherited helpers.
class Mp3Stream : public SoundStream {
protected:
    // The sine fixture is 48000 Hz mono: the device plays that format, so samples pass as
    // they are.
    void SetUp() override { StartEngine(SOUND_OUTPUT_PULL, 1, 48000); }
};

TEST_F(Mp3Stream, StreamsDecodedSamplesAndLoopsWhole)
{
    WriteFile("Sounds/Music/theme.mp3", ReadFile(TestDataPath("sine440.mp3")));
    std::string pcm;
    {
        YMMp3File reader;
        ASSERT_TRUE(reader.Open("Sounds\\Music\\theme.mp3"));
        pcm.resize(reader.m_dwTotalBytes);
        DWORD count = 0;
        bool end = false;
        ASSERT_TRUE(reader.ReadData(pcm.data(), DWORD(pcm.size()), &count, &end));
        ASSERT_EQ(count, pcm.size());
    }
    ASSERT_TRUE(m_stream.Init(m_sound, "Sounds\\Music\\theme.mp3", nullptr));
    EXPECT_EQ(m_stream.m_nFileType, 1);
    // 60 ms at 48000 Hz, or 5760 bytes. The 26 segments expected below mean that the decoded data
    // fill 25 of them and not quite a 26th.
    const uint32_t frames = 2880, bytes = frames * 2;
    EXPECT_EQ(m_stream.m_dwSegmentBytes, bytes);
    m_stream.m_dwReplayDelay = 0;
    ASSERT_TRUE(m_stream.Play(nullptr));
    EXPECT_EQ(PlayThrough(pcm, frames, bytes), 26u);
    ASSERT_TRUE(m_stream.Tick());
    ASSERT_TRUE(m_stream.Tick());
    EXPECT_EQ(m_stream.m_nState, YMSTREAM_PLAYING);
    // The rewind loses no frame at the start.
    EXPECT_EQ(PlayThrough(pcm, frames, bytes), 26u);
}

TEST_F(Mp3Stream, AFileWithBytesBeforeItsFirstFrameEndsAndLoops)
{
    MpegSpec mono = {1, 3, 5, 1, true};
    // The first frame starts at byte 300, so neither the first pass nor the rewind may take the
    // start of the file for audio.
    WriteFile("junk.mp3", std::string(300, 'j') + SilentFrames(mono, 30));
    ASSERT_TRUE(m_stream.Init(m_sound, "junk.mp3", nullptr));
    m_stream.m_dwReplayDelay = 0;
    // 30 frames of 1152 samples are 69120 bytes, exactly 12 segments of 5760, hence 13 with the
    // silent one.
    std::string silence(30 * 1152 * 2, '\0');
    for (int pass = 0; pass < 2; pass++) {
        ASSERT_TRUE(m_stream.Play(nullptr));
        EXPECT_EQ(PlayThrough(silence, 2880, 5760), 13u);
        ASSERT_TRUE(m_stream.Tick());
        ASSERT_TRUE(m_stream.Tick());
        EXPECT_EQ(m_stream.m_nState, YMSTREAM_PLAYING);
        ASSERT_TRUE(m_stream.Stop());
    }
}

} // namespace
