/*
 * Makes sound buffers from files, restarts or retires those on a replay list, and frees them. A
 * load reads a file image from the manager's folder, lets a new buffer load from it and puts that
 * buffer on the loaded list, from which ReleaseSoundBuffer or Release later takes it. The 2D
 * manager drops each image after one load, while the 3D manager keeps its images in a cache for
 * further loads. Init has to supply the engine before a load, and Tick drives the replay list.
 */
#include "media/YMSoundBufferMan.h"

#include <new>

#include "base/YFileImage.h"
#include "media/YMSoundEngine.h"
#include "platform/core/Crt.h"

YMSoundBufferMan::YMSoundBufferMan()
    : m_szFolder{}, m_pSoundEngine(nullptr), m_nImageCount(0), m_Images{}, m_nReplayCount(0),
      m_Replays{}, m_nLoadedCount(0), m_pLoaded{}
{
    SafeStrCopy(m_szFolder, "Sounds");
}

// Frees nothing itself, so Release has to run before the manager is deleted.
YMSoundBufferMan::~YMSoundBufferMan() = default;

bool YMSoundBufferMan::Init(YMSoundEngine* engine)
{
    m_pSoundEngine = engine;
    return true;
}

bool YMSoundBufferMan::IsLoaded(const YMSoundBuffer* buffer) const
{
    for (int i = 0; i < m_nLoadedCount; i++)
        if (m_pLoaded[i] == buffer)
            return true;
    return false;
}

// The replay list goes before the loaded list, because IsLoaded must still find the loaded buffers
// to tell which ones the replay pass may delete.
bool YMSoundBufferMan::Release()
{
    for (int i = 0; i < m_nImageCount; i++) {
        if (m_Images[i].pImage) {
            m_Images[i].pImage->Close();
            delete m_Images[i].pImage;
        }
        m_Images[i].pImage = nullptr;
    }
    m_nImageCount = 0;

    // A buffer on the loaded list goes with that list, and one listed twice goes once.
    for (int i = 0; i < m_nReplayCount; i++) {
        YMSoundBuffer* b = m_Replays[i].pBuffer;
        bool seen = !b || IsLoaded(b);
        for (int j = 0; j < i && !seen; j++)
            seen = m_Replays[j].pBuffer == b;
        if (!seen) {
            b->Stop();
            b->Release();
            delete b;
        }
    }
    // The pointers are cleared only after the whole pass, as the duplicate check above compares
    // each entry with the earlier ones.
    for (int i = 0; i < m_nReplayCount; i++)
        m_Replays[i].pBuffer = nullptr;
    m_nReplayCount = 0;

    for (int i = 0; i < m_nLoadedCount; i++) {
        if (m_pLoaded[i]) {
            m_pLoaded[i]->Stop();
            m_pLoaded[i]->Release();
            delete m_pLoaded[i];
        }
        m_pLoaded[i] = nullptr;
    }
    m_nLoadedCount = 0;
    return true;
}

bool YMSoundBufferMan::ReleaseSoundBuffer(YMSoundBuffer** buffer)
{
    if (!buffer || !*buffer)
        return true;
    YMSoundBuffer* b = *buffer;
    int at = -1;
    for (int i = 0; i < m_nLoadedCount && at < 0; i++)
        if (m_pLoaded[i] == b)
            at = i;
    if (at < 0)
        return true;
    // The last pointer fills the hole, so the list stays dense but loses its order: with 3 buffers
    // and at = 0, slot 0 takes the pointer from slot 2, slot 2 becomes null and the count is 2.
    m_pLoaded[at] = m_pLoaded[--m_nLoadedCount];
    m_pLoaded[m_nLoadedCount] = nullptr;
    // The replay list must not keep a buffer that is gone.
    for (int i = 0; i < m_nReplayCount;) {
        // The index stays put after a removal, since the entry moved in from the end may name the
        // same buffer.
        if (m_Replays[i].pBuffer == b)
            m_Replays[i] = m_Replays[--m_nReplayCount];
        else
            i++;
    }
    b->Release();
    delete b;
    *buffer = nullptr;
    return true;
}

bool YMSoundBufferMan::ReleaseSoundBuffer(YM3DSoundBuffer** buffer)
{
    if (!buffer)
        return true;
    // A YM3DSoundBuffer** does not convert to YMSoundBuffer**, so a base pointer goes through the
    // other overload. It comes back null only if it was released or was null already, and the
    // caller's pointer follows it.
    YMSoundBuffer* b = *buffer;
    bool result = ReleaseSoundBuffer(&b);
    if (!b)
        *buffer = nullptr;
    return result;
}

bool YMSoundBufferMan::Tick()
{
    return TickReplays("YMSoundBufferMan::Tick(), Error check one buffer's end!");
}

// Walks the replay list once. Removal swaps in the last entry and keeps i, so the moved entry is
// still handled in the same tick.
bool YMSoundBufferMan::TickReplays(const char* errorMessage)
{
    for (int i = 0; i < m_nReplayCount;) {
        YMSoundReplayEntry& e = m_Replays[i];
        YMSoundBuffer* b = e.pBuffer;
        if (!b) {
            m_Replays[i] = m_Replays[--m_nReplayCount];
            continue;
        }
        // A failed check ends the pass, leaving the later entries for the next tick.
        if (!b->CheckEnd()) {
            YMLog("%s", errorMessage);
            return false;
        }
        // A paused buffer counts as unfinished here, just like a playing one.
        if (b->m_nState != YMSOUND_STOPPED) {
            i++;
            continue;
        }
        // With dwTimes = 3 and dwPlayed starting at 0, the first two ends restart the sound and
        // the third retires it. With dwTimes = 0 it restarts after every end.
        e.dwPlayed++;
        if (e.dwTimes != 0 && e.dwPlayed >= e.dwTimes) {
            // A listed buffer's entries leave with it; the last entry comes next.
            ReleaseSoundBuffer(&b);
            // The pointer is still set when the buffer was not on the loaded list; then just its
            // replay entry is dropped.
            if (b)
                m_Replays[i] = m_Replays[--m_nReplayCount];
            continue;
        }
        b->Play(false);
        i++;
    }
    return true;
}

// The caller owns the returned image. failMessage is used as a format string and needs one %s for
// the name.
YFileImage* YMSoundBufferMan::ReadImage(const char* name, const char* failMessage,
                                        const char* memoryMessage)
{
    YFileImage* image = new (std::nothrow) YFileImage();
    if (!image) {
        YMLog("%s", memoryMessage);
        return nullptr;
    }
    if (!image->OpenInFolder(m_szFolder, name, YFILE_READ)) {
        YMLog(failMessage, name);
        delete image;
        return nullptr;
    }
    return image;
}

YFileImage* YMSoundBufferMan::PreloadFile(const char* name)
{
    return ReadImage(name, "YMSoundBufferMan::PreloadFile(), Can't load file image [%s]",
                     "YMSoundBufferMan::PreloadFile(), Not enough memory!");
}

YFileImage* YMSoundBufferMan::FindFileImage(const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < m_nImageCount; i++)
        if (_stricmp(m_Images[i].szName, name) == 0)
            return m_Images[i].pImage;
    return nullptr;
}

void YMSoundBufferMan::AddLoaded(YMSoundBuffer* buffer, const char* fullMessage)
{
    if (m_nLoadedCount >= YMSOUNDMAN_MAX_BUFFERS) {
        YMLog("%s", fullMessage);
        return;
    }
    m_pLoaded[m_nLoadedCount++] = buffer;
}

bool YMSoundBufferMan::LoadSoundBufferFromFile(const char* name, YMSoundBuffer** buffer)
{
    // PreloadFile is not virtual, so this is the base version: it caches nothing, and the image
    // belongs to this method.
    YFileImage* image = PreloadFile(name);
    if (!image) {
        YMLog("YMSoundBufferMan::LoadSoundBufferFromFile, Can't load file [%s]", name);
        return false;
    }
    YMSoundBuffer* b = new (std::nothrow) YMSoundBuffer();
    if (!b) {
        YMLog("YMSoundBufferMan::LoadSoundBufferFromFile, Not enough memory!");
        delete image;
        return false;
    }
    image->ResetPointer();
    bool loaded = b->Load(m_pSoundEngine, image, name);
    // The image serves this one load, so it goes whether or not Load succeeded.
    image->Close();
    delete image;
    if (!loaded) {
        YMLog("YMSoundBufferMan::LoadSoundBufferFromFile, The file [%s] loaded failure!", name);
        b->Release();
        delete b;
        return false;
    }
    if (buffer)
        *buffer = b;
    AddLoaded(b, "YMSoundBufferMan::LoadSoundBufferFromFile(), Too many sound buffer loaded!");
    return true;
}

YM3DSoundBufferMan::YM3DSoundBufferMan()
{
    SafeStrCopy(m_szFolder, "Sfx");
}

bool YM3DSoundBufferMan::Tick()
{
    return TickReplays("YM3DSoundBufferMan::Tick(), Error check one buffer's end!");
}

YFileImage* YM3DSoundBufferMan::PreloadFile(const char* name)
{
    // Checked before reading, so a full cache costs no file access; names already cached still
    // load through FindFileImage.
    if (m_nImageCount >= YMSOUNDMAN_MAX_IMAGES)
        return nullptr;
    YFileImage* image =
        ReadImage(name, "YM3DSoundBufferMan::PreloadFile(), Can't load file image [%s]",
                  "YM3DSoundBufferMan::PreloadFile(), Not enough memory!");
    if (!image)
        return nullptr;
    SafeStrCopy(m_Images[m_nImageCount].szName, name);
    m_Images[m_nImageCount].pImage = image;
    m_nImageCount++;
    return image;
}

bool YM3DSoundBufferMan::Load3DSoundBufferFromFile(const char* name, YM3DSoundBuffer** buffer)
{
    YFileImage* image = FindFileImage(name);
    if (!image)
        image = PreloadFile(name);
    if (!image) {
        YMLog("YM3DSoundBufferMan::Load3DSoundBufferFromFile, Can't load file [%s]", name);
        return false;
    }
    YM3DSoundBuffer* b = new (std::nothrow) YM3DSoundBuffer();
    if (!b) {
        YMLog("YM3DSoundBufferMan::Load3DSoundBufferFromFile, Not enough memory!");
        return false;
    }
    // A cached image may have been read by an earlier load, so reading starts again from the
    // beginning.
    image->ResetPointer();
    if (!b->Load(m_pSoundEngine, image, name)) {
        YMLog("YM3DSoundBufferMan::Load3DSoundBufferFromFile, The file [%s] loaded failure!",
              name);
        // Only the buffer is dropped; the image belongs to the cache and stays there until
        // Release.
        b->Release();
        delete b;
        return false;
    }
    if (buffer)
        *buffer = b;
    AddLoaded(b, "YM3DSoundBufferMan::Load3DSoundBufferFromFile(), Too many sound buffer "
                 "loaded!");
    return true;
}
