/*
 * Holds the sounds of the game on top of a sound engine that it uses but does not own. Init
 * borrows the engine's two buffer managers, and loading and releasing of sounds goes through them,
 * so Init must come first. 2D sounds stay in numbered slots until Release, and the music is a
 * single stream that is replaced as a whole. Buffers from Create3DSound are not entered in the 3D
 * slots, so StopAll and Release do not reach them.
 */
#include "framework/CSoundMan.h"

#include <algorithm>
#include <new>

#include "framework/CGameLog.h"
#include "media/YMSoundBufferMan.h"
#include "media/YMSoundEngine.h"
#include "media/YMSoundStream.h"

CSoundMan::CSoundMan()
    : m_pSoundEngine(nullptr), m_pSoundBufferMan(nullptr), m_p3DSoundBufferMan(nullptr),
      m_p2DSounds(), m_p3DSounds(), m_pMusic(nullptr)
{
}

CSoundMan::~CSoundMan()
{
}

bool CSoundMan::Init(YMSoundEngine* soundEngine)
{
    if (!soundEngine)
        return false;
    m_pSoundEngine = soundEngine;
    m_pSoundBufferMan = soundEngine->m_pSoundBufferMan;
    m_p3DSoundBufferMan = soundEngine->m_p3DSoundBufferMan;
    // The slots are only set to null, not released, so after an earlier Init a call of Release
    // must come first.
    std::fill(std::begin(m_p2DSounds), std::end(m_p2DSounds), nullptr);
    std::fill(std::begin(m_p3DSounds), std::end(m_p3DSounds), nullptr);
    return true;
}

void CSoundMan::Release()
{
    ReleaseMusic();
    for (YMSoundBuffer*& sound : m_p2DSounds) {
        if (sound && m_pSoundBufferMan)
            m_pSoundBufferMan->ReleaseSoundBuffer(&sound);
        sound = nullptr;
    }
    for (YM3DSoundBuffer*& sound : m_p3DSounds) {
        if (sound && m_p3DSoundBufferMan)
            m_p3DSoundBufferMan->ReleaseSoundBuffer(&sound);
        sound = nullptr;
    }
    // Cleared last, because the loops above need the managers to hand the buffers back.
    m_pSoundEngine = nullptr;
    m_pSoundBufferMan = nullptr;
    m_p3DSoundBufferMan = nullptr;
}

bool CSoundMan::Load2DSound(int slot, const char* file)
{
    static const char* kSource = "CSoundMan::Load2DSound";
    if (slot < 0 || slot >= SOUNDMAN_SLOTS || !m_pSoundBufferMan)
        return false;
    // A used slot is refused, not replaced, and keeps its sound.
    if (m_p2DSounds[slot]) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Slot %d has been used.", slot);
        return false;
    }
    if (!m_pSoundBufferMan->LoadSoundBufferFromFile(file, &m_p2DSounds[slot])) {
        // Leaves the slot free after a failure, so that a later load can use it.
        m_p2DSounds[slot] = nullptr;
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load sound file %s", file ? file : "");
        return false;
    }
    return true;
}

void CSoundMan::StopAll()
{
    if (m_pSoundBufferMan) {
        for (YMSoundBuffer* sound : m_p2DSounds) {
            if (sound)
                sound->Stop();
        }
    }
    if (m_p3DSoundBufferMan) {
        for (YM3DSoundBuffer* sound : m_p3DSounds) {
            if (sound)
                sound->Stop();
        }
    }
}

bool CSoundMan::LoadBackgroundMusic(const char* file)
{
    static const char* kSource = "CSoundMan::LoadBackgroundMusic";
    // The old music ends before the new file is tried, so it is gone even if the loading fails.
    ReleaseMusic();
    m_pMusic = new (std::nothrow) YMSoundStream;
    if (!m_pMusic) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to allocate YMSoundStream object");
        return false;
    }
    if (!m_pMusic->Init(m_pSoundEngine, file, nullptr)) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load music file %s", file ? file : "");
        return false;
    }
    m_pMusic->m_bLoop = true;
    m_pMusic->m_dwReplayDelay = 0;
    return true;
}

void CSoundMan::ReleaseMusic()
{
    if (!m_pMusic)
        return;
    m_pMusic->Stop();
    m_pMusic->Release();
    delete m_pMusic;
    m_pMusic = nullptr;
}

YM3DSoundBuffer* CSoundMan::Create3DSound(const char* file, float minDistance, float maxDistance)
{
    static const char* kSource = "CSoundMan::Create3DSound";
    if (!m_p3DSoundBufferMan) {
        g_GameLog.Log(GAMELOG_WARNING, kSource, "Sound man has been initialized.");
        return nullptr;
    }
    YM3DSoundBuffer* buffer = nullptr;
    if (!m_p3DSoundBufferMan->Load3DSoundBufferFromFile(file, &buffer) || !buffer) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load sound file %s", file ? file : "");
        return nullptr;
    }
    buffer->m_Params.vPosition.x = 0.0f;
    buffer->m_Params.vPosition.y = 0.0f;
    buffer->m_Params.vPosition.z = 0.0f;
    // The minimum is held between 0.1 and just below the maximum the buffer has so far, and the
    // new maximum stays at least 0.1 above it. With a present maximum of 100, a request for 0 and
    // 0 gives 0.1 and 0.2.
    float newMin = std::min(std::max(minDistance, 0.1f), buffer->m_Params.flMaxDistance - 0.1f);
    buffer->m_Params.flMinDistance = newMin;
    buffer->m_Params.flMaxDistance = std::max(maxDistance, newMin + 0.1f);
    return buffer;
}

// Works on a copy of the pointer, so the caller's own is not cleared and must not be used
// afterwards. Buffers must come back before Release, which drops the manager needed here.
void CSoundMan::Release3DSound(YM3DSoundBuffer* buffer)
{
    if (!m_p3DSoundBufferMan) {
        g_GameLog.Log(GAMELOG_WARNING, "CSoundMan::Release3DSound", "Sound man has been released");
        return;
    }
    if (buffer)
        m_p3DSoundBufferMan->ReleaseSoundBuffer(&buffer);
}
