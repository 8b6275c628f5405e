/*
 * Checks the 3D sound model through the buffer and listener interfaces, with the mix rendered on
 * demand instead of by a clock. One looping buffer of constant samples makes the results easy to
 * read: the output level shows the gain of each channel, and the distance the play cursor moves
 * shows the pitch. Settings stay in force within a test, so later checks often build on the last
 * case of a table. Expected values allow for about one unit of rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/sound/tests/SoundTestFixture.h"

namespace {
// Below the limiter's ceiling of about 29196, so the limiter leaves the levels as the 3D model
// made them.
constexpr int kLevel = 16000;

// One playing 3D buffer of a constant level; the listener at the origin looking along +z.
class Sound3D : public PullDevice {
protected:
    void SetUp() override
    {
        PullDevice::SetUp();
        buffer = Make(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, 88200,
                      PcmFormat(1, 44100, 16));
        ASSERT_NE(buffer, nullptr);
        // 44100 mono frames of 2 bytes fill the 88200 bytes. With all samples equal, neither the
        // loop's seam nor interpolation changes the level.
        std::vector<int16_t> data(44100, kLevel);
        Write(buffer, 0, data.data(), 88200);
        b3d = Query<IDirectSound3DBuffer8>(buffer, IID_IDirectSound3DBuffer8);
        ASSERT_NE(b3d, nullptr);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    // Left and right output of the buffer now.
    std::pair<int, int> Level()
    {
        std::vector<int16_t> out = Render(8);
        // The output is interleaved stereo, so these are the two channels of the fifth frame.
        return {out[8], out[9]};
    }
    // Frames of the buffer consumed while rendering `frames`.
    DWORD Consumed(UINT frames)
    {
        // Starting from 0 makes the cursor itself the count; halving turns bytes into 16-bit mono
        // frames. The count has to stay below the buffer's 44100 frames, or the loop would wrap
        // it.
        EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
        Render(frames);
        return PlayCursor(buffer) / 2;
    }
    IDirectSoundBuffer8* buffer = nullptr;
    IDirectSound3DBuffer8* b3d = nullptr;
};

TEST_F(Sound3D, AttenuationByMinimumAndMaximumDistanceAndRolloff)
{
    struct Case {
        float minDistance, maxDistance, rolloff, z;
        double gain;
    } cases[] = {
        {1, DS3D_DEFAULTMAXDISTANCE, 1, 0.5f, 1.0}, // within the minimum distance
        {1, DS3D_DEFAULTMAXDISTANCE, 1, 1, 1.0},    // at it
        {1, DS3D_DEFAULTMAXDISTANCE, 1, 2, 0.5},    // -6 dB for each doubling
        {1, DS3D_DEFAULTMAXDISTANCE, 1, 4, 0.25},
        {2, DS3D_DEFAULTMAXDISTANCE, 1, 8, 0.25},
        {1, 4, 1, 4, 0.25},                       // at the maximum distance
        {1, 4, 1, 100, 0.25},                     // beyond it nothing changes
        {1, DS3D_DEFAULTMAXDISTANCE, 2, 2, 0.25}, // twice the rolloff
        {1, DS3D_DEFAULTMAXDISTANCE, 0.5f, 4, 0.5},
        {1, DS3D_DEFAULTMAXDISTANCE, 0, 50, 1.0}, // no rolloff
        {5, 20, 1, 30, 0.25},
    };
    // All sources lie straight ahead, so distance alone sets the level and both channels must
    // match exactly.
    for (const Case& c : cases) {
        ASSERT_EQ(b3d->SetMinDistance(c.minDistance, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(b3d->SetMaxDistance(c.maxDistance, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(b3d->SetPosition(0, 0, c.z, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(listener->SetRolloffFactor(c.rolloff, DS3D_IMMEDIATE), DS_OK);
        auto [l, r] = Level();
        EXPECT_NEAR(l, kLevel * c.gain, 1)
            << c.minDistance << " " << c.maxDistance << " " << c.rolloff << " " << c.z;
        EXPECT_EQ(l, r);
    }
    // The distance factor scales velocities only.
    ASSERT_EQ(listener->SetDistanceFactor(10, DS3D_IMMEDIATE), DS_OK);
    // The last case still holds: a source 30 away is capped at 20, and 5 / 20 is 0.25. A distance
    // factor applied to positions would change that.
    EXPECT_NEAR(Level().first, kLevel * 0.25, 1);
    // The buffer's own volume adds to the attenuation.
    ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
    // -600 is -6 dB, a factor of 10^-0.3 = 0.501187, which makes about 2005 here.
    EXPECT_NEAR(Level().first, kLevel * 0.25 * 0.501187, 1);
}

TEST_F(Sound3D, PanFollowsTheDirectionInTheListenersFrame)
{
    // Makes the diagonal front a unit vector. That case has the source sqrt 2 away and dead ahead,
    // so both sides get 16000 / 1.4142 = 11314.
    const float h = float(std::sqrt(0.5));
    struct Case {
        D3DVECTOR listenerPos, front, top, source;
        int left, right;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, kLevel, kLevel},  // ahead
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 0, kLevel},       // right (+x)
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, kLevel, 0},      // left
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, kLevel, kLevel}, // behind
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, kLevel, kLevel},  // above
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 1}, 3314, 11314}, // 45 degrees right, at sqrt 2
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, kLevel},  // facing +x, -z is right
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kLevel, 0},
        {{0, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, kLevel, 0},  // upside down
        {{10, 0, 0}, {0, 0, 1}, {0, 1, 0}, {11, 0, 0}, 0, kLevel}, // the listener's position counts
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0.5f}, {1, 0, 0}, 0, kLevel}, // a top not square to front
        {{0, 0, 0}, {h, 0, h}, {0, 1, 0}, {1, 0, 1}, 11314, 11314}, // facing the source
    };
    // Right is top x front: front +x with top +y gives -z, and turning top over swaps the sides.
    // At 45 degrees the far side gets 11314 * (1 - 0.7071) = 3314.
    for (const Case& c : cases) {
        ASSERT_EQ(listener->SetPosition(c.listenerPos.x, c.listenerPos.y, c.listenerPos.z,
                                        DS3D_IMMEDIATE),
                  DS_OK);
        ASSERT_EQ(listener->SetOrientation(c.front.x, c.front.y, c.front.z, c.top.x, c.top.y,
                                           c.top.z, DS3D_IMMEDIATE),
                  DS_OK);
        ASSERT_EQ(b3d->SetPosition(c.source.x, c.source.y, c.source.z, DS3D_IMMEDIATE), DS_OK);
        auto [l, r] = Level();
        EXPECT_NEAR(l, c.left, 1) << c.source.x << " " << c.source.y << " " << c.source.z;
        EXPECT_NEAR(r, c.right, 1) << c.source.x << " " << c.source.y << " " << c.source.z;
    }
}

TEST_F(Sound3D, HeadRelativeAndDisabledModes)
{
    ASSERT_EQ(listener->SetPosition(100, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(listener->SetOrientation(-1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DS_OK); // right is +z
    ASSERT_EQ(b3d->SetPosition(1, 0, 0, DS3D_IMMEDIATE), DS_OK);

    // Normal: 99 units away, straight ahead.
    auto [l, r] = Level();
    // The listener at x = 100 looks along -x to the source at x = 1, which leaves about 162 of the
    // 16000.
    EXPECT_NEAR(l, kLevel / 99.0, 1);
    EXPECT_EQ(l, r);

    // Head-relative: one unit to the listener's right, wherever it stands and looks.
    ASSERT_EQ(b3d->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE), DS_OK);
    // In the listener's frame +x is right, so the left channel is exactly silent although the
    // listener is turned and far away.
    EXPECT_EQ(Level(), std::make_pair(0, kLevel));
    ASSERT_EQ(b3d->SetPosition(0, 0, 2, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(Level(), std::make_pair(kLevel / 2, kLevel / 2));
    // Its velocity is relative to the listener, whose own velocity does not count.
    ASSERT_EQ(listener->SetVelocity(0, 0, 34.3f, DS3D_IMMEDIATE), DS_OK);
    // At pitch 1 the buffer gives one frame for each frame rendered; a listener velocity that
    // counted would consume 1100.
    EXPECT_EQ(Consumed(1000), 1000u);
    ASSERT_EQ(b3d->SetVelocity(0, 0, 34.3f, DS3D_IMMEDIATE), DS_OK);
    // 34.3 is a tenth of the speed of sound, so a source moving off plays at 343 / 377.3 = 1 /
    // 1.1, and 1100 rendered frames use 1000.
    EXPECT_NEAR(Consumed(1100), 1000, 1);

    // Disabled: plain 2D, no attenuation, pan or Doppler.
    ASSERT_EQ(b3d->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetPosition(1000, 0, 0, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(Level(), std::make_pair(kLevel, kLevel));
    // The buffer's velocity is still set from above, yet the pitch is back to 1.
    EXPECT_EQ(Consumed(1000), 1000u);
    // Starts at a value that is no mode, so the check below fails unless GetMode writes it.
    DWORD mode = 9;
    ASSERT_EQ(b3d->GetMode(&mode), DS_OK);
    EXPECT_EQ(mode, DWORD(DS3DMODE_DISABLE));

    // Back to normal: 900 units away along the listener's front.
    ASSERT_EQ(b3d->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetPosition(-800, 0, 0, DS3D_IMMEDIATE), DS_OK);
    // From x = 100 to x = -800, still in front of the listener.
    EXPECT_NEAR(Level().first, kLevel / 900.0, 1);
}

TEST_F(Sound3D, ConeAttenuatesOutsideItsAngles)
{
    ASSERT_EQ(b3d->SetPosition(0, 0, 1, DS3D_IMMEDIATE), DS_OK);
    // The default cone is all round.
    ASSERT_EQ(b3d->SetConeOrientation(0, 0, 1, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetConeOutsideVolume(-2000, DS3D_IMMEDIATE), DS_OK);
    // The outside volume is set already but has no effect while the inside angle is 360.
    EXPECT_EQ(Level().first, kLevel);
    // The angles are full widths: full level up to 45 degrees off the axis, the outside volume
    // from 90 degrees on, a blend in decibels between.
    ASSERT_EQ(b3d->SetConeAngles(90, 180, DS3D_IMMEDIATE), DS_OK);
    // 22.5 degrees lies well inside the inner cone; 67.5 is midway between the 45 and 90 degree
    // edges.
    const double a = 22.5 * std::numbers::pi / 180, b = 67.5 * std::numbers::pi / 180;
    struct Case {
        D3DVECTOR orientation;
        int level;
    } cases[] = {
        {{0, 0, -1}, kLevel},                                   // toward the listener
        {{float(std::sin(a)), 0, float(-std::cos(a))}, kLevel}, // inside the inner cone
        {{float(std::sin(b)), 0, float(-std::cos(b))}, 5060},   // halfway: -10 dB
        {{1, 0, 0}, 1600},                                      // at the outer edge: -20 dB
        {{0, 0, 1}, 1600},                                      // away
        {{0, 0, 0}, kLevel},                                    // no orientation, no cone
    };
    // The source is at z = 1, so an orientation of -z faces the listener. -10 dB is 16000 * 0.3162
    // = 5060 and -20 dB is 1600.
    for (const Case& c : cases) {
        ASSERT_EQ(b3d->SetConeOrientation(c.orientation.x, c.orientation.y, c.orientation.z,
                                          DS3D_IMMEDIATE),
                  DS_OK);
        auto [l, r] = Level();
        EXPECT_NEAR(l, c.level, 1) << c.orientation.x << " " << c.orientation.z;
        // The cone acts on both channels alike.
        EXPECT_EQ(l, r);
    }
    ASSERT_EQ(b3d->SetConeAngles(120, 120, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetConeOrientation(float(std::sin(b)), 0, float(-std::cos(b)), DS3D_IMMEDIATE),
              DS_OK);
    // With equal angles there is no range to blend over: 67.5 degrees is past the half angle of 60
    // and gets the full -20 dB.
    EXPECT_NEAR(Level().first, 1600, 1);
    DWORD inside = 0, outside = 0;
    ASSERT_EQ(b3d->GetConeAngles(&inside, &outside), DS_OK);
    EXPECT_EQ(inside, 120u);
    EXPECT_EQ(outside, 120u);
}

TEST_F(Sound3D, DopplerShiftsTheFrequency)
{
    // Ahead on the z axis, so z velocities lie along the line to the listener and x velocities
    // across it.
    ASSERT_EQ(b3d->SetPosition(0, 0, 10, DS3D_IMMEDIATE), DS_OK);
    struct Case {
        D3DVECTOR source, listenerVelocity;
        float doppler, distance;
        double ratio;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1, 1, 1.0},
        {{0, 0, 34.3f}, {0, 0, 0}, 1, 1, 343 / 377.3},     // moving away
        {{0, 0, -34.3f}, {0, 0, 0}, 1, 1, 343 / 308.7},    // coming closer
        {{0, 0, 0}, {0, 0, 34.3f}, 1, 1, 1.1},             // the listener moving toward it
        {{0, 0, 34.3f}, {0, 0, 0}, 2, 1, 343 / 411.6},     // twice the Doppler effect
        {{0, 0, 34.3f}, {0, 0, 0}, 0, 1, 1.0},             // none
        {{0, 0, 34.3f}, {0, 0, 0}, 1, 0.5f, 343 / 360.15}, // half a metre per unit
        {{34.3f, 0, 0}, {0, 0, 0}, 1, 1, 1.0},             // across the line of sight
        {{0, 0, 1e6f}, {0, 0, 0}, 1, 1, 2.0 / 3.0},        // speeds are limited
    };
    // The speed is scaled by both factors before the ratio is taken: Doppler 2 makes 34.3 into
    // 68.6, distance 0.5 makes it 17.15. The speed of 1e6 is held at 171.5, which gives 343 /
    // 514.5 = 2 / 3.
    for (const Case& c : cases) {
        ASSERT_EQ(b3d->SetVelocity(c.source.x, c.source.y, c.source.z, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(listener->SetVelocity(c.listenerVelocity.x, c.listenerVelocity.y,
                                        c.listenerVelocity.z, DS3D_IMMEDIATE),
                  DS_OK);
        ASSERT_EQ(listener->SetDopplerFactor(c.doppler, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(listener->SetDistanceFactor(c.distance, DS3D_IMMEDIATE), DS_OK);
        // Over 10000 frames, a tolerance of 1.5 tells ratios apart to about 0.00015.
        EXPECT_NEAR(Consumed(10000), 10000 * c.ratio, 1.5)
            << c.source.z << " " << c.doppler << " " << c.distance;
    }
    // Doppler multiplies the buffer's own frequency.
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    // The limited speed of the last case is still set: half the frequency gives 5000 frames, and
    // two thirds of those are about 3333.
    EXPECT_NEAR(Consumed(10000), 5000 * 2.0 / 3.0, 1.5);
}

TEST_F(Sound3D, DeferredSettingsWaitForCommit)
{
    DS3DBUFFER all = {};
    // The caller states the record's size first; a size of 0 is refused, as the test of invalid
    // parameters shows.
    all.dwSize = sizeof(DS3DBUFFER);
    ASSERT_EQ(b3d->GetAllParameters(&all), DS_OK);
    EXPECT_EQ(all.flMinDistance, DS3D_DEFAULTMINDISTANCE);
    EXPECT_EQ(all.flMaxDistance, DS3D_DEFAULTMAXDISTANCE);
    EXPECT_EQ(all.dwInsideConeAngle, DWORD(DS3D_DEFAULTCONEANGLE));
    EXPECT_EQ(all.dwOutsideConeAngle, DWORD(DS3D_DEFAULTCONEANGLE));
    EXPECT_EQ(all.vConeOrientation.z, 1.0f);
    EXPECT_EQ(all.lConeOutsideVolume, DS3D_DEFAULTCONEOUTSIDEVOLUME);
    EXPECT_EQ(all.dwMode, DWORD(DS3DMODE_NORMAL));
    DS3DLISTENER l = {};
    l.dwSize = sizeof(DS3DLISTENER);
    ASSERT_EQ(listener->GetAllParameters(&l), DS_OK);
    EXPECT_EQ(l.vOrientFront.z, 1.0f);
    EXPECT_EQ(l.vOrientTop.y, 1.0f);
    EXPECT_EQ(l.flDistanceFactor, 1.0f);
    EXPECT_EQ(l.flRolloffFactor, 1.0f);
    EXPECT_EQ(l.flDopplerFactor, 1.0f);

    ASSERT_EQ(b3d->SetPosition(0, 0, 1, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3d->SetPosition(0, 0, 4, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(listener->SetRolloffFactor(2, DS3D_DEFERRED), DS_OK);
    // Still heard at distance 1 with rolloff 1, since neither deferred value is in the mix yet.
    EXPECT_EQ(Level().first, kLevel);
    D3DVECTOR p = {};
    ASSERT_EQ(b3d->GetPosition(&p), DS_OK);
    EXPECT_EQ(p.z, 4.0f); // the value set, not yet heard
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // One commit on the listener applies its own rolloff and the buffer's position: (1 / 4)^2 = 1
    // / 16.
    EXPECT_NEAR(Level().first, kLevel / 16.0, 1);

    // An immediate change applies alone; the deferred ones wait.
    ASSERT_EQ(b3d->SetMinDistance(2, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b3d->SetPosition(0, 0, 8, DS3D_IMMEDIATE), DS_OK);
    // Distance 8 at once but still minimum distance 1, with rolloff 2: (1 / 8)^2 = 1 / 64.
    EXPECT_NEAR(Level().first, kLevel / 64.0, 1);
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // Now the minimum distance of 2 counts as well: (2 / 8)^2 = 1 / 16.
    EXPECT_NEAR(Level().first, kLevel / 16.0, 1);

    // All parameters at once, both ways.
    all.vPosition = {0, 0, 2};
    all.flMinDistance = 1;
    all.flMaxDistance = 100;
    ASSERT_EQ(b3d->SetAllParameters(&all, DS3D_DEFERRED), DS_OK);
    l.flRolloffFactor = 1;
    l.vPosition = {0, 0, -2};
    ASSERT_EQ(listener->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);
    // The buffer still plays from z = 8 and the listener has moved to z = -2, hence 2 / 10.
    EXPECT_NEAR(Level().first, kLevel / 5.0, 1); // rolloff 1 at once; min 2, distance 10
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // The committed record puts the source at z = 2, 4 away from the listener, with minimum
    // distance 1.
    EXPECT_NEAR(Level().first, kLevel / 4.0, 1);
    DS3DBUFFER back = {};
    back.dwSize = sizeof(DS3DBUFFER);
    ASSERT_EQ(b3d->GetAllParameters(&back), DS_OK);
    // The whole record has to come back byte for byte, fields the test did not change included.
    EXPECT_EQ(memcmp(&back, &all, sizeof(all)), 0);
}

TEST_F(Sound3D, InvalidParametersAreRefusedAndChangeNothing)
{
    // NaN makes every ordered comparison false, so a plain test for values that are too small
    // would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(b3d->SetMinDistance(0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetMinDistance(-1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetMinDistance(nan, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetMaxDistance(0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // The inside angle may not exceed the outside one, and neither may pass 360.
    EXPECT_EQ(b3d->SetConeAngles(200, 100, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetConeAngles(0, 361, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetConeOutsideVolume(1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetConeOutsideVolume(-10001, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetMode(3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetPosition(nan, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetVelocity(0, INFINITY, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // The position is valid here, but 2 is neither DS3D_IMMEDIATE nor DS3D_DEFERRED.
    EXPECT_EQ(b3d->SetPosition(0, 0, 5, 2), DSERR_INVALIDPARAM);
    DS3DBUFFER all = {};
    all.dwSize = sizeof(DS3DBUFFER);
    // The reference for the record calls below: a refused record must not leave even its valid
    // fields behind.
    ASSERT_EQ(b3d->GetAllParameters(&all), DS_OK);
    DS3DBUFFER bad = all;
    bad.dwSize = 0;
    EXPECT_EQ(b3d->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    bad = all;
    bad.flMinDistance = -2;
    EXPECT_EQ(b3d->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // Reading needs a correct size just as writing does.
    bad.dwSize = 0;
    EXPECT_EQ(b3d->GetAllParameters(&bad), DSERR_INVALIDPARAM);
    DS3DBUFFER after = {};
    after.dwSize = sizeof(DS3DBUFFER);
    ASSERT_EQ(b3d->GetAllParameters(&after), DS_OK);
    // Catches a record that was applied in part before its bad field was found.
    EXPECT_EQ(memcmp(&after, &all, sizeof(all)), 0);

    EXPECT_EQ(listener->SetRolloffFactor(11, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetRolloffFactor(-1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetDopplerFactor(10.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetDistanceFactor(0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetOrientation(0, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetPosition(0, nan, 0, DS3D_DEFERRED), DSERR_INVALIDPARAM);
    // Zeroed and without its size, so both the setter and the getter have to refuse it.
    DS3DLISTENER l = {};
    EXPECT_EQ(listener->SetAllParameters(&l, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->GetAllParameters(&l), DSERR_INVALIDPARAM);
    // The source is still at the listener's position. Had the refused z of 5 been taken, the level
    // would be a fifth of this.
    EXPECT_EQ(Level().first, kLevel);

    // A 3D buffer is mono; the listener needs a 3D primary buffer.
    WAVEFORMATEX stereo = PcmFormat(2, 44100, 16);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4000, 0, &stereo, GUID_NULL};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    // A failed creation leaves the caller's pointer null.
    EXPECT_EQ(b, nullptr);
    // A primary buffer without DSBCAPS_CTRL3D can be created, but it does not offer the listener
    // interface.
    DSBUFFERDESC prim = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
    ASSERT_EQ(ds->CreateSoundBuffer(&prim, &b, nullptr), DS_OK);
    void* p = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DListener8, &p), E_NOINTERFACE);
    b->Release();
}
} // namespace
