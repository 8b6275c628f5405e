// Any bytes as GBK text: measured and drawn with every alignment and clip into a small DIB.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>

#include "platform/gdi/Gdi.h"

namespace {

HDC g_dc;
HFONT g_fonts[3];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // fontconfig keeps a little memory it never frees once it has read its configuration.
    __lsan_disable();
    g_dc = CreateCompatibleDC(nullptr);
    g_fonts[0] = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    g_fonts[1] = CreateFont(20, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0,
                            NONANTIALIASED_QUALITY, VARIABLE_PITCH, "\xCB\xCE\xCC\xE5"); // 宋体
    g_fonts[2] = CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, "Courier New");
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 48, 32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SelectObject(g_dc, CreateDIBSection(g_dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0));
    for (HFONT f : g_fonts) {
        SelectObject(g_dc, f);
        TextOut(g_dc, 0, 0, "A\xD6\xD0", 3); // A中: loads the CJK fallback too
    }
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    SelectObject(g_dc, g_fonts[data[0] % 3]);
    SetTextAlign(g_dc, data[1] & 31);
    SetBkMode(g_dc, data[1] & 32 ? OPAQUE : TRANSPARENT);
    const char* text = (const char*)data + 4;
    int count = (int)size - 4;
    SIZE ext;
    GetTextExtentPoint32(g_dc, text, count, &ext);
    int x = (int8_t)data[2], y = (int8_t)data[3];
    RECT r = {x, y, x + 40, y + 20};
    ExtTextOut(g_dc, x, y, (UINT)(data[1] >> 6) << 1, &r, text, (UINT)count, nullptr);
    return 0;
}
