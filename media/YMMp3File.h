// Decodes an MPEG audio file from disk to 16-bit PCM. Each reader has a decoder of its own;
// finding the first frame, counting frames and seeking are done here, the frame decoding by
// mpg123's feed interface.
#pragma once
#include "platform/core/WinTypes.h"
#include "platform/sound/DSound.h"

struct YMMp3FrameHeader {
    int nVersion; // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int nLayer;
    int nMode; // 3 mono
    DWORD dwSampleRate;
    DWORD dwBitrate; // kbit/s
    DWORD dwFrameSize; // bytes after the four header bytes
    DWORD dwSamplesPerFrame;
};

// Decodes a frame header read as a big-endian word; false when it is not a valid one (free
// format included, whose frame size the header does not give).
bool YMMp3DecodeHeader(DWORD header, YMMp3FrameHeader* out);

class YMMp3File {
public:
    YMMp3File();
    virtual ~YMMp3File();

    bool Open(const char* path);
    bool Seek(DWORD sample);
    bool ReadData(void* dst, DWORD length, DWORD* count, bool* end);
    bool Close();

    WAVEFORMATEX m_Format;
    DWORD m_dwTotalSamples;
    DWORD m_dwTotalBytes;
    char m_szFileName[MAX_PATH];

    // What the frame search found, for callers that look at the stream's layout.
    DWORD FirstFrameOffset() const;
    DWORD FrameCount() const;
    DWORD SamplesPerFrame() const;

private:
    struct Decoder;
    Decoder* m_pDecoder;
    YMMp3File(const YMMp3File&) = delete;
    YMMp3File& operator=(const YMMp3File&) = delete;
};
