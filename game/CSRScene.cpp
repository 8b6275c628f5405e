/*
 * Runs one level from intro to result: it holds the level's parameters and counters, ticks bullets
 * and objects, and draws the opening prompts. The phase goes from SCENE_INTRO through SCENE_READY,
 * SCENE_PLAYING and SCENE_ENDING to SCENE_IDLE, driven by Tick and timed from m_nPhaseStart.
 * StartIntro resets the counters that the goal, reward and statistics methods read. Score changes,
 * fire permission and the level's end go to the world as messages, while the scene keeps its own
 * tallies. Objects live in two lists, which must be emptied before they are released.
 */
#include "game/CSRScene.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/YScriptFile.h"
#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CModelObject.h"
#include "framework/CMsgQueue.h"
#include "framework/GameUtil.h"
#include "platform/core/Crt.h"
#include "game/CSRGame.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "game/GameObjects.h"
#include "render/Y2DSprite.h"
#include "render/Y3DRayTraceResult.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DESP.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DWorld.h"

namespace {

// "[运动]"
const char kActionMove[] = "[\xD4\xCB\xB6\xAF]";

} // namespace

CSRScene::CSRScene()
    : m_pSRWorld(nullptr), m_Level(), m_nPhase(SCENE_IDLE), m_bWonEndPosted(false),
      m_nAircraftInterval(0), m_pActivePlanes(), m_nActivePlaneCount(0), m_szOtherModelNames(),
      m_pOtherModels(), m_nOtherModelCount(0)
{
    ResetCounters();
    m_nPhaseStart = m_nLastAnimationTick = 0;
}

CSRScene::~CSRScene()
{
}

// Resetting the plane count is enough to empty m_pActivePlanes; the old pointers stay in the array
// but no longer count. The spawn and voice times are set to the real time when the intro ends.
void CSRScene::ResetCounters()
{
    m_nWolvesHit = m_nWolvesSpawned = m_nLandedWolves = m_nWolvesInAir = 0;
    m_nShots = m_nAirlinersDestroyed = 0;
    m_nEnemySpawned = m_nEnemyDestroyed = m_nEnemyGone = 0;
    m_nHits = m_nMagpiePigsHit = m_nPigGlidersHit = m_nPeacockChickensHit = m_nAirlinersHit = 0;
    m_nLevelScore = m_nLevelReward = 0;
    m_nLastVoice = m_nLastAircraft = m_nLastWolf = m_nLastAirliner = m_nLastDistractor = 0;
    m_nActivePlaneCount = 0;
    m_bWonEndPosted = false;
}

bool CSRScene::Init(CCommonGame* game)
{
    if (!CCommonScene::Init(game)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRScene::Init", "Failed to call CCommonScene::Init()");
        return false;
    }
    memset(&m_Level, 0, sizeof(m_Level));
    m_szBuildingName[0] = 0;
    m_szESPName[0] = 0;
    m_ObjectList.Init();
    m_BulletList.Init();
    return true;
}

// Unload walks both lists and uses the base scene to remove models, so it has to run before either
// is released.
void CSRScene::Release()
{
    Unload(true);
    CCommonScene::Release();
    m_ObjectList.Release();
    m_BulletList.Release();
}

// The base load goes first because LoadOtherModels works from the names that ParseConfigCommand
// collects from the script. A null record leaves m_Level as it was.
bool CSRScene::LoadScene(const char* scriptFile, const char* sceneName, const LevelParams* record)
{
    if (!CCommonScene::LoadScene(scriptFile, sceneName)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRScene::LoadScene",
                      "Failed to call CCommonScene::LoadScene.");
        return false;
    }
    if (!LoadOtherModels()) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRScene::LoadScene", "Failed to load other models.");
        return false;
    }
    if (record)
        m_Level = *record;
    return true;
}

// The base class gets the first try at a keyword. Here "model" is handled in any letter case, and
// a surplus model, a missing name or an unknown keyword is passed over: the result is true in each
// case, so none of them stops the load.
bool CSRScene::ParseConfigCommand(YScriptFile* script)
{
    if (CSceneConfig::ParseConfigCommand(script))
        return true;
    const char* keyword = script->m_szToken;
    if (_stricmp(keyword, "model") == 0) {
        if (m_nOtherModelCount >= SCENE_MAX_OTHER_MODELS) {
            g_GameLog.Log(GAMELOG_WARNING, "CSRScene::ParseConfigCommand",
                          "Too many other models !");
        } else if (script->GetNextToken(false)) {
            // Cuts a long name to SCENE_MODEL_NAME_SIZE - 1 characters and always terminates it.
            lstrcpyn(m_szOtherModelNames[m_nOtherModelCount], script->m_szToken,
                     SCENE_MODEL_NAME_SIZE);
            m_nOtherModelCount++;
        }
    } else {
        g_GameLog.Log(GAMELOG_WARNING, "CSRScene::ParseConfigCommand", "Unknown keyword %s",
                      script->m_szToken);
    }
    script->SkipLine();
    return true;
}

// Slots that already hold a model are skipped, so a repeated call loads just the missing ones.
// After a failure the models loaded so far stay in their slots, where Unload finds them.
bool CSRScene::LoadOtherModels()
{
    for (int i = 0; i < m_nOtherModelCount; ++i) {
        if (m_pOtherModels[i])
            continue;
        CModelObject* model = new CModelObject(0);
        if (!model) {
            g_GameLog.Log(GAMELOG_WARNING, "CSRScene::LoadOtherModels", "Not enough memory");
            return false;
        }
        if (!model->Init(m_pEngine, m_szOtherModelNames[i], false)) {
            g_GameLog.Log(GAMELOG_WARNING, "CSRScene::LoadOtherModels", "Failed to load model %s.",
                          m_szOtherModelNames[i]);
            model->Release();
            delete model;
            return false;
        }
        m_pOtherModels[i] = model;
        AddObject(model);
        if (model->m_pModel)
            model->m_pModel->PlayActionByName(kActionMove, true, true);
    }
    return true;
}

void CSRScene::RemoveAllObjects()
{
    while (m_BulletList.GetCount() > 0)
        RemoveObject((CSRBullet*)m_BulletList.First()->m_pData);
    while (m_ObjectList.GetCount() > 0) {
        YLinkedListNode* node = m_ObjectList.First();
        CSRObject* object = (CSRObject*)node->m_pData;
        // The count tells whether RemoveObject took the node out. If it did, node must not be
        // touched again; if it did not, the node is removed here, since the loop would otherwise
        // meet the same object forever.
        int count = m_ObjectList.GetCount();
        RemoveObject(object);
        if (m_ObjectList.GetCount() == count)
            m_ObjectList.RemoveNode(node);  // a type RemoveObject leaves alone
    }
    m_nActivePlaneCount = 0;
}

void CSRScene::Unload(bool releaseBuilding)
{
    for (int i = 0; i < m_nOtherModelCount; ++i) {
        if (!m_pOtherModels[i])
            continue;
        // The base version is named because these models are not entries of m_ObjectList or
        // m_BulletList.
        CCommonScene::RemoveObject(m_pOtherModels[i]);
        m_pOtherModels[i]->Release();
        delete m_pOtherModels[i];
        m_pOtherModels[i] = nullptr;
        m_szOtherModelNames[i][0] = 0;
    }
    m_nOtherModelCount = 0;
    // The head is null until Init has set up the list, so Unload can also run on a scene that was
    // never initialised.
    if (m_ObjectList.m_pHead)
        RemoveAllObjects();
    // An unloaded scene runs no phase until its next intro.
    m_nPhase = SCENE_IDLE;
    m_bWonEndPosted = false;
    CCommonScene::Unload(releaseBuilding);
}

int32_t CSRScene::Now() const
{
    return m_pGame ? m_pGame->CurrentGameTime() : 0;
}

CSRPlayer* CSRScene::GetPlayer() const
{
    return m_pSRWorld ? m_pSRWorld->m_pPlayer : nullptr;
}

void CSRScene::PostMessage(int id, int param1, int param2)
{
    if (m_pSRWorld)
        m_pSRWorld->PostMessage(id, param1, param2);
}

// The level's own tally changes at once; the world learns of the change through the message.
void CSRScene::PostScore(int change)
{
    m_nLevelScore += change;
    PostMessage(GM_ADD_SCORE, change, 0);
}

// ResetCounters comes before the phase starts, so the previous level's statistics stay readable
// until this point. A bonus level replaces the record's aircraft interval with 8 seconds.
void CSRScene::StartIntro()
{
    if (m_pSRWorld)
        m_pSRWorld->PlaySound2D(SND_ACTION);
    ResetCounters();
    m_nAircraftInterval = m_Level.bBonus ? 8000 : m_Level.nAircraftInterval;
    m_nPhase = SCENE_INTRO;
    m_nPhaseStart = m_nLastAnimationTick = Now();
}

// Restarts the phase clock, from which Tick measures SCENE_ENDING_MS.
void CSRScene::EndPlay()
{
    m_nPhase = SCENE_ENDING;
    m_nPhaseStart = Now();
}

bool CSRScene::Tick()
{
    int32_t now = Now();
    // Measured once, before the switch, so a phase entered in this tick is first timed in the next
    // one.
    int32_t elapsed = now - m_nPhaseStart;
    switch (m_nPhase) {
    case SCENE_INTRO:
        if (elapsed >= SCENE_INTRO_MS) {
            m_nPhase = SCENE_READY;
            // The timers all start here, so the length of the intro does not count towards the
            // first spawn or voice.
            m_nPhaseStart = m_nLastVoice = m_nLastAircraft = m_nLastWolf = m_nLastAirliner =
                    m_nLastDistractor = now;
        }
        break;
    case SCENE_READY: {
        CSRPlayer* player = GetPlayer();
        // Repeated on each tick until the player's flag is on. While this branch is taken the
        // phase cannot move on, so play waits for the message to take effect.
        if (elapsed >= SCENE_FIRE_ON_MS && player && !player->m_bFireEnabled) {
            PostMessage(GM_ENABLE_FIRE, 1, 0);
        } else if (elapsed >= SCENE_READY_MS) {
            m_nPhase = SCENE_PLAYING;
            m_nPhaseStart = now;
        }
        break;
    }
    case SCENE_PLAYING:
        // The goal is tested before the landings, so reaching it wins even in the tick in which
        // the last allowed wolf lands. With a limit of 4, three landed wolves let play go on and
        // the fourth ends it. Bonus levels ignore landings.
        if (!EndReachedGoal()) {
            if (m_Level.bBonus || m_nLandedWolves < m_Level.nLandedWolves)
                TickSpawn();
            else
                EndPlay();
        }
        break;
    case SCENE_ENDING:
        if (elapsed >= SCENE_ENDING_MS) {
            RemoveAllObjects();
            m_nPhase = SCENE_IDLE;
            // The result is judged here and not when play stopped, so it rests on the kill count
            // at this moment. It is also stored, because in SCENE_IDLE the phase no longer tells
            // how the level ended.
            bool won = LevelWon();
            m_bWonEndPosted = won;
            PostMessage(GM_LEVEL_END, won ? 1 : 0, 0);
        }
        break;
    default:
        break;
    }
    TickObjects();
    TickVoice();
    now = Now();
    if (now >= m_nLastAnimationTick + SCENE_ANIMATION_MS) {
        if (m_pEngine)
            m_pEngine->TickAnimation();
        // Stamped with the current time, so a late tick leads to one animation step and missed
        // ones are not made up.
        m_nLastAnimationTick = now;
    }
    return true;
}

void CSRScene::TickObjects()
{
    // The successor is taken after the tick, so that what the tick appends is reached in this
    // pass (also when the last node appends), and before a dead object's node is removed.
    if (m_BulletList.m_pHead) {
        for (YLinkedListNode* n = m_BulletList.First(); n && n != m_BulletList.End();) {
            CSRBullet* bullet = (CSRBullet*)n->m_pData;
            bullet->Tick();
            // Read before RemoveObject, because the node may be gone afterwards.
            YLinkedListNode* next = n->m_pNext;
            if (bullet->m_bDead)
                RemoveObject(bullet);
            n = next;
        }
    }
    if (m_ObjectList.m_pHead) {
        for (YLinkedListNode* n = m_ObjectList.First(); n && n != m_ObjectList.End();) {
            CSRObject* object = (CSRObject*)n->m_pData;
            object->Tick();
            if (object->m_bDead) {
                YLinkedListNode* next = n->m_pNext;
                // Counts an aircraft that leaves the list for whatever reason, shot down or not.
                // GoalReached needs this number on bonus levels.
                if (object->m_nTypeId == OBJ_TRANSPORT || object->m_nTypeId == OBJ_HELICOPTER)
                    m_nEnemyGone++;
                RemoveObject(object);
                n = next;
                continue;
            }
            if (object->m_nTypeId == OBJ_AIRLINER) {
                CSRPlane* plane = static_cast<CSRPlane*>(object);
                // The flag is cleared once the gift is made, so one request gives one gift.
                if (plane->m_bDropBox) {
                    GenerateGift(plane->m_vPosition);
                    plane->m_bDropBox = false;
                }
            }
            // Runs after the object's tick, so an action requested in that tick starts in the same
            // pass. Dead objects have been skipped above.
            object->PlayAction();
            n = n->m_pNext;
        }
    }
    TickDecals();
}

// Makes one roll per SCENE_VOICE_MS with a 20 percent chance of a background sound. The time is
// stamped whether or not one plays, and no phase is excluded.
void CSRScene::TickVoice()
{
    int32_t now = Now();
    if (now < m_nLastVoice + SCENE_VOICE_MS)
        return;
    if (RandomPercent(20) && m_pSRWorld)
        m_pSRWorld->PlaySound2D(SND_BACKGROUND_FIRST + RandomInt(0, 3));
    m_nLastVoice = now;
}

bool CSRScene::Render(Y3DViewport* viewport)
{
    CCommonScene::Render(viewport);
    // Decals go over the scene and the prompt over both, so the order of these calls matters.
    RenderDecals(viewport);
    if (m_nPhase == SCENE_INTRO)
        DrawPrompt(m_Level.bBonus ? 1 : 0);
    else if (m_nPhase == SCENE_READY)
        DrawPrompt(2);
    return true;
}

// Kind 0 shows the level number and the number of aircraft to destroy, 1 the bonus picture and 2
// the word READY. Positions assume a screen 800 wide.
void CSRScene::DrawPrompt(int kind)
{
    CSRGame* game = static_cast<CSRGame*>(m_pGame);
    if (!game || !game->m_pImageMan)
        return;
    CImageMan* images = game->m_pImageMan;
    const Y3DPackedColor yellow = 0xFFFFFF00;
    if (kind == 0) {
        char text[32];
        // The stored level counts from 0. The returned length centres the text: "LEVEL 12" has 8
        // characters, so with glyphs 20 wide it starts at (800 - 160) / 2 = 320.
        int n = snprintf(text, sizeof(text), "LEVEL %d", m_Level.nLevel + 1);
        game->DrawNumberText(2, text, (800 - n * game->m_nGlyphWidth) / 2, 160, yellow);
        int w = 0, h = 0;
        images->GetItemSize(8, 0, &w, &h);
        int promptX = (800 - w) / 2;
        images->DrawToBack(8, promptX, 200, 0);
        char digits[16];
        int count = snprintf(digits, sizeof(digits), "%d", m_Level.nMustDestroy);
        int dw = 0, dh = 0;
        images->GetItemSize(7, 0, &dw, &dh);
        if (images->m_Slots[7].pSprite)
            images->m_Slots[7].pSprite->m_Color = 0xFFFF0000;
        // Centres the number in a field three digits wide that begins 234 into the prompt picture.
        // With digits 20 wide, one digit is shifted by 20, two by 10 and three by 0.
        int x = promptX + 234 + ((3 - count) * dw) / 2;
        for (int i = 0; i < count; ++i, x += dw)
            images->DrawToBack(7, x, 230, digits[i] - '0');
    } else if (kind == 1) {
        int w = 0, h = 0;
        images->GetItemSize(9, 0, &w, &h);
        images->DrawToBack(9, (800 - w) / 2, 200, 0);
    } else {
        game->DrawNumberText(2, "READY", (800 - 5 * game->m_nGlyphWidth) / 2, 200, yellow);
    }
}

// Copies the counters as they stand. Unload does not reset them, so the figures hold until the
// next StartIntro. The score already includes the reward.
void CSRScene::GetStatistics(LevelStats* out) const
{
    if (!out)
        return;
    out->nScore = m_nLevelScore;
    out->nWolvesHit = m_nWolvesHit;
    out->nEnemyDestroyed = m_nEnemyDestroyed;
    out->nShots = m_nShots;
    out->nHits = m_nHits;
    out->nPigGlidersHit = m_nPigGlidersHit;
    out->nPeacockChickensHit = m_nPeacockChickensHit;
    out->nMagpiePigsHit = m_nMagpiePigsHit;
    out->nAirlinersHit = m_nAirlinersHit;
    out->nReward = m_nLevelReward;
}

// A bonus level is over when enough aircraft are gone, shot or not; a normal one when enough are
// destroyed.
bool CSRScene::GoalReached() const
{
    return m_Level.bBonus ? m_nEnemyGone >= m_Level.nBonusTransports
                          : m_nEnemyDestroyed >= m_Level.nMustDestroy;
}

// A bonus level cannot be lost.
bool CSRScene::LevelWon() const
{
    return m_Level.bBonus || m_nEnemyDestroyed >= m_Level.nMustDestroy;
}

// With 10 bonus transports, 10 gone but 9 destroyed ends the level as won without the reward. On a
// normal level a single landed wolf forfeits it.
bool CSRScene::RewardEarned() const
{
    return m_Level.bBonus ? m_nEnemyDestroyed >= m_Level.nBonusTransports : m_nLandedWolves == 0;
}

// Ends play and pays the reward if the goal is reached, and returns whether it did so. The phase
// check makes the payment happen once, since EndPlay leaves SCENE_PLAYING.
bool CSRScene::EndReachedGoal(bool leaving)
{
    // The reward of a bonus level whose transports are all shot is certain while the last of
    // them still falls.
    bool ended = GoalReached() || (leaving && m_Level.bBonus && RewardEarned());
    if (m_nPhase != SCENE_PLAYING || !ended)
        return false;
    if (RewardEarned()) {
        int reward = m_Level.bBonus ? m_Level.nBonusReward : m_Level.nAllWolvesReward;
        // Kept apart for the statistics; PostScore adds the same amount to the level score.
        m_nLevelReward += reward;
        PostScore(reward);
    }
    EndPlay();
    return true;
}

// Tells whether a win is settled although its end may still be under way. During the intro and
// READY the flag is false, because StartIntro clears it; after the end it keeps the result until
// the next intro or Unload.
bool CSRScene::WonEndPending() const
{
    if (m_nPhase == SCENE_PLAYING)
        return GoalReached();  // its next tick ends the level won
    if (m_nPhase == SCENE_ENDING)
        return LevelWon();
    return m_bWonEndPosted;
}

// Covers m_ObjectList; bullets are not paused here.
void CSRScene::PauseObjects(bool pause)
{
    if (!m_ObjectList.m_pHead)
        return;
    for (YLinkedListNode* n = m_ObjectList.First(); n && n != m_ObjectList.End(); n = n->m_pNext)
        ((CSRObject*)n->m_pData)->Pause(pause);
}

// Casts a ray straight down from y = 200 to y = -300 and ignores the point's own height. The
// result is never below 0: a hit at 12.5 gives 12.5, while a hit at -3, no hit or no loaded world
// gives 0.
float CSRScene::GroundHeight(const Y3DVector3* point)
{
    if (!point || !m_pWorld || !m_pWorld->GetESP())
        return 0.0f;
    Y3DVector3 start(point->x, 200.0f, point->z);
    Y3DVector3 delta(0.0f, -500.0f, 0.0f);
    Y3DRayTraceResult result;
    if (m_pWorld->GetESP()->RayTrace(&result, &start, &delta, 1.0f) && result.HitPoint.y > 0.0f)
        return result.HitPoint.y;
    return 0.0f;
}

// Types 0 to 2 are the GunIndex values that the player's Fire passes to AddBullet. Type 5 shares
// the explosive power, 3 and 4 have a fixed one, and an unknown type does no damage.
int CSRScene::GetPower(int bulletType) const
{
    switch (bulletType) {
    case 0:
        return m_Level.nRapidPower;
    case 1:
        return m_Level.nScatterPower;
    case 2:
    case 5:
        return m_Level.nExplosivePower;
    case 3:
    case 4:
        return 1000;
    default:
        return 0;
    }
}

int CSRScene::GetLife(int objectType) const
{
    switch (objectType) {
    case OBJ_TRANSPORT:
        return m_Level.nTransportLife;
    case OBJ_HELICOPTER:
        return m_Level.nHelicopterLife;
    case OBJ_AIRLINER:
        return m_Level.nAirlinerLife;
    default:
        return 0;
    }
}

// The flying animals and the airliner share one value, nPenalty, and both kinds of enemy aircraft
// share another. CSRPuppy also shows this number as a picture when it is hit.
int CSRScene::GetScore(int objectType) const
{
    switch (objectType) {
    case OBJ_WOLF:
        return m_Level.nWolfScore;
    case OBJ_PEACOCK_CHICKEN:
    case OBJ_MAGPIE_PIG:
    case OBJ_PIG_GLIDER:
    case OBJ_AIRLINER:
        return m_Level.nPenalty;
    case OBJ_TRANSPORT:
    case OBJ_HELICOPTER:
        return m_Level.nAircraftScore;
    default:
        return 0;
    }
}
