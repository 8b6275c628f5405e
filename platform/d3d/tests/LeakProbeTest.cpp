// Draws through the device and ends, as every program that opens GL does. Clean, it must end
// without a leak report: the driver's own leaks are suppressed. With SR_PLANT_LEAK set it leaks
// a block of its own, which the leak check must report.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d/tests/D3DTestDevice.h"

void* volatile g_plantedBlock = nullptr;

__attribute__((noinline)) void SrPlantedLeakOfOurOwn()
{
    g_plantedBlock = malloc(96);
    g_plantedBlock = nullptr;
}

TEST(LeakProbe, DrawsPresentsAndEnds)
{
    ASSERT_NE(TestDevice(), nullptr);
    ResetTestDevice(0xFF102030);
    ASSERT_EQ(TestDevice()->BeginScene(), D3D_OK);
    DrawScreenQuad(8, 8, 40, 40, 0xFFFF8000);
    ASSERT_EQ(TestDevice()->EndScene(), D3D_OK);
    EXPECT_EQ(ColourDistance(PixelAt(ReadTarget(), 20, 20), 0xFFFF8000), 0);
    EXPECT_EQ(TestDevice()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    if (getenv("SR_PLANT_LEAK"))
        SrPlantedLeakOfOurOwn();
}
