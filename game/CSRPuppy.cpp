/*
 * Moves a flying animal through take-off, flight, and then either leaving or being hit and lying
 * on the ground. SetState sets the velocity and timers on entering a state, and Tick advances the
 * current state and decides when to change it. Flight is a chain of legs, each with its own speed,
 * slope and duration, which steer the animal back into its height band. The glider circles
 * m_vGlideCentre while the other types fly straight legs. Both endings set m_bDead, on which the
 * scene's object pass removes the animal.
 */
#include "game/CSRPuppy.h"

#include <cmath>

#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "game/CSRScene.h"
#include "game/CSRSpawn.h"
#include "game/GameMsg.h"
#include "scene/Y3DModel.h"

namespace {

// The order matches the pending action numbers 1 to 3 that SetState assigns.
const char* const kActions[] = {
    "[\xD4\xCB\xB6\xAF]",  // moving
    "[\xBB\xF7\xD6\xD0]",  // hit
    "[\xCC\xC9\xCD\xA3]",  // lying
};

// Speeds are in units per second, heights are above ground, and leg times are in milliseconds.
struct Flight {
    int type;
    float minSpeed, maxSpeed, minHeight, maxHeight;
    int32_t minLeg, maxLeg;
};

const Flight kFlights[] = {
    {OBJ_PEACOCK_CHICKEN, 4.0f, 8.0f, 8.0f, 20.0f, 1200, 1800},
    {OBJ_MAGPIE_PIG, 4.0f, 8.0f, 8.0f, 20.0f, 1200, 1800},
    {OBJ_PIG_GLIDER, 2.0f, 4.0f, 10.0f, 30.0f, 1000, 2000},
};

// A zero vector comes back unchanged, which avoids a division by zero.
Y3DVector3 Normalised(Y3DVector3 v)
{
    float length = VecMagnitude(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

// A type that is not in the table keeps the zeros from the class definition.
CSRPuppy::CSRPuppy(int typeId) : CSRObject(typeId)
{
    for (const Flight& f : kFlights) {
        if (f.type != typeId)
            continue;
        m_fMinSpeed = f.minSpeed;
        m_fMaxSpeed = f.maxSpeed;
        m_fMinHeight = f.minHeight;
        m_fMaxHeight = f.maxHeight;
        m_nMinLeg = f.minLeg;
        m_nMaxLeg = f.maxLeg;
    }
}

bool CSRPuppy::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    if (!CSRObject::Init(engine, modelFile, worldModel)) {
        g_GameLog.Log(GAMELOG_ERROR, "CSRPuppy::Init", "Failed to initialize puppy object.");
        return false;
    }
    if (m_nTypeId == OBJ_PIG_GLIDER)
        m_bClockwise = RandomPercent(50);
    return true;
}

void CSRPuppy::Release()
{
    CSRObject::Release();
}

void CSRPuppy::SetState(int state)
{
    int32_t now = Now();
    switch (state) {
    case PUPPY_TAKE_OFF: {
        Y3DVector3 d;
        RandomHorizontalDirection(&d);
        // The slope is added to the horizontal direction before normalising, so it changes the
        // angle of the path and not the speed.
        d.y = RandomFloat(-0.6f, 0.6f);
        Y3DVector3 velocity = Normalised(d) * RandomFloat(m_fMinSpeed, m_fMaxSpeed);
        SetVelocity(&velocity);
        m_nPendingAction = 1;
        m_nFlightTime = RandomInt(6000, 10000);
        m_nLastLeg = m_nFlightStart = m_nStateTime = now;
        m_nLegTime = RandomInt(m_nMinLeg, m_nMaxLeg);
        break;
    }
    case PUPPY_FLYING:
        m_nStateTime = now;
        break;
    // The fall has a fixed speed of 10 units per second with no sideways motion, and Tick ends it
    // at the ground.
    case PUPPY_HIT: {
        Y3DVector3 velocity(0.0f, -10.0f, 0.0f);
        SetVelocity(&velocity);
        if (m_pScene)
            ShowScorePicture(m_pScene->GetScore(m_nTypeId), 2.0f, 3.0f);
        m_nStateTime = now;
        m_bActive = false;
        m_nPendingAction = 2;
        break;
    }
    case PUPPY_LEAVING: {
        // The climb or descent is dropped and the heading kept, at 1.2 times the top speed: 9.6
        // for a type whose maximum is 8.
        Y3DVector3 horizontal = Normalised(Y3DVector3(m_vVelocity.x, 0.0f, m_vVelocity.z));
        Y3DVector3 velocity = horizontal * (m_fMaxSpeed * 1.2f);
        SetVelocity(&velocity);
        m_nLastLeg = m_nStateTime = now;
        break;
    }
    case PUPPY_LYING: {
        // A slow sink while lying: 0.3 units per second over PUPPY_LYING_MS comes to about 1.5
        // units.
        Y3DVector3 velocity(0.0f, -0.3f, 0.0f);
        SetVelocity(&velocity);
        m_nPendingAction = 3;
        m_nStateTime = now;
        break;
    }
    default:
        break;
    }
    // Assigned after the switch, so the cases above still see the previous state in m_nState.
    m_nState = state;
}

bool CSRPuppy::Tick()
{
    CSRObject::Tick();
    float t = (float)FrameTime() / 1000.0f;
    switch (m_nState) {
    case PUPPY_HIT:
        Advance(t);
        if (IsOnGround())
            SetState(PUPPY_LYING);
        break;
    case PUPPY_LEAVING:
        Advance(t);
        if (HorizontalDistanceToGunPost() >= PUPPY_LEAVE_RANGE)
            m_bDead = true;
        break;
    case PUPPY_LYING:
        if (Now() < m_nStateTime + PUPPY_LYING_MS)
            Advance(t);
        else
            m_bDead = true;
        break;
    // Take-off lasts a single tick without movement. The velocity and flight timers it set carry
    // over, because entering PUPPY_FLYING changes nothing but the state time.
    case PUPPY_TAKE_OFF:
        SetState(PUPPY_FLYING);
        break;
    case PUPPY_FLYING: {
        int32_t now = Now();
        if (now >= m_nFlightStart + m_nFlightTime)
            SetState(PUPPY_LEAVING);
        else if (m_nTypeId == OBJ_PIG_GLIDER)
            GlideTick(t, now);
        else
            FlyTick(t, now);
        break;
    }
    default:
        break;
    }
    if (m_pModel)
        m_pModel->UpdateModelAABB();
    return true;
}

// Below the band the leg climbs, above it the leg descends, and inside it may do either. With a
// unit horizontal part and y = 0.8 the length is about 1.28, so some 62 percent of the speed goes
// into climbing.
void CSRPuppy::NewLeg(float h, Y3DVector3 horizontal)
{
    float y;
    if (h < m_fMinHeight)
        y = RandomFloat(0.4f, 0.8f);
    else if (h > m_fMaxHeight)
        y = -RandomFloat(0.4f, 0.8f);
    else
        y = RandomFloat(-0.8f, 0.8f);
    float speed = RandomFloat(m_fMinSpeed, m_fMaxSpeed);
    Y3DVector3 velocity = Normalised(Y3DVector3(horizontal.x, y, horizontal.z)) * speed;
    SetVelocity(&velocity);
    m_nLastLeg = Now();
    m_nLegTime = RandomInt(m_nMinLeg, m_nMaxLeg);
}

// Outside the band this is false whatever the time, so a new leg is chosen each frame until the
// animal is back inside.
bool CSRPuppy::LegGoesOn(float h, int32_t now) const
{
    return h >= m_fMinHeight && h <= m_fMaxHeight && now < m_nLastLeg + m_nLegTime;
}

void CSRPuppy::FlyTick(float seconds, int32_t now)
{
    // The move uses the old velocity; a leg chosen below takes effect in the next frame.
    Advance(seconds);
    float h = HeightAboveGround();
    if (LegGoesOn(h, now))
        return;
    Y3DVector3 d;
    RandomHorizontalDirection(&d);
    NewLeg(h, d);
}

void CSRPuppy::GlideTick(float seconds, int32_t now)
{
    float rx = m_vPosition.x - m_vGlideCentre.x;
    float rz = m_vPosition.z - m_vGlideCentre.z;
    float w = std::sqrt(m_vVelocity.x * m_vVelocity.x + m_vVelocity.z * m_vVelocity.z);
    if (!m_bClockwise)
        w = -w;
    // The turn equals speed times time over a radius of 10. At speed 4 and 0.05 seconds it is 0.02
    // radians, which at radius 10 is a step of 0.2. The radius itself does not change, so a wider
    // circle is flown faster.
    float a = w * seconds * 0.1f;
    float c = std::cos(a), s = std::sin(a);
    Y3DVector3 next(m_vGlideCentre.x + rx * c - rz * s, 0.0f, m_vGlideCentre.z + rx * s + rz * c);
    Y3DVector3 step(next.x - m_vPosition.x, 0.0f, next.z - m_vPosition.z);
    Y3DVector3 n;
    if (VecMagnitude(step) > 0.0f) {
        n = Normalised(step);
    } else {
        // No turn in a frame of 0 ms: the previous horizontal direction holds.
        n = Normalised(Y3DVector3(m_vVelocity.x, 0.0f, m_vVelocity.z));
    }
    float h = HeightAboveGround();
    if (LegGoesOn(h, now)) {
        float speed = std::fabs(w);
        // The horizontal velocity is turned along the step at the same speed, so that
        // PUPPY_LEAVING finds the current heading in it.
        Y3DVector3 velocity(speed * n.x, m_vVelocity.y, speed * n.z);
        SetVelocity(&velocity);
    } else {
        NewLeg(h, n);
    }
    // The position is set directly in place of Advance: x and z come from the circle, and the
    // height from the velocity, which may already be the new leg's.
    Y3DVector3 position(next.x, m_vPosition.y + m_vVelocity.y * seconds, next.z);
    SetPos(&position);
}

void CSRPuppy::PlayAction()
{
    PlayPendingAction(kActions, 3);
}
