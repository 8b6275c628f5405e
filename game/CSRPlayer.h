// The player's gun post: the camera's point of view, score, lives and ammunition, the three
// guns with their fire intervals and muzzles, and the gun model kept in front of the camera.
#pragma once
#include <cstdint>

#include "framework/CPlayer.h"

class CModelObject;
class CSRScene;

#define PLAYER_GUN_MODELS 4
#define PLAYER_MAX_VIEW_HEIGHT 0.9f

class CSRPlayer : public CPlayer {
public:
    explicit CSRPlayer(int typeId);
    ~CSRPlayer() override;

    bool Tick() override;
    using CPlayer::Init;
    virtual bool Init(CSRScene* scene);
    void Release() override;

    void Fire();
    void SelectGun(int gun, int interval);
    void Pitch(float degrees);
    void Yaw(float degrees);
    void UpdateGunModel();
    Y3DVector3 ScatterDirection() const;
    static int GunIndex(int gun);
    // The lowest height of the view direction for the gun.
    static float LowestViewHeight(int gun);
    int32_t Now() const;

    int32_t m_nAmmo;  // -1 unlimited
    int32_t m_nScore;
    int32_t m_nLives;
    bool m_bFireEnabled;
    CSRScene* m_pScene;
    bool m_bFired;
    int32_t m_nLastListenerUpdate;
    int32_t m_nGun;
    int32_t m_nLastShot;
    int32_t m_nFireInterval;
    int32_t m_nLastIdleVoice;
    CModelObject* m_pGunModels[PLAYER_GUN_MODELS];
    int32_t m_nShownModel;
};
