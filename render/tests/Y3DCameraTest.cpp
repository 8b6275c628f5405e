/*
 * Checks the camera's axes, frustum planes, projection and sound listener, and the viewport's
 * mapping to pixels, against values worked out by hand. The fixture sets one camera at the origin
 * facing +X, and each fixture test turns it, moves it or reads it from there. Points pass from
 * world space through the camera's projection and then through the viewport's scale matrix to the
 * screen. Projection entries, frustum planes and axes are refreshed by different calls, so several
 * tests depend on which update runs before a value is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/sound/DSound.h"
#include "platform/sound/SoundLayer.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/TestUtil.h"

namespace {

const float kPi = std::numbers::pi_v<float>;

// The documented camera: fov pi/2, ratio 4/3, front 1, back 1000, at the origin looking
// along +X with +Y up.
class Camera : public ::testing::Test {
protected:
    // The position is assigned directly to the field, so it is set before the orientation call;
    // the tests then read axes and planes without asking for another view update.
    void SetUp() override
    {
        ASSERT_TRUE(camera.Init(nullptr, kPi / 2, 1, 1000, 4.0f / 3.0f));
        camera.m_vPosition = Y3DVector3(0, 0, 0);
        ASSERT_TRUE(camera.SetOrientation(Y3DVector3(1, 0, 0), Y3DVector3(0, 1, 0)));
    }
    static Y3DAABB Box(Y3DVector3 mins, Y3DVector3 maxs)
    {
        Y3DAABB b;
        b.Mins = mins;
        b.Maxs = maxs;
        // Centre and half-size are both derived from the corners so the two descriptions agree:
        // (9,-1,-1) to (11,1,1) gives centre (10,0,0) and extents (1,1,1).
        b.Center = (mins + maxs) * 0.5f;
        b.Extents = (maxs - mins) * 0.5f;
        return b;
    }
    // Plane normals point into the frustum, and a point lying exactly on the plane counts as
    // inside.
    bool Inside(const Y3DPlane& plane, Y3DVector3 p)
    {
        return VecDot(plane.Normal, p) >= plane.Dist;
    }

    Y3DCamera camera;
};

TEST_F(Camera, AxesAnglesAndTheLeftPlane)
{
    EXPECT_NEAR(camera.m_fYaw, 0, 1e-5);
    EXPECT_NEAR(camera.m_fPitch, 0, 1e-5);
    EXPECT_TRUE(VecNear(camera.m_vRight, Y3DVector3(0, 0, -1), 1e-6f));
    EXPECT_TRUE(VecNear(camera.m_vLeft, Y3DVector3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(VecNear(camera.m_vUp, Y3DVector3(0, 1, 0), 1e-6f));
    const Y3DPlane& left = camera.m_FrustumPlanes[Y3DFRUSTUM_LEFT];
    // With a vertical fov of pi/2 and ratio 4/3, the half-width is 4/3 of the depth, so the left
    // edge runs along (1, 0, 4/3). The normal is perpendicular to it: 0.8 * 1 - 0.6 * 4/3 = 0.
    EXPECT_TRUE(VecNear(left.Normal, Y3DVector3(0.8f, 0, -0.6f), 1e-6f));
    EXPECT_EQ(left.Type, 9);
    EXPECT_EQ(left.SignBits, VecSignBits(left.Normal));
    // At depth 10 the edge is at z = 13.33. For z = 14 the dot product is 8 - 8.4 = -0.4, outside;
    // for z = 13 it is 8 - 7.8 = 0.2, inside.
    EXPECT_FALSE(Inside(left, Y3DVector3(10, 0, 14)));
    EXPECT_TRUE(Inside(left, Y3DVector3(10, 0, 13)));
    // The mirror point lies on the other side of the right plane the same way.
    const Y3DPlane& right = camera.m_FrustumPlanes[Y3DFRUSTUM_RIGHT];
    EXPECT_FALSE(Inside(right, Y3DVector3(10, 0, -14)));
    EXPECT_TRUE(Inside(right, Y3DVector3(10, 0, -13)));
    // Near and far pass through the eye plus front and back along the direction.
    EXPECT_FLOAT_EQ(camera.m_FrustumPlanes[Y3DFRUSTUM_NEAR].Dist, 1);
    // The distance is negative because the far normal points back towards the eye: with normal
    // (-1,0,0), x = 1000 gives -1000, and x = 1001 gives -1001, which is outside.
    EXPECT_FLOAT_EQ(camera.m_FrustumPlanes[Y3DFRUSTUM_FAR].Dist, -1000);
}

TEST_F(Camera, ProjectionEntries)
{
    // Row-vector layout: _34 copies view depth into w, and _33 with _43 map depth front to 0 and
    // back to 1. Depth 1 gives 1000/999 - 1000/999 = 0; depth 1000 gives 999000/999 = 1000,
    // divided by w = 1000 is 1.
    const Y3DMatrix4& p = camera.m_matProjection;
    float cot = 1.0f / std::tan(kPi / 4);
    EXPECT_NEAR(p._11, cot / (4.0f / 3.0f), 1e-6);
    EXPECT_NEAR(p._22, cot, 1e-6);
    EXPECT_NEAR(p._33, 1000.0f / 999.0f, 1e-6);
    EXPECT_EQ(p._34, 1);
    EXPECT_NEAR(p._43, -1000.0f / 999.0f, 1e-6);
    EXPECT_EQ(p._44, 0);
}

TEST_F(Camera, PitchClampsYawDoesNotWrap)
{
    ASSERT_TRUE(camera.TurnPitch(100));
    EXPECT_EQ(camera.m_fPitch, 89);
    ASSERT_TRUE(camera.TurnPitch(-200));
    EXPECT_EQ(camera.m_fPitch, -89);
    // The clamped angle is what gets stored: 0 - 200 + 89 steps from -89 to exactly 0, whereas a
    // kept -111 would end at -22.
    ASSERT_TRUE(camera.TurnPitch(89));
    EXPECT_EQ(camera.m_fPitch, 0);

    camera.TurnYaw(350);
    camera.TurnYaw(20);
    // The sum stays at 370 instead of being reduced to 10, so code reading the yaw must accept
    // values outside one turn; only the resulting direction is equal to that of 10 degrees.
    EXPECT_FLOAT_EQ(camera.m_fYaw, 370);
    Y3DVector3 at370 = camera.m_vDirection;
    Y3DCamera ten;
    ten.Init(nullptr, kPi / 2, 1, 1000, 4.0f / 3.0f);
    // Writing the angle field does not move the axes by itself, so UpdateAxesFromAngles has to
    // follow before the direction is read.
    ten.m_fYaw = 10;
    ten.UpdateAxesFromAngles();
    EXPECT_TRUE(VecNear(at370, ten.m_vDirection, 1e-5f));
    // Yaw runs from +X towards -Z.
    EXPECT_LT(ten.m_vDirection.z, 0);
    EXPECT_TRUE(VecNear(camera.m_vLeft, -camera.m_vRight, 0));
    EXPECT_NEAR(VecDot(camera.m_vUp, camera.m_vDirection), 0, 1e-6);
}

TEST_F(Camera, SetOrientationGivesYawAndPitchInDegrees)
{
    // The direction is not of unit length. Its horizontal part points along -Z, which is yaw 90,
    // and its rise equals its horizontal run, which is pitch 45.
    camera.SetOrientation(Y3DVector3(0, 1, -1), Y3DVector3(0, 1, 0));
    EXPECT_NEAR(camera.m_fYaw, 90, 1e-4);
    EXPECT_NEAR(camera.m_fPitch, 45, 1e-4);
    EXPECT_TRUE(VecNear(camera.m_vHorizontalDir, Y3DVector3(0, 0, -1), 1e-6f));
    // Looking straight up leaves the horizontal direction zero.
    camera.SetOrientation(Y3DVector3(0, 1, 0), Y3DVector3(0, 0, 1));
    EXPECT_TRUE(VecNear(camera.m_vHorizontalDir, Y3DVector3(0, 0, 0), 0));
    // The 89-degree limit belongs to TurnPitch; SetOrientation can store a full 90.
    EXPECT_NEAR(camera.m_fPitch, 90, 1e-4);
}

TEST_F(Camera, BoxesAgainstTheFrustum)
{
    // Touching counts as inside. The box around the eye only just reaches the near plane at x = 1,
    // and the left-plane pair differs by its nearest corner: (10, z = 14) gives -0.4, (10, z = 13)
    // gives 0.2. Below the axis the half-height equals the depth, so at x = 11 the limit is y =
    // -11 and a top at -12 is out.
    struct Case {
        const char* what;
        Y3DVector3 mins, maxs;
        bool in;
    } cases[] = {
        {"wholly behind the eye", {-20, -1, -1}, {-5, 1, 1}, false},
        {"containing the eye", {-1, -1, -1}, {1, 1, 1}, true},
        {"beyond the far plane", {1001, -1, -1}, {1010, 1, 1}, false},
        {"across the far plane", {990, -1, -1}, {1010, 1, 1}, true},
        {"ahead on the axis", {9, -1, -1}, {11, 1, 1}, true},
        {"left of the left plane", {9.9f, -1, 14}, {10, 1, 20}, false},
        {"touching the left plane", {9.9f, -1, 13}, {10, 1, 20}, true},
        {"below the bottom plane", {10, -30, -1}, {11, -12, 1}, false},
        {"between eye and near plane", {0.2f, -0.1f, -0.1f}, {0.5f, 0.1f, 0.1f}, false},
    };
    for (const Case& k : cases) {
        Y3DAABB box = Box(k.mins, k.maxs);
        EXPECT_EQ(camera.IsAABBInFrustum(&box), k.in) << k.what;
    }
}

TEST_F(Camera, FrustumParamsChangeOnlyWhatIsPositive)
{
    // Taken as a copy, because the live plane is overwritten by the view update at the end of the
    // test.
    Y3DPlane nearBefore = camera.m_FrustumPlanes[Y3DFRUSTUM_NEAR];
    ASSERT_TRUE(camera.SetFrustumParams(-1, 0.1f, -1, -1));
    EXPECT_FLOAT_EQ(camera.m_fFront, 0.1f);
    EXPECT_FLOAT_EQ(camera.m_fBack, 1000);
    EXPECT_FLOAT_EQ(camera.m_fFov, kPi / 2);
    EXPECT_FLOAT_EQ(camera.m_fRatio, 4.0f / 3.0f);
    // The projection matrix follows the new front distance at once, while the near plane keeps its
    // old distance until UpdateViewMatrix runs. Between the two calls, culling and projection
    // therefore use different front distances.
    EXPECT_NEAR(camera.m_matProjection._43, -0.1f * 1000 / (1000 - 0.1f), 1e-6);
    EXPECT_EQ(camera.m_FrustumPlanes[Y3DFRUSTUM_NEAR].Dist, nearBefore.Dist);
    camera.UpdateViewMatrix();
    EXPECT_FLOAT_EQ(camera.m_FrustumPlanes[Y3DFRUSTUM_NEAR].Dist, 0.1f);
}

TEST_F(Camera, FieldOfViewStepsTowardsTheTarget)
{
    Y3DCamera c;
    c.Init(nullptr, 1.0f, 1, 1000, 1);
    c.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    ASSERT_TRUE(c.SetFrustumParams(1.05f, -1, -1, -1));
    // Setting the fov leaves the target at the value from Init, which is what makes the following
    // Activate calls walk back to 1.0.
    EXPECT_EQ(c.m_fTargetFov, 1.0f);
    // Each Activate moves the fov by at most 0.01. Five calls take 1.05 to 1.0, and the two extra
    // ones show that it rests there without overshooting.
    const float want[] = {1.04f, 1.03f, 1.02f, 1.01f, 1.0f, 1.0f, 1.0f};
    for (float w : want) {
        ASSERT_TRUE(c.Activate());
        EXPECT_NEAR(c.m_fFov, w, 1e-6);
    }
    // Exact equality holds because the last step lands on the target itself rather than on a sum
    // of rounded steps.
    EXPECT_EQ(c.m_fFov, 1.0f);
    EXPECT_NEAR(c.m_matProjection._22, 1.0f / std::tan(0.5f), 1e-6);
    // Widening steps up and stops on the target.
    c.m_fTargetFov = 1.025f;
    // From 1.0 the steps give 1.01 and 1.02. The remaining 0.005 is less than a step, so the third
    // call stops at 1.025 and not at 1.03.
    c.Activate();
    c.Activate();
    EXPECT_NEAR(c.m_fFov, 1.02f, 1e-6);
    c.Activate();
    EXPECT_EQ(c.m_fFov, 1.025f);
}

TEST_F(Camera, TransformToProjection)
{
    Y3DVector3 out;
    Y3DVector3 ahead = camera.m_vPosition + camera.m_vDirection * 10;
    // The return value means clipped: false is a visible point, true one outside the view. The
    // output is written in both cases.
    EXPECT_FALSE(camera.TransformToProjection(&ahead, &out));
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    // x of the projection follows the right axis (-Z here).
    Y3DVector3 offRight(10, 0, -14);
    // Projected x is 0.75 * 14 / 10 = 1.05, past the edge at 1; for z = -13 it is 0.975 and stays
    // in view.
    EXPECT_TRUE(camera.TransformToProjection(&offRight, &out));
    EXPECT_GT(out.x, 1);
    Y3DVector3 inRight(10, 0, -13);
    EXPECT_FALSE(camera.TransformToProjection(&inRight, &out));
}

TEST(Viewport, ScaleMatrixMapsProjectionToPixels)
{
    Y3DViewport vp;
    D3DVIEWPORT8 rect = {0, 0, 800, 600, 0.0f, 1.0f};
    ASSERT_TRUE(vp.Init(nullptr, &rect, true, true, 0xFF000000));
    const Y3DMatrix4& scale = vp.m_matScale;
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(0, 0, 0), scale), Y3DVector3(400, 300, 0), 0));
    // Projection y points up and pixel y points down, so the y scale is negative: (1, 1) lands on
    // the top right corner, (800, 0).
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(1, 1, 1), scale), Y3DVector3(800, 0, 1), 0));
    EXPECT_TRUE(MatNear(vp.m_matScale * vp.m_matInvScale, Mat4Identity(), 1e-6f));

    D3DVIEWPORT8 odd = {10, 20, 801, 601, 0.25f, 0.75f};
    vp.SetParams(&odd);
    // The centre uses whole-number halves while the scale keeps the fraction: 10 + 801 / 2 = 410
    // and 20 + 601 / 2 = 320, but the scales are 400.5 and -300.5. The corner (-1, -1) thus lands
    // at 410 - 400.5 = 9.5 and 320 + 300.5 = 620.5.
    EXPECT_EQ(vp.m_matScale._41, 410);
    EXPECT_EQ(vp.m_matScale._42, 320);
    EXPECT_EQ(vp.m_matScale._11, 400.5f);
    EXPECT_EQ(vp.m_matScale._22, -300.5f);
    EXPECT_EQ(vp.m_matScale._33, 0.5f);
    EXPECT_TRUE(VecNear(VecMulMatrix(Y3DVector3(-1, -1, 0), vp.m_matScale),
                        Y3DVector3(9.5f, 620.5f, 0.25f), 1e-4f));
}

TEST_F(Camera, WorldToScreenThroughTheViewport)
{
    Y3DViewport vp;
    D3DVIEWPORT8 rect = {0, 0, 800, 600, 0.0f, 1.0f};
    vp.Init(nullptr, &rect, false, false, 0);
    EXPECT_TRUE(vp.Clear());  // nothing to clear, nothing called
    // WorldToScreen projects through the attached camera, so this must come before the first
    // conversion.
    vp.SetCamera(&camera);
    Y3DVector3 screen;
    Y3DVector3 ahead(10, 0, 0);
    EXPECT_FALSE(vp.WorldToScreen(&ahead, &screen));
    EXPECT_NEAR(screen.x, 400, 1e-3);
    EXPECT_NEAR(screen.y, 300, 1e-3);
    // Up on the world's Y goes up the screen.
    Y3DVector3 up(10, 5, 0);
    EXPECT_FALSE(vp.WorldToScreen(&up, &screen));
    // Height 5 at depth 10 projects to 0.5, which is 150 pixels above the centre line at 300.
    EXPECT_NEAR(screen.y, 300 - 0.5 * 300, 1e-2);
    // Past the far plane: the camera does not clip it, the depth range does.
    Y3DVector3 far(1010, 0, 0);
    Y3DVector3 projected;
    EXPECT_FALSE(camera.TransformToProjection(&far, &projected));
    // Depth 1010 projects to 1009000 / 1008990, barely above 1, yet enough for the viewport's
    // depth test to report the point as clipped.
    EXPECT_GT(projected.z, 1.0f);
    EXPECT_TRUE(vp.WorldToScreen(&far, &screen));
    EXPECT_NEAR(screen.x, 400, 1e-3);
}

TEST_F(Camera, SoundListenerFollowsThePose)
{
    EXPECT_TRUE(camera.UpdateSoundListener());  // none attached

    // The output mode is global to the sound layer, so the last line of the test puts it back for
    // whatever runs next.
    SoundLayerSetPullMode(true);
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    // DirectSound hands out the 3D listener only through a primary buffer created with 3D control;
    // such a buffer takes no size or format here.
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0,
                         nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    IDirectSound3DListener8* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener8, (void**)&listener), DS_OK);
    // A value other than DirectSound's default of 1, so a camera update that reset the listener's
    // other settings would show up below.
    ASSERT_EQ(listener->SetDistanceFactor(2.5f, DS3D_IMMEDIATE), DS_OK);

    camera.m_pListener = listener;
    camera.m_vPosition = Y3DVector3(3, 4, 5);
    camera.TurnYaw(30);
    camera.TurnPitch(-20);
    ASSERT_TRUE(camera.UpdateSoundListener());

    D3DVECTOR pos, front, top;
    ASSERT_EQ(listener->GetPosition(&pos), DS_OK);
    ASSERT_EQ(listener->GetOrientation(&front, &top), DS_OK);
    EXPECT_TRUE(VecNear(pos, Y3DVector3(3, 4, 5), 0));
    EXPECT_TRUE(VecNear(front, camera.m_vDirection, 1e-6f));
    EXPECT_TRUE(VecNear(top, camera.m_vUp, 1e-6f));
    float factor = 0;
    listener->GetDistanceFactor(&factor);
    EXPECT_EQ(factor, 2.5f);  // the rest of the listener keeps its values

    listener->Release();
    primary->Release();
    ds->Release();
    SoundLayerSetOutputMode(SOUND_OUTPUT_DEVICE);
}

}  // namespace
