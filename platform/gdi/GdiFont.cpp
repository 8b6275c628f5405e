/*
 * Turns a font request into a usable font and its characters into coverage bitmaps. Create maps
 * the face name to an installed family through fontconfig, opens it with FreeType, and derives the
 * GDI metrics and the horizontal and vertical scale from the font's tables. GetGlyph then serves
 * code points from a per-font cache; on a miss FaceFor picks the primary or a fallback face and
 * Rasterise renders the glyph. Opened FreeType faces are shared between fonts through one cache,
 * so each font keeps its own size object and must activate it before loading glyphs.
 */
#include "platform/gdi/GdiFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/Crt.h"

namespace gdi {

// One font's view of a shared FreeType face: its own size plus the styles to simulate. The
// destructor frees only the size, because other fonts may still use the face.
struct FontInstance::Face {
    FT_Face face = nullptr; // shared, owned by the face cache
    FT_Size size = nullptr; // this font's size on it
    bool synthBold = false;
    bool synthItalic = false;
    int boldStrength = 0; // pixels added by synthetic bold
    ~Face()
    {
        if (size)
            FT_Done_Size(size);
    }
};

namespace {

constexpr int kMaxHeight = 4096;
constexpr int kDefaultCellHeight = 16;
// On reaching this count GetGlyph empties the whole cache rather than evicting single glyphs.
constexpr size_t kMaxCachedGlyphs = 8192;

// Faces the system asks for by name and the installed families that stand in for them, in
// order of preference. Names are GBK and compared folding ASCII only.
struct Substitute {
    const char* face;
    const char* families[3];
    const char* lang;
};
const Substitute kSubstitutes[] = {
    {"Arial", {"Liberation Sans", nullptr}, "en"},
    {"Courier New", {"Liberation Mono", nullptr}, "en"},
    {"Courier", {"Liberation Mono", nullptr}, "en"},
    {"Times New Roman", {"Liberation Serif", nullptr}, "en"},
    {"\xCB\xCE\xCC\xE5", {"AR PL UMing CN", "WenQuanYi Zen Hei", nullptr}, "zh-cn"}, // 宋体
    // 新宋体
    {"\xD0\xC2\xCB\xCE\xCC\xE5", {"AR PL UMing CN", "WenQuanYi Zen Hei", nullptr}, "zh-cn"},
    {"SimSun", {"AR PL UMing CN", "WenQuanYi Zen Hei", nullptr}, "zh-cn"},
    {"NSimSun", {"AR PL UMing CN", "WenQuanYi Zen Hei", nullptr}, "zh-cn"},
    {"\xBA\xDA\xCC\xE5", {"WenQuanYi Zen Hei", nullptr}, "zh-cn"}, // 黑体
    {"SimHei", {"WenQuanYi Zen Hei", nullptr}, "zh-cn"},
};
// Where glyphs a face lacks come from: a Song-style CJK face first.
const char* const kCjkFallbacks[] = {"AR PL UMing CN", "WenQuanYi Zen Hei"};

// Initialised on first use; a failure is kept as null, which makes OpenFace return null for every
// file.
FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

// Failures are cached as null too, so a bad file is not opened again. The map has no lock of its
// own and relies on callers being serialised.
FT_Face OpenFace(const std::string& file, int index)
{
    static std::map<std::pair<std::string, int>, FT_Face> cache;
    auto key = std::make_pair(file, index);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    FT_Face face = nullptr;
    if (!Library() || FT_New_Face(Library(), file.c_str(), index, &face) != 0)
        face = nullptr;
    else if (!FT_IS_SCALABLE(face) || !face->charmap || face->units_per_EM == 0) {
        FT_Done_Face(face);
        face = nullptr;
    }
    cache[key] = face;
    return face;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
};

// fontconfig's best match for a family; with exact, only a font of that family counts.
bool MatchFamily(const char* family, const char* lang, int weight, bool italic, bool exact,
                 Match* out)
{
    static bool ready = FcInit();
    if (!ready)
        return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return false;
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddString(pat, FC_LANG, (const FcChar8*)lang);
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // FcFontMatch expects the configuration rules and the defaults to have been applied to the
    // pattern first, in this order.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!m)
        return false;
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        ok = !exact;
        FcChar8* name = nullptr;
        // fontconfig returns its nearest font even when the family isn't installed, so an exact
        // request has to compare names. A font can list several family names and a match on any of
        // them counts, while the first is the one reported.
        for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &name) == FcResultMatch; i++) {
            if (i == 0)
                out->family = (const char*)name;
            if (FcStrCmpIgnoreCase(name, (const FcChar8*)family) == 0)
                ok = true;
        }
    }
    if (ok) {
        // The string belongs to m, so it is copied before the pattern is destroyed.
        out->file = (const char*)file;
        if (FcPatternGetInteger(m, FC_INDEX, 0, &out->index) != FcResultMatch)
            out->index = 0;
    }
    FcPatternDestroy(m);
    return ok;
}

// Returns null if the face can't be opened or given a size. The result still has no pixel size;
// SetSize must run before glyphs are loaded.
std::unique_ptr<FontInstance::Face> MakeFace(const Match& match, int weight, bool italic)
{
    FT_Face f = OpenFace(match.file, match.index);
    if (!f)
        return nullptr;
    auto face = std::make_unique<FontInstance::Face>();
    face->face = f;
    if (FT_New_Size(f, &face->size) != 0) {
        face->size = nullptr;
        return nullptr;
    }
    // The face's own style decides what is simulated (fontconfig marks a regular face
    // matched for bold as bold).
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
    // Version 0xFFFF marks a missing OS/2 table, in which case the style flag decides. A request
    // for 700 on a face of class 400 is emboldened; on one of class 600 it is not.
    bool isBold = os2 && os2->version != 0xFFFF ? os2->usWeightClass >= FW_SEMIBOLD
                                                 : (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    face->synthBold = weight >= FW_SEMIBOLD && !isBold;
    face->synthItalic = italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC);
    return face;
}

// FT_Set_Char_Size changes whichever size is active on the face, so this font's own must be
// activated first. At 72 dpi a point equals a pixel, so the 26.6 values are pixel sizes.
bool SetSize(FontInstance::Face* face, long xppem26, long ppem26)
{
    if (FT_Activate_Size(face->size) != 0)
        return false;
    if (FT_Set_Char_Size(face->face, xppem26, ppem26, 72, 72) != 0)
        return false;
    // One pixel per 24 of height, at least one: 16 gives 1 and 48 gives 2.
    face->boldStrength = std::max(1, (int)std::lround(ppem26 / 64.0 / 24.0));
    return true;
}

const Substitute* FindSubstitute(const std::string& face)
{
    for (const Substitute& s : kSubstitutes)
        if (_stricmp(s.face, face.c_str()) == 0)
            return &s;
    return nullptr;
}

} // namespace

FontInstance::~FontInstance() = default;

std::unique_ptr<FontInstance> FontInstance::Create(const FontRequest& request)
{
    if (request.height < -kMaxHeight || request.height > kMaxHeight ||
        request.width < -kMaxHeight || request.width > kMaxHeight)
        return nullptr;
    std::unique_ptr<FontInstance> font(new FontInstance());
    font->m_request = request;
    // Zero and negative weights mean normal. The adjusted value is stored in the request because
    // the fallback faces are matched with it later.
    int weight = request.weight <= 0 ? FW_NORMAL : std::min(request.weight, 1000);
    font->m_request.weight = weight;

    // The face by name (through the substitutes), else the default sans face.
    Match match;
    bool found = false;
    if (const Substitute* sub = FindSubstitute(request.face)) {
        for (const char* fam : sub->families) {
            if (!fam)
                break;
            if ((found = MatchFamily(fam, sub->lang, weight, request.italic, true, &match)))
                break;
        }
    } else if (!request.face.empty()) {
        std::string name = GbkToUtf8(request.face);
        found = MatchFamily(name.c_str(), "en", weight, request.italic, true, &match);
    }
    if (found)
        font->m_primary = MakeFace(match, weight, request.italic);
    // Reached both when no family matched and when the matched file could not be loaded.
    if (!font->m_primary) {
        if (!MatchFamily("sans-serif", "en", weight, request.italic, false, &match))
            return nullptr;
        font->m_primary = MakeFace(match, weight, request.italic);
        if (!font->m_primary)
            return nullptr;
    }
    font->m_family = match.family;

    FT_Face f = font->m_primary->face;
    double upem = f->units_per_EM;
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
    const TT_HoriHeader* hhea = (const TT_HoriHeader*)FT_Get_Sfnt_Table(f, FT_SFNT_HHEA);
    // FreeType's descender is negative below the baseline, so it is negated to a distance. The
    // OS/2 Windows values replace this pair when present, and the 80/20 split keeps cellUnits
    // positive, since it is a divisor below.
    double winAscent = f->ascender, winDescent = -f->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.8;
        winDescent = upem * 0.2;
    }
    double cellUnits = winAscent + winDescent;

    FontMetrics& m = font->m_metrics;
    int height = request.height == 0 ? kDefaultCellHeight : request.height;
    double ppem;
    // With 1000 units per em, ascent 900 and descent 300, height -20 gives 20 pixels per em and an
    // 18 + 6 cell. Height 24 gives the same: 24 * 1000 / 1200 = 20. In the positive case descent
    // is the remainder, so rounding can't change the requested cell height.
    if (height < 0) {
        ppem = -height;
        m.ascent = (int)std::lround(winAscent * ppem / upem);
        m.descent = (int)std::lround(winDescent * ppem / upem);
    } else {
        ppem = height * upem / cellUnits;
        m.ascent = (int)std::lround(winAscent * height / cellUnits);
        m.descent = height - m.ascent;
    }
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - (int)std::lround(ppem));

    double xppem = ppem;
    int width = std::abs(request.width);
    // Scales horizontally so that the average character gets the requested width: width 8 with an
    // average of 500 in 1000 units gives 16 pixels per em.
    if (width != 0 && os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        xppem = width * upem / os2->xAvgCharWidth;
    font->m_ppem26 = std::max(1L, std::lround(ppem * 64));
    font->m_xppem26 = std::max(1L, std::lround(xppem * 64));
    if (!SetSize(font->m_primary.get(), font->m_xppem26, font->m_ppem26))
        return nullptr;

    double xscale = xppem / upem;
    if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        m.aveCharWidth = (int)std::lround(os2->xAvgCharWidth * xscale);
    m.maxCharWidth = (int)std::lround(f->max_advance_width * xscale);
    if (hhea) {
        // Only the part of the line gap that the Windows cell doesn't already cover counts: gap
        // 200, cell 1200 and ascender to descender 1100 leave 100 units, or 2 pixels at 20 per em.
        double gap = hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max(0, (int)std::lround(gap * ppem / upem));
    }
    font->m_fixedPitch = FT_IS_FIXED_WIDTH(f);
    font->m_cjk = FT_Get_Char_Index(f, 0x4E2D) != 0; // 中
    // Must stay after SetSize and the m_ppem26 and m_xppem26 assignments, because GetGlyph
    // rasterises and may load fallbacks at those sizes.
    if (m.aveCharWidth == 0)
        m.aveCharWidth = font->GetGlyph('x').advance;
    return font;
}

// Index 0 is FreeType's missing glyph. If no face has the character, the primary face is returned
// with index 0, so its missing-glyph shape is drawn.
const FontInstance::Face* FontInstance::FaceFor(uint32_t codePoint, unsigned* glyphIndex)
{
    *glyphIndex = FT_Get_Char_Index(m_primary->face, codePoint);
    if (*glyphIndex != 0)
        return m_primary.get();
    if (!m_fallbacksLoaded) {
        // Set before the search, so fallbacks are looked for once per font even if none is found.
        m_fallbacksLoaded = true;
        for (const char* fam : kCjkFallbacks) {
            Match match;
            if (!MatchFamily(fam, "zh-cn", m_request.weight, m_request.italic, true, &match))
                continue;
            std::unique_ptr<Face> face = MakeFace(match, m_request.weight, m_request.italic);
            // A fallback that resolves to the primary's own face is dropped, as it would lack the
            // same characters.
            if (face && face->face != m_primary->face && SetSize(face.get(), m_xppem26, m_ppem26))
                m_fallbacks.push_back(std::move(face));
        }
    }
    for (const auto& face : m_fallbacks) {
        *glyphIndex = FT_Get_Char_Index(face->face, codePoint);
        if (*glyphIndex != 0)
            return face.get();
    }
    *glyphIndex = 0;
    return m_primary.get();
}

// An early return leaves the glyph usable but empty. Failure before the advance is set gives width
// 0; after it, the pen still moves, which is how a space works.
void FontInstance::Rasterise(const Face& face, unsigned glyphIndex, Glyph* out) const
{
    bool mono = m_request.quality == NONANTIALIASED_QUALITY;
    FT_Face f = face.face;
    if (FT_Activate_Size(face.size) != 0)
        return;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(f, glyphIndex, flags) != 0)
        return;
    FT_GlyphSlot slot = f->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (face.synthBold) {
            // Only the horizontal strength is set, so bold glyphs grow wider but not taller, and
            // the advance grows by the same amount.
            FT_Outline_EmboldenXY(&slot->outline, face.boldStrength * 64, 0);
            advance += face.boldStrength * 64;
        }
        if (face.synthItalic)
            FT_GlyphSlot_Oblique(slot);
    }
    // Rounds 26.6 to whole pixels: 672 (10.5) becomes 11.
    out->advance = (int)((advance + 32) >> 6);
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer)
        return;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = (int)bm.width;
    out->rows = (int)bm.rows;
    out->coverage.assign((size_t)out->width * out->rows, 0);
    // A negative pitch means the rows are stored bottom up, so the top row is the last in memory
    // and adding the pitch steps down the image.
    const unsigned char* top =
        bm.pitch >= 0 ? bm.buffer : bm.buffer + (size_t)(bm.rows - 1) * (size_t)(-bm.pitch);
    for (int y = 0; y < out->rows; y++) {
        const unsigned char* src = top + (ptrdiff_t)y * bm.pitch;
        uint8_t* dst = &out->coverage[(size_t)y * out->width];
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // The leftmost pixel is the high bit: x = 10 reads bit 5 of byte 1.
            for (int x = 0; x < out->width; x++)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else if (bm.num_grays == 256) {
            std::copy(src, src + out->width, dst);
        } else {
            // Stretches fewer grey levels to 0..255: with 17 levels, 8 becomes 8 * 255 / 16 = 127.
            int maxGray = std::max(1, (int)bm.num_grays - 1);
            for (int x = 0; x < out->width; x++)
                dst[x] = (uint8_t)std::min(255, src[x] * 255 / maxGray);
        }
    }
}

// The reference stays valid until a later miss finds the cache full and clears it, so callers
// should not hold it across another call.
const Glyph& FontInstance::GetGlyph(uint32_t codePoint)
{
    auto it = m_glyphs.find(codePoint);
    if (it != m_glyphs.end())
        return it->second;
    if (m_glyphs.size() >= kMaxCachedGlyphs)
        m_glyphs.clear();
    unsigned index = 0;
    const Face* face = FaceFor(codePoint, &index);
    Glyph g;
    Rasterise(*face, index, &g);
    return m_glyphs.emplace(codePoint, std::move(g)).first->second;
}

} // namespace gdi
