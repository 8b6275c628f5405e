// The engine's value types and the free functions that combine them.
// Matrices are stored row by row; row vectors are multiplied on the left (p' = p x M),
// with the translation in the fourth row. Angles are radians unless a name says degrees.
#pragma once
#include <cmath>
#include <cstddef>

#include "platform/math/D3DTypes.h"

// Degrees to radians is a 32-bit constant; radians to degrees a 64-bit one, not exactly 180 / pi.
constexpr float Y3D_DEG_TO_RAD = 0.017453292f;
constexpr double Y3D_RAD_TO_DEG = 57.29577791868204;

struct Y3DVector3 : public D3DVECTOR {
    Y3DVector3() = default;
    Y3DVector3(const D3DVECTOR& v) : D3DVECTOR(v) {}
    Y3DVector3(float fx, float fy, float fz)
    {
        x = fx;
        y = fy;
        z = fz;
    }
};

struct Y3DMatrix4 : public D3DMATRIX {
    Y3DMatrix4() = default;
    Y3DMatrix4(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
};

struct Y3DMatrix3 {
    union {
        struct {
            float _11, _12, _13;
            float _21, _22, _23;
            float _31, _32, _33;
        };
        float m[3][3];
    };
};

struct Y3DColorValue : public D3DCOLORVALUE {
    Y3DColorValue() = default;
    Y3DColorValue(const D3DCOLORVALUE& c) : D3DCOLORVALUE(c) {}
    Y3DColorValue(float fr, float fg, float fb, float fa)
    {
        r = fr;
        g = fg;
        b = fb;
        a = fa;
    }
};

typedef D3DCOLOR Y3DPackedColor;

struct Y3DPlane {
    Y3DVector3 Normal;
    float Dist;
    BYTE Type;
    BYTE SignBits;
    BYTE Pad[2];
};

struct Y3DAABB {
    Y3DVector3 Center;
    Y3DVector3 Extents;
    Y3DVector3 Mins;
    Y3DVector3 Maxs;
};

struct Y3DOBB {
    Y3DVector3 Center;
    Y3DVector3 XAxis, YAxis, ZAxis;
    Y3DVector3 ExtX, ExtY, ExtZ;
    Y3DVector3 Extents;
};

static_assert(sizeof(Y3DVector3) == 12 && sizeof(Y3DMatrix4) == 64 && sizeof(Y3DMatrix3) == 36,
              "vector and matrix records");
static_assert(sizeof(Y3DColorValue) == 16 && sizeof(Y3DPackedColor) == 4, "colour records");
static_assert(sizeof(Y3DPlane) == 20 && offsetof(Y3DPlane, Type) == 16 &&
                  offsetof(Y3DPlane, SignBits) == 17,
              "plane record");
static_assert(sizeof(Y3DAABB) == 48 && sizeof(Y3DOBB) == 96, "box records");

// Vectors.
inline Y3DVector3 VecAdd(const Y3DVector3& a, const Y3DVector3& b)
{
    return Y3DVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Y3DVector3 VecSub(const Y3DVector3& a, const Y3DVector3& b)
{
    return Y3DVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Y3DVector3 VecNegate(const Y3DVector3& v)
{
    return Y3DVector3(-v.x, -v.y, -v.z);
}
inline Y3DVector3 VecScale(const Y3DVector3& v, float s)
{
    return Y3DVector3(v.x * s, v.y * s, v.z * s);
}
inline Y3DVector3 ScalarMulVec(float s, const Y3DVector3& v)
{
    return Y3DVector3(s * v.x, s * v.y, s * v.z);
}
inline float VecDot(const Y3DVector3& a, const Y3DVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Y3DVector3 VecCross(const Y3DVector3& a, const Y3DVector3& b)
{
    return Y3DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float VecMagnitude(const Y3DVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
inline Y3DVector3 VecNormalize(const Y3DVector3& v)
{
    float len = VecMagnitude(v);
    if (len > -1e-12f && len < 1e-12f) return Y3DVector3(0, 0, 0);
    float inv = 1.0f / len;
    return Y3DVector3(v.x * inv, v.y * inv, v.z * inv);
}

inline Y3DVector3 operator+(const Y3DVector3& a, const Y3DVector3& b) { return VecAdd(a, b); }
inline Y3DVector3 operator-(const Y3DVector3& a, const Y3DVector3& b) { return VecSub(a, b); }
inline Y3DVector3 operator-(const Y3DVector3& v) { return VecNegate(v); }
inline Y3DVector3 operator*(const Y3DVector3& v, float s) { return VecScale(v, s); }
inline Y3DVector3 operator*(float s, const Y3DVector3& v) { return ScalarMulVec(s, v); }
inline Y3DVector3& operator+=(Y3DVector3& a, const Y3DVector3& b) { return a = VecAdd(a, b); }
inline Y3DVector3& operator-=(Y3DVector3& a, const Y3DVector3& b) { return a = VecSub(a, b); }
inline Y3DVector3& operator*=(Y3DVector3& v, float s) { return v = VecScale(v, s); }

// (p, 1) x M, then x, y and z divided by the resulting w.
Y3DVector3 VecMulMatrix(const Y3DVector3& p, const Y3DMatrix4& m);
// v times the transpose of the upper-left 3x3 part: for a view matrix, view space to world space.
Y3DVector3 VecInverseRotate(const Y3DVector3& v, const Y3DMatrix4& m);

// Matrices.
Y3DMatrix4 Mat4Identity();
void Mat3Identity(Y3DMatrix3* out);
Y3DMatrix4 Mat4Multiply(const Y3DMatrix4& a, const Y3DMatrix4& b);  // a first, then b
Y3DMatrix4 Mat4Translation(float x, float y, float z);
Y3DMatrix4 Mat4RotationX(float angle);
Y3DMatrix4 Mat4RotationY(float angle);
Y3DMatrix4 Mat4RotationZ(float angle);
Y3DMatrix4 Mat4PostRotateZ(const Y3DMatrix4& m, float angle);
Y3DMatrix4 Mat4RotationAxis(const Y3DVector3& axis, float angle);
Y3DMatrix4 Mat4RotationAxisAt(const Y3DVector3& point, const Y3DVector3& axis, float angle);
Y3DMatrix4 Mat4Transpose(const Y3DMatrix4& m);
float Det3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i);
// Exact for affine matrices (fourth column 0, 0, 0, 1); singular matrices are not detected.
Y3DMatrix4 Mat4Inverse(const Y3DMatrix4& m);
Y3DMatrix4 Mat4LookAt(const Y3DVector3& position, const Y3DVector3& direction,
                      const Y3DVector3& up);
Y3DMatrix4 Mat4FromAxes(const Y3DVector3& direction, const Y3DVector3& up,
                        const Y3DVector3& position);

inline Y3DMatrix4 operator*(const Y3DMatrix4& a, const Y3DMatrix4& b) { return Mat4Multiply(a, b); }

// Colours and planes.
Y3DColorValue ColorToValue(Y3DPackedColor color);
void ColorSplit(Y3DPackedColor color, BYTE* r, BYTE* g, BYTE* b, BYTE* a);
// hsv holds hue, saturation, value and alpha, each in 0..1.
void HSVToColor(const Y3DColorValue& hsv, Y3DPackedColor* out);
BYTE VecSignBits(const Y3DVector3& normal);
BYTE ClassifyPlaneNormal(const Y3DVector3& normal);

// Copies the part of path after its last '\' or '/' into dest (at most destSize - 1 characters,
// always terminated). False, with dest untouched, when the path is empty or ends with a separator.
bool ExtractFileTitle(const char* path, char* dest, size_t destSize);
template <size_t N>
inline bool ExtractFileTitle(const char* path, char (&dest)[N])
{
    return ExtractFileTitle(path, dest, N);
}

// Faces 0 to 5 are +X, -X, +Y, -Y, +Z, -Z; another face zeroes both vectors and returns false.
bool CubeFaceAxes(int face, Y3DVector3* direction, Y3DVector3* up);
