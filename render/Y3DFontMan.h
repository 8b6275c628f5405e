// The engine's font table: up to 32 GDI fonts by face, pixel height and style, named by
// 1-based index, with a memory DC and a tiny DIB in which text is measured. Y3DFont draws
// printable ASCII from a glyph atlas of one registered font.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/Y3DTexture.h"

class Y3DDevice;
class Y3DStream;

#define Y3DFONT_MAX 32
#define Y3DFONT_BOLD 0x01
#define Y3DFONT_ITALIC 0x02
#define Y3DFONT_STOREDFLAGS 0xFF  // bit 8 is never stored

struct Y3DFontSlot {
    HFONT hFont;
    char szFace[128];
    int nHeight;       // requested
    int nPixelHeight;  // the height of "W"
    DWORD dwFlags;
};

class Y3DFontMan {
public:
    Y3DFontMan();
    virtual ~Y3DFontMan();

    bool Init();
    int RegisterFont(const char* face, int height, DWORD flags);
    int FindFont(const char* face, int height, DWORD flags) const;
    int RegisterResized(int index, int newHeight);
    bool GetTextExtent(int index, const char* text, int count, int* width, int* height);
    int MeasureFontHeight(HFONT font);
    bool Release();

    // Null or 0 for an index out of range.
    HFONT GetFont(int index) const;
    int GetPixelHeight(int index) const;
    bool IsValidIndex(int index) const { return index >= 1 && index <= m_nFontCount; }

    Y3DFontSlot m_Fonts[Y3DFONT_MAX];
    int m_nFontCount;
    HDC m_hDC;
    HBITMAP m_hBitmap;
    void* m_pBits;
};

// One registered font rasterised once into an A4R4G4B4 atlas of the 95 printable characters.
struct Y3DGlyphRect {
    float u0, v0, u1, v1;
};

class Y3DFont {
public:
    Y3DFont();
    virtual ~Y3DFont();

    bool Init(Y3DDevice* device, int fontIndex, bool linear);
    // height 0: the font's own pixel height.
    bool RenderText(float x, float y, const char* text, Y3DPackedColor color, float height);
    bool Release();

    bool m_bUnusable;
    Y3DStream* m_pStream;
    Y3DTexture m_Texture;  // the atlas
    Y3DDevice* m_pDevice;
    int m_nFontIndex;
    int m_nDrawMode;
    int m_nAtlasWidth;
    int m_nAtlasHeight;
    bool m_bLinear;
    float m_fScale;
    Y3DGlyphRect m_Glyphs[0x7F - 0x20];
    int m_nTextHeight;

private:
    bool CreateStream();
};
