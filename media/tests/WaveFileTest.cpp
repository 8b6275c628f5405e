/*
 * Feeds the wave reader with files built in memory, some whole and some damaged, and checks the
 * parsed header, the bytes read back and the logged reason for a refusal. The reader goes on
 * reading through the file object given to Open, which belongs to the test and has to outlive that
 * use. Read positions are counted in bytes from the start of the data, while Seek takes sample
 * frames.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "media/YMWaveFile.h"
#include "media/tests/MediaTestUtil.h"

namespace {

class WaveFile : public MediaTest {
protected:
    // Writes the bytes to a file and opens it as an image (no package is open).
    bool OpenBytes(const std::string& bytes, YMWaveFile& wave, const char* name = "t.wav")
    {
        WriteFile(name, bytes);
        if (!m_image.Open(name, YFILE_READ))
            return false;
        m_image.ResetPointer();
        return wave.Open(&m_image);
    }
    // Each OpenBytes call puts this one image on another file, so a reader from an earlier call
    // must not be read from afterwards.
    YFileImage m_image;
};

struct HeaderCase {
    const char* what;
    WavSpec spec;
    size_t dataBytes;
    bool ok;
    const char* message; // on failure
    DWORD dataStart;     // on success
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    // The bytes run 3, 10, 17 and, because 7 is odd, repeat only after 256, so data read from a
    // slightly wrong offset do not match.
    for (size_t i = 0; i < n; i++)
        s[i] = char(i * 7 + 3);
    return s;
}

TEST_F(WaveFile, HeadersOfEveryShape)
{
    WavSpec pcm16Stereo;
    pcm16Stereo.channels = 2;
    WavSpec pcm8Mono;
    pcm8Mono.bits = 8;
    WavSpec fmt18 = pcm16Stereo;
    fmt18.fmtSize = 18;
    WavSpec listChunk = pcm8Mono;
    listChunk.beforeData = Chunk("LIST", std::string("INFOISFT\x06\0\0\0tool\0\0", 18));
    WavSpec factAndTail = pcm16Stereo;
    factAndTail.beforeData = Chunk("fact", std::string(4, '\x10'));
    factAndTail.after = Chunk("cue ", std::string(24, '\0'));
    // A broadcast-extension chunk whose description reads "data", then an odd-sized chunk
    // padded to even.
    WavSpec bext = pcm16Stereo;
    // The first chunk takes 8 + 23 + 579 = 610 bytes, the second 8 + 5 + 1 = 14, so the data start
    // at 668. The second chunk's stored length is 5, without the pad byte, which the reader has to
    // skip by itself. A search for the text "data" would stop inside the description.
    bext.beforeData = Chunk("bext", "Recorded data of a take" + std::string(579, '\0')) +
            Chunk("junk", std::string("odd\0\0", 5)) + std::string(1, '\0');
    WavSpec smallFmt = pcm16Stereo;
    smallFmt.fmtSize = 14;
    WavSpec hugeFmt = pcm16Stereo;
    hugeFmt.fmtSize = 0; // patched to 0x7FFFFFF0 below
    WavSpec longData = pcm16Stereo;
    longData.dataLength = 1001;
    WavSpec hugeData = pcm16Stereo;
    // Added to a data start of 44 in 32 bits, this wraps to 43, so a plain sum would seem to fit
    // in the file.
    hugeData.dataLength = 0xFFFFFFFF;
    WavSpec zeroRate = pcm16Stereo;
    zeroRate.rate = 0;
    WavSpec zeroAlign = pcm16Stereo;
    zeroAlign.blockAlign = 0xFFFF; // patched to 0 below
    WavSpec zeroAvg = pcm16Stereo;
    zeroAvg.avgBytes = 0xFFFFFFFF; // patched to 0 below

    const HeaderCase cases[] = {
        {"PCM 16-bit stereo, canonical 44 bytes", pcm16Stereo, 1000, true, nullptr, 44},
        {"PCM 8-bit mono", pcm8Mono, 333, true, nullptr, 44},
        {"18-byte format chunk", fmt18, 400, true, nullptr, 46},
        {"LIST chunk before the data", listChunk, 100, true, nullptr, 44 + 26},
        {"fact chunk and a trailing chunk", factAndTail, 64, true, nullptr, 44 + 12},
        {"\"data\" inside an earlier chunk's text", bext, 500, true, nullptr, 44 + 610 + 14},
        {"format chunk under 16 bytes", smallFmt, 64, false, "'s wave header size error!", 0},
        {"format chunk beyond the file", hugeFmt, 64, false, "'s wave header size error!", 0},
        {"data length beyond the file", longData, 1000, false, " has corrupt!", 0},
        {"data length 0xFFFFFFFF", hugeData, 1000, false, " has corrupt!", 0},
        {"rate 0", zeroRate, 64, false, "'s wave format error!", 0},
        {"block align 0", zeroAlign, 64, false, "'s wave format error!", 0},
        {"average bytes 0", zeroAvg, 64, false, "'s wave format error!", 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = MakeWav(c.spec, Pattern(c.dataBytes));
        // The spec values only mark the cases to patch once MakeWav has built the bytes. The
        // format chunk comes first in the file, so its length lies at byte 16, the average bytes
        // at 28 and the block align at 32, all little-endian.
        if (c.spec.blockAlign == 0xFFFF)
            bytes[32] = bytes[33] = 0;
        if (c.spec.avgBytes == 0xFFFFFFFF)
            memset(&bytes[28], 0, 4);
        if (c.spec.fmtSize == 0)
            memcpy(&bytes[16], "\xF0\xFF\xFF\x7F", 4);
        YMWaveFile wave;
        ASSERT_EQ(OpenBytes(bytes, wave), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(Logged(std::string("]") + c.message));
            continue;
        }
        EXPECT_EQ(wave.m_dwDataStart, c.dataStart);
        EXPECT_EQ(wave.m_dwDataBytes, c.dataBytes);
        EXPECT_EQ(wave.m_Format.nChannels, c.spec.channels);
        EXPECT_EQ(wave.m_Format.wBitsPerSample, c.spec.bits);
        EXPECT_EQ(wave.m_Format.nSamplesPerSec, c.spec.rate);
        // A 16-byte format chunk ends before cbSize, so the reader has to set that field itself.
        EXPECT_EQ(wave.m_Format.cbSize, 0);
        std::string data(c.dataBytes, '\0');
        DWORD count = 0;
        bool end = false;
        ASSERT_TRUE(wave.ReadData(data.data(), DWORD(data.size()), &count, &end));
        EXPECT_EQ(count, c.dataBytes);
        EXPECT_EQ(data, Pattern(c.dataBytes));
    }
}

TEST_F(WaveFile, DamagedFilesAreRefused)
{
    std::string good = MakeWav(WavSpec(), Pattern(100));
    std::string rifx = good;
    rifx[3] = 'X';
    std::string noWave = good;
    memcpy(&noWave[8], "AVI ", 4);
    std::string noFmt = good;
    // Without a format chunk the file still has data, so the missing format gives the message.
    // With the data chunk renamed, below, the reader finds no data before the file ends and
    // reports it as corrupt.
    memcpy(&noFmt[12], "junk", 4);
    std::string noData = good;
    memcpy(&noData[36], "dada", 4);
    // The format chunk ends at byte 36, so 35 bytes cut off its last byte, 38 cut the next chunk's
    // name and 42 cut its length.
    struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {good.substr(0, 35), " has corrupt!"},
        {good.substr(0, 38), " has corrupt!"},
        {good.substr(0, 42), " has corrupt!"},
        {rifx, "'s wave header type error!"},
        {noWave, "'s wave header type error!"},
        {noFmt, "'s wave format error!"},
        {noData, " has corrupt!"},
        {std::string(), " has corrupt!"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile("d.wav", c.bytes);
        YFile file; // a disk file: an empty one opens too
        ASSERT_TRUE(file.Open("d.wav", YFILE_READ | YFILE_BINARY));
        file.ResetPointer();
        YMWaveFile wave;
        EXPECT_FALSE(wave.Open(&file));
        EXPECT_TRUE(Logged(std::string("YMWaveFile::Open, File [") + file.m_szFullPath + "]" +
                           c.message));
    }
}

TEST_F(WaveFile, ReadsToTheEndAndSeeks)
{
    WavSpec s;
    s.channels = 2;
    YMWaveFile wave;
    ASSERT_TRUE(OpenBytes(MakeWav(s, Pattern(1600)), wave));
    char buf[1000];
    DWORD count = 0;
    bool end = true;
    ASSERT_TRUE(wave.ReadData(buf, 1000, &count, &end));
    EXPECT_EQ(count, 1000u);
    EXPECT_FALSE(end);
    ASSERT_TRUE(wave.ReadData(buf, 1000, &count, &end));
    // A read that reaches the end of the data succeeds with a smaller count; one that starts there
    // succeeds with 0.
    EXPECT_EQ(count, 600u);
    EXPECT_TRUE(end);
    EXPECT_EQ(std::string(buf, 600), Pattern(1600).substr(1000));
    ASSERT_TRUE(wave.ReadData(buf, 1000, &count, &end));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(end);

    ASSERT_TRUE(wave.Seek(100));
    EXPECT_EQ(wave.m_dwReadPos, 400u);
    ASSERT_TRUE(wave.ReadData(buf, 4, &count, &end));
    EXPECT_EQ(std::string(buf, 4), Pattern(1600).substr(400, 4));
    // Past the end: nothing left, and no count that wraps around.
    ASSERT_TRUE(wave.Seek(100000));
    // 100000 frames would be byte 400000; the position is held at the 1600 bytes there are.
    EXPECT_EQ(wave.m_dwReadPos, 1600u);
    ASSERT_TRUE(wave.ReadData(buf, 10, &count, &end));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(end);
}

TEST_F(WaveFile, SeekPositionsOnWholeFrames)
{
    WavSpec s;
    s.channels = 2;
    YMWaveFile wave;
    ASSERT_TRUE(OpenBytes(MakeWav(s, std::string(264600, '\0')), wave));
    ASSERT_TRUE(wave.Seek(44100));
    EXPECT_EQ(wave.m_dwReadPos, 176400u);
    // Steps of 7 hit frames between whole milliseconds: frame 7 must give byte 28, which a
    // position rounded to milliseconds would miss.
    for (DWORD sample = 0; sample < 2000; sample += 7) {
        ASSERT_TRUE(wave.Seek(sample));
        ASSERT_EQ(wave.m_dwReadPos, sample * 4) << sample;
    }
    // A rate that does not match the bytes per second still lands on a frame.
    WavSpec odd = s;
    // Scaled by 100003 / 44100, frame 333 would fall near byte 755, inside a frame. Only the
    // alignment is checked, not the exact position.
    odd.avgBytes = 100003;
    YMWaveFile w2;
    ASSERT_TRUE(OpenBytes(MakeWav(odd, std::string(40000, '\0')), w2, "odd.wav"));
    ASSERT_TRUE(w2.Seek(333));
    EXPECT_EQ(w2.m_dwReadPos % 4, 0u);
}

// A file image whose reads stop short after a number of bytes, as a failing disk would.
class ShortImage : public YFileImage {
public:
    explicit ShortImage(DWORD limit) : m_limit(limit) {}
    bool Read(void* buffer, DWORD length, DWORD* count) override
    {
        DWORD n = length;
        // m_limit is a file position, header included. With a limit of 544, a read of 1000 at
        // position 44 is cut to 500. At or past the limit nothing is left, and comparing m_dwPos
        // first keeps the unsigned difference from wrapping.
        if (m_dwPos + n > m_limit)
            n = m_dwPos < m_limit ? m_limit - m_dwPos : 0;
        return YFileImage::Read(buffer, n, count);
    }
    DWORD m_limit;
};

TEST_F(WaveFile, AShortReadIsAFailure)
{
    WriteFile("s.wav", MakeWav(WavSpec(), Pattern(1000)));
    // The 44 header bytes are readable, so Open succeeds and the failure shows up only in
    // ReadData.
    ShortImage image(44 + 500);
    ASSERT_TRUE(image.Open("s.wav", YFILE_READ));
    image.ResetPointer();
    YMWaveFile wave;
    ASSERT_TRUE(wave.Open(&image));
    char buf[1000];
    // Both start with the opposite of what is expected, since a failed read must set them too: the
    // 500 bytes within the limit are not reported, and end is true.
    DWORD count = 1;
    bool end = false;
    EXPECT_FALSE(wave.ReadData(buf, 1000, &count, &end));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(end);
}

} // namespace
