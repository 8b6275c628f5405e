/*
 * Keeps a score table in one block of equally sized records and moves it to and from a file. Init
 * creates an empty table; Load checks the file header, calls Init for the memory and reads the
 * contents over it. Insert keeps the scores in descending order, and Save writes a complete
 * temporary file before it takes the place of the old one. The blocks are freed by Release, not by
 * the destructor, and Release must also come before a second Init or Load.
 */
#include "framework/CScoreRecorder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "framework/CGameLog.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Sync.h"

// Four bytes without a terminator, as in the header, so it is compared and copied by length and
// not as a string.
static const char s_Magic[4] = {'F', 'R', 'M', 'M'};

size_t (*CScoreRecorder::s_pfnFileWrite)(const void*, size_t, size_t, FILE*) = fwrite;
bool (*CScoreRecorder::s_pfnFileSync)(FILE*) = FlushFileToDisk;
bool (*CScoreRecorder::s_pfnFolderSync)(const std::string&) = FlushFolderToDisk;

CScoreRecorder::CScoreRecorder()
    : m_pRecords(nullptr), m_nCount(0), m_nRecordSize(SCORE_RECORD_SIZE), m_pUserData(nullptr),
      m_nUserDataSize(0)
{
}

CScoreRecorder::~CScoreRecorder()
{
}

// Steps in bytes, because a record may be larger than ScoreRecord; with 72-byte records, index 3
// lies at byte 216. The index is not checked here, so callers must keep it within the table.
char* CScoreRecorder::RecordAt(int index) const
{
    return m_pRecords + (size_t)index * (size_t)m_nRecordSize;
}

bool CScoreRecorder::Init(int count, int recordSize, const char* defaultName)
{
    static const char* src = "CScoreRecorder::Init";
    if (m_pRecords) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Object cann't be initialize twice!");
        return false;
    }
    // The name and the score must lie inside each record.
    if (count < 0 || count > SCORE_MAX_RECORDS || recordSize < (int)sizeof(ScoreRecord) ||
        recordSize > SCORE_MAX_RECORD_SIZE) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid parameters.");
        return false;
    }
    // The spare byte gives even a table of 0 records some memory; a non-null m_pRecords is what
    // marks the object as initialised.
    m_pRecords = new (std::nothrow) char[(size_t)count * (size_t)recordSize + 1];
    if (!m_pRecords) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Not enough memory!");
        return false;
    }
    m_nCount = count;
    m_nRecordSize = recordSize;
    ResetRecords(defaultName);
    return true;
}

void CScoreRecorder::ResetRecords(const char* defaultName)
{
    if (!m_pRecords)
        return;
    memset(m_pRecords, 0, (size_t)m_nCount * (size_t)m_nRecordSize);
    for (int i = 0; i < m_nCount; i++) {
        char* r = RecordAt(i);
        // Copied bytewise because Init accepts record sizes that are not multiples of 4, where the
        // field may be unaligned.
        memcpy(r + offsetof(ScoreRecord, nSize), &m_nRecordSize, sizeof(int32_t));
        if (defaultName && *defaultName) {
            char* name = r + offsetof(ScoreRecord, szName);
            // Copies at most 63 bytes; the last byte is still 0 from the memset, so a longer name
            // is cut but stays terminated.
            strncpy(name, defaultName, sizeof(ScoreRecord::szName) - 1);
        }
    }
}

bool CScoreRecorder::Load(const char* path)
{
    static const char* src = "CScoreRecorder::Load";
    if (m_pRecords) {
        g_GameLog.Log(GAMELOG_ERROR, "CScoreRecorder::Init", "Object cann't be initialize twice!");
        return false;
    }
    if (!path || !*path) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid file name.");
        return false;
    }
    FILE* f = PlatformFopen(path, "rb");
    if (!f) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to open file.");
        return false;
    }
    // Stays -1 when the end of the file cannot be reached, which the next test treats as a failed
    // read.
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    ScoreFileHeader h;
    if (length < 0 || fseek(f, 0, SEEK_SET) != 0 || fread(&h, sizeof(h), 1, f) != 1) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to read file header.");
        fclose(f);
        return false;
    }
    // The ranges are tested before the sizes are used for allocation, and the file length must
    // match exactly: 10 records with 8 bytes of user data need 20 + 8 + 720 = 748 bytes. A
    // truncated or extended file is refused.
    bool valid = memcmp(h.szMagic, s_Magic, 4) == 0 && h.nVersion == SCORE_FILE_VERSION &&
                 h.nRecordSize == SCORE_RECORD_SIZE && h.nCount >= 1 &&
                 h.nCount <= SCORE_MAX_RECORDS && h.nUserDataSize >= 0 &&
                 h.nUserDataSize <= SCORE_MAX_USER_DATA &&
                 (long long)length == (long long)sizeof(h) + h.nUserDataSize +
                                          (long long)h.nCount * h.nRecordSize;
    if (!valid) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Wrong file format or version.");
        fclose(f);
        return false;
    }
    // From here on each failure calls Release, so the object is empty again and another Load or
    // Init can follow.
    if (!Init(h.nCount, h.nRecordSize, nullptr)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize object.");
        fclose(f);
        Release();
        return false;
    }
    if (h.nUserDataSize > 0) {
        m_pUserData = new (std::nothrow) char[h.nUserDataSize];
        if (!m_pUserData) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to allocate memory for user data.");
            fclose(f);
            Release();
            return false;
        }
        m_nUserDataSize = h.nUserDataSize;
        if (fread(m_pUserData, (size_t)h.nUserDataSize, 1, f) != 1) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to read user data.");
            fclose(f);
            Release();
            return false;
        }
    }
    // The whole block is read as a single item, so a partial read returns 0 and counts as failure.
    // The header check has ensured at least one record.
    if (fread(m_pRecords, (size_t)m_nCount * (size_t)m_nRecordSize, 1, f) != 1) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to read records.");
        fclose(f);
        Release();
        return false;
    }
    fclose(f);
    // The file may hold 64 name bytes without a zero; GetName hands the name out as a C string, so
    // the last byte is forced to 0.
    for (int i = 0; i < m_nCount; i++)
        RecordAt(i)[offsetof(ScoreRecord, szName) + sizeof(ScoreRecord::szName) - 1] = 0;
    return true;
}

// The user data stored is what the caller passes, not m_pUserData; a null pointer or a size of 0
// or less stores none.
bool CScoreRecorder::Save(const char* path, const void* userData, int userDataSize)
{
    if (WriteTable(path, userData, userDataSize))
        return true;
    // The player would otherwise learn of it only at the next start.
    std::string line = "The score table could not be saved in " +
                       (path && *path ? MapPath(path) : std::string("(no file)")) +
                       ": the new scores are lost";
    OutputWarningString(line.c_str());
    return false;
}

bool CScoreRecorder::WriteTable(const char* path, const void* userData, int userDataSize)
{
    static const char* src = "CScoreRecorder::Save";
    if (!path || !*path) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid file name.");
        return false;
    }
    // A file that Load would refuse is never written over a good one.
    if (!m_pRecords || m_nCount < 1) {
        g_GameLog.Log(GAMELOG_ERROR, src, "No records to save.");
        return false;
    }
    int32_t dataSize = (userData && userDataSize > 0) ? userDataSize : 0;
    if (dataSize > SCORE_MAX_USER_DATA) {
        g_GameLog.Log(GAMELOG_ERROR, src, "User data too large.");
        return false;
    }
    std::string real = MapPath(path);
    RemoveStaleTemporaries(real);
    // A name of its own for each save: another instance or thread saving at the same time
    // writes its own file (a process id is not shared while the process lives).
    static std::atomic<unsigned> s_saves{0};
    // The third save of process 1234 writes "Records.dat.1234.2.tmp". RemoveStaleTemporaries takes
    // this pattern apart, so both must change together. The file lies in the folder of the target,
    // so the rename need not cross file systems.
    std::string temp = real + "." + std::to_string(GetCurrentProcessId()) + "." +
                       std::to_string(s_saves++) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb+");
    if (!f) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to open file.");
        return false;
    }
    ScoreFileHeader h;
    memcpy(h.szMagic, s_Magic, 4);
    h.nVersion = SCORE_FILE_VERSION;
    h.nCount = m_nCount;
    h.nRecordSize = m_nRecordSize;
    h.nUserDataSize = dataSize;
    if (s_pfnFileWrite(&h, sizeof(h), 1, f) != 1) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to write file header.");
        fclose(f);
        remove(temp.c_str());
        return false;
    }
    // Without user data the write is skipped, because fwrite returns 0 for an item of size 0 and
    // that would look like a failure.
    bool ok = dataSize == 0 || s_pfnFileWrite(userData, (size_t)dataSize, 1, f) == 1;
    ok = ok && s_pfnFileWrite(m_pRecords, (size_t)m_nCount * (size_t)m_nRecordSize, 1, f) == 1;
    ok = ok && s_pfnFileSync(f);
    // fclose stands first so that the file is closed even when a write has failed; its result
    // counts because buffered data may fail only at this point.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to write file.");
        remove(temp.c_str());
        return false;
    }
    // Until this rename the old table is untouched; a failure before it costs only the temporary
    // file.
    if (rename(temp.c_str(), real.c_str()) != 0) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to replace file.");
        remove(temp.c_str());
        return false;
    }
    // Without this the rename itself may not survive a power cut.
    if (!s_pfnFolderSync(real))
        g_GameLog.Log(GAMELOG_WARNING, src, "Failed to sync the folder of the file.");
    // The new table is in place by now, so a failed folder sync is logged but does not make the
    // save fail.
    return true;
}

// A save killed before its rename leaves "<file>.<process>.<n>.tmp" behind: such a file of a
// process not running here is removed once it has not been written for an hour. Those of
// running processes may be saves under way, and so may recent ones of a process id this machine
// does not know: a game in a container or on another machine that shares the folder.
void CScoreRecorder::RemoveStaleTemporaries(const std::string& realPath)
{
    std::filesystem::path real(realPath);
    std::string prefix = real.filename().string() + ".";
    // A bare file name has no parent path, so the current folder is searched.
    std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : ".";
    std::error_code ec;
    // The error codes replace exceptions: a folder that cannot be read ends the loop, and the save
    // goes on.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // 4 is the length of ".tmp". The length test comes first so that the subtraction below
        // cannot wrap; "Records.dat.1234.2.tmp" leaves "1234.2".
        if (name.size() <= prefix.size() + 4 || !name.starts_with(prefix) ||
            !name.ends_with(".tmp") || !it->is_regular_file(ec))
            continue;
        // The process id and the save's number, digits only.
        std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        size_t dot = middle.find('.');
        // The limit of 10 digits keeps std::stoull from throwing on a number out of range.
        auto digits = [](const std::string& t) {
            return !t.empty() && t.size() <= 10 &&
                   t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dot == std::string::npos || !digits(middle.substr(0, dot)) ||
            !digits(middle.substr(dot + 1)))
            continue;
        unsigned long long process = std::stoull(middle.substr(0, dot));
        // Ten digits can exceed 32 bits; without the first test the cast would cut the number and
        // ask about a different process.
        if (process > 0xFFFFFFFFull || ProcessExists((DWORD)process))
            continue;
        std::error_code timeError;
        std::filesystem::file_time_type written = it->last_write_time(timeError);
        // A file whose age cannot be read is kept, and so is one dated in the future, since its
        // negative age is below an hour.
        if (timeError ||
            std::filesystem::file_time_type::clock::now() - written < std::chrono::hours(1))
            continue;
        std::error_code removed;
        // Returns false if the file has already gone, for example through another instance, so
        // only an actual removal is logged.
        if (std::filesystem::remove(it->path(), removed))
            g_GameLog.Log(GAMELOG_LOG, "CScoreRecorder::Save",
                          "Removed %s, left by a save that did not finish.", name.c_str());
    }
}

void CScoreRecorder::Release()
{
    delete[] m_pUserData;
    m_pUserData = nullptr;
    m_nUserDataSize = 0;
    delete[] m_pRecords;
    m_pRecords = nullptr;
    m_nCount = 0;
}

// Relies on descending order and takes the place of the first lower score: in 500, 300, 300, 100 a
// new 300 gets index 3 and the 100 drops out. In a freshly reset table all scores are 0, so a
// score of 0 or less finds no place.
int CScoreRecorder::Insert(const ScoreRecord* record)
{
    if (m_nCount <= 0 || !m_pRecords || !record)
        return -1;
    int place = -1;
    for (int i = 0; i < m_nCount; i++) {
        if (GetScore(i) < record->nScore) {
            place = i;
            break;
        }
    }
    if (place < 0)
        return -1;
    size_t size = (size_t)m_nRecordSize;
    // Moves the lower records down by one and overwrites the last; with 4 records and place 1, two
    // are moved. The ranges overlap, hence memmove.
    if (place < m_nCount - 1)
        memmove(RecordAt(place + 1), RecordAt(place), (size_t)(m_nCount - 1 - place) * size);
    char* r = RecordAt(place);
    // Only the 72 bytes of ScoreRecord are copied, so in larger records the rest would otherwise
    // keep bytes of the record that stood here.
    memset(r, 0, size);
    memcpy(r, record, sizeof(ScoreRecord));
    r[offsetof(ScoreRecord, szName) + sizeof(ScoreRecord::szName) - 1] = 0;
    return place;
}

int CScoreRecorder::GetScore(int index) const
{
    if (index < 0 || index >= m_nCount || !m_pRecords)
        return 0;
    int32_t score;
    memcpy(&score, RecordAt(index) + offsetof(ScoreRecord, nScore), sizeof(score));
    return score;
}

// The pointer leads into the table itself: Insert or ResetRecords may change the text behind it,
// and Release ends its life.
const char* CScoreRecorder::GetName(int index) const
{
    if (index < 0 || index >= m_nCount || !m_pRecords)
        return "";
    return RecordAt(index) + offsetof(ScoreRecord, szName);
}
