// A hidden window for the whole test binary and an engine object initialised on it per test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/GammaBackend.h"
#include "scene/Y3DEngine.h"

constexpr int kEngineWidth = 160, kEngineHeight = 120;

HWND TestWindow();
Y3DDeviceFormat TestFormat();

// The device's render target as A8R8G8B8, row by row from the top.
std::vector<uint32_t> ReadBackTarget(Y3DDevice* device);
int RgbDistance(uint32_t a, uint32_t b);
// Writes the pixels as a PNG-free 24-bit BMP for a person to look at.
void SaveBmp(const std::string& path, const std::vector<uint32_t>& px, int width, int height);

class Y3DCamera;
// A camera at the origin looking along +z with a quarter turn of view, and a viewport over the
// whole target cleared to black that shows it; the caller deletes the viewport.
Y3DViewport* MakeFrontView(Y3DDevice* device, Y3DCamera* camera);

// An initialised engine; the texture files the test writes lie in the test's folder.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Y3DDevice* dev() { return m_Engine.m_pY3DDevice; }
    Y3DEngine m_Engine;
};
