/*
 * Builds the perspective and axis-rotation matrices and multiplies matrices, all for row vectors.
 * Both builders fill the caller's matrix through the sixteen-value constructor and return the same
 * pointer, so a call can stand inside an expression. No state is kept between calls.
 */
#include "platform/math/D3DXMath.h"

#include <cmath>

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                       float f24, float f31, float f32, float f33, float f34, float f41, float f42,
                       float f43, float f44)
{
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& rhs) const
{
    // A separate result keeps both operands readable to the end, so a = a * a works.
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = m[i][0] * rhs.m[0][j] + m[i][1] * rhs.m[1][j] + m[i][2] * rhs.m[2][j] +
                        m[i][3] * rhs.m[3][j];
        }
    }
    return r;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float aspect, float zn,
                                       float zf)
{
    float yScale = 1.0f / std::tan(fovy * 0.5f);
    float xScale = yScale / aspect;
    // Makes z / w run from 0 at zn to 1 at zf, so the two must differ: with zn 1 and zf 1000,
    // depth is about 1.001 and -zn * depth cancels it at z = 1.
    float depth = zf / (zf - zn);
    *pOut = D3DXMATRIX(xScale, 0, 0, 0,
                       0, yScale, 0, 0,
                       0, 0, depth, 1,
                       0, 0, -zn * depth, 0);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, float angle)
{
    float x = pV->x, y = pV->y, z = pV->z;
    float len = std::sqrt(x * x + y * y + z * z);
    // A zero axis skips the division and so brings no NaN into the matrix.
    if (len > 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    *pOut = D3DXMATRIX(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,
                       t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,
                       t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
                       0, 0, 0, 1);
    return pOut;
}
