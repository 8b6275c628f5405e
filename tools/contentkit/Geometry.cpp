/*
 * Builds triangle meshes for models in code and turns them into shared-vertex form. Solids are
 * made by a few generators (a flat face, a turned profile, a swept outline, a height grid) that
 * all hand their corners to Tri, the one place where triangles without area are dropped. Callers
 * then transform and merge the lists; normals exist only from ToMesh on, worked out from winding
 * and exactly equal positions, so each generator must wind its corners consistently and repeat
 * shared points bit for bit. The rest makes matrices, bounding boxes and one-matrix-per-frame
 * animation tracks.
 */
#include "tools/contentkit/Geometry.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace content {

namespace {

constexpr float kPi = 3.14159265358979f;

// The length of the result is twice the triangle's area, which Tri uses as its test for empty
// triangles. Callers normalise it where only the direction counts.
Y3DVector3 FaceNormal(const std::array<Corner, 3>& t)
{
    return VecCross(t[1].P - t[0].P, t[2].P - t[0].P);
}

Corner C(const Y3DVector3& p, float u, float v)
{
    return Corner{p, u, v};
}

// Positions are compared exactly, with no tolerance: corners that differ in the last bit count as
// different points and are not smoothed together.
std::tuple<float, float, float> Key(const Y3DVector3& p)
{
    return {p.x, p.y, p.z};
}

} // namespace

void Geometry::Tri(const Corner& a, const Corner& b, const Corner& c)
{
    std::array<Corner, 3> t{a, b, c};
    // Dropping empty triangles here lets Lathe send quads that collapse at the axis: one half
    // disappears and the other remains. It also keeps faces without a direction out of the normals
    // in ToMesh.
    if (VecMagnitude(FaceNormal(t)) < 1e-10f)
        return;
    m_tris.push_back(t);
}

void Geometry::Quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d)
{
    Tri(a, b, c);
    Tri(a, c, d);
}

void Geometry::Face(const Y3DVector3& center, const Y3DVector3& normal, const Y3DVector3& up,
                    float halfWidth, float halfHeight)
{
    Y3DVector3 n = VecNormalize(normal);
    // up need not be perpendicular to normal, only not parallel to it, since u is rebuilt from the
    // other two axes. With normal (0, 0, -1) and up (0, 1, 0), right is (1, 0, 0).
    Y3DVector3 right = VecNormalize(VecCross(up, -n));
    Y3DVector3 u = VecNormalize(VecCross(-n, right));
    Y3DVector3 w = right * halfWidth, h = u * halfHeight;
    Quad(C(center + h - w, 0, 0), C(center + h + w, 1, 0), C(center - h + w, 1, 1),
         C(center - h - w, 0, 1));
}

void Geometry::Transform(const Y3DMatrix4& m)
{
    // A negative determinant means the matrix mirrors, as Scaling(-1, 1, 1) does. That reverses
    // the winding, so two corners of each triangle are swapped to keep the faces pointing outward.
    bool mirror = Det3x3(m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33) < 0;
    for (auto& t : m_tris) {
        for (Corner& c : t)
            c.P = VecMulMatrix(c.P, m);
        if (mirror)
            std::swap(t[1], t[2]);
    }
}

void Geometry::Merge(const Geometry& other)
{
    m_tris.insert(m_tris.end(), other.m_tris.begin(), other.m_tris.end());
}

// Both corners stay at the origin when there are no triangles.
void Geometry::Bounds(Y3DVector3* mins, Y3DVector3* maxs) const
{
    *mins = Y3DVector3(0, 0, 0);
    *maxs = Y3DVector3(0, 0, 0);
    bool first = true;
    for (const auto& t : m_tris)
        for (const Corner& c : t) {
            if (first) {
                *mins = *maxs = c.P;
                first = false;
            }
            mins->x = std::min(mins->x, c.P.x);
            mins->y = std::min(mins->y, c.P.y);
            mins->z = std::min(mins->z, c.P.z);
            maxs->x = std::max(maxs->x, c.P.x);
            maxs->y = std::max(maxs->y, c.P.y);
            maxs->z = std::max(maxs->z, c.P.z);
        }
}

// Works in two passes: the first collects the unit normal of each face and the faces touching each
// position, the second gives each corner its normal and looks for an equal vertex to reuse.
MeshData Geometry::ToMesh(const std::string& name, float smoothAngle, float uvScale) const
{
    std::vector<Y3DVector3> faceNormals;
    faceNormals.reserve(m_tris.size());
    std::map<std::tuple<float, float, float>, std::vector<size_t>> around;
    for (size_t i = 0; i < m_tris.size(); i++) {
        faceNormals.push_back(VecNormalize(FaceNormal(m_tris[i])));
        for (const Corner& c : m_tris[i])
            around[Key(c.P)].push_back(i);
    }
    float cosLimit = std::cos(smoothAngle * kPi / 180.0f);
    MeshData mesh;
    mesh.Name = name;
    mesh.Sets.resize(1);
    std::vector<Vertex>& verts = mesh.Sets[0];
    std::map<std::vector<float>, uint16_t> shared;
    for (size_t i = 0; i < m_tris.size(); i++) {
        for (const Corner& c : m_tris[i]) {
            Y3DVector3 n = faceNormals[i];
            if (smoothAngle > 0) {
                Y3DVector3 sum(0, 0, 0);
                // Unit normals are summed, so a large face weighs no more than a small one. The
                // small tolerance keeps faces lying exactly at the limit: at 90 degrees the faces
                // of a box still blend despite rounding.
                for (size_t j : around[Key(c.P)])
                    if (VecDot(faceNormals[j], faceNormals[i]) >= cosLimit - 1e-6f)
                        sum += faceNormals[j];
                // Opposite normals can cancel out; the corner then keeps its own face's normal.
                if (VecMagnitude(sum) > 1e-6f)
                    n = VecNormalize(sum);
            }
            Vertex v{c.P.x, c.P.y, c.P.z, n.x, n.y, n.z, c.U * uvScale, c.V * uvScale};
            // All eight values must match, so a corner on a hard edge or a texture seam becomes
            // several vertices at one position.
            std::vector<float> key{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
            auto it = shared.find(key);
            if (it == shared.end()) {
                it = shared.emplace(key, (uint16_t)verts.size()).first;
                verts.push_back(v);
            }
            mesh.Indices.push_back(it->second);
        }
    }
    return mesh;
}

Geometry Box(const Y3DVector3& mins, const Y3DVector3& maxs)
{
    Geometry g;
    Y3DVector3 c = (mins + maxs) * 0.5f, h = (maxs - mins) * 0.5f;
    g.Face(c + Y3DVector3(h.x, 0, 0), Y3DVector3(1, 0, 0), Y3DVector3(0, 1, 0), h.z, h.y);
    g.Face(c - Y3DVector3(h.x, 0, 0), Y3DVector3(-1, 0, 0), Y3DVector3(0, 1, 0), h.z, h.y);
    g.Face(c + Y3DVector3(0, h.y, 0), Y3DVector3(0, 1, 0), Y3DVector3(0, 0, 1), h.x, h.z);
    g.Face(c - Y3DVector3(0, h.y, 0), Y3DVector3(0, -1, 0), Y3DVector3(0, 0, 1), h.x, h.z);
    g.Face(c + Y3DVector3(0, 0, h.z), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), h.x, h.y);
    g.Face(c - Y3DVector3(0, 0, h.z), Y3DVector3(0, 0, -1), Y3DVector3(0, 1, 0), h.x, h.y);
    return g;
}

// Fewer than two points or three segments give an empty geometry. Each profile step becomes a ring
// of quads, with u running round the axis and v falling from 1 at the first point to 0 at the
// last, in proportion to the length along the profile.
Geometry Lathe(const std::vector<Point2>& profile, int segments)
{
    Geometry g;
    if (profile.size() < 2 || segments < 3)
        return g;
    std::vector<float> along(profile.size(), 0);
    for (size_t i = 1; i < profile.size(); i++)
        along[i] = along[i - 1] + std::hypot(profile[i].x - profile[i - 1].x,
                                             profile[i].y - profile[i - 1].y);
    // A profile whose points all coincide has length 0; 1 stands in to avoid dividing by it.
    float total = along.back() > 0 ? along.back() : 1;
    auto at = [&](size_t i, int j) {
        // The angle wraps but u does not: at j == segments the position equals that of j == 0 bit
        // for bit, so the seam is smoothed, while u reaches 1 instead of jumping back to 0.
        float a = 2 * kPi * (float)(j % segments) / (float)segments;
        float r = profile[i].x;
        return C(Y3DVector3(r * std::cos(a), profile[i].y, r * std::sin(a)),
                 (float)j / (float)segments, 1 - along[i] / total);
    };
    for (size_t i = 0; i + 1 < profile.size(); i++)
        for (int j = 0; j < segments; j++)
            g.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return g;
}

Geometry Cylinder(float radius, float y0, float y1, int segments)
{
    // The caps are part of the profile, so they share the texture's height with the wall: with
    // radius 1 and height 2, v is 1, 0.75, 0.25 and 0 at the four points.
    return Lathe({{0, y0}, {radius, y0}, {radius, y1}, {0, y1}}, segments);
}

Geometry Cone(float radius, float y0, float y1, int segments)
{
    return Lathe({{0, y0}, {radius, y0}, {0, y1}}, segments);
}

Geometry Sphere(float radius, int segments, int rings)
{
    std::vector<Point2> profile;
    for (int i = 0; i <= rings; i++) {
        float a = kPi * (float)i / (float)rings;
        // The poles get radius 0 outright, because the sine of a rounded pi is not quite 0 and
        // would leave a tiny open ring.
        profile.push_back({i == 0 || i == rings ? 0 : radius * std::sin(a), -radius * std::cos(a)});
    }
    return Lathe(profile, segments);
}

// Needs y1 - y0 of at least 2 * radius, or the profile turns back down between the half spheres.
// With radius 1 from 0 to 5 and 4 rings, each half takes 2 steps, and the heights are 0, 0.29, 1,
// 4, 4.71 and 5.
Geometry Capsule(float radius, float y0, float y1, int segments, int rings)
{
    std::vector<Point2> profile;
    int half = std::max(1, rings / 2);
    for (int i = 0; i <= half; i++) {
        float a = 0.5f * kPi * (float)i / (float)half;
        profile.push_back({i == 0 ? 0 : radius * std::sin(a), y0 + radius - radius * std::cos(a)});
    }
    for (int i = 0; i <= half; i++) {
        float a = 0.5f * kPi * (float)i / (float)half;
        profile.push_back(
            {i == half ? 0 : radius * std::cos(a), y1 - radius + radius * std::sin(a)});
    }
    return Lathe(profile, segments);
}

namespace {

// Twice the signed area of o, a, b: positive when they turn counter-clockwise.
float Cross2(const Point2& o, const Point2& a, const Point2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Expects a counter-clockwise triangle; points on its edges count as inside.
bool Inside(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Point2>& poly)
{
    std::vector<std::array<int, 3>> out;
    std::vector<int> left;
    for (int i = 0; i < (int)poly.size(); i++)
        left.push_back(i);
    int guard = 0;
    while (left.size() > 3 && guard++ < 10000) {
        bool clipped = false;
        for (size_t k = 0; k < left.size(); k++) {
            int a = left[(k + left.size() - 1) % left.size()], b = left[k],
                c = left[(k + 1) % left.size()];
            // A reflex or straight corner cannot be an ear.
            if (Cross2(poly[a], poly[b], poly[c]) <= 0)
                continue;
            bool empty = true;
            for (int p : left)
                if (p != a && p != b && p != c && Inside(poly[p], poly[a], poly[b], poly[c]))
                    empty = false;
            if (!empty)
                continue;
            out.push_back({a, b, c});
            left.erase(left.begin() + (long)k);
            clipped = true;
            break;
        }
        // When a whole pass finds no ear the loop ends, and the triangles found so far are
        // returned.
        if (!clipped)
            break;
    }
    if (left.size() == 3)
        out.push_back({left[0], left[1], left[2]});
    return out;
}

} // namespace

Geometry Extrude(const std::vector<Point2>& outline, float z0, float z1)
{
    Geometry g;
    if (outline.size() < 3)
        return g;
    std::vector<Point2> poly = outline;
    // Twice the signed area of the outline. A negative sum means clockwise, and the points are
    // reversed, since Triangulate and the wall winding both rely on counter-clockwise order.
    float area = 0;
    for (size_t i = 0; i < poly.size(); i++)
        area += Cross2({0, 0}, poly[i], poly[(i + 1) % poly.size()]);
    if (area < 0)
        std::reverse(poly.begin(), poly.end());
    Y3DVector3 mins(poly[0].x, poly[0].y, 0), maxs = mins;
    for (const Point2& p : poly) {
        mins.x = std::min(mins.x, p.x);
        mins.y = std::min(mins.y, p.y);
        maxs.x = std::max(maxs.x, p.x);
        maxs.y = std::max(maxs.y, p.y);
    }
    float w = std::max(maxs.x - mins.x, 1e-6f), h = std::max(maxs.y - mins.y, 1e-6f);
    auto cap = [&](const Point2& p, float z) {
        return C(Y3DVector3(p.x, p.y, z), (p.x - mins.x) / w, 1 - (p.y - mins.y) / h);
    };
    float perimeter = 0, run = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const Point2 &a = poly[i], &b = poly[(i + 1) % poly.size()];
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    for (size_t i = 0; i < poly.size(); i++) {
        const Point2 &a = poly[i], &b = poly[(i + 1) % poly.size()];
        // u follows the distance walked round the outline, so the texture is not stretched on long
        // sides: each side of a square takes 0.25.
        float u0 = run / perimeter;
        run += std::hypot(b.x - a.x, b.y - a.y);
        float u1 = run / perimeter;
        g.Quad(C(Y3DVector3(a.x, a.y, z0), u0, 1), C(Y3DVector3(b.x, b.y, z0), u1, 1),
               C(Y3DVector3(b.x, b.y, z1), u1, 0), C(Y3DVector3(a.x, a.y, z1), u0, 0));
    }
    for (const auto& t : Triangulate(poly)) {
        g.Tri(cap(poly[t[0]], z1), cap(poly[t[1]], z1), cap(poly[t[2]], z1));
        // The cap at z0 swaps two corners to face the other way. Both caps and the walls face
        // outward only when z1 is greater than z0.
        g.Tri(cap(poly[t[0]], z0), cap(poly[t[2]], z0), cap(poly[t[1]], z0));
    }
    return g;
}

// Faces point up when x1 > x0 and z1 > z0. An inner point belongs to four cells and its height is
// asked for again by each, so height must return the same value for the same arguments or the
// cells come apart.
Geometry Grid(float x0, float z0, float x1, float z1, int nx, int nz,
              const std::function<float(float, float)>& height)
{
    Geometry g;
    auto at = [&](int i, int j) {
        float x = x0 + (x1 - x0) * (float)i / (float)nx;
        float z = z0 + (z1 - z0) * (float)j / (float)nz;
        return C(Y3DVector3(x, height ? height(x, z) : 0, z), (float)i / (float)nx,
                 (float)j / (float)nz);
    };
    for (int i = 0; i < nx; i++)
        for (int j = 0; j < nz; j++)
            g.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    return g;
}

Y3DMatrix4 Scaling(float x, float y, float z)
{
    Y3DMatrix4 m = Mat4Identity();
    m._11 = x;
    m._22 = y;
    m._33 = z;
    return m;
}

Y3DMatrix4 Translation(const Y3DVector3& t)
{
    return Mat4Translation(t.x, t.y, t.z);
}

Y3DMatrix4 RotationAbout(const Y3DVector3& pivot, const Y3DVector3& axis, float degrees)
{
    return Mat4RotationAxisAt(pivot, VecNormalize(axis), degrees * kPi / 180.0f);
}

FrameBoxData BoxFromBounds(const std::string& name, const Y3DVector3& mins,
                           const Y3DVector3& maxs)
{
    FrameBoxData box;
    box.Name = name;
    box.Center = (mins + maxs) * 0.5f;
    box.Half = (maxs - mins) * 0.5f;
    return box;
}

// An empty geometry gives a box of half size margin at the origin.
FrameBoxData FitBox(const std::string& name, const Geometry& g, float margin)
{
    Y3DVector3 mins, maxs;
    g.Bounds(&mins, &maxs);
    Y3DVector3 m(margin, margin, margin);
    return BoxFromBounds(name, mins - m, maxs + m);
}

std::vector<Y3DMatrix4> Keys(int count, const std::function<Y3DMatrix4(int)>& key)
{
    std::vector<Y3DMatrix4> out;
    for (int i = 0; i < count; i++)
        out.push_back(key(i));
    return out;
}

std::vector<Y3DMatrix4> Still(int count, const Y3DMatrix4& m)
{
    // There is at least one frame, even for a count of 0.
    return std::vector<Y3DMatrix4>((size_t)std::max(count, 1), m);
}

std::vector<Y3DMatrix4> Spin(int count, const Y3DVector3& pivot, const Y3DVector3& axis,
                             float turns, const Y3DMatrix4& base)
{
    return Keys(count, [&](int i) {
        // Dividing by count, not count - 1, leaves out the closing frame, so whole turns loop
        // without a doubled pose: 4 frames of one turn stand at 0, 90, 180 and 270 degrees. The
        // rotation is the left factor, so with row vectors it acts before base, and the pivot is
        // given in the space before base.
        return Mat4Multiply(RotationAbout(pivot, axis, 360.0f * turns * (float)i / (float)count),
                            base);
    });
}

} // namespace content
