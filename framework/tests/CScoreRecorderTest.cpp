/*
 * Tests the score table of CScoreRecorder: where a new record is sorted in, the bytes of the saved
 * file, which files Load refuses, and what is left on disk when a save fails part way. The tests
 * work on real files in the current folder and search Game.log for the recorder's messages.
 * Failures and overlapping saves are staged through three static function pointers of the
 * recorder, for writing, for syncing the file and for syncing its folder. A recorder gets its
 * table from Init or Load and must be released before it can take another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/TestUtil.h"
#include "framework/CGameLog.h"
#include "framework/CScoreRecorder.h"
#include "platform/core/Paths.h"
#include "platform/core/Sync.h"

namespace {

// The temporary files of saves of "Records.dat" in the current folder.
std::vector<std::string> TempFiles()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        // The dot after "Records.dat" keeps the table itself out of the list. What stands between
        // that dot and ".tmp" is not checked, so a name such as "Records.dat..0.tmp" counts too.
        std::string name = e.path().filename().string();
        if (name.starts_with("Records.dat.") && name.ends_with(".tmp"))
            names.push_back(name);
    }
    return names;
}

// Gives a test one recorder that has no table yet; the test sets it up with Init, Fill or Load.
class ScoreRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
    }
    void TearDown() override
    {
        g_GameLog.Close();
        // The hooks are static, so one left in place by a test would also act on the saves of the
        // tests after it.
        CScoreRecorder::s_pfnFileWrite = fwrite;
        CScoreRecorder::s_pfnFileSync = FlushFileToDisk;
        CScoreRecorder::s_pfnFolderSync = FlushFolderToDisk;
        m_Recorder.Release();
    }
    bool Logged(const std::string& text)
    {
        // Reads the log back from disk while it is still open. The text may stand anywhere in the
        // file, so a message from an earlier step of the same test matches as well.
        return ReadFile("Game.log").find(text) != std::string::npos;
    }
    ScoreRecord Record(const char* name, int score)
    {
        ScoreRecord r{};
        // 72 bytes are 4 for the size, 64 for the name and 4 for the score, which puts the score
        // at offset 68.
        r.nSize = 72;
        // Copies at most 63 characters; the terminator comes from the zeroed record, as strncpy
        // writes none when it cuts a name.
        strncpy(r.szName, name, sizeof(r.szName) - 1);
        r.nScore = score;
        return r;
    }
    // A table with the given scores, best first, named "P<score>" (a score of 0 stays
    // "Player").
    void Fill(std::initializer_list<int> scores)
    {
        // A failed ASSERT returns from this helper only, and the calling test runs on.
        ASSERT_TRUE(m_Recorder.Init((int)scores.size(), 72, "Player"));
        int place = 0;
        for (int s : scores) {
            ScoreRecord r = Record(("P" + std::to_string(s)).c_str(), s);
            // With the scores given best first, each lands just below those before it, so its
            // place is its index. A score of 0 ties with the zero records of Init, ranks behind
            // them and falls off the table, hence -1.
            ASSERT_EQ(m_Recorder.Insert(&r), s > 0 ? place : -1);
            place++;
        }
    }

    CScoreRecorder m_Recorder;
};

// A valid file of the given records and user data.
std::string ScoreFile(int count, const std::string& userData)
{
    // The header takes 20 bytes: the magic at 0, the version at 4, the count at 8, the record size
    // at 12 and the user data size at 16. The user data follows at 20 and the records come after
    // it.
    std::string s = "FRMM" + Int32Bytes(2) + Int32Bytes(count) + Int32Bytes(72) +
                    Int32Bytes((int32_t)userData.size()) + userData;
    for (int i = 0; i < count; i++) {
        std::string rec(72, '\0');
        // The record size as a little-endian integer: 0x48 is 72.
        memcpy(&rec[0], "\x48\0\0\0", 4);
        std::string name = "Name" + std::to_string(i);
        memcpy(&rec[4], name.data(), name.size());
        // Scores fall by one from 1000, so the records are already in table order.
        PatchInt32(rec, 68, 1000 - i);
        s += rec;
    }
    return s;
}

} // namespace

TEST_F(ScoreRecorderTest, InitGivesNamedZeroRecords)
{
    ASSERT_TRUE(m_Recorder.Init(10, 72, "Player"));
    EXPECT_EQ(m_Recorder.m_nCount, 10);
    for (int i = 0; i < 10; i++) {
        int32_t size;
        // m_pRecords counts in bytes, so record i starts at i * 72.
        memcpy(&size, m_Recorder.m_pRecords + i * 72, 4);
        EXPECT_EQ(size, 72);
        EXPECT_STREQ(m_Recorder.GetName(i), "Player");
        EXPECT_EQ(m_Recorder.GetScore(i), 0);
    }
    EXPECT_FALSE(m_Recorder.Init(10, 72, "Player"));
    EXPECT_TRUE(Logged("- Error: (CScoreRecorder::Init) Object cann't be initialize twice!"));
    // Out of the table: nothing read past it.
    EXPECT_EQ(m_Recorder.GetScore(10), 0);
    EXPECT_STREQ(m_Recorder.GetName(-1), "");
}

TEST_F(ScoreRecorderTest, InitRefusesRecordsTooSmallForNameAndScore)
{
    // 40 bytes cannot hold the 64-byte name, let alone the score at offset 68.
    EXPECT_FALSE(m_Recorder.Init(10, 40, "Player"));
    EXPECT_FALSE(m_Recorder.Init(-1, 72, "Player"));
    EXPECT_EQ(m_Recorder.m_pRecords, nullptr);
    // A larger record keeps name and score in their places.
    ASSERT_TRUE(m_Recorder.Init(3, 100, "Long name that is cut at sixty-three characters, "
                                        "no more and no less, ok"));
    // The given name has 72 characters. The field keeps 63 of them and the terminator.
    EXPECT_EQ(strlen(m_Recorder.GetName(2)), 63u);
    ScoreRecord r = Record("Big", 9);
    EXPECT_EQ(m_Recorder.Insert(&r), 0);
    EXPECT_EQ(m_Recorder.GetScore(0), 9);
    // Inserting at place 0 moves the old rows down by one. Rows 1 and 2 must still match, which
    // shows that the rows are moved in steps of 100 bytes although the inserted record gives 72 as
    // its size.
    EXPECT_STREQ(m_Recorder.GetName(1), m_Recorder.GetName(2));
}

TEST_F(ScoreRecorderTest, InsertOrderAndTies)
{
    Fill({500, 300, 300, 100});
    ScoreRecord tie = Record("Tie", 300);
    // An equal score ranks below those already there: 300 goes to place 3, after both others, and
    // pushes out the 100.
    EXPECT_EQ(m_Recorder.Insert(&tie), 3);
    const int scores[] = {500, 300, 300, 300};
    const char* names[] = {"P500", "P300", "P300", "Tie"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m_Recorder.GetScore(i), scores[i]) << i;
        EXPECT_STREQ(m_Recorder.GetName(i), names[i]) << i;
    }
    ScoreRecord low = Record("Low", 50);
    // The last score is now 300, so 50 finds no place and the table must stay as it is.
    EXPECT_EQ(m_Recorder.Insert(&low), -1);
    EXPECT_STREQ(m_Recorder.GetName(3), "Tie");
    ScoreRecord top = Record("Top", 900);
    // 900 moves the rows down and "Tie" drops off the end, which leaves 900, 500, 300, 300.
    EXPECT_EQ(m_Recorder.Insert(&top), 0);
    EXPECT_STREQ(m_Recorder.GetName(0), "Top");
    EXPECT_STREQ(m_Recorder.GetName(1), "P500");
    EXPECT_EQ(m_Recorder.GetScore(3), 300);
}

TEST_F(ScoreRecorderTest, InsertForcesNameTerminator)
{
    ASSERT_TRUE(m_Recorder.Init(1, 72, nullptr));
    ScoreRecord r = Record("", 10);
    // Fills the whole field, terminator included. Insert has to end the name itself, or the strlen
    // below would run on into the score.
    memset(r.szName, 'A', sizeof(r.szName));
    EXPECT_EQ(m_Recorder.Insert(&r), 0);
    EXPECT_EQ(strlen(m_Recorder.GetName(0)), 63u);
    // A recorder that was not initialised has no rows, so Insert must return -1 without writing.
    CScoreRecorder empty;
    EXPECT_EQ(empty.Insert(&r), -1);
}

TEST_F(ScoreRecorderTest, SaveLoadRoundTrip)
{
    Fill({900, 800, 700, 600, 500, 400, 300, 200, 100, 0});
    int32_t level = 17;
    ASSERT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    std::string bytes = ReadFile("Records.dat");
    // 20 bytes of header, 4 of user data and 10 * 72 of records make 744.
    ASSERT_EQ(bytes.size(), 744u);
    EXPECT_EQ(bytes.substr(0, 4), "FRMM");
    EXPECT_EQ(ReadInt32At(bytes, 4), 2);
    EXPECT_EQ(ReadInt32At(bytes, 8), 10);
    EXPECT_EQ(ReadInt32At(bytes, 12), 72);
    EXPECT_EQ(ReadInt32At(bytes, 16), 4);
    EXPECT_EQ(ReadInt32At(bytes, 20), 17);
    EXPECT_TRUE(TempFiles().empty());

    CScoreRecorder loaded;
    ASSERT_TRUE(loaded.Load("Records.dat"));
    ASSERT_EQ(loaded.m_nCount, 10);
    ASSERT_EQ(loaded.m_nUserDataSize, 4);
    int32_t back;
    memcpy(&back, loaded.m_pUserData, 4);
    EXPECT_EQ(back, 17);
    // Compares the 10 * 72 bytes of the records, so the padding after each name has to survive the
    // round trip too.
    EXPECT_EQ(memcmp(loaded.m_pRecords, m_Recorder.m_pRecords, 720), 0);
    // A recorder that holds a table refuses to load another until Release is called.
    EXPECT_FALSE(loaded.Load("Records.dat"));
    loaded.Release();

    // No user data: a header of size 0.
    ASSERT_TRUE(m_Recorder.Save("Records.dat", nullptr, 4));
    // The null pointer outweighs the size of 4 passed with it: 20 + 720 = 740 bytes.
    EXPECT_EQ(ReadFile("Records.dat").size(), 740u);
    // The case of the name differs on purpose; the file must be found all the same.
    ASSERT_TRUE(loaded.Load("records.DAT"));
    EXPECT_EQ(loaded.m_pUserData, nullptr);
    loaded.Release();
}

TEST_F(ScoreRecorderTest, DamagedFilesAreRefused)
{
    const std::string good = ScoreFile(10, std::string(4, '\x05'));
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Puts one integer of the intact file at another value, so that a case differs from a valid
    // file in a single header field.
    auto patched = [&](size_t at, int32_t v) {
        std::string s = good;
        PatchInt32(s, at, v);
        return s;
    };
    const char* format = "Wrong file format or version.";
    // Most cases break the rule that the file is exactly as long as its header says. With user
    // data of 5 bytes the header asks for 745 while the file has 744. The huge counts would
    // overflow a 32-bit product of count and record size. The file above the cap is consistent in
    // itself, so just the limit on the count can refuse it.
    const Case cases[] = {
        {"empty", "", "Failed to read file header."},
        {"short header", good.substr(0, 19), "Failed to read file header."},
        {"short records", good.substr(0, good.size() - 1), format},
        {"long", good + "x", format},
        {"magic", "FRMX" + good.substr(4), format},
        {"version 1", patched(4, 1), format},
        {"version 3", patched(4, 3), format},
        {"record size 68", patched(12, 68), format},
        {"record size 76", patched(12, 76), format},
        {"count 0", patched(8, 0), format},
        {"negative count", patched(8, -1), format},
        {"huge count", patched(8, 0x7FFFFFFF), format},
        {"count above cap", ScoreFile(SCORE_MAX_RECORDS + 1, ""), format},
        {"negative user data", patched(16, -4), format},
        {"huge user data", patched(16, 0x7FFFFFF0), format},
        {"user data size off by one", patched(16, 5), format},
    };
    for (const Case& c : cases) {
        WriteFile("Damaged.dat", c.bytes);
        // The log is closed and opened anew because many cases share one message, and a line left
        // by an earlier case would satisfy the check.
        g_GameLog.Close();
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
        CScoreRecorder r;
        EXPECT_FALSE(r.Load("Damaged.dat")) << c.what;
        // A refused file must leave the recorder as empty as a new one, otherwise the Init further
        // down would be turned away as a second one.
        EXPECT_EQ(r.m_pRecords, nullptr) << c.what;
        EXPECT_EQ(r.m_nCount, 0) << c.what;
        EXPECT_TRUE(Logged(std::string("(CScoreRecorder::Load) ") + c.message)) << c.what;
        // The caller's fresh table.
        EXPECT_TRUE(r.Init(10, 72, "Player")) << c.what;
        r.Release();
    }
    CScoreRecorder r;
    EXPECT_FALSE(r.Load("Missing.dat"));
    EXPECT_TRUE(Logged("(CScoreRecorder::Load) Failed to open file."));
    EXPECT_FALSE(r.Load(""));
    EXPECT_TRUE(Logged("(CScoreRecorder::Load) Invalid file name."));
}

TEST_F(ScoreRecorderTest, UnterminatedNamesAreCut)
{
    std::string bytes = ScoreFile(2, "");
    // Name i starts at 20 + i * 72 + 4, so at 24 and 96. Overwriting its 64 bytes removes the
    // terminator and stops just short of the score.
    for (int i = 0; i < 2; i++)
        memset(&bytes[20 + i * 72 + 4], 'Z', 64);
    WriteFile("Names.dat", bytes);
    ASSERT_TRUE(m_Recorder.Load("Names.dat"));
    EXPECT_EQ(std::string(m_Recorder.GetName(0)), std::string(63, 'Z'));
    EXPECT_EQ(strlen(m_Recorder.GetName(1)), 63u);
    // The second score is 1000 - 1; cutting the name must not touch it.
    EXPECT_EQ(m_Recorder.GetScore(1), 999);
}

namespace {
size_t g_WriteBudget;
// Stands in for fwrite on a disk that fills up. It lets g_WriteBudget bytes through over several
// calls, then writes what still fits and reports failure, so a partly written file really is on
// disk.
size_t FailingWrite(const void* data, size_t size, size_t count, FILE* file)
{
    size_t bytes = size * count;
    if (bytes > g_WriteBudget) {
        fwrite(data, 1, g_WriteBudget, file);
        // With nothing left, later writes of one byte or more fail as well.
        g_WriteBudget = 0;
        return 0;
    }
    g_WriteBudget -= bytes;
    return fwrite(data, size, count, file);
}
// What the disk held when Save synced: the new file before it replaced the old one, and the
// folder after.
std::string g_TempAtFileSync, g_FileAtFileSync, g_FileAtFolderSync, g_FolderSynced;
// The outcome that WatchedFileSync reports. TearDown does not reset it, so a test that clears it
// must set it back.
bool g_SyncResult = true;

bool WatchedFileSync(FILE* file)
{
    // The flush comes first: until then part of the new file may still sit in the stream's buffer,
    // and reading the temporary file would show it cut short.
    bool ok = FlushFileToDisk(file);
    std::vector<std::string> temp = TempFiles();
    // Stays empty unless exactly one temporary file exists, so a missing or an extra one fails the
    // comparison in the test.
    g_TempAtFileSync = temp.size() == 1 ? ReadFile(temp[0]) : "";
    g_FileAtFileSync = ReadFile("Records.dat");
    return ok && g_SyncResult;
}

bool WatchedFolderSync(const std::string& realPath)
{
    g_FolderSynced = realPath;
    g_FileAtFolderSync = ReadFile("Records.dat");
    return FlushFolderToDisk(realPath);
}
} // namespace

TEST_F(ScoreRecorderTest, SaveSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    Fill({300, 200});
    int32_t level = 1;
    ASSERT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    const std::string before = ReadFile("Records.dat");
    ScoreRecord r = Record("New", 1000);
    // Changes the table between the two saves, so that the bytes of the old and the new file can
    // be told apart.
    m_Recorder.Insert(&r);
    CScoreRecorder::s_pfnFileSync = WatchedFileSync;
    CScoreRecorder::s_pfnFolderSync = WatchedFolderSync;
    ASSERT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    const std::string after = ReadFile("Records.dat");
    EXPECT_NE(after, before);
    EXPECT_EQ(g_TempAtFileSync, after) << "the whole new table is written when it is synced";
    EXPECT_EQ(g_FileAtFileSync, before) << "synced before it replaces the old one";
    EXPECT_EQ(g_FileAtFolderSync, after) << "the folder is synced after the rename";
    EXPECT_EQ(g_FolderSynced, MapPath("Records.dat"));

    // A sync that fails is a failed save: the previous table stays.
    g_SyncResult = false;
    r = Record("Newer", 2000);
    m_Recorder.Insert(&r);
    // The data has been flushed by now and only the reported result is false; Save must still give
    // up before the rename and delete its temporary file.
    EXPECT_FALSE(m_Recorder.Save("Records.dat", &level, 4));
    g_SyncResult = true;
    EXPECT_EQ(ReadFile("Records.dat"), after);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Failed to write file."));
}

namespace {
CScoreRecorder* g_pOther;
std::atomic<bool> g_InOther{false}, g_OtherSaved{false};
// While the first save syncs its file, a second one saves the same table from another thread,
// as another instance of the game would.
bool SaveAnotherMeanwhile(FILE* file)
{
    // The exchange lets the first call alone start a thread. The save in that thread comes through
    // this same hook, finds the flag set and just flushes; without the flag each save would start
    // another.
    if (!g_InOther.exchange(true)) {
        std::thread other([] { g_OtherSaved = g_pOther->Save("Records.dat", nullptr, 0); });
        // Waiting here lets the second save finish, rename included, while the first is still
        // before its own. If Save held a lock common to both recorders during the sync, this join
        // would not return.
        other.join();
    }
    return FlushFileToDisk(file);
}
} // namespace

TEST_F(ScoreRecorderTest, TwoSavesAtOnceWriteFilesOfTheirOwn)
{
    Fill({300, 200});
    CScoreRecorder other;
    // This table has two zero scores, so a top score of 300 on reading back tells whose file
    // stayed.
    ASSERT_TRUE(other.Init(2, 72, "Other"));
    g_pOther = &other;
    g_InOther = false;
    g_OtherSaved = false;
    CScoreRecorder::s_pfnFileSync = SaveAnotherMeanwhile;
    int32_t level = 4;
    EXPECT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    EXPECT_TRUE(g_OtherSaved);
    // The first save renamed its file last.
    CScoreRecorder back;
    ASSERT_TRUE(back.Load("Records.dat"));
    EXPECT_EQ(back.GetScore(0), 300);
    back.Release();
    EXPECT_TRUE(TempFiles().empty());
    other.Release();
}

TEST_F(ScoreRecorderTest, FailedSaveKeepsPreviousTable)
{
    Fill({300, 200, 100});
    int32_t level = 3;
    ASSERT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    const std::string before = ReadFile("Records.dat");
    ScoreRecord r = Record("New", 1000);
    m_Recorder.Insert(&r);

    // Cut off in the header, in the user data and in the records.
    const size_t budgets[] = {0, 10, 22, 100, 200};
    // The file has 20 + 4 + 3 * 72 = 240 bytes. Budgets 0 and 10 end inside the header, 22 inside
    // the user data, and 100 and 200 inside the records.
    for (size_t budget : budgets) {
        g_WriteBudget = budget;
        CScoreRecorder::s_pfnFileWrite = FailingWrite;
        EXPECT_FALSE(m_Recorder.Save("Records.dat", &level, 4)) << budget;
        CScoreRecorder::s_pfnFileWrite = fwrite;
        EXPECT_EQ(ReadFile("Records.dat"), before) << budget;
        EXPECT_TRUE(TempFiles().empty()) << budget;
    }
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Failed to write file header."));
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Failed to write file."));
    CScoreRecorder old;
    ASSERT_TRUE(old.Load("Records.dat"));
    EXPECT_EQ(old.GetScore(0), 300);
    old.Release();

    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(m_Recorder.Save("NoSuchFolder\\Records.dat", &level, 4));
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Failed to open file."));
    EXPECT_FALSE(m_Recorder.Save(nullptr, &level, 4));
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Invalid file name."));
    // An empty recorder or oversized user data would write a file Load refuses.
    EXPECT_FALSE(m_Recorder.Save("Records.dat", &level, SCORE_MAX_USER_DATA + 1));
    CScoreRecorder empty;
    EXPECT_FALSE(empty.Save("Records.dat", nullptr, 0));
    // None of the refused saves above may have replaced the table either.
    EXPECT_EQ(ReadFile("Records.dat"), before);
}

// The player hears of a lost table at once, not at the next start; a good save says nothing.
TEST_F(ScoreRecorderTest, FailedSaveIsSaidOnStandardError)
{
    Fill({300});
    int32_t level = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m_Recorder.Save("Records.dat", &level, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const std::string line = "The score table could not be saved in " + MapPath("Records.dat") +
                             ": the new scores are lost\n";
    // Ends the write inside the 20-byte header.
    g_WriteBudget = 10;
    CScoreRecorder::s_pfnFileWrite = FailingWrite;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_Recorder.Save("Records.dat", &level, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    // With the real fwrite back, the next save can fail only because its folder is missing.
    CScoreRecorder::s_pfnFileWrite = fwrite;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_Recorder.Save("NoSuchFolder\\Records.dat", &level, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The score table could not be saved in " + MapPath("NoSuchFolder\\Records.dat") +
                      ": the new scores are lost\n");
}

// A save killed before its rename leaves its temporary file: the next save removes those of
// processes not running here that were last written an hour ago or more, and only files of that
// exact form. A temporary of a running process (this one, another thread's save; the first
// process) may be a save under way and stays, and so does a recent one of an unknown process
// (a game in a container or on another machine sharing the folder; a clock ahead of ours).
TEST_F(ScoreRecorderTest, SaveRemovesTheTemporariesOfEndedSaves)
{
    Fill({300});
    // No process has an id above 4194304.
    const std::string self = std::to_string(GetCurrentProcessId());
    using std::chrono::minutes;
    // Two hours, well past the limit of one hour.
    const minutes old(120);
    // The rows with a removed file vary the process id, the number and the age. In the others one
    // thing is different: the age, a process that runs, an id that does not fit 32 bits
    // (4294967296, one above the largest accepted here), or the form of the name. The ages 61 and
    // 59 sit on either side of the limit, with a minute to spare for the time the test takes.
    const struct {
        std::string name;
        minutes age;
        bool removed;
    } files[] = {
        {"Records.dat.4194399.0.tmp", old, true},
        {"Records.dat.99999999.17.tmp", old, true},
        {"Records.dat.4294967295.3.tmp", old, true},
        {"Records.dat.4194399.1.tmp", minutes(61), true},
        {"Records.dat.4194399.2.tmp", minutes(0), false},
        {"Records.dat.4194399.4.tmp", minutes(59), false},
        {"Records.dat.4194399.5.tmp", minutes(-10), false},
        {"Records.dat." + self + ".4000000000.tmp", old, false},
        {"Records.dat.1.0.tmp", old, false},
        {"Records.dat.4294967296.0.tmp", old, false},
        {"Records.dat.4194399.tmp", old, false},
        {"Records.dat..0.tmp", old, false},
        {"Records.dat.4194399.0.1.tmp", old, false},
        {"Records.dat.x4194399.0.tmp", old, false},
        {"Records.dat.4194399.0.tmp.part", old, false},
        {"Records.dat.4194399.0.TMP", old, false},
        {"Other.dat.4194399.0.tmp", old, false},
        {"Records.dat.4194399.-1.tmp", old, false},
    };
    // One reading of the clock serves all files, so their ages differ by exactly the minutes
    // given.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& f : files) {
        WriteFile(f.name, "left behind");
        std::filesystem::last_write_time(f.name, now - f.age);
    }
    // A folder with a fitting name and age, which must be left alone as it is no file of a save.
    std::filesystem::create_directory("Records.dat.4194399.9.tmp");
    std::filesystem::last_write_time("Records.dat.4194399.9.tmp", now - old);
    ASSERT_TRUE(m_Recorder.Save("Records.dat", nullptr, 0));
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(f.name), !f.removed) << f.name;
    EXPECT_TRUE(std::filesystem::is_directory("Records.dat.4194399.9.tmp"));
    EXPECT_TRUE(Logged("(CScoreRecorder::Save) Removed Records.dat.4194399.0.tmp, left by a save "
                       "that did not finish."));
    CScoreRecorder back;
    ASSERT_TRUE(back.Load("Records.dat"));
    EXPECT_EQ(back.GetScore(0), 300);
    back.Release();
    // Clears away what was meant to stay, since TempFiles would find it in the other tests;
    // removing a file that is already gone is no error.
    for (const auto& f : files)
        std::filesystem::remove(f.name);
    std::filesystem::remove("Records.dat.4194399.9.tmp");
}
