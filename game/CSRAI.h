// The tuning rules: the values of the script AI\AI.txt and the parameters of each level.
#pragma once
#include <cstdint>

#include "platform/core/WinTypes.h"

class YScriptFile;

// The values of the script, in their stored order; a value the script does not set is 0.
struct TuningParams {
    int32_t nLevelCount;
    int32_t nLives;
    int32_t nBonusSpacing;
    int32_t nBonusTransports;
    int32_t nBonusReward;
    int32_t nWolfScore;
    int32_t nAircraftScore;
    int32_t nPenalty; // negative
    int32_t nAllWolvesReward;
    int32_t nRapidInterval;
    int32_t nScatterInterval;
    int32_t nExplosiveInterval;
    float fScatterSpread;
    int32_t nRapidPower;
    int32_t nScatterPower;
    int32_t nExplosivePower;
    float fExplosiveRange;
    float fBlastRadius;
    int32_t nTransportLife;
    int32_t nHelicopterLife;
    int32_t nAirlinerLife;
    int32_t nMustDestroy;
    int32_t nMustDestroyInc;
    int32_t nMustDestroyMax;
    int32_t nWolvesAtOnce;
    int32_t nWolvesAtOnceInc;
    int32_t nWolvesAtOnceMax;
    int32_t nAircraftAtOnce;
    int32_t nAircraftAtOnceInc;
    int32_t nAircraftAtOnceMax;
    float fAircraftSpeed;
    float fAircraftSpeedInc;
    float fAircraftSpeedMax;
    int32_t nAircraftInterval;
    int32_t nAircraftIntervalInc; // the decrement, negated
    int32_t nAircraftIntervalMin;
    int32_t nParachuteTime;
    int32_t nParachuteTimeInc;
    int32_t nParachuteTimeMax;
    int32_t nDistractorLevel;
    int32_t nDistractorChance;
    int32_t nDistractorEvery;
    int32_t nDistractorChanceInc;
    int32_t nDistractorChanceMax;
    int32_t nAirlinerLevel;
    int32_t nAirlinerChance;
    int32_t nAirlinerChanceInc;
    int32_t nAirlinerChanceMax;
    int32_t nLandedWolves;
    int32_t nLandedWolvesEvery;
    int32_t nLandedWolvesInc;
    float fParachuteFallSpeed;
    float fFreeFallSpeed;
};
static_assert(sizeof(TuningParams) == 53 * 4, "TuningParams");

// The parameters of one level.
struct LevelParams {
    int32_t nLevel;
    BYTE bBonus;
    BYTE bDistractors;
    BYTE bAirliners;
    BYTE bReserved;
    int32_t nBonusTransports;
    int32_t nBonusReward;
    int32_t nWolfScore;
    int32_t nAircraftScore;
    int32_t nPenalty;
    int32_t nAllWolvesReward;
    int32_t nRapidPower;
    int32_t nScatterPower;
    int32_t nExplosivePower;
    int32_t nTransportLife;
    int32_t nHelicopterLife;
    int32_t nAirlinerLife;
    int32_t nMustDestroy;
    int32_t nWolvesAtOnce;
    int32_t nAircraftAtOnce;
    float fAircraftSpeed;
    float fParachuteFallSpeed;
    float fFreeFallSpeed;
    int32_t nAircraftInterval;
    int32_t nParachuteTime;
    int32_t nDistractorChance;
    int32_t nAirlinerChance;
    int32_t nLandedWolves;
};
static_assert(sizeof(LevelParams) == 100, "LevelParams");

// The lower end of a wolf's random parachute delay (ms); a level's parachute time is never less.
#define SRAI_MIN_PARACHUTE_TIME 500

class CSRAI {
public:
    CSRAI();
    virtual ~CSRAI();

    bool Init(const char* path);
    void GetLevelParams(int level, bool bonus, LevelParams* out) const;

    // The script's keywords (GBK) in the order they are compared, for tools that check a script.
    static int GetKeywordCount();
    static const char* GetKeyword(int index);

    // base + increment x (n / every), then no more than limit (no less with useMax). An every
    // of 0 or less counts as 1.
    static int ComputeLevelValue(int base, int increment, int limit, bool useMax, int n,
                                 int every);
    static float ComputeLevelValueF(float base, float increment, float limit, bool useMax, int n,
                                    int every);

    TuningParams m_Params;

private:
    bool ParseCommand(YScriptFile& script);
};
