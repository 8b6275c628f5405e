/*
 * Rasterises fonts with GDI and draws text as textured quads through Direct3D. The manager holds
 * one memory DC and a table of GDI fonts, which callers name by a 1-based index, 0 meaning none. A
 * font object selects one of them into that DC, draws the printable ASCII characters into a
 * bitmap, copies it into a texture and fills an index buffer once; each text drawn later writes
 * only vertices. The manager must therefore be initialised and the font registered before a font
 * object is. The DC is shared, so each user puts back the objects it found selected.
 */
#include "render/Y3DFontMan.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/gdi/Gdi.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"

#include "render/Y3DRenderUtil.h"

namespace {

// The pixels that bits receives belong to the returned bitmap and go with it, which is why Release
// clears m_pBits together with m_hBitmap.
HBITMAP CreateTopDownDib(int width, int height, void** bits)
{
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace

Y3DFontMan::Y3DFontMan() : m_nFontCount(0), m_hDC(nullptr), m_hBitmap(nullptr), m_pBits(nullptr)
{
    memset(m_Fonts, 0, sizeof m_Fonts);
}

Y3DFontMan::~Y3DFontMan() = default;

// After a failed bitmap the DC stays in m_hDC until Release deletes it.
bool Y3DFontMan::Init()
{
    m_hDC = CreateCompatibleDC(nullptr);
    if (!m_hDC) {
        LOG("Y3DFontMan::Init, Failed to create memory DC.");
        return false;
    }
    m_hBitmap = CreateTopDownDib(4, 4, &m_pBits);
    if (!m_hBitmap) {
        LOG("Y3DFontMan::Init, Failed to create bitmap.");
        return false;
    }
    // In MM_TEXT one logical unit is one pixel, so the measured extents can serve directly as
    // pixel sizes.
    SetMapMode(m_hDC, MM_TEXT);
    return true;
}

// Returns the slot number plus one so that 0 can mean no match: a hit in m_Fonts[0] gives 1. The
// face name is compared with case.
int Y3DFontMan::FindFont(const char* face, int height, DWORD flags) const
{
    if (!face)
        face = "";
    for (int i = 0; i < m_nFontCount; i++) {
        const Y3DFontSlot& slot = m_Fonts[i];
        if (slot.nHeight == height && slot.dwFlags == flags && strcmp(slot.szFace, face) == 0)
            return i + 1;
    }
    return 0;
}

// A match from FindFont is returned as it is. Otherwise the new font fills the slot at
// m_nFontCount, and the count after the increment is its index. A full table or a GDI failure
// gives 0 and leaves the table unchanged.
int Y3DFontMan::RegisterFont(const char* face, int height, DWORD flags)
{
    if (!face)
        face = "";
    int found = FindFont(face, height, flags);
    if (found)
        return found;
    if (m_nFontCount >= Y3DFONT_MAX) {
        LOG("Y3DFontMan::RegisterFont, Too many font registered.");
        return 0;
    }
    // A negative height asks GDI for a character height, without the internal leading, so the full
    // line can be taller than the height requested. That is why the real height is measured below.
    HFONT font = CreateFont(-height, 0, 0, 0, (flags & Y3DFONT_BOLD) ? FW_BOLD : FW_NORMAL,
                            (flags & Y3DFONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
    if (!font) {
        LOG("Y3DFontMan::RegisterFont, Failed to register font.");
        return 0;
    }
    Y3DFontSlot& slot = m_Fonts[m_nFontCount];
    slot.nHeight = height;
    slot.hFont = font;
    slot.dwFlags = flags & Y3DFONT_STOREDFLAGS;
    slot.nPixelHeight = MeasureFontHeight(font);
    SafeStrCopy(slot.szFace, face);
    m_nFontCount++;
    return m_nFontCount;
}

// Registers the same face and flags at another height. It goes through RegisterFont, so a size
// already in the table returns its existing index and takes no new slot.
int Y3DFontMan::RegisterResized(int index, int newHeight)
{
    if (!IsValidIndex(index))
        return 0;
    const Y3DFontSlot& slot = m_Fonts[index - 1];
    char face[sizeof slot.szFace];
    SafeStrCopy(face, slot.szFace);
    return RegisterFont(face, newHeight, slot.dwFlags);
}

// Selects the font only for the measurement. If GDI fails, both outputs become 0; with a bad index
// or no DC they are not written at all. Null text is measured as zero characters, whatever count
// says.
bool Y3DFontMan::GetTextExtent(int index, const char* text, int count, int* width, int* height)
{
    if (!IsValidIndex(index) || !m_hDC)
        return false;
    SIZE size = {0, 0};
    HGDIOBJ oldFont = SelectObject(m_hDC, m_Fonts[index - 1].hFont);
    HGDIOBJ oldBitmap = SelectObject(m_hDC, m_hBitmap);
    bool ok = GetTextExtentPoint32(m_hDC, text ? text : "", text ? count : 0, &size) != FALSE;
    if (oldBitmap)
        SelectObject(m_hDC, oldBitmap);
    if (oldFont)
        SelectObject(m_hDC, oldFont);
    if (width)
        *width = ok ? size.cx : 0;
    if (height)
        *height = ok ? size.cy : 0;
    return ok;
}

int Y3DFontMan::MeasureFontHeight(HFONT font)
{
    if (!m_hDC || !font)
        return 0;
    SIZE size = {0, 0};
    HGDIOBJ oldFont = SelectObject(m_hDC, font);
    HGDIOBJ oldBitmap = SelectObject(m_hDC, m_hBitmap);
    // The letter doesn't matter for the height: GDI reports the font's line height for any
    // character.
    GetTextExtentPoint32(m_hDC, "W", 1, &size);
    if (oldBitmap)
        SelectObject(m_hDC, oldBitmap);
    if (oldFont)
        SelectObject(m_hDC, oldFont);
    return size.cy;
}

// Each method that selects a font or bitmap deselects it again, so the fonts are free to be
// deleted here. The pointers and the count are cleared, which makes a second call harmless.
bool Y3DFontMan::Release()
{
    for (int i = 0; i < m_nFontCount; i++) {
        if (m_Fonts[i].hFont)
            DeleteObject(m_Fonts[i].hFont);
    }
    memset(m_Fonts, 0, sizeof m_Fonts);
    m_nFontCount = 0;
    if (m_hDC) {
        DeleteDC(m_hDC);
        m_hDC = nullptr;
    }
    if (m_hBitmap) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
        m_pBits = nullptr;
    }
    return true;
}

HFONT Y3DFontMan::GetFont(int index) const
{
    return IsValidIndex(index) ? m_Fonts[index - 1].hFont : nullptr;
}

int Y3DFontMan::GetPixelHeight(int index) const
{
    return IsValidIndex(index) ? m_Fonts[index - 1].nPixelHeight : 0;
}

// Y3DFont

Y3DFont::Y3DFont()
    : m_bUnusable(false), m_pStream(nullptr), m_pDevice(nullptr), m_nFontIndex(0),
      m_nDrawMode(0), m_nAtlasWidth(0), m_nAtlasHeight(0), m_bLinear(false), m_fScale(1.0f),
      m_nTextHeight(16)
{
    memset(m_Glyphs, 0, sizeof m_Glyphs);
}

Y3DFont::~Y3DFont() = default;

// Builds the glyph atlas and the stream. Failures after the manager check go through Release, so
// no half-built texture or stream is kept.
bool Y3DFont::Init(Y3DDevice* device, int fontIndex, bool linear)
{
    if (!device || fontIndex == 0)
        return false;
    m_pDevice = device;
    m_bLinear = linear;
    m_nFontIndex = fontIndex;
    m_nDrawMode = 0;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || device->IsNoRender()) {
        // Without rendering, this flag makes RenderText succeed at once and keeps Release away
        // from a texture that was never created.
        m_bUnusable = true;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    Y3DFontMan* fonts = device->GetEngine() ? device->GetEngine()->m_pY3DFontMan : nullptr;
    if (!fonts || !fonts->m_hDC) {
        LOG("Y3DFont::Init, no font manager.");
        return false;
    }

    m_nTextHeight = fonts->GetPixelHeight(fontIndex);
    m_fScale = 1.0f;
    // A height of 20 gets a 256-pixel atlas, 21 gets 512 and 41 gets 1024.
    int side = m_nTextHeight <= 20 ? 256 : (m_nTextHeight <= 40 ? 512 : 1024);
    int rasterIndex = fontIndex;
    int maxWidth = (int)device->m_Caps.MaxTextureWidth;
    // When the card can't take that size, the atlas and the font shrink together. Height 30 wants
    // 512; with a limit of 256 the scale is 0.5, and a font of height 15 is registered for
    // rasterising. m_nTextHeight stays 30, so text keeps its size on screen.
    if (maxWidth > 0 && maxWidth < side) {
        m_fScale = (float)maxWidth / (float)side;
        side = maxWidth;
        rasterIndex = fonts->RegisterResized(fontIndex, (int)(m_nTextHeight * m_fScale));
        if (!rasterIndex) {
            LOG("Y3DFont::Init failed to register the resized font.");
            Release();
            return false;
        }
    }
    m_nAtlasWidth = m_nAtlasHeight = side;

    HDC dc = fonts->m_hDC;
    HGDIOBJ oldFont = SelectObject(dc, fonts->GetFont(rasterIndex));
    if (!m_Texture.Create(device, side, side, D3DFMT_A4R4G4B4, 1)) {
        if (oldFont)
            SelectObject(dc, oldFont);
        LOG("Y3DFont::Init failed to create new texture.");
        Release();
        return false;
    }
    void* bits = nullptr;
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = side;
    // Negative height puts the top row first, as in the texture, and 32-bit pixels leave no row
    // padding, so the copy below can index both by the same row and column.
    bmi.bmiHeader.biHeight = -side;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        if (oldFont)
            SelectObject(dc, oldFont);
        LOG("Y3DFont::Init failed to create bitmap.");
        Release();
        return false;
    }
    memset(bits, 0, (size_t)side * side * 4);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    // White on black makes each colour channel hold the glyph's coverage, which the copy below
    // reads as alpha.
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_TOP | TA_LEFT);

    int x = 0, y = 0;
    for (int c = 0x20; c < 0x7F; c++) {
        char ch = (char)c;
        SIZE size = {0, 0};
        GetTextExtentPoint32(dc, &ch, 1, &size);
        // Two spare columns after each glyph keep its neighbour out of its rectangle. With side
        // 256 and x at 240, a glyph 14 wide just fits (256), while one 15 wide (257) starts a new
        // row.
        if (x + size.cx + 2 > side) {
            x = 0;
            y += size.cy + 1;
        }
        ExtTextOut(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
        Y3DGlyphRect& g = m_Glyphs[c - 0x20];
        g.u0 = (float)x / side;
        g.v0 = (float)y / side;
        g.u1 = (float)(x + size.cx) / side;
        g.v1 = (float)(y + size.cy) / side;
        x += size.cx + 2;
    }
    // GDI may batch its drawing; the pixels must be complete before they are read directly through
    // bits.
    GdiFlush();

    bool ok = true;
    void* texels = nullptr;
    int pitch = 0;
    if (!m_Texture.LockRect(nullptr, &texels, &pitch, 0)) {
        LOG("Y3DFont::Init failed to lock texture.");
        ok = false;
    } else {
        const DWORD* src = (const DWORD*)bits;
        for (int row = 0; row < side; row++) {
            // Rows are stepped by the locked pitch, which may be larger than side * 2 bytes.
            WORD* dst = (WORD*)((BYTE*)texels + (size_t)row * pitch);
            for (int col = 0; col < side; col++) {
                // The top four bits of the blue byte become alpha over white: 0x80 gives 0x8FFF
                // and 0xFF gives 0xFFFF. Coverage below 0x10 becomes 0, fully transparent.
                DWORD a = ((src[(size_t)row * side + col] & 0xFF) >> 4) & 0xF;
                dst[col] = a ? (WORD)(a * 4096 + 0x0FFF) : 0;
            }
        }
        if (!m_Texture.UnlockRect()) {
            LOG("Y3DFont::Init failed to unlock texture.");
            ok = false;
        }
    }
    if (oldBitmap)
        SelectObject(dc, oldBitmap);
    if (oldFont)
        SelectObject(dc, oldFont);
    DeleteObject(dib);
    if (!ok || !CreateStream()) {
        Release();
        return false;
    }
    return true;
}

// On failure m_pStream may be left set; Init then calls Release, which frees it.
bool Y3DFont::CreateStream()
{
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DFont::CreateStream Not Enough Memory!");
        return false;
    }
    // Room for 256 quads: 4 vertices and 6 indices each. RenderText's limit of 256 characters
    // relies on these sizes, so change them together.
    if (!m_pStream->Init(m_pDevice, 2, 1024, 1536, 0, true, false)) {
        LOG("Y3DFont::CreateStream m_pY3DStream Init Fail!");
        return false;
    }
    BYTE* data = nullptr;
    if (!m_pStream->LockIndexBuffer(0, 0, &data, 0) || !data) {
        LOG("Y3DFont::CreateStream m_pY3DStream->LockIndexBuffer Fail!");
        return false;
    }
    WORD* idx = (WORD*)data;
    // Corners run top left, top right, bottom left, bottom right. Quad 1 gets 4, 5, 6 and 6, 5, 7;
    // the last one ends at vertex 1023.
    for (int q = 0; q < 256; q++) {
        WORD b = (WORD)(4 * q);
        idx[6 * q + 0] = b;
        idx[6 * q + 1] = (WORD)(b + 1);
        idx[6 * q + 2] = (WORD)(b + 2);
        idx[6 * q + 3] = (WORD)(b + 2);
        idx[6 * q + 4] = (WORD)(b + 1);
        idx[6 * q + 5] = (WORD)(b + 3);
    }
    if (!m_pStream->UnlockIndexBuffer()) {
        LOG("Y3DFont::CreateStream m_pY3DStream->UnlockIndexBuffer Fail!");
        return false;
    }
    return true;
}

// Draws one line with its top left corner at x, y. Characters outside 0x20 to 0x7E, line breaks
// included, are skipped without advancing. A height of 0 means the font's own height.
bool Y3DFont::RenderText(float x, float y, const char* text, Y3DPackedColor color, float height)
{
    if (m_bUnusable)
        return true;
    if (!m_pDevice || !m_pStream)
        return false;
    Y3DDevice* dev = m_pDevice;
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    dev->EnableZTest(false);
    m_Texture.Bind(0);
    m_pStream->Bind();
    dev->SetStageFilter(0, m_bLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);

    bool ok = true;
    size_t length = text ? strnlen(text, 256) : 0;
    int printable = 0;
    // Counted first because the vertex lock needs its size before any quad is written.
    for (size_t i = 0; i < length; i++)
        printable += (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x7E;
    if (printable > 0) {
        BYTE* data = nullptr;
        if (!m_pStream->LockVertexBuffer(0, (UINT)(4 * printable * sizeof(Y3DScreenVertex)),
                                         &data, 0) ||
            !data) {
            ok = false;
        } else {
            Y3DScreenVertex* v = (Y3DScreenVertex*)data;
            float h = height != 0.0f ? height : (float)m_nTextHeight;
            // Dividing by the scale gives the size the atlas would have had unshrunk: 256 / 0.5 =
            // 512.
            float w1 = (float)m_nAtlasWidth / m_fScale;
            float h1 = (float)m_nAtlasHeight / m_fScale;
            float x0 = x;
            int quads = 0;
            for (size_t i = 0; i < length; i++) {
                unsigned char c = (unsigned char)text[i];
                if (c < 0x20 || c > 0x7E)
                    continue;
                const Y3DGlyphRect& g = m_Glyphs[c - 0x20];
                float gh = (g.v1 - g.v0) * h1;
                // The width below is divided by this height, so a glyph without one must be
                // skipped.
                if (!(gh > 0.0f))
                    continue;
                // Width follows the requested height in the glyph's own proportions: a glyph 10 by
                // 20 drawn at height 40 is 20 wide.
                float x1 = x0 + (g.u1 - g.u0) * w1 / gh * h;
                Y3DScreenVertex* q = v + 4 * quads;
                const float xs[4] = {x0, x1, x0, x1};
                const float ys[4] = {y, y, y + h, y + h};
                const float us[4] = {g.u0, g.u1, g.u0, g.u1};
                const float vs[4] = {g.v0, g.v0, g.v1, g.v1};
                for (int k = 0; k < 4; k++) {
                    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift
                    // lines texels up with pixels; without it, text blurs under linear filtering.
                    q[k].x = xs[k] - 0.5f;
                    q[k].y = ys[k] - 0.5f;
                    q[k].z = 0.0f;
                    q[k].rhw = 1.0f;
                    q[k].diffuse = color;
                    // For pretransformed vertices the specular alpha is the fog factor; 0xFF
                    // leaves the text unfogged.
                    q[k].specular = 0xFF000000;
                    q[k].u = us[k];
                    q[k].v = vs[k];
                }
                x0 = x1;
                quads++;
            }
            m_pStream->UnlockVertexBuffer();
            if (quads > 0)
                ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)(4 * quads), 0,
                                               (UINT)(2 * quads));
        }
    }
    // Reached after a failed lock too. The filter and Z test are set to fixed values, not to those
    // found on entry.
    m_Texture.Unbind(0);
    dev->SetStageFilter(0, D3DTEXF_LINEAR);
    dev->EnableZTest(true);
    return ok;
}

bool Y3DFont::Release()
{
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    if (!m_bUnusable)
        m_Texture.Release();
    return true;
}
