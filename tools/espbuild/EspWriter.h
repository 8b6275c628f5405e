// The collision world file written record by record from the lumps' contents.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/Y3DESPFile.h"

// Every lump of one file; the world info lump holds at most one record.
struct EspFileData {
    std::vector<Y3DESPFileLeaf> Leaves;
    std::vector<Y3DESPFilePlane> Planes;
    std::vector<Y3DESPFileVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<int32_t> SideRefs;
    std::vector<Y3DESPFileSide> Sides;
    std::vector<Y3DESPFileCluster> Clusters;
    std::vector<Y3DESPFileWorldInfo> WorldInfo;
    std::vector<Y3DESPFileBlock> Blocks;
    std::vector<int32_t> ClusterRefs;
    std::vector<Y3DESPFileBrush> Brushes;
    std::vector<int32_t> BrushPlanes;
};

// The header, then the lumps in lump order, each starting on a multiple of four bytes.
std::vector<uint8_t> EspWriteImage(const EspFileData& data);
bool EspWriteFile(const char* path, const EspFileData& data, std::string* error);

// Where lump `lump` of a written image lies (for tests that damage it).
Y3DESPFileLumpEntry EspLumpEntry(const std::vector<uint8_t>& image, int lump);
