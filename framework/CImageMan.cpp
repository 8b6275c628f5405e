/*
 * Keeps sprites in numbered slots and draws single items of them, either at the manager's scale or
 * unscaled. After Init a slot is loaded, drawn as often as needed and released before it can take
 * another image. Each slot remembers the item last selected, and m_Reported the slot and item
 * pairs already logged as invalid, so a bad draw repeated every frame fills one line.
 */
#include "framework/CImageMan.h"

#include <new>

#include "framework/CGameLog.h"
#include "render/Y2DSprite.h"

static void EmptySlot(ImageSlot* slot)
{
    slot->pSprite = nullptr;
    slot->nItemCount = 0;
    // No valid item equals -1, so the first draw always selects its item.
    slot->nCurrentItem = -1;
    slot->nWidth = 0;
    slot->nHeight = 0;
}

CImageMan::CImageMan() : m_pDevice(nullptr), m_fScaleX(1.0f), m_fScaleY(1.0f)
{
    for (ImageSlot& slot : m_Slots)
        EmptySlot(&slot);
}

CImageMan::~CImageMan()
{
}

bool CImageMan::Init(Y3DDevice* device)
{
    if (!device)
        return false;
    m_pDevice = device;
    // The slots are emptied without freeing sprites, so Release has to come before a second Init.
    for (ImageSlot& slot : m_Slots)
        EmptySlot(&slot);
    m_Reported.clear();
    return true;
}

void CImageMan::Release()
{
    for (int i = 0; i < IMAGEMAN_SLOTS; ++i)
        ReleaseImage(i);
    m_Reported.clear();
    m_pDevice = nullptr;
}

bool CImageMan::LoadImage(int slot, const char* file, int width, int height, int itemCount,
                          const RECT* items, const POINT* hotSpot)
{
    static const char* kSource = "CImageMan::LoadImage";
    if (!m_pDevice || slot < 0 || slot >= IMAGEMAN_SLOTS)
        return false;
    ImageSlot& s = m_Slots[slot];
    // An occupied slot keeps its image; the caller must release it first.
    if (s.pSprite) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Slot %d has been used by other image", slot);
        return false;
    }
    Y2DSprite* sprite = new (std::nothrow) Y2DSprite;
    if (!sprite) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to create Y2DSprite object");
        return false;
    }
    // The slot is written only after this succeeds, so a failed load leaves it empty and free for
    // another try.
    if (!sprite->Init(m_pDevice, file, width, height, 0, itemCount, items, true, false)) {
        sprite->Release();
        delete sprite;
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to initialize Y2DSprite object from file %s",
                      file ? file : "");
        return false;
    }
    if (hotSpot)
        sprite->m_Center = *hotSpot;
    s.pSprite = sprite;
    s.nItemCount = itemCount;
    s.nCurrentItem = -1;
    s.nWidth = width;
    s.nHeight = height;
    // Forgets the slot's logged misses, so errors with the new image are reported afresh. erase
    // returns the next iterator, which keeps the loop valid while it removes entries.
    for (auto it = m_Reported.begin(); it != m_Reported.end();)
        it = it->first == slot ? m_Reported.erase(it) : std::next(it);
    return true;
}

void CImageMan::Draw(int slot, int x, int y, int item, float scaleX, float scaleY,
                     const char* source)
{
    if (slot < 0 || slot >= IMAGEMAN_SLOTS)
        return;
    ImageSlot& s = m_Slots[slot];
    // An empty slot has an item count of 0 and ends here as well; a slot number out of range was
    // already dropped without a log line.
    if (item < 0 || item >= s.nItemCount || !s.pSprite) {
        if (m_Reported.insert(std::make_pair(slot, item)).second)
            g_GameLog.Log(GAMELOG_ERROR, source, "Invalid item index");
        return;
    }
    if (item != s.nCurrentItem) {
        s.pSprite->SetCurrentItem(item);
        s.nCurrentItem = item;
    }
    // Set on every draw, since scaled and unscaled draws share the sprite and would otherwise
    // inherit each other's scale.
    s.pSprite->m_fScaleX = scaleX;
    s.pSprite->m_fScaleY = scaleY;
    s.pSprite->DrawToBack(x, y);
}

void CImageMan::DrawToBack(int slot, int x, int y, int item)
{
    // Positions scale with the image and are cut to whole pixels: x = 101 at a scale of 1.5 gives
    // 151.
    Draw(slot, (int)(x * m_fScaleX), (int)(y * m_fScaleY), item, m_fScaleX, m_fScaleY,
         "CImageMan::DrawToBack");
}

void CImageMan::DrawWithoutScale(int slot, int x, int y, int item)
{
    Draw(slot, x, y, item, 1.0f, 1.0f, "CImageMan::DrawWithoutScale");
}

void CImageMan::ReleaseImage(int slot)
{
    if (slot < 0 || slot >= IMAGEMAN_SLOTS)
        return;
    ImageSlot& s = m_Slots[slot];
    if (s.pSprite) {
        s.pSprite->Release();
        delete s.pSprite;
    }
    EmptySlot(&s);
}

void CImageMan::GetItemSize(int slot, int item, int* width, int* height)
{
    int w = 0;
    int h = 0;
    // An unknown slot or item yields 0 by 0, and either output may be null. The right and bottom
    // edges lie outside the item: left 10 and right 42 make a width of 32.
    if (slot >= 0 && slot < IMAGEMAN_SLOTS && m_Slots[slot].pSprite) {
        const Y2DSpriteItem* entry = item >= 0 ? m_Slots[slot].pSprite->GetItem(item) : nullptr;
        if (entry) {
            w = entry->m_Rect.right - entry->m_Rect.left;
            h = entry->m_Rect.bottom - entry->m_Rect.top;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}
