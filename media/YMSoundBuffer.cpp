/*
 * Holds a sound decoded whole into one DirectSound buffer, plus a 3D variant with position and
 * distance settings. Load picks the wave or MP3 reader by file name, has Create make a buffer in
 * the reader's format, then fills it under a lock. After Play, CheckEnd has to be called
 * regularly, because a finished sound only becomes stopped when the end event is polled there.
 * Sample data can be unloaded and later reloaded by name, with the 3D settings carried across in
 * m_Params. On a silent engine no DirectSound object is made, and loading and playing succeed
 * without effect.
 */
#include "media/YMSoundBuffer.h"

#include <cmath>
#include <cstring>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "media/YMMp3File.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundDevice.h"
#include "media/YMSoundEngine.h"
#include "media/YMWaveFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Sync.h"

namespace {

// Any selector other than 1, 2 or 3, including the 0 that Load leaves in its description, gives
// DirectSound's default.
const GUID* Algorithm(DWORD selector)
{
    switch (selector) {
    case 1:
        return &DS3DALG_NO_VIRTUALIZATION;
    case 2:
        return &DS3DALG_HRTF_FULL;
    case 3:
        return &DS3DALG_HRTF_LIGHT;
    default:
        return &DS3DALG_DEFAULT;
    }
}

// Clearing the pointer makes a repeated call harmless, which the overlapping release paths rely
// on.
template <class T> void ReleaseCom(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

YMSoundBuffer::YMSoundBuffer()
    : m_szName{}, m_pSoundEngine(nullptr), m_Desc{}, m_pDSBuffer(nullptr), m_pDSBuffer8(nullptr),
      m_pDSNotify(nullptr), m_hEndEvent(nullptr), m_pEffect(nullptr), m_bLoop(false),
      m_nState(YMSOUND_STOPPED), m_nVolume(100), m_bLoaded(false)
{
}

YMSoundBuffer::~YMSoundBuffer()
{
    ReleaseInterfaces();
    // An effect still held here is deleted directly, whereas Release hands it to the wrapper when
    // there is one.
    delete m_pEffect;
}

bool YMSoundBuffer::IsSilent() const
{
    // A missing engine counts as silent, so code past this check can use m_pSoundEngine without a
    // null test.
    return !m_pSoundEngine || m_pSoundEngine->IsSilent();
}

// Takes down whatever Create built, even if it stopped halfway, since each pointer is tested. The
// two buffer pointers hold separate references to one buffer, so both are released. The event is
// closed last because the buffer may signal it while it exists.
void YMSoundBuffer::ReleaseInterfaces()
{
    ReleaseCom(m_pDSNotify);
    if (m_pDSBuffer8) {
        m_pDSBuffer8->Stop();
        ReleaseCom(m_pDSBuffer8);
    }
    if (m_pDSBuffer) {
        m_pDSBuffer->Stop();
        ReleaseCom(m_pDSBuffer);
    }
    if (m_hEndEvent) {
        CloseHandle(m_hEndEvent);
        m_hEndEvent = nullptr;
    }
}

// A null description reuses the m_Desc of the previous call. On a silent engine the description is
// recorded and nothing is built. A failure after the buffer exists releases everything made so
// far.
bool YMSoundBuffer::Create(YMSoundEngine* engine, const YMSoundBufferDesc* desc)
{
    m_pSoundEngine = engine;
    if (desc)
        m_Desc = *desc;
    if (IsSilent())
        return true;
    ReleaseInterfaces();

    WAVEFORMATEX wfx = m_Desc.wfxFormat;
    DSBUFFERDESC d = {};
    d.dwSize = sizeof(d);
    // DirectSound offers the notify interface only with CTRLPOSITIONNOTIFY and accepts SetVolume
    // only with CTRLVOLUME, so both are added whatever the description asks for.
    d.dwFlags = m_Desc.dwFlags | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY |
        DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = m_Desc.dwBufferBytes;
    d.lpwfxFormat = &wfx;
    d.guid3DAlgorithm = *Algorithm(m_Desc.dw3DAlgorithm);
    if (FAILED(engine->m_pDS->CreateSoundBuffer(&d, &m_pDSBuffer, nullptr))) {
        m_pDSBuffer = nullptr;
        YMLog("YMSoundBuffer::Init, CreateSoundBuffer fail!");
        return false;
    }
    if (FAILED(m_pDSBuffer->QueryInterface(IID_IDirectSoundBuffer8,
                                           reinterpret_cast<void**>(&m_pDSBuffer8)))) {
        m_pDSBuffer8 = nullptr;
        YMLog("YMSoundBuffer::Init(), Query DS3DBuffer8 fail!");
        ReleaseInterfaces();
        return false;
    }
    if (FAILED(m_pDSBuffer->QueryInterface(IID_IDirectSoundNotify8,
                                           reinterpret_cast<void**>(&m_pDSNotify)))) {
        m_pDSNotify = nullptr;
        YMLog("YMSoundBuffer::Init(), Query DSNotify fail!");
        ReleaseInterfaces();
        return false;
    }
    // Auto-reset and initially unsignalled: one successful wait in CheckEnd consumes the signal.
    m_hEndEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hEndEvent) {
        YMLog("YMSoundBuffer::Init(), CreateEvent fail!");
        ReleaseInterfaces();
        return false;
    }
    // The event fires when playback reaches the last byte, offset 88199 in a buffer of 88200
    // bytes. DirectSound accepts positions only while the buffer is stopped, so this has to
    // precede Play.
    DSBPOSITIONNOTIFY end = {m_Desc.dwBufferBytes - 1, m_hEndEvent};
    if (FAILED(m_pDSNotify->SetNotificationPositions(1, &end))) {
        YMLog("YMSoundBuffer::Init(), SetNotificationPositions fail!");
        ReleaseInterfaces();
        return false;
    }
    // Each new buffer takes the master volume, so reloading also overwrites m_nVolume.
    m_nVolume = engine->m_nMasterVolume;
    m_pDSBuffer8->SetVolume(YMVolumeToDSVolume(m_nVolume));
    m_nState = YMSOUND_STOPPED;
    m_bLoop = false;
    return true;
}

bool YMSoundBuffer::Load(YMSoundEngine* engine, YFileImage* image, const char* name)
{
    m_pSoundEngine = engine;
    SafeStrCopy(m_szName, name);
    if (IsSilent())
        return true;
    if (!image)
        return false;

    char lower[MAX_PATH];
    SafeStrCopy(lower, name);
    _strlwr(lower);

    YMWaveFile wave;
    YMMp3File mp3;
    bool isWave = strstr(lower, ".wav") != nullptr;
    YMSoundBufferDesc desc = {};
    if (isWave) {
        if (!wave.Open(image)) {
            YMLog("YMSoundBuffer::Load, open the file as a wave file fail!");
            return false;
        }
        desc.dwBufferBytes = wave.m_dwDataBytes;
        desc.wfxFormat = wave.m_Format;
    } else if (strstr(lower, ".mp3")) {
        // The MP3 reader decodes from disk and needs only the image's path, while the wave reader
        // works on the image itself.
        if (!mp3.Open(image->m_szFullPath)) {
            YMLog("YMSoundBuffer::Load, open the file as a mp3 file fail!");
            return false;
        }
        // This size is computed from the frame count, not by decoding: 100 stereo frames of 1152
        // samples give 100 x 1152 x 4 = 460800 bytes. Decoding may deliver less.
        desc.dwBufferBytes = mp3.m_dwTotalBytes;
        desc.wfxFormat = mp3.m_Format;
    } else {
        YMLog("YMSoundBuffer::Load, File [%s] Unsupported file extension", image->m_szFullPath);
        return false;
    }

    if (!Create(engine, &desc)) {
        YMLog("YMSoundBuffer::Load, Call Create Fail!");
        return false;
    }
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(m_pDSBuffer8->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0))) {
        YMLog("YMSoundBuffer::Load, Lock DSBuffer Fail!");
        return false;
    }
    // The single read below fills only p1, so a lock that comes back split or short is refused.
    if (p2 || n2 || n1 != desc.dwBufferBytes) {
        YMLog("YMSoundBuffer::Load, Lock DSBuffer has generated an loop back pointer!");
        // Once Lock has succeeded, a failing exit must unlock with the pointers and sizes Lock
        // returned.
        m_pDSBuffer8->Unlock(p1, n1, p2, n2);
        return false;
    }
    DWORD count = 0;
    bool end = false;
    bool read = isWave ? wave.ReadData(p1, n1, &count, &end) : mp3.ReadData(p1, n1, &count, &end);
    if (!read || count > n1) {
        YMLog("YMSoundBuffer::Load, Read data into buffer fail!");
        m_pDSBuffer8->Unlock(p1, n1, p2, n2);
        return false;
    }
    // What the file did not deliver stays silent.
    if (count < n1)
        memset(static_cast<BYTE*>(p1) + count, desc.wfxFormat.wBitsPerSample == 8 ? 0x80 : 0,
               n1 - count);
    if (FAILED(m_pDSBuffer8->Unlock(p1, n1, p2, n2))) {
        YMLog("YMSoundBuffer::Load, Unlock DSBuffer Fail!");
        return false;
    }
    if (!isWave)
        mp3.Close();
    wave.Close();
    // Set only when the data is in place and unlocked; until then Play does nothing.
    m_bLoaded = true;
    return true;
}

bool YMSoundBuffer::LoadEffect()
{
    if (IsSilent())
        return true;
    if (m_pEffect)
        ReleaseEffect();
    YMEngine* media = m_pSoundEngine->m_pMediaEngine;
    if (!media || !media->m_pImmWrapper)
        return true;
    char title[MAX_PATH];
    GetFileTitleFromPath(m_szName, title);
    // Effects are looked up by bare lower-case title, so Boom.WAV becomes boom.
    if (char* dot = strrchr(title, '.'))
        *dot = 0;
    _strlwr(title);
    if (!media->m_pImmWrapper->LoadEffect(title, &m_pEffect))
        m_pEffect = nullptr;
    return true;
}

bool YMSoundBuffer::ReleaseEffect()
{
    if (!m_pEffect)
        return true;
    // The wrapper clears m_pEffect through the pointer passed to it. Without a wrapper the effect
    // is deleted here.
    YMEngine* media = m_pSoundEngine ? m_pSoundEngine->m_pMediaEngine : nullptr;
    if (media && media->m_pImmWrapper) {
        media->m_pImmWrapper->ReleaseEffect(&m_pEffect);
    } else {
        delete m_pEffect;
        m_pEffect = nullptr;
    }
    return true;
}

YFileImage* YMSoundBuffer::FindFileImage()
{
    if (!m_pSoundEngine || !m_pSoundEngine->m_pSoundBufferMan)
        return nullptr;
    return m_pSoundEngine->m_pSoundBufferMan->FindFileImage(m_szName);
}

bool YMSoundBuffer::ReloadSoundData()
{
    if (m_bLoaded || IsSilent())
        return true;
    YFileImage* image = FindFileImage();
    if (!image) {
        YMLog("YMSoundBuffer::ReloadSoundData(), Can not find the file image in memory! Reload "
              "fail!");
        return false;
    }
    // An earlier load may have moved the image's read position, and reading has to begin at the
    // start again.
    image->ResetPointer();
    if (!Load(m_pSoundEngine, image, m_szName)) {
        YMLog("YMSoundBuffer::ReloadSoundData(), Can not load the sound data!");
        return false;
    }
    return true;
}

bool YMSoundBuffer::UnloadSoundData()
{
    // The name and the effect are kept, so ReloadSoundData can find the image again.
    ReleaseInterfaces();
    m_bLoaded = false;
    return true;
}

bool YMSoundBuffer::Release()
{
    UnloadSoundData();
    if (m_pEffect)
        ReleaseEffect();
    return true;
}

bool YMSoundBuffer::Play(bool loop)
{
    if (!m_bLoaded || !m_pDSBuffer8)
        return true;
    // A paused sound resumes where it stood. In the other states Play rewinds, so calling it on a
    // playing sound restarts it.
    bool paused = m_nState == YMSOUND_PAUSED;
    if (!paused)
        m_pDSBuffer8->SetCurrentPosition(0);
    // A signal left from earlier playback, such as a loop passing the end, would make CheckEnd
    // stop the new playback at once.
    ResetEvent(m_hEndEvent);
    if (FAILED(m_pDSBuffer8->Play(0, 0, loop ? DSBPLAY_LOOPING : 0))) {
        YMLog("YMSoundBuffer::Play, Call IDirectSoundBuffer8::Play fail");
        return false;
    }
    if (!paused && m_pEffect && g_pYMConfig && g_pYMConfig->m_bImmEffects)
        m_pEffect->Start();
    m_bLoop = loop;
    m_nState = YMSOUND_PLAYING;
    return true;
}

bool YMSoundBuffer::Stop()
{
    if (m_pDSBuffer8) {
        m_pDSBuffer8->Stop();
        // DirectSound's Stop keeps the play position, which is what lets Pause resume, so a full
        // stop rewinds explicitly.
        m_pDSBuffer8->SetCurrentPosition(0);
    }
    if (m_pEffect)
        m_pEffect->Stop();
    m_nState = YMSOUND_STOPPED;
    m_bLoop = false;
    return true;
}

bool YMSoundBuffer::Pause()
{
    if (m_pDSBuffer8)
        m_pDSBuffer8->Stop();
    if (m_pEffect)
        m_pEffect->Stop();
    m_nState = YMSOUND_PAUSED;
    return true;
}

bool YMSoundBuffer::IsAudible()
{
    return true;
}

bool YMSoundBuffer::CheckEnd()
{
    if (IsSilent()) {
        // With no device there is no end event to wait for, so the sound counts as finished at
        // once.
        Stop();
        return true;
    }
    // The zero timeout polls without blocking. Looping sounds are excluded because they signal the
    // event on every round.
    if (m_nState == YMSOUND_PLAYING && !m_bLoop && m_hEndEvent &&
        WaitForSingleObject(m_hEndEvent, 0) == WAIT_OBJECT_0)
        Stop();
    return true;
}

YM3DSoundBuffer::YM3DSoundBuffer() : m_p3DBuffer(nullptr), m_bForce2D(false)
{
    // DirectSound's defaults, kept while no device supplies values.
    memset(&m_Params, 0, sizeof(m_Params));
    m_Params.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    m_Params.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    m_Params.vConeOrientation = {0.0f, 0.0f, 1.0f};
    m_Params.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    m_Params.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    m_Params.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    m_Params.dwMode = DS3DMODE_NORMAL;
}

YM3DSoundBuffer::~YM3DSoundBuffer()
{
    ReleaseCom(m_p3DBuffer);
}

bool YM3DSoundBuffer::Create(YMSoundEngine* engine, const YMSoundBufferDesc* desc)
{
    YMSoundBufferDesc d = desc ? *desc : YMSoundBufferDesc{};
    // DirectSound gives the 3D interface only to buffers made with CTRL3D. The algorithm is forced
    // to the default, whatever the description says.
    d.dwFlags |= DSBCAPS_CTRL3D;
    d.dw3DAlgorithm = 0;
    // This interface belongs to the old buffer, which the base Create is about to replace.
    ReleaseCom(m_p3DBuffer);
    if (!YMSoundBuffer::Create(engine, &d)) {
        YMLog("YM3DSoundBuffer::Create, Create the sound buffer fail!");
        return false;
    }
    if (IsSilent())
        return true;
    if (FAILED(m_pDSBuffer->QueryInterface(IID_IDirectSound3DBuffer8,
                                           reinterpret_cast<void**>(&m_p3DBuffer)))) {
        m_p3DBuffer = nullptr;
        YMLog("YM3DSoundBuffer::Create, Query 3D Buffer interface fail!");
        ReleaseInterfaces();
        return false;
    }
    // Overwrites m_Params with the new buffer's values, so settings that must outlive a Create
    // have to be saved by the caller.
    if (!RetrieveParamsFromDS3DBuffer()) {
        YMLog("YM3DSoundBuffer::Create, Call RetrieveParamsFromDS3DBuffer fail!");
        ReleaseCom(m_p3DBuffer);
        ReleaseInterfaces();
        return false;
    }
    return true;
}

bool YM3DSoundBuffer::RetrieveParamsFromDS3DBuffer()
{
    if (!m_p3DBuffer)
        return true;
    DS3DBUFFER all;
    // DirectSound checks the size field, so it must be set before the call.
    all.dwSize = sizeof(all);
    if (FAILED(m_p3DBuffer->GetAllParameters(&all))) {
        YMLog("YM3DSoundBuffer::RetrieveParamsFromDS3DBuffer(), Get DS3DBuffer's parameters "
              "fail!");
        return false;
    }
    m_Params.vPosition = all.vPosition;
    m_Params.vVelocity = all.vVelocity;
    m_Params.dwInsideConeAngle = all.dwInsideConeAngle;
    m_Params.dwOutsideConeAngle = all.dwOutsideConeAngle;
    m_Params.vConeOrientation = all.vConeOrientation;
    m_Params.lConeOutsideVolume = all.lConeOutsideVolume;
    m_Params.flMinDistance = all.flMinDistance;
    m_Params.flMaxDistance = all.flMaxDistance;
    m_Params.dwMode = all.dwMode;
    return true;
}

// Sends the whole of m_Params in one immediate update. Callers must check m_p3DBuffer first, as it
// is used here untested.
bool YM3DSoundBuffer::SendParams()
{
    DS3DBUFFER all;
    all.dwSize = sizeof(all);
    all.vPosition = m_Params.vPosition;
    all.vVelocity = m_Params.vVelocity;
    all.dwInsideConeAngle = m_Params.dwInsideConeAngle;
    all.dwOutsideConeAngle = m_Params.dwOutsideConeAngle;
    all.vConeOrientation = m_Params.vConeOrientation;
    all.lConeOutsideVolume = m_Params.lConeOutsideVolume;
    all.flMinDistance = m_Params.flMinDistance;
    all.flMaxDistance = m_Params.flMaxDistance;
    all.dwMode = m_Params.dwMode;
    if (FAILED(m_p3DBuffer->SetAllParameters(&all, DS3D_IMMEDIATE))) {
        YMLog("YM3DSoundBuffer::UpdateChanges(), Set DS3DBuffer's parameters fail!");
        return false;
    }
    return true;
}

bool YM3DSoundBuffer::UpdateChanges()
{
    // While 2D is forced, changes wait in m_Params and are sent when 3D is switched back on.
    if (IsSilent() || m_bForce2D || !m_p3DBuffer)
        return true;
    return SendParams();
}

bool YM3DSoundBuffer::SetForce2D(bool on)
{
    if (on == m_bForce2D)
        return true;
    return ApplyForce2D(on);
}

// Sets the mode whatever the flag says, so a buffer made anew takes the mode again.
bool YM3DSoundBuffer::ApplyForce2D(bool on)
{
    // With no 3D buffer only the flag is recorded; ReloadSoundData applies it once a buffer
    // exists.
    if (IsSilent() || !m_p3DBuffer) {
        m_bForce2D = on;
        return true;
    }
    if (on) {
        if (FAILED(m_p3DBuffer->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE))) {
            YMLog("YM3DSoundBuffer::SetForce2D(), SetMode Disable fail!");
            return false;
        }
        // The mode and the flag change only after DirectSound accepts, so a failed SetForce2D can
        // simply be called again.
        m_Params.dwMode = DS3DMODE_DISABLE;
        m_bForce2D = true;
        return true;
    }
    if (FAILED(m_p3DBuffer->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE))) {
        YMLog("YM3DSoundBuffer::SetForce2D(), SetMode Normal fail!");
        return false;
    }
    m_Params.dwMode = DS3DMODE_NORMAL;
    m_bForce2D = false;
    // Sends the settings held back while 2D was forced. dwMode must already be NORMAL here, or
    // this update would disable 3D again.
    return SendParams();
}

bool YM3DSoundBuffer::Release()
{
    ReleaseCom(m_p3DBuffer);
    return YMSoundBuffer::Release();
}

bool YM3DSoundBuffer::UnloadSoundData()
{
    ReleaseCom(m_p3DBuffer);
    return YMSoundBuffer::UnloadSoundData();
}

YFileImage* YM3DSoundBuffer::FindFileImage()
{
    if (!m_pSoundEngine || !m_pSoundEngine->m_p3DSoundBufferMan)
        return nullptr;
    return m_pSoundEngine->m_p3DSoundBufferMan->FindFileImage(m_szName);
}

bool YM3DSoundBuffer::ReloadSoundData()
{
    if (m_bLoaded)
        return true;
    // Making the new buffer refills m_Params with its defaults, so the current settings are set
    // aside and put back afterwards.
    YM3DBufferParams kept = m_Params;
    if (!YMSoundBuffer::ReloadSoundData())
        return false;
    m_Params = kept;
    // SetForce2D(true) would return early because the flag is already set, yet the new buffer
    // still starts in 3D mode.
    if (m_bForce2D)
        return ApplyForce2D(true);
    return UpdateChanges();
}

bool YM3DSoundBuffer::IsAudible()
{
    YM3DSoundDevice* device = m_pSoundEngine ? m_pSoundEngine->m_p3DSoundDevice : nullptr;
    if (!device)
        return true;
    const D3DVECTOR& a = m_Params.vPosition;
    const D3DVECTOR& b = device->m_Params.vPosition;
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= m_Params.flMaxDistance)
        return true;
    // DirectSound stops attenuating beyond the maximum distance, so a sound with a small range
    // stays audible from afar. With minimum 1 and maximum 10 the result is true at any distance;
    // with minimum 1 and maximum 100 it is true at 100 but false at 150.
    return m_Params.flMaxDistance <= 10.0f * m_Params.flMinDistance;
}
