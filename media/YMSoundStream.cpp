/*
 * Plays a wave or mp3 file through a looping DirectSound buffer that is divided into equal
 * segments. Play fills every segment and starts a worker thread, which refills each segment once
 * its notification event reports it played. When the last segment holding file data has played,
 * the worker marks the stream ended and exits; Tick then stops it or replays it after a delay.
 * Stop and CloseFile wait for the worker before they touch the file, the events or the buffer
 * interfaces it uses. The lock and the stop flag are shared by all streams.
 */
#include "media/YMSoundStream.h"

#include <cstring>
#include <new>

#include "base/YFile.h"
#include "media/YMEngine.h"
#include "media/YMMp3File.h"
#include "media/YMSoundEngine.h"
#include "media/YMWaveFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Time.h"

// A worker holds this for its whole run, so entering it means waiting until the running worker has
// left its loop.
CRITICAL_SECTION g_csSoundStream = {nullptr};
// Whether the shared lock is initialised: made by the first Init, deleted by Release.
bool g_bSoundStreamLockMade = false;
// Set by Stop and cleared by Play just before it starts a worker.
std::atomic<bool> g_bSoundStreamStop{false};

namespace {
// The defaults make a ring of 10 segments of 60 ms, 600 ms of sound in all.
const DWORD kDefaultSegmentMs = 60;
const DWORD kLateTickMs = 1000;
const DWORD kDefaultSegmentCount = 10;
} // namespace

YMSoundStream::YMSoundStream()
    : m_pSoundEngine(nullptr), m_Format{}, m_dwSegmentMs(kDefaultSegmentMs),
      m_dwSegmentCount(kDefaultSegmentCount), m_dwCurSegmentMs(kDefaultSegmentMs),
      m_dwCurSegmentCount(kDefaultSegmentCount), m_szFileName{}, m_pDSBuffer(nullptr),
      m_pDSNotify(nullptr), m_hEvents{}, m_nFileType(-1), m_pFile(nullptr),
      m_pWaveFile(nullptr), m_pMp3File(nullptr), m_nState(YMSTREAM_STOPPED), m_dwSegmentBytes(0),
      m_nQueued(0), m_dwNotifyCount(0), m_dwEndedAt(0), m_bEndOfData(false), m_bReady(false), m_bLoop(true),
      m_dwReplayDelay(3000), m_lCountdown(0), m_dwLastTick(0), m_nVolume(100),
      m_hThread(nullptr)
{
}

YMSoundStream::~YMSoundStream()
{
    CloseFile();
    CloseEvents();
}

bool YMSoundStream::IsSilent() const
{
    return !m_pSoundEngine || m_pSoundEngine->IsSilent();
}

// Accepts 1 to YMSTREAM_MAX_SEGMENTS segments of at least 1 ms. A null params takes the defaults,
// and a null fileName leaves the file to a later Play.
bool YMSoundStream::Init(YMSoundEngine* engine, const char* fileName,
                         const YMSoundStreamParams* params)
{
    // This also joins the worker, which polls the events, so they can be closed and remade below.
    CloseFile();
    m_pSoundEngine = engine;
    DWORD ms = params ? params->dwSegmentMs : kDefaultSegmentMs;
    DWORD count = params ? params->dwSegmentCount : kDefaultSegmentCount;
    if (count > YMSTREAM_MAX_SEGMENTS) {
        YMLog("YMSoundStream::Init(), buffer number must be less than %d", YMSTREAM_MAX_SEGMENTS);
        return false;
    }
    if (count == 0 || ms == 0) {
        YMLog("YMSoundStream::Init(), a stream needs at least one segment of 1 ms!");
        return false;
    }
    m_dwSegmentMs = m_dwCurSegmentMs = ms;
    m_dwSegmentCount = m_dwCurSegmentCount = count;

    CloseEvents();
    for (DWORD i = 0; i < count; i++) {
        // Auto-reset and initially unsignalled: a successful wait consumes the signal.
        m_hEvents[i] = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        if (!m_hEvents[i]) {
            YMLog("YMSoundStream::Init(), CreateEvent fail!");
            return false;
        }
    }
    if (!g_bSoundStreamLockMade) {
        InitializeCriticalSection(&g_csSoundStream);
        g_bSoundStreamLockMade = true;
    }
    if (fileName && !InitFromFile(fileName)) {
        YMLog("YMSoundStream::Init(), InitFromFile fail!");
        return false;
    }
    return true;
}

bool YMSoundStream::InitFromFile(const char* name)
{
    char path[MAX_PATH];
    // Going through path also works when name is m_szFileName itself.
    SafeStrCopy(path, name);
    SafeStrCopy(m_szFileName, path);
    // A silent stream just remembers the name; m_bReady stays false, and Play reports success
    // without opening anything.
    if (IsSilent())
        return true;
    CloseFile();

    char lower[MAX_PATH];
    SafeStrCopy(lower, path);
    // The type test ignores case this way, while the file is opened under the path as given.
    _strlwr(lower);
    if (strstr(lower, ".wav")) {
        m_pFile = new (std::nothrow) YFile();
        m_pWaveFile = new (std::nothrow) YMWaveFile();
        if (!m_pFile || !m_pWaveFile) {
            YMLog("YMSoundStream::Init(), Not enough memory!");
            CloseFile();
            return false;
        }
        if (!m_pFile->Open(path, YFILE_READ | YFILE_BINARY)) {
            YMLog("YMSoundStream::Init(), Can not open file [%s]!", path);
            CloseFile();
            return false;
        }
        // The wave reader works on m_pFile, which therefore stays open as long as the reader does.
        m_pFile->ResetPointer();
        if (!m_pWaveFile->Open(m_pFile)) {
            YMLog("YMSoundStream::Init(), Can not open [%s] as a wave file!", path);
            CloseFile();
            return false;
        }
        m_nFileType = 0;
        m_Format = m_pWaveFile->m_Format;
    } else if (strstr(lower, ".mp3")) {
        m_pMp3File = new (std::nothrow) YMMp3File();
        if (!m_pMp3File) {
            YMLog("YMSoundStream::Init(), Not enough memory!");
            return false;
        }
        if (!m_pMp3File->Open(path)) {
            YMLog("YMSoundStream::Init(), Can not open [%s] as a mp3 file!", path);
            CloseFile();
            return false;
        }
        m_nFileType = 1;
        m_Format = m_pMp3File->m_Format;
    } else {
        YMLog("YMSoundStream::Init(), The file [%s] is neither a wave nor a mp3 file!", path);
        return false;
    }

    // Segments hold whole sample frames, so the ring never splits one.
    uint64_t bytes = uint64_t(m_dwCurSegmentMs) * m_Format.nAvgBytesPerSec / 1000;
    // At 11025 Hz, 16-bit mono, 60 ms is 22050 * 60 / 1000 = 1323 bytes, cut to 1322 to keep
    // 2-byte frames whole. Ten segments then take 13220 bytes.
    bytes -= bytes % m_Format.nBlockAlign;
    uint64_t total = bytes * m_dwCurSegmentCount;
    m_dwSegmentBytes = DWORD(bytes);
    WAVEFORMATEX wfx = m_Format;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME |
        DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = DWORD(total);
    desc.lpwfxFormat = &wfx;
    // The sizes are computed in 64 bits and tested first, so a total too large for a DWORD is
    // refused before DirectSound sees the truncated value. Zero bytes means a segment too short
    // for one frame.
    if (bytes == 0 || total > DSBSIZE_MAX ||
        FAILED(m_pSoundEngine->m_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr))) {
        m_pDSBuffer = nullptr;
        YMLog("YMSoundStream::Init(), CreateSoundBuffer fail!");
        CloseFile();
        return false;
    }
    if (FAILED(m_pDSBuffer->QueryInterface(IID_IDirectSoundNotify8,
                                           reinterpret_cast<void**>(&m_pDSNotify)))) {
        m_pDSNotify = nullptr;
        YMLog("YMSoundStream::Init(), Query DSNotify fail!");
        CloseFile();
        return false;
    }
    DSBPOSITIONNOTIFY positions[YMSTREAM_MAX_SEGMENTS];
    // Each event fires at the last byte of its segment: with 1322-byte segments, at 1321, 2643 and
    // so on. DirectSound accepts positions only while the buffer is stopped, as it is here.
    for (DWORD i = 0; i < m_dwCurSegmentCount; i++)
        positions[i] = {(i + 1) * m_dwSegmentBytes - 1, m_hEvents[i]};
    if (FAILED(m_pDSNotify->SetNotificationPositions(m_dwCurSegmentCount, positions))) {
        YMLog("YMSoundStream::Init(), SetNotificationPositions Fail!");
        CloseFile();
        return false;
    }
    m_nState = YMSTREAM_STOPPED;
    m_bReady = true;
    m_pDSBuffer->SetVolume(YMVolumeToDSVolume(m_nVolume));
    return true;
}

bool YMSoundStream::ReadFile(BYTE* dst, DWORD length, DWORD* count, bool* end)
{
    if (m_nFileType == 0 && m_pWaveFile)
        return m_pWaveFile->ReadData(dst, length, count, end);
    if (m_nFileType == 1 && m_pMp3File)
        return m_pMp3File->ReadData(dst, length, count, end);
    return false;
}

bool YMSoundStream::Rewind()
{
    if (m_nFileType == 0 && m_pWaveFile)
        return m_pWaveFile->Seek(0);
    if (m_nFileType == 1 && m_pMp3File)
        return m_pMp3File->Seek(0);
    return false;
}

void YMSoundStream::ResetEvents()
{
    for (DWORD i = 0; i < YMSTREAM_MAX_SEGMENTS; i++)
        if (m_hEvents[i])
            ResetEvent(m_hEvents[i]);
}

void YMSoundStream::CloseEvents()
{
    for (DWORD i = 0; i < YMSTREAM_MAX_SEGMENTS; i++)
        if (m_hEvents[i]) {
            CloseHandle(m_hEvents[i]);
            m_hEvents[i] = nullptr;
        }
}

// Waits without limit, so the worker must have been told to stop or have ended by itself. The
// worker must not call this, or it would wait for itself.
void YMSoundStream::JoinWorker()
{
    if (!m_hThread)
        return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

// Starts from the beginning of the file. A null name replays the current one; a different name, or
// a stream that is not ready, opens the file anew.
bool YMSoundStream::Play(const char* name)
{
    if (name && (_stricmp(name, m_szFileName) != 0 || (!m_bReady && !IsSilent()))) {
        char path[MAX_PATH];
        SafeStrCopy(path, name);
        CloseFile();
        if (!InitFromFile(path)) {
            YMLog("YMSoundStream::Play(), Call InitFromFile [%s] again fail!", path);
            return false;
        }
    }
    if (!m_bReady) {
        if (IsSilent())
            return true;
        YMLog("YMSoundStream::Play(), No file [%s] is ready to play!", m_szFileName);
        return false;
    }
    if (m_nState == YMSTREAM_PLAYING)
        Stop();
    // A stream that ended by itself has a finished worker whose handle is still open, and this
    // closes it.
    JoinWorker();

    Rewind();
    m_nQueued = 0;
    m_dwNotifyCount = 0;
    m_bEndOfData = false;
    // The whole ring is filled before playback begins. Each event is cleared too, since a leftover
    // signal would make the worker take an unplayed segment for a played one.
    for (DWORD i = 0; i < m_dwCurSegmentCount; i++) {
        if (!FillBuffer(i)) {
            YMLog("YMSoundStream::Play(), Fill Buffer [%d] fail!", int(i));
            return false;
        }
        ResetEvent(m_hEvents[i]);
    }

    // Cleared after the old worker is gone and before the new one starts; a flag still set would
    // end the new worker at once.
    g_bSoundStreamStop = false;
    m_hThread = CreateThread(nullptr, 0, SoundStreamThreadProc, this, 0, nullptr);
    if (!m_hThread) {
        YMLog("YMSoundStream::Play(), Can not start the stream thread!");
        return false;
    }
    m_pDSBuffer->SetCurrentPosition(0);
    // Set before the buffer plays: events fire only after that, so this store cannot overwrite an
    // ENDED from the worker.
    m_nState = YMSTREAM_PLAYING;
    if (FAILED(m_pDSBuffer->Play(0, 0, DSBPLAY_LOOPING))) {
        YMLog("YMSoundStream::Play(), Play sound buffer fail!");
        Stop();
        return false;
    }
    return true;
}

// Writes one segment from the file, or silence after the end of the data. Only segments that took
// a read count in m_nQueued, which is how the worker knows when the sound is over.
bool YMSoundStream::FillBuffer(DWORD segment)
{
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!m_pDSBuffer || FAILED(m_pDSBuffer->Lock(segment * m_dwSegmentBytes, m_dwSegmentBytes,
                                                 &p1, &n1, &p2, &n2, 0))) {
        YMLog("YMSoundStream::FillBuffer(), Lock sound buffer fail!");
        return false;
    }
    // A segment lies wholly inside the ring, so the lock should come back in one piece; the code
    // below writes through p1 alone.
    if (n1 != m_dwSegmentBytes) {
        YMLog("YMSoundStream::FillBuffer(), Lock result error!");
        m_pDSBuffer->Unlock(p1, n1, p2, n2);
        return false;
    }
    BYTE* dst = static_cast<BYTE*>(p1);
    // 8-bit PCM is unsigned with its midpoint at 0x80, while wider samples are silent at 0.
    const int silence = m_Format.wBitsPerSample == 8 ? 0x80 : 0;
    if (m_bEndOfData) {
        memset(dst, silence, n1);
    } else {
        DWORD count = 0;
        bool end = false;
        if (!ReadFile(dst, n1, &count, &end) || count > n1) {
            YMLog("YMSoundStream::FillBuffer(), read wave file data fail!");
            m_pDSBuffer->Unlock(p1, n1, p2, n2);
            return false;
        }
        // Pads a short read: 4000 bytes read into a 10584-byte segment leave 6584 bytes of
        // silence.
        memset(dst + count, silence, n1 - count);
        if (end)
            m_bEndOfData = true;
        m_nQueued++;
    }
    if (FAILED(m_pDSBuffer->Unlock(p1, n1, p2, n2))) {
        YMLog("YMSoundStream::FillBuffer(), Unlock dsound buffer fail!");
        return false;
    }
    return true;
}

// Runs on the worker. False tells it to leave its loop, either because the stream ended or because
// a refill failed.
bool YMSoundStream::HandleNotifyMessage()
{
    DWORD counter = m_dwNotifyCount.load(std::memory_order_relaxed);
    // Segments finish in ring order, so one event is polled at a time: with 10 segments, counter
    // 23 means segment 3.
    DWORD segment = counter % m_dwCurSegmentCount;
    if (WaitForSingleObject(m_hEvents[segment], 0) != WAIT_OBJECT_0)
        return true;
    ResetEvent(m_hEvents[segment]);
    // Takes the count from before the decrement. If a file ends in its third segment, m_nQueued
    // starts at 3; the first two events see 3 and 2 and refill with silence, and the third sees 1
    // and ends the stream.
    int queued = m_nQueued--;
    if (queued != 1) {
        bool filled = FillBuffer(segment);
        // The release store comes after the refill, so a thread that acquires the new count also
        // sees the writes made before it.
        m_dwNotifyCount.store(counter + 1, std::memory_order_release);
        if (!filled) {
            YMLog("YMSoundStream::HandleNotifyMessage(), FillBuffer fail!");
            return false;
        }
        return true;
    }
    // The last segment with file data has been played.
    m_pDSBuffer->Stop();
    // Stop cannot be called here, because it joins the very thread this runs on, so its resets are
    // done in place.
    m_pDSBuffer->SetCurrentPosition(0);
    Rewind();
    ResetEvents();
    m_nQueued = 0;
    m_dwNotifyCount.store(0, std::memory_order_relaxed);
    m_dwEndedAt.store(GetTickCount(), std::memory_order_relaxed);
    // Stored last with release order, so once Tick acquires ENDED it also sees the end time
    // written just before.
    m_nState.store(YMSTREAM_ENDED, std::memory_order_release);
    return false;
}

DWORD SoundStreamThreadProc(LPVOID param)
{
    YMSoundStream* stream = static_cast<YMSoundStream*>(param);
    EnterCriticalSection(&g_csSoundStream);
    while (!g_bSoundStreamStop) {
        if (!stream->HandleNotifyMessage())
            break;
        // Polls about twice a segment, every 30 ms for 60 ms segments, so a played segment is
        // refilled well before the ring comes round to it.
        Sleep(stream->m_dwCurSegmentMs / 2);
    }
    LeaveCriticalSection(&g_csSoundStream);
    return 0;
}

// Silences the buffer first, then waits for the worker, and only then rewinds the file and resets
// the counters, which the worker also changes.
bool YMSoundStream::Stop()
{
    if (!m_bReady) {
        JoinWorker();
        return true;
    }
    m_pDSBuffer->Stop();
    m_pDSBuffer->SetCurrentPosition(0);
    g_bSoundStreamStop = true;
    if (g_bSoundStreamLockMade) {
        // Entering and leaving at once protects nothing; it waits until the worker has seen the
        // flag and given up the lock.
        EnterCriticalSection(&g_csSoundStream);
        LeaveCriticalSection(&g_csSoundStream);
    }
    JoinWorker();
    Rewind();
    ResetEvents();
    m_nQueued = 0;
    m_dwNotifyCount = 0;
    m_lCountdown = 0;
    // Set after the join, so an ENDED stored by the worker in the meantime does not survive.
    m_nState = YMSTREAM_STOPPED;
    return true;
}

bool YMSoundStream::Tick()
{
    int state = m_nState.load(std::memory_order_acquire);
    if (state == YMSTREAM_ENDED) {
        // A stream stays silent from its end until the next tick: a late one is worth a line.
        DWORD silent = GetTickCount() - m_dwEndedAt.load(std::memory_order_relaxed);
        if (silent > kLateTickMs)
            YMLog("YMSoundStream::Tick(), [%s] ended %u ms ago and was silent since",
                  m_szFileName, (unsigned)silent);
        if (!m_bLoop)
            return Stop();
        // The delay runs from the tick that notices the end, not from the end itself: 3000 with
        // ticks 500 ms apart reaches 0 on the sixth later tick, which replays.
        m_lCountdown = LONG(m_dwReplayDelay);
        m_dwLastTick = GetTickCount();
        m_nState = YMSTREAM_WAITING;
        return true;
    }
    if (state == YMSTREAM_WAITING) {
        DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        m_lCountdown -= LONG(now - m_dwLastTick);
        m_dwLastTick = now;
        if (m_lCountdown < 1 && !Play(nullptr)) {
            YMLog("YMSoundStream::Tick() Replay the stream again!");
            return false;
        }
    }
    return true;
}

// Also works when little or nothing is open, so failed opens use it to clean up. m_szFileName is
// kept, and Play can reopen the same file by name.
void YMSoundStream::CloseFile()
{
    Stop();
    JoinWorker();
    if (m_pMp3File) {
        m_pMp3File->Close();
        delete m_pMp3File;
        m_pMp3File = nullptr;
    }
    if (m_pWaveFile) {
        // The reader goes before m_pFile, on which it was opened.
        m_pWaveFile->Close();
        delete m_pWaveFile;
        m_pWaveFile = nullptr;
    }
    if (m_pFile) {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
    if (m_pDSNotify) {
        m_pDSNotify->Release();
        m_pDSNotify = nullptr;
    }
    if (m_pDSBuffer) {
        m_pDSBuffer->Stop();
        m_pDSBuffer->Release();
        m_pDSBuffer = nullptr;
    }
    m_nFileType = -1;
    m_nState = YMSTREAM_STOPPED;
    m_bReady = false;
    m_bEndOfData = false;
}

void YMSoundStream::Release()
{
    // Comes before the lock is deleted and the events are closed, because stopping a ready stream
    // enters the lock and its worker uses both.
    CloseFile();
    if (g_bSoundStreamLockMade) {
        DeleteCriticalSection(&g_csSoundStream);
        g_bSoundStreamLockMade = false;
    }
    CloseEvents();
}
