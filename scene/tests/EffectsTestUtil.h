// The device, camera and effect manager of the effects' tests.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scene/tests/GfxTestText.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DGFXMan.h"

// Writes the effect's textures and files under Gfx; a 16 x 16 white texture "dot.tga".
void WriteGfxFile(const std::string& name, const std::string& text);
void WriteDotTexture();

// The 2D device with a camera at the origin looking down +z, a full-screen viewport, an effect
// manager in the engine, run mode 0 and the engine generator at its start.
class EffectsTest : public Render2DTest {
protected:
    void SetUp() override;
    void TearDown() override;
    Y3DCamera camera;
    Y3DViewport viewport;
    Y3DGFXMan gfxMan;
};

