// The world base classes: the game's logic runs in a world object once per frame, driven by
// game messages from the input translator.
#pragma once
#include <cstdint>

class CCommonGame;
class CWinInput;
class CMsgQueue;

// Turns input states into game messages; the game derives its own.
class CTranslator {
public:
    CTranslator();
    virtual ~CTranslator();
    virtual bool Init(CWinInput* input, CMsgQueue* queue);
    virtual void Release();
    virtual void Translate();

    CWinInput* m_pInput;
    CMsgQueue* m_pQueue;
};

class CWorld {
public:
    CWorld();
    virtual ~CWorld();
    virtual bool Init(CCommonGame* game);
    virtual bool Release();
    virtual bool Tick();

    // Warns of every game object still registered.
    void CheckObjectLeak();

    CCommonGame* m_pGame;
    CWinInput* m_pInput;
    CMsgQueue* m_pQueue;
    CTranslator* m_pTranslator;
};

#define WORLD_PERIOD_MS 250

class CCommonWorld : public CWorld {
public:
    CCommonWorld();
    ~CCommonWorld() override;
    bool Init(CCommonGame* game) override;
    bool Release() override;
    bool Tick() override;
    virtual bool Start();
    virtual bool Render();
    virtual void EnterState(int state);
    virtual void LeaveState(int state);

    int32_t m_nState;  // 0 none; the game defines the values
    int32_t m_nLastPeriod;
    int32_t m_nPeriod;
    bool m_bPeriodElapsed;  // set for the tick in which the period elapsed
};
