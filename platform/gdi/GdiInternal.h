// What the GDI handles point at. Every call takes GdiLock; handles are checked against the
// registry, so a stale or foreign handle fails instead of being followed.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gdi/Gdi.h"

namespace gdi {

class FontInstance;

std::mutex& GdiLock();

enum class ObjType { Font, Bitmap };

struct GdiObject {
    explicit GdiObject(ObjType t) : type(t) {}
    virtual ~GdiObject() = default;
    ObjType type;
    bool stock = false;
    bool deletePending = false;
    int selections = 0; // DCs holding it
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(ObjType::Font) {}
    std::unique_ptr<FontInstance> font;
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(ObjType::Bitmap) {}
    ~BitmapObject() override;
    int width = 0;
    int height = 0;
    bool topDown = true;
    size_t stride = 0;
    uint8_t* bits = nullptr; // null for the stock 1 x 1 bitmap, which draws nothing

    uint8_t* Row(int y) const
    {
        return bits + (topDown ? (size_t)y : (size_t)(height - 1 - y)) * stride;
    }
};

struct DcObject {
    FontObject* font = nullptr;
    BitmapObject* bitmap = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int mapMode = MM_TEXT;
    POINT pos = {0, 0}; // current position, for TA_UPDATECP
};

// Both take the lock as held.
DcObject* FindDc(HDC hdc);
GdiObject* FindObject(HGDIOBJ obj);
HGDIOBJ RegisterObject(GdiObject* obj);

} // namespace gdi
