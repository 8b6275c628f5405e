// A collision world described as convex brushes, read from a small text form and turned into
// the lumps of a collision world file.
//
// The text, one statement a line, '#' to the end of a line a comment:
//   cell N                 cluster grid cell size (the same on every axis), default 64
//   block N                block grid size on x and z, default 1024
//   cluster                the shapes that follow belong to a new cluster
//   box X0 Y0 Z0 X1 Y1 Z1  an axis-aligned box from its minimum to its maximum corner
//   obox CX CY CZ HX HY HZ YAW PITCH ROLL
//                          a box by centre and half sizes, turned by yaw (about y), pitch
//                          (about x) and roll (about z) in degrees
//   slab OX OY OZ UX UY UZ VX VY VZ T
//                          a plate: corner O, edges U and V, thickness T along V x U
//   ground Y X0 Z0 X1 Z1   an upward face at height Y over the rectangle, solid below
//   side FACE PROP...      properties of a face of the last shape: FACE is +x -x +y -y +z -z
//                          (the shape's own axes; a slab's +y is its top, U is x, V is z) or
//                          all; PROP is two_sided, shoot_through, no_mark, pick_through,
//                          material N (0 to 6), flags N (bits or'ed in as they are) or hidden
//                          (the face bounds the brush but is written as no side)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Y3DMath.h"
#include "tools/espbuild/EspWriter.h"

enum EspFaceName { ESP_FACE_PX, ESP_FACE_NX, ESP_FACE_PY, ESP_FACE_NY, ESP_FACE_PZ, ESP_FACE_NZ };

struct EspFace {
    int Name;           // EspFaceName; -1 for a face that only bounds the brush
    Y3DVector3 Normal;  // outward
    float Dist;
    std::vector<Y3DVector3> Corners;  // the polygon; empty for a face with no side
    uint32_t Flags;
    bool HasSide;
};

// A convex brush: the points behind every face. A box's faces come in EspFaceName order; a
// ground brush has its upward face (ESP_FACE_PY, the only one with a side) and four faces that
// bound it on x and z.
struct EspBrush {
    std::vector<EspFace> Faces;
    int Cluster;
};

struct EspWorld {
    int CellSize = 64;
    int BlockSize = 1024;
    int ClusterCount = 1;
    std::vector<EspBrush> Brushes;
};

// Each adds one brush to the current (last) cluster; false for a degenerate shape.
bool EspAddBox(EspWorld* world, const Y3DVector3& mins, const Y3DVector3& maxs);
bool EspAddOrientedBox(EspWorld* world, const Y3DVector3& center, const Y3DVector3& half,
                       float yaw, float pitch, float roll);
bool EspAddSlab(EspWorld* world, const Y3DVector3& origin, const Y3DVector3& u,
                const Y3DVector3& v, float thickness);
bool EspAddGround(EspWorld* world, float y, float x0, float z0, float x1, float z1);

bool EspParseWorld(const std::string& text, EspWorld* world, std::string* error);
// The lumps: one plane per brush face, the sides cluster by cluster, each cluster's grid
// padded past its box's maximum, and the block grid over all clusters.
bool EspBuildFile(const EspWorld& world, EspFileData* data, std::string* error);
// Reads the description, builds and writes the file.
bool EspBuildFromText(const std::string& text, std::vector<uint8_t>* image, std::string* error);
