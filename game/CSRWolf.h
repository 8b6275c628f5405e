// A paratrooper wolf: free fall, parachute, landing, and lying once shot.
#pragma once
#include "game/CSRObject.h"

// A wolf starts in free fall, opens its parachute and lands. A hit leads through WOLF_HIT to
// WOLF_DEAD once the ground is reached.
enum WolfState {
    WOLF_FREE_FALL = 1,
    WOLF_PARACHUTE = 2,
    WOLF_HIT = 3,
    WOLF_LANDED = 4,
    WOLF_DEAD = 5,
};

enum WolfDeath {
    WOLF_DEATH_NONE = 0,       // landed alive, or hit on the ground
    WOLF_DEATH_PARACHUTE = 1,  // parachute shot
    WOLF_DEATH_SHOT = 2,
};

enum WolfSound {
    WOLF_SOUND_HAPPY = 0,
    WOLF_SOUND_DROP = 1,
    WOLF_SOUND_PARACHUTE = 2,
    WOLF_SOUND_HIT = 3,
    WOLF_SOUNDS = 4,
};

#define WOLF_PARACHUTE_HEIGHT 15.0f
#define WOLF_LYING_MS 5000

class CSRWolf : public CSRObject {
public:
    explicit CSRWolf(int typeId) : CSRObject(typeId) {}

    bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel) override;
    void Release() override;
    void SetState(int state) override;
    bool Tick() override;
    void PlayAction() override;

    // When the free fall or the lying began, as a value of Now(); the other states leave it alone.
    int32_t m_nStateTime = 0;
    int32_t m_nParachuteDelay = 0;
    float m_fFreeFallSpeed = 0.0f;
    float m_fParachuteSpeed = 0.0f;
    int32_t m_nDeathKind = WOLF_DEATH_NONE;
    // Created in Init and given back in Release; a slot without a sound is null.
    YM3DSoundBuffer* m_pSounds[WOLF_SOUNDS] = {};
};
