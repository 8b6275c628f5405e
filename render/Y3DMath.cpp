/*
 * Supplies the engine's out-of-line matrix, vector, colour, plane and path helpers. Matrix code
 * follows the row-vector convention, so Mat4Multiply(a, b) applies a first and translation sits in
 * _41 to _43. The translation and X, Y, Z rotation builders start from Mat4Identity and overwrite
 * just the cells that differ, and the compound transforms chain them with Mat4Multiply. The
 * functions keep no state between calls and hand results back by value or through the caller's
 * pointers.
 */
#include "render/Y3DMath.h"

#include <climits>
#include <cstring>

#include "platform/core/Crt.h"
#include "platform/math/D3DXMath.h"

// For an affine matrix w comes out as 1 and the division changes nothing; for a projection it is
// the perspective divide. The caller must avoid points whose w is 0.
Y3DVector3 VecMulMatrix(const Y3DVector3& p, const Y3DMatrix4& m)
{
    float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    return Y3DVector3(x / w, y / w, z / w);
}

// Takes dot products with the rows where VecMulMatrix uses the columns. This undoes the rotation
// only while the 3x3 part is orthonormal, and it ignores translation, so it suits directions
// rather than points.
Y3DVector3 VecInverseRotate(const Y3DVector3& v, const Y3DMatrix4& m)
{
    return Y3DVector3(m._11 * v.x + m._12 * v.y + m._13 * v.z,
                      m._21 * v.x + m._22 * v.y + m._23 * v.z,
                      m._31 * v.x + m._32 * v.y + m._33 * v.z);
}

Y3DMatrix4 Mat4Identity()
{
    // The defaulted constructor leaves the cells unset, so the loops must write all sixteen.
    Y3DMatrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) r.m[i][j] = (i == j) ? 1.0f : 0.0f;
    }
    return r;
}

void Mat3Identity(Y3DMatrix3* out)
{
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) out->m[i][j] = (i == j) ? 1.0f : 0.0f;
    }
}

Y3DMatrix4 Mat4Multiply(const Y3DMatrix4& a, const Y3DMatrix4& b)
{
    // The product is built in a separate local because a and b are references and each of their
    // cells is read several times.
    Y3DMatrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

Y3DMatrix4 Mat4Translation(float x, float y, float z)
{
    Y3DMatrix4 r = Mat4Identity();
    r._41 = x;
    r._42 = y;
    r._43 = z;
    return r;
}

// With row vectors a positive angle turns +Y towards +Z: at 90 degrees (0, 1, 0) reads row 2 and
// becomes (0, 0, 1).
Y3DMatrix4 Mat4RotationX(float angle)
{
    Y3DMatrix4 r = Mat4Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r._22 = r._33 = c;
    r._23 = s;
    r._32 = -s;
    return r;
}

Y3DMatrix4 Mat4RotationY(float angle)
{
    Y3DMatrix4 r = Mat4Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r._11 = r._33 = c;
    // The signs are mirrored compared with X and Z because a positive turn about Y takes +Z to +X:
    // at 90 degrees (0, 0, 1) becomes (1, 0, 0).
    r._13 = -s;
    r._31 = s;
    return r;
}

Y3DMatrix4 Mat4RotationZ(float angle)
{
    Y3DMatrix4 r = Mat4Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r._11 = r._22 = c;
    r._12 = s;
    r._21 = -s;
    return r;
}

// The turn comes after m, so it also swings m's translation: an offset of (1, 0, 0) turned by 90
// degrees becomes (0, 1, 0).
Y3DMatrix4 Mat4PostRotateZ(const Y3DMatrix4& m, float angle)
{
    return Mat4Multiply(m, Mat4RotationZ(angle));
}

Y3DMatrix4 Mat4RotationAxis(const Y3DVector3& axis, float angle)
{
    D3DXMATRIX r;
    D3DXVECTOR3 v(axis.x, axis.y, axis.z);
    D3DXMatrixRotationAxis(&r, &v, angle);
    return Y3DMatrix4(r);
}

// Moves point to the origin, rotates, then moves back, so point itself stays fixed. About (1, 0,
// 0) with axis Z and 90 degrees, (2, 0, 0) goes to (1, 0, 0), then (0, 1, 0), then (1, 1, 0).
Y3DMatrix4 Mat4RotationAxisAt(const Y3DVector3& point, const Y3DVector3& axis, float angle)
{
    return Mat4Multiply(Mat4Multiply(Mat4Translation(-point.x, -point.y, -point.z),
                                     Mat4RotationAxis(axis, angle)),
                        Mat4Translation(point.x, point.y, point.z));
}

Y3DMatrix4 Mat4Transpose(const Y3DMatrix4& m)
{
    Y3DMatrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) r.m[i][j] = m.m[j][i];
    }
    return r;
}

// Arguments run row by row. Mat4Inverse uses it both for the determinant and for each minor.
float Det3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * e * i + b * f * g + c * d * h - c * e * g - a * f * h - b * d * i;
}

Y3DMatrix4 Mat4Inverse(const Y3DMatrix4& m)
{
    // Adjugate from the 3x3 minors, divided by the determinant of the upper-left 3x3 part,
    // which equals the 4x4 determinant of an affine matrix.
    float det = Det3x3(m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33);
    Y3DMatrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float minor[9];
            int n = 0;
            // Gathers the nine cells outside row i and column j in row order, as Det3x3 expects.
            for (int row = 0; row < 4; row++) {
                if (row == i) continue;
                for (int col = 0; col < 4; col++) {
                    if (col != j) minor[n++] = m.m[row][col];
                }
            }
            float cof = Det3x3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6],
                               minor[7], minor[8]);
            if ((i + j) & 1) cof = -cof;
            // Storing at [j][i] transposes the cofactors into the adjugate. For a translation of 5
            // along x, i = 0 and j = 3 give a minor of 5, the odd index sum makes it -5, and _41
            // becomes -5.
            r.m[j][i] = cof / det;
        }
    }
    return r;
}

// Builds a view matrix with the camera axes in the columns, the transpose of the camera's
// rotation. up is normalised but not made perpendicular to direction, so the caller should pass
// perpendicular vectors; if they are parallel the cross product is zero and the right axis
// collapses to zero.
Y3DMatrix4 Mat4LookAt(const Y3DVector3& position, const Y3DVector3& direction, const Y3DVector3& up)
{
    Y3DVector3 d = VecNormalize(direction);
    Y3DVector3 r = VecNormalize(VecCross(up, direction));
    Y3DVector3 u = VecNormalize(up);
    Y3DMatrix4 m;
    m._11 = r.x, m._12 = u.x, m._13 = d.x, m._14 = 0;
    m._21 = r.y, m._22 = u.y, m._23 = d.y, m._24 = 0;
    m._31 = r.z, m._32 = u.z, m._33 = d.z, m._34 = 0;
    // Projecting the negated position on each axis sends the camera to the origin. From (0, 0, -5)
    // looking along +Z, _43 is 5, so the world origin lies 5 units ahead.
    m._41 = -VecDot(position, r);
    m._42 = -VecDot(position, u);
    m._43 = -VecDot(position, d);
    m._44 = 1;
    return m;
}

// Puts the axes in the rows, so local X, Y and Z map to right, up and direction, and the origin to
// position. For perpendicular vectors this is the inverse of Mat4LookAt with the same arguments.
Y3DMatrix4 Mat4FromAxes(const Y3DVector3& direction, const Y3DVector3& up,
                        const Y3DVector3& position)
{
    Y3DVector3 d = VecNormalize(direction);
    Y3DVector3 u = VecNormalize(up);
    Y3DVector3 r = VecNormalize(VecCross(u, d));
    Y3DMatrix4 m;
    m._11 = r.x, m._12 = r.y, m._13 = r.z, m._14 = 0;
    m._21 = u.x, m._22 = u.y, m._23 = u.z, m._24 = 0;
    m._31 = d.x, m._32 = d.y, m._33 = d.z, m._34 = 0;
    m._41 = position.x, m._42 = position.y, m._43 = position.z, m._44 = 1;
    return m;
}

// Alpha is the top byte, then red, green and blue: 0x80FF0000 gives red 1 and alpha of about 0.5.
Y3DColorValue ColorToValue(Y3DPackedColor color)
{
    const float k = 1.0f / 255.0f;
    return Y3DColorValue(((color >> 16) & 0xFF) * k, ((color >> 8) & 0xFF) * k, (color & 0xFF) * k,
                         ((color >> 24) & 0xFF) * k);
}

// A null pointer skips that channel. The BYTE casts drop the higher channels left after each
// shift.
void ColorSplit(Y3DPackedColor color, BYTE* r, BYTE* g, BYTE* b, BYTE* a)
{
    if (r) *r = (BYTE)(color >> 16);
    if (g) *g = (BYTE)(color >> 8);
    if (b) *b = (BYTE)color;
    if (a) *a = (BYTE)(color >> 24);
}

namespace {

// Truncates towards zero, holding values outside 0..255 at the ends.
DWORD TruncByte(double x)
{
    // Written as a negated test so that NaN also returns 0 instead of reaching the cast.
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    return (DWORD)x;
}

}  // namespace

// Splits the hue circle into six sectors and blends within one. Hue 0.5 with saturation, value and
// alpha 1 gives sector 3 and f = 0, so red is 0, green and blue are 255 and the result is
// 0xFF00FFFF.
void HSVToColor(const Y3DColorValue& hsv, Y3DPackedColor* out)
{
    double h = hsv.r, s = hsv.g, V = hsv.b * 255.0;
    DWORD alpha = TruncByte(hsv.a * 255.0);
    double red, green, blue;
    if (s == 0.0) {
        red = green = blue = V;
    } else {
        if (h == 1.0) h = 0.0;
        double H = h * 6.0;
        double sector = std::floor(H);
        double f = H - sector;
        // p is the lowest channel; across a sector, q falls from V to p while t rises from p to V.
        double p = V * (1.0 - s), q = V * (1.0 - s * f), t = V * (1.0 - s * (1.0 - f));
        // Hues outside 0..1 wrap around the colour circle.
        double wrapped = std::fmod(sector, 6.0);
        // fmod keeps the sign of its first argument. Hue -0.25 gives sector -2, which becomes 4,
        // the same sector as hue 0.75.
        if (wrapped < 0) wrapped += 6.0;
        switch ((int)wrapped) {
        case 0: red = V, green = t, blue = p; break;
        case 1: red = q, green = V, blue = p; break;
        case 2: red = p, green = V, blue = t; break;
        case 3: red = p, green = q, blue = V; break;
        case 4: red = t, green = p, blue = V; break;
        default: red = V, green = p, blue = q; break;
        }
    }
    *out = alpha << 24 | TruncByte(red) << 16 | TruncByte(green) << 8 | TruncByte(blue);
}

// Bits 1, 2 and 4 mark negative x, y and z, so (-1, 0, -2) gives 5. Zero counts as not negative.
BYTE VecSignBits(const Y3DVector3& normal)
{
    return (BYTE)((normal.x < 0 ? 1 : 0) | (normal.y < 0 ? 2 : 0) | (normal.z < 0 ? 4 : 0));
}

// Codes 0 to 2 are exactly +X, +Y, +Z and 3 to 5 their negatives; 6 to 8 name the dominant axis of
// a slanted normal. The normal must be of unit length for the exact tests to mean anything. (0.6,
// 0.8, 0) gives 7; ties favour X over Y and either over Z.
BYTE ClassifyPlaneNormal(const Y3DVector3& n)
{
    if (n.x == 1.0f) return 0;
    if (n.x == -1.0f) return 3;
    if (n.y == 1.0f) return 1;
    if (n.y == -1.0f) return 4;
    if (n.z == 1.0f) return 2;
    if (n.z == -1.0f) return 5;
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (az > (ax > ay ? ax : ay)) return 8;
    if (ax < ay) return 7;
    return 6;
}

bool ExtractFileTitle(const char* path, char* dest, size_t destSize)
{
    if (!path || !dest || destSize == 0 || !*path) return false;
    // Forwards, so that a GBK trail byte equal to '\' is not taken for a separator.
    const char* title = path;
    for (const char* p = path; *p; p++) {
        // Testing p[1] keeps a lone lead byte at the end from carrying p past the terminator.
        if (IsGbkLeadByte((unsigned char)*p) && p[1]) {
            p++;
        } else if (*p == '\\' || *p == '/') {
            title = p + 1;
        }
    }
    if (!*title) return false;
    // lstrcpyn takes an int count that includes the terminator, so larger sizes are capped.
    lstrcpyn(dest, title, destSize > INT_MAX ? INT_MAX : (int)destSize);
    return true;
}

bool CubeFaceAxes(int face, Y3DVector3* direction, Y3DVector3* up)
{
    // Each row is direction, then up. The Y faces take their up vector from the Z axis, since one
    // along Y would be parallel to the direction.
    static const float kFaces[6][6] = {
        {1, 0, 0, 0, 1, 0},  {-1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, -1},
        {0, -1, 0, 0, 0, 1}, {0, 0, 1, 0, 1, 0},  {0, 0, -1, 0, 1, 0},
    };
    if (face < 0 || face > 5) {
        *direction = Y3DVector3(0, 0, 0);
        *up = Y3DVector3(0, 0, 0);
        return false;
    }
    const float* f = kFaces[face];
    *direction = Y3DVector3(f[0], f[1], f[2]);
    *up = Y3DVector3(f[3], f[4], f[5]);
    return true;
}
