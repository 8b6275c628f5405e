/*
 * Turns the playing voices into one interleaved stream in the output format. Render takes the
 * mixer's lock and works in chunks: voices are resampled and added up as floats in 16-bit units, a
 * limiter holds the sum below its ceiling, and the result is rounded to 8 or 16 bits. Each chunk
 * is mixed together with a short look-ahead, which the limiter needs and which leaves the voices'
 * state alone. The output calls Render from its own thread, so opening and closing it goes by a
 * second lock, taken before the first.
 */
#include "platform/sound/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "platform/core/Debug.h"
#include "platform/core/Sync.h"
#include "platform/sound/SoundOutput.h"

namespace {
constexpr float kSpeedOfSound = 343.0f; // metres per second
// 2^32, one whole frame in the 32.32 fixed-point positions and steps.
constexpr double kFixedOne = 4294967296.0;
constexpr unsigned kSilenceSeconds = 5;
// The limiter on the final mix: its ceiling (-1 dBFS, in 16-bit units), how long the gain takes
// to fall from 1 to 0 ahead of a peak and to rise back from 0 to 1 after it.
constexpr float kLimitCeiling = 0.891f * 32768.0f;
constexpr double kLimitAttackSeconds = 0.002;
constexpr double kLimitReleaseSeconds = 0.15;

struct Vec {
    float x, y, z;
};
Vec V(const D3DVECTOR& v)
{
    return {v.x, v.y, v.z};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec a)
{
    return std::sqrt(Dot(a, a));
}
// Leaves the vector as it was and returns false when it is too short to have a direction. The
// negated comparison also catches a NaN length.
bool Normalize(Vec& a)
{
    float len = Length(a);
    if (!(len > 1e-12f))
        return false;
    a = a * (1.0f / len);
    return true;
}

// The listener's right axis in its (left-handed) frame: top x front.
Vec ListenerRight(const DS3DLISTENER& l)
{
    Vec front = V(l.vOrientFront);
    if (!Normalize(front))
        front = {0, 0, 1};
    Vec top = V(l.vOrientTop);
    // Takes out the part of top that lies along front, so that the cross product below has length
    // 1. With front {0, 0, 1}, a top of {0, 1, 0.5} becomes {0, 1, 0}.
    top = top - front * Dot(top, front);
    if (!Normalize(top)) {
        // Top was parallel to front or zero. The substitute is an axis that front is not close to,
        // so the second projection cannot vanish as well.
        top = std::fabs(front.y) < 0.9f ? Vec{0, 1, 0} : Vec{0, 0, 1};
        top = top - front * Dot(top, front);
        Normalize(top);
    }
    return Cross(top, front);
}

// The last parameter is a tag: the sample width picks the overload at compile time, with no test
// per sample.
inline float Sample(const BYTE* data, size_t index, std::integral_constant<int, 16>)
{
    int16_t s;
    // Copied bytewise because a BYTE pointer need not be aligned for a 16-bit read.
    memcpy(&s, data + index * 2, 2);
    return float(s);
}
inline float Sample(const BYTE* data, size_t index, std::integral_constant<int, 8>)
{
    // 8-bit PCM is unsigned with silence at 128. Scaling by 256 brings it to the 16-bit range: 0
    // gives -32768 and 255 gives 32512.
    return float((int(data[index]) - 128) * 256);
}

// Mixes up to n output frames of a voice into acc, advancing pos while it is inside the
// buffer; the last frame interpolates toward the first when the buffer loops.
template <int Bits, int SrcCh, int OutCh> UINT MixRun(const BYTE* data, DWORD frames, bool loop,
                                                      uint64_t& pos, uint64_t step, float* acc,
                                                      UINT n, float gl, float gr)
{
    const std::integral_constant<int, Bits> bits;
    // Start of the last frame, the first position without a following frame to interpolate toward.
    // It relies on frames being at least 1, or the subtraction would wrap.
    const uint64_t last = uint64_t(frames - 1) << 32;
    const uint64_t end = uint64_t(frames) << 32;
    const float toFrac = float(1.0 / kFixedOne);
    const float gm = (gl + gr) * 0.5f;
    UINT i = 0;
    uint64_t p = pos;
    auto emit = [&](size_t f0, size_t f1, float t) {
        float* out = acc + size_t(i) * OutCh;
        if constexpr (SrcCh == 1) {
            float s0 = Sample(data, f0, bits);
            float v = s0 + (Sample(data, f1, bits) - s0) * t;
            if constexpr (OutCh == 2) {
                out[0] += v * gl;
                out[1] += v * gr;
            } else {
                out[0] += v * gm;
            }
        } else {
            float l0 = Sample(data, f0 * 2, bits), r0 = Sample(data, f0 * 2 + 1, bits);
            float l = l0 + (Sample(data, f1 * 2, bits) - l0) * t;
            float r = r0 + (Sample(data, f1 * 2 + 1, bits) - r0) * t;
            if constexpr (OutCh == 2) {
                out[0] += l * gl;
                out[1] += r * gr;
            } else {
                out[0] += (l * gl + r * gr) * 0.5f;
            }
        }
    };
    // Frames with a successor inside the buffer, which is nearly all of them in a long one; the
    // wrap at the end is left to the second loop.
    while (i < n && p < last) {
        size_t f = size_t(p >> 32);
        // The high half of p is the frame and the low half the fraction: at 2.25 the output is
        // three quarters of frame 2 and one quarter of frame 3.
        emit(f, f + 1, float(uint32_t(p)) * toFrac);
        p += step;
        i++;
    }
    while (i < n && p < end) {
        size_t f = frames - 1;
        // Without looping the last frame is blended with itself, which holds its value until the
        // end.
        emit(f, loop ? 0 : f, float(uint32_t(p)) * toFrac);
        p += step;
        i++;
    }
    // May lie past the end by part of a step or more. MixVoice needs that excess to wrap a loop
    // exactly.
    pos = p;
    return i;
}

typedef UINT (*MixRunFn)(const BYTE*, DWORD, bool, uint64_t&, uint64_t, float*, UINT, float, float);

// The indexes treat every width but 16 as 8 bits and every channel count but 2 as mono, so formats
// must have passed CheckSoundFormat first.
MixRunFn PickRun(int bits, int srcCh, int outCh)
{
    static const MixRunFn table[2][2][2] = {
        {{MixRun<8, 1, 1>, MixRun<8, 1, 2>}, {MixRun<8, 2, 1>, MixRun<8, 2, 2>}},
        {{MixRun<16, 1, 1>, MixRun<16, 1, 2>}, {MixRun<16, 2, 1>, MixRun<16, 2, 2>}},
    };
    return table[bits == 16][srcCh == 2][outCh == 2];
}
} // namespace

float SoundGainFromVolume(LONG hundredthsDb)
{
    if (hundredthsDb <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    // 20 dB are a factor of ten and the unit is a hundredth of a decibel, hence 2000: -600 gives
    // 10^-0.3, about 0.501.
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

DS3DBUFFER DefaultSound3DBuffer()
{
    DS3DBUFFER b = {};
    b.dwSize = sizeof(DS3DBUFFER);
    b.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.vConeOrientation = {0, 0, 1};
    b.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    b.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    b.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    b.dwMode = DS3DMODE_NORMAL;
    return b;
}

DS3DLISTENER DefaultSound3DListener()
{
    DS3DLISTENER l = {};
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront = {0, 0, 1};
    l.vOrientTop = {0, 1, 0};
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return l;
}

// The 3D model: attenuation (minimum distance / distance) ^ rolloff between the minimum and
// the maximum distance and constant beyond; the cone's outside volume blended in decibels
// between the half inside and half outside angles; the far channel scaled by 1 - |sin| of the
// source's azimuth; the Doppler ratio (c + listener speed) / (c + source speed) along the line
// between them. Head-relative positions are in the listener's frame; disabled is plain 2D.
Sound3DMix ComputeSound3D(const DS3DBUFFER& b, const DS3DLISTENER& l)
{
    Sound3DMix mix = {1.0f, 1.0f, 1.0f};
    if (b.dwMode == DS3DMODE_DISABLE)
        return mix;
    const bool headRelative = b.dwMode == DS3DMODE_HEADRELATIVE;
    // r points from the listener to the source. A head-relative position already is that vector,
    // with the listener's right fixed at +x.
    Vec r = headRelative ? V(b.vPosition) : V(b.vPosition) - V(l.vPosition);
    Vec right = headRelative ? Vec{1, 0, 0} : ListenerRight(l);
    float d = Length(r);

    float gain = 1.0f;
    // Capping the distance is what keeps the gain constant beyond the maximum. With minimum 5,
    // maximum 20 and a source 30 away, the gain is 5 / 20 = 0.25 at rolloff 1.
    float dist = std::min(d, b.flMaxDistance);
    if (dist > b.flMinDistance && l.flRolloffFactor > 0.0f)
        gain = float(std::pow(double(b.flMinDistance) / dist, double(l.flRolloffFactor)));

    Vec cone = V(b.vConeOrientation);
    // A source at the listener's own position has no direction to compare, and a zero orientation
    // has no axis; both leave the cone out, as does an inside angle of 360.
    if (b.dwInsideConeAngle < 360 && d > 0.0f && Normalize(cone)) {
        // Cosine between the cone's axis and the direction from the source back to the listener.
        // Rounding can push it just past 1, where acos gives NaN, so it is clamped below.
        float c = -Dot(cone, r) / d;
        float angle = float(std::acos(std::clamp(c, -1.0f, 1.0f)) * (180.0 / std::numbers::pi));
        float inside = b.dwInsideConeAngle * 0.5f, outside = b.dwOutsideConeAngle * 0.5f;
        float db = 0.0f;
        // Testing the outside angle first means that equal angles never reach the division. For a
        // cone of 90 and 180 degrees, an angle of 67.5 is halfway between 45 and 90 and gets half
        // of the outside volume.
        if (angle >= outside)
            db = float(b.lConeOutsideVolume);
        else if (angle > inside)
            db = float(b.lConeOutsideVolume) * (angle - inside) / (outside - inside);
        gain *= SoundGainFromVolume(LONG(std::lround(db)));
    }

    // Sine of the azimuth: 1 fully right, -1 fully left, 0 ahead, behind, above or at the listener
    // itself.
    float s = d > 0.0f ? std::clamp(Dot(r, right) / d, -1.0f, 1.0f) : 0.0f;
    // A source at {1, 0, 1} with minimum distance 1 has gain 0.707 and s 0.707, so left is 0.707 *
    // 0.293 = 0.207 and right stays 0.707.
    mix.left = gain * (s > 0.0f ? 1.0f - s : 1.0f);
    mix.right = gain * (s < 0.0f ? 1.0f + s : 1.0f);

    if (d > 0.0f && l.flDopplerFactor > 0.0f) {
        Vec u = r * (1.0f / d);
        float scale = l.flDistanceFactor * l.flDopplerFactor;
        // Limiting both speeds to half the speed of sound keeps the divisor positive and the pitch
        // between 1/3 and 3.
        float limit = kSpeedOfSound * 0.5f;
        // u points away from the listener, so a positive source speed is a retreat and lowers the
        // pitch, while a positive listener speed is an approach and raises it.
        float source = std::clamp(Dot(V(b.vVelocity), u) * scale, -limit, limit);
        float listener =
            headRelative ? 0.0f : std::clamp(Dot(V(l.vVelocity), u) * scale, -limit, limit);
        mix.pitch = (kSpeedOfSound + listener) / (kSpeedOfSound + source);
    }
    return mix;
}

// The layout is checked before the rate: a wrong tag, channel count, width or block size is
// DSERR_BADFORMAT, a rate out of range DSERR_INVALIDPARAM.
HRESULT CheckSoundFormat(const WAVEFORMATEX* f)
{
    if (!f)
        return DSERR_INVALIDPARAM;
    if (f->wFormatTag != WAVE_FORMAT_PCM || (f->nChannels != 1 && f->nChannels != 2) ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
        return DSERR_BADFORMAT;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

SoundMixer::SoundMixer(SoundOutputMode mode) : m_mode(mode)
{
    m_format = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
    m_liveListener = m_pendingListener = DefaultSound3DListener();
    // Must follow m_format, from which the sizes are worked out.
    SizeMixBuffers();
}

SoundMixer::~SoundMixer()
{
    Shutdown();
}

void SoundMixer::AddVoice(SoundVoice* voice)
{
    // The list holds bare pointers and owns nothing: a voice has to stay alive until RemoveVoice
    // has taken it out under the lock.
    m_voices.push_back(voice);
}

void SoundMixer::RemoveVoice(SoundVoice* voice)
{
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

void SoundMixer::StopVoice(SoundVoice& voice)
{
    // Leaving early for a voice that is not playing keeps the stop events from being signalled
    // twice for one run.
    if (!voice.playing)
        return;
    voice.playing = false;
    voice.looping = false;
    for (HANDLE h : voice.stopEvents)
        SetEvent(h);
}

// The caller's lock covers the whole loop, so the mix sees the listener and all buffers change
// between two renders and not one by one.
void SoundMixer::CommitDeferred()
{
    if (m_pendingListenerChanged)
        m_liveListener = m_pendingListener;
    m_pendingListenerChanged = false;
    for (SoundVoice* v : m_voices)
        if (v->pending3DChanged) {
            v->live3D = v->pending3D;
            v->pending3DChanged = false;
        }
}

DWORD SoundMixer::LeadFrames(DWORD rate) const
{
    if (m_outputPeriod == 0)
        return 0;
    // The period converted to the buffer's rate. The division rounds down, and the 2 extra frames
    // cover more than what it drops: 512 output frames at 22050 Hz are 1024 + 2 frames of a 44100
    // Hz buffer.
    return DWORD(uint64_t(m_outputPeriod) * rate / m_format.nSamplesPerSec) + 2;
}

// Signals the offsets from `from` up to but not including `to`, in bytes; an offset at `to`
// belongs to the range that starts there. The binary search needs the list sorted by offset.
void SoundMixer::Signal(SoundVoice& voice, DWORD from, DWORD to)
{
    auto it = std::lower_bound(voice.notify.begin(), voice.notify.end(), from,
                               [](const DSBPOSITIONNOTIFY& n, DWORD v) { return n.dwOffset < v; });
    for (; it != voice.notify.end() && it->dwOffset < to; ++it)
        SetEvent(it->hEventNotify);
}

void SoundMixer::MixVoice(SoundVoice& v, UINT frames, float* acc, bool ahead)
{
    float gl = 1.0f, gr = 1.0f, pitch = 1.0f;
    if (v.flags & DSBCAPS_CTRL3D) {
        Sound3DMix m = ComputeSound3D(v.live3D, m_liveListener);
        gl = m.left;
        gr = m.right;
        pitch = m.pitch;
    }
    // Pan turns down the side it moves away from and never raises the other: volume -600 with pan
    // 1000 gives -1600 on the left and -600 on the right.
    gl *= SoundGainFromVolume(v.volume + std::min<LONG>(0, -v.pan));
    gr *= SoundGainFromVolume(v.volume + std::min<LONG>(0, v.pan));
    double ratio = double(v.frequency) * pitch / m_format.nSamplesPerSec;
    // Source frames per output frame: 44100 Hz into a 22050 Hz mix steps by 2.0. At least the
    // smallest fraction is kept, so that the position moves at all.
    uint64_t step = std::max<uint64_t>(1, uint64_t(std::llround(ratio * kFixedOne)));

    const MixRunFn run = PickRun(v.format.wBitsPerSample, v.format.nChannels, m_format.nChannels);
    const uint64_t end = uint64_t(v.frames) << 32;
    const DWORD align = v.format.nBlockAlign;
    // Position and playing state are worked on as copies. The look-ahead pass drops them at the
    // end; the real pass stores them.
    uint64_t pos = v.pos;
    bool playing = v.playing;
    UINT done = 0;
    while (done < frames && playing) {
        DWORD from = DWORD(pos >> 32) * align;
        done += run(v.data, v.frames, v.looping, pos, step,
                    acc + size_t(done) * m_format.nChannels, frames - done, gl, gr);
        // run stops either with the request filled or at the end of the buffer, so a position
        // still inside means that the loop is finished.
        if (pos < end) {
            if (!ahead)
                Signal(v, from, DWORD(pos >> 32) * align);
            continue;
        }
        if (!ahead)
            Signal(v, from, v.bytes);
        if (v.looping) {
            // Carrying the excess over keeps the loop's pitch even across the seam. A step longer
            // than the buffer can pass it more than once: with one frame and a step of 2.5, the
            // position goes 2.5, 1.5, 0.5.
            pos -= end;
            while (pos >= end) {
                if (!ahead)
                    Signal(v, 0, v.bytes);
                pos -= end;
            }
        } else {
            // A finished one-shot rewinds. The rest of acc keeps what other voices put there,
            // which for this voice is silence.
            pos = 0;
            playing = false;
        }
    }
    if (ahead)
        return;
    v.pos = pos;
    if (!playing)
        StopVoice(v);
}

UINT SoundMixer::AheadFrames() const
{
    // Rounded up so that the whole attack fits: 44.1 frames at 22050 Hz become 45.
    return UINT(std::ceil(kLimitAttackSeconds * m_format.nSamplesPerSec));
}

// Has to run on each change of m_format, because MixChunk and Limit index these buffers by its
// rate and channel count without checking.
void SoundMixer::SizeMixBuffers()
{
    m_accum.resize(size_t(kChunkFrames + AheadFrames()) * m_format.nChannels);
    m_limitGain.resize(kChunkFrames + AheadFrames());
}

void SoundMixer::MixChunk(UINT frames, UINT ahead)
{
    const UINT channels = m_format.nChannels;
    std::fill(m_accum.begin(), m_accum.begin() + size_t(frames + ahead) * channels, 0.0f);
    for (SoundVoice* v : m_voices)
        if (v->playing)
            MixVoice(*v, frames, m_accum.data(), false);
    // The look-ahead goes in a second pass after every voice has moved on, so it continues from
    // the new positions, and voices that ended in the chunk are left out.
    float* next = m_accum.data() + size_t(frames) * channels;
    for (SoundVoice* v : m_voices)
        if (v->playing)
            MixVoice(*v, ahead, next, true);
}

// A long stretch of exact silence while the device plays is logged with what was playing, and
// so is its end: a quiet game then tells whether its buffers stopped or played silence. The
// lines wait in m_log until Render has let go of the lock.
void SoundMixer::WatchSilence(bool silent, UINT frames)
{
    if (!silent) {
        if (m_silenceLogged)
            QueueLog("DirectSound: sound again after %.1f s of silence",
                     double(m_silentFrames) / m_format.nSamplesPerSec);
        m_silentFrames = 0;
        m_silenceLogged = false;
        return;
    }
    // Goes on counting after the line has been logged, so that the line at the end of the silence
    // can give its full length.
    m_silentFrames += frames;
    if (m_silenceLogged || m_silentFrames < uint64_t(kSilenceSeconds) * m_format.nSamplesPerSec)
        return;
    size_t playing = 0;
    for (const SoundVoice* v : m_voices)
        playing += v->playing;
    QueueLog("DirectSound: the mix has been silent for %u s, %zu of %zu buffers playing",
             kSilenceSeconds, playing, m_voices.size());
    m_silenceLogged = true;
}

void SoundMixer::QueueLog(const char* format, ...)
{
    // Further lines are dropped once the queue is full, and long ones are cut to the size of a
    // slot. Render empties the queue.
    if (m_logCount >= kLogLines)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(m_log[m_logCount++], sizeof(m_log[0]), format, args);
    va_end(args);
}

void SoundMixer::Render(UINT frames, void* out)
{
    // The lines are copied out so that a slow debug output cannot hold up threads that wait for
    // the lock.
    char log[kLogLines][sizeof(m_log[0])];
    int lines;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        MixInto(frames, out);
        lines = m_logCount;
        memcpy(log, m_log, sizeof(log[0]) * (size_t)lines);
        m_logCount = 0;
    }
    for (int i = 0; i < lines; i++)
        OutputDebugString(log[i]);
}

// Holds the chunk in m_accum at or below the ceiling. Its look-ahead is the chunk and the frames
// after it, as the voices would play them if nothing changes: the gain each frame needs is found
// backwards, falling at most one attack step a frame ahead of a peak; forwards it rises by at
// most one release step a frame. Only a peak that could not be foreseen (a sound started or
// turned up since the last chunk, at this chunk's first frames) makes it fall at once. A mix
// below the ceiling keeps a gain of exactly 1 and passes unchanged.
void SoundMixer::Limit(UINT frames, UINT ahead)
{
    const UINT channels = m_format.nChannels;
    const float rate = float(m_format.nSamplesPerSec);
    const float attack = 1.0f / std::max(1.0f, float(kLimitAttackSeconds) * rate);
    const float release = 1.0f / std::max(1.0f, float(kLimitReleaseSeconds) * rate);
    float* x = m_accum.data();
    float* gain = m_limitGain.data();
    bool limited = false;
    float next = 1.0f;
    // Runs from the last look-ahead frame down to 0; testing before the decrement avoids wrapping
    // the unsigned index.
    for (UINT f = frames + ahead; f-- > 0;) {
        float peak = 0.0f;
        // One gain for all channels of a frame, taken from the loudest, keeps the balance between
        // left and right.
        for (UINT c = 0; c < channels; c++)
            peak = std::max(peak, std::fabs(x[size_t(f) * channels + c]));
        float need = peak > kLimitCeiling ? kLimitCeiling / peak : 1.0f;
        // A peak of twice the ceiling needs 0.5. At 22050 Hz each frame before it may be 1/44.1
        // higher, so the gain starts to fall about 22 frames ahead.
        next = std::min(need, next + attack);
        gain[f] = next;
        limited |= f < frames && next < 1.0f;
    }
    // Both tests are needed: a quiet chunk still has to be scaled while the gain is recovering
    // from an earlier peak.
    if (!limited && m_gain == 1.0f)
        return;
    float g = m_gain;
    for (UINT f = 0; f < frames; f++) {
        g = std::min(gain[f], std::min(1.0f, g + release));
        for (UINT c = 0; c < channels; c++) {
            float& v = x[size_t(f) * channels + c];
            v = std::clamp(v * g, -kLimitCeiling, kLimitCeiling);
        }
    }
    // Carried into the next chunk, where the release goes on from here.
    m_gain = g;
}

void SoundMixer::MixInto(UINT frames, void* out)
{
    BYTE* dst = static_cast<BYTE*>(out);
    while (frames > 0) {
        UINT n = std::min(frames, kChunkFrames);
        UINT ahead = AheadFrames();
        MixChunk(n, ahead);
        size_t count = size_t(n) * m_format.nChannels;
        if (m_primaryPlaying) {
            bool silent = true;
            // Measured before the limiter and on the chunk alone, and the search ends at the first
            // sample that is not zero.
            for (size_t i = 0; silent && i < count; i++)
                silent = m_accum[i] == 0.0f;
            WatchSilence(silent, n);
        } else {
            m_silentFrames = 0;
            m_silenceLogged = false;
        }
        Limit(n, ahead);
        if (m_format.wBitsPerSample == 16) {
            for (size_t i = 0; i < count; i++) {
                // Clamped before rounding, as a value outside the 16-bit range would not survive
                // the cast.
                int16_t s = int16_t(std::lrint(std::clamp(m_accum[i], -32768.0f, 32767.0f)));
                memcpy(dst + i * 2, &s, 2);
            }
        } else {
            // 16-bit units divided by 256, then moved up so that silence lands on 128.
            for (size_t i = 0; i < count; i++)
                dst[i] = BYTE(
                    std::lrint(std::clamp(m_accum[i] * (1.0f / 256.0f), -128.0f, 127.0f)) + 128);
        }
        dst += size_t(n) * m_format.nBlockAlign;
        frames -= n;
        m_framesRendered += n;
    }
}

void SoundMixer::StartOutput()
{
    if (m_mode == SOUND_OUTPUT_PULL)
        return;
    // Held until m_output is set, so two first Plays at once cannot open two outputs.
    std::lock_guard<std::mutex> outputLock(m_outputLock);
    if (m_shutdown || m_output)
        return;
    WAVEFORMATEX format;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied so that m_lock is free while the output opens; its thread may call Render before
        // this function returns.
        format = m_format;
    }
    std::unique_ptr<SoundOutput> output;
    if (m_mode == SOUND_OUTPUT_DEVICE)
        output = OpenSdlSoundOutput(this, format);
    if (!output)
        output = OpenNullSoundOutput(this, format);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outputPeriod = output->Period();
    }
    m_output = std::move(output);
}

void SoundMixer::SetFormat(const WAVEFORMATEX& format)
{
    bool reopen;
    {
        std::lock_guard<std::mutex> outputLock(m_outputLock);
        reopen = m_output != nullptr;
        // Closed before m_lock is taken: closing waits for the output's thread, which may itself
        // be waiting for m_lock inside Render.
        m_output.reset();
        std::lock_guard<std::mutex> lock(m_lock);
        m_format = format;
        // The dependent fields are worked out anew instead of being taken from the caller.
        m_format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
        m_format.nAvgBytesPerSec = format.nSamplesPerSec * m_format.nBlockAlign;
        m_format.cbSize = 0;
        m_outputPeriod = 0;
        SizeMixBuffers();
    }
    // Outside the block above, because StartOutput takes both locks itself and they are not
    // recursive.
    if (reopen)
        StartOutput();
}

void SoundMixer::Shutdown()
{
    std::lock_guard<std::mutex> outputLock(m_outputLock);
    // Keeps a later StartOutput from opening an output again. A second Shutdown, as from the
    // destructor, finds nothing left to close.
    m_shutdown = true;
    m_output.reset();
    std::lock_guard<std::mutex> lock(m_lock);
    m_outputPeriod = 0;
}

const char* SoundMixer::OutputName()
{
    if (m_mode == SOUND_OUTPUT_PULL)
        return "pull";
    std::lock_guard<std::mutex> outputLock(m_outputLock);
    return m_output ? m_output->Name() : "";
}
