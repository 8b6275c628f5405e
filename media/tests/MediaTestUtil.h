// Helpers of the media tests: WAV and MPEG fixtures, a media engine on the sound layer's pull
// mode (or with no sound device), packages and the media log.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/tests/TestUtil.h"
#include "media/YMEngine.h"
#include "media/YMSoundEngine.h"
#include "platform/sound/SoundLayer.h"

struct WavSpec {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t avgBytes = 0;   // 0: rate x block align
    uint16_t blockAlign = 0; // 0: channels x bits / 8
    uint32_t fmtSize = 16;   // bytes of the format chunk (more than 16 pads with zeros)
    std::string beforeData;  // whole chunks between the format and the data chunk
    int64_t dataLength = -1; // the data chunk's length field; -1: the data's own length
    std::string after;       // bytes after the data
};
std::string MakeWav(const WavSpec& spec, const std::string& data);
// Little-endian 16-bit samples as bytes.
std::string Pcm16(const std::vector<int16_t>& samples);
// Stereo 16-bit frames whose left sample counts up from `first` and right sample counts down,
// each round a range below the mixer's ceiling (-1 dBFS), so that they pass the mix unchanged;
// no two frames of a file repeat.
std::string CountingStereo(uint32_t frames, uint32_t first = 0);
std::string Chunk(const char* id, const std::string& body);

struct MpegSpec {
    int version = 1; // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int layer = 3;
    int bitrateIndex = 9; // 128 kbit/s for MPEG-1 layer III
    int rateIndex = 0;
    bool mono = false;
};
uint32_t MpegHeader(const MpegSpec& spec);
// Silent frames: the header followed by zero side information and zero main data.
std::string SilentFrames(const MpegSpec& spec, int count);

// The folder of the test's data files next to its source.
std::string TestDataPath(const char* name);


// The file module, the media log and a media engine in the given output mode. The engine's
// sound device is 3D with the format given.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override { StartEngine(SOUND_OUTPUT_PULL); }
    void TearDown() override;
    void StartEngine(SoundOutputMode mode, WORD channels = 2, DWORD rate = 44100);
    void StopEngine();
    std::string LogText();
    bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }
    // Renders frames of the pull-mode output (16-bit, the engine's channels).
    std::vector<int16_t> Render(uint32_t frames);
    // Opens a package of these files in the current folder.
    void OpenPackage(const std::vector<PackFile>& files);

    YMEngine m_engine;
    YMSoundEngine* m_sound = nullptr;
    WORD m_channels = 2;
    bool m_started = false;
};
