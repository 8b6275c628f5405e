/*
 * Packs several strings end to end into one texture, as if they were one long line wrapped over
 * its rows, and draws them with one call. Init makes the empty texture and stream objects,
 * AddString copies and measures strings, and Build places them, renders them and closes the set to
 * further strings. DrawToBack then refills the vertices from the entries. Build and DrawToBack
 * both walk the entries through GetPieceCount and GetPiece, so the texels copied and the quads
 * drawn agree. Clear reopens the set, with or without its strings, and Release must come before
 * destruction.
 */
#include "render/Y3DStringSet.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/gdi/Gdi.h"
#include "render/Y3DDevice.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DString.h"
#include "render/Y3DTexture.h"

#include "render/Y3DRenderUtil.h"

namespace {

// Piece k of an entry: its row, its texel columns in that row, and the columns of the
// entry's rendered line it takes.
struct Piece {
    // x1 is exclusive, so a piece is x1 - x0 texels wide.
    int row, x0, x1, source;
};

// Needs the positions set by Build. With texWidth 64, an entry 100 wide starting at column 50 of
// row 0 ends at column 22 of row 2. Its pieces are columns 50 to 64 from source 0, 0 to 64 from
// source 14, and 0 to 22 from source 78.
Piece GetPiece(const Y3DStringSetEntry& e, int k, int texWidth)
{
    Piece p;
    p.row = e.nStartRow + k;
    p.x0 = k == 0 ? e.nStartX : 0;
    p.x1 = p.row == e.nEndRow ? e.nEndX : texWidth;
    p.source = k == 0 ? 0 : (texWidth - e.nStartX) + (k - 1) * texWidth;
    return p;
}

} // namespace

// m_nLineSpacing gets its 0 here; Init and Release leave it alone, so a value set from outside
// outlasts them.
Y3DStringSet::Y3DStringSet()
    : m_bNoRender(false), m_pDevice(nullptr), m_pStream(nullptr), m_pTexture(nullptr),
      m_bBuilt(false), m_bLinear(false), m_bLinePerString(false), m_nLineSpacing(0),
      m_nFontIndex(0), m_nTexWidth(0), m_nTexHeight(0), m_nTallest(0), m_nRowCount(0),
      m_nLineHeight(16), m_nEntryCount(0), m_bCounted(false), m_nPieces(0)
{
    memset(m_Entries, 0, sizeof m_Entries);
}

Y3DStringSet::~Y3DStringSet() = default;

bool Y3DStringSet::Init(Y3DDevice* device, int fontIndex, bool linear, bool linePerString)
{
    // Reusing a set frees its old strings first, so the zeroing of m_Entries below drops no live
    // pointer.
    if (m_pTexture || m_pStream || m_nEntryCount || m_bCounted)
        Release();
    m_bNoRender = false;
    if (fontIndex == 0) {
        LOG("Y3DStringSet::Init, invalid font handle.");
        return false;
    }
    m_bLinear = linear;
    m_bLinePerString = linePerString;
    m_pDevice = device;
    m_bBuilt = false;
    m_nFontIndex = fontIndex;
    Y3DFontMan* fonts = FontManOf(device);
    m_nLineHeight = fonts ? fonts->GetPixelHeight(fontIndex) : 0;
    memset(m_Entries, 0, sizeof m_Entries);
    m_nEntryCount = 0;
    // In this mode AddString, Build and DrawToBack succeed without doing anything.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender()) {
        m_bNoRender = true;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    // The objects are only allocated here; their size is unknown until Build has seen the strings.
    m_pTexture = new (std::nothrow) Y3DTexture;
    if (!m_pTexture) {
        LOG("Y3DStringSet::Init Failed to create texture object.");
        Release();
        return false;
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DStringSet::Init Failed to create stream object.");
        Release();
        return false;
    }
    if (device->GetEngine()) {
        device->GetEngine()->AddObjectTotal(Y3DTOTAL_STRING);
        m_bCounted = true;
    }
    return true;
}

// Keeps its own copy, so the caller may free text afterwards. Empty or null text becomes a blank
// line with no copy, which takes a slot and later moves the drawing down.
bool Y3DStringSet::AddString(const char* text, Y3DPackedColor color, int xOffset)
{
    if (m_bNoRender)
        return true;
    if (m_bBuilt || m_nEntryCount >= Y3DSTRINGSET_MAX) {
        LOG("Y3DStringSet::AddString, Too many string in Y3DStringSet or Build has been called");
        return false;
    }
    Y3DStringSetEntry& e = m_Entries[m_nEntryCount];
    memset(&e, 0, sizeof e);
    Y3DFontMan* fonts = FontManOf(m_pDevice);
    if (text && text[0]) {
        size_t length = strlen(text);
        // Keeps the length within an int and leaves room for the terminator.
        if (length > 0x7FFFFFF)
            length = 0x7FFFFFF;
        e.pText = new (std::nothrow) char[length + 1];
        if (!e.pText)
            return false;
        memcpy(e.pText, text, length);
        e.pText[length] = 0;
        e.nLength = (int)length;
        if (fonts)
            fonts->GetTextExtent(m_nFontIndex, e.pText, e.nLength, &e.nWidth, &e.nHeight);
    } else {
        e.nHeight = fonts ? fonts->GetPixelHeight(m_nFontIndex) : 0;
    }
    e.Color = color;
    e.nXOffset = xOffset;
    // The slot counts only once it is filled, so a failed allocation leaves the set as it was.
    m_nEntryCount++;
    return true;
}

// Entries without text or width give no quad. Otherwise both end rows count: rows 0 to 2 make 3
// pieces. The rows are meaningful once Build has placed the entry.
int Y3DStringSet::GetPieceCount(const Y3DStringSetEntry& entry) const
{
    if (!entry.pText || entry.nWidth <= 0)
        return 0;
    return entry.nEndRow - entry.nStartRow + 1;
}

// A failure keeps the entries, and m_bBuilt stays false.
bool Y3DStringSet::Build()
{
    if (m_bNoRender)
        return true;
    if (!m_pTexture || !m_pStream)
        return false;
    if (m_nEntryCount == 0 || m_bBuilt)
        return true;
    Y3DFontMan* fonts = FontManOf(m_pDevice);
    HFONT font = fonts ? fonts->GetFont(m_nFontIndex) : nullptr;
    if (!font || !fonts->m_hDC)
        return false;

    // Blank lines are left out of these sums; lines counts the entries that need a line in the
    // bitmap.
    int total = 0, tallest = 0, widest = 0, lines = 0;
    for (int i = 0; i < m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = m_Entries[i];
        if (!e.pText)
            continue;
        total += e.nWidth;
        if (e.nHeight > tallest)
            tallest = e.nHeight;
        if (e.nWidth > widest)
            widest = e.nWidth;
        lines++;
    }
    // With blank lines alone there is nothing to render. The set stays unbuilt, so strings can
    // still be added.
    if (lines == 0)
        return true;
    int maxHeight = (int)m_pDevice->m_Caps.MaxTextureHeight;
    // The strings are sized as one line of their summed width, with rows as high as the tallest,
    // so the packing below cannot run past the last row.
    if (!Y3DCalcTextTextureSize((int64_t)total * tallest, total, tallest, maxHeight, &m_nTexWidth,
                                &m_nTexHeight, &m_nRowCount) ||
        widest <= 0 || tallest <= 0) {
        LOG("Y3DStringSet::Build, invalid size.");
        return false;
    }
    m_nTallest = tallest;
    if (!m_pTexture->Create(m_pDevice, m_nTexWidth, m_nTexHeight, D3DFMT_A4R4G4B4, 1)) {
        LOG("Y3DStringSet::Build failed to create new texture.");
        return false;
    }

    // Packing: each entry continues where the previous one ended.
    int pos = 0, pieces = 0;
    // In a texture 128 wide, widths 100, 120 and 80 go to positions 0, 100 and 220. The second
    // runs from row 0 column 100 to row 1 column 92, the third from there to row 2 column 44,
    // giving 1 + 2 + 2 = 5 pieces.
    for (int i = 0; i < m_nEntryCount; i++) {
        Y3DStringSetEntry& e = m_Entries[i];
        if (!e.pText || e.nWidth <= 0)
            continue;
        e.nStartRow = pos / m_nTexWidth;
        e.nStartX = pos % m_nTexWidth;
        int end = pos + e.nWidth;
        // The - 1 keeps an entry that ends exactly on the edge in its row: 0 to 128 ends in row 0
        // at column 128, not in row 1 at column 0.
        e.nEndRow = (end - 1) / m_nTexWidth;
        e.nEndX = end - e.nEndRow * m_nTexWidth;
        pos = end;
        pieces += GetPieceCount(e);
    }

    HDC dc = fonts->m_hDC;
    void* bits = nullptr;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = widest;
    // The bitmap has a line of its own for each string, whole and uncut. The negative height puts
    // the first one at the top.
    bmi.bmiHeader.biHeight = -(lines * tallest);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        LOG("Y3DStringSet::Build failed to create bitmap.");
        m_pTexture->Release();
        return false;
    }
    memset(bits, 0, (size_t)widest * lines * tallest * 4);
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    int n = 0;
    for (int i = 0; i < m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = m_Entries[i];
        if (!e.pText)
            continue;
        // n counts entries with text, not slots. The copy below must skip the same entries, or it
        // would read another string's line.
        ExtTextOut(dc, 0, n * tallest, ETO_OPAQUE, nullptr, e.pText, (UINT)e.nLength, nullptr);
        n++;
    }
    // The bits are read directly below, so pending GDI drawing has to be finished first.
    GdiFlush();

    bool ok = true;
    void* texels = nullptr;
    int pitch = 0;
    if (!m_pTexture->LockRect(nullptr, &texels, &pitch, 0)) {
        ok = false;
    } else {
        const DWORD* src = (const DWORD*)bits;
        n = 0;
        for (int i = 0; i < m_nEntryCount; i++) {
            const Y3DStringSetEntry& e = m_Entries[i];
            if (!e.pText)
                continue;
            int count = GetPieceCount(e);
            for (int k = 0; k < count; k++) {
                Piece p = GetPiece(e, k, m_nTexWidth);
                for (int line = 0; line < tallest; line++) {
                    WORD* dst = (WORD*)((BYTE*)texels + (size_t)(p.row * tallest + line) * pitch);
                    // s already points at the piece's first source column, so the loop takes off
                    // x0 to start reading at 0.
                    const DWORD* s = src + (size_t)(n * tallest + line) * widest + p.source;
                    for (int c = p.x0; c < p.x1; c++)
                        dst[c] = Y3DGreyToTexel(s[c - p.x0]);
                }
            }
            n++;
        }
        m_pTexture->UnlockRect();
    }
    // The bitmap must be out of the device context before it can be deleted, and the context is
    // shared through the font manager.
    if (oldBitmap)
        SelectObject(dc, oldBitmap);
    if (oldFont)
        SelectObject(dc, oldFont);
    DeleteObject(dib);
    if (ok && !CreateStream(pieces)) {
        LOG("Y3DStringSet::Build, failed to create stream.");
        ok = false;
    }
    if (!ok) {
        // Empties both objects but keeps them allocated, since a later Build uses them again.
        m_pTexture->Release();
        m_pStream->Release();
        return false;
    }
    // Both the vertex buffer and the draw call are sized by this count.
    m_nPieces = pieces;
    m_bBuilt = true;
    return true;
}

// Fills the stream object made by Init. The indices are final, while the vertices start zeroed and
// are rewritten by DrawToBack.
bool Y3DStringSet::CreateStream(int pieces)
{
    // 16-bit indices reach 65536 vertices, at 4 a piece.
    if (pieces <= 0 || pieces > 65536 / 4) {
        LOG("Y3DStringSet::CreateStream() not enough memory for stream!");
        return false;
    }
    if (!m_pStream->Init(m_pDevice, 2, 4 * pieces, 6 * pieces, 0, true, false)) {
        LOG("Y3DStringSet::CreateStream(), Failed to initialize stream!");
        return false;
    }
    BYTE* data = nullptr;
    if (!m_pStream->LockIndexBuffer(0, 0, &data, 0) || !data) {
        LOG("Y3DStringSet::CreateStream(), Failed to lock index buffer!");
        return false;
    }
    Y3DFillQuadIndices((WORD*)data, pieces);
    if (!m_pStream->UnlockIndexBuffer()) {
        LOG("Y3DStringSet::CreateStream(), Failed to unlock index buffer!");
        return false;
    }
    data = nullptr;
    if (!m_pStream->LockVertexBuffer(0, 0, &data, 0) || !data) {
        LOG("Y3DStringSet::CreateStream(), Failed to lock vertex buffer!");
        return false;
    }
    memset(data, 0, (size_t)4 * pieces * sizeof(Y3DScreenVertex));
    if (!m_pStream->UnlockVertexBuffer()) {
        LOG("Y3DStringSet::CreateStream(), Failed to unlock vertex buffer!");
        return false;
    }
    return true;
}

// An unbuilt set draws nothing and still returns true.
bool Y3DStringSet::DrawToBack(float x, float y, float height)
{
    if (m_bNoRender || !m_bBuilt || m_nEntryCount == 0)
        return true;
    float h = height != 0.0f ? height : (float)m_nLineHeight;
    BYTE* data = nullptr;
    if (!m_pStream->LockVertexBuffer(0, 0, &data, 0) || !data)
        return false;
    Y3DScreenVertex* v = (Y3DScreenVertex*)data;
    int written = 0;
    float line = y;
    for (int i = 0; i < m_nEntryCount; i++) {
        const Y3DStringSetEntry& e = m_Entries[i];
        // A blank entry moves down a line even when m_bLinePerString is off.
        if (!e.pText) {
            line += h + (float)m_nLineSpacing;
            continue;
        }
        // The offset is in screen pixels and does not scale with height.
        float left = x + (float)e.nXOffset;
        int count = GetPieceCount(e);
        // The second test keeps the writes inside the vertex buffer.
        for (int k = 0; k < count && written < m_nPieces; k++) {
            Piece p = GetPiece(e, k, m_nTexWidth);
            // Dividing by the tallest height gives the strings one common scale; a piece 64 wide
            // with tallest 16 drawn 32 high covers 128 pixels.
            float right = left + h * (float)(p.x1 - p.x0) / (float)m_nTallest;
            float u0 = (float)p.x0 / (float)m_nTexWidth;
            float u1 = (float)p.x1 / (float)m_nTexWidth;
            float v0 = (float)(p.row * m_nTallest) / (float)m_nTexHeight;
            float v1 = (float)((p.row + 1) * m_nTallest) / (float)m_nTexHeight;
            const float xs[4] = {left, right, left, right};
            const float ys[4] = {line, line, line + h, line + h};
            const float us[4] = {u0, u1, u0, u1};
            const float vs[4] = {v0, v0, v1, v1};
            for (int c = 0; c < 4; c++) {
                Y3DScreenVertex& q = v[4 * written + c];
                q.x = xs[c] - 0.5f;
                q.y = ys[c] - 0.5f;
                q.z = 0.0f;
                q.rhw = 1.0f;
                q.diffuse = e.Color;
                q.specular = 0xFF000000;
                q.u = us[c];
                q.v = vs[c];
            }
            left = right;
            written++;
        }
        // With y 10, h 16 and spacing 2 the lines start at 10, 28 and 46. Without m_bLinePerString
        // the strings share a line and their offsets set them apart.
        if (m_bLinePerString)
            line += h + (float)m_nLineSpacing;
    }
    m_pStream->UnlockVertexBuffer();

    Y3DDevice* dev = m_pDevice;
    dev->SetStageFilter(0, m_bLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    dev->EnableZTest(false);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    dev->SetStageAddressing(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    m_pTexture->Bind(0);
    m_pStream->Bind();
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)(4 * m_nPieces), 0,
                                        (UINT)(2 * m_nPieces));
    m_pTexture->Unbind(0);
    // These are fixed settings, not the state found on entry; the blend factors are not put back.
    dev->EnableZTest(true);
    dev->SetStageFilter(0, D3DTEXF_LINEAR);
    dev->SetStageAddressing(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    return ok;
}

// With freeStrings false the copies and their measured sizes stay, so Build can pack and render
// them again. The texture and stream objects survive either way.
bool Y3DStringSet::Clear(bool freeStrings)
{
    if (freeStrings) {
        for (int i = 0; i < m_nEntryCount; i++)
            delete[] m_Entries[i].pText;
        memset(m_Entries, 0, sizeof m_Entries);
        m_nEntryCount = 0;
    }
    if (m_pTexture)
        m_pTexture->Release();
    if (m_pStream)
        m_pStream->Release();
    m_nPieces = 0;
    m_bBuilt = false;
    return true;
}

// Clear runs before the deletes because it releases what the two objects hold, and the engine's
// total is lowered while m_pDevice is still set.
bool Y3DStringSet::Release()
{
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_STRING);
    m_bCounted = false;
    Clear(true);
    delete m_pTexture;
    m_pTexture = nullptr;
    delete m_pStream;
    m_pStream = nullptr;
    m_nFontIndex = 0;
    m_pDevice = nullptr;
    return true;
}
