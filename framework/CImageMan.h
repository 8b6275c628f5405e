// The game's numbered 2D images: 256 slots of sprites drawn by item, in 800 x 600 layout
// coordinates scaled to the screen or in screen pixels.
#pragma once
#include <set>
#include <utility>

#include "platform/core/WinTypes.h"

class Y2DSprite;
class Y3DDevice;

#define IMAGEMAN_SLOTS 256

struct ImageSlot {
    Y2DSprite* pSprite;  // owned
    int nItemCount;
    int nCurrentItem;  // -1 none
    int nWidth;
    int nHeight;
};

class CImageMan {
public:
    CImageMan();
    virtual ~CImageMan();

    bool Init(Y3DDevice* device);
    void Release();
    // hotSpot: the point of each item that is placed at the drawing position; null for (0, 0).
    bool LoadImage(int slot, const char* file, int width, int height, int itemCount,
                   const RECT* items, const POINT* hotSpot = nullptr);
    void DrawToBack(int slot, int x, int y, int item);
    void DrawWithoutScale(int slot, int x, int y, int item);
    void ReleaseImage(int slot);
    // 0 x 0 for a slot or item that holds no image.
    void GetItemSize(int slot, int item, int* width, int* height);

    Y3DDevice* m_pDevice;
    float m_fScaleX;
    float m_fScaleY;
    ImageSlot m_Slots[IMAGEMAN_SLOTS];

private:
    void Draw(int slot, int x, int y, int item, float scaleX, float scaleY, const char* source);
    // An invalid draw is reported once for each slot and item.
    std::set<std::pair<int, int>> m_Reported;
};
