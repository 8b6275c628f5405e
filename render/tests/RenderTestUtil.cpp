#include "render/tests/RenderTestUtil.h"

#include <cstdio>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "platform/core/Paths.h"

void OpenEngineLog()
{
    CreateDirectory("Logs", nullptr);
    if (!g_pY3DLog) g_pY3DLog = new Y3DErrorLog;
    g_pY3DLog->Init("Y3D.log", false);
}

void CloseEngineLog()
{
    if (!g_pY3DLog) return;
    g_pY3DLog->Release();
    delete g_pY3DLog;
    g_pY3DLog = nullptr;
}

std::string EngineLogText()
{
    std::string text;
    FILE* f = fopen("Logs/Y3D.log", "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

void WriteBytes(const std::string& path, const std::string& data)
{
    FILE* f = PlatformFopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

static void Put16(std::string& s, uint32_t v)
{
    s += (char)(v & 255);
    s += (char)((v >> 8) & 255);
}

static void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string PatternBmp(int width, int height, const std::vector<uint32_t>& rgbTopDown)
{
    int rowBytes = (width * 3 + 3) & ~3;
    std::string s;
    s += "BM";
    Put32(s, (uint32_t)(54 + rowBytes * height));
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, (uint32_t)width);
    Put32(s, (uint32_t)height);
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, 0);
    Put32(s, (uint32_t)(rowBytes * height));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    for (int y = height - 1; y >= 0; y--) {
        std::string row;
        for (int x = 0; x < width; x++) {
            uint32_t c = rgbTopDown[(size_t)y * width + x];
            row += (char)(c & 255);
            row += (char)((c >> 8) & 255);
            row += (char)((c >> 16) & 255);
        }
        row.resize((size_t)rowBytes, 0);
        s += row;
    }
    return s;
}

std::string SolidBmp(int width, int height, uint32_t rgb)
{
    return PatternBmp(width, height, std::vector<uint32_t>((size_t)width * height, rgb));
}

void UseCurrentDirectoryAsWorkDir()
{
    char cwd[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, cwd);
    SetWorkDir(cwd);
}
