// Fixtures of the mesh, frame and model tests: the texts of the file forms built from small
// descriptions, files written under Models, and the caches and sorter on the test device.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/Y3DMath.h"
#include "render/Y3DVertex.h"
#include "render/tests/RenderDeviceFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DMeshSorter.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

class Y3DFrame;
class Y3DMesh;

struct MeshDesc {
    std::string name = "mesh";
    std::vector<std::vector<Y3DVertex>> sets;  // one per animation frame
    std::vector<int> indices;
    bool lineList = false;
    bool lod = false;
    std::vector<int> vertMap;
    int lodLimit = 3;
    float lodMin = 0, lodMax = 1;
    std::string texture = "";  // the name after "TEXTURE: "
    std::string detail = "";   // with a detail texture when not empty
    float detailScale = 4;     // of the detail texture's coordinates
    // The material.
    std::string ambient = "1.000000, 1.000000, 1.000000, 1.000000";
    std::string diffuse = "1.000000, 1.000000, 1.000000, 1.000000";
    std::string emissive = "0.000000, 0.000000, 0.000000, 0.000000";
    std::string specular = "0.000000, 0.000000, 0.000000, 0.000000";
    float power = 0;
    int materialTwoSided = 0;
    int twoSided = 0, shootThrough = 0, noMark = 0, pickThrough = 0, materialType = 0;
};

struct BoxDesc {
    std::string name;
    Y3DVector3 centre, extents;  // axes are the unit axes
};

struct FrameDesc {
    std::string name = "frame";
    std::vector<Y3DMatrix4> tms;  // one per stored frame
    std::vector<BoxDesc> boxes;
    std::vector<MeshDesc> meshes;
    std::vector<FrameDesc> children;
};

// A quad of two triangles in the z = z0 plane, size 2 x half, centred at (cx, cy).
MeshDesc QuadMesh(const std::string& name, float cx, float cy, float z0, float half);

std::string MeshText(const MeshDesc& m);
std::string FrameText(const FrameDesc& f);
// With the "MOXT" kind header.
std::string MoxText(const FrameDesc& f);
// The translation tms of n frames, each moved by step along x from the first.
std::vector<Y3DMatrix4> MovingTMs(int n, Y3DVector3 start, Y3DVector3 step);

// Models\<name>.mox and .mod: one two-sided quad of the given half size in its z = 0 plane,
// drawn with a texture of Models\Textures, and the frame's named boxes.
void WriteQuadModel(const std::string& name, float half, const std::string& texture,
                    const std::vector<BoxDesc>& boxes = {});

class Y3DBSPTree;
// A visibility tree of two leaves split by the plane z = split: leaf 0 (z <= split, cluster 0)
// sees only itself, leaf 1 (z > split, cluster 1) sees both. The caller owns it.
Y3DBSPTree* NearFarTree(float split);

// The frame cache, model cache and mesh sorter registered with the test device's engine.
struct SceneManagers {
    Y3DMoxMan mox;
    Y3DModelMan models;
    Y3DMeshSorter sorter;
};
SceneManagers& Managers();

// Fresh caches for every test, so that no master survives from one test to the next.
class SceneTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    int ModelTotal() const;
};

