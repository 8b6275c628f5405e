// A created font: its faces (found through fontconfig), its GDI metrics and its glyphs
// (rasterised by FreeType, cached). Measuring and drawing read the same cached glyphs, so
// extents and drawn advances agree.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace gdi {

struct FontRequest {
    int height = 0;
    int width = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = DEFAULT_CHARSET;
    int quality = DEFAULT_QUALITY;
    int pitchAndFamily = DEFAULT_PITCH;
    std::string face; // GBK, at most LF_FACESIZE - 1 bytes
};

struct Glyph {
    int advance = 0; // pixels
    int left = 0;    // from the pen to the bitmap's left column
    int top = 0;     // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // width x rows, 0..255
};

struct FontMetrics {
    int height = 0; // cell height
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int overhang = 0;
};

class FontInstance {
public:
    // Null when no usable face could be loaded at all.
    static std::unique_ptr<FontInstance> Create(const FontRequest& request);
    ~FontInstance();

    const FontRequest& Request() const { return m_request; }
    const FontMetrics& Metrics() const { return m_metrics; }
    // The family name of the primary face (UTF-8), as fontconfig names it.
    const std::string& Family() const { return m_family; }
    bool IsFixedPitch() const { return m_fixedPitch; }
    bool IsCjk() const { return m_cjk; }

    // The glyph of a code point: the primary face's, else a CJK fallback face's, else the
    // primary face's missing-glyph box.
    const Glyph& GetGlyph(uint32_t codePoint);

    struct Face;

private:
    FontInstance() = default;
    const Face* FaceFor(uint32_t codePoint, unsigned* glyphIndex);
    void Rasterise(const Face& face, unsigned glyphIndex, Glyph* out) const;

    FontRequest m_request;
    FontMetrics m_metrics;
    std::string m_family;
    bool m_fixedPitch = false;
    bool m_cjk = false;
    long m_ppem26 = 0;   // character height, 26.6
    long m_xppem26 = 0;  // horizontal scale, 26.6
    std::unique_ptr<Face> m_primary;
    std::vector<std::unique_ptr<Face>> m_fallbacks;
    bool m_fallbacksLoaded = false;
    std::unordered_map<uint32_t, Glyph> m_glyphs;
};

// Decodes GBK bytes into code points; every invalid or incomplete sequence becomes one '?'.
// A lead byte (0x81..0xFE) followed by a trail byte (0x40..0x7E, 0x80..0xFE) is one character
// even when it maps to nothing; a lead byte without a trail byte stands alone; 0x80 alone is
// the euro sign, as in code page 936. lengths, when
// given, receives the byte count of each character.
void DecodeGbk(const char* text, size_t count, std::vector<uint32_t>* out,
               std::vector<uint8_t>* lengths = nullptr);
// GBK to UTF-8 by the same rules.
std::string GbkToUtf8(const std::string& gbk);

} // namespace gdi
