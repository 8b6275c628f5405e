#include "scene/tests/EffectsTestUtil.h"

#include <cstring>
#include <numbers>

#include <zlib.h>

#include "platform/core/Paths.h"
#include "render/Y3DRenderOptions.h"
#include "render/tests/RenderTestUtil.h"
#include "scene/Y3DRand.h"

namespace {

void Put32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        s += (char)((v >> (8 * i)) & 255);
}

void Chunk(std::string& png, const char* type, const std::string& data)
{
    Put32(png, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    png += body;
    Put32(png, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

} // namespace

void WriteGfxFile(const std::string& name, const std::string& text)
{
    WriteTestFile("Gfx\\" + name, text);
}

void WriteDotTexture()
{
    std::vector<uint32_t> px(16 * 16, 0xFFFFFFFF);
    WriteTestFile("Gfx\\Textures\\dot.tga", Tga32(16, 16, px));
}

void EffectsTest::SetUp()
{
    Render2DTest::SetUp();
    g_Y3DRunMode = 0;
    Y3DRandReset();
    WriteDotTexture();
    ASSERT_TRUE(camera.Init(&dev(), std::numbers::pi_v<float> / 2, 1, 100,
                            (float)kScreenWidth / kScreenHeight));
    camera.m_vPosition = Y3DVector3(0, 0, 0);
    camera.SetOrientation(Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0));
    D3DVIEWPORT8 vp = {0, 0, (DWORD)kScreenWidth, (DWORD)kScreenHeight, 0, 1};
    ASSERT_TRUE(viewport.Init(&dev(), &vp, true, true, 0xFF000000));
    viewport.SetCamera(&camera);
    ASSERT_TRUE(viewport.Active());
    DeleteFile("Gfx\\gfxlist.txt");
    ASSERT_TRUE(gfxMan.Init(&dev()));
    Env2D().engine.m_pY3DGFXMan = &gfxMan;
}

void EffectsTest::TearDown()
{
    gfxMan.Release();
    Env2D().engine.m_pY3DGFXMan = nullptr;
    Env2D().engine.m_pActiveViewport = nullptr;
    Env2D().engine.m_pActiveCamera = nullptr;
    Env2D().collector.Release();
    Env2D().collector.Init(&dev());
    g_Y3DRunMode = -1;
    Render2DTest::TearDown();
}

bool SaveScreenPng(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                   int height)
{
    if (pixels.size() < (size_t)width * height)
        return false;
    std::string raw;
    for (int y = 0; y < height; y++) {
        raw += (char)0;
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * width + x];
            raw += (char)((p >> 16) & 255);
            raw += (char)((p >> 8) & 255);
            raw += (char)(p & 255);
        }
    }
    uLongf size = compressBound((uLong)raw.size());
    std::string z(size, '\0');
    if (compress((Bytef*)z.data(), &size, (const Bytef*)raw.data(), (uLong)raw.size()) != Z_OK)
        return false;
    z.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put32(ihdr, (uint32_t)width);
    Put32(ihdr, (uint32_t)height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(png.data(), 1, png.size(), f);
    fclose(f);
    return true;
}
