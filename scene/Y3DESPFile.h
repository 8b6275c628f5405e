// The collision world file: a 104-byte header and twelve lumps of fixed-size records, all
// little-endian, every offset counted from the first byte of the file.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the records are read as stored");

const uint32_t Y3DESP_MAGIC = 0x59455350;  // "PSEY" in file order
const int32_t Y3DESP_VERSION = 3;

// These values index both the header's Lumps array and Y3DESP_RECORD_SIZE, so their order is part
// of the file format. A new lump goes before Y3DESP_LUMP_COUNT, which also changes the header size
// and with it the version.
enum Y3DESPLump {
    Y3DESP_LUMP_LEAF = 0,
    Y3DESP_LUMP_PLANE = 1,
    Y3DESP_LUMP_VERTEX = 2,
    Y3DESP_LUMP_INDEX = 3,
    Y3DESP_LUMP_SIDEREF = 4,
    Y3DESP_LUMP_SIDE = 5,
    Y3DESP_LUMP_CLUSTER = 6,
    Y3DESP_LUMP_WORLDINFO = 7,
    Y3DESP_LUMP_BLOCK = 8,
    Y3DESP_LUMP_CLUSTERREF = 9,
    Y3DESP_LUMP_BRUSH = 10,
    Y3DESP_LUMP_BRUSHPLANE = 11,
    Y3DESP_LUMP_COUNT = 12
};

// Side flags; bits 24 to 28 hold the material type plus one.
const uint32_t Y3DESP_SIDE_TWOSIDED = 0x01;
const uint32_t Y3DESP_SIDE_SHOOTTHROUGH = 0x02;
const uint32_t Y3DESP_SIDE_NOMARK = 0x04;
const uint32_t Y3DESP_SIDE_PICKTHROUGH = 0x08;
const int Y3DESP_MATERIAL_SHIFT = 24;
// Five bits, 24 to 28. Flags of 0x03000000 give a field of 3 after the shift, which stands for
// material type 2.
const uint32_t Y3DESP_MATERIAL_MASK = 0x1F000000;

// Size counts bytes, not records, and must be a multiple of the lump's record size. A side lump of
// 56 bytes holds two sides of 28 bytes.
struct Y3DESPFileLumpEntry {
    int32_t Offset;
    int32_t Size;
};

// The lump table has a fixed length: 8 bytes of magic and version plus 12 entries of 8 bytes make
// the 104.
struct Y3DESPFileHeader {
    uint32_t Magic;
    int32_t Version;
    Y3DESPFileLumpEntry Lumps[Y3DESP_LUMP_COUNT];
};

struct Y3DESPFileLeaf {
    int32_t FirstSideRef;
    int32_t SideRefCount;
};

struct Y3DESPFilePlane {
    float Normal[3];
    float Dist;
};

struct Y3DESPFileVertex {
    float x, y, z;
};

// Indices are relative to the side's own FirstVertex, not to the start of the vertex lump.
struct Y3DESPFileSide {
    int32_t Plane;  // negative for none
    int32_t FirstVertex;
    int32_t VertexCount;
    int32_t FirstIndex;
    int32_t IndexCount;  // corners of the polygon
    uint32_t Flags;
    int32_t Brush;
};

struct Y3DESPFileCluster {
    float Mins[3];
    float Maxs[3];
    float GridOrigin[3];
    float GridVector[3];
    int32_t CellSize[3];
    int32_t CellCount[3];
    int32_t FirstSide;
    int32_t SideCount;
    int32_t FirstLeaf;
    int32_t LeafCount;
};

struct Y3DESPFileWorldInfo {
    float RectMins[2];  // x, z
    float RectMaxs[2];
    float BlockOrigin[2];
    float BlockVector[2];
    int32_t BlockSize[2];
    int32_t BlockCount[2];
};

struct Y3DESPFileBlock {
    int32_t FirstClusterRef;
    int32_t ClusterRefCount;
};

struct Y3DESPFileBrush {
    int32_t FirstBrushPlane;
    int32_t BrushPlaneCount;
};

static_assert(sizeof(Y3DESPFileHeader) == 104, "file header");
static_assert(sizeof(Y3DESPFileLeaf) == 8 && sizeof(Y3DESPFilePlane) == 16 &&
                  sizeof(Y3DESPFileVertex) == 12 && sizeof(Y3DESPFileSide) == 28,
              "leaf, plane, vertex and side records");
// Twelve floats put CellSize at 48, six more integers put FirstSide at 72, and the last four
// integers end the record at 88. Reordering fields of equal size would pass these checks and still
// misread files.
static_assert(sizeof(Y3DESPFileCluster) == 88 && offsetof(Y3DESPFileCluster, CellSize) == 48 &&
                  offsetof(Y3DESPFileCluster, FirstSide) == 72,
              "cluster record");
static_assert(sizeof(Y3DESPFileWorldInfo) == 48 && sizeof(Y3DESPFileBlock) == 8 &&
                  sizeof(Y3DESPFileBrush) == 8,
              "world info, block and brush records");

// Record sizes by lump number.
const int32_t Y3DESP_RECORD_SIZE[Y3DESP_LUMP_COUNT] = {8, 16, 12, 2, 4, 28, 88, 48, 8, 4, 8, 4};
