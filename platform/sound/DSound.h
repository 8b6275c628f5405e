// A DirectSound-8-shaped software mixer: the device object, primary and secondary buffers,
// 3D buffers, the 3D listener and position notifications, with the documented records, flags
// and result codes. Every buffer is mixed in software by the sound layer (SoundLayer.h).
#pragma once
#include "platform/core/WinTypes.h"
#include "platform/math/D3DTypes.h"

// Declares the records, constants and abstract interfaces through which callers play sound; no
// mixing happens here. Control starts at DirectSoundCreate8, whose device object takes a
// cooperative level and then turns a DSBUFFERDESC into a buffer. Samples enter a buffer between
// Lock and Unlock, and Play starts them. The 3D, listener and notification interfaces derive from
// IUnknown rather than from the buffer, so they are reached through QueryInterface with the
// identifiers below.
typedef float D3DVALUE;

#pragma pack(push, 1)
// Packing to one byte keeps the record at 18 bytes; natural DWORD alignment would pad it to 20 and
// shift whatever follows it in a file or array. For PCM the fields depend on each other: 2
// channels of 16 bits give nBlockAlign 4, and at 44100 samples per second nAvgBytesPerSec is
// 176400.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is packed");
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
#define WAVE_FORMAT_PCM 1

// Holds a pointer, so its size changes with the pointer width and it has no place in the size
// assertion below. Fill dwSize with sizeof rather than a fixed number.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
typedef DSBCAPS* LPDSBCAPS;

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};
typedef DSBPOSITIONNOTIFY* LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

// Distances work as in DirectSound: full volume up to flMinDistance, then halving with each
// doubling. With a minimum of 2 and default factors, a source at 4 units is about 6 dB quieter.
// Beyond flMaxDistance the level stops falling, unless the buffer asked for
// DSBCAPS_MUTE3DATMAXDISTANCE.
struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
};
typedef DS3DBUFFER* LPDS3DBUFFER;
typedef const DS3DBUFFER* LPCDS3DBUFFER;

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
};
typedef DS3DLISTENER* LPDS3DLISTENER;
typedef const DS3DLISTENER* LPCDS3DLISTENER;

// These records contain only 4-byte members and 12-byte vectors, so their sizes hold on every
// pointer width: DS3DBUFFER is three vectors (36) plus seven single fields (28), which makes 64. A
// changed member type or added field stops the build here.
static_assert(sizeof(DS3DBUFFER) == 64 && sizeof(DS3DLISTENER) == 64 && sizeof(DSBCAPS) == 20,
              "DirectSound records");

// Result codes.
#define DS_OK S_OK
// The cast matters because a literal above 0x7FFFFFFF is unsigned; as a signed HRESULT it is
// negative, which is what FAILED tests. Several codes below are plain aliases of general COM
// results, so they cannot be told apart from those.
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082)
#define DSERR_NOAGGREGATION ((HRESULT)0x80040110)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AA)
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
// Levels are values to compare whole, not independent bits: 3 equals NORMAL | PRIORITY, so a bit
// test for DSSCL_PRIORITY also matches DSSCL_EXCLUSIVE.
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// Buffer description flags.
#define DSBCAPS_PRIMARYBUFFER 0x00000001
// These are single bits to be combined: volume and pan control together are 0x80 | 0x40 = 0xC0. In
// DirectSound a control has to be requested at creation before its setter may be used.
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

#define DSBPLAY_LOOPING 0x00000001

// Status bits have their own numbering. A looping buffer reports 1 | 4 = 5, while DSBPLAY_LOOPING
// is 1, the same number as DSBSTATUS_PLAYING; the LOC bits likewise differ from their DSBCAPS
// counterparts.
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

// Zero lies outside the MIN to MAX range and means the rate in the buffer's format, so it has to
// be recognised before any range check.
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBPAN_LEFT -10000
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
// Volume is in hundredths of a decibel and can only attenuate: 0 is full level, -600 is -6 dB,
// roughly half the amplitude, and -10000 is -100 dB.
#define DSBVOLUME_MIN -10000
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// Larger than DSBSIZE_MAX, so it can never collide with a real byte offset in a buffer.
#define DSBPN_OFFSETSTOP 0xFFFFFFFF
#define DSBNOTIFICATIONS_MAX 100000

// 3D modes, application and defaults.
#define DS3DMODE_NORMAL 0x00000000
#define DS3DMODE_HEADRELATIVE 0x00000001
#define DS3DMODE_DISABLE 0x00000002
#define DS3D_IMMEDIATE 0x00000000
// Deferred changes wait until the listener's CommitDeferredSettings, so several moves can take
// effect together.
#define DS3D_DEFERRED 0x00000001

// This is the smallest positive normal float, so the distance factor's range excludes zero.
#define DS3D_MINDISTANCEFACTOR 1.175494351e-38f
#define DS3D_MAXDISTANCEFACTOR 3.402823466e+38f
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f
#define DS3D_MINCONEANGLE 0
#define DS3D_MAXCONEANGLE 360
#define DS3D_DEFAULTCONEANGLE 360
#define DS3D_DEFAULTCONEOUTSIDEVOLUME DSBVOLUME_MAX

// Interface and algorithm identifiers of this layer.
inline constexpr GUID IID_IDirectSound8 = {
    0x53520100, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 1}};
inline constexpr GUID IID_IDirectSoundBuffer = {
    0x53520101, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 2}};
inline constexpr GUID IID_IDirectSoundBuffer8 = {
    0x53520102, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 3}};
inline constexpr GUID IID_IDirectSound3DBuffer = {
    0x53520103, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 4}};
inline constexpr GUID IID_IDirectSound3DListener = {
    0x53520104, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 5}};
inline constexpr GUID IID_IDirectSoundNotify = {
    0x53520105, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 0, 6}};
// The three names ending in 8 share an identifier with their base names because the types are the
// same too. IDirectSoundBuffer8 is a distinct type and has its own identifier.
#define IID_IDirectSound3DBuffer8 IID_IDirectSound3DBuffer
#define IID_IDirectSound3DListener8 IID_IDirectSound3DListener
#define IID_IDirectSoundNotify8 IID_IDirectSoundNotify

inline constexpr GUID DSDEVID_DefaultPlayback = {
    0x53520180, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 1, 0}};
// GUID_NULL is all zeros, so a description cleared to zero already selects this algorithm.
#define DS3DALG_DEFAULT GUID_NULL
inline constexpr GUID DS3DALG_NO_VIRTUALIZATION = {
    0x53520190, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 2, 1}};
inline constexpr GUID DS3DALG_HRTF_FULL = {
    0x53520191, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 2, 2}};
inline constexpr GUID DS3DALG_HRTF_LIGHT = {
    0x53520192, 0x5344, 0x0008, {'S', 'R', 'D', 'S', 'N', 'D', 2, 3}};

// Declared early because CreateSoundBuffer names the type before its definition.
struct IDirectSoundBuffer;

// The protected destructor, repeated in the other interfaces, makes delete through an interface
// pointer a compile error; lifetime goes through AddRef and Release. Method order fixes the vtable
// layout, so callers and implementations must be rebuilt together after a change.
struct IDirectSound8 : IUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** buffer,
                                      LPUNKNOWN outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

protected:
    ~IDirectSound8() = default;
};

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(LPDSBCAPS caps) = 0;
    // Both cursors are byte offsets. Data between the play and write cursors may already be
    // committed for output, so new samples belong at or after the write cursor.
    virtual HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    // The buffer is a ring, so a range crossing its end comes back as two spans. In a 1000-byte
    // buffer, locking 300 bytes at offset 900 gives 100 bytes at 900 and 200 at 0. Without a wrap
    // the second span is empty.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                         LPDWORD bytes2, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD newPosition) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    // Takes back the pointers Lock returned, with the byte counts actually written to each span.
    virtual HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

// Adds no methods, so it differs from its base only in type and identifier.
struct IDirectSoundBuffer8 : IDirectSoundBuffer {
protected:
    ~IDirectSoundBuffer8() = default;
};

struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetAllParameters(LPDS3DBUFFER params) = 0;
    virtual HRESULT GetConeAngles(LPDWORD insideAngle, LPDWORD outsideAngle) = 0;
    virtual HRESULT GetConeOrientation(D3DVECTOR* orientation) = 0;
    virtual HRESULT GetConeOutsideVolume(LONG* volume) = 0;
    virtual HRESULT GetMaxDistance(D3DVALUE* distance) = 0;
    virtual HRESULT GetMinDistance(D3DVALUE* distance) = 0;
    virtual HRESULT GetMode(LPDWORD mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DBUFFER params, DWORD apply) = 0;
    virtual HRESULT SetConeAngles(DWORD insideAngle, DWORD outsideAngle, DWORD apply) = 0;
    virtual HRESULT SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetAllParameters(LPDS3DLISTENER params) = 0;
    virtual HRESULT GetDistanceFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetDopplerFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetRolloffFactor(D3DVALUE* factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DLISTENER params, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
    // Front and top travel in one call because they describe one rotation; setting them separately
    // would leave a skewed orientation in between.
    virtual HRESULT SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop,
                                   D3DVALUE yTop, D3DVALUE zTop, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};

struct IDirectSoundNotify : IUnknown {
    // Each record pairs a byte offset, or DSBPN_OFFSETSTOP, with the event to signal there; count
    // is the number of records in the array.
    virtual HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};

typedef IDirectSound3DBuffer IDirectSound3DBuffer8;
typedef IDirectSound3DListener IDirectSound3DListener8;
typedef IDirectSoundNotify IDirectSoundNotify8;

typedef IDirectSound8* LPDIRECTSOUND8;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;
typedef IDirectSoundBuffer8* LPDIRECTSOUNDBUFFER8;
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;
typedef IDirectSound3DBuffer8* LPDIRECTSOUND3DBUFFER8;
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;
typedef IDirectSound3DListener8* LPDIRECTSOUND3DLISTENER8;
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;
typedef IDirectSoundNotify8* LPDIRECTSOUNDNOTIFY8;

// Creates the device object on the default output (device null, GUID_NULL or
// DSDEVID_DefaultPlayback). DSERR_NODRIVER when the sound layer offers no output.
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, LPUNKNOWN outer);
