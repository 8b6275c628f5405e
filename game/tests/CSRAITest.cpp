/*
 * Tests the way from the tuning script to the numbers of a level: a script is written to disk or
 * into a package, CSRAI::Init reads it into m_Params, and GetLevelParams derives a level's values
 * from there. The table kLines serves both ends, as FullScript turns it into a script and the
 * first test compares the fields with its expected numbers. The fixture sets up the file module,
 * the log and an empty script path that the tests share. Other tests use short scripts of their
 * own for level growth, missing steps, token matching and number limits.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "framework/CGameLog.h"
#include "game/CSRAI.h"
#include "platform/core/Paths.h"
#include "tools/pcktool/PckWriter.h"

namespace {

// Ties a script keyword to the value written behind it and to the field it must fill. In each
// entry one of the two member pointers is set and the other is null. The expected number differs
// from the text where the reader flips the sign: "70" becomes -70 in nPenalty and "300" becomes
// -300 in nAircraftIntervalInc.
struct ScriptLine {
    const char* keyword;
    // An empty string makes FullScript write the keyword alone on its line; the field is then
    // expected to be 0.
    const char* value;
    int32_t TuningParams::*intField;
    float TuningParams::*floatField;
    // A double holds the table's integers and fractions exactly, so the casts to int32_t and float
    // in the test lose nothing.
    double expected;
};

// Every keyword with a value of its own; the last one is given without a value.
const ScriptLine kLines[] = {
    // 总关数
    {"\xD7\xDC\xB9\xD8\xCA\xFD",
     "20", &TuningParams::nLevelCount, nullptr, 20},
    // 生命数
    {"\xC9\xFA\xC3\xFC\xCA\xFD",
     "5", &TuningParams::nLives, nullptr, 5},
    // 每隔几关出现奖励关
    {"\xC3\xBF\xB8\xF4\xBC\xB8\xB9\xD8\xB3\xF6\xCF\xD6\xBD\xB1\xC0\xF8\xB9\xD8",
     "4", &TuningParams::nBonusSpacing, nullptr, 4},
    // 奖励关飞机个数
    {"\xBD\xB1\xC0\xF8\xB9\xD8\xB7\xC9\xBB\xFA\xB8\xF6\xCA\xFD",
     "12", &TuningParams::nBonusTransports, nullptr, 12},
    // 奖励关奖励分数
    {"\xBD\xB1\xC0\xF8\xB9\xD8\xBD\xB1\xC0\xF8\xB7\xD6\xCA\xFD",
     "5000", &TuningParams::nBonusReward, nullptr, 5000},
    // 击中所有伞兵狼奖励
    {"\xBB\xF7\xD6\xD0\xCB\xF9\xD3\xD0\xC9\xA1\xB1\xF8\xC0\xC7\xBD\xB1\xC0\xF8",
     "800", &TuningParams::nAllWolvesReward, nullptr, 800},
    // 每架敌机的得分
    {"\xC3\xBF\xBC\xDC\xB5\xD0\xBB\xFA\xB5\xC4\xB5\xC3\xB7\xD6",
     "150", &TuningParams::nAircraftScore, nullptr, 150},
    // 每只狼的得分
    {"\xC3\xBF\xD6\xBB\xC0\xC7\xB5\xC4\xB5\xC3\xB7\xD6",
     "60", &TuningParams::nWolfScore, nullptr, 60},
    // 每个其他物品的扣分
    {"\xC3\xBF\xB8\xF6\xC6\xE4\xCB\xFB\xCE\xEF\xC6\xB7\xB5\xC4\xBF\xDB\xB7\xD6",
     "70", &TuningParams::nPenalty, nullptr, -70},
    // 每关必须击中的敌机个数
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6"
     "\xCA\xFD",
     "6", &TuningParams::nMustDestroy, nullptr, 6},
    // 每关必须击中的敌机个数增量
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6"
     "\xCA\xFD\xD4\xF6\xC1\xBF",
     "2", &TuningParams::nMustDestroyInc, nullptr, 2},
    // 每关必须击中的最大敌机个数
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xD7\xEE\xB4\xF3\xB5\xD0"
     "\xBB\xFA\xB8\xF6\xCA\xFD",
     "40", &TuningParams::nMustDestroyMax, nullptr, 40},
    // 同时出现的敌机数量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xCA\xFD\xC1\xBF",
     "16", &TuningParams::nAircraftAtOnce, nullptr, 16},
    // 同时出现的敌机数量增量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xCA\xFD\xC1\xBF\xD4\xF6"
     "\xC1\xBF",
     "1", &TuningParams::nAircraftAtOnceInc, nullptr, 1},
    // 同时出现的敌机最大数量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xD7\xEE\xB4\xF3\xCA\xFD"
     "\xC1\xBF",
     "26", &TuningParams::nAircraftAtOnceMax, nullptr, 26},
    // 敌机飞行速度
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xCB\xD9\xB6\xC8",
     "30.5", nullptr, &TuningParams::fAircraftSpeed, 30.5},
    // 敌机飞行速度增量
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xCB\xD9\xB6\xC8\xD4\xF6\xC1\xBF",
     "2.25", nullptr, &TuningParams::fAircraftSpeedInc, 2.25},
    // 敌机飞行最大速度
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xD7\xEE\xB4\xF3\xCB\xD9\xB6\xC8",
     "80.75", nullptr, &TuningParams::fAircraftSpeedMax, 80.75},
    // 敌机出现时间间隔
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     "4500", &TuningParams::nAircraftInterval, nullptr, 4500},
    // 敌机出现时间间隔减量
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4\xBC\xF5\xC1\xBF",
     "300", &TuningParams::nAircraftIntervalInc, nullptr, -300},
    // 敌机出现时间最短间隔
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xD7\xEE\xB6\xCC\xBC\xE4\xB8\xF4",
     "450", &TuningParams::nAircraftIntervalMin, nullptr, 450},
    // 同时跳伞的狼的个数
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xB8\xF6\xCA\xFD",
     "7", &TuningParams::nWolvesAtOnce, nullptr, 7},
    // 同时跳伞的狼的个数增量
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xB8\xF6\xCA\xFD\xD4\xF6"
     "\xC1\xBF",
     "8", &TuningParams::nWolvesAtOnceInc, nullptr, 8},
    // 同时跳伞的狼的最大个数
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xD7\xEE\xB4\xF3\xB8\xF6"
     "\xCA\xFD",
     "160", &TuningParams::nWolvesAtOnceMax, nullptr, 160},
    // 狼打开伞的时间
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4",
     "2000", &TuningParams::nParachuteTime, nullptr, 2000},
    // 狼打开伞的时间增量
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4\xD4\xF6\xC1\xBF",
     "250", &TuningParams::nParachuteTimeInc, nullptr, 250},
    // 狼打开伞的最迟时间
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xD7\xEE\xB3\xD9\xCA\xB1\xBC\xE4",
     "9000", &TuningParams::nParachuteTimeMax, nullptr, 9000},
    // 开始出现干扰物的关
    {"\xBF\xAA\xCA\xBC\xB3\xF6\xCF\xD6\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB9\xD8",
     "10", &TuningParams::nDistractorLevel, nullptr, 10},
    // 干扰物的出现概率
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     "15", &TuningParams::nDistractorChance, nullptr, 15},
    // 过几关增加一次干扰物的出现概率
    {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5\xCE\xEF"
     "\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     "3", &TuningParams::nDistractorEvery, nullptr, 3},
    // 干扰物的出现概率增量
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA\xD4\xF6\xC1\xBF",
     "14", &TuningParams::nDistractorChanceInc, nullptr, 14},
    // 干扰物的最大出现概率
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xD7\xEE\xB4\xF3\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     "95", &TuningParams::nDistractorChanceMax, nullptr, 95},
    // 开始出现特殊物品的关
    {"\xBF\xAA\xCA\xBC\xB3\xF6\xCF\xD6\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB5\xC4\xB9\xD8",
     "13", &TuningParams::nAirlinerLevel, nullptr, 13},
    // 特殊物品出现概率
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     "17", &TuningParams::nAirlinerChance, nullptr, 17},
    // 特殊物品出现概率增量
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA\xD4\xF6\xC1\xBF",
     "19", &TuningParams::nAirlinerChanceInc, nullptr, 19},
    // 特殊物品最大出现概率
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xD7\xEE\xB4\xF3\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     "97", &TuningParams::nAirlinerChanceMax, nullptr, 97},
    // 落地伞兵狼数量
    {"\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF",
     "21", &TuningParams::nLandedWolves, nullptr, 21},
    // 过几关增加一次落地伞兵狼数量
    {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xC2\xE4\xB5\xD8\xC9\xA1"
     "\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF",
     "11", &TuningParams::nLandedWolvesEvery, nullptr, 11},
    // 落地伞兵狼数量增量
    {"\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF\xD4\xF6\xC1\xBF",
     "23", &TuningParams::nLandedWolvesInc, nullptr, 23},
    // 速射炮时间间隔
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     "90", &TuningParams::nRapidInterval, nullptr, 90},
    // 散射炮时间间隔
    {"\xC9\xA2\xC9\xE4\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     "110", &TuningParams::nScatterInterval, nullptr, 110},
    // 爆炸炮时间间隔
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     "700", &TuningParams::nExplosiveInterval, nullptr, 700},
    // 速射炮散射范围
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xC9\xA2\xC9\xE4\xB7\xB6\xCE\xA7",
     "3.5", nullptr, &TuningParams::fScatterSpread, 3.5},
    // 伞兵狼无伞时的下落速度
    {"\xC9\xA1\xB1\xF8\xC0\xC7\xCE\xDE\xC9\xA1\xCA\xB1\xB5\xC4\xCF\xC2\xC2\xE4\xCB\xD9"
     "\xB6\xC8",
     "45.5", nullptr, &TuningParams::fFreeFallSpeed, 45.5},
    // 伞兵狼有伞时的下落速度
    {"\xC9\xA1\xB1\xF8\xC0\xC7\xD3\xD0\xC9\xA1\xCA\xB1\xB5\xC4\xCF\xC2\xC2\xE4\xCB\xD9"
     "\xB6\xC8",
     "8.75", nullptr, &TuningParams::fParachuteFallSpeed, 8.75},
    // 速射炮威力
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xCD\xFE\xC1\xA6",
     "31", &TuningParams::nRapidPower, nullptr, 31},
    // 散射炮威力
    {"\xC9\xA2\xC9\xE4\xC5\xDA\xCD\xFE\xC1\xA6",
     "27", &TuningParams::nScatterPower, nullptr, 27},
    // 爆炸炮威力
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xCD\xFE\xC1\xA6",
     "220", &TuningParams::nExplosivePower, nullptr, 220},
    // 爆炸炮感应范围
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xB8\xD0\xD3\xA6\xB7\xB6\xCE\xA7",
     "14.5", nullptr, &TuningParams::fExplosiveRange, 14.5},
    // 爆炸炮爆炸范围
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xB1\xAC\xD5\xA8\xB7\xB6\xCE\xA7",
     "25.25", nullptr, &TuningParams::fBlastRadius, 25.25},
    // 运输机生命
    {"\xD4\xCB\xCA\xE4\xBB\xFA\xC9\xFA\xC3\xFC",
     "330", &TuningParams::nTransportLife, nullptr, 330},
    // 直升机生命
    {"\xD6\xB1\xC9\xFD\xBB\xFA\xC9\xFA\xC3\xFC",
     "180", &TuningParams::nHelicopterLife, nullptr, 180},
    // 民航机生命
    {"\xC3\xF1\xBA\xBD\xBB\xFA\xC9\xFA\xC3\xFC",
     "", &TuningParams::nAirlinerLife, nullptr, 0},

};
// FullScript counts down from index 52, so a new entry needs a change there as well as here;
// otherwise it would not get into the script.
static_assert(sizeof(kLines) / sizeof(kLines[0]) == 53, "one line per keyword");

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps CR LF pairs as they are in the file. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& data)
{
    // Truncating matters when a test writes a second script: nothing of the first may remain
    // behind it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// The keywords in reverse order, so the line without a value comes first; with comments,
// trailing words, separators, CR LF line ends and an unknown keyword among them.
std::string FullScript()
{
    std::string s = "// \xB5\xDA\xD2\xBB\xB9\xD8 tuning\r\n"; // 第一关
    s += "/* block\n   comment */\n";
    // Entry 52 has no value and is followed at once by the next keyword. A reader that looked for
    // the value past the line end would swallow that keyword.
    for (int i = 52; i >= 0; --i) {
        const ScriptLine& line = kLines[i];
        s += line.keyword;
        if (*line.value) {
            // The index picks the separator and the tail, so the forms are spread over the table:
            // entry 4 gets a tab and trailing words, entry 5 a comma, a semicolon and CR LF. No
            // 999 may reach a field.
            switch (i % 4) {
            case 0:
                s += std::string("\t") + line.value + " trailing words 999\n";
                break;
            case 1:
                s += std::string(",") + line.value + ";\r\n";
                break;
            case 2:
                s += std::string(" ") + line.value + " // 999\n";
                break;
            default:
                s += std::string("  ") + line.value + " /* 999 */\n";
                break;
            }
        } else {
            s += "\n";
        }
        // The unknown keyword stands between known ones, so the entries from 25 down show that
        // reading goes on after it.
        if (i == 26)
            s += "\xCE\xB4\xD6\xAA\xC3\xFC\xC1\xEE 42\n"; // 未知命令
    }
    return s;
}

std::string WinCwd()
{
    char cwd[MAX_PATH];
    GetCurrentDirectory(sizeof(cwd), cwd);
    return cwd;
}

// Gives each test a closed package, a running file module, an open log and no script on disk. The
// tests use the same file names in the current directory, so they must not run at the same time in
// one directory.
class CSRAITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A package still open from elsewhere would be read in place of the script on disk.
        CloseFilePackage();
        ASSERT_TRUE(InitializeFileModule(false));
        // Init reports through this log, so it is opened before a test calls Init. Tests that
        // compare the whole text need it to start empty.
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
        // The directory may exist from an earlier test, so a failure here does not matter.
        mkdir("AI", 0777);
        // MissingScriptFails depends on this: a script left by another test would make its Init
        // succeed.
        remove("AI/AI.txt");
    }
    void TearDown() override
    {
        g_GameLog.Close();
        // Also closes the package that ReadsTheScriptFromThePackage leaves open.
        CloseFilePackage();
        FinalizeFileModule();
    }
    // Names, in Windows form and as a full path, the same file that InitWith writes as AI/AI.txt.
    std::string ScriptPath() { return WinCwd() + "\\AI\\AI.txt"; }
    bool InitWith(CSRAI& ai, const std::string& script)
    {
        // The script is replaced on each call, so a test can run Init again on the same object
        // with other text.
        WriteAll("AI/AI.txt", script);
        return ai.Init(ScriptPath().c_str());
    }
    std::string GameLog() { return ReadAll("Game.log"); }
};

} // namespace

TEST_F(CSRAITest, ReadsEveryKeywordIntoItsField)
{
    CSRAI ai;
    ASSERT_TRUE(InitWith(ai, FullScript()));
    // No two entries share a value, so a keyword stored in another one's field fails here, and the
    // printed value tells which entry it was.
    for (const ScriptLine& line : kLines) {
        if (line.intField)
            EXPECT_EQ(ai.m_Params.*line.intField, (int32_t)line.expected) << line.value;
        else
            EXPECT_FLOAT_EQ(ai.m_Params.*line.floatField, (float)line.expected) << line.value;
    }
    // Comparing the whole log also shows that the comments, separators and trailing words caused
    // no warning, and that the 42 behind the unknown keyword was not taken for a command.
    EXPECT_EQ(GameLog(), "- Warning: (CSRAI::ParseCommand) Unknown command: "
                         "\xCE\xB4\xD6\xAA\xC3\xFC\xC1\xEE\n"); // 未知命令
}

TEST_F(CSRAITest, LevelParamsOfANormalAndABonusLevel)
{
    CSRAI ai;
    ASSERT_TRUE(InitWith(ai, FullScript()));
    LevelParams p;
    // The filler makes a field that GetLevelParams does not write fail the checks below instead of
    // passing by chance.
    memset(&p, 0xCD, sizeof(p));
    ai.GetLevelParams(13, false, &p);
    EXPECT_EQ(p.nLevel, 13);
    EXPECT_EQ(p.bBonus, 0);
    // The level passed in counts from 0 and the script's levels from 1, so 13 stands for level 14,
    // past the first levels 10 and 13.
    EXPECT_EQ(p.bDistractors, 1);
    EXPECT_EQ(p.bAirliners, 1);
    EXPECT_EQ(p.bReserved, 0);
    EXPECT_EQ(p.nBonusTransports, 12);
    EXPECT_EQ(p.nBonusReward, 5000);
    EXPECT_EQ(p.nWolfScore, 60);
    EXPECT_EQ(p.nAircraftScore, 150);
    EXPECT_EQ(p.nPenalty, -70);
    EXPECT_EQ(p.nAllWolvesReward, 800);
    EXPECT_EQ(p.nRapidPower, 31);
    EXPECT_EQ(p.nScatterPower, 27);
    EXPECT_EQ(p.nExplosivePower, 220);
    EXPECT_EQ(p.nTransportLife, 330);
    EXPECT_EQ(p.nHelicopterLife, 180);
    EXPECT_EQ(p.nAirlinerLife, 0);
    // Grows by the increment for each level: 6 + 26 = 32, below the maximum of 40.
    EXPECT_EQ(p.nMustDestroy, 6 + 2 * 13);
    EXPECT_EQ(p.nWolvesAtOnce, 7 + 8 * 13);
    // 16 + 1 * 13 = 29 is above the script's maximum, so 26 is used.
    EXPECT_EQ(p.nAircraftAtOnce, 26);
    EXPECT_FLOAT_EQ(p.fAircraftSpeed, 30.5f + 2.25f * 13);
    EXPECT_FLOAT_EQ(p.fParachuteFallSpeed, 8.75f);
    EXPECT_FLOAT_EQ(p.fFreeFallSpeed, 45.5f);
    // This value shrinks with the level: 4500 - 3900 = 600, still above the minimum of 450.
    EXPECT_EQ(p.nAircraftInterval, 4500 - 300 * 13);
    EXPECT_EQ(p.nParachuteTime, 2000 + 250 * 13);
    // Growth starts at the first distractor level and comes in whole steps: (14 - 10) / 3 is 1, so
    // the chance is 15 + 14 = 29.
    EXPECT_EQ(p.nDistractorChance, 15 + 14 * ((13 + 1 - 10) / 3));
    // One level past the start at 13 gives 17 + 19 = 36, below the maximum of 97.
    EXPECT_EQ(p.nAirlinerChance, 17 + 19 * (13 + 1 - 13));
    // These steps count from level 0, not from a first level: 13 / 11 is 1, so 21 + 23 = 44. The
    // table has no keyword for a maximum here.
    EXPECT_EQ(p.nLandedWolves, 21 + 23 * (13 / 11));

    LevelParams b;
    ai.GetLevelParams(13, true, &b);
    EXPECT_EQ(b.bBonus, 1);
    // A bonus level replaces two derived values: 0 stands in place of 32, and 1000 in place of 26,
    // beyond the script's maximum.
    EXPECT_EQ(b.nMustDestroy, 0);
    EXPECT_EQ(b.nAircraftAtOnce, 1000);
    // Everything else is the normal level's.
    b.bBonus = 0;
    b.nMustDestroy = p.nMustDestroy;
    b.nAircraftAtOnce = p.nAircraftAtOnce;
    // The byte comparison also covers fields that this test does not name. It needs GetLevelParams
    // to write the whole struct, because p began as filler and b was not initialised.
    EXPECT_EQ(memcmp(&b, &p, sizeof(p)), 0);

    // Before their first levels neither distractors nor airliners come.
    ai.GetLevelParams(8, false, &p);
    EXPECT_EQ(p.bDistractors, 0);
    EXPECT_EQ(p.bAirliners, 0);
    EXPECT_EQ(p.nDistractorChance, 0);
    EXPECT_EQ(p.nAirlinerChance, 0);
    // Level 9 is the script's level 10, so distractors begin. (10 - 10) / 3 gives no step yet and
    // the chance is the base of 15, while airliners wait for level 13.
    ai.GetLevelParams(9, false, &p);
    EXPECT_EQ(p.bDistractors, 1);
    EXPECT_EQ(p.nDistractorChance, 15);
    EXPECT_EQ(p.bAirliners, 0);
}

TEST_F(CSRAITest, ReadsTheScriptFromThePackage)
{
    {
        // The inner block ends the writer's life before the package is opened for reading.
        PckWriter writer;
        ASSERT_TRUE(writer.Create("Game.pck")) << writer.Error();
        std::string script = FullScript();
        // The entry is named relative to the current directory while Init gets the full path, so
        // the lookup has to bring the two together.
        ASSERT_TRUE(writer.AddFile("AI\\AI.txt", script.data(), script.size()));
        ASSERT_TRUE(writer.Close()) << writer.Error();
    }
    ASSERT_TRUE(OpenFilePackage("Game.pck"));
    // The disk copy is not read while the package is open.
    WriteAll("AI/AI.txt", std::string(kLines[0].keyword) + " 77\n");
    CSRAI ai;
    ASSERT_TRUE(ai.Init(ScriptPath().c_str()));
    // The copy on disk would give 77 here.
    EXPECT_EQ(ai.m_Params.nLevelCount, 20);
    EXPECT_EQ(ai.m_Params.nAircraftIntervalInc, -300);
    EXPECT_FLOAT_EQ(ai.m_Params.fBlastRadius, 25.25f);
}

TEST_F(CSRAITest, MissingScriptFails)
{
    CSRAI ai;
    // A value other than 0 is needed to show that Init clears the parameters even when it fails.
    ai.m_Params.nLives = 3;
    EXPECT_FALSE(ai.Init(ScriptPath().c_str()));
    EXPECT_EQ(ai.m_Params.nLives, 0);
    EXPECT_EQ(GameLog(), "- Error: (CSRAI::Init) Failed to open config file.\n");
}

// Uses no fixture, since the functions under test are static and need neither files nor the log.
TEST(CSRAI, ComputeLevelValue)
{
    // A row expects base + increment * (n / every) with whole division, then held at the limit.
    // With base 10, increment 5, limit 30 and a step of 2, n = 1 stays at 10, n = 2 gives 15, and
    // n = 10 gives 35, held at 30.
    struct Case {
        int base, increment, limit;
        // False takes the smaller of value and limit, true the larger. A falling value needs the
        // latter: 5000 - 300 * 20 = -1000 becomes 2000.
        bool useMax;
        int n, every, expected;
    } cases[] = {
        {5, 1, 10, false, 0, 1, 5},
        {5, 1, 10, false, 4, 1, 9},
        {5, 1, 10, false, 5, 1, 10},
        {5, 1, 10, false, 6, 1, 10},
        {5000, -300, 2000, true, 4, 1, 3800},
        {5000, -300, 2000, true, 20, 1, 2000},
        {10, 5, 30, false, 0, 2, 10},
        {10, 5, 30, false, 1, 2, 10},
        {10, 5, 30, false, 2, 2, 15},
        {10, 5, 30, false, 10, 2, 30},
        // A step of 0 or less counts as 1.
        {10, 5, 100, false, 3, 0, 25},
        {10, 5, 100, false, 3, -4, 25},
        // Far beyond 32 bits: the result saturates.
        {INT_MAX, INT_MAX, INT_MAX, false, 1000, 1, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, true, 1000, 1, INT_MIN},
        {0, -1000000, INT_MAX, false, 100000, 1, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSRAI::ComputeLevelValue(c.base, c.increment, c.limit, c.useMax, c.n, c.every),
                  c.expected)
            << c.base << " " << c.increment << " " << c.n << "/" << c.every;

    EXPECT_FLOAT_EQ(CSRAI::ComputeLevelValueF(20.0f, 2.5f, 40.0f, false, 3, 1), 27.5f);
    // The division is whole for floats too: 3 / 2 is one step, so 20 + 2.5 = 22.5.
    EXPECT_FLOAT_EQ(CSRAI::ComputeLevelValueF(20.0f, 2.5f, 40.0f, false, 3, 2), 22.5f);
    EXPECT_FLOAT_EQ(CSRAI::ComputeLevelValueF(20.0f, 2.5f, 40.0f, false, 30, 1), 40.0f);
    // 20 - 2.5 * 30 = -55 falls below the limit, which acts as a lower bound here.
    EXPECT_FLOAT_EQ(CSRAI::ComputeLevelValueF(20.0f, -2.5f, 10.0f, true, 30, 1), 10.0f);
    // A step of 0 counts as 1, so the result equals that of the first float check.
    EXPECT_FLOAT_EQ(CSRAI::ComputeLevelValueF(20.0f, 2.5f, 40.0f, false, 3, 0), 27.5f);
}

TEST_F(CSRAITest, DistractorExampleLevels)
{
    CSRAI ai;
    // 开始出现干扰物的关 3, 干扰物的出现概率 10, 过几关增加一次干扰物的出现概率 2,
    // 干扰物的出现概率增量 5, 干扰物的最大出现概率 30
    ASSERT_TRUE(InitWith(ai,
                         "\xBF\xAA\xCA\xBC\xB3\xF6\xCF\xD6\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB9\xD8 3\n"
                         "\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA 10\n"
                         "\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5"
                         "\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA 2\n"
                         "\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA\xD4\xF6"
                         "\xC1\xBF 5\n"
                         "\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xD7\xEE\xB4\xF3\xB3\xF6\xCF\xD6\xB8\xC5"
                         "\xC2\xCA 30\n"));
    // Level 2 is the script's level 3, where distractors begin at 10. Level 4 is one step of two
    // levels further and gives 15; level 12 is five steps further, and 35 is held at 30. At level
    // 1 the chance must be 0, although (1 + 1 - 3) / 2 truncates to no step and would leave the
    // base of 10.
    const int levels[] = {0, 1, 2, 3, 4, 12};
    const int chances[] = {0, 0, 10, 10, 15, 30};
    for (int i = 0; i < 6; ++i) {
        LevelParams p;
        ai.GetLevelParams(levels[i], false, &p);
        EXPECT_EQ(p.nDistractorChance, chances[i]) << levels[i];
        EXPECT_EQ(p.bDistractors, levels[i] >= 2) << levels[i];
    }
}

TEST_F(CSRAITest, MissingStepsCountAsOneWithOneWarningEach)
{
    CSRAI ai;
    // 落地伞兵狼数量 4, 落地伞兵狼数量增量 2, 干扰物的出现概率增量 5
    ASSERT_TRUE(InitWith(ai, "\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF 4\n"
                             "\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF\xD4\xF6"
                             "\xC1\xBF 2\n"
                             "\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA"
                             "\xD4\xF6\xC1\xBF 5\n"
                             // 过几关增加一次落地伞兵狼数量 -3
                             "\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xC2\xE4"
                             "\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF -3\n"));
    // One step is absent from the script and the other is -3. Init stores 1 for both, so the
    // parameters hold the corrected numbers before a level is computed.
    EXPECT_EQ(ai.m_Params.nDistractorEvery, 1);
    EXPECT_EQ(ai.m_Params.nLandedWolvesEvery, 1);
    std::string log = GameLog();
    // The warning names the script's keyword and the number found there, which is 0 for an absent
    // one.
    EXPECT_NE(log.find("- Warning: (CSRAI::Init) "
                       "\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5"
                       "\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA is 0, 1 is used instead.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("- Warning: (CSRAI::Init) "
                       "\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xC2\xE4"
                       "\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF is -3, 1 is used instead.\n"),
              std::string::npos)
        << log;
    // Two lines in all: one warning for each step, and none for the many other keywords that this
    // script leaves out.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

    LevelParams p;
    ai.GetLevelParams(5, false, &p);
    EXPECT_EQ(p.nLandedWolves, 4 + 2 * 5);
    // Distractors start at level 0 when the script names no level; the chance grows each level.
    EXPECT_EQ(p.nDistractorChance, 0);
    // The flag does not depend on the chance. Six steps of 5 would give 30, but the script names
    // no maximum, so the chance is held at 0 while the flag is still set.
    EXPECT_EQ(p.bDistractors, 1);
}

TEST_F(CSRAITest, ParachuteTimeIsAtLeastTheLowerDelay)
{
    CSRAI ai;
    // 狼打开伞的时间 300, 狼打开伞的时间增量 50, 狼打开伞的最迟时间 5000
    ASSERT_TRUE(InitWith(ai, "\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4 300\n"
                             "\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4\xD4\xF6"
                             "\xC1\xBF 50\n"
                             "\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xD7\xEE\xB3\xD9\xCA\xB1"
                             "\xBC\xE4 5000\n"));
    // Levels 0 and 3 would give 300 and 450 and are raised to 500. Level 4 reaches 500 by itself,
    // level 5 gives 550, and level 200 would give 10300, held at the maximum of 5000.
    const int levels[] = {0, 3, 4, 5, 200};
    const int times[] = {500, 500, 500, 550, 5000};
    for (int i = 0; i < 5; ++i) {
        LevelParams p;
        ai.GetLevelParams(levels[i], false, &p);
        EXPECT_EQ(p.nParachuteTime, times[i]) << levels[i];
    }
    // An empty script must clear the values of the one before. Time and maximum are then 0 and the
    // result is still 500, so the lower bound wins over the script's maximum.
    ASSERT_TRUE(InitWith(ai, "\n"));
    LevelParams p;
    ai.GetLevelParams(0, false, &p);
    EXPECT_EQ(p.nParachuteTime, 500);
}

TEST_F(CSRAITest, KeywordsMatchWholeTokensByteForByte)
{
    CSRAI ai;
    // Far longer than a keyword: it has to be reported as unknown without disturbing the lines
    // behind it.
    std::string longToken(3000, 'x');
    ASSERT_TRUE(InitWith(
        ai,
        // 总关数 with its trail byte 0xDC folded as a Latin-1 capital would be
        "\xD7\xFC\xB9\xD8\xCA\xFD 11\n"
        // 生命数 followed by one more byte
        "\xC9\xFA\xC3\xFC\xCA\xFDX 12\n"
        // 每关必须击中的敌机个 (a prefix of a keyword)
        "\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6 13\n" +
            longToken +
            " 14\n"
            // 每关必须击中的敌机个数增量 7
            "\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6"
            "\xCA\xFD\xD4\xF6\xC1\xBF 7\n"
            // 民航机生命 99999999999, 每个其他物品的扣分 -2147483648
            "\xC3\xF1\xBA\xBD\xBB\xFA\xC9\xFA\xC3\xFC 99999999999\n"
            "\xC3\xBF\xB8\xF6\xC6\xE4\xCB\xFB\xCE\xEF\xC6\xB7\xB5\xC4\xBF\xDB\xB7\xD6 "
            "-2147483648\n"
            // 直升机生命 with its value on the next line, after a block comment
            "\xD6\xB1\xC9\xFD\xBB\xFA\xC9\xFA\xC3\xFC /* no\nvalue */\n"
            // 运输机生命 "40"
            "\xD4\xCB\xCA\xE4\xBB\xFA\xC9\xFA\xC3\xFC \"40\""));
    // The near misses leave their fields at 0: one changed byte, one byte too many, and a keyword
    // cut short.
    EXPECT_EQ(ai.m_Params.nLevelCount, 0);
    EXPECT_EQ(ai.m_Params.nLives, 0);
    EXPECT_EQ(ai.m_Params.nMustDestroy, 0);
    // This keyword begins with the whole keyword of nMustDestroy, so a match on the beginning
    // alone would have put 7 into that field.
    EXPECT_EQ(ai.m_Params.nMustDestroyInc, 7);
    // 99999999999 does not fit into 32 bits and is held at the largest value.
    EXPECT_EQ(ai.m_Params.nAirlinerLife, INT_MAX);
    // The reader negates this value, and the opposite of -2147483648 is one more than an int32_t
    // holds, so it too ends at INT_MAX.
    EXPECT_EQ(ai.m_Params.nPenalty, INT_MAX);
    // The line ends inside the block comment, so the keyword has no value and the field is 0.
    EXPECT_EQ(ai.m_Params.nHelicopterLife, 0);
    // The quotes are not part of the number, and the last line counts without a line end.
    EXPECT_EQ(ai.m_Params.nTransportLife, 40);
    std::string log = GameLog();
    EXPECT_NE(log.find("Unknown command: \xD7\xFC\xB9\xD8\xCA\xFD\n"), std::string::npos);
    EXPECT_NE(log.find("Unknown command: \xC9\xFA\xC3\xFC\xCA\xFDX\n"), std::string::npos);
    // Only the beginning of the long token is checked, so the log may shorten it.
    EXPECT_NE(log.find("Unknown command: xxxx"), std::string::npos);
    // The rest of a line behind an unknown keyword is skipped, so its number must not be reported
    // as a command.
    EXPECT_EQ(log.find("Unknown command: 14"), std::string::npos);
    // This word is the tail of the block comment on the following line and must not be read as a
    // command either.
    EXPECT_EQ(log.find("Unknown command: value"), std::string::npos);
}
