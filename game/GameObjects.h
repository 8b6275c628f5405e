// The game's objects as the flow reaches them: the gun post, the input translator, the flying
// objects, the bullets and the game's dialogs. Until their own headers join the build
// (SR_GAME_OBJECTS), minimal forms with the same names and members stand in for them.
#pragma once

#if defined(SR_GAME_OBJECTS)
#include "game/CSRBullet.h"
#include "game/CSRMainMenu.h"
#include "game/CSRObject.h"
#include "game/CSROptionDlg.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRResultDlg.h"
#include "game/CSRTranslator.h"
#include "game/CStatisticDlg.h"
#else
#include <cstdint>

#include "framework/CModelObject.h"
#include "framework/CPlayer.h"
#include "framework/CWorld.h"
#include "framework/MWindow.h"
#include "render/YLinkedList.h"

class CSRScene;
struct LevelStats;

class CSRTranslator : public CTranslator {
public:
    int32_t m_bEscapeLatch = 0;
};

class CSRPlayer : public CPlayer {
public:
    explicit CSRPlayer(int typeId) : CPlayer(typeId) {}
    virtual bool Init(CSRScene* scene)
    {
        m_pScene = scene;
        return true;
    }
    void Release() override {}
    bool Tick() override { return true; }
    void Fire() { m_bFired = true; }
    void SelectGun(int gun, int interval)
    {
        m_nGun = gun;
        m_nFireInterval = interval;
    }
    void Pitch(float) {}
    void Yaw(float) {}

    int32_t m_nAmmo = 0;
    int32_t m_nScore = 0;
    int32_t m_nLives = 0;
    bool m_bFireEnabled = false;
    CSRScene* m_pScene = nullptr;
    bool m_bFired = false;
    int32_t m_nGun = 150;
    int32_t m_nFireInterval = 0;
};

class CSRObject : public CModelObject {
public:
    explicit CSRObject(int typeId) : CModelObject(typeId) {}
    virtual void PlayAction() {}
    virtual void Pause(bool) {}
    YLinkedListNode* m_pNode = nullptr;
    CSRScene* m_pScene = nullptr;
};

class CSRPlane : public CSRObject {
public:
    explicit CSRPlane(int typeId) : CSRObject(typeId) {}
    bool m_bDropBox = false;
};

class CSRBullet : public CMovingObject {
public:
    explicit CSRBullet(int typeId) : CMovingObject(typeId) {}
    virtual void Release() {}
    YLinkedListNode* m_pNode = nullptr;
};

class CSRMainMenu : public MWindow {
public:
    explicit CSRMainMenu(const char* name) : MWindow(name) {}
    int32_t m_nChosenLevel = 0;
};

class CSROptionDlg : public MWindow {
public:
    explicit CSROptionDlg(const char* name) : MWindow(name) {}
};

class CStatisticDlg : public MWindow {
public:
    explicit CStatisticDlg(const char* name) : MWindow(name) {}
};

class CSRResultDlg : public MWindow {
public:
    explicit CSRResultDlg(const char* name) : MWindow(name) {}
};
#endif
