// The scene's live objects: a model with a state, a life, an active flag taking part in the
// bullets' sweeps, and a node of the scene's object list.
#pragma once
#include <cstdint>

#include "framework/CModelObject.h"
#include "render/YLinkedList.h"

class CSRScene;
class CSoundMan;
class YM3DSoundBuffer;

#define SROBJECT_STATE_HIT 3

// The picture of a score ("100.tga" ...); false for a score without one.
bool ScoreTextureName(int score, char* out, int size);

class CSRObject : public CModelObject {
public:
    explicit CSRObject(int typeId) : CModelObject(typeId) {}
    bool Init(Y3DEngine* engine, const char* modelFile, bool worldModel) override;
    void Release() override;
    // Sets the work flag in a tick 50 ms or more after the last work tick.
    bool Tick() override;
    // Stores the velocity and turns the object to its horizontal direction.
    void SetVelocity(const Y3DVector3* velocity) override;
    // Moves the object along its velocity for the given time.
    void Advance(float seconds);
    float HeightAboveGround();
    bool IsOnGround();
    int32_t Now() const;
    // The game's frame time in ms.
    int32_t FrameTime() const;
    // The gun post's position; the origin without a player.
    Y3DVector3 GunPostPosition() const;
    float HorizontalDistanceToGunPost() const;
    // The game's sound manager; null without one.
    CSoundMan* Sounds() const;
    // Places a 3D sound at the object; playing it once or looping.
    void PlaceSound(YM3DSoundBuffer* sound);
    void PlaySoundHere(YM3DSoundBuffer* sound, bool loop);
    // Releases each sound through the sound manager and clears it.
    void ReleaseSounds(YM3DSoundBuffer** sounds, int count);
    // The score's picture above the object, rising; nothing for a score without one.
    void ShowScorePicture(int score, float height, float riseSpeed);
    // Plays the pending action of the table (1-based) and clears it.
    void PlayPendingAction(const char* const* actions, int count);
    virtual void PlayAction() {}
    virtual void Pause(bool) {}
    virtual void SetState(int state) { m_nState = state; }
    // Takes part in the bullets' sweeps and the explosions.
    virtual bool IsActive() const { return m_bActive; }
    // A box of the given half extents swept from start along move against the named boxes of
    // the object's model (without a model: the axis-aligned hit box around its position); the
    // part of the move made and the hit point.
    virtual bool SweepBox(const Y3DVector3& start, const Y3DVector3& move,
                          const Y3DVector3& extents, float* fraction, Y3DVector3* point) const;

    YLinkedListNode* m_pNode = nullptr;
    CSRScene* m_pScene = nullptr;
    int32_t m_nState = 0;
    int32_t m_nLife = 0;
    int32_t m_nPendingAction = 0;
    int32_t m_nLastWork = 0;
    bool m_bWork = false;
    bool m_bActive = true;
    bool m_bLanded = false;
    Y3DVector3 m_vHitExtents = Y3DVector3(0.0f, 0.0f, 0.0f);  // none when all are 0
};
