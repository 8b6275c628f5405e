// The aircraft: transports and helicopters that drop wolves, airliners that drop boxes.
#pragma once
#include "game/CSRObject.h"

class YM3DSoundBuffer;

enum PlaneState {
    PLANE_APPROACH = 1,
    PLANE_OVER_POST = 2,
    PLANE_DESTROYED = 3,
    PLANE_LEAVING = 4,
    PLANE_CRASHED = 5,
};

enum PlaneSound {
    PLANE_SOUND_FLY = 0,
    PLANE_SOUND_HIT = 1,
    PLANE_SOUND_EXPLOSION = 2,
    PLANE_SOUND_DROP = 3,
    PLANE_SOUND_FALL = 4,
    PLANE_SOUNDS = 5,
};

#define PLANE_OVER_POST_RANGE 150.0f
#define PLANE_REMOVE_RANGE 450.0f
#define PLANE_LOST_RANGE 600.0f
// A turn rate r bends the path on a circle of radius PLANE_TURN_LENGTH / |r| at any speed and
// frame rate: at most 0.03 gives 700 units and more, so most paths still come over the gun post.
#define PLANE_TURN_LENGTH 21.0f
#define PLANE_CRASH_MS 3000

class CSRPlane : public CSRObject {
public:
    explicit CSRPlane(int typeId) : CSRObject(typeId) {}
    ~CSRPlane() override;

    bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel) override;
    void Release() override;
    void SetState(int state) override;
    bool Tick() override;
    void SetVelocity(const Y3DVector3* velocity) override;
    void Pause(bool pause) override;
    void PlayAction() override;
    // Lowers the life by power; true when this destroys the aircraft.
    virtual bool ApplyDamage(int power);
    void Move(float seconds);

    float m_fTurnRate = 0.0f;
    bool m_bDrop = false;        // over the gun post: wolves may be dropped
    bool m_bExplodes = false;    // destroyed in the air, or falls as a wreck
    int32_t m_nStateTime = 0;
    bool m_bCrashShown = false;
    bool m_bDropBox = false;     // the scene drops a box here and clears it
    bool m_bBoxDropped = false;
    int32_t m_nBoxDelay = 0;
    bool m_bDestroyed = false;
    CModelObject* m_pCrash = nullptr;
    YM3DSoundBuffer* m_pSounds[PLANE_SOUNDS] = {};

private:
    void PlaySound(int sound, bool loop);
    void StopSound(int sound);
    void HideCrash();
};
