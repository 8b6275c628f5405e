/*
 * Supplies what the render fixtures share: the engine log's life cycle, a test window, a copy of
 * the render target, file access and small image encoders. The log is written to disk and read
 * back as text, so it must be opened before a test asks for it. The BMP encoder returns bytes for
 * a test to store, while SavePng writes its file itself. Reading helpers return an empty result on
 * failure, and WriteBytes reports through gtest.
 */
#include "render/tests/RenderTestUtil.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/YFile.h"
#include "base/YLogFile.h"
#include "platform/core/Paths.h"
#include "platform/win/Window.h"
#include "render/Y3DDevice.h"

void OpenEngineLog()
{
    // Fails without harm when the directory is already there.
    CreateDirectory("Logs", nullptr);
    // An existing log object is reused and only initialised again.
    if (!g_pY3DLog) g_pY3DLog = new Y3DErrorLog;
    g_pY3DLog->Init("Y3D.log", false);
}

void CloseEngineLog()
{
    if (!g_pY3DLog) return;
    g_pY3DLog->Release();
    delete g_pY3DLog;
    // Lets a later OpenEngineLog create a new object.
    g_pY3DLog = nullptr;
}

std::string EngineLogText()
{
    return ReadTestFile("Logs/Y3D.log");
}

HWND MakeTestWindow(const char* name, int width, int height)
{
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = name;
    // The result is ignored: registering the same name twice fails, but the first class still
    // serves CreateWindowEx.
    RegisterClassEx(&wc);
    // Created without WS_VISIBLE and never shown here. The result may be null, so the caller has
    // to check it.
    return CreateWindowEx(0, name, name, WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                          nullptr);
}

std::vector<uint32_t> ReadTarget(Y3DDevice* device, bool keepAlpha, int* width, int* height)
{
    std::vector<uint32_t> out;
    IDirect3DSurface8* rt = device ? device->m_pRenderTarget : nullptr;
    if (!rt) return out;
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    // The optional width and height are written only after this lock succeeds.
    if (FAILED(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return out;
    if (width) *width = (int)desc.Width;
    if (height) *height = (int)desc.Height;
    // The top byte of an X8R8G8B8 pixel carries no alpha, so it is forced to 255 even when alpha
    // was asked for.
    bool opaque = !keepAlpha || desc.Format == D3DFMT_X8R8G8B8;
    out.resize((size_t)desc.Width * desc.Height);
    for (UINT y = 0; y < desc.Height; y++) {
        // Rows are Pitch bytes apart, which can be more than Width * 4, while the result is
        // packed. Four bytes per pixel are assumed, so the target must have a 32-bit format.
        const BYTE* row = (const BYTE*)locked.pBits + (size_t)y * locked.Pitch;
        for (UINT x = 0; x < desc.Width; x++) {
            uint32_t v;
            memcpy(&v, row + x * 4, 4);
            out[(size_t)y * desc.Width + x] = opaque ? v | 0xFF000000u : v;
        }
    }
    rt->UnlockRect();
    return out;
}

// The largest difference in any one channel, alpha included: 0xFF102030 against 0xFF122C30 differs
// by 2, 12 and 0 in the colours, so the result is 12.
int ColourDiff(uint32_t a, uint32_t b)
{
    int m = 0;
    for (int s = 0; s < 32; s += 8) {
        int d = std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255));
        if (d > m) m = d;
    }
    return m;
}

void WriteBytes(const std::string& path, const std::string& data)
{
    FILE* f = PlatformFopen(path.c_str(), "wb");
    // ASSERT_NE returns from the function on failure, which works only in a function returning
    // void.
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

void WriteTestFile(const std::string& path, const std::string& data)
{
    // CreateDirectory makes one level at a time, so "a/b/c.bmp" creates "a" and then "a/b". Levels
    // that exist already just fail.
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] == '\\' || path[i] == '/')
            CreateDirectory(path.substr(0, i).c_str(), nullptr);
    }
    WriteBytes(path, data);
}

std::string ReadTestFile(const std::string& path)
{
    std::string text;
    FILE* f = PlatformFopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

// High byte first, the order PNG uses for its numbers.
static void PutBe32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        s += (char)((v >> (8 * i)) & 255);
}

static void PngChunk(std::string& out, const char* type, const std::string& data)
{
    PutBe32(out, (uint32_t)data.size());
    // The checksum covers type and data together, while the length above counts the data alone.
    // IEND thus has length 0 but still a checksum over its four letters.
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

bool SavePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    // Extra pixels are tolerated and ignored; too few are refused before anything is written.
    if (width <= 0 || height <= 0 || pixels.size() < (size_t)width * height)
        return false;
    std::string raw;
    raw.reserve((size_t)height * (width * 3 + 1));
    for (int y = 0; y < height; y++) {
        // Each PNG row starts with a filter byte, 0 for unfiltered. That is the + 1 in the
        // reserve: a 2x2 image has 2 * 7 = 14 raw bytes.
        raw += (char)0;
        for (int x = 0; x < width; x++) {
            uint32_t c = pixels[(size_t)y * width + x];
            raw += (char)((c >> 16) & 255);
            raw += (char)((c >> 8) & 255);
            raw += (char)(c & 255);
        }
    }
    // Goes in as the buffer's capacity and comes out of compress as the bytes used, hence the
    // resize after it.
    uLongf size = compressBound((uLong)raw.size());
    std::string packed(size, '\0');
    if (compress((Bytef*)packed.data(), &size, (const Bytef*)raw.data(), (uLong)raw.size()) != Z_OK)
        return false;
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBe32(header, (uint32_t)width);
    PutBe32(header, (uint32_t)height);
    // Eight bits per channel, colour type RGB, then three zero bytes. The explicit length is
    // needed because a plain literal would end at the first zero.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    FILE* f = PlatformFopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed after a short write too, and an error while
    // flushing also gives false.
    return fclose(f) == 0 && ok;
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
    // BMP rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12, width 4 needs
    // 12 and stays there.
    int rowBytes = (width * 3 + 3) & ~3;
    std::string s;
    s += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header. A 2x2 image has 8-byte rows, so
    // the file is 70 bytes.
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
    // A positive height in the header means the bottom row is stored first, so the top-down input
    // is walked backwards.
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
