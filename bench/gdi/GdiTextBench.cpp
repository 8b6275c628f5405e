// A label's text measured and drawn into a DIB, as the text strings do, beside plain FreeType
// loading and rendering every glyph of the same text into the same kind of buffer.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

// The escaped bytes are the two Chinese characters in a double-byte code page, two bytes each, so
// this string is 24 bytes long for 22 characters. It has to stay in step with kCodePoints, or the
// two benchmarks draw different text.
const char kText[] = "Score 12345 \xB7\xD6\xCA\xFD Level 3"; // Score 12345 分数 Level 3
// The same text as code points, for the reference.
const uint32_t kCodePoints[] = {'S', 'c', 'o', 'r', 'e', ' ', '1', '2', '3', '4', '5', ' ',
                                0x5206, 0x6570, ' ', 'L', 'e', 'v', 'e', 'l', ' ', '3'};
const int kWidth = 256, kHeight = 32;

// The device context, bitmap and font are made once before the loop, so the timing covers just the
// measuring and drawing of one string.
void BM_GdiMeasureAndDraw(benchmark::State& state)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi = {};
    // The negative height makes the DIB top-down, so row 0 is the top one, as in the reference's
    // buffer. At 32 bits a pixel the rows need no padding.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    // A negative height asks for a character height of 16 pixels rather than a cell height, which
    // corresponds to the 16 pixel size the reference sets.
    HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    HGDIOBJ oldBm = SelectObject(dc, bm);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    // Both GDI calls take the length in bytes, 24 here, not in characters.
    int n = (int)strlen(kText);
    for (auto _ : state) {
        SIZE size;
        GetTextExtentPoint32(dc, kText, n, &size);
        ExtTextOut(dc, 0, 0, ETO_OPAQUE, nullptr, kText, (UINT)n, nullptr);
        benchmark::DoNotOptimize(size);
    }
    // The old objects go back in first, because a GDI object must not be deleted while it is
    // selected into a device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBm);
    DeleteObject(font);
    DeleteObject(bm);
    DeleteDC(dc);
}
BENCHMARK(BM_GdiMeasureAndDraw);

// The file and face index fontconfig picks for a family and a language, as the GDI layer
// finds its fonts.
bool FontFile(const char* family, const char* lang, std::string* file, int* index)
{
    if (!FcInit())
        return false;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddString(pat, FC_LANG, (const FcChar8*)lang);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    // The match is the closest font, not an exact one, so a missing family normally yields a
    // substitute instead of a failure.
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    FcChar8* path = nullptr;
    // The path string belongs to the matched pattern, so it is copied into *file before that
    // pattern is destroyed below.
    bool ok = m && FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch;
    if (ok) {
        *file = (const char*)path;
        if (FcPatternGetInteger(m, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
    }
    if (m)
        FcPatternDestroy(m);
    return ok;
}

void BM_PlainFreeType(benchmark::State& state)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        state.SkipWithError("FreeType");
        return;
    }
    FT_Face latin = nullptr, cjk = nullptr;
    std::string latinFile, cjkFile;
    int latinIndex = 0, cjkIndex = 0;
    // The calls stop at the first failure. FT_Done_FreeType also frees faces opened from the
    // library, so a face opened before the failure needs no separate release.
    if (!FontFile("Arial", "en", &latinFile, &latinIndex) ||
        !FontFile("SimSun", "zh-cn", &cjkFile, &cjkIndex) ||
        FT_New_Face(lib, latinFile.c_str(), latinIndex, &latin) != 0 ||
        FT_New_Face(lib, cjkFile.c_str(), cjkIndex, &cjk) != 0) {
        state.SkipWithError("fonts missing");
        FT_Done_FreeType(lib);
        return;
    }
    FT_Set_Pixel_Sizes(latin, 0, 16);
    FT_Set_Pixel_Sizes(cjk, 0, 16);
    std::vector<uint8_t> buf((size_t)kWidth * kHeight * 4);
    for (auto _ : state) {
        memset(buf.data(), 0, buf.size());
        int pen = 0;
        for (uint32_t cp : kCodePoints) {
            // Glyph index 0 means the face lacks the character, so those characters fall back to
            // the second face.
            FT_Face f = FT_Get_Char_Index(latin, cp) ? latin : cjk;
            FT_Load_Char(f, cp, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
            FT_GlyphSlot g = f->glyph;
            for (unsigned y = 0; y < g->bitmap.rows; y++) {
                // The baseline lies on row 14 and bitmap_top counts upwards from it: a glyph with
                // bitmap_top 11 starts on row 3.
                int py = 14 - g->bitmap_top + (int)y;
                for (unsigned x = 0; x < g->bitmap.width; x++) {
                    int px = pen + g->bitmap_left + (int)x;
                    if (px < 0 || px >= kWidth || py < 0 || py >= kHeight)
                        continue;
                    uint8_t a = g->bitmap.buffer[y * g->bitmap.pitch + x];
                    uint8_t* p = &buf[((size_t)py * kWidth + px) * 4];
                    p[0] = p[1] = p[2] = a;
                }
            }
            // Advances are in 1/64 pixel, and adding 32 rounds to the nearest whole pixel: 616 is
            // 9.625 pixels, and (616 + 32) >> 6 gives 10.
            pen += (int)((g->advance.x + 32) >> 6);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    FT_Done_Face(latin);
    FT_Done_Face(cjk);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_PlainFreeType);

// Prints the medians' ratio after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Without repetitions the plain run's time is kept. With them, the median is reported
        // after the single runs and replaces their times under the same name.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : true)
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Indexing creates a zero entry for a benchmark that was filtered out, and the test below
        // then prints no ratio. A ratio above 1 means the GDI layer is faster: 3000 ns against
        // 2000 ns prints 1.50.
        double ours = m_times["BM_GdiMeasureAndDraw"], ref = m_times["BM_PlainFreeType"];
        if (ours > 0 && ref > 0)
            printf("ratio plain FreeType / GDI layer: %.2f\n", ref / ours);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
