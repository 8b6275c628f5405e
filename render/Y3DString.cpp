/*
 * Renders a string through GDI into a bitmap, copies its grey levels into a texture and draws that
 * texture as a chain of screen quads. Init does the slow work: it measures the text, sizes the
 * texture, copies the bitmap strip by strip and has CreateStream write the indices. DrawToBack
 * then rewrites just the vertices, so position, colour and height can change without rendering
 * again. The row count and last row width from CalcTextureSize drive the copy, the index buffer
 * and the quads, so these must stay in step. Release undoes Init and must come before destruction,
 * since the destructor frees nothing.
 */
#include "render/Y3DString.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/gdi/Gdi.h"
#include "render/Y3DDevice.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"

#include "render/Y3DRenderUtil.h"

bool Y3DCalcTextTextureSize(int64_t area, int widthToHold, int rowHeight, int maxHeight,
                            int* texWidth, int* texHeight, int* rows)
{
    if (area < 0 || widthToHold < 0 || rowHeight < 0)
        return false;
    int w = 0, h = 0;
    for (int k = 4; k <= 19; k++) {
        int64_t square = (int64_t)1 << (2 * k);
        if (area < square) {
            w = h = 1 << k;
            break;
        }
        if (area < 2 * square) {
            w = 1 << (k + 1);
            h = 1 << k;
            break;
        }
    }
    if (!w)
        return false;
    // The + 1 makes room for the remainder. A width that is an exact multiple of w gets a last row
    // of width 0, which copies no texels and draws an empty quad.
    int n = widthToHold / w + 1;
    // Tall text in a narrow texture: the height grows until every row fits.
    while ((int64_t)n * rowHeight > h) {
        if (h >= (1 << 20))
            return false;
        h *= 2;
    }
    if (maxHeight > 0 && h > maxHeight)
        return false;
    *texWidth = w;
    *texHeight = h;
    *rows = n;
    return true;
}

namespace {

// The caller owns the bitmap and must deselect it before deleting it; bits points into the bitmap
// and dies with it. Pixels start black, which later becomes transparent.
HBITMAP CreateTextDib(HDC dc, int width, int height, void** bits)
{
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (dib && !*bits) {
        DeleteObject(dib);
        return nullptr;
    }
    if (dib)
        memset(*bits, 0, (size_t)width * height * 4);
    return dib;
}

} // namespace

Y3DString::Y3DString()
    : m_bNoRender(false), m_pDevice(nullptr), m_pStream(nullptr), m_pTexture(nullptr),
      m_bLinear(false), m_bReady(false), m_nTexWidth(0), m_nTexHeight(0), m_nRowHeight(0),
      m_nRowCount(0), m_nLastRowWidth(0), m_nLineHeight(16), m_nTextWidth(0), m_nTextHeight(0),
      m_pCharWidths(nullptr), m_nLength(0), m_bCounted(false)
{
}

Y3DString::~Y3DString() = default;

bool Y3DString::CalcTextureSize()
{
    int maxHeight = m_pDevice ? (int)m_pDevice->m_Caps.MaxTextureHeight : 0;
    if (!Y3DCalcTextTextureSize((int64_t)m_nTextWidth * m_nTextHeight, m_nTextWidth, m_nTextHeight,
                                maxHeight, &m_nTexWidth, &m_nTexHeight, &m_nRowCount))
        return false;
    // What the full rows leave over: 300 texels in 3 rows of 128 leave 300 - 256 = 44.
    m_nLastRowWidth = m_nTextWidth - (m_nRowCount - 1) * m_nTexWidth;
    return true;
}

bool Y3DString::Init(Y3DDevice* device, const char* text, int fontIndex, bool linear,
                     bool charWidths)
{
    if (m_pTexture || m_pStream || m_pCharWidths || m_bCounted)
        Release();
    m_bNoRender = false;
    if (fontIndex == 0) {
        LOG("Y3DString::Init, Invalid parameter.");
        return false;
    }
    // Empty text is a success with nothing to show: m_bReady stays false and DrawToBack returns
    // true at once.
    if (!text || !text[0]) {
        m_bReady = false;
        return true;
    }
    m_pDevice = device;
    m_bLinear = linear;
    // Without rendering the object counts as ready but holds no texture, stream or widths.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender()) {
        m_bNoRender = true;
        m_bReady = true;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    Y3DFontMan* fonts = FontManOf(device);
    HFONT font = fonts ? fonts->GetFont(fontIndex) : nullptr;
    if (!font || !fonts->m_hDC) {
        LOG("Y3DString::Init, Invalid parameter.");
        return false;
    }
    HDC dc = fonts->m_hDC;
    size_t length = strlen(text);
    if (length > 0x7FFFFFF)
        length = 0x7FFFFFF;
    m_nLength = (int)length;

    // The device context belongs to the font manager, so the previous font is kept and put back
    // below. The font must be selected before measuring.
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBitmap = nullptr;
    HBITMAP dib = nullptr;
    SIZE size = {0, 0};
    GetTextExtentPoint32(dc, text, m_nLength, &size);
    m_nTextWidth = size.cx;
    m_nTextHeight = size.cy;
    // From here a failure clears ok instead of returning, so that the device context is restored
    // and the bitmap deleted on the way to the one Release below.
    bool ok = true;
    void* bits = nullptr;
    if (!CalcTextureSize()) {
        LOG("Y3DString::Init invalid size.");
        ok = false;
    }
    if (ok) {
        m_nRowHeight = m_nTextHeight;
        m_nLineHeight = m_nTextHeight;
        m_pTexture = new (std::nothrow) Y3DTexture;
        if (!m_pTexture) {
            LOG("Y3DString::Init no memory for texture.");
            ok = false;
        } else if (!m_pTexture->Create(device, m_nTexWidth, m_nTexHeight, D3DFMT_A4R4G4B4, 1)) {
            LOG("Y3DString::Init failed to create new texture.");
            ok = false;
        }
    }
    if (ok) {
        dib = CreateTextDib(dc, m_nTextWidth, m_nTextHeight, &bits);
        if (!dib) {
            LOG("Y3DString::Init failed to create bitmap.");
            ok = false;
        }
    }
    if (ok) {
        oldBitmap = SelectObject(dc, dib);
        // White on black makes the blue byte the coverage of a pixel, which Y3DGreyToTexel turns
        // into alpha: 128 gives 0x8FFF, 255 gives 0xFFFF.
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_TOP | TA_LEFT);
        ExtTextOut(dc, 0, 0, ETO_OPAQUE, nullptr, text, (UINT)m_nLength, nullptr);
        // GDI may still hold the drawing in its batch; the bits are read directly next, so it must
        // be finished first.
        GdiFlush();

        void* texels = nullptr;
        int pitch = 0;
        if (!m_pTexture->LockRect(nullptr, &texels, &pitch, 0)) {
            LOG("Y3DString::Init failed to lock texture.");
            ok = false;
        } else {
            const DWORD* src = (const DWORD*)bits;
            for (int r = 0; r < m_nRowCount; r++) {
                // Row r of the texture takes the bitmap columns from r * m_nTexWidth on. The last
                // row stops at its own width, or the read would run past the end of the bitmap
                // line.
                int x0 = r * m_nTexWidth;
                int w = r == m_nRowCount - 1 ? m_nLastRowWidth : m_nTexWidth;
                for (int line = 0; line < m_nTextHeight; line++) {
                    WORD* dst = (WORD*)((BYTE*)texels +
                                        (size_t)(r * m_nRowHeight + line) * pitch);
                    const DWORD* s = src + (size_t)line * m_nTextWidth + x0;
                    for (int c = 0; c < w; c++)
                        dst[c] = Y3DGreyToTexel(s[c]);
                }
            }
            m_pTexture->UnlockRect();
        }
    }
    if (ok && charWidths) {
        // Widths are measured while the font is still selected. If this allocation fails Init
        // still succeeds, but GetExtent will return false.
        m_pCharWidths = new (std::nothrow) int[m_nLength];
        if (m_pCharWidths) {
            SIZE ref = {0, 0};
            GetTextExtentPoint32(dc, Y3DSTRING_REFERENCE_CHAR, 2, &ref);
            for (int i = 0; i < m_nLength; i++) {
                // Bytes from 0x80 up get half the reference width, so two of them add up to a full
                // character: 16 gives 8 + 8.
                if ((unsigned char)text[i] >= 0x80) {
                    m_pCharWidths[i] = ref.cx / 2;
                } else {
                    SIZE one = {0, 0};
                    GetTextExtentPoint32(dc, text + i, 1, &one);
                    m_pCharWidths[i] = one.cx;
                }
            }
        }
    }
    // GDI cannot delete a bitmap that is still selected, so the old objects go back first.
    if (oldBitmap)
        SelectObject(dc, oldBitmap);
    if (oldFont)
        SelectObject(dc, oldFont);
    if (dib)
        DeleteObject(dib);
    if (ok && !CreateStream()) {
        LOG("Y3DString::Init failed to create stream.");
        ok = false;
    }
    if (!ok) {
        Release();
        return false;
    }
    m_bReady = true;
    if (device->GetEngine()) {
        device->GetEngine()->AddObjectTotal(Y3DTOTAL_STRING);
        // Remembers that the engine's total was raised, so Release lowers it once and not for an
        // Init that failed earlier.
        m_bCounted = true;
    }
    return true;
}

// On failure m_pStream may stay set; Init then calls Release, which frees it.
bool Y3DString::CreateStream()
{
    // Each row is a quad of 4 vertices, and 16-bit indices reach 65536 vertices, hence at most
    // 16384 rows.
    if (m_nRowCount <= 0 || m_nRowCount > 65536 / 4) {
        LOG("Y3DString::CreateStream() not enough memory for stream!");
        return false;
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DString::CreateStream() not enough memory for stream!");
        return false;
    }
    if (!m_pStream->Init(m_pDevice, 2, 4 * m_nRowCount, 6 * m_nRowCount, 0, true, false)) {
        LOG("Y3DString::CreateStream(), Failed to initialize stream!");
        return false;
    }
    BYTE* data = nullptr;
    if (!m_pStream->LockIndexBuffer(0, 0, &data, 0) || !data) {
        LOG("Y3DString::CreateStream(), Failed to lock index buffer!");
        return false;
    }
    Y3DFillQuadIndices((WORD*)data, m_nRowCount);
    if (!m_pStream->UnlockIndexBuffer()) {
        LOG("Y3DString::CreateStream(), Failed to unlock index buffer!");
        return false;
    }
    return true;
}

bool Y3DString::DrawToBack(float x, float y, Y3DPackedColor color, float height)
{
    if (!m_bReady || m_bNoRender)
        return true;
    if (!m_pStream || !m_pTexture || !m_pDevice)
        return false;
    float h = height != 0.0f ? height : (float)m_nLineHeight;
    BYTE* data = nullptr;
    if (!m_pStream->LockVertexBuffer(0, 0, &data, 0) || !data)
        return false;
    Y3DScreenVertex* v = (Y3DScreenVertex*)data;
    float left = x;
    for (int r = 0; r < m_nRowCount; r++) {
        bool last = r == m_nRowCount - 1;
        int texels = last ? m_nLastRowWidth : m_nTexWidth;
        // Width scales with height to keep the proportions: 128 texels of a 16 high row drawn 32
        // high cover 256 pixels.
        float right = left + h * (float)texels / (float)m_nRowHeight;
        float u1 = last ? (float)m_nLastRowWidth / (float)m_nTexWidth : 1.0f;
        float v0 = (float)(r * m_nRowHeight) / (float)m_nTexHeight;
        float v1 = (float)((r + 1) * m_nRowHeight) / (float)m_nTexHeight;
        // Corners run top left, top right, bottom left, bottom right; the order must match the
        // indices from Y3DFillQuadIndices.
        const float xs[4] = {left, right, left, right};
        const float ys[4] = {y, y, y + h, y + h};
        const float us[4] = {0.0f, u1, 0.0f, u1};
        const float vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; k++) {
            Y3DScreenVertex& q = v[4 * r + k];
            // Direct3D 8 puts pixel centres on whole coordinates, so the half pixel shift lines
            // texels up with pixels.
            q.x = xs[k] - 0.5f;
            q.y = ys[k] - 0.5f;
            q.z = 0.0f;
            q.rhw = 1.0f;
            q.diffuse = color;
            q.specular = 0xFF000000;
            q.u = us[k];
            q.v = vs[k];
        }
        // The next row starts where this one ended, which joins the cut line again.
        left = right;
    }
    m_pStream->UnlockVertexBuffer();

    Y3DDevice* dev = m_pDevice;
    dev->SetStageFilter(0, m_bLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    dev->EnableZTest(false);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    // Clamping keeps linear filtering from blending in texels of the opposite edge.
    dev->SetStageAddressing(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    m_pTexture->Bind(0);
    m_pStream->Bind();
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)(4 * m_nRowCount), 0,
                                        (UINT)(2 * m_nRowCount));
    // Puts back fixed settings, not the ones found on entry; the blend factors stay as set above.
    m_pTexture->Unbind(0);
    dev->EnableZTest(true);
    dev->SetStageFilter(0, D3DTEXF_LINEAR);
    dev->SetStageAddressing(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    return ok;
}

// Sums the widths of the bytes first to last, both included: widths 8, 8, 5 with first 1 and last
// 2 give 13. Needs an Init with charWidths set; either output may be null.
bool Y3DString::GetExtent(int first, int last, int* width, int* height) const
{
    if (m_bNoRender) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return true;
    }
    if (!m_bReady || !m_pCharWidths || first < 0 || last < 0 || first >= m_nLength ||
        last >= m_nLength || last < first)
        return false;
    int sum = 0;
    for (int i = first; i <= last; i++)
        sum += m_pCharWidths[i];
    if (width)
        *width = sum;
    if (height)
        *height = m_nTextHeight;
    return true;
}

// The engine's total is lowered first because that needs m_pDevice, which is cleared at the end. A
// second call finds nothing left to free.
bool Y3DString::Release()
{
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_STRING);
    m_bCounted = false;
    if (m_pTexture) {
        m_pTexture->Release();
        delete m_pTexture;
        m_pTexture = nullptr;
    }
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    delete[] m_pCharWidths;
    m_pCharWidths = nullptr;
    m_bReady = false;
    m_pDevice = nullptr;
    return true;
}
