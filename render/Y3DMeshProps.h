// A surface's properties: from mesh files, collision-world sides and static-scene groups.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/core/WinTypes.h"

struct Y3DMeshProps {
    BYTE TwoSided;
    BYTE CanShootThrough;
    BYTE NoMark;
    BYTE CanPickThrough;
    int32_t MaterialType;
    BYTE Reserved[32];  // kept and written back as stored
};

static_assert(sizeof(Y3DMeshProps) == 40 && offsetof(Y3DMeshProps, MaterialType) == 4 &&
                  offsetof(Y3DMeshProps, Reserved) == 8,
              "surface property record");
