/*
 * Builds WAV and MPEG test files as byte strings and starts and stops the engine for the fixture.
 * Sizes and fields in the specs are written as given, so a test can also make files whose header
 * disagrees with their contents. StartEngine and StopEngine work as a pair around m_started, and
 * Render and OpenPackage rely on what StartEngine set up.
 */
#include "media/tests/MediaTestUtil.h"

#include <cstdio>
#include <filesystem>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "platform/core/Paths.h"
#include "tools/pcktool/PckWriter.h"

namespace {
void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
} // namespace

// The size is the body's real length and no pad byte is added, so a body of 5 bytes gives 13 in
// all. The id must have at least four characters.
std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    Put32(s, uint32_t(body.size()));
    s += body;
    return s;
}

std::string MakeWav(const WavSpec& w, const std::string& data)
{
    // A zero in the spec means the value is derived: 2 channels of 16 bits give a block of 4 bytes
    // and, at 44100, 176400 bytes per second.
    uint16_t align = w.blockAlign ? w.blockAlign : uint16_t(w.channels * w.bits / 8);
    uint32_t avg = w.avgBytes ? w.avgBytes : w.rate * (w.blockAlign ? w.blockAlign : align);
    std::string fmt;
    Put16(fmt, w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    Put32(fmt, avg);
    Put16(fmt, align);
    Put16(fmt, w.bits);
    std::string body = "WAVEfmt ";
    // The declared size may be below 16, but the 16 bytes of fields are still written in full.
    Put32(body, w.fmtSize);
    body += fmt;
    if (w.fmtSize > 16)
        body.append(w.fmtSize - 16, '\0');
    body += w.beforeData;
    body += "data";
    // A negative dataLength stands for the true size; any other value is declared as it is, even
    // if it is wrong.
    Put32(body, w.dataLength < 0 ? uint32_t(data.size()) : uint32_t(w.dataLength));
    body += data;
    body += w.after;
    std::string s = "RIFF";
    // The RIFF size counts from "WAVE" on, which is the file's length less 8.
    Put32(s, uint32_t(body.size()));
    return s + body;
}

std::string Pcm16(const std::vector<int16_t>& samples)
{
    std::string s;
    for (int16_t v : samples)
        Put16(s, uint16_t(v));
    return s;
}

std::string CountingStereo(uint32_t frames, uint32_t first)
{
    std::string s;
    s.reserve(size_t(frames) * 4);
    // Left is never negative and right always is, so swapped channels show. The periods differ by
    // one, so a pair of values repeats only after 29000 x 29001 frames: frame 0 is (0, -1), frame
    // 29000 is (0, -29001).
    for (uint32_t k = first; k < first + frames; k++) {
        Put16(s, uint16_t(k % 29000));
        Put16(s, uint16_t(-1 - int(k % 29001)));
    }
    return s;
}

uint32_t MpegHeader(const MpegSpec& m)
{
    uint32_t versionBits = m.version == 1 ? 3 : m.version == 2 ? 2 : 0;
    // The layer is stored as 4 minus its number, and bit 16 says that no checksum follows. Version
    // 1, layer 3, bitrate index 9 and rate index 0 in stereo give 0xFFFB9000.
    uint32_t h = 0xFFE00000u | versionBits << 19 | uint32_t(4 - m.layer) << 17 | 1u << 16 |
        uint32_t(m.bitrateIndex) << 12 | uint32_t(m.rateIndex) << 10 | (m.mono ? 3u : 0u) << 6;
    return h;
}

std::string SilentFrames(const MpegSpec& m, int count)
{
    static const int kbps[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const uint32_t rates[3] = {44100, 48000, 32000};
    int lsf = m.version == 1 ? 0 : 1;
    uint32_t rate = rates[m.rateIndex] >> (m.version - 1);
    uint32_t bits = uint32_t(kbps[lsf][m.layer - 1][m.bitrateIndex]) * 1000;
    // The padding bit is never set, so the size is rounded down: layer 3 at 128 kbps and 44100
    // gives 417 bytes. Layer 1 counts in units of four bytes. Bitrate indexes 0 and 15 give size
    // 0, which has no room for the header, so pass 1 to 14.
    uint32_t size = m.layer == 1 ? 12 * bits / rate * 4
        : m.layer == 2           ? 144 * bits / rate
                                 : 144 * bits / (rate << lsf);
    uint32_t h = MpegHeader(m);
    std::string frame(size, '\0');
    frame[0] = char(h >> 24);
    frame[1] = char(h >> 16);
    frame[2] = char(h >> 8);
    frame[3] = char(h);
    std::string s;
    for (int i = 0; i < count; i++)
        s += frame;
    return s;
}

std::string TestDataPath(const char* name)
{
    const char* src = getenv("SR_SOURCE_DIR");
    return std::string(src ? src : ".") + "/media/tests/data/" + name;
}

void MediaTest::StartEngine(SoundOutputMode mode, WORD channels, DWORD rate)
{
    CloseFilePackage();
    ASSERT_TRUE(InitializeFileModule(false));
    // The mode must be chosen before InitSoundEngine, which creates DirectSound.
    SoundLayerSetOutputMode(mode);
    m_channels = channels;
    ASSERT_TRUE(m_engine.Init(nullptr));
    YMDeviceFormat format = {channels, rate, 16, 0, 0};
    ASSERT_TRUE(m_engine.InitSoundEngine(&format, true));
    ASSERT_TRUE(m_engine.InitVideoEngine());
    ASSERT_TRUE(m_engine.InitImmWrapper("Default.ifr"));
    m_sound = m_engine.m_pSoundEngine;
    m_started = true;
}

void MediaTest::StopEngine()
{
    if (!m_started)
        return;
    // The engine goes first, while the package and the file module it may read through are still
    // open.
    m_engine.Release();
    m_sound = nullptr;
    m_started = false;
    CloseFilePackage();
    FinalizeFileModule();
    // The output mode is global, so it is put back for the next test.
    SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
}

void MediaTest::TearDown()
{
    StopEngine();
}

std::string MediaTest::LogText()
{
    return ReadFile("Logs/YM.log");
}

std::vector<int16_t> MediaTest::Render(uint32_t frames)
{
    // Prefilled with a value other than silence, so that samples the renderer leaves unwritten
    // stand out.
    std::vector<int16_t> out(size_t(frames) * m_channels, 0x5555);
    EXPECT_EQ(SoundLayerRender(frames, out.data()), frames);
    return out;
}

void MediaTest::OpenPackage(const std::vector<PackFile>& files)
{
    MakePackage("media.pck", files);
    ASSERT_TRUE(OpenFilePackage((WinCwd() + "\\media.pck").c_str()));
}
