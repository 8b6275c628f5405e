// The render core's three vertex layouts.
#pragma once
#include "render/Y3DMath.h"

typedef int Y3DVertexType;  // 0 Y3DVertex, 1 Y3DLitVertex, 2 Y3DScreenVertex

// Lit by the device: position, normal, one texture coordinate.
struct Y3DVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Carries its own colours.
struct Y3DLitVertex {
    float x, y, z;
    Y3DPackedColor diffuse, specular;
    float u, v;

    Y3DLitVertex() = default;
    Y3DLitVertex(const Y3DVector3& pos, Y3DPackedColor dif, Y3DPackedColor spec, float tu, float tv)
        : x(pos.x), y(pos.y), z(pos.z), diffuse(dif), specular(spec), u(tu), v(tv)
    {
    }
};

// Already transformed to pixel coordinates.
struct Y3DScreenVertex {
    float x, y, z, rhw;
    Y3DPackedColor diffuse, specular;
    float u, v;
};

static_assert(sizeof(Y3DVertex) == 32 && sizeof(Y3DLitVertex) == 28 &&
                  sizeof(Y3DScreenVertex) == 32,
              "vertex layouts");
