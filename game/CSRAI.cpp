/*
 * Reads the tuning script into one block of parameters and works out from it the values for a
 * given level. Init clears the block and calls ParseCommand until the text ends; each call matches
 * a keyword against a table and stores the number at the offset the table gives. GetLevelParams
 * then only reads that block, adding an increment per level to a base and holding the result at a
 * limit. It needs an earlier successful Init to give tuned values, since the block is all zeros
 * until then.
 */
#include "game/CSRAI.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "framework/CGameLog.h"
#include "platform/core/Crt.h"

namespace {

// SRAI_INT has no bit of its own: an entry is an integer when SRAI_FLOAT is absent. SRAI_NEGATED
// is a separate bit that can be added to either kind.
enum {
    SRAI_INT = 0,
    SRAI_FLOAT = 1,
    SRAI_NEGATED = 2,
};

// Ties a script keyword to a field by its byte offset in TuningParams. The value is copied there
// as raw bytes, so the flags must agree with the field's real type; an integer stored in a float
// field would not be noticed by the compiler.
struct TuningKeyword {
    const char* pszKeyword;
    size_t nOffset;
    int nFlags;
};

// The script's keywords in the order they are compared.
const TuningKeyword kKeywords[] = {
    // 总关数
    {"\xD7\xDC\xB9\xD8\xCA\xFD", offsetof(TuningParams, nLevelCount), SRAI_INT},
    // 生命数
    {"\xC9\xFA\xC3\xFC\xCA\xFD", offsetof(TuningParams, nLives), SRAI_INT},
    // 每隔几关出现奖励关
    {"\xC3\xBF\xB8\xF4\xBC\xB8\xB9\xD8\xB3\xF6\xCF\xD6\xBD\xB1\xC0\xF8\xB9\xD8",
     offsetof(TuningParams, nBonusSpacing), SRAI_INT},
    // 奖励关飞机个数
    {"\xBD\xB1\xC0\xF8\xB9\xD8\xB7\xC9\xBB\xFA\xB8\xF6\xCA\xFD",
     offsetof(TuningParams, nBonusTransports), SRAI_INT},
    // 奖励关奖励分数
    {"\xBD\xB1\xC0\xF8\xB9\xD8\xBD\xB1\xC0\xF8\xB7\xD6\xCA\xFD",
     offsetof(TuningParams, nBonusReward), SRAI_INT},
    // 击中所有伞兵狼奖励
    {"\xBB\xF7\xD6\xD0\xCB\xF9\xD3\xD0\xC9\xA1\xB1\xF8\xC0\xC7\xBD\xB1\xC0\xF8",
     offsetof(TuningParams, nAllWolvesReward), SRAI_INT},
    // 每架敌机的得分
    {"\xC3\xBF\xBC\xDC\xB5\xD0\xBB\xFA\xB5\xC4\xB5\xC3\xB7\xD6",
     offsetof(TuningParams, nAircraftScore), SRAI_INT},
    // 每只狼的得分
    {"\xC3\xBF\xD6\xBB\xC0\xC7\xB5\xC4\xB5\xC3\xB7\xD6",
     offsetof(TuningParams, nWolfScore), SRAI_INT},
    // 每个其他物品的扣分
    {"\xC3\xBF\xB8\xF6\xC6\xE4\xCB\xFB\xCE\xEF\xC6\xB7\xB5\xC4\xBF\xDB\xB7\xD6",
     offsetof(TuningParams, nPenalty), SRAI_INT | SRAI_NEGATED},
    // 每关必须击中的敌机个数
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6"
     "\xCA\xFD", offsetof(TuningParams, nMustDestroy), SRAI_INT},
    // 每关必须击中的敌机个数增量
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xB5\xD0\xBB\xFA\xB8\xF6"
     "\xCA\xFD\xD4\xF6\xC1\xBF", offsetof(TuningParams, nMustDestroyInc), SRAI_INT},
    // 每关必须击中的最大敌机个数
    {"\xC3\xBF\xB9\xD8\xB1\xD8\xD0\xEB\xBB\xF7\xD6\xD0\xB5\xC4\xD7\xEE\xB4\xF3\xB5\xD0"
     "\xBB\xFA\xB8\xF6\xCA\xFD", offsetof(TuningParams, nMustDestroyMax), SRAI_INT},
    // 同时出现的敌机数量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xCA\xFD\xC1\xBF",
     offsetof(TuningParams, nAircraftAtOnce), SRAI_INT},
    // 同时出现的敌机数量增量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xCA\xFD\xC1\xBF\xD4\xF6"
     "\xC1\xBF", offsetof(TuningParams, nAircraftAtOnceInc), SRAI_INT},
    // 同时出现的敌机最大数量
    {"\xCD\xAC\xCA\xB1\xB3\xF6\xCF\xD6\xB5\xC4\xB5\xD0\xBB\xFA\xD7\xEE\xB4\xF3\xCA\xFD"
     "\xC1\xBF", offsetof(TuningParams, nAircraftAtOnceMax), SRAI_INT},
    // 敌机飞行速度
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xCB\xD9\xB6\xC8",
     offsetof(TuningParams, fAircraftSpeed), SRAI_FLOAT},
    // 敌机飞行速度增量
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xCB\xD9\xB6\xC8\xD4\xF6\xC1\xBF",
     offsetof(TuningParams, fAircraftSpeedInc), SRAI_FLOAT},
    // 敌机飞行最大速度
    {"\xB5\xD0\xBB\xFA\xB7\xC9\xD0\xD0\xD7\xEE\xB4\xF3\xCB\xD9\xB6\xC8",
     offsetof(TuningParams, fAircraftSpeedMax), SRAI_FLOAT},
    // 敌机出现时间间隔
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     offsetof(TuningParams, nAircraftInterval), SRAI_INT},
    // 敌机出现时间间隔减量
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4\xBC\xF5\xC1\xBF",
     offsetof(TuningParams, nAircraftIntervalInc), SRAI_INT | SRAI_NEGATED},
    // 敌机出现时间最短间隔
    {"\xB5\xD0\xBB\xFA\xB3\xF6\xCF\xD6\xCA\xB1\xBC\xE4\xD7\xEE\xB6\xCC\xBC\xE4\xB8\xF4",
     offsetof(TuningParams, nAircraftIntervalMin), SRAI_INT},
    // 同时跳伞的狼的个数
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xB8\xF6\xCA\xFD",
     offsetof(TuningParams, nWolvesAtOnce), SRAI_INT},
    // 同时跳伞的狼的个数增量
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xB8\xF6\xCA\xFD\xD4\xF6"
     "\xC1\xBF", offsetof(TuningParams, nWolvesAtOnceInc), SRAI_INT},
    // 同时跳伞的狼的最大个数
    {"\xCD\xAC\xCA\xB1\xCC\xF8\xC9\xA1\xB5\xC4\xC0\xC7\xB5\xC4\xD7\xEE\xB4\xF3\xB8\xF6"
     "\xCA\xFD", offsetof(TuningParams, nWolvesAtOnceMax), SRAI_INT},
    // 狼打开伞的时间
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4",
     offsetof(TuningParams, nParachuteTime), SRAI_INT},
    // 狼打开伞的时间增量
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4\xD4\xF6\xC1\xBF",
     offsetof(TuningParams, nParachuteTimeInc), SRAI_INT},
    // 狼打开伞的最迟时间
    {"\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xD7\xEE\xB3\xD9\xCA\xB1\xBC\xE4",
     offsetof(TuningParams, nParachuteTimeMax), SRAI_INT},
    // 开始出现干扰物的关
    {"\xBF\xAA\xCA\xBC\xB3\xF6\xCF\xD6\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB9\xD8",
     offsetof(TuningParams, nDistractorLevel), SRAI_INT},
    // 干扰物的出现概率
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     offsetof(TuningParams, nDistractorChance), SRAI_INT},
    // 过几关增加一次干扰物的出现概率
    {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5\xCE\xEF"
     "\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     offsetof(TuningParams, nDistractorEvery), SRAI_INT},
    // 干扰物的出现概率增量
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA\xD4\xF6\xC1\xBF",
     offsetof(TuningParams, nDistractorChanceInc), SRAI_INT},
    // 干扰物的最大出现概率
    {"\xB8\xC9\xC8\xC5\xCE\xEF\xB5\xC4\xD7\xEE\xB4\xF3\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     offsetof(TuningParams, nDistractorChanceMax), SRAI_INT},
    // 开始出现特殊物品的关
    {"\xBF\xAA\xCA\xBC\xB3\xF6\xCF\xD6\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB5\xC4\xB9\xD8",
     offsetof(TuningParams, nAirlinerLevel), SRAI_INT},
    // 特殊物品出现概率
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     offsetof(TuningParams, nAirlinerChance), SRAI_INT},
    // 特殊物品出现概率增量
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA\xD4\xF6\xC1\xBF",
     offsetof(TuningParams, nAirlinerChanceInc), SRAI_INT},
    // 特殊物品最大出现概率
    {"\xCC\xD8\xCA\xE2\xCE\xEF\xC6\xB7\xD7\xEE\xB4\xF3\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
     offsetof(TuningParams, nAirlinerChanceMax), SRAI_INT},
    // 落地伞兵狼数量
    {"\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF",
     offsetof(TuningParams, nLandedWolves), SRAI_INT},
    // 过几关增加一次落地伞兵狼数量
    {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xC2\xE4\xB5\xD8\xC9\xA1"
     "\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF", offsetof(TuningParams, nLandedWolvesEvery), SRAI_INT},
    // 落地伞兵狼数量增量
    {"\xC2\xE4\xB5\xD8\xC9\xA1\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF\xD4\xF6\xC1\xBF",
     offsetof(TuningParams, nLandedWolvesInc), SRAI_INT},
    // 速射炮时间间隔
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     offsetof(TuningParams, nRapidInterval), SRAI_INT},
    // 散射炮时间间隔
    {"\xC9\xA2\xC9\xE4\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     offsetof(TuningParams, nScatterInterval), SRAI_INT},
    // 爆炸炮时间间隔
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4",
     offsetof(TuningParams, nExplosiveInterval), SRAI_INT},
    // 速射炮散射范围
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xC9\xA2\xC9\xE4\xB7\xB6\xCE\xA7",
     offsetof(TuningParams, fScatterSpread), SRAI_FLOAT},
    // 伞兵狼无伞时的下落速度
    {"\xC9\xA1\xB1\xF8\xC0\xC7\xCE\xDE\xC9\xA1\xCA\xB1\xB5\xC4\xCF\xC2\xC2\xE4\xCB\xD9"
     "\xB6\xC8", offsetof(TuningParams, fFreeFallSpeed), SRAI_FLOAT},
    // 伞兵狼有伞时的下落速度
    {"\xC9\xA1\xB1\xF8\xC0\xC7\xD3\xD0\xC9\xA1\xCA\xB1\xB5\xC4\xCF\xC2\xC2\xE4\xCB\xD9"
     "\xB6\xC8", offsetof(TuningParams, fParachuteFallSpeed), SRAI_FLOAT},
    // 速射炮威力
    {"\xCB\xD9\xC9\xE4\xC5\xDA\xCD\xFE\xC1\xA6", offsetof(TuningParams, nRapidPower), SRAI_INT},
    // 散射炮威力
    {"\xC9\xA2\xC9\xE4\xC5\xDA\xCD\xFE\xC1\xA6", offsetof(TuningParams, nScatterPower), SRAI_INT},
    // 爆炸炮威力
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xCD\xFE\xC1\xA6", offsetof(TuningParams, nExplosivePower), SRAI_INT},
    // 爆炸炮感应范围
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xB8\xD0\xD3\xA6\xB7\xB6\xCE\xA7",
     offsetof(TuningParams, fExplosiveRange), SRAI_FLOAT},
    // 爆炸炮爆炸范围
    {"\xB1\xAC\xD5\xA8\xC5\xDA\xB1\xAC\xD5\xA8\xB7\xB6\xCE\xA7",
     offsetof(TuningParams, fBlastRadius), SRAI_FLOAT},
    // 运输机生命
    {"\xD4\xCB\xCA\xE4\xBB\xFA\xC9\xFA\xC3\xFC", offsetof(TuningParams, nTransportLife), SRAI_INT},
    // 直升机生命
    {"\xD6\xB1\xC9\xFD\xBB\xFA\xC9\xFA\xC3\xFC", offsetof(TuningParams, nHelicopterLife), SRAI_INT},
    // 民航机生命
    {"\xC3\xF1\xBA\xBD\xBB\xFA\xC9\xFA\xC3\xFC", offsetof(TuningParams, nAirlinerLife), SRAI_INT},
};
// Adding or removing a keyword must change this number too, which catches an entry lost by
// accident.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 53, "tuning keywords");

// Holds a wide result at the nearest int bound, so 3000000000 becomes 2147483647 instead of
// wrapping to a negative number.
int ClampToInt(long long v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int)v;
}

// atoi without its overflow: out-of-range values saturate.
int ParseInt(const char* text)
{
    // strtoll already stops at the long long bounds, and the clamp then brings the result into int
    // range. Text that doesn't start with a number gives 0, and trailing letters are ignored, so
    // "12abc" gives 12.
    return ClampToInt(strtoll(text, nullptr, 10));
}

// Finds the table entry by field offset, so that a warning about a field can show the word used in
// the script. An offset outside the table gives an empty string.
const char* KeywordOf(size_t offset)
{
    for (const TuningKeyword& k : kKeywords)
        if (k.nOffset == offset)
            return k.pszKeyword;
    return "";
}

// Reads the rest of the current line and steps onto the next one.
void SkipRestOfLine(YScriptFile& script)
{
    // The line number is kept to tell whether reading the tokens has already moved to the next
    // line. Only when it has not, and text remains, is the line skipped; skipping regardless would
    // lose a whole command.
    int line = script.m_nLine;
    while (script.GetNextToken(false)) {
    }
    if (script.m_nLine == line && script.m_pCurrent && script.m_pCurrent < script.m_pEnd)
        script.SkipLine();
}

} // namespace

CSRAI::CSRAI()
{
    memset(&m_Params, 0, sizeof(m_Params));
}

CSRAI::~CSRAI()
{
}

bool CSRAI::Init(const char* path)
{
    // Clearing comes before opening the file, so a failed Init leaves zeros rather than the values
    // of an earlier script, and a keyword the new script omits doesn't keep its old value.
    memset(&m_Params, 0, sizeof(m_Params));
    YFileImage image;
    if (!image.Open(path, YFILE_READ | YFILE_TEXT)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRAI::Init", "Failed to open config file.");
        return false;
    }
    YScriptFile script;
    if (!script.Load(&image)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRAI::Init", "Failed to open script file.");
        return false;
    }
    // Ends only when ParseCommand returns false, so each path there that returns true has to move
    // the script forward.
    while (ParseCommand(script)) {
    }
    script.Close();

    // The two level steps divide.
    const size_t steps[] = {offsetof(TuningParams, nDistractorEvery),
                            offsetof(TuningParams, nLandedWolvesEvery)};
    for (size_t offset : steps) {
        int32_t* step = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&m_Params) + offset);
        // The block starts at zero, so a script that leaves out one of these keywords also lands
        // here, gets the warning and ends up with a step of 1.
        if (*step <= 0) {
            g_GameLog.Log(GAMELOG_WARNING, "CSRAI::Init", "%s is %d, 1 is used instead.",
                          KeywordOf(offset), *step);
            *step = 1;
        }
    }
    return true;
}

// One line: a keyword and its value. False when no token is left.
bool CSRAI::ParseCommand(YScriptFile& script)
{
    if (!script.GetNextToken(true)) {
        // A token too long for the tokenizer leaves it inside the text.
        if (!script.m_pCurrent || script.m_pCurrent >= script.m_pEnd)
            return false;
        g_GameLog.Log(GAMELOG_WARNING, "CSRAI::ParseCommand", "Unknown command: %s",
                      script.m_szToken);
        // Dropping the line gets past the text the tokenizer stopped in; without it the loop in
        // Init would meet the same place again.
        script.SkipLine();
        return true;
    }
    const TuningKeyword* keyword = nullptr;
    // The whole token is compared, not its start. Several keywords are the beginning of a longer
    // one, such as a base value and its increment, and would otherwise be mixed up.
    for (const TuningKeyword& k : kKeywords)
        if (_stricmp(script.m_szToken, k.pszKeyword) == 0) {
            keyword = &k;
            break;
        }
    if (!keyword) {
        g_GameLog.Log(GAMELOG_WARNING, "CSRAI::ParseCommand", "Unknown command: %s",
                      script.m_szToken);
        SkipRestOfLine(script);
        return true;
    }

    // Taken before the value is read, so the check at the end can tell whether that read already
    // left this line.
    int line = script.m_nLine;
    // A keyword with nothing after it on its line stores 0. Otherwise value points into the
    // script's token buffer, so it must be converted before SkipRestOfLine reads further tokens.
    const char* value = script.GetNextToken(false) ? script.m_szToken : "0";
    char* field = reinterpret_cast<char*>(&m_Params) + keyword->nOffset;
    if (keyword->nFlags & SRAI_FLOAT) {
        float f = (float)atof(value);
        if (keyword->nFlags & SRAI_NEGATED)
            f = -f;
        memcpy(field, &f, sizeof(f));
    } else {
        long long v = ParseInt(value);
        // The sign is turned in long long and clamped afterwards: -2147483648 becomes 2147483648,
        // which no int can hold, and is stored as 2147483647. A penalty written as 5 is stored as
        // -5. A repeated keyword overwrites the earlier value.
        int32_t i = ClampToInt((keyword->nFlags & SRAI_NEGATED) ? -v : v);
        memcpy(field, &i, sizeof(i));
    }
    if (script.m_nLine == line)
        SkipRestOfLine(script);
    return true;
}

// Taken from the table itself, so a caller can walk GetKeyword from 0 to one below this count.
int CSRAI::GetKeywordCount()
{
    return (int)(sizeof(kKeywords) / sizeof(kKeywords[0]));
}

// An index outside the table gives null. The strings are static and must not be freed by the
// caller.
const char* CSRAI::GetKeyword(int index)
{
    return index >= 0 && index < GetKeywordCount() ? kKeywords[index].pszKeyword : nullptr;
}

// Adds one increment for every full group of levels, then applies the limit: as a ceiling, or as a
// floor when useMax is set. With base 10, increment 3, limit 20 and every 2, n 4 gives 10 + 3 * 2
// = 16, while n 8 gives 22 and is held at 20.
int CSRAI::ComputeLevelValue(int base, int increment, int limit, bool useMax, int n, int every)
{
    if (every <= 0)
        every = 1;
    // The product of two ints plus a third fits in long long, so nothing overflows before the
    // limit is applied. The division is on whole numbers, so the value stays level between steps.
    long long value = (long long)base + (long long)increment * (n / every);
    if (useMax)
        value = value > limit ? value : limit;
    else
        value = value < limit ? value : limit;
    return ClampToInt(value);
}

// The same rule for floats, with the step count still a whole number. A result that is not a
// number fails both comparisons, so the limit is returned.
float CSRAI::ComputeLevelValueF(float base, float increment, float limit, bool useMax, int n,
                                int every)
{
    if (every <= 0)
        every = 1;
    float value = base + increment * (float)(n / every);
    if (useMax)
        return value > limit ? value : limit;
    return value < limit ? value : limit;
}

// Fills out from the tuning block without changing it; a null out is ignored. Levels count from 0
// here, and the bonus flag changes only bBonus, nMustDestroy and nAircraftAtOnce.
void CSRAI::GetLevelParams(int level, bool bonus, LevelParams* out) const
{
    if (!out)
        return;
    const TuningParams& p = m_Params;
    memset(out, 0, sizeof(*out));
    out->nLevel = level;
    out->bBonus = bonus ? 1 : 0;
    // The script's starting levels count from 1, so they are compared with level + 1: a start of 3
    // takes effect at level 2. The wider type keeps the highest int level from overflowing.
    long long next = (long long)level + 1;
    out->bDistractors = next >= p.nDistractorLevel ? 1 : 0;
    out->bAirliners = next >= p.nAirlinerLevel ? 1 : 0;
    out->nBonusTransports = p.nBonusTransports;
    out->nBonusReward = p.nBonusReward;
    out->nWolfScore = p.nWolfScore;
    out->nAircraftScore = p.nAircraftScore;
    // Already negative for a positive number in the script, because the sign was turned while
    // parsing; it must not be negated again.
    out->nPenalty = p.nPenalty;
    out->nAllWolvesReward = p.nAllWolvesReward;
    out->nRapidPower = p.nRapidPower;
    out->nScatterPower = p.nScatterPower;
    out->nExplosivePower = p.nExplosivePower;
    out->nTransportLife = p.nTransportLife;
    out->nHelicopterLife = p.nHelicopterLife;
    out->nAirlinerLife = p.nAirlinerLife;
    out->nMustDestroy = bonus ? 0
                              : ComputeLevelValue(p.nMustDestroy, p.nMustDestroyInc,
                                                  p.nMustDestroyMax, false, level, 1);
    out->nWolvesAtOnce = ComputeLevelValue(p.nWolvesAtOnce, p.nWolvesAtOnceInc,
                                           p.nWolvesAtOnceMax, false, level, 1);
    // A bonus level ignores the tuned base, increment and maximum and takes a fixed 1000.
    out->nAircraftAtOnce = bonus ? 1000
                                 : ComputeLevelValue(p.nAircraftAtOnce, p.nAircraftAtOnceInc,
                                                     p.nAircraftAtOnceMax, false, level, 1);
    out->fAircraftSpeed = ComputeLevelValueF(p.fAircraftSpeed, p.fAircraftSpeedInc,
                                             p.fAircraftSpeedMax, false, level, 1);
    out->fParachuteFallSpeed = p.fParachuteFallSpeed;
    out->fFreeFallSpeed = p.fFreeFallSpeed;
    // This one shrinks: its increment was negated while parsing and the limit is a floor. With
    // 500, 50 and 200 in the script, level 4 gives 300, and level 7 would give 150 but is held at
    // 200.
    out->nAircraftInterval = ComputeLevelValue(p.nAircraftInterval, p.nAircraftIntervalInc,
                                               p.nAircraftIntervalMin, true, level, 1);
    int parachute = ComputeLevelValue(p.nParachuteTime, p.nParachuteTimeInc,
                                      p.nParachuteTimeMax, false, level, 1);
    // Applied after the script's own maximum, so the built-in minimum wins when that maximum is
    // lower.
    out->nParachuteTime = parachute < SRAI_MIN_PARACHUTE_TIME ? SRAI_MIN_PARACHUTE_TIME
                                                              : parachute;
    // Steps count from the first level that has distractors, which therefore gets the plain base
    // chance. With a start of 5 and a step every 3 levels, level 4 adds nothing and level 7 adds
    // one increment. Before the start the chance stays at the zero set above. The clamp is needed
    // because a very negative start makes the difference larger than an int.
    if (out->bDistractors)
        out->nDistractorChance = ComputeLevelValue(
            p.nDistractorChance, p.nDistractorChanceInc, p.nDistractorChanceMax, false,
            ClampToInt(next - p.nDistractorLevel), p.nDistractorEvery);
    // Works like the distractor chance, but grows on each level after the first one with
    // airliners.
    if (out->bAirliners)
        out->nAirlinerChance = ComputeLevelValue(p.nAirlinerChance, p.nAirlinerChanceInc,
                                                 p.nAirlinerChanceMax, false,
                                                 ClampToInt(next - p.nAirlinerLevel), 1);
    // The ceiling is a fixed 1000, as the script has no keyword for it, and steps count from level
    // 0: with a step every 2 levels, level 5 has added two increments.
    out->nLandedWolves = ComputeLevelValue(p.nLandedWolves, p.nLandedWolvesInc, 1000, false,
                                           level, p.nLandedWolvesEvery);
}
