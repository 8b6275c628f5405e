/*
 * Turns small descriptions of meshes, boxes and frames into the text form of model files, and
 * prepares the caches and sorter the scene tests run with. MoxText puts the kind header before
 * FrameText, which calls MeshText for its meshes and itself for its children; WriteQuadModel uses
 * this path to write a one-quad model to disk. The managers sit behind one static pointer:
 * SceneTest::SetUp has them created and registers them with the engine, and TearDown deletes them.
 * A reference from Managers() must therefore not be kept from one test to the next.
 */
#include "scene/tests/ModelTestUtil.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "platform/core/Paths.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DScene.h"

namespace {

// Formats through a 1024-byte buffer, so a longer result is cut at 1023 characters. The attribute
// lets the compiler check the arguments against the format.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

SceneManagers* g_managers = nullptr;

}  // namespace

// The corners go top left, top right, bottom left, bottom right, with v growing downward and the
// normals toward -z. The triangles 0 1 2 and 2 1 3 share the edge between corners 1 and 2.
MeshDesc QuadMesh(const std::string& name, float cx, float cy, float z0, float half)
{
    MeshDesc m;
    m.name = name;
    m.sets.push_back({{cx - half, cy + half, z0, 0, 0, -1, 0, 0},
                      {cx + half, cy + half, z0, 0, 0, -1, 1, 0},
                      {cx - half, cy - half, z0, 0, 0, -1, 0, 1},
                      {cx + half, cy - half, z0, 0, 0, -1, 1, 1}});
    m.indices = {0, 1, 2, 2, 1, 3};
    return m;
}

std::string MeshText(const MeshDesc& m)
{
    std::ostringstream s;
    // The count is taken from the first set and written once, so each further animation set must
    // hold the same number of vertices.
    int verts = m.sets.empty() ? 0 : (int)m.sets[0].size();
    s << "MESH: " << m.name << "\n{\n";
    s << "VERTCOUNT: " << verts << "\nINDEXCOUNT: " << m.indices.size()
      << "\nFRAMECOUNT: " << m.sets.size() << "\nHASLOD: " << (m.lod ? 1 : 0)
      << "\nTRIANGLELIST: " << (m.lineList ? 0 : 1) << "\n2SIDED: " << m.twoSided
      << "\nCANSHOOTTHROUGH: " << m.shootThrough << "\nNOMARK: " << m.noMark
      << "\nCANPICKTHROUGH: " << m.pickThrough << "\nMATERIALTYPE: " << m.materialType << "\n";
    s << "INDEX: \n{\n";
    int per = m.lineList ? 2 : 3;
    // Whole groups only: with seven triangle indices the loop writes 0 to 2 and 3 to 5, then stops
    // because 6 + 3 is past the end.
    for (size_t i = 0; i + per <= m.indices.size(); i += per) {
        s << m.indices[i] << ", " << m.indices[i + 1];
        if (per == 3) s << ", " << m.indices[i + 2];
        s << "\n";
    }
    s << "}\n";
    if (m.lod) {
        s << Fmt("LODMINDIS: %f\nLODMAXDIS: %f\nLODLIMIT: %d\n", m.lodMin, m.lodMax, m.lodLimit);
        s << "VERTMAP: \n{\n";
        for (int v : m.vertMap) s << v << "\n";
        s << "}\n";
    }
    s << "VERTEX: \n{\n";
    for (size_t f = 0; f < m.sets.size(); f++) {
        s << "FRAME" << f << "\n{\n";
        for (const Y3DVertex& v : m.sets[f])
            s << Fmt("(%f, %f, %f, %f, %f, %f, %f, %f)\n", v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u,
                     v.v);
        s << "}\n";
    }
    s << "}\n";
    if (!m.detail.empty()) {
        s << "DETAILTEXTURE: " << m.detail << "\n";
        // Four rows of a matrix that scales the first two coordinates by detailScale and leaves
        // the rest as they are.
        s << Fmt("(%f, 0.000000, 0.000000, 0.000000)\n(0.000000, %f, 0.000000, 0.000000)\n",
                 m.detailScale, m.detailScale)
          << "(0.000000, 0.000000, 1.000000, 0.000000)\n(0.000000, 0.000000, 0.000000, "
             "1.000000)\n";
    }
    s << "TEXTURE: " << m.texture << "\n";
    s << "MATERIAL: mat\n{\nAmbient:(" << m.ambient << ")\nDiffuse:(" << m.diffuse
      << ")\nEmissive:(" << m.emissive << ")\nSpecular:(" << m.specular << ")\n"
      << Fmt("Power:(%f)\n2Sided:(%d)\n}\n", m.power, m.materialTwoSided);
    s << "}\n";
    return s.str();
}

std::string FrameText(const FrameDesc& f)
{
    std::ostringstream s;
    s << "FRAME: " << f.name << "\n{\n";
    std::vector<Y3DMatrix4> tms = f.tms;
    // A frame described without matrices still gets one stored frame, the identity, so FRAMECOUNT
    // is at least 1.
    if (tms.empty()) tms.push_back(Mat4Identity());
    s << "FRAMECOUNT: " << tms.size() << "\n{\n";
    for (size_t i = 0; i < tms.size(); i++) {
        s << "\t(" << i << "):\n";
        for (int r = 0; r < 4; r++)
            s << Fmt("\t\t[%f, %f, %f, %f]\n", tms[i].m[r][0], tms[i].m[r][1], tms[i].m[r][2],
                     tms[i].m[r][3]);
    }
    s << "}\n";
    s << "BOUNDINGBOXNUM: " << f.boxes.size() << "\n{\n";
    for (const BoxDesc& b : f.boxes) {
        s << b.name << "\n";
        s << Fmt("(%f, %f, %f)\n", b.centre.x, b.centre.y, b.centre.z);
        s << "(1.000000, 0.000000, 0.000000)\n(0.000000, 1.000000, 0.000000)\n"
             "(0.000000, 0.000000, 1.000000)\n";
        s << Fmt("(%f, %f, %f)\n", b.extents.x, b.extents.y, b.extents.z);
    }
    s << "}\n";
    s << "MESHCOUNT: " << f.meshes.size() << "\n{\n";
    for (const MeshDesc& m : f.meshes) s << MeshText(m);
    s << "}\n";
    s << "CHILDCOUNT: " << f.children.size() << "\n{\n";
    for (const FrameDesc& c : f.children) s << FrameText(c);
    s << "}\n}\n";
    return s.str();
}

std::string MoxText(const FrameDesc& f)
{
    // The header stands once, before the root; nested children are written without it.
    return "MOXT" + FrameText(f);
}

// Matrix i is start + step * i on each axis: from x = 1 with a step of 2, three frames stand at 1,
// 3 and 5. An n of 0 gives an empty list.
std::vector<Y3DMatrix4> MovingTMs(int n, Y3DVector3 start, Y3DVector3 step)
{
    std::vector<Y3DMatrix4> out;
    for (int i = 0; i < n; i++)
        out.push_back(Mat4Translation(start.x + step.x * i, start.y + step.y * i,
                                      start.z + step.z * i));
    return out;
}

void WriteQuadModel(const std::string& name, float half, const std::string& texture,
                    const std::vector<BoxDesc>& boxes)
{
    FrameDesc f;
    f.name = name;
    f.tms = MovingTMs(1, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 0));
    f.boxes = boxes;
    MeshDesc quad = QuadMesh(name + "mesh", 0, 0, 0, half);
    quad.texture = texture;
    quad.twoSided = 1;
    f.meshes.push_back(quad);
    WriteTestFile("Models\\" + name + ".mox", MoxText(f));
    // The .mod names the .mox by its bare file name, so both must be written with the same name.
    WriteTestFile("Models\\" + name + ".mod",
                  "MODEL: " + name + "\n{\nCHILDFRAME: 1\n{\n" + name +
                          ".mox\n}\nCHILDMODEL: 0\nACTIONS: 0\nGROUPACTIONS: 0\n}\n");
}

Y3DBSPTree* NearFarTree(float split)
{
    Y3DBSPTree* tree = new Y3DBSPTree;
    Y3DBSPNode root = {};
    root.nParent = -1;
    root.Plane.Normal = Y3DVector3(0, 0, -1);
    root.Plane.Type = 5;
    // Normal and distance are both negated: -z >= -split is the same as z <= split.
    root.Plane.Dist = -split;  // front: z <= split
    // Negative children are leaves, counted from -1: -1 is leaf 0 and -2 is leaf 1.
    root.nFront = -1;
    root.nBack = -2;
    tree->m_Nodes.push_back(root);
    tree->m_Leaves = {{0, 0, 0, {}, {}, {}}, {0, 0, 1, {}, {}, {}}};
    tree->m_nRowBytes = 1;
    // One byte per cluster, one bit per visible cluster: 0x01 is cluster 0 alone, 0x03 is clusters
    // 0 and 1.
    tree->m_PVS = {0x01, 0x03};
    return tree;
}

SceneManagers& Managers()
{
    if (!g_managers) g_managers = new SceneManagers;
    return *g_managers;
}

// The base set-up comes first because the Init calls take its device. A failed ASSERT returns at
// once, before the engine gets pointers to managers that are not ready.
void SceneTest::SetUp()
{
    DeviceTest::SetUp();
    RenderDevice& e = Env();
    SceneManagers& m = Managers();
    ASSERT_TRUE(m.mox.Init(&e.device));
    ASSERT_TRUE(m.models.Init(&e.device));
    ASSERT_TRUE(m.sorter.Init(&e.device));
    e.engine.m_pY3DMoxMan = &m.mox;
    e.engine.m_pY3DModelMan = &m.models;
    e.engine.m_pY3DMeshSorter = &m.sorter;
    e.engine.m_bShowBoundingBox = false;
    e.engine.m_bUseMeshCollector = false;
}

void SceneTest::TearDown()
{
    RenderDevice& e = Env();
    SceneManagers& m = Managers();
    m.models.Release();
    m.mox.Release();
    m.sorter.Release();
    // The engine's pointers are cleared before the delete, so that it does not keep addresses of
    // freed managers. The next Managers() call then builds new ones.
    e.engine.m_pY3DMoxMan = nullptr;
    e.engine.m_pY3DModelMan = nullptr;
    e.engine.m_pY3DMeshSorter = nullptr;
    delete g_managers;
    g_managers = nullptr;
}

int SceneTest::ModelTotal() const
{
    return Env().engine.m_nObjectTotal[Y3DTOTAL_MODEL];
}

