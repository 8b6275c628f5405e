/*
 * Loads an image as a surface, cuts it into textures and draws one chosen rectangle of it at a
 * time as textured quads. BuildTextures makes the tiles and then calls BuildItems, where each item
 * works out which part of which tile it covers. Drawing runs from the sprite, which sets the
 * blend, to its current item, which sets filter and stream, to one DrawPiece per overlapped tile.
 * Tiles must exist before items, because an item's Init walks them. The sprite class declares no
 * destructor, so its owner has to call Release.
 */
#include "render/Y2DSprite.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTexture.h"

#include "render/Y3DRenderUtil.h"

// Y2DSpriteItem

Y2DSpriteItem::Y2DSpriteItem() : m_pDevice(nullptr), m_pSprite(nullptr), m_pStream(nullptr)
{
    m_Rect.left = m_Rect.top = m_Rect.right = m_Rect.bottom = 0;
}

// Splits the item's rectangle along the tile borders and stores one piece for each tile it
// overlaps. On failure it returns at once and leaves what was made so far for Release to free.
bool Y2DSpriteItem::Init(Y3DDevice* device, Y2DSprite* sprite, const RECT* rect)
{
    m_pDevice = device;
    m_pSprite = sprite;
    if (rect)
        m_Rect = *rect;
    if (!m_Pieces.Init())
        return false;
    // One quad's worth of stream, four vertices and six indices, serves all pieces; DrawPiece
    // refills the vertices each time.
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream || !m_pStream->Init(device, 2, 4, 6, 0, false, false)) {
        LOG("Y2DSpriteItem::Init Init Stream Fail");
        return false;
    }
    // Corners are numbered top left, top right, bottom left, bottom right. The triangles 0-1-2 and
    // 1-3-2 share the diagonal and both run clockwise on screen.
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    if (!m_pStream->SetIndices(indices, 6)) {
        LOG("Y2DSpriteItem::Init Init Stream Fail");
        return false;
    }
    for (int t = 0; t < sprite->m_nTileCount; t++) {
        RECT tex, overlap;
        if (!sprite->GetTileIntersection(t, &m_Rect, &tex, &overlap))
            continue;
        Y2DSpritePiece* piece = new (std::nothrow) Y2DSpritePiece;
        if (!piece) {
            LOG("Y2DSpriteItem::Init Not enough memory!");
            return false;
        }
        // Item coordinates start at the item's own corner. An item spanning x 200 to 300 across
        // the border at 256 gives pieces 0 to 56 and 56 to 100, which meet without a gap.
        piece->left = overlap.left - m_Rect.left;
        piece->top = overlap.top - m_Rect.top;
        piece->right = overlap.right - m_Rect.left;
        piece->bottom = overlap.bottom - m_Rect.top;
        float tw = (float)(tex.right - tex.left);
        float th = (float)(tex.bottom - tex.top);
        // Divides by the texture's size, not the tile's, as the texture may be larger. If a tile
        // 88 pixels wide sits in a texture 128 wide, its right edge has u = 88 / 128 = 0.6875.
        piece->uMin = (float)(overlap.left - tex.left) / tw;
        piece->uMax = (float)(overlap.right - tex.left) / tw;
        piece->vMin = (float)(overlap.top - tex.top) / th;
        piece->vMax = (float)(overlap.bottom - tex.top) / th;
        piece->nTile = t;
        // The list owns the piece only once it has been added, so a failed add deletes it here.
        if (!m_Pieces.AddTail(piece)) {
            delete piece;
            LOG("Y2DSpriteItem::Init Not enough memory!");
            return false;
        }
    }
    return true;
}

// The list stores untyped pointers, so the pieces are deleted through their real type before the
// list itself is released.
bool Y2DSpriteItem::Release()
{
    if (m_Pieces.m_pHead) {
        for (YLinkedListNode* n = m_Pieces.First(); n != m_Pieces.End(); n = n->m_pNext)
            delete (Y2DSpritePiece*)n->m_pData;
        m_Pieces.Release();
    }
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    return true;
}

// Sets the state shared by all pieces, draws them in tile order and stops at the first that fails.
// It leaves the loop rather than returning, so that filter and depth state are still put back.
bool Y2DSpriteItem::DrawToBack(float x, float y, Y3DPackedColor color, int degrees,
                               const POINT* center, bool linear, float scaleX, float scaleY)
{
    Y3DDevice* dev = m_pDevice;
    if (!dev || !m_pStream)
        return false;
    dev->EnableZTest(false);
    dev->EnableZWrite(false);
    if (!linear)
        dev->SetStageFilter(0, D3DTEXF_POINT);
    dev->SetStageAlphaOp(0, D3DTOP_MODULATE);
    // DrawPiece does not bind the stream itself and relies on this call.
    m_pStream->Bind();
    bool ok = true;
    for (YLinkedListNode* n = m_Pieces.First(); n && n != m_Pieces.End(); n = n->m_pNext) {
        if (!DrawPiece(x, y, color, degrees, center, (const Y2DSpritePiece*)n->m_pData, scaleX,
                       scaleY)) {
            ok = false;
            break;
        }
    }
    if (!linear)
        dev->SetStageFilter(0, D3DTEXF_LINEAR);
    dev->EnableZWrite(true);
    dev->EnableZTest(true);
    return ok;
}

// Places one piece so that the centre point lands on x, y, with scale and rotation applied around
// it. Needs the stream bound by DrawToBack.
bool Y2DSpriteItem::DrawPiece(float x, float y, Y3DPackedColor color, int degrees,
                              const POINT* center, const Y2DSpritePiece* piece, float scaleX,
                              float scaleY)
{
    Y3DTexture* texture = m_pSprite ? m_pSprite->GetTileTexture(piece->nTile) : nullptr;
    if (!texture)
        return false;
    float cx = center ? (float)center->x : 0.0f;
    float cy = center ? (float)center->y : 0.0f;
    // The half pixel lines texels up with pixels, as Direct3D 8 puts pixel centres at whole
    // coordinates. With left 10, centre 4 and scale 2 this gives (10 - 4) * 2 - 0.5 = 11.5, and x
    // = 100 moves it to 111.5.
    float l = ((float)piece->left - cx) * scaleX - 0.5f;
    float r = ((float)piece->right - cx) * scaleX - 0.5f;
    float t = ((float)piece->top - cy) * scaleY - 0.5f;
    float b = ((float)piece->bottom - cy) * scaleY - 0.5f;
    Y3DVector3 corners[4] = {Y3DVector3(l, t, 0), Y3DVector3(r, t, 0), Y3DVector3(l, b, 0),
                             Y3DVector3(r, b, 0)};
    // The corners are already relative to the centre, so rotating about the origin turns the piece
    // around it. x and y are added afterwards, or the position would rotate too.
    if (degrees != 0) {
        Y3DMatrix4 rot = Mat4RotationZ((float)degrees * Y3D_DEG_TO_RAD);
        for (Y3DVector3& c : corners)
            c = VecMulMatrix(c, rot);
    }
    const float us[4] = {piece->uMin, piece->uMax, piece->uMin, piece->uMax};
    const float vs[4] = {piece->vMin, piece->vMin, piece->vMax, piece->vMax};
    Y3DScreenVertex verts[4];
    for (int k = 0; k < 4; k++) {
        verts[k].x = corners[k].x + x;
        verts[k].y = corners[k].y + y;
        verts[k].z = 0.0f;
        // With rhw at 1 the vertices count as already transformed, so x and y are taken as screen
        // pixels.
        verts[k].rhw = 1.0f;
        verts[k].diffuse = color;
        verts[k].specular = 0xFF000000;
        verts[k].u = us[k];
        verts[k].v = vs[k];
    }
    if (!m_pStream->SetVerts(verts, 4))
        return false;
    Y3DDevice* dev = m_pDevice;
    texture->Bind(0);
    // Repeated for each piece, because the previous piece switched depth testing and writing back
    // on at its end.
    dev->EnableZWrite(false);
    dev->EnableZTest(false);
    // Clamping keeps linear filtering at a tile's edge from blending in texels of the opposite
    // edge. Wrapping is restored after the draw.
    dev->SetStageAddressing(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    dev->EnableZWrite(true);
    dev->EnableZTest(true);
    texture->Unbind(0);
    dev->SetStageAddressing(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    return ok;
}

// Y2DSprite

Y2DSprite::Y2DSprite()
    : m_pDevice(nullptr), m_bNoRender(false), m_nTileCount(0), m_SurfaceFormat(D3DFMT_UNKNOWN),
      m_pSurface(nullptr), m_pItemRects(nullptr), m_bTexturesBuilt(false), m_bItemsBuilt(false),
      m_nWidth(0), m_nHeight(0), m_nRotation(0), m_SrcBlend(D3DBLEND_SRCALPHA),
      m_DestBlend(D3DBLEND_INVSRCALPHA), m_Color(0xFFFFFFFF), m_fScaleX(1.0f), m_fScaleY(1.0f),
      m_bLinear(false), m_nCurrentItem(-1), m_nItemCount(0), m_pCurrentItem(nullptr),
      m_bListsReady(false), m_bCounted(false)
{
    m_Center.x = m_Center.y = 0;
}

// Loads the image and, with buildNow, builds tiles and items too. Otherwise the build waits for
// BuildTextures or the first DrawToBack. Calling it on a sprite already in use releases the old
// contents first.
bool Y2DSprite::Init(Y3DDevice* device, const char* fileName, int width, int height,
                     Y3DPackedColor colorKey, int itemCount, const RECT* items, bool buildNow,
                     bool keepSurface)
{
    if (m_pSurface || m_bListsReady || m_pItemRects || m_bCounted) {
        // Release does nothing while this flag is set, so it is cleared first to let the old
        // contents go.
        m_bNoRender = false;
        Release();
    }
    m_bNoRender = false;
    m_pDevice = device;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender()) {
        // Without rendering, nothing is loaded and Init still succeeds; building, selecting and
        // drawing then also return true without doing anything, and the getters return null.
        m_bNoRender = true;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    if (!m_bListsReady) {
        if (!m_Tiles.Init() || !m_Items.Init())
            return false;
        m_bListsReady = true;
    }
    m_nWidth = width;
    m_nHeight = height;

    Y3DSurfaceMan* surfaces = device->GetEngine() ? device->GetEngine()->m_pY3DSurfaceMan
                                                  : nullptr;
    if (!surfaces ||
        !surfaces->LoadSurfaceFromFile(width, height, fileName, colorKey, &m_pSurface)) {
        LOG("Y2DSprite::Init LoadSurfaceFromFile Fail!");
        return false;
    }
    // Kept in the sprite because BuildTextures passes it on for every tile texture.
    m_SurfaceFormat = m_pSurface->m_Format;
    m_nItemCount = items && itemCount > 0 ? itemCount : 0;
    delete[] m_pItemRects;
    m_pItemRects = nullptr;
    if (m_nItemCount > 0) {
        m_pItemRects = new (std::nothrow) RECT[m_nItemCount];
        if (!m_pItemRects) {
            m_nItemCount = 0;
            LOG("Y2DSprite::Init() Not enough memory!");
            return false;
        }
        // The sprite keeps its own copy, so the caller's array need not outlive this call, even
        // when the build comes later.
        memcpy(m_pItemRects, items, sizeof(RECT) * m_nItemCount);
    }
    if (buildNow && !BuildTextures()) {
        LOG("Y2DSprite::Init BuildTextures Fail!");
        return false;
    }
    // Tiles are cut from the surface, so a caller that puts off the build has to pass keepSurface
    // as true.
    if (!keepSurface)
        surfaces->ReleaseSurface(&m_pSurface);
    SetCurrentItem(0);
    SetName(fileName);
    // The flag pairs this with the subtraction in Release, so a sprite whose Init failed earlier
    // is never subtracted.
    if (!m_bCounted && device->GetEngine()) {
        device->GetEngine()->AddObjectTotal(Y3DTOTAL_SPRITE);
        m_bCounted = true;
    }
    return true;
}

bool Y2DSprite::Release()
{
    if (m_bNoRender)
        return true;
    delete[] m_pItemRects;
    m_pItemRects = nullptr;
    m_nItemCount = 0;
    // Both calls walk their lists to delete the contents, so they must come before the lists
    // themselves are released.
    ReleaseItems();
    ReleaseTextures();
    if (m_bListsReady) {
        m_Items.Release();
        m_Tiles.Release();
        m_bListsReady = false;
    }
    if (m_pSurface) {
        Y3DSurfaceMan* surfaces = m_pDevice && m_pDevice->GetEngine()
                                          ? m_pDevice->GetEngine()->m_pY3DSurfaceMan
                                          : nullptr;
        // The surface goes back to the manager that loaded it; only when no manager can be reached
        // is it deleted directly.
        if (surfaces) {
            surfaces->ReleaseSurface(&m_pSurface);
        } else {
            m_pSurface->Release();
            delete m_pSurface;
            m_pSurface = nullptr;
        }
    }
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_SPRITE);
    m_bCounted = false;
    m_bTexturesBuilt = false;
    m_bItemsBuilt = false;
    return true;
}

// Cuts the surface into tiles column by column, top to bottom within each, and then builds the
// items. A tile's place in this order is the index that pieces store in nTile. Further calls
// return true at once after the tiles are built.
bool Y2DSprite::BuildTextures()
{
    if (m_bNoRender)
        return true;
    if (m_bTexturesBuilt)
        return true;
    if (!m_pSurface || !m_bListsReady) {
        LOG("Y2DSprite::BuildTextures(), the surface has been released, can not build!");
        return false;
    }
    for (int x0 = 0; x0 < m_nWidth; x0 += Y2DSPRITE_TILE) {
        // The last column and row take what remains: a width of 600 gives tiles 256, 256 and 88
        // pixels wide.
        int w = m_nWidth - x0 < Y2DSPRITE_TILE ? m_nWidth - x0 : Y2DSPRITE_TILE;
        for (int y0 = 0; y0 < m_nHeight; y0 += Y2DSPRITE_TILE) {
            int h = m_nHeight - y0 < Y2DSPRITE_TILE ? m_nHeight - y0 : Y2DSPRITE_TILE;
            RECT r = {x0, y0, x0 + w, y0 + h};
            Y3DTexture* texture = new (std::nothrow) Y3DTexture;
            if (!texture) {
                LOG("Y2DSprite::BuildTextures(), not enough memory!");
                return false;
            }
            int tw = 0, th = 0;
            if (!texture->CreateFromSurface(m_pDevice, m_pSurface, &r, &tw, &th,
                                            m_SurfaceFormat)) {
                texture->Release();
                delete texture;
                LOG("Y2DSprite::BuildTextures(), CreateTextureFromSurface Fail!");
                return false;
            }
            Y2DSpriteTile* tile = new (std::nothrow) Y2DSpriteTile;
            // From here the list owns the tile, and the tile its texture. If either step fails,
            // both are freed by hand.
            if (!tile || !m_Tiles.AddTail(tile)) {
                delete tile;
                texture->Release();
                delete texture;
                LOG("Y2DSprite::BuildTextures Not enough memory!");
                return false;
            }
            tile->x0 = x0;
            tile->y0 = y0;
            tile->x1 = x0 + w;
            tile->y1 = y0 + h;
            tile->nTexWidth = tw;
            tile->nTexHeight = th;
            tile->pTexture = texture;
            // Counted as each tile is added, since item Init uses this number as its loop limit.
            m_nTileCount++;
        }
    }
    m_bTexturesBuilt = true;
    if (!BuildItems()) {
        LOG("Y2DSprite::Init BuildItems Fail!");
        return false;
    }
    return true;
}

bool Y2DSprite::BuildItems()
{
    if (m_bNoRender || m_bItemsBuilt)
        return true;
    if (!m_bListsReady)
        return false;
    // Checks every rectangle before creating an item, so a bad one leaves no partial list. Right
    // and bottom are exclusive: in an image 64 wide, right may be 64 but not 65.
    for (int i = 0; i < m_nItemCount; i++) {
        const RECT& r = m_pItemRects[i];
        if (r.left < 0 || r.top < 0 || r.right > m_nWidth || r.bottom > m_nHeight) {
            LOG("Y2DSprite::BuildItems one of the item rects is invalid");
            return false;
        }
    }
    for (int i = 0; i < m_nItemCount; i++) {
        Y2DSpriteItem* item = new (std::nothrow) Y2DSpriteItem;
        // The item joins the list before its Init, so if Init fails ReleaseItems still finds it
        // and frees what it had allocated.
        if (!item || !m_Items.AddTail(item)) {
            delete item;
            LOG("Y2DSprite::BuildItems Not enough memory!");
            return false;
        }
        if (!item->Init(m_pDevice, this, &m_pItemRects[i])) {
            LOG("Y2DSprite::BuildItems Init Item Fail!");
            return false;
        }
    }
    m_bItemsBuilt = true;
    return true;
}

void Y2DSprite::ReleaseTextures()
{
    if (m_Tiles.m_pHead) {
        for (YLinkedListNode* n = m_Tiles.First(); n != m_Tiles.End(); n = n->m_pNext) {
            Y2DSpriteTile* tile = (Y2DSpriteTile*)n->m_pData;
            if (tile->pTexture) {
                tile->pTexture->Release();
                delete tile->pTexture;
            }
            delete tile;
        }
        m_Tiles.RemoveAll();
    }
    m_nTileCount = 0;
    m_bTexturesBuilt = false;
}

void Y2DSprite::ReleaseItems()
{
    if (m_Items.m_pHead) {
        for (YLinkedListNode* n = m_Items.First(); n != m_Items.End(); n = n->m_pNext) {
            Y2DSpriteItem* item = (Y2DSpriteItem*)n->m_pData;
            item->Release();
            delete item;
        }
        m_Items.RemoveAll();
    }
    // It pointed into the list just emptied; drawing then does nothing until an item is selected
    // again.
    m_pCurrentItem = nullptr;
    m_bItemsBuilt = false;
}

// Selects the item that DrawToBack draws. Before the tiles are built only the index is stored, and
// DrawToBack selects it again after building.
bool Y2DSprite::SetCurrentItem(int index)
{
    if (m_bNoRender)
        return true;
    m_nCurrentItem = index;
    if (!m_bTexturesBuilt)
        return true;
    // An index past the end falls back to the first item: with 3 items, 3 selects item 0.
    if (index >= m_nItemCount)
        index = 0;
    m_nCurrentItem = index;
    m_pCurrentItem = GetItem(index);
    return m_pCurrentItem != nullptr;
}

Y2DSpriteItem* Y2DSprite::GetItem(int index) const
{
    if (m_bNoRender || !m_Items.m_pHead)
        return nullptr;
    YLinkedListNode* n = m_Items.GetNodeAt(index);
    return n ? (Y2DSpriteItem*)n->m_pData : nullptr;
}

// The texture still belongs to the tile; the caller must not release it.
Y3DTexture* Y2DSprite::GetTileTexture(int index) const
{
    if (m_bNoRender || !m_Tiles.m_pHead)
        return nullptr;
    YLinkedListNode* n = m_Tiles.GetNodeAt(index);
    return n ? ((Y2DSpriteTile*)n->m_pData)->pTexture : nullptr;
}

// Finds the part of the item's rectangle that lies on one tile, in image pixels. Returns false and
// leaves both outputs untouched when they do not overlap; rectangles that only touch, such as a
// tile ending at 256 and an item starting there, do not count. Either output may be null.
bool Y2DSprite::GetTileIntersection(int tile, const RECT* itemRect, RECT* texRect,
                                    RECT* overlap) const
{
    if (!m_Tiles.m_pHead || !itemRect)
        return false;
    YLinkedListNode* n = m_Tiles.GetNodeAt(tile);
    if (!n)
        return false;
    const Y2DSpriteTile* t = (const Y2DSpriteTile*)n->m_pData;
    RECT tileRect = {t->x0, t->y0, t->x1, t->y1};
    RECT o;
    if (!IntersectRect(&o, &tileRect, itemRect))
        return false;
    // Spans the whole texture, which may reach past the tile's own x1 and y1; item Init takes the
    // divisor for u and v from it.
    if (texRect)
        SetRect(texRect, t->x0, t->y0, t->x0 + t->nTexWidth, t->y0 + t->nTexHeight);
    if (overlap)
        *overlap = o;
    return true;
}

// Draws the current item with the sprite's centre point at x, y. If neither tiles nor items are
// built, it builds them first, which needs the surface to be still loaded.
bool Y2DSprite::DrawToBack(int x, int y)
{
    if (m_bNoRender)
        return true;
    if (!m_bTexturesBuilt && !m_bItemsBuilt) {
        LOG("Y2DSprite::DrawToBack() BuildTextures and BuildItems has not been called! Now force "
            "build them...");
        if (!BuildTextures())
            return false;
        LOG("Y2DSprite::DrawToBack() Force BuildTextures and BuildItems success, now continue to "
            "work...");
        if (m_nCurrentItem >= 0 && !SetCurrentItem(m_nCurrentItem))
            return false;
    }
    // Having no item selected counts as success, and nothing is drawn.
    if (!m_pCurrentItem)
        return true;
    m_pDevice->SetSrcBlendFactor(m_SrcBlend);
    m_pDevice->SetDestBlendFactor(m_DestBlend);
    bool ok = m_pCurrentItem->DrawToBack((float)x, (float)y, m_Color, m_nRotation, &m_Center,
                                         m_bLinear, m_fScaleX, m_fScaleY);
    // Puts back ordinary alpha blending even when the draw failed, so this sprite's blend does not
    // carry over to the next thing drawn.
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    return ok;
}
