/*
 * Checks the two matrix builders and the matrix product by sending row vectors through the results
 * and comparing them with hand-worked or separately computed values. The Transform helper sets the
 * convention under test: vector on the left, translation from the fourth row. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/D3DXMath.h"

namespace {

// Treats v as (x, y, z, 1) and leaves the divide by w to the caller, who receives w only on
// request.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m, float* w = nullptr)
{
    float x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    float y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    float z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
    if (w) *w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    return D3DXVECTOR3(x, y, z);
}

}  // namespace

TEST(D3DXMath, PerspectiveFovMapsFrustumToClipRange)
{
    D3DXMATRIX p;
    const float fov = D3DX_PI / 2, aspect = 4.0f / 3.0f, zn = 1.0f, zf = 1000.0f;
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&p, fov, aspect, zn, zf), &p);
    // Half of the 90 degree field has tangent 1, so yScale is 1, and dividing by 4/3 gives 0.75.
    EXPECT_NEAR(p._11, 0.75f, 1e-6f);
    EXPECT_NEAR(p._22, 1.0f, 1e-6f);
    EXPECT_NEAR(p._33, 1000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(p._44, 0.0f);
    EXPECT_EQ(p._12, 0.0f);
    EXPECT_EQ(p._41, 0.0f);

    // The near plane lands on depth 0, the far plane on 1; the frustum's edges on x = ±1, y = ±1.
    struct Case {
        D3DXVECTOR3 in;
        float x, y, z;
    } cases[] = {
        {{0, 0, zn}, 0, 0, 0},
        {{0, 0, zf}, 0, 0, 1},
        {{aspect * 10, 10, 10}, 1, 1, -1},
        {{-aspect * 50, -50, 50}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        float w;
        D3DXVECTOR3 r = Transform(c.in, p, &w);
        // With _34 at 1 and _44 at 0, w is simply the view-space depth.
        EXPECT_FLOAT_EQ(w, c.in.z);
        EXPECT_NEAR(r.x / w, c.x, 1e-5f);
        EXPECT_NEAR(r.y / w, c.y, 1e-5f);
        // A z of -1 in the table marks a case whose depth is not compared.
        if (c.z >= 0) {
            EXPECT_NEAR(r.z / w, c.z, 1e-5f);
        }
    }
}

TEST(D3DXMath, RotationAxisMatchesRodriguesAndNormalisesAxis)
{
    // The last two axes are not unit length, so they exercise the normalising step.
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-0.3f, 0.1f, 5}};
    const float angles[] = {0.0f, 0.5f, -1.2f, 3.0f};
    const D3DXVECTOR3 v(0.7f, -1.5f, 2.25f);
    for (const D3DXVECTOR3& a : axes) {
        float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        D3DXVECTOR3 k(a.x / len, a.y / len, a.z / len);
        for (float angle : angles) {
            D3DXMATRIX m;
            D3DXMatrixRotationAxis(&m, &a, angle);
            float c = std::cos(angle), s = std::sin(angle), kv = k.x * v.x + k.y * v.y + k.z * v.z;
            D3DXVECTOR3 kxv(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
            // Rodrigues' formula: v cos + (k x v) sin + k (k . v)(1 - cos).
            D3DXVECTOR3 want(v.x * c + kxv.x * s + k.x * kv * (1 - c),
                             v.y * c + kxv.y * s + k.y * kv * (1 - c),
                             v.z * c + kxv.z * s + k.z * kv * (1 - c));
            D3DXVECTOR3 got = Transform(v, m);
            EXPECT_NEAR(got.x, want.x, 1e-5f);
            EXPECT_NEAR(got.y, want.y, 1e-5f);
            EXPECT_NEAR(got.z, want.z, 1e-5f);
            EXPECT_EQ(m._14, 0.0f);
            EXPECT_EQ(m._41, 0.0f);
            EXPECT_EQ(m._44, 1.0f);
        }
    }
    // About +X a quarter turn takes +Y to +Z (row vector times matrix).
    D3DXMATRIX m;
    // Length 2, so the result is right only if the axis is normalised.
    D3DXVECTOR3 x(2, 0, 0);
    D3DXMatrixRotationAxis(&m, &x, D3DX_PI / 2);
    D3DXVECTOR3 r = Transform(D3DXVECTOR3(0, 1, 0), m);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 0, 1e-6f);
    EXPECT_NEAR(r.z, 1, 1e-6f);
}

TEST(D3DXMath, ProductAppliesLeftFirst)
{
    D3DXMATRIX scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    D3DXMATRIX move(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    // Scaling first gives (2, 2, 2), then the move gives (7, 8, 9); the other order would give
    // (12, 14, 16).
    D3DXVECTOR3 r = Transform(D3DXVECTOR3(1, 1, 1), scale * move);
    EXPECT_EQ(r.x, 7.0f);
    EXPECT_EQ(r.y, 8.0f);
    EXPECT_EQ(r.z, 9.0f);
    EXPECT_EQ((move * scale)(3, 0), 10.0f);
}
