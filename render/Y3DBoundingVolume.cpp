/*
 * Fits boxes around point sets, then grows or completes them. For an oriented box, the
 * eigenvectors of the positions' covariance become the axes, and projecting the points on them
 * gives centre and half sizes. Axis-aligned boxes work on Mins and Maxs, from which Center and
 * Extents are derived. Derived fields go stale when their inputs change, so the completing
 * functions run last. GetOBBVertices links both kinds by turning an oriented box into corners that
 * can be fitted again or added to bounds.
 */
#include "render/Y3DBoundingVolume.h"

#include <cstring>

namespace {

inline Y3DVector3 VertexPosition(const Y3DVertex& v)
{
    return Y3DVector3(v.x, v.y, v.z);
}

// The tests have no else because one point may move both limits of an axis, as the first point
// after AABBResetBounds does.
inline void GrowBounds(Y3DVector3* mins, Y3DVector3* maxs, const Y3DVector3& p)
{
    if (p.x < mins->x) mins->x = p.x;
    if (p.y < mins->y) mins->y = p.y;
    if (p.z < mins->z) mins->z = p.z;
    if (p.x > maxs->x) maxs->x = p.x;
    if (p.y > maxs->y) maxs->y = p.y;
    if (p.z > maxs->z) maxs->z = p.z;
}

// Pairs into the corner order of GetOBBVertices: the +Y ring, the edges joining corner i to i + 4,
// then the -Y ring. Reordering the corners breaks both index tables.
const WORD kLineIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5,
                               2, 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4};
const WORD kTriangleIndices[36] = {0, 1, 3, 3, 1, 2, 2, 1, 6, 6, 1, 5, 5, 1, 4, 4, 1, 0,
                                   0, 3, 4, 4, 3, 7, 3, 2, 7, 7, 2, 6, 7, 6, 4, 4, 6, 5};

}  // namespace

// Covariance divided by n, from running sums: x values 0 and 2 give sx = 2 and sxx = 4, so _11 =
// (4 - 2 * 2 / 2) / 2 = 1.
void ComputeCovariance(Y3DMatrix3* out, const Y3DVertex* vertices, int count)
{
    std::memset(out, 0, sizeof(*out));
    if (count <= 0) return;
    // Summed in double because far from the origin the results are small differences of large
    // numbers.
    double sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
    for (int i = 0; i < count; i++) {
        double x = vertices[i].x, y = vertices[i].y, z = vertices[i].z;
        sx += x, sy += y, sz += z;
        sxx += x * x, syy += y * y, szz += z * z;
        sxy += x * y, sxz += x * z, syz += y * z;
    }
    const double n = count;
    out->_11 = (float)((sxx - sx * sx / n) / n);
    out->_22 = (float)((syy - sy * sy / n) / n);
    out->_33 = (float)((szz - sz * sz / n) / n);
    out->_12 = out->_21 = (float)((sxy - sx * sy / n) / n);
    out->_13 = out->_31 = (float)((sxz - sx * sz / n) / n);
    out->_23 = out->_32 = (float)((syz - sy * sz / n) / n);
}

// Jacobi method: rotations zero the off-diagonal elements pair by pair, and the same rotations
// applied to v collect the eigenvectors in its columns. Just the diagonal and upper triangle of a
// are read. A diagonal matrix stops at once with identity vectors; after 50 sweeps the current
// values are returned as they stand.
void SolveEigenSymmetric(Y3DMatrix3* vectors, Y3DVector3* values, Y3DMatrix3 a)
{
    float v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // d holds the current eigenvalues, b their values at the start of the sweep and z the changes
    // during it; adding z to b once per sweep limits rounding drift in d.
    float d[3], b[3], z[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) d[i] = b[i] = a.m[i][i];

    auto rotate = [](float (*m)[3], int i, int j, int k, int l, float s, float tau) {
        float g = m[i][j], h = m[k][l];
        m[i][j] = g - s * (h + g * tau);
        m[k][l] = h + s * (g - h * tau);
    };

    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 1; sweep <= 50; sweep++) {
        float sum = std::fabs(a.m[0][1]) + std::fabs(a.m[0][2]) + std::fabs(a.m[1][2]);
        if (sum == 0.0f) break;
        float threshold = sweep < 4 ? 0.2f * sum / 9.0f : 0.0f;
        for (const auto& pq : kPairs) {
            const int p = pq[0], q = pq[1];
            float g = 100.0f * std::fabs(a.m[p][q]);
            if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                std::fabs(d[q]) + g == std::fabs(d[q])) {
                a.m[p][q] = 0.0f;
            } else if (std::fabs(a.m[p][q]) > threshold) {
                float h = d[q] - d[p];
                float t;
                // t is the tangent of the rotation angle, at most 45 degrees. When h dwarfs the
                // element, the short form avoids squaring a huge theta. Diagonal values 2 and 2
                // with an element of 1 give h = 0, theta = 0, t = 1 and new values 1 and 3.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = a.m[p][q] / h;
                } else {
                    float theta = 0.5f * h / a.m[p][q];
                    t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                    if (theta < 0.0f) t = -t;
                }
                float c = 1.0f / std::sqrt(1.0f + t * t);
                float s = t * c;
                float tau = s / (1.0f + c);
                h = t * a.m[p][q];
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a.m[p][q] = 0.0f;
                // Three loops because the index order within the upper triangle changes as j
                // passes p and q.
                for (int j = 0; j < p; j++) rotate(a.m, j, p, j, q, s, tau);
                for (int j = p + 1; j < q; j++) rotate(a.m, p, j, j, q, s, tau);
                for (int j = q + 1; j < 3; j++) rotate(a.m, p, j, q, j, s, tau);
                for (int j = 0; j < 3; j++) rotate(v, j, p, j, q, s, tau);
            }
        }
        for (int i = 0; i < 3; i++) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0.0f;
        }
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) vectors->m[i][j] = v[j][i];
    }
    *values = Y3DVector3(d[0], d[1], d[2]);
}

void ComputeOBBAxes(Y3DMatrix3* out, const Y3DVertex* vertices, int count)
{
    if (count <= 0) {
        Mat3Identity(out);
        return;
    }
    Y3DMatrix3 cov;
    Y3DVector3 values;
    ComputeCovariance(&cov, vertices, count);
    SolveEigenSymmetric(out, &values, cov);
}

// The axis rows must be orthonormal: dot products with them give coordinates along the axes, and
// scaling them by the midpoint leads back to world space. Projections from 2 to 6 give midpoint 4
// and half size 2.
void BuildOBB(Y3DOBB* out, const Y3DVertex* vertices, int count)
{
    std::memset(out, 0, sizeof(*out));
    if (count <= 0) return;
    Y3DMatrix3 axes;
    ComputeOBBAxes(&axes, vertices, count);
    const Y3DVector3 row[3] = {Y3DVector3(axes._11, axes._12, axes._13),
                               Y3DVector3(axes._21, axes._22, axes._23),
                               Y3DVector3(axes._31, axes._32, axes._33)};
    auto project = [&row](const Y3DVertex& v) {
        const Y3DVector3 p = VertexPosition(v);
        return Y3DVector3(VecDot(p, row[0]), VecDot(p, row[1]), VecDot(p, row[2]));
    };
    Y3DVector3 lo = project(vertices[0]), hi = lo;
    for (int i = 1; i < count; i++) GrowBounds(&lo, &hi, project(vertices[i]));
    const Y3DVector3 mid = VecScale(VecAdd(lo, hi), 0.5f);
    out->Center =
        VecAdd(VecAdd(VecScale(row[0], mid.x), VecScale(row[1], mid.y)), VecScale(row[2], mid.z));
    out->XAxis = VecNormalize(row[0]);
    out->YAxis = VecNormalize(row[1]);
    out->ZAxis = VecNormalize(row[2]);
    out->Extents = VecScale(VecSub(hi, lo), 0.5f);
    OBBCompleteExtents(out);
}

// Refitted from the 16 corners, so the axes can differ from those of a and b. Both inputs become
// corners before out is written, so out may be a or b.
void MergeOBB(Y3DOBB* out, const Y3DOBB* a, const Y3DOBB* b)
{
    Y3DVector3 corners[16];
    GetOBBVertices(corners, nullptr, a, true);
    GetOBBVertices(corners + 8, nullptr, b, true);
    Y3DVertex verts[16];
    std::memset(verts, 0, sizeof(verts));
    for (int i = 0; i < 16; i++) {
        verts[i].x = corners[i].x;
        verts[i].y = corners[i].y;
        verts[i].z = corners[i].z;
    }
    BuildOBB(out, verts, 16);
}

void BuildAABB(Y3DAABB* out, const Y3DVertex* vertices, int count)
{
    std::memset(out, 0, sizeof(*out));
    if (count <= 0) return;
    // Seeded from the first vertex; growing the zeroed box would always include the origin.
    out->Mins = out->Maxs = VertexPosition(vertices[0]);
    for (int i = 1; i < count; i++) GrowBounds(&out->Mins, &out->Maxs, VertexPosition(vertices[i]));
    AABBCompleteFromBounds(out);
}

// Either output may be null and is then skipped. Corners come from Center and the Ext vectors, not
// from Extents, so OBBCompleteExtents must have run after the last change of axes or sizes.
bool GetOBBVertices(Y3DVector3* corners, WORD* indices, const Y3DOBB* box, bool lines)
{
    if (corners) {
        const Y3DVector3& c = box->Center;
        const Y3DVector3 &ex = box->ExtX, &ey = box->ExtY, &ez = box->ExtZ;
        // Signs of ExtX, ExtY, ExtZ per corner: the +Y face first, then the -Y face.
        static const float kSigns[8][3] = {{-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                           {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
        for (int i = 0; i < 8; i++) {
            corners[i] =
                VecAdd(VecAdd(VecAdd(c, VecScale(ex, kSigns[i][0])), VecScale(ey, kSigns[i][1])),
                       VecScale(ez, kSigns[i][2]));
        }
    }
    if (indices) {
        if (lines) {
            std::memcpy(indices, kLineIndices, sizeof(kLineIndices));
        } else {
            std::memcpy(indices, kTriangleIndices, sizeof(kTriangleIndices));
        }
    }
    return true;
}

// Inverted limits, so the first point added replaces both, provided its coordinates lie within
// +-999999.
void AABBResetBounds(Y3DVector3* mins, Y3DVector3* maxs)
{
    *mins = Y3DVector3(999999.0f, 999999.0f, 999999.0f);
    *maxs = Y3DVector3(-999999.0f, -999999.0f, -999999.0f);
}

void AABBAddPoint(Y3DVector3* mins, Y3DVector3* maxs, const Y3DVector3& point)
{
    GrowBounds(mins, maxs, point);
}

void AABBAddOBB(Y3DVector3* mins, Y3DVector3* maxs, const Y3DOBB* box)
{
    Y3DVector3 corners[8];
    GetOBBVertices(corners, nullptr, box, true);
    for (const Y3DVector3& p : corners) GrowBounds(mins, maxs, p);
}

void AABBMergeOBB(Y3DAABB* aabb, const Y3DOBB* box)
{
    AABBAddOBB(&aabb->Mins, &aabb->Maxs, box);
    aabb->Center = VecScale(VecAdd(aabb->Mins, aabb->Maxs), 0.5f);
    aabb->Extents = VecSub(aabb->Maxs, aabb->Center);
}

// Two opposite corners suffice, but other must hold real bounds: reset values would stretch the
// result to +-999999.
void AABBMergeBounds(Y3DVector3* mins, Y3DVector3* maxs, const Y3DAABB* other)
{
    GrowBounds(mins, maxs, other->Mins);
    GrowBounds(mins, maxs, other->Maxs);
}

// The returned pointer refers into aabb and is valid as long as it is.
Y3DVector3* AABBCompleteFromBounds(Y3DAABB* aabb)
{
    aabb->Center = VecScale(VecAdd(aabb->Mins, aabb->Maxs), 0.5f);
    aabb->Extents = VecScale(VecSub(aabb->Maxs, aabb->Mins), 0.5f);
    return &aabb->Extents;
}

void OBBCompleteExtents(Y3DOBB* box)
{
    box->ExtX = VecScale(box->XAxis, box->Extents.x);
    box->ExtY = VecScale(box->YAxis, box->Extents.y);
    box->ExtZ = VecScale(box->ZAxis, box->Extents.z);
}

