// The high-score table: fixed-size records kept sorted by score and an opaque block of user
// data, stored in one binary file (Records.dat).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The layout the recorder relies on inside each record.
struct ScoreRecord {
    int32_t nSize;
    char szName[64];
    int32_t nScore;
};
static_assert(sizeof(ScoreRecord) == 72, "a score record is 72 bytes");

// File header: "FRMM", version, record count, record size, user-data size.
struct ScoreFileHeader {
    char szMagic[4];
    int32_t nVersion;
    int32_t nCount;
    int32_t nRecordSize;
    int32_t nUserDataSize;
};
static_assert(sizeof(ScoreFileHeader) == 20, "the score file header is 20 bytes");

#define SCORE_FILE_VERSION 2
#define SCORE_RECORD_SIZE 72
#define SCORE_MAX_RECORDS 1000
#define SCORE_MAX_RECORD_SIZE 4096
#define SCORE_MAX_USER_DATA 4096

class CScoreRecorder {
public:
    CScoreRecorder();
    virtual ~CScoreRecorder();

    bool Init(int count, int recordSize, const char* defaultName);
    bool Load(const char* path);
    // Writes a temporary file beside path and renames it over path, so a failed save keeps
    // the previous table.
    bool Save(const char* path, const void* userData, int userDataSize);
    void Release();
    void ResetRecords(const char* defaultName);
    // The place taken, or -1 (equal scores stay ahead of the new record).
    int Insert(const ScoreRecord* record);
    // 0 and "" for an index outside the table.
    int GetScore(int index) const;
    const char* GetName(int index) const;

    // The writes of Save go through this (fwrite by default); tests make it fail.
    static size_t (*s_pfnFileWrite)(const void* data, size_t size, size_t count, FILE* file);
    // The new file is synced before it replaces the old one, its folder after; tests watch.
    static bool (*s_pfnFileSync)(FILE* file);
    static bool (*s_pfnFolderSync)(const std::string& realPath);

    char* m_pRecords;
    int32_t m_nCount;
    int32_t m_nRecordSize;
    char* m_pUserData;
    int32_t m_nUserDataSize;

private:
    char* RecordAt(int index) const;
    bool WriteTable(const char* path, const void* userData, int userDataSize);
    static void RemoveStaleTemporaries(const std::string& realPath);
};
