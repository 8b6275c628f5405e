// A geometry kit for the content: primitives as triangle lists with texture coordinates,
// transformed and merged, then turned into meshes with flat or angle-smoothed normals.
// Front faces wind clockwise seen from outside (Direct3D's default culling), so a triangle
// (a, b, c) faces along (b - a) x (c - a).
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "render/Y3DMath.h"
#include "tools/contentkit/ModelFormats.h"

namespace content {

struct Corner {
    Y3DVector3 P;
    float U, V;
};

struct Point2 {
    float x, y;
};

class Geometry {
public:
    // A triangle or a quad, corners clockwise seen from the front; zero-area triangles are
    // dropped.
    void Tri(const Corner& a, const Corner& b, const Corner& c);
    void Quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d);
    // A rectangle around centre facing along normal, up being its upward side; u runs to the
    // right as seen from the front, v downwards.
    void Face(const Y3DVector3& center, const Y3DVector3& normal, const Y3DVector3& up,
              float halfWidth, float halfHeight);

    void Transform(const Y3DMatrix4& m);
    void Merge(const Geometry& other);
    bool Empty() const { return m_tris.empty(); }
    size_t TriangleCount() const { return m_tris.size(); }
    const std::vector<std::array<Corner, 3>>& Triangles() const { return m_tris; }
    void Bounds(Y3DVector3* mins, Y3DVector3* maxs) const;

    // Normals: each corner takes the mean of the face normals around its position that lie
    // within smoothAngle degrees of its own face's (0 gives flat faces); equal corners are
    // shared. uvScale multiplies the texture coordinates.
    MeshData ToMesh(const std::string& name, float smoothAngle, float uvScale = 1) const;

private:
    std::vector<std::array<Corner, 3>> m_tris;
};

// Primitives; the solids are closed and centred on the origin unless said otherwise.
Geometry Box(const Y3DVector3& mins, const Y3DVector3& maxs);
// A profile of (radius, height) points turned about the y axis in `segments` steps, outward
// for a profile that goes up; points of radius 0 close it at the axis.
Geometry Lathe(const std::vector<Point2>& profile, int segments);
Geometry Cylinder(float radius, float y0, float y1, int segments);
Geometry Cone(float radius, float y0, float y1, int segments);
Geometry Sphere(float radius, int segments, int rings);
// Along y from y0 to y1, with half spheres at both ends (the ends lie at y0 and y1).
Geometry Capsule(float radius, float y0, float y1, int segments, int rings);
// A simple 2D outline (x, y) swept along z from z0 to z1, with both caps.
Geometry Extrude(const std::vector<Point2>& outline, float z0, float z1);
// An upward grid over x0..x1, z0..z1 with height(x, z); v follows z, u follows x.
Geometry Grid(float x0, float z0, float x1, float z1, int nx, int nz,
              const std::function<float(float, float)>& height);

// Transforms (row vectors: a point is p x M, parents multiply on the right).
Y3DMatrix4 Scaling(float x, float y, float z);
Y3DMatrix4 Translation(const Y3DVector3& t);
// Rotation about an axis through a pivot, degrees.
Y3DMatrix4 RotationAbout(const Y3DVector3& pivot, const Y3DVector3& axis, float degrees);

// A named box with identity axes around the geometry, grown by margin on every side.
FrameBoxData FitBox(const std::string& name, const Geometry& g, float margin = 0);
// A named box around a box given by its corners.
FrameBoxData BoxFromBounds(const std::string& name, const Y3DVector3& mins,
                           const Y3DVector3& maxs);

// Animation as one transform per frame: key(frame) for frames 0..count-1.
std::vector<Y3DMatrix4> Keys(int count, const std::function<Y3DMatrix4(int)>& key);
// The same transform in every frame.
std::vector<Y3DMatrix4> Still(int count, const Y3DMatrix4& m = Mat4Identity());
// `turns` whole turns about the axis through pivot over the frames, starting from base.
std::vector<Y3DMatrix4> Spin(int count, const Y3DVector3& pivot, const Y3DVector3& axis,
                             float turns, const Y3DMatrix4& base = Mat4Identity());

} // namespace content
