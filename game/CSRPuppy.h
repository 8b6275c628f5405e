// A flying animal that distracts the player: peacock-chicken, magpie-pig, pig glider.
#pragma once
#include "game/CSRObject.h"

enum PuppyState {
    PUPPY_TAKE_OFF = 1,
    PUPPY_FLYING = 2,
    PUPPY_HIT = 3,
    PUPPY_LEAVING = 4,
    PUPPY_LYING = 5,
};

#define PUPPY_LEAVE_RANGE 100.0f
#define PUPPY_LYING_MS 5000

class CSRPuppy : public CSRObject {
public:
    explicit CSRPuppy(int typeId);

    bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel) override;
    void Release() override;
    void SetState(int state) override;
    bool Tick() override;
    void PlayAction() override;

    float m_fMinSpeed = 0.0f;
    float m_fMaxSpeed = 0.0f;
    float m_fMinHeight = 0.0f;
    float m_fMaxHeight = 0.0f;
    int32_t m_nMinLeg = 0;
    int32_t m_nMaxLeg = 0;
    int32_t m_nLastLeg = 0;
    int32_t m_nFlightTime = 0;
    int32_t m_nFlightStart = 0;
    int32_t m_nStateTime = 0;
    int32_t m_nLegTime = 0;
    Y3DVector3 m_vGlideCentre = Y3DVector3(0.0f, 0.0f, 0.0f);
    bool m_bClockwise = false;

private:
    // A frame of flight of the given seconds at the time now, before the flight's time is up.
    void FlyTick(float seconds, int32_t now);
    void GlideTick(float seconds, int32_t now);
    // A new leg along the horizontal direction by height: climbing, descending or level.
    void NewLeg(float h, Y3DVector3 horizontal);
    // Within the height band at height h and the leg's time not yet up at the time now.
    bool LegGoesOn(float h, int32_t now) const;
};
