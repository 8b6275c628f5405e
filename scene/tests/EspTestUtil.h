// Worlds for the collision world's tests, written by the builder into the test's folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/YLogFile.h"
#include "platform/core/Paths.h"
#include "scene/Y3DESP.h"
#include "tools/espbuild/EspWorld.h"

inline void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

inline EspWorld ParseWorld(const std::string& text)
{
    EspWorld world;
    std::string error;
    EXPECT_TRUE(EspParseWorld(text, &world, &error)) << error;
    return world;
}

inline EspFileData BuildData(const EspWorld& world)
{
    EspFileData data;
    std::string error;
    EXPECT_TRUE(EspBuildFile(world, &data, &error)) << error;
    return data;
}

// Writes the lumps to name and loads them.
inline bool LoadData(Y3DESP* esp, const EspFileData& data, const char* name = "world.esp")
{
    WriteBytes(name, EspWriteImage(data));
    return esp->Load(name);
}

inline bool LoadText(Y3DESP* esp, const std::string& text, const char* name = "world.esp")
{
    return LoadData(esp, BuildData(ParseWorld(text)), name);
}

// The engine log in Logs of the test's folder while it lives.
class LogCapture {
public:
    LogCapture()
    {
        CreateDirectory("Logs", nullptr);
        m_log.Init("Y3D.log", false);
        g_pY3DLog = &m_log;
    }
    ~LogCapture()
    {
        g_pY3DLog = nullptr;
        m_log.Release();
    }
    std::string Text() const
    {
        std::string text;
        FILE* f = PlatformFopen("Logs\\Y3D.log", "rb");
        if (!f)
            return text;
        char buffer[1024];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        fclose(f);
        return text;
    }
    bool Has(const std::string& message) const { return Text().find(message) != std::string::npos; }
    // Lines after the header.
    int MessageCount() const
    {
        std::string text = Text();
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines - 3;
    }

private:
    Y3DErrorLog m_log;
};

inline bool IsEmpty(const Y3DESP& esp)
{
    return !esp.m_pPlanes && !esp.m_pSides && !esp.m_pLeaves && !esp.m_pClusters &&
           !esp.m_pBlocks && !esp.m_pVertices && !esp.m_pIndices && !esp.m_pSideRefs &&
           !esp.m_pClusterRefs && !esp.m_pBrushes && !esp.m_pBrushPlanes && esp.m_nPlanes == 0 &&
           esp.m_nSides == 0 && esp.m_nLeaves == 0 && esp.m_nClusters == 0 &&
           esp.m_nVertices == 0 && esp.m_nIndices == 0 && esp.m_nSideRefs == 0 &&
           esp.m_nBlocks == 0 && esp.m_nClusterRefs == 0 && esp.m_nBrushes == 0 &&
           esp.m_nBrushPlanes == 0;
}

// Released when it goes out of scope; the engine's own destructor frees nothing.
struct TestWorld : Y3DESP {
    ~TestWorld() override { Release(); }
};

// One cluster of counts[0] x counts[1] x counts[2] cells of the given size from origin, its
// box exactly the grid; leaf i lists side i alone, a side without a plane or corners. After a
// trace the sides stamped with the query's stamp are the leaves the walk tested.
inline EspFileData ProbeGrid(const int counts[3], int cellSize, const Y3DVector3& origin)
{
    EspFileData data;
    const int cells = counts[0] * counts[1] * counts[2];
    for (int i = 0; i < cells; i++) {
        data.Sides.push_back({-1, 0, 0, 0, 0, 0, -1});
        data.SideRefs.push_back(i);
        data.Leaves.push_back({i, 1});
    }
    Y3DESPFileCluster c = {};
    const float o[3] = {origin.x, origin.y, origin.z};
    for (int k = 0; k < 3; k++) {
        c.Mins[k] = c.GridOrigin[k] = o[k];
        c.Maxs[k] = c.GridVector[k] = o[k] + (float)(counts[k] * cellSize);
        c.CellSize[k] = cellSize;
        c.CellCount[k] = counts[k];
    }
    c.SideCount = cells;
    c.LeafCount = cells;
    data.Clusters.push_back(c);
    return data;
}
