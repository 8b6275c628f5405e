/*
 * Sets up the DirectSound primary buffer with the requested output format and keeps it playing;
 * the 3D variant also obtains the listener from that buffer. The base Init creates the buffer with
 * flags chosen by the constructor, and the 3D Init then queries the listener and reads its values
 * into m_Params. Later edits to m_Params reach DirectSound through UpdateChanges. Without a
 * DirectSound interface the pointers stay null and the calls succeed without doing anything.
 */
#include "media/YMSoundDevice.h"

#include <cstring>

#include "media/YMSoundEngine.h"

YMSoundDevice::YMSoundDevice()
    : m_pSoundEngine(nullptr), m_pPrimaryBuffer(nullptr), m_Format{},
      m_dwPrimaryFlags(DSBCAPS_PRIMARYBUFFER)
{
}

YMSoundDevice::~YMSoundDevice() = default;

bool YMSoundDevice::Init(YMSoundEngine* engine, const YMDeviceFormat* format)
{
    m_pSoundEngine = engine;
    if (format)
        m_Format = *format;
    // Success with a null primary buffer is the silent case, which the 3D Init recognises by that
    // null pointer.
    if (!engine || !engine->m_pDS)
        return true;

    // DirectSound wants a primary buffer described with zero size and no format, which the zeroed
    // record provides; the format follows through SetFormat.
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = m_dwPrimaryFlags;
    if (FAILED(engine->m_pDS->CreateSoundBuffer(&desc, &m_pPrimaryBuffer, nullptr))) {
        m_pPrimaryBuffer = nullptr;
        YMLog("YMSoundDevice::Init, Init Primary Sound buffer fail!");
        return false;
    }

    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = m_Format.wChannels;
    wfx.nSamplesPerSec = m_Format.dwSamplesPerSec;
    wfx.wBitsPerSample = m_Format.wBitsPerSample;
    // For 16 bits and 2 channels this is 16 * 2 / 8 = 4 bytes a frame, and at 44100 Hz the next
    // line gives 176400 bytes a second.
    wfx.nBlockAlign = (WORD)(m_Format.wBitsPerSample * m_Format.wChannels / 8);
    wfx.nAvgBytesPerSec = m_Format.dwSamplesPerSec * wfx.nBlockAlign;
    // From here on a failure leaves the buffer in m_pPrimaryBuffer, and Release frees it.
    if (FAILED(m_pPrimaryBuffer->SetFormat(&wfx))) {
        YMLog("YMSoundDevice::Init, Set Primary Sound Buffer Format Fail!");
        return false;
    }
    // A primary buffer can only be played looping. Keeping it running keeps the mixer active
    // between sounds.
    if (FAILED(m_pPrimaryBuffer->Play(0, 0, DSBPLAY_LOOPING))) {
        YMLog("YMSoundDevice::Init, Play Primary Buffer Fail!");
        return false;
    }
    return true;
}

bool YMSoundDevice::Release()
{
    if (m_pPrimaryBuffer) {
        m_pPrimaryBuffer->Stop();
        m_pPrimaryBuffer->Release();
        m_pPrimaryBuffer = nullptr;
    }
    return true;
}

YM3DSoundDevice::YM3DSoundDevice() : m_pListener(nullptr)
{
    // The base Init reads these flags when it creates the buffer; without DSBCAPS_CTRL3D the
    // buffer would offer no listener interface.
    m_dwPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    // DirectSound's defaults, kept while no device supplies values.
    memset(&m_Params, 0, sizeof(m_Params));
    m_Params.vOrientFront = {0.0f, 0.0f, 1.0f};
    m_Params.vOrientTop = {0.0f, 1.0f, 0.0f};
    m_Params.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    m_Params.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    m_Params.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
}

bool YM3DSoundDevice::Init(YMSoundEngine* engine, const YMDeviceFormat* format)
{
    if (!YMSoundDevice::Init(engine, format)) {
        YMLog("YM3DSoundDevice::Init, Call YMSoundDevice::Init Fail!");
        return false;
    }
    if (!m_pPrimaryBuffer)
        return true;
    if (FAILED(m_pPrimaryBuffer->QueryInterface(IID_IDirectSound3DListener8,
                                                reinterpret_cast<void**>(&m_pListener)))) {
        m_pListener = nullptr;
        YMLog("YM3DSoundDevice::Init, Query IID_IDirect3DListener8 Interface Fail!");
        return false;
    }
    // Starts m_Params from the device's own values, so a first UpdateChanges alters only what the
    // caller has edited.
    if (!RetrieveParameters()) {
        YMLog("YM3DSoundDevice::Init, Call RetrieveParameters Fail!");
        return false;
    }
    return true;
}

bool YM3DSoundDevice::UpdateChanges()
{
    if (!m_pListener)
        return true;
    DS3DLISTENER all;
    // DirectSound checks the size field, which m_Params does not carry, so it is set here before
    // the call.
    all.dwSize = sizeof(all);
    all.vPosition = m_Params.vPosition;
    all.vVelocity = m_Params.vVelocity;
    all.vOrientFront = m_Params.vOrientFront;
    all.vOrientTop = m_Params.vOrientTop;
    all.flDistanceFactor = m_Params.flDistanceFactor;
    all.flRolloffFactor = m_Params.flRolloffFactor;
    all.flDopplerFactor = m_Params.flDopplerFactor;
    if (FAILED(m_pListener->SetAllParameters(&all, DS3D_IMMEDIATE))) {
        YMLog("YM3DSoundDevice::UpdateChanges, Call DS3DListener's SetAllParameters fail!");
        return false;
    }
    return true;
}

bool YM3DSoundDevice::RetrieveParameters()
{
    if (!m_pListener)
        return true;
    DS3DLISTENER all;
    all.dwSize = sizeof(all);
    // On failure m_Params keeps its former values, as they are copied only after the call
    // succeeds.
    if (FAILED(m_pListener->GetAllParameters(&all))) {
        YMLog("YM3DSoundDevice::RetrieveParameters, Get DS Listener's parameter fail!");
        return false;
    }
    m_Params.vPosition = all.vPosition;
    m_Params.vVelocity = all.vVelocity;
    m_Params.vOrientFront = all.vOrientFront;
    m_Params.vOrientTop = all.vOrientTop;
    m_Params.flDistanceFactor = all.flDistanceFactor;
    m_Params.flRolloffFactor = all.flRolloffFactor;
    m_Params.flDopplerFactor = all.flDopplerFactor;
    return true;
}

bool YM3DSoundDevice::Release()
{
    // The listener was obtained from the primary buffer, so its reference goes before the base
    // class releases that buffer.
    if (m_pListener) {
        m_pListener->Release();
        m_pListener = nullptr;
    }
    return YMSoundDevice::Release();
}
