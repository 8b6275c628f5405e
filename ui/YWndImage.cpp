/*
 * Keeps a sprite's description apart from the sprite itself. Create stores the file, the area, the
 * colour key and its own copy of the item rectangles; BuildSprite makes the sprite from them and
 * ReleaseSprite drops it, so it can be rebuilt without a new Create. Drawing and selecting do
 * nothing while no sprite is built.
 */
#include "ui/YWndImage.h"

#include <cstring>
#include <new>

#include "render/Y2DSprite.h"

YWndImage::YWndImage()
    : YData("image"), m_Area{0, 0, 0, 0}, m_pItems(nullptr), m_nItemCount(0), m_ColorKey(0),
      m_pSprite(nullptr), m_pDevice(nullptr)
{
    SetClassName("YWndImage");
}

YWndImage::~YWndImage()
{
    delete[] m_pItems;
    m_pItems = nullptr;
    YWndImage::ReleaseSprite();
}

bool YWndImage::Create(Y3DDevice* device, const YString& file, const RECT* area,
                       Y3DPackedColor colorKey, int itemCount, const RECT* items)
{
    if (!device || file.IsEmpty())
        return false;
    // The copy is made before any member changes, so a failed allocation leaves the former
    // description intact.
    RECT* copy = nullptr;
    if (itemCount > 0 && items) {
        copy = new (std::nothrow) RECT[itemCount];
        if (!copy)
            return false;
        memcpy(copy, items, sizeof(RECT) * (size_t)itemCount);
    } else {
        itemCount = 0;
    }
    m_pDevice = device;
    m_Area = area ? *area : RECT{0, 0, 0, 0};
    m_ColorKey = colorKey;
    delete[] m_pItems;
    m_pItems = copy;
    m_nItemCount = itemCount;
    m_File = file;
    return true;
}

void YWndImage::SelectItem(int item)
{
    if (item >= 0 && item < m_nItemCount && m_pSprite)
        m_pSprite->SetCurrentItem(item);
}

void YWndImage::Draw(int x, int y)
{
    if (m_pSprite)
        m_pSprite->DrawToBack(x, y);
}

bool YWndImage::ReleaseSprite()
{
    if (m_pSprite) {
        m_pSprite->Release();
        delete m_pSprite;
        m_pSprite = nullptr;
    }
    return true;
}

// An existing sprite makes this fail, so callers release first. m_pSprite is set only after Init
// succeeds; a failed sprite is released and deleted here.
bool YWndImage::BuildSprite()
{
    if (m_pSprite || m_File.IsEmpty())
        return false;
    Y2DSprite* sprite = new (std::nothrow) Y2DSprite;
    if (!sprite)
        return false;
    if (!sprite->Init(m_pDevice, m_File.GetText(), m_Area.right - m_Area.left,
                      m_Area.bottom - m_Area.top, m_ColorKey, m_nItemCount, m_pItems, true,
                      false)) {
        sprite->Release();
        delete sprite;
        return false;
    }
    m_pSprite = sprite;
    return true;
}
