// A 2D image drawn onto the back buffer in screen pixels: loaded as a surface, cut into tiles
// of at most 256 x 256 texels and divided into numbered items, rectangles of the image that
// are drawn one at a time with the sprite's scale, rotation, colour and blend.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/YLinkedList.h"

class Y2DSprite;
class Y3DDevice;
class Y3DStream;
class Y3DSurface;
class Y3DTexture;

#define Y2DSPRITE_TILE 256

struct Y2DSpriteTile {
    int x0, y0, x1, y1;  // image pixels
    int nTexWidth, nTexHeight;
    Y3DTexture* pTexture;
};

struct Y2DSpritePiece {
    int left, top, right, bottom;  // relative to the item's top-left corner
    float uMin, uMax, vMin, vMax;
    int nTile;
};

class Y2DSpriteItem {
public:
    Y2DSpriteItem();

    bool Init(Y3DDevice* device, Y2DSprite* sprite, const RECT* rect);
    bool Release();
    bool DrawToBack(float x, float y, Y3DPackedColor color, int degrees, const POINT* center,
                    bool linear, float scaleX, float scaleY);
    bool DrawPiece(float x, float y, Y3DPackedColor color, int degrees, const POINT* center,
                   const Y2DSpritePiece* piece, float scaleX, float scaleY);

    Y3DDevice* m_pDevice;
    Y2DSprite* m_pSprite;
    RECT m_Rect;
    Y3DStream* m_pStream;
    YLinkedList m_Pieces;  // of Y2DSpritePiece*
};

class Y2DSprite : public Y3DNamedObject {
public:
    Y2DSprite();

    bool Init(Y3DDevice* device, const char* fileName, int width, int height,
              Y3DPackedColor colorKey, int itemCount, const RECT* items, bool buildNow,
              bool keepSurface);
    bool Release();
    bool BuildTextures();
    bool BuildItems();
    void ReleaseTextures();
    void ReleaseItems();
    bool SetCurrentItem(int index);
    Y2DSpriteItem* GetItem(int index) const;
    Y3DTexture* GetTileTexture(int index) const;
    bool GetTileIntersection(int tile, const RECT* itemRect, RECT* texRect, RECT* overlap) const;
    bool DrawToBack(int x, int y);

    Y3DDevice* m_pDevice;
    bool m_bNoRender;
    int m_nTileCount;
    D3DFORMAT m_SurfaceFormat;
    Y3DSurface* m_pSurface;
    RECT* m_pItemRects;
    bool m_bTexturesBuilt;
    bool m_bItemsBuilt;
    YLinkedList m_Tiles;  // of Y2DSpriteTile*
    YLinkedList m_Items;  // of Y2DSpriteItem*
    int m_nWidth;
    int m_nHeight;
    int m_nRotation;
    POINT m_Center;
    D3DBLEND m_SrcBlend;
    D3DBLEND m_DestBlend;
    Y3DPackedColor m_Color;
    float m_fScaleX;
    float m_fScaleY;
    bool m_bLinear;
    int m_nCurrentItem;
    int m_nItemCount;
    Y2DSpriteItem* m_pCurrentItem;

private:
    bool m_bListsReady;
    bool m_bCounted;  // Init raised the engine's sprite total
};
