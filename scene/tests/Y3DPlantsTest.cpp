// Plants: impostor fading by level of detail, grass stepping, states and the ray trace.
#include <gtest/gtest.h>

#include <numbers>

#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DPlants.h"
#include "scene/tests/EngineFixture.h"

namespace {

// Checks plants whose kinds and instances are written straight into the members instead of being
// loaded. PlaceInstance sets one instance in every form the plants keep: matrix, position,
// axis-aligned box and oriented box, which must agree because tracing and drawing may each read a
// different one. The tests then ask for fade values and ray hits without a device, or render a
// frame through the engine and check what was drawn and which grass advanced.
void PlaceInstance(Y3DPlants& plants, int index, const Y3DVector3& pos, float half)
{
    Y3DPlantInstance& inst = plants.m_Instances[index];
    inst.matWorld = Mat4Translation(pos.x, pos.y, pos.z);
    inst.vPosition = pos;
    inst.Box.Center = pos;
    inst.Box.Extents = Y3DVector3(half, half, half);
    inst.Box.Mins = pos - inst.Box.Extents;
    inst.Box.Maxs = pos + inst.Box.Extents;
    Y3DOBB& o = inst.Obb;
    o.Center = pos;
    o.XAxis = Y3DVector3(1, 0, 0), o.YAxis = Y3DVector3(0, 1, 0), o.ZAxis = Y3DVector3(0, 0, 1);
    o.Extents = Y3DVector3(half, half, half);
    o.ExtX = o.XAxis * half, o.ExtY = o.YAxis * half, o.ExtZ = o.ZAxis * half;
}

TEST(Y3DPlants, ImpostorAlphaByLevelOfDetail)
{
    Y3DPlants* plants = new Y3DPlants;
    struct {
        float lod;
        int alpha;
    } cases[] = {{100, 255}, {600, 255}, {700, 127}, {800, 0}, {801, -1}};
    // The alpha falls from 255 at 600 to 0 at 800, so 700 gives 127.5, cut to 127. Past 800 the
    // answer is -1, which is kept apart from a fully faded 0.
    for (const auto& c : cases) EXPECT_EQ(plants->ImpostorAlpha(c.lod), c.alpha) << c.lod;
    // L = fov x d x 0.88147354 / (size1 x size2 / 6)
    EXPECT_NEAR(Y3DPlants::LODValue(1.0f, 100, 3, 2), 100 * 0.88147354f, 1e-3f);
    delete plants;
}

TEST(Y3DPlants, RayTraceFindsTheNearestInstance)
{
    Y3DPlants* plants = new Y3DPlants;
    plants->m_Kinds[0].nInstances = 2;
    plants->m_Kinds[0].Instances[0] = 0;
    plants->m_Kinds[0].Instances[1] = 1;
    PlaceInstance(*plants, 0, Y3DVector3(0, 0, 50), 2);
    PlaceInstance(*plants, 1, Y3DVector3(0, 0, 20), 2);
    // The second instance listed is the nearer one, so stopping at the first hit would be caught.
    // Its near face is at 20 - 2 = 18 on a ray of length 100, hence 0.18.
    Y3DRayTraceResult r = {};
    Y3DVector3 start(0, 0, 0), delta(0, 0, 100);
    ASSERT_TRUE(plants->RayTrace(&start, &delta, &r));
    EXPECT_EQ(r.HitKind, 3);
    EXPECT_EQ(r.HitPlant, 1);
    EXPECT_NEAR(r.Fraction, 0.18f, 1e-4f);
    // Ten units aside passes both boxes, which reach 2 units from the axis. A miss also sets the
    // fraction to 1, replacing the earlier 0.18.
    Y3DVector3 aside(10, 0, 0);
    EXPECT_FALSE(plants->RayTrace(&aside, &delta, &r));
    EXPECT_EQ(r.Fraction, 1.0f);
    // Turned off, tracing refuses even the ray that hit before.
    plants->m_bRayTrace = false;
    EXPECT_FALSE(plants->RayTrace(&start, &delta, &r));
    delete plants;
}

TEST_F(EngineTest, PlantsDrawImpostorsAndStepOnlyGrassAhead)
{
    Y3DPlants& plants = *m_Engine.m_pY3DPlants;
    Y3DCamera camera;
    camera.Init(dev(), 1.0f, 1, 5000, (float)kEngineWidth / kEngineHeight);
    camera.m_vPosition = Y3DVector3(0, 0, 0);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    Y3DViewport* viewport = nullptr;
    ASSERT_TRUE(dev()->CreateViewport(&viewport, 0, 0, kEngineWidth, kEngineHeight, 0, 1, true,
                                      true, 0xFF000000));
    viewport->SetCamera(&camera);
    viewport->Active();
    m_Engine.BeginRender();
    // Without kinds the states are set and restored and nothing is drawn.
    ASSERT_TRUE(plants.Render(viewport));
    // Starts at 1 so that the 0 expected below has to come from the device.
    DWORD alphaTest = 1;
    dev()->GetD3DDevice()->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    EXPECT_EQ(alphaTest, 0u);
    EXPECT_EQ(plants.m_nDrawn, 0);

    // Sizes 3 and 2 with fov 1: L = d x 0.88147354; one plant at L 700, one beyond 800.
    Y3DPlantKind& kind = plants.m_Kinds[0];
    // 3 x 2 / 6 is 1, so the sizes drop out of the level of detail.
    kind.fSize1 = 3, kind.fSize2 = 2, kind.fQuadSize = 5, kind.nViewCount = 8;
    kind.nColumns = 4, kind.fCellU = 0.25f, kind.fCellV = 0.5f;
    kind.nInstances = 2;
    kind.Instances[0] = 0;
    kind.Instances[1] = 1;
    // The distances come to about 794 and 909, both well inside the far plane at 5000, so only the
    // fade limit can leave the second plant out.
    PlaceInstance(plants, 0, Y3DVector3(0, 0, 700 / 0.88147354f), 5);
    PlaceInstance(plants, 1, Y3DVector3(0, 0, 801 / 0.88147354f), 5);
    Y3DGrassKind& grass = plants.m_GrassKinds[0];
    grass.nFrameCount = 4;
    grass.nInstances = 2;
    grass.Instances[0] = {Y3DVector3(0, 0, 10), 0};
    grass.Instances[1] = {Y3DVector3(0, 0, -10), 0};
    ASSERT_TRUE(plants.Render(viewport));
    EXPECT_EQ(plants.m_nDrawn, 1);
    EXPECT_EQ(plants.m_Impostors.nVerts, 0);  // flushed after the kind
    // Both tufts start at frame 0. The one at z = 10 steps to 1 and the one behind the eye keeps
    // its frame.
    EXPECT_EQ(grass.Instances[0].nFrame, 1);
    EXPECT_EQ(grass.Instances[1].nFrame, 0);
    m_Engine.EndRender();
    m_Engine.Present();
    // The plants belong to the engine, so the kinds written here are emptied before the test ends.
    kind.nInstances = 0;
    grass.nInstances = 0;
    delete viewport;
}

}  // namespace
