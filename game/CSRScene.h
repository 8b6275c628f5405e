// The scene of one level: the level's phases (intro, ready, playing, ending) with their
// timers, the live objects and bullets, the level's statistics and rewards, the background
// voices, the engine's animation tick and the level prompts.
#pragma once
#include <cstdint>

#include "framework/CCommonScene.h"
#include "game/CSRAI.h"

class CGameObject;
class CSRObject;
class CSRBullet;
class CSRPlane;
class CSRPlayer;
class CSRWorld;
class CModelObject;
class YScriptFile;

enum ScenePhase {
    SCENE_IDLE = 0,
    SCENE_READY = 1,
    SCENE_PLAYING = 2,
    SCENE_ENDING = 3,
    SCENE_INTRO = 4,
};

#define SCENE_INTRO_MS 3000
#define SCENE_READY_MS 3000
#define SCENE_FIRE_ON_MS 1000
#define SCENE_ENDING_MS 1000
#define SCENE_ANIMATION_MS 30
#define SCENE_VOICE_MS 4000
#define SCENE_MAX_ACTIVE_PLANES 50
#define SCENE_MAX_OTHER_MODELS 10
#define SCENE_MODEL_NAME_SIZE 64

struct LevelStats {
    int32_t nScore;
    int32_t nWolvesHit;
    int32_t nEnemyDestroyed;
    int32_t nShots;
    int32_t nHits;
    int32_t nPigGlidersHit;
    int32_t nPeacockChickensHit;
    int32_t nMagpiePigsHit;
    int32_t nAirlinersHit;
    int32_t nReward;
};
static_assert(sizeof(LevelStats) == 40, "ten 32-bit counters");

class CSRScene : public CCommonScene {
public:
    CSRScene();
    ~CSRScene() override;

    bool Init(CCommonGame* game) override;
    void Release() override;
    using CCommonScene::LoadScene;
    bool LoadScene(const char* scriptFile, const char* sceneName, const LevelParams* record);
    void Unload(bool releaseBuilding) override;
    bool Render(Y3DViewport* viewport) override;
    bool ParseConfigCommand(YScriptFile* script) override;

    bool LoadOtherModels();
    void StartIntro();
    bool Tick();
    void TickObjects();
    void TickVoice();
    void DrawPrompt(int kind);
    void GetStatistics(LevelStats* out) const;
    // Play ends won: every transport of a bonus level is gone, or the aircraft the level asks
    // for are down.
    bool GoalReached() const;
    // The ending level is won: a bonus level always is.
    bool LevelWon() const;
    // A won level whose end the world has not taken yet: its goal reached in play, ending, or
    // its end posted.
    bool WonEndPending() const;
    // Its end pays the level's reward: every transport of a bonus level destroyed, or no wolf
    // of a normal level landed.
    bool RewardEarned() const;
    // In play with the goal reached: the level's reward posted and the ending phase begun, as
    // the next tick would; false and nothing done otherwise. A game that leaves play takes a
    // bonus level whose transports are all destroyed as ended before the last of them is gone.
    bool EndReachedGoal(bool leaving = false);
    void PauseObjects(bool pause);
    float GroundHeight(const Y3DVector3* point);
    // Every object and bullet of the level removed.
    void RemoveAllObjects();

    int GetPower(int bulletType) const;
    int GetLife(int objectType) const;
    int GetScore(int objectType) const;

    // Adds to the level score and posts the change to the world.
    void PostScore(int change);
    void PostMessage(int id, int param1, int param2);
    CSRPlayer* GetPlayer() const;
    int32_t Now() const;

    // Spawning, bullets and hits.
    CGameObject* CreateObject(int type);
    void RemoveObject(CGameObject* object);
    void TickSpawn();
    bool GenerateGift(Y3DVector3 position);
    bool GenerateEnemyPlane(bool enemy);
    bool GenerateWolf(Y3DVector3 position);
    bool GeneratePuppy();
    // A horizontal direction more than 40 degrees off the gun post's facing.
    void PuppyDirection(Y3DVector3* out);
    // An active aircraft over the gun post, tried from a random entry; null when none is.
    CSRPlane* PickDropAircraft();
    static Y3DVector3 FormationPosition(int shape, const Y3DVector3& start,
                                        const Y3DVector3& heading, int index);
    bool AddBullet(int type, const Y3DVector3* position, const Y3DVector3* velocity,
                   const Y3DVector3* halfExtents, const Y3DVector3* tracerStart,
                   const Y3DVector3* tracerDirection);
    // The nearest hit of the bullet's box along the move; true on a hit.
    bool BulletSweep(CSRBullet* bullet, const Y3DVector3* position, const Y3DVector3* move);
    // Hits every active object closer to the centre than radius; the number hit.
    int Explode(CSRBullet* bullet, const Y3DVector3* centre, float radius);
    void OnHit(CSRObject* object, int power);

    CSRWorld* m_pSRWorld;  // set by the world that owns the scene
    LevelParams m_Level;
    YLinkedList m_ObjectList;  // of CSRObject*
    YLinkedList m_BulletList;  // of CSRBullet*
    int32_t m_nPhase;
    bool m_bWonEndPosted;  // the won level's end waits in the world's queue
    int32_t m_nWolvesHit;
    int32_t m_nWolvesSpawned;
    int32_t m_nLandedWolves;
    int32_t m_nWolvesInAir;
    int32_t m_nShots;
    int32_t m_nAirlinersDestroyed;
    int32_t m_nEnemySpawned;
    int32_t m_nEnemyDestroyed;
    int32_t m_nEnemyGone;
    int32_t m_nHits;
    int32_t m_nMagpiePigsHit;
    int32_t m_nPigGlidersHit;
    int32_t m_nPeacockChickensHit;
    int32_t m_nAirlinersHit;
    int32_t m_nLevelScore;
    int32_t m_nLevelReward;
    int32_t m_nPhaseStart;
    int32_t m_nLastAnimationTick;
    int32_t m_nLastVoice;
    int32_t m_nLastAircraft;
    int32_t m_nLastWolf;
    int32_t m_nLastAirliner;
    int32_t m_nLastDistractor;
    int32_t m_nAircraftInterval;
    CSRPlane* m_pActivePlanes[SCENE_MAX_ACTIVE_PLANES];
    int32_t m_nActivePlaneCount;
    char m_szOtherModelNames[SCENE_MAX_OTHER_MODELS][SCENE_MODEL_NAME_SIZE];
    CModelObject* m_pOtherModels[SCENE_MAX_OTHER_MODELS];
    int32_t m_nOtherModelCount;

private:
    void ResetCounters();
    void EndPlay();
};
