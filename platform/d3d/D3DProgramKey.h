// Layout of ProgramKey: which bits of the fixed-function state choose the generated GLSL.
#pragma once
#include "platform/d3d/D3DImpl.h"

namespace pk {
// word 1
constexpr uint32_t Lighting = 1u << 0, SpecularEnable = 1u << 1, LocalViewer = 1u << 2,
                   NormalizeNormals = 1u << 3, FogEnable = 1u << 5, RangeFog = 1u << 10,
                   AlphaTest = 1u << 11, Flat = 1u << 16, PointSprite = 1u << 17,
                   PointScale = 1u << 18, Points = 1u << 19, ZFog = 1u << 20,
                   Dither = 1u << 21, Dither555 = 1u << 22;
// Shifts of the fields wider than one bit. The fog modes take bits 6 to 9 and the alpha function
// bits 12 to 15, so a new flag in word 1 must stay clear of those as well as of the flags above.
constexpr int FogTableShift = 6, FogVertexShift = 8, AlphaFuncShift = 12;
// Stage s owns words 4 + 2s and 5 + 2s; stage 7 therefore ends at word 19.
constexpr int StageWord = 4; // two words per stage from here
} // namespace pk

// Decodes a ProgramKey on demand. It holds a reference and copies nothing, so the key must outlive
// the view.
struct KeyView {
    explicit KeyView(const ProgramKey& k) : key(k) {}
    const ProgramKey& key;

    DWORD Fvf() const { return key.w[0]; }
    bool Rhw() const { return (Fvf() & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW; }
    bool HasNormal() const { return (Fvf() & D3DFVF_NORMAL) != 0; }
    bool HasPSize() const { return (Fvf() & D3DFVF_PSIZE) != 0; }
    bool HasDiffuse() const { return (Fvf() & D3DFVF_DIFFUSE) != 0; }
    bool HasSpecular() const { return (Fvf() & D3DFVF_SPECULAR) != 0; }
    DWORD TexCount() const
    {
        // The FVF field is four bits wide and can hold up to 15, while Direct3D 8 has eight
        // coordinate sets; the clamp keeps loops over the sets in range.
        DWORD n = (Fvf() & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        return n > 8 ? 8 : n;
    }
    DWORD TexSize(DWORD set) const
    {
        // Two bits per set from bit 16. The codes are not the sizes: one component is coded 3,
        // three is 1, four is 2, and 0 means two, which is the default case.
        switch ((Fvf() >> (set * 2 + 16)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: return 1;
        case D3DFVF_TEXTUREFORMAT3: return 3;
        case D3DFVF_TEXTUREFORMAT4: return 4;
        default: return 2;
        }
    }
    uint32_t F() const { return key.w[1]; }
    bool Lighting() const { return F() & pk::Lighting; }
    bool SpecularEnable() const { return F() & pk::SpecularEnable; }
    bool LocalViewer() const { return F() & pk::LocalViewer; }
    bool NormalizeNormals() const { return F() & pk::NormalizeNormals; }
    bool FogEnable() const { return F() & pk::FogEnable; }
    DWORD FogTable() const { return (F() >> pk::FogTableShift) & 3; }
    DWORD FogVertex() const { return (F() >> pk::FogVertexShift) & 3; }
    bool RangeFog() const { return F() & pk::RangeFog; }
    // Table fog by device depth: the projection is affine (fourth column 0, 0, 0, 1).
    bool ZFog() const { return F() & pk::ZFog; }
    bool AlphaTest() const { return F() & pk::AlphaTest; }
    // Four bits, because D3DCMP_ALWAYS is 8.
    DWORD AlphaFunc() const { return (F() >> pk::AlphaFuncShift) & 15; }
    bool Flat() const { return F() & pk::Flat; }
    bool PointSprite() const { return F() & pk::PointSprite; }
    bool PointScale() const { return F() & pk::PointScale; }
    bool Points() const { return F() & pk::Points; }
    // An ordered dither of the output for a 16-bit target (green of 6 bits, or 5 with Dither555).
    bool Dither() const { return F() & pk::Dither; }
    bool Dither555() const { return F() & pk::Dither555; }
    // The fragment stage reads the specular colour (the vertex stage's fog takes its alpha itself).
    bool NeedsSpecular() const
    {
        if (PixelShader() || SpecularEnable())
            return true;
        auto spec = [](DWORD a) { return (a & D3DTA_SELECTMASK) == D3DTA_SPECULAR; };
        // Stops at the first inactive stage. Arguments count even when the stage's operation
        // ignores them, so the answer can be true without need but does not miss a use.
        for (int s = 0; s < 8 && Active(s); s++)
            if (spec(ColorArg1(s)) || spec(ColorArg2(s)) || spec(ColorArg0(s)) ||
                spec(AlphaArg1(s)) || spec(AlphaArg2(s)) || spec(AlphaArg0(s)))
                return true;
        return false;
    }
    // Coordinates of a stage fit two components (no projection, no pixel shader).
    bool TwoCoords(int s) const { return !PixelShader() && !Projected(s); }
    DWORD DiffuseSource() const { return key.w[2] & 3; }
    DWORD SpecularSource() const { return (key.w[2] >> 2) & 3; }
    DWORD AmbientSource() const { return (key.w[2] >> 4) & 3; }
    DWORD EmissiveSource() const { return (key.w[2] >> 6) & 3; }
    // Two bits per light from bit 8: light 3 is read from bits 14 and 15.
    DWORD LightType(int i) const { return (key.w[2] >> (8 + 2 * i)) & 3; }
    DWORD PixelShader() const { return key.w[3]; }

    uint32_t A(int s) const { return key.w[pk::StageWord + 2 * s]; }
    uint32_t B(int s) const { return key.w[pk::StageWord + 2 * s + 1]; }
    DWORD ColorOp(int s) const { return A(s) & 31; }
    DWORD AlphaOp(int s) const { return (A(s) >> 5) & 31; }
    // An argument needs six bits: four for the D3DTA source, one for D3DTA_COMPLEMENT and one for
    // D3DTA_ALPHAREPLICATE.
    DWORD ColorArg1(int s) const { return (A(s) >> 10) & 63; }
    DWORD ColorArg2(int s) const { return (A(s) >> 16) & 63; }
    DWORD AlphaArg1(int s) const { return (A(s) >> 22) & 63; }
    bool ResultTemp(int s) const { return (A(s) >> 28) & 1; }
    DWORD AlphaArg2(int s) const { return B(s) & 63; }
    DWORD ColorArg0(int s) const { return (B(s) >> 6) & 63; }
    DWORD AlphaArg0(int s) const { return (B(s) >> 12) & 63; }
    DWORD TexSet(int s) const { return (B(s) >> 18) & 7; }
    DWORD TexGen(int s) const { return (B(s) >> 21) & 3; }
    DWORD TexCountFlags(int s) const { return (B(s) >> 23) & 7; }
    bool Projected(int s) const { return (B(s) >> 26) & 1; }
    // Tests the whole word, not the colour operation. D3DTOP_DISABLE is 1, so an unused stage must
    // have this word left at zero.
    bool Active(int s) const { return A(s) != 0; }

    static bool UsesTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }
    bool StageSamples(int s) const
    {
        if (!Active(s))
            return false;
        // These operations read the stage's texture whatever their arguments name.
        DWORD cop = ColorOp(s), aop = AlphaOp(s);
        if (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE ||
            cop == D3DTOP_BLENDTEXTUREALPHA || cop == D3DTOP_BLENDTEXTUREALPHAPM ||
            aop == D3DTOP_BLENDTEXTUREALPHA || aop == D3DTOP_BLENDTEXTUREALPHAPM)
            return true;
        // A bump stage disturbs the coordinates of the stage after it, so that next stage counts
        // as sampling even if its own arguments name no texture.
        if (s > 0 && Active(s - 1) &&
            (ColorOp(s - 1) == D3DTOP_BUMPENVMAP || ColorOp(s - 1) == D3DTOP_BUMPENVMAPLUMINANCE))
            return true;
        // Argument 0 counts only for the two operations that take three arguments; a leftover
        // texture argument elsewhere must not force a sample.
        bool three = cop == D3DTOP_MULTIPLYADD || cop == D3DTOP_LERP;
        bool threeA = aop == D3DTOP_MULTIPLYADD || aop == D3DTOP_LERP;
        bool alphaOn = aop != D3DTOP_DISABLE;
        return UsesTexture(ColorArg1(s)) || UsesTexture(ColorArg2(s)) ||
               (three && UsesTexture(ColorArg0(s))) ||
               (alphaOn && (UsesTexture(AlphaArg1(s)) || UsesTexture(AlphaArg2(s)) ||
                            (threeA && UsesTexture(AlphaArg0(s)))));
    }
    bool StageUsesCoords(int s) const
    {
        // The stage operations say nothing about what a pixel shader reads, so every stage keeps
        // its coordinates.
        if (PixelShader())
            return true;
        return StageSamples(s) && !PointSprite();
    }
};
