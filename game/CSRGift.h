// An ammunition box under its parachute; shot, it gives its gun.
#pragma once
#include "game/CSRObject.h"

enum GiftState {
    GIFT_DROPPED = 1,
    GIFT_FALLING = 2,
    GIFT_HIT = 3,
    GIFT_DEAD = 5,
};

#define GIFT_HIT_MS 300

class CSRGift : public CSRObject {
public:
    explicit CSRGift(int typeId) : CSRObject(typeId) {}

    bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel) override;
    void SetState(int state) override;
    bool Tick() override;
    void PlayAction() override;

    int32_t m_nHitTime = 0;
};
