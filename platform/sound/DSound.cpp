/*
 * Implements the DirectSound interfaces in software on top of SoundMixer. DirectSoundCreate8 makes
 * a mixer and a device for it; the device then creates secondary buffers, which each register a
 * voice with the mixer, and primary buffers, which control the mix format and the 3D listener.
 * Devices and buffers share the mixer through shared_ptr, so a buffer can outlive its device. The
 * mixer's mutex guards voice and listener state, while g_layerLock guards the output mode and the
 * mixer list used by the SoundLayer functions. A cooperative level must be set before a buffer can
 * be created.
 */
#include "platform/sound/DSound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/sound/SoundMixer.h"

namespace {
// Guards g_outputMode and g_mixers. Code that goes on to use a mixer found in the list first takes
// a shared_ptr to it, then lets this lock go.
std::mutex g_layerLock;
SoundOutputMode g_outputMode = SOUND_OUTPUT_DEVICE;
// Weak references, so the list never keeps a mixer alive. Expired entries are pruned whenever a
// device is created or destroyed, and readers must still cope with them.
std::vector<std::weak_ptr<SoundMixer>> g_mixers; // live device objects, oldest first

bool Finite(float v)
{
    return std::isfinite(v);
}
bool FiniteVector(D3DVALUE x, D3DVALUE y, D3DVALUE z)
{
    return Finite(x) && Finite(y) && Finite(z);
}
// The argument has to equal one of the two values exactly; other bits are refused rather than
// masked off.
bool CheckApply(DWORD apply)
{
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED;
}
// Tests the whole record before any of it is stored, so a bad field leaves the buffer's settings
// as they were. The inside cone angle may equal the outside one but not exceed it, and each
// distance is checked on its own, not against the other.
bool Check3DBuffer(const DS3DBUFFER& p)
{
    return FiniteVector(p.vPosition.x, p.vPosition.y, p.vPosition.z) &&
        FiniteVector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z) &&
        FiniteVector(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z) &&
        p.dwInsideConeAngle <= DS3D_MAXCONEANGLE && p.dwOutsideConeAngle <= DS3D_MAXCONEANGLE &&
        p.dwInsideConeAngle <= p.dwOutsideConeAngle && p.lConeOutsideVolume >= DSBVOLUME_MIN &&
        p.lConeOutsideVolume <= DSBVOLUME_MAX && Finite(p.flMinDistance) &&
        p.flMinDistance > 0.0f && Finite(p.flMaxDistance) && p.flMaxDistance > 0.0f &&
        p.dwMode <= DS3DMODE_DISABLE;
}
// Both vectors must have a direction. The squared length is enough to tell zero from non-zero, so
// no root is taken.
bool CheckOrientation(D3DVECTOR f, D3DVECTOR t)
{
    if (!FiniteVector(f.x, f.y, f.z) || !FiniteVector(t.x, t.y, t.z))
        return false;
    return f.x * f.x + f.y * f.y + f.z * f.z > 0.0f && t.x * t.x + t.y * t.y + t.z * t.z > 0.0f;
}
// Rolloff and Doppler factors need no separate finite test: they are bounded on both sides, and
// NaN fails the comparisons. The distance factor has only a lower bound, so infinity has to be
// ruled out explicitly.
bool Check3DListener(const DS3DLISTENER& p)
{
    return FiniteVector(p.vPosition.x, p.vPosition.y, p.vPosition.z) &&
        FiniteVector(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z) &&
        CheckOrientation(p.vOrientFront, p.vOrientTop) && Finite(p.flDistanceFactor) &&
        p.flDistanceFactor >= DS3D_MINDISTANCEFACTOR &&
        p.flRolloffFactor >= DS3D_MINROLLOFFFACTOR && p.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR &&
        p.flDopplerFactor >= DS3D_MINDOPPLERFACTOR && p.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

// The count starts at one, so the creator already owns a reference and must not call AddRef for
// it. It is atomic because references may be taken and dropped on different threads; the value
// returned by the decrement itself decides who deletes the object.
class RefCounted {
protected:
    ULONG Add() { return ++m_refs; }
    ULONG Drop() { return --m_refs; }

private:
    std::atomic<ULONG> m_refs{1};
};

// One playable sound: its sample memory plus the voice through which the mixer reads it. The three
// interfaces are bases of one object and share one reference count, so releasing any of them
// counts towards deleting the whole.
class SecondaryBuffer final : public IDirectSoundBuffer8,
                              public IDirectSound3DBuffer,
                              public IDirectSoundNotify,
                              RefCounted {
public:
    // Takes ownership of data, which must hold desc.dwBufferBytes bytes. The format is expected to
    // have passed CheckSoundFormat, since nBlockAlign is used as a divisor here.
    SecondaryBuffer(std::shared_ptr<SoundMixer> mixer, const DSBUFFERDESC& desc, BYTE* data)
        : m_mixer(std::move(mixer)), m_data(data)
    {
        m_voice.format = *desc.lpwfxFormat;
        // Recomputed instead of trusting the caller's figure: 22050 frames a second of 4 bytes
        // each give 88200.
        m_voice.format.nAvgBytesPerSec = m_voice.format.nSamplesPerSec * m_voice.format.nBlockAlign;
        // Only the plain WAVEFORMATEX is stored, so no extra bytes follow it.
        m_voice.format.cbSize = 0;
        m_voice.flags = desc.dwFlags;
        m_voice.bytes = desc.dwBufferBytes;
        // Counts whole frames only; a trailing partial frame is never addressed. 1002 bytes with
        // 4-byte frames give 250 frames.
        m_voice.frames = desc.dwBufferBytes / m_voice.format.nBlockAlign;
        m_voice.data = data;
        m_voice.frequency = m_voice.format.nSamplesPerSec;
        // Both copies start equal, so a new buffer has no 3D change waiting.
        m_voice.live3D = m_voice.pending3D = DefaultSound3DBuffer();
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // Registration comes last, because from here on the mixer can reach the voice and must
        // find it complete.
        m_mixer->AddVoice(&m_voice);
    }
    ~SecondaryBuffer()
    {
        {
            // The voice has to leave the mixer before its samples are freed. The inner block also
            // ends the lock before m_mixer is released, since the mutex is reached through that
            // mixer.
            std::lock_guard<std::mutex> lock(m_mixer->Lock());
            m_mixer->RemoveVoice(&m_voice);
        }
        delete[] m_data;
    }

    // The 3D and notify interfaces are offered only if the buffer was created with the matching
    // flag. The casts matter: each base sits at its own address inside the object, and a void
    // pointer must hold the address of exactly the interface asked for.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return DSERR_INVALIDPARAM;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer ||
            riid == IID_IDirectSoundBuffer8)
            *object = static_cast<IDirectSoundBuffer8*>(this);
        else if (riid == IID_IDirectSound3DBuffer && (m_voice.flags & DSBCAPS_CTRL3D))
            *object = static_cast<IDirectSound3DBuffer*>(this);
        else if (riid == IID_IDirectSoundNotify && (m_voice.flags & DSBCAPS_CTRLPOSITIONNOTIFY))
            *object = static_cast<IDirectSoundNotify*>(this);
        else
            return E_NOINTERFACE;
        // The caller receives a reference of its own and has to release it.
        Add();
        return S_OK;
    }
    ULONG AddRef() override { return Add(); }
    ULONG Release() override
    {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        ULONG n = Drop();
        if (n == 0)
            delete this;
        return n;
    }

    // IDirectSoundBuffer
    HRESULT GetCaps(LPDSBCAPS caps) override
    {
        // The caller fills in dwSize beforehand; a wrong size is refused before anything is
        // written.
        if (!caps || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        // Whatever location was requested, the answer is software: a LOCDEFER buffer reports
        // LOCSOFTWARE alone.
        caps->dwFlags =
            (m_voice.flags & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER)) | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = m_voice.bytes;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // The position is a fixed-point number whose upper 32 bits are the frame index, so the
        // reported byte offset always falls on a frame boundary. Frame 10 with 4-byte frames is
        // byte 40.
        DWORD frame = DWORD(m_voice.pos >> 32);
        DWORD align = m_voice.format.nBlockAlign;
        if (playCursor)
            *playCursor = frame * align;
        if (writeCursor) {
            // While playing, the write cursor runs ahead of the play cursor; when stopped the two
            // coincide. The sum is made in 64 bits so it cannot overflow before the wrap: frame
            // 900 plus a lead of 200 in a 1000-frame buffer gives frame 100.
            DWORD lead = m_voice.playing ? m_mixer->LeadFrames(m_voice.frequency) : 0;
            *writeCursor = DWORD((uint64_t(frame) + lead) % m_voice.frames) * align;
        }
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override
    {
        // A null format is a query for the size needed, so only then is sizeWritten compulsory.
        if (!format) {
            if (!sizeWritten)
                return DSERR_INVALIDPARAM;
            *sizeWritten = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        // A smaller destination gets a truncated copy, and sizeWritten tells how much arrived.
        DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
        memcpy(format, &m_voice.format, n);
        if (sizeWritten)
            *sizeWritten = n;
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override
    {
        // The pointer is tested before the capability, so null gives DSERR_INVALIDPARAM even on a
        // buffer without volume control. GetPan and GetFrequency keep the same order.
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!(m_voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *volume = m_voice.volume;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(m_voice.flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *pan = m_voice.pan;
        return DS_OK;
    }
    // Reports the rate in effect. After SetFrequency with DSBFREQUENCY_ORIGINAL that is the
    // format's own rate, because the setter stores the resolved number.
    HRESULT GetFrequency(LPDWORD frequency) override
    {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        if (!(m_voice.flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *frequency = m_voice.frequency;
        return DS_OK;
    }
    HRESULT GetStatus(LPDWORD status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        // Both flags are read under one lock, and looping is reported only together with playing.
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *status = (m_voice.playing ? DSBSTATUS_PLAYING : 0) |
            (m_voice.playing && m_voice.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }
    // Gives out pointers straight into the sample memory, so there is nothing for Unlock to copy
    // back. A range that runs past the end wraps and is returned as two pieces; the outputs are
    // cleared first so that a refusal leaves null pointers and zero lengths.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                 LPDWORD bytes2, DWORD flags) override
    {
        if (!audio1 || !bytes1)
            return DSERR_INVALIDPARAM;
        *audio1 = nullptr;
        *bytes1 = 0;
        if (audio2)
            *audio2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            DWORD play = 0;
            // Replaces the caller's offset with the write cursor. GetCurrentPosition takes the
            // mixer's mutex itself, and a std::mutex is not recursive, so this call must stay
            // outside any lock on it.
            GetCurrentPosition(&play, &offset);
        }
        if (flags & DSBLOCK_ENTIREBUFFER) {
            // The byte count is overridden, but a start taken from the write cursor is kept if
            // both flags are given.
            offset = (flags & DSBLOCK_FROMWRITECURSOR) ? offset : 0;
            bytes = m_voice.bytes;
        }
        // These limits keep the subtraction below from going under zero and stop the wrapped piece
        // from overlapping the first.
        if (offset >= m_voice.bytes || bytes == 0 || bytes > m_voice.bytes)
            return DSERR_INVALIDPARAM;
        // In a 1000-byte buffer, 300 bytes from offset 800 become 200 at the offset and 100 at the
        // start.
        DWORD first = std::min(bytes, m_voice.bytes - offset);
        *audio1 = m_data + offset;
        *bytes1 = first;
        // A caller that passes no second pair simply gets the shorter first piece, and can see
        // that from bytes1.
        if (first < bytes && audio2 && bytes2) {
            *audio2 = m_data;
            *bytes2 = bytes - first;
        }
        return DS_OK;
    }
    // Starts from the current position without rewinding. Calling it on a playing buffer leaves
    // the position alone and only updates the looping choice.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override
    {
        // A priority is accepted only on buffers created with DSBCAPS_LOCDEFER.
        if (reserved != 0 || (priority != 0 && !(m_voice.flags & DSBCAPS_LOCDEFER)))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> lock(m_mixer->Lock());
            m_voice.playing = true;
            m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
        }
        // Called after the lock's block has ended, so StartOutput is free to take the mutex
        // itself.
        m_mixer->StartOutput();
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD newPosition) override
    {
        if (newPosition >= m_voice.bytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // Rounds down to a whole frame. The clamp covers a trailing partial frame: byte 1001 of
        // 1002 with 4-byte frames gives 250, but the last frame is 249.
        DWORD frame = std::min(newPosition / m_voice.format.nBlockAlign, m_voice.frames - 1);
        // Shifting the frame into the upper half also clears the fraction left by earlier
        // playback.
        m_voice.pos = uint64_t(frame) << 32;
        return DS_OK;
    }
    // A secondary buffer keeps the format it was created with; frame count and offsets depend on
    // it.
    HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG volume) override
    {
        // The capability is tested before the value, so a buffer without the flag gives
        // DSERR_CONTROLUNAVAIL even for an out-of-range volume. SetPan does the same.
        if (!(m_voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_voice.volume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override
    {
        if (!(m_voice.flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_voice.pan = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override
    {
        if (!(m_voice.flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // Resolved before the range check, which therefore applies to the real rate and not to the
        // marker value.
        if (frequency == DSBFREQUENCY_ORIGINAL)
            frequency = m_voice.format.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_voice.frequency = frequency;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // StopVoice runs with the mutex already held, so it must not lock it again.
        m_mixer->StopVoice(m_voice);
        return DS_OK;
    }
    // Only validates, since the caller wrote directly into the buffer. The first piece is
    // compulsory; a missing second piece must come with a length of zero.
    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override
    {
        if (!Inside(audio1, bytes1) || (audio2 && !Inside(audio2, bytes2)) ||
            (!audio2 && bytes2 != 0))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    // IDirectSound3DBuffer
    HRESULT GetAllParameters(LPDS3DBUFFER params) override
    {
        if (!params || params->dwSize != sizeof(DS3DBUFFER))
            return DSERR_INVALIDPARAM;
        // The getters read the pending copy, so a deferred value is visible to the caller before
        // it is committed.
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *params = m_voice.pending3D;
        return DS_OK;
    }
    HRESULT GetConeAngles(LPDWORD insideAngle, LPDWORD outsideAngle) override
    {
        // Either output may be left out, but not both.
        if (!insideAngle && !outsideAngle)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        if (insideAngle)
            *insideAngle = m_voice.pending3D.dwInsideConeAngle;
        if (outsideAngle)
            *outsideAngle = m_voice.pending3D.dwOutsideConeAngle;
        return DS_OK;
    }
    HRESULT GetConeOrientation(D3DVECTOR* orientation) override
    {
        return Get3D(orientation, [](const DS3DBUFFER& p) { return p.vConeOrientation; });
    }
    HRESULT GetConeOutsideVolume(LONG* volume) override
    {
        return Get3D(volume, [](const DS3DBUFFER& p) { return p.lConeOutsideVolume; });
    }
    HRESULT GetMaxDistance(D3DVALUE* distance) override
    {
        return Get3D(distance, [](const DS3DBUFFER& p) { return p.flMaxDistance; });
    }
    HRESULT GetMinDistance(D3DVALUE* distance) override
    {
        return Get3D(distance, [](const DS3DBUFFER& p) { return p.flMinDistance; });
    }
    HRESULT GetMode(LPDWORD mode) override
    {
        return Get3D(mode, [](const DS3DBUFFER& p) { return p.dwMode; });
    }
    HRESULT GetPosition(D3DVECTOR* position) override
    {
        return Get3D(position, [](const DS3DBUFFER& p) { return p.vPosition; });
    }
    HRESULT GetVelocity(D3DVECTOR* velocity) override
    {
        return Get3D(velocity, [](const DS3DBUFFER& p) { return p.vVelocity; });
    }
    HRESULT SetAllParameters(LPCDS3DBUFFER params, DWORD apply) override
    {
        if (!params || params->dwSize != sizeof(DS3DBUFFER) || !Check3DBuffer(*params))
            return DSERR_INVALIDPARAM;
        // One private copy feeds both the pending and the live settings, so the two cannot receive
        // different values.
        DS3DBUFFER copy = *params;
        return Set3D(apply, [&](DS3DBUFFER& p) { p = copy; });
    }
    HRESULT SetConeAngles(DWORD insideAngle, DWORD outsideAngle, DWORD apply) override
    {
        // The angles are set as a pair so that inside never exceeds outside, even between two
        // calls.
        if (insideAngle > DS3D_MAXCONEANGLE || outsideAngle > DS3D_MAXCONEANGLE ||
            insideAngle > outsideAngle)
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) {
            p.dwInsideConeAngle = insideAngle;
            p.dwOutsideConeAngle = outsideAngle;
        });
    }
    HRESULT SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        if (!FiniteVector(x, y, z))
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.vConeOrientation = {x, y, z}; });
    }
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.lConeOutsideVolume = volume; });
    }
    HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override
    {
        // The finite test stops infinity, which would pass the comparison with zero.
        if (!Finite(distance) || !(distance > 0.0f))
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.flMaxDistance = distance; });
    }
    HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override
    {
        if (!Finite(distance) || !(distance > 0.0f))
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.flMinDistance = distance; });
    }
    HRESULT SetMode(DWORD mode, DWORD apply) override
    {
        // The mode is unsigned, so the upper bound alone settles the range.
        if (mode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.dwMode = mode; });
    }
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        if (!FiniteVector(x, y, z))
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.vPosition = {x, y, z}; });
    }
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        if (!FiniteVector(x, y, z))
            return DSERR_INVALIDPARAM;
        return Set3D(apply, [&](DS3DBUFFER& p) { p.vVelocity = {x, y, z}; });
    }

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override
    {
        // A count of zero is valid even with a null array, and clears the notifications set
        // earlier.
        if ((count > 0 && !positions) || count > DSBNOTIFICATIONS_MAX)
            return DSERR_INVALIDPARAM;
        // The new lists are built in locals, so a bad entry further on leaves the installed ones
        // untouched.
        std::vector<DSBPOSITIONNOTIFY> notify;
        std::vector<HANDLE> stop;
        for (DWORD i = 0; i < count; i++) {
            if (!positions[i].hEventNotify || positions[i].hEventNotify == INVALID_HANDLE_VALUE)
                return DSERR_INVALIDPARAM;
            // Stop events have no place in the buffer, so they go to a list of their own and stay
            // out of the sort.
            if (positions[i].dwOffset == DSBPN_OFFSETSTOP)
                stop.push_back(positions[i].hEventNotify);
            else if (positions[i].dwOffset < m_voice.bytes)
                notify.push_back(positions[i]);
            else
                return DSERR_INVALIDPARAM;
        }
        // Orders the positions by offset while entries at the same offset keep the caller's order:
        // offsets 400, 0, 400 become 0, the first 400, then the second.
        std::stable_sort(notify.begin(), notify.end(),
                         [](const DSBPOSITIONNOTIFY& a, const DSBPOSITIONNOTIFY& b) {
                             return a.dwOffset < b.dwOffset;
                         });
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // Tested under the same lock that installs the lists, so Play cannot start the voice in
        // between.
        if (m_voice.playing)
            return DSERR_INVALIDCALL;
        m_voice.notify = std::move(notify);
        m_voice.stopEvents = std::move(stop);
        return DS_OK;
    }

private:
    // Tells whether n bytes from p lie within the samples. It works on integers because p may
    // point anywhere, and it subtracts only after the order is known, so nothing wraps. In 1000
    // bytes, offset 800 with n 300 fails because only 200 remain.
    bool Inside(const void* p, DWORD n) const
    {
        uintptr_t at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(m_data);
        return at >= base && at - base <= m_voice.bytes && n <= m_voice.bytes - (at - base);
    }
    // Shared body of the single-value 3D getters: the field function picks one member from the
    // pending copy while the lock is held.
    template <class T, class F> HRESULT Get3D(T* out, F field)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *out = field(m_voice.pending3D);
        return DS_OK;
    }
    // Applies a change to the pending copy and, if immediate, separately to the live one. Running
    // the change twice instead of copying the record keeps other deferred values waiting: after a
    // deferred SetPosition, an immediate SetMinDistance does not move the sound.
    template <class F> HRESULT Set3D(DWORD apply, F change)
    {
        if (!CheckApply(apply))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        change(m_voice.pending3D);
        if (apply == DS3D_IMMEDIATE)
            change(m_voice.live3D);
        else
            m_voice.pending3DChanged = true;
        return DS_OK;
    }

    // Keeps the mixer alive for as long as this buffer exists, even after its device is gone.
    std::shared_ptr<SoundMixer> m_mixer;
    // Owned here and freed with delete[]; m_voice.data points at the same memory.
    BYTE* m_data;
    // The mixer is given this member's address, so the object must stay where it was allocated.
    SoundVoice m_voice;
};

// A handle on the mixer's own output state, with no samples of its own. The playing flag, format
// and listener live in the mixer, so several primary buffers of one device all act on the same
// state.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener, RefCounted {
public:
    PrimaryBuffer(std::shared_ptr<SoundMixer> mixer, DWORD flags)
        : m_mixer(std::move(mixer)), m_flags(flags)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return DSERR_INVALIDPARAM;
        *object = nullptr;
        // IDirectSoundBuffer8 is not offered here, unlike on a secondary buffer, and the listener
        // requires DSBCAPS_CTRL3D.
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer)
            *object = static_cast<IDirectSoundBuffer*>(this);
        else if (riid == IID_IDirectSound3DListener && (m_flags & DSBCAPS_CTRL3D))
            *object = static_cast<IDirectSound3DListener*>(this);
        else
            return E_NOINTERFACE;
        Add();
        return S_OK;
    }
    ULONG AddRef() override { return Add(); }
    ULONG Release() override
    {
        ULONG n = Drop();
        if (n == 0)
            delete this;
        return n;
    }

    // IDirectSoundBuffer: the mix itself, a ring of one mixing chunk.
    HRESULT GetCaps(LPDSBCAPS caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        // The lock is needed because the size depends on the mix format, which SetFormat can
        // change.
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        caps->dwFlags = (m_flags & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER)) | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = SoundMixer::kChunkFrames * m_mixer->Format().nBlockAlign;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // The running total of rendered frames is folded into one chunk: five frames past a full
        // chunk reads as frame 5. Both cursors get this same offset.
        DWORD at = DWORD(m_mixer->FramesRendered() % SoundMixer::kChunkFrames) *
            m_mixer->Format().nBlockAlign;
        if (playCursor)
            *playCursor = at;
        if (writeCursor)
            *writeCursor = at;
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override
    {
        if (!format) {
            if (!sizeWritten)
                return DSERR_INVALIDPARAM;
            *sizeWritten = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
        memcpy(format, &m_mixer->Format(), n);
        if (sizeWritten)
            *sizeWritten = n;
        return DS_OK;
    }
    // Volume, pan and frequency are refused whatever flags the buffer was created with.
    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(LPDWORD status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *status = m_mixer->PrimaryPlaying() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    // Writing the mix directly is not offered.
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override
    {
        // The cooperative level only decides which error the caller sees.
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        return m_mixer->CooperativeLevel() == DSSCL_WRITEPRIMARY ? DSERR_UNSUPPORTED
                                                                 : DSERR_PRIOLEVELNEEDED;
    }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override
    {
        // The mix has no end to stop at, so playing without looping is refused.
        if (reserved != 0 || priority != 0 || !(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> lock(m_mixer->Lock());
            m_mixer->PrimaryPlaying() = true;
        }
        m_mixer->StartOutput();
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(LPCWAVEFORMATEX format) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mixer->Lock());
            // Checked before the format, so a caller below priority level gets this error even for
            // a null format. The block ends the lock before SetFormat is called on the mixer.
            if (m_mixer->CooperativeLevel() < DSSCL_PRIORITY)
                return DSERR_PRIOLEVELNEEDED;
        }
        HRESULT hr = CheckSoundFormat(format);
        if (FAILED(hr))
            return hr;
        m_mixer->SetFormat(*format);
        return DS_OK;
    }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_mixer->PrimaryPlaying() = false;
        return DS_OK;
    }
    // Lock never succeeds on this buffer, so there can be nothing to unlock.
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }

    // IDirectSound3DListener
    HRESULT GetAllParameters(LPDS3DLISTENER params) override
    {
        if (!params || params->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *params = m_mixer->PendingListener();
        return DS_OK;
    }
    HRESULT GetDistanceFactor(D3DVALUE* factor) override
    {
        return Get(factor, [](const DS3DLISTENER& p) { return p.flDistanceFactor; });
    }
    HRESULT GetDopplerFactor(D3DVALUE* factor) override
    {
        return Get(factor, [](const DS3DLISTENER& p) { return p.flDopplerFactor; });
    }
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override
    {
        // Both vectors are required here, unlike the two cone angles of a secondary buffer.
        if (!front || !top)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *front = m_mixer->PendingListener().vOrientFront;
        *top = m_mixer->PendingListener().vOrientTop;
        return DS_OK;
    }
    HRESULT GetPosition(D3DVECTOR* position) override
    {
        return Get(position, [](const DS3DLISTENER& p) { return p.vPosition; });
    }
    HRESULT GetRolloffFactor(D3DVALUE* factor) override
    {
        return Get(factor, [](const DS3DLISTENER& p) { return p.flRolloffFactor; });
    }
    HRESULT GetVelocity(D3DVECTOR* velocity) override
    {
        return Get(velocity, [](const DS3DLISTENER& p) { return p.vVelocity; });
    }
    HRESULT SetAllParameters(LPCDS3DLISTENER params, DWORD apply) override
    {
        if (!params || params->dwSize != sizeof(DS3DLISTENER) || !Check3DListener(*params))
            return DSERR_INVALIDPARAM;
        DS3DLISTENER copy = *params;
        return Set(apply, [&](DS3DLISTENER& p) { p = copy; });
    }
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override
    {
        if (!Finite(factor) || factor < DS3D_MINDISTANCEFACTOR)
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) { p.flDistanceFactor = factor; });
    }
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override
    {
        // Written as a negated in-range test so that NaN, which fails each comparison, is refused
        // too.
        if (!(factor >= DS3D_MINDOPPLERFACTOR && factor <= DS3D_MAXDOPPLERFACTOR))
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) { p.flDopplerFactor = factor; });
    }
    HRESULT SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop,
                           D3DVALUE yTop, D3DVALUE zTop, DWORD apply) override
    {
        D3DVECTOR front = {xFront, yFront, zFront}, top = {xTop, yTop, zTop};
        // Front and top are checked and stored together, so the listener never has one new vector
        // with one old.
        if (!CheckOrientation(front, top))
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) {
            p.vOrientFront = front;
            p.vOrientTop = top;
        });
    }
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        if (!FiniteVector(x, y, z))
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) { p.vPosition = {x, y, z}; });
    }
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override
    {
        if (!(factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR))
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) { p.flRolloffFactor = factor; });
    }
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        if (!FiniteVector(x, y, z))
            return DSERR_INVALIDPARAM;
        return Set(apply, [&](DS3DLISTENER& p) { p.vVelocity = {x, y, z}; });
    }
    HRESULT CommitDeferredSettings() override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        // The one place here that asks the mixer to commit deferred settings, so an application
        // that defers changes needs a primary buffer with the listener interface.
        m_mixer->CommitDeferred();
        return DS_OK;
    }

private:
    template <class T, class F> HRESULT Get(T* out, F field)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        *out = field(m_mixer->PendingListener());
        return DS_OK;
    }
    // Follows the same rule as SecondaryBuffer::Set3D: an immediate change touches only its own
    // fields in the live listener and leaves other deferred ones pending.
    template <class F> HRESULT Set(DWORD apply, F change)
    {
        if (!CheckApply(apply))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        change(m_mixer->PendingListener());
        if (apply == DS3D_IMMEDIATE)
            change(m_mixer->LiveListener());
        else
            m_mixer->PendingListenerChanged() = true;
        return DS_OK;
    }

    std::shared_ptr<SoundMixer> m_mixer;
    // The creation flags, needed later for GetCaps and to decide whether the listener is offered.
    DWORD m_flags;
};

// The root object an application holds. It creates buffers on its mixer and keeps no list of them;
// each buffer holds its own reference to the mixer.
class Device final : public IDirectSound8, RefCounted {
public:
    explicit Device(std::shared_ptr<SoundMixer> mixer) : m_mixer(std::move(mixer)) {}
    // Takes the mixer off the list first, so SoundLayerRender can no longer pick it, then shuts it
    // down with g_layerLock released. Buffers that still exist keep the mixer object itself alive.
    ~Device()
    {
        {
            std::lock_guard<std::mutex> lock(g_layerLock);
            g_mixers.erase(
                std::remove_if(g_mixers.begin(), g_mixers.end(),
                               [this](auto& w) { return w.expired() || w.lock() == m_mixer; }),
                g_mixers.end());
        }
        m_mixer->Shutdown();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return DSERR_INVALIDPARAM;
        *object = nullptr;
        if (!(riid == IID_IUnknown || riid == IID_IDirectSound8))
            return E_NOINTERFACE;
        *object = static_cast<IDirectSound8*>(this);
        Add();
        return S_OK;
    }
    ULONG AddRef() override { return Add(); }
    ULONG Release() override
    {
        ULONG n = Drop();
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** buffer,
                              LPUNKNOWN outer) override
    {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        if (!desc || desc->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> lock(m_mixer->Lock());
            // Zero means SetCooperativeLevel has not been called, as that method accepts nothing
            // below DSSCL_NORMAL.
            if (m_mixer->CooperativeLevel() == 0)
                return DSERR_PRIOLEVELNEEDED;
        }
        const DWORD flags = desc->dwFlags;
        // At most one of the three location flags may be set; these two tests cover all three
        // pairs, and none at all is accepted.
        if ((flags & DSBCAPS_LOCHARDWARE) && (flags & (DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER)))
            return DSERR_INVALIDPARAM;
        if ((flags & DSBCAPS_LOCSOFTWARE) && (flags & DSBCAPS_LOCDEFER))
            return DSERR_INVALIDPARAM;
        if (flags & DSBCAPS_PRIMARYBUFFER) {
            // The mixer decides the size and format of the mix, so the description must leave both
            // empty.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat ||
                (flags &
                 (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY |
                  DSBCAPS_CTRLFX)))
                return DSERR_INVALIDPARAM;
            auto* primary = new (std::nothrow) PrimaryBuffer(m_mixer, flags);
            if (!primary)
                return DSERR_OUTOFMEMORY;
            *buffer = primary;
            return DS_OK;
        }

        // Comes first because the checks below read through lpwfxFormat.
        HRESULT hr = CheckSoundFormat(desc->lpwfxFormat);
        if (FAILED(hr))
            return hr;
        // The last condition guarantees at least one whole frame, which matters because the cursor
        // code divides by the frame count.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
            return DSERR_INVALIDPARAM;
        const GUID& algorithm = desc->guid3DAlgorithm;
        if (flags & DSBCAPS_CTRL3D) {
            // A 3D sound must be mono, and manual panning cannot be combined with it.
            if (desc->lpwfxFormat->nChannels != 1 || (flags & DSBCAPS_CTRLPAN))
                return DSERR_INVALIDPARAM;
            if (!(algorithm == DS3DALG_DEFAULT || algorithm == DS3DALG_NO_VIRTUALIZATION ||
                  algorithm == DS3DALG_HRTF_FULL || algorithm == DS3DALG_HRTF_LIGHT))
                return DSERR_INVALIDPARAM;
        } else if (!(algorithm == GUID_NULL)) {
            // Without 3D control, naming an algorithm is an error.
            return DSERR_INVALIDPARAM;
        }

        BYTE* data = new (std::nothrow) BYTE[desc->dwBufferBytes];
        if (!data)
            return DSERR_OUTOFMEMORY;
        // Fills the buffer with silence: 8-bit PCM is unsigned with its middle at 0x80, while
        // wider samples are signed around zero.
        memset(data, desc->lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0, desc->dwBufferBytes);
        auto* secondary = new (std::nothrow) SecondaryBuffer(m_mixer, *desc, data);
        if (!secondary) {
            // The constructor never ran, so the sample memory still belongs to this function.
            delete[] data;
            return DSERR_OUTOFMEMORY;
        }
        *buffer = static_cast<IDirectSoundBuffer8*>(secondary);
        return DS_OK;
    }

    // The window handle is ignored; only the level is kept, in the mixer, where all buffers of the
    // device can consult it.
    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_mixer->CooperativeLevel() = level;
        return DS_OK;
    }

private:
    std::shared_ptr<SoundMixer> m_mixer;
};

// Walks the list from its end and returns the first mixer still alive. The shared_ptr it returns
// keeps that mixer alive after the lock is released.
std::shared_ptr<SoundMixer> NewestMixer()
{
    std::lock_guard<std::mutex> lock(g_layerLock);
    for (auto it = g_mixers.rbegin(); it != g_mixers.rend(); ++it)
        if (auto mixer = it->lock())
            return mixer;
    return nullptr;
}
} // namespace

HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, LPUNKNOWN outer)
{
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // Null, GUID_NULL and the default playback id all mean the same single device; other ids have
    // no driver.
    if (device && !(*device == GUID_NULL || *device == DSDEVID_DefaultPlayback))
        return DSERR_NODRIVER;
    // Held to the end, so the mode that is read and the list entry that follows form one step.
    std::lock_guard<std::mutex> lock(g_layerLock);
    if (g_outputMode == SOUND_OUTPUT_NONE)
        return DSERR_NODRIVER;
    std::shared_ptr<SoundMixer> mixer;
    Device* object = nullptr;
    try {
        // The mode is handed over at construction, so it is fixed for this mixer.
        mixer = std::make_shared<SoundMixer>(g_outputMode);
        object = new Device(mixer);
        g_mixers.erase(
            std::remove_if(g_mixers.begin(), g_mixers.end(), [](auto& w) { return w.expired(); }),
            g_mixers.end());
        g_mixers.push_back(mixer);
    } catch (const std::bad_alloc&) {
        delete object;
        return DSERR_OUTOFMEMORY;
    }
    *directSound = object;
    return DS_OK;
}

// Affects devices created from now on; existing mixers keep the mode they were built with.
void SoundLayerSetOutputMode(SoundOutputMode mode)
{
    std::lock_guard<std::mutex> lock(g_layerLock);
    g_outputMode = mode;
}

SoundOutputMode SoundLayerGetOutputMode()
{
    std::lock_guard<std::mutex> lock(g_layerLock);
    return g_outputMode;
}

// Turning pull mode off selects device output whatever was set before, SOUND_OUTPUT_NONE included.
void SoundLayerSetPullMode(bool on)
{
    SoundLayerSetOutputMode(on ? SOUND_OUTPUT_PULL : SOUND_OUTPUT_DEVICE);
}

// Renders from the newest live mixer in pull mode, passing over newer ones that use a device.
// Returns the frame count asked for, or 0 if there is no such mixer or no output buffer.
UINT SoundLayerRender(UINT frames, void* out)
{
    std::shared_ptr<SoundMixer> mixer;
    {
        std::lock_guard<std::mutex> lock(g_layerLock);
        for (auto it = g_mixers.rbegin(); it != g_mixers.rend() && !mixer; ++it) {
            auto m = it->lock();
            if (m && m->Mode() == SOUND_OUTPUT_PULL)
                mixer = m;
        }
    }
    if (!mixer || !out)
        return 0;
    // Runs without g_layerLock, so rendering does not hold up device creation; the local
    // shared_ptr keeps the mixer alive meanwhile.
    mixer->Render(frames, out);
    return frames;
}

// Asks the newest mixer whatever its mode, and gives an empty string when no device exists.
const char* SoundLayerOutputName()
{
    auto mixer = NewestMixer();
    return mixer ? mixer->OutputName() : "";
}
