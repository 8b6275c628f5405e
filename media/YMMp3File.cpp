#include "media/YMMp3File.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "base/YFile.h"
#include "media/YMEngine.h"
#include "platform/core/Crt.h"

namespace {

const DWORD kPcmBufferSize = 2 * 16384 + 1024;
const DWORD kFeedSize = 4096;
const DWORD kSearchLimit = 65536;

// kbit/s by [MPEG-2 or 2.5][layer - 1][index].
const WORD kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
const DWORD kRates[3] = {44100, 48000, 32000};

DWORD Be32(const BYTE* p)
{
    return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]);
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

bool YMMp3DecodeHeader(DWORD h, YMMp3FrameHeader* out)
{
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return false;
    int versionBits = (h >> 19) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layerBits = (h >> 17) & 3;
    int bitrateIndex = (h >> 12) & 15;
    int rateIndex = (h >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || (h & 3) == 2)
        return false;
    YMMp3FrameHeader f;
    f.nVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    f.nLayer = 4 - layerBits;
    f.nMode = (h >> 6) & 3;
    int lsf = f.nVersion == 1 ? 0 : 1;
    f.dwSampleRate = kRates[rateIndex] >> (f.nVersion - 1);
    f.dwBitrate = kBitrates[lsf][f.nLayer - 1][bitrateIndex];
    DWORD padding = (h >> 9) & 1;
    DWORD bits = f.dwBitrate * 1000;
    switch (f.nLayer) {
    case 1:
        f.dwFrameSize = (12 * bits / f.dwSampleRate + padding) * 4 - 4;
        f.dwSamplesPerFrame = 384;
        break;
    case 2:
        f.dwFrameSize = 144 * bits / f.dwSampleRate + padding - 4;
        f.dwSamplesPerFrame = 1152;
        break;
    default:
        f.dwFrameSize = 144 * bits / (f.dwSampleRate << lsf) + padding - 4;
        f.dwSamplesPerFrame = lsf ? 576 : 1152;
        break;
    }
    if (out)
        *out = f;
    return true;
}

struct YMMp3File::Decoder {
    YFile file;
    mpg123_handle* mh = nullptr;
    DWORD length = 0;
    DWORD firstFrame = 0;
    DWORD frameCount = 0;
    DWORD samplesPerFrame = 0;
    std::vector<DWORD> frameOffsets;
    WORD blockAlign = 0;
    BYTE* pcm = nullptr;
    BYTE in[kFeedSize];

    ~Decoder()
    {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
        file.Close();
        delete[] pcm;
    }

    bool ReadExact(BYTE* dst, DWORD n)
    {
        DWORD got = 0;
        return file.Read(dst, n, &got) && got == n;
    }
    // Drops the window's first byte and reads one more.
    bool Shift(BYTE* w)
    {
        memmove(w, w + 1, 3);
        return ReadExact(w + 3, 1);
    }

    // An ID3v2 tag at the start is skipped by the size its header gives; the frame search
    // begins behind it.
    DWORD TagSize()
    {
        BYTE t[10];
        if (!ReadExact(t, 10) || memcmp(t, "ID3", 3) != 0 || t[3] == 0xFF || t[4] == 0xFF ||
            ((t[6] | t[7] | t[8] | t[9]) & 0x80))
            return 0;
        DWORD size = DWORD(t[6]) << 21 | DWORD(t[7]) << 14 | DWORD(t[8]) << 7 | DWORD(t[9]);
        size += 10;
        if (t[3] >= 4 && (t[5] & 0x10))
            size += 10; // footer
        return size < length ? size : 0;
    }

    // The frames from the first one on, header by header, while each is whole and of the first
    // frame's version, layer and rate: their sizes vary with the bit rate and the padding.
    void WalkFrames(const YMMp3FrameHeader& first)
    {
        frameOffsets.clear();
        DWORD pos = firstFrame;
        while (length >= 4 && pos <= length - 4) {
            BYTE w[4];
            YMMp3FrameHeader h;
            if (!file.Seek(LONG(pos), 0) || !ReadExact(w, 4) || !YMMp3DecodeHeader(Be32(w), &h) ||
                h.nVersion != first.nVersion || h.nLayer != first.nLayer ||
                h.dwSampleRate != first.dwSampleRate || h.dwFrameSize > length - pos - 4)
                break;
            frameOffsets.push_back(pos);
            pos += 4 + h.dwFrameSize;
        }
        frameCount = DWORD(frameOffsets.size());
    }

    bool FindFirstFrame(YMMp3FrameHeader* first)
    {
        DWORD origin = TagSize();
        if (!file.Seek(LONG(origin), 0))
            return false;
        BYTE w[4];
        if (!ReadExact(w, 4))
            return false;
        for (;;) {
            YMMp3FrameHeader h;
            if (!YMMp3DecodeHeader(Be32(w), &h)) {
                if (memcmp(w, "RIFF", 4) == 0) {
                    if (!ReadExact(w, 4))
                        return false;
                    while (memcmp(w, "data", 4) != 0)
                        if (!Shift(w))
                            return false;
                    if (!ReadExact(w, 4))
                        return false;
                    continue;
                }
                DWORD shifts = 0;
                do {
                    if (++shifts > kSearchLimit || !Shift(w))
                        return false;
                } while (!YMMp3DecodeHeader(Be32(w), &h));
            }
            LONG pos = file.GetPos();
            if (pos < 4 || DWORD(pos) - origin > kSearchLimit)
                return false;
            BYTE next[4];
            bool follows = file.Seek(pos + LONG(h.dwFrameSize), 0) && ReadExact(next, 4) &&
                YMMp3DecodeHeader(Be32(next), nullptr);
            if (!file.Seek(pos, 0))
                return false;
            if (follows) {
                firstFrame = DWORD(pos) - 4;
                samplesPerFrame = h.dwSamplesPerFrame;
                *first = h;
                WalkFrames(h);
                return file.Seek(LONG(firstFrame), 0);
            }
            if (!ReadExact(w, 4))
                return false;
        }
    }

    // The frame in which a layer III frame's main data begins: its side information points
    // that many bytes back into the main data of the frames before it (the bit reservoir).
    DWORD DataStartFrame(DWORD frame)
    {
        BYTE b[8];
        YMMp3FrameHeader h;
        if (!file.Seek(LONG(frameOffsets[frame]), 0) || !ReadExact(b, 8) ||
            !YMMp3DecodeHeader(Be32(b), &h) || h.nLayer != 3)
            return frame;
        const BYTE* side = b + ((b[1] & 1) ? 4 : 6);
        long back = h.nVersion == 1 ? side[0] << 1 | side[1] >> 7 : side[0];
        while (back > 0 && frame > 0) {
            frame--;
            if (!file.Seek(LONG(frameOffsets[frame]), 0) || !ReadExact(b, 4) ||
                !YMMp3DecodeHeader(Be32(b), &h))
                break;
            long sideSize = h.nVersion == 1 ? (h.nMode == 3 ? 17 : 32) : (h.nMode == 3 ? 9 : 17);
            long size = long(frameOffsets[frame + 1] - frameOffsets[frame]);
            back -= size - 4 - ((b[1] & 1) ? 0 : 2) - sideSize;
        }
        return frame;
    }

    // Whether the frame carries a CRC after its header.
    bool Protected(DWORD frame)
    {
        BYTE b[4];
        return file.Seek(LONG(frameOffsets[frame]), 0) && ReadExact(b, 4) &&
               YMMp3DecodeHeader(Be32(b), nullptr) && !(b[1] & 1);
    }

    // Hands the decoder the next piece of the file; false at its end.
    bool Feed()
    {
        DWORD got = 0;
        if (!file.Read(in, kFeedSize, &got) || got == 0)
            return false;
        return mpg123_feed(mh, in, got) == MPG123_OK;
    }
};

YMMp3File::YMMp3File()
    : m_Format{}, m_dwTotalSamples(0), m_dwTotalBytes(0), m_szFileName{}, m_pDecoder(nullptr)
{
}

YMMp3File::~YMMp3File()
{
    Close();
}

DWORD YMMp3File::FirstFrameOffset() const
{
    return m_pDecoder ? m_pDecoder->firstFrame : 0;
}

DWORD YMMp3File::FrameCount() const
{
    return m_pDecoder ? m_pDecoder->frameCount : 0;
}

DWORD YMMp3File::SamplesPerFrame() const
{
    return m_pDecoder ? m_pDecoder->samplesPerFrame : 0;
}

bool YMMp3File::Open(const char* path)
{
    Close();
    SafeStrCopy(m_szFileName, path);
    InitLibrary();

    Decoder* d = new (std::nothrow) Decoder();
    bool ok = d != nullptr;
    if (ok) {
        d->pcm = new (std::nothrow) BYTE[kPcmBufferSize];
        int error = MPG123_OK;
        d->mh = mpg123_new(nullptr, &error);
        ok = d->pcm && d->mh;
    }
    if (ok) {
        // Every frame gives its samples: no gapless trimming, an info frame is plain data.
        mpg123_param(d->mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
        mpg123_param(d->mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
        ok = d->file.Open(path, YFILE_READ | YFILE_BINARY) && d->file.Seek(0, 2);
    }
    YMMp3FrameHeader first = {};
    if (ok) {
        LONG end = d->file.GetPos();
        d->length = end > 0 ? DWORD(end) : 0;
        ok = d->file.Seek(0, 0) && d->FindFirstFrame(&first);
    }
    WORD channels = first.nMode == 3 ? 1 : 2;
    if (ok) {
        mpg123_format_none(d->mh);
        ok = mpg123_format(d->mh, long(first.dwSampleRate),
                           channels == 1 ? MPG123_MONO : MPG123_STEREO,
                           MPG123_ENC_SIGNED_16) == MPG123_OK &&
            mpg123_open_feed(d->mh) == MPG123_OK;
    }
    if (!ok) {
        delete d;
        YMLog("YMMp3File::Open(), open mp3 file [%s] fail!", path ? path : "");
        return false;
    }
    m_pDecoder = d;
    d->blockAlign = WORD(channels * 2);
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = channels;
    m_Format.nSamplesPerSec = first.dwSampleRate;
    m_Format.nBlockAlign = d->blockAlign;
    m_Format.nAvgBytesPerSec = first.dwSampleRate * d->blockAlign;
    m_Format.wBitsPerSample = 16;
    m_Format.cbSize = 0;
    uint64_t samples = uint64_t(d->samplesPerFrame) * d->frameCount;
    uint64_t bytes = samples * d->blockAlign;
    m_dwTotalSamples = samples > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(samples);
    m_dwTotalBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(bytes);
    return true;
}

bool YMMp3File::ReadData(void* dst, DWORD length, DWORD* count, bool* end)
{
    if (count)
        *count = 0;
    if (end)
        *end = false;
    Decoder* d = m_pDecoder;
    if (!d || !dst || length == 0) {
        YMLog("YMMp3File::ReadData(), Fail!");
        return false;
    }
    BYTE* out = static_cast<BYTE*>(dst);
    DWORD copied = 0;
    bool ended = false;
    int idle = 0; // passes that neither fed nor decoded anything
    while (copied < length && !ended) {
        size_t done = 0;
        int r = mpg123_read(d->mh, out + copied, length - copied, &done);
        copied += DWORD(done);
        if (r == MPG123_NEED_MORE) {
            ended = !d->Feed();
            idle = 0;
        } else if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            idle = done ? 0 : idle + 1;
            ended = idle > 64;
        } else {
            ended = true;
        }
    }
    if (count)
        *count = copied;
    if (end)
        *end = ended;
    return true;
}

bool YMMp3File::Seek(DWORD sample)
{
    Decoder* d = m_pDecoder;
    if (!d || d->samplesPerFrame == 0)
        return true;
    DWORD index = sample / d->samplesPerFrame;
    mpg123_open_feed(d->mh);
    if (index >= d->frameCount) {
        d->file.Seek(0, 2);
        return true;
    }
    // Frames before the one asked for are decoded and their output dropped, so reading goes on
    // at that frame with the decoder's state as a decode from the start leaves it: three at
    // least, and back to where the main data of that frame and of the two before it begins,
    // since the filter banks carry samples of those into its output.
    // After a start inside a stream of CRC-protected frames, mpg123's output differs from a
    // decode from the start for many frames more than the bit reservoir spans: such a stream is
    // decoded from its first frame.
    DWORD start = index < 3 || d->Protected(index) ? 0 : index - 3;
    for (DWORD f = index < 2 ? 0 : index - 2; start > 0 && f <= index; f++) {
        DWORD from = d->DataStartFrame(f);
        start = from < start ? from : start;
    }
    DWORD prime = index - start;
    d->file.Seek(LONG(d->frameOffsets[start]), 0);
    DWORD drop = prime * d->samplesPerFrame * d->blockAlign;
    while (drop > 0) {
        DWORD got = 0;
        bool ended = false;
        ReadData(d->pcm, drop < kPcmBufferSize ? drop : kPcmBufferSize, &got, &ended);
        drop -= got < drop ? got : drop;
        if (ended || got == 0)
            break;
    }
    return true;
}

bool YMMp3File::Close()
{
    delete m_pDecoder;
    m_pDecoder = nullptr;
    return true;
}
