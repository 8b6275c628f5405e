// Shared helpers of the render core's tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/Y3DMath.h"

// Compares vectors and matrices component by component within an absolute tolerance, and makes
// repeatable random geometry for tests to feed on. The comparisons return a gtest AssertionResult,
// so a failing EXPECT_TRUE prints the values instead of a bare false. The random shapes all draw
// from one engine, so what a call returns depends on the seed and on the calls made before it.
inline ::testing::AssertionResult VecNear(const Y3DVector3& got, const Y3DVector3& want, float tol)
{
    if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
        std::fabs(got.z - want.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z
                                         << ") is not within " << tol << " of (" << want.x << ", "
                                         << want.y << ", " << want.z << ")";
}

inline ::testing::AssertionResult MatNear(const Y3DMatrix4& got, const Y3DMatrix4& want, float tol)
{
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Written as a negated <= so that a NaN difference counts as a failure; a plain >
            // would let it pass.
            if (!(std::fabs(got.m[i][j] - want.m[i][j]) <= tol)) {
                return ::testing::AssertionFailure() << "entry _" << i + 1 << j + 1 << " is "
                                                     << got.m[i][j] << ", want " << want.m[i][j];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A seeded source of random vectors, unit axes and rigid rotations.
class RandomGeometry {
public:
    explicit RandomGeometry(unsigned seed) : m_Engine(seed) {}

    float Uniform(float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(m_Engine);
    }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Engine); }
    Y3DVector3 Vector(float lo, float hi)
    {
        return Y3DVector3(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi));
    }
    Y3DVector3 UnitAxis()
    {
        // Points outside the unit ball are drawn again, since scaling them would crowd the
        // directions towards the cube's corners. Very short vectors go too, because dividing by a
        // tiny length magnifies rounding.
        for (;;) {
            Y3DVector3 v = Vector(-1, 1);
            float len = VecMagnitude(v);
            if (len > 0.1f && len <= 1.0f) return VecScale(v, 1.0f / len);
        }
    }
    Y3DMatrix4 Rotation() { return Mat4RotationAxis(UnitAxis(), Uniform(-3.14159f, 3.14159f)); }

private:
    std::mt19937 m_Engine;
};
