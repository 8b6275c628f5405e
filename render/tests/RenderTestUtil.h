// Helpers of the device's tests: the engine log, small files, BMP images, PNG screenshots, the
// render target read back, a gamma ramp that stays put.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/GammaBackend.h"

class Y3DDevice;

// A gamma ramp that stays put: it reads as zeros and takes any ramp, so no test changes the
// screen's gamma.
class KeptGamma : public GammaBackend {
public:
    bool Get(WORD ramp[3][256]) override
    {
        memset(ramp, 0, sizeof(WORD) * 3 * 256);
        return true;
    }
    bool Set(const WORD[3][256]) override { return true; }
};

// Opens Logs\Y3D.log afresh as the engine log (the folder is made when missing).
void OpenEngineLog();
void CloseEngineLog();
std::string EngineLogText();
inline bool EngineLogged(const std::string& text)
{
    return EngineLogText().find(text) != std::string::npos;
}
// Starts the log afresh so that a test sees only its own lines.
inline void ClearEngineLog()
{
    OpenEngineLog();
}

void WriteBytes(const std::string& path, const std::string& data);
// Writes a file below the current directory, making its folders ('\\' or '/').
void WriteTestFile(const std::string& path, const std::string& data);
// The whole file, or empty when it cannot be read.
std::string ReadTestFile(const std::string& path);
// A popup window of the given client size for a device, its class registered under the name.
HWND MakeTestWindow(const char* name, int width, int height);
// The device's render target as 0xAARRGGBB, row by row from the top; empty without one.
// Alpha reads as opaque unless keepAlpha and the target has an alpha channel. width and
// height, when given, receive the target's size.
std::vector<uint32_t> ReadTarget(Y3DDevice* device, bool keepAlpha = false, int* width = nullptr,
                                 int* height = nullptr);
// The largest channel difference of two colours, alpha included.
int ColourDiff(uint32_t a, uint32_t b);
// 0xAARRGGBB pixels, row by row from the top, as an RGB PNG to look at.
bool SavePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);
// A 24-bit bottom-up BMP of one colour (0xRRGGBB) or of a pattern given row by row from the top.
std::string SolidBmp(int width, int height, uint32_t rgb);
std::string PatternBmp(int width, int height, const std::vector<uint32_t>& rgbTopDown);

// Sets the file module's work directory to the current directory.
void UseCurrentDirectoryAsWorkDir();
