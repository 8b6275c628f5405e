/*
 * Ticks a world by polling the input first and then letting the translator act on it, so messages
 * are built from the states of the same frame. CCommonWorld creates and owns the input and the
 * queue; the translator is neither created nor deleted here, and Tick skips it while its pointer
 * is null. Shutdown goes from the derived Release to the base one, which reports objects still
 * registered before clearing the registry they share.
 */
#include "framework/CWorld.h"

#include <new>
#include <vector>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CGameObject.h"
#include "framework/CMsgQueue.h"
#include "framework/CWinInput.h"

CTranslator::CTranslator() : m_pInput(nullptr), m_pQueue(nullptr)
{
}

CTranslator::~CTranslator()
{
}

bool CTranslator::Init(CWinInput* input, CMsgQueue* queue)
{
    m_pInput = input;
    m_pQueue = queue;
    return true;
}

void CTranslator::Release()
{
    m_pInput = nullptr;
    m_pQueue = nullptr;
}

void CTranslator::Translate()
{
}

CWorld::CWorld() : m_pGame(nullptr), m_pInput(nullptr), m_pQueue(nullptr), m_pTranslator(nullptr)
{
}

CWorld::~CWorld()
{
}

bool CWorld::Init(CCommonGame* game)
{
    GetObjectRegistry();
    m_pGame = game;
    return true;
}

bool CWorld::Release()
{
    // The check reads the registry's entries, so it has to run before Clear.
    CheckObjectLeak();
    g_ObjectRegistry.Clear();
    m_pGame = nullptr;
    return true;
}

bool CWorld::Tick()
{
    if (m_pInput)
        m_pInput->Update();
    if (m_pTranslator)
        m_pTranslator->Translate();
    return true;
}

void CWorld::CheckObjectLeak()
{
    int count = g_ObjectRegistry.GetCount();
    if (count <= 0)
        return;
    std::vector<const void*> list;
    try {
        list.resize((size_t)count);
    } catch (const std::bad_alloc&) {
        g_GameLog.Log(GAMELOG_ERROR, "CWorld::CheckObjectLeak",
                      "Not enough memory to check object leak.");
        return;
    }
    int n = g_ObjectRegistry.GetList(list.data(), count);
    for (int i = 0; i < n; ++i) {
        // The entries come back as void pointers, so each must have been registered by its
        // CGameObject address and still be alive here.
        const CGameObject* object = static_cast<const CGameObject*>(list[(size_t)i]);
        g_GameLog.Log(GAMELOG_WARNING, "CWorld::CheckObjectLeak", "Object: %d was not released",
                      object->m_nTypeId);
    }
}

CCommonWorld::CCommonWorld()
    : m_nState(0), m_nLastPeriod(0), m_nPeriod(WORLD_PERIOD_MS), m_bPeriodElapsed(false)
{
}

CCommonWorld::~CCommonWorld()
{
}

// A failure returns at once and keeps what was already made; Release tests each pointer, so it can
// clean up after a partial Init.
bool CCommonWorld::Init(CCommonGame* game)
{
    static const char* kSource = "CCommonWorld::Init";
    if (!CWorld::Init(game))
        return false;
    m_pInput = new (std::nothrow) CWinInput;
    if (!m_pInput) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create CWinInput object.");
        return false;
    }
    if (!m_pInput->Init()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize CWinInput object.");
        return false;
    }
    m_pQueue = new (std::nothrow) CMsgQueue;
    if (!m_pQueue) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create CMsgQueue object.");
        return false;
    }
    if (!m_pQueue->Init()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize CMsgQueue object.");
        return false;
    }
    return true;
}

bool CCommonWorld::Release()
{
    if (m_pInput) {
        m_pInput->Release();
        delete m_pInput;
        m_pInput = nullptr;
    }
    if (m_pQueue) {
        m_pQueue->Release();
        delete m_pQueue;
        m_pQueue = nullptr;
    }
    return CWorld::Release();
}

bool CCommonWorld::Tick()
{
    CWorld::Tick();
    int32_t now = m_pGame ? m_pGame->CurrentGameTime() : 0;
    // The next period counts from the tick that noticed the last one, not from multiples of 250.
    // From 0, a tick at 260 sets the flag, one at 500 does not (260 + 250 = 510), and one at 510
    // does. A long pause gives one elapsed period, not several.
    if (now >= m_nLastPeriod + WORLD_PERIOD_MS) {
        m_nLastPeriod = now;
        m_bPeriodElapsed = true;
    } else {
        m_bPeriodElapsed = false;
    }
    return true;
}

bool CCommonWorld::Start()
{
    return true;
}

bool CCommonWorld::Render()
{
    return true;
}

void CCommonWorld::EnterState(int)
{
}

void CCommonWorld::LeaveState(int)
{
}
