// Text in 8-bit GBK strings rendered once by GDI into an A4R4G4B4 texture (white with the
// grey levels as alpha) and drawn as screen quads in any colour and height. A line too long
// for the texture's width is cut into rows of the texture and laid side by side again.
#pragma once
#include <cstdint>

#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"

class Y3DDevice;
class Y3DStream;
class Y3DTexture;

// The GBK bytes of the character whose half width each double-byte byte counts: "中".
#define Y3DSTRING_REFERENCE_CHAR "\xD6\xD0"

// The texture that holds area texels in rows of rowHeight cut at the texture's width:
// square or twice as wide, the smallest power of two from 16 up, then the height doubled
// until every row fits. False when nothing fits (maxHeight 0: no height limit).
bool Y3DCalcTextTextureSize(int64_t area, int widthToHold, int rowHeight, int maxHeight,
                            int* texWidth, int* texHeight, int* rows);

// The blue byte of a DIB pixel as a white A4R4G4B4 texel.
inline WORD Y3DGreyToTexel(DWORD pixel)
{
    DWORD g = pixel & 0xFF;
    return g < 16 ? (WORD)0 : (WORD)(((g / 16) << 12) | 0x0FFF);
}

class Y3DString {
public:
    Y3DString();
    virtual ~Y3DString();

    bool Init(Y3DDevice* device, const char* text, int fontIndex, bool linear, bool charWidths);
    // height 0: the natural line height.
    bool DrawToBack(float x, float y, Y3DPackedColor color, float height);
    bool GetExtent(int first, int last, int* width, int* height) const;
    bool Release();

    bool CalcTextureSize();

    bool m_bNoRender;
    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;
    Y3DTexture* m_pTexture;
    bool m_bLinear;
    bool m_bReady;
    int m_nTexWidth;
    int m_nTexHeight;
    int m_nRowHeight;
    int m_nRowCount;
    int m_nLastRowWidth;
    int m_nLineHeight;
    int m_nTextWidth;
    int m_nTextHeight;
    int* m_pCharWidths;
    int m_nLength;

private:
    bool CreateStream();
    bool m_bCounted;
};
