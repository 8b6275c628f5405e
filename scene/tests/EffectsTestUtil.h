// Effect-file texts and the device, camera and effect manager of the effects' tests.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/YFileImage.h"
#include "render/Y3DCamera.h"
#include "render/Y3DViewport.h"
#include "render/tests/Render2DFixture.h"
#include "scene/Y3DGFXMan.h"

typedef std::map<std::string, std::string> GfxKeys;

// The particle key block with every key at a plain value; keys replace values by name
// ("Life" -> "10"); a key mapped to "-" is left out (its line is missing).
std::string ParticleBlock(const GfxKeys& keys = {}, const std::vector<std::string>& colors = {});
// The particle block and the four cone keys.
std::string SprayBlock(const GfxKeys& keys = {}, const std::vector<std::string>& colors = {});
// "Key: (...)" lines are given whole, after "KeyNumber".
std::string BillboardBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines);
std::string DecalBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines);

struct GfxElement {
    std::string prefix;  // "SUPERSPRAY", "PARRAY", "SUPERDECAL", "BILLBOARD"
    std::string name;
    std::string body;
};
struct GfxEvent {
    std::string name;
    int type, begin, end;
    std::string item;
};
// A whole effect file; events are written only when withEventCount is set.
std::string EffectFile(const std::vector<GfxElement>& elements,
                       const std::vector<GfxEvent>& events = {}, bool withEventCount = false);

// A text file image held in memory, as the manager hands one to an effect.
void OpenTextImage(YFileImage* image, const std::string& text);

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

// The screen as an RGB PNG (for looking at a test's drawing).
bool SaveScreenPng(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                   int height);
