#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>

#include "media/YMMp3File.h"
#include "media/tests/MediaTestUtil.h"

namespace {

class Mp3File : public MediaTest {};

// The whole PCM of a reader, read in pieces of `piece` bytes.
std::string ReadAll(YMMp3File& mp3, DWORD piece = 10000)
{
    std::string out;
    std::string buf(piece, '\0');
    for (int guard = 0; guard < 100000; guard++) {
        DWORD count = 0;
        bool end = false;
        EXPECT_TRUE(mp3.ReadData(buf.data(), piece, &count, &end));
        out.append(buf.data(), count);
        if (end)
            break;
    }
    return out;
}

// The same file decoded by mpg123 reading it itself, with the reader's settings.
std::string ReferenceDecode(const std::string& path, long rate, int channels)
{
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    EXPECT_NE(mh, nullptr);
    if (!mh)
        return std::string();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    EXPECT_EQ(mpg123_open(mh, path.c_str()), MPG123_OK);
    std::string out;
    unsigned char buf[8192];
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buf, sizeof(buf), &done);
        out.append(reinterpret_cast<char*>(buf), done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return out;
}

// One silent frame; with padding the header says so and the frame is a byte longer.
std::string SilentFrame(MpegSpec m, bool padding)
{
    std::string f = SilentFrames(m, 1);
    if (padding) {
        f[2] = char(f[2] | 0x02);
        f += '\0';
    }
    return f;
}

// Frames of changing bit rates and paddings, as a VBR encoder writes them.
std::string VbrFrames(int count)
{
    std::string s;
    for (int i = 0; i < count; i++) {
        MpegSpec m;
        m.bitrateIndex = 5 + (i * 7) % 9; // 64 to 256 kbit/s
        s += SilentFrame(m, i % 3 == 1);
    }
    return s;
}

// An ID3v2.4 tag of `body` bytes (a cover picture, say) in front of the audio.
std::string Id3Tag(DWORD body)
{
    std::string t = "ID3";
    t += char(4);
    t += char(0);
    t += char(0);
    for (int shift : {21, 14, 7, 0}) t += char((body >> shift) & 0x7F);
    return t + std::string(body, '\xFF');
}

std::vector<int16_t> Samples(const std::string& pcm)
{
    std::vector<int16_t> s(pcm.size() / 2);
    memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

TEST_F(Mp3File, HeaderDecoding)
{
    struct {
        MpegSpec spec;
        DWORD rate, frameSize, samples;
    } cases[] = {
        {{1, 3, 9, 0, false}, 44100, 417 - 4, 1152},
        {{1, 3, 3, 1, true}, 48000, 144 - 4, 1152},
        {{2, 3, 8, 0, false}, 22050, 208 - 4, 576},
        {{3, 3, 8, 2, true}, 8000, 576 - 4, 576},
        {{1, 2, 10, 0, false}, 44100, 626 - 4, 1152},
        {{1, 1, 4, 2, false}, 32000, 192 - 4, 384},
    };
    for (auto& c : cases) {
        YMMp3FrameHeader h;
        ASSERT_TRUE(YMMp3DecodeHeader(MpegHeader(c.spec), &h));
        EXPECT_EQ(h.dwSampleRate, c.rate);
        EXPECT_EQ(h.dwFrameSize, c.frameSize);
        EXPECT_EQ(h.dwSamplesPerFrame, c.samples);
        EXPECT_EQ(h.nMode == 3, c.spec.mono);
    }
    DWORD good = MpegHeader({1, 3, 9, 0, false});
    EXPECT_FALSE(YMMp3DecodeHeader(good & ~0x00E00000u, nullptr)); // sync broken
    EXPECT_FALSE(YMMp3DecodeHeader((good & ~0x00180000u) | 0x00080000u, nullptr)); // version 01
    EXPECT_FALSE(YMMp3DecodeHeader(good & ~0x00060000u, nullptr)); // layer 00
    EXPECT_FALSE(YMMp3DecodeHeader(good | 0x0000F000u, nullptr)); // bitrate 15
    EXPECT_FALSE(YMMp3DecodeHeader(good & ~0x0000F000u, nullptr)); // free format
    EXPECT_FALSE(YMMp3DecodeHeader(good | 0x00000C00u, nullptr)); // rate 3
    EXPECT_FALSE(YMMp3DecodeHeader(good | 0x00000002u, nullptr)); // emphasis 2
}

struct FramingCase {
    const char* what;
    std::string bytes;
    bool ok;
    DWORD firstFrame, frames, samplesPerFrame, channels, rate;
};

TEST_F(Mp3File, FindsTheFirstFrameAndCounts)
{
    MpegSpec stereo;                            // MPEG-1 layer III 128 kbit/s 44100 Hz, 417 bytes
    MpegSpec mono = {1, 3, 5, 1, true};         // 64 kbit/s 48000 Hz, 192 bytes
    MpegSpec mpeg2 = {2, 3, 8, 0, false};       // 64 kbit/s 22050 Hz, 208 bytes
    std::string junk100(100, 'j');
    std::string riff = std::string("RIFF\0\0\0\0WAVEfmt ", 16) + std::string(4, '\x1e') +
        std::string(30, '\0') + "fact" + std::string(8, '\0') + "data" + std::string(4, '\0');
    const FramingCase cases[] = {
        {"plain stereo", SilentFrames(stereo, 20), true, 0, 20, 1152, 2, 44100},
        {"mono", SilentFrames(mono, 10), true, 0, 10, 1152, 1, 48000},
        {"MPEG-2 at 22050 Hz", SilentFrames(mpeg2, 12), true, 0, 12, 576, 2, 22050},
        {"100 bytes of junk first", junk100 + SilentFrames(stereo, 8), true, 100, 8, 1152, 2,
         44100},
        {"a partial frame at the end", SilentFrames(stereo, 8) + std::string(100, '\0'), true, 0,
         8, 1152, 2, 44100},
        {"wrapped in RIFF", riff + SilentFrames(mono, 6), true, DWORD(riff.size()), 6, 1152, 1,
         48000},
        {"first frame past 65536 bytes", std::string(65540, '\0') + SilentFrames(stereo, 4),
         false, 0, 0, 0, 0, 0},
        {"behind an ID3v2 tag larger than the search", Id3Tag(70000) + SilentFrames(stereo, 8),
         true, 70010, 8, 1152, 2, 44100},
        {"behind a small ID3v2 tag and junk", Id3Tag(300) + junk100 + SilentFrames(mono, 5), true,
         410, 5, 1152, 1, 48000},
        {"bit rates and paddings that change", VbrFrames(40), true, 0, 40, 1152, 2, 44100},
        {"padded frames and an ID3v1 tag at the end",
         SilentFrame(stereo, false) + SilentFrame(stereo, true) + SilentFrame(stereo, true) +
                 SilentFrame(stereo, false) + "TAG" + std::string(125, ' '),
         true, 0, 4, 1152, 2, 44100},
        {"one lone frame", SilentFrames(stereo, 1), false, 0, 0, 0, 0, 0},
        {"no frame at all", std::string(5000, '\x55'), false, 0, 0, 0, 0, 0},
        {"RIFF without data", std::string("RIFF\0\0\0\0WAVEfmt ", 16) + std::string(200, 'x'),
         false, 0, 0, 0, 0, 0},
        {"empty", std::string(), false, 0, 0, 0, 0, 0},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("f.mp3", c.bytes);
        YMMp3File mp3;
        ASSERT_EQ(mp3.Open("f.mp3"), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(Logged("YMMp3File::Open(), open mp3 file [f.mp3] fail!"));
            continue;
        }
        EXPECT_EQ(mp3.FirstFrameOffset(), c.firstFrame);
        EXPECT_EQ(mp3.FrameCount(), c.frames);
        EXPECT_EQ(mp3.SamplesPerFrame(), c.samplesPerFrame);
        EXPECT_EQ(mp3.m_Format.nChannels, c.channels);
        EXPECT_EQ(mp3.m_Format.nBlockAlign, c.channels * 2);
        EXPECT_EQ(mp3.m_Format.nSamplesPerSec, c.rate);
        EXPECT_EQ(mp3.m_Format.nAvgBytesPerSec, c.rate * c.channels * 2);
        EXPECT_EQ(mp3.m_Format.wBitsPerSample, 16);
        EXPECT_EQ(mp3.m_dwTotalSamples, c.frames * c.samplesPerFrame);
        EXPECT_EQ(mp3.m_dwTotalBytes, c.frames * c.samplesPerFrame * c.channels * 2);
        // Silent frames decode to their full length of zeros, and the read ends.
        std::string pcm = ReadAll(mp3, 3000);
        EXPECT_EQ(pcm.size(), mp3.m_dwTotalBytes);
        EXPECT_EQ(pcm.find_first_not_of('\0'), std::string::npos);
    }
}

// Each frame starts where the one before ends, whatever its size: a seek lands on the frame that
// holds the sample.
TEST_F(Mp3File, SeekLandsOnTheFrameThatHoldsTheSampleWhenSizesVary)
{
    WriteFile("v.mp3", Id3Tag(1000) + VbrFrames(30));
    YMMp3File mp3;
    ASSERT_TRUE(mp3.Open("v.mp3"));
    ASSERT_EQ(mp3.FrameCount(), 30u);
    for (DWORD frame : {0u, 3u, 17u, 29u}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(mp3.Seek(frame * 1152 + 1151));
        EXPECT_EQ(ReadAll(mp3).size(), size_t(30 - frame) * 1152 * 4);
    }
}

TEST_F(Mp3File, SeekLandsOnTheFrameAskedFor)
{
    MpegSpec stereo;
    WriteFile("s.mp3", std::string(37, 'x') + SilentFrames(stereo, 20));
    YMMp3File mp3;
    ASSERT_TRUE(mp3.Open("s.mp3"));
    for (DWORD frame : {0u, 1u, 2u, 5u, 19u}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(mp3.Seek(frame * 1152 + 100));
        EXPECT_EQ(ReadAll(mp3).size(), size_t(20 - frame) * 1152 * 4);
    }
    // Beyond the length: the next read reports the end.
    for (DWORD sample : {20u * 1152, 1000000u}) {
        ASSERT_TRUE(mp3.Seek(sample));
        char buf[64];
        DWORD count = 1;
        bool end = false;
        ASSERT_TRUE(mp3.ReadData(buf, sizeof(buf), &count, &end));
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(end);
    }
    char buf[4];
    DWORD count = 0;
    bool end = false;
    EXPECT_FALSE(mp3.ReadData(buf, 0, &count, &end));
    EXPECT_TRUE(Logged("YMMp3File::ReadData(), Fail!"));
}

// sine440.mp3: 1.5 s of a 440 Hz sine of amplitude 16000, 48000 Hz mono, encoded as MPEG-1
// layer III at 48 kbit/s (64 frames of 144 bytes, no info frame).
TEST_F(Mp3File, RealStreamDecodesToItsSamples)
{
    std::string path = TestDataPath("sine440.mp3");
    YMMp3File mp3;
    ASSERT_TRUE(mp3.Open(path.c_str()));
    EXPECT_EQ(mp3.m_Format.nChannels, 1);
    EXPECT_EQ(mp3.m_Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(mp3.FrameCount(), 64u);
    EXPECT_EQ(mp3.m_dwTotalBytes, 64u * 1152 * 2);

    std::string pcm = ReadAll(mp3, 777);
    std::string reference = ReferenceDecode(path, 48000, 1);
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_TRUE(pcm == reference);
    EXPECT_EQ(pcm.size(), mp3.m_dwTotalBytes);

    // Past the encoder's delay: a sine of the right pitch and strength.
    std::vector<int16_t> s = Samples(pcm);
    const size_t from = 12000, to = 60000; // 1 s
    int crossings = 0;
    double power = 0;
    for (size_t i = from; i < to; i++) {
        if ((s[i - 1] < 0) != (s[i] < 0))
            crossings++;
        power += double(s[i]) * s[i];
    }
    EXPECT_NEAR(crossings, 880, 6);
    EXPECT_NEAR(std::sqrt(power / double(to - from)), 16000 / std::sqrt(2.0), 1500);

}

// After a seek the samples are those of a decode from the start, from the first one on.
// sweep22k.mp3 (see data/README.md) is 3 s of a rising tone of changing loudness, 22050 Hz
// mono, VBR MPEG-2 layer III at 8 to 112 kbit/s behind an info frame (118 frames of 576
// samples): at its low rates a frame's data begins up to nine frames before the frame.
// stereo44k.mp3 and stereo22k.mp3 are joint stereo, MPEG-1 and MPEG-2, VBR behind an info
// frame, their frames' data several frames back; stereo44k-crc.mp3 is the first
// with a CRC in every frame (see data/README.md).
TEST_F(Mp3File, SeekGivesTheSamplesOfADecodeFromTheStart)
{
    struct {
        const char* file;
        long rate;
        int channels;
        DWORD frames, samplesPerFrame;
        std::vector<DWORD> seeks;
    } cases[] = {
        {"sine440.mp3", 48000, 1, 64, 1152, {1, 2, 3, 4, 20, 41, 63}},
        {"sweep22k.mp3", 22050, 1, 118, 576, {1, 2, 3, 4, 10, 31, 60, 88, 117}},
        {"stereo44k.mp3", 44100, 2, 60, 1152, {1, 2, 3, 7, 20, 33, 59}},
        {"stereo22k.mp3", 22050, 2, 61, 576, {1, 2, 3, 9, 25, 44, 60}},
        {"stereo44k-crc.mp3", 44100, 2, 60, 1152, {1, 2, 3, 7, 20, 33, 59}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = TestDataPath(c.file);
        YMMp3File mp3;
        ASSERT_TRUE(mp3.Open(path.c_str()));
        ASSERT_EQ(mp3.m_Format.nChannels, c.channels);
        ASSERT_EQ(mp3.FrameCount(), c.frames);
        ASSERT_EQ(mp3.SamplesPerFrame(), c.samplesPerFrame);
        std::string whole = ReadAll(mp3);
        ASSERT_TRUE(whole == ReferenceDecode(path, c.rate, c.channels));
        std::vector<int16_t> reference = Samples(whole);
        ASSERT_EQ(reference.size(), size_t(c.frames) * c.samplesPerFrame * c.channels);
        for (DWORD frame : c.seeks) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(mp3.Seek(frame * c.samplesPerFrame));
            std::vector<int16_t> got = Samples(ReadAll(mp3, 999));
            size_t from = size_t(frame) * c.samplesPerFrame * c.channels;
            ASSERT_EQ(got.size(), reference.size() - from);
            size_t wrong = 0, last = 0;
            for (size_t i = 0; i < got.size(); i++)
                if (std::abs(got[i] - reference[from + i]) > 1) {
                    wrong++;
                    last = i;
                }
            EXPECT_EQ(wrong, 0u) << "the last wrong sample is " << last << " after the seek";
        }
    }
}

TEST_F(Mp3File, EachReaderHasItsOwnDecoder)
{
    std::string path = TestDataPath("sine440.mp3");
    std::string reference = ReferenceDecode(path, 48000, 1);
    WriteFile("quiet.mp3", std::string(100, 'q') + SilentFrames({1, 3, 9, 0, false}, 30));
    YMMp3File music, quiet;
    ASSERT_TRUE(music.Open(path.c_str()));
    ASSERT_TRUE(quiet.Open("quiet.mp3"));
    std::string a, b;
    char buf[1000];
    bool endA = false, endB = false;
    while (!endA || !endB) {
        DWORD count = 0;
        if (!endA) {
            ASSERT_TRUE(music.ReadData(buf, 1000, &count, &endA));
            a.append(buf, count);
        }
        if (!endB) {
            ASSERT_TRUE(quiet.ReadData(buf, 600, &count, &endB));
            b.append(buf, count);
        }
    }
    EXPECT_TRUE(a == reference);
    EXPECT_EQ(b.size(), 30u * 1152 * 4);
    EXPECT_EQ(b.find_first_not_of('\0'), std::string::npos);
}

} // namespace
