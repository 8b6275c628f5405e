// Up to 64 lines of one font packed into a single text texture and drawn as one block.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"

class Y3DDevice;
class Y3DStream;
class Y3DTexture;

#define Y3DSTRINGSET_MAX 64

struct Y3DStringSetEntry {
    char* pText;  // heap copy; null for a blank line
    int nLength;
    int nXOffset;
    int nWidth;
    int nHeight;
    Y3DPackedColor Color;
    int nStartRow;
    int nStartX;
    int nEndRow;
    int nEndX;
};

class Y3DStringSet {
public:
    Y3DStringSet();
    virtual ~Y3DStringSet();

    bool Init(Y3DDevice* device, int fontIndex, bool linear, bool linePerString);
    bool AddString(const char* text, Y3DPackedColor color, int xOffset);
    bool Build();
    // height 0: the line height.
    bool DrawToBack(float x, float y, float height);
    bool Clear(bool freeStrings);
    bool Release();

    // The rows an entry touches, one piece each.
    int GetPieceCount(const Y3DStringSetEntry& entry) const;

    bool m_bNoRender;
    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;
    Y3DTexture* m_pTexture;
    bool m_bBuilt;
    bool m_bLinear;
    bool m_bLinePerString;
    int m_nLineSpacing;
    int m_nFontIndex;
    int m_nTexWidth;
    int m_nTexHeight;
    int m_nTallest;
    int m_nRowCount;
    int m_nLineHeight;
    Y3DStringSetEntry m_Entries[Y3DSTRINGSET_MAX];
    int m_nEntryCount;

private:
    bool CreateStream(int pieces);
    bool m_bCounted;
    int m_nPieces;
};
