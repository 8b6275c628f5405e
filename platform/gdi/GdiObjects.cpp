// Device contexts, the object registry, DIB sections and the DC's state.
#include <cstdlib>
#include <unordered_map>

#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiInternal.h"

namespace gdi {
namespace {

// A 16384 x 16384 DIB at 4 bytes a pixel is exactly this size and still passes; one more row does
// not.
constexpr uint64_t kMaxDibBytes = 1ull << 30;

// Live DCs by handle. A handle is looked up here before it is used as a pointer, so a stale or
// foreign one is simply not found. The map is never freed, which keeps it usable for static
// destructors at exit.
std::unordered_map<HDC, DcObject*>& Dcs()
{
    static auto* dcs = new std::unordered_map<HDC, DcObject*>();
    return *dcs;
}

std::unordered_map<HGDIOBJ, GdiObject*>& Objects()
{
    static auto* objects = new std::unordered_map<HGDIOBJ, GdiObject*>();
    return *objects;
}

// The objects a new DC starts with: the default font and a 1 x 1 bitmap that draws nothing.
FontObject* StockFont()
{
    static FontObject* font = [] {
        FontRequest req;
        auto* f = new FontObject();
        f->stock = true;
        // If no font can be created this stays null, and text calls on a DC that holds the stock
        // font return FALSE.
        f->font = FontInstance::Create(req);
        RegisterObject(f);
        return f;
    }();
    return font;
}

BitmapObject* StockBitmap()
{
    static BitmapObject* bitmap = [] {
        auto* b = new BitmapObject();
        b->stock = true;
        b->width = 1;
        b->height = 1;
        RegisterObject(b);
        return b;
    }();
    return bitmap;
}

// The caller must make sure that no DC still points at the object.
void Destroy(GdiObject* obj)
{
    Objects().erase(static_cast<HGDIOBJ>(obj));
    delete obj;
}

// Drops one selection; an object deleted while selected goes now.
void Deselect(GdiObject* obj)
{
    if (!obj)
        return;
    obj->selections--;
    // Stock objects are shared between DCs, so they survive a count of zero.
    if (obj->selections <= 0 && obj->deletePending && !obj->stock)
        Destroy(obj);
}

HDC NewDc()
{
    auto* dc = new DcObject();
    dc->font = StockFont();
    dc->bitmap = StockBitmap();
    // Counted like a later selection, because SelectObject and DeleteDC drop these through
    // Deselect.
    dc->font->selections++;
    dc->bitmap->selections++;
    HDC h = reinterpret_cast<HDC>(dc);
    Dcs()[h] = dc;
    return h;
}

} // namespace

// Guards both registries, the objects in them and the DCs' state. The mutex is not recursive: the
// public calls take it, while the helpers expect it to be held and must not lock it again.
std::mutex& GdiLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// The pixel pointer CreateDIBSection handed out dies here. Its failed allocation also ends here
// with null bits, which free accepts.
BitmapObject::~BitmapObject()
{
    std::free(bits);
}

DcObject* FindDc(HDC hdc)
{
    if (!hdc)
        return nullptr;
    auto it = Dcs().find(hdc);
    return it == Dcs().end() ? nullptr : it->second;
}

// An object deleted while selected stays in the map but is hidden from its handle, so it can be
// neither selected nor deleted a second time.
GdiObject* FindObject(HGDIOBJ obj)
{
    if (!obj)
        return nullptr;
    auto it = Objects().find(obj);
    if (it == Objects().end() || it->second->deletePending)
        return nullptr;
    return it->second;
}

// The handle is the address of the GdiObject base, the same value Destroy erases by.
HGDIOBJ RegisterObject(GdiObject* obj)
{
    HGDIOBJ h = static_cast<void*>(obj);
    Objects()[h] = obj;
    return h;
}

} // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    return NewDc();
}

BOOL DeleteDC(HDC hdc)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    Dcs().erase(hdc);
    // Releasing the last selection frees an object whose DeleteObject was postponed.
    Deselect(dc->font);
    Deselect(dc->bitmap);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD)
{
    // Cleared before the checks, so a refused call leaves null rather than the caller's old
    // pointer.
    if (bits)
        *bits = nullptr;
    std::lock_guard<std::mutex> lock(GdiLock());
    if (!bmi || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB)
        return nullptr;
    // Widened before negating: INT32_MIN becomes 2147483648 instead of overflowing, and is refused
    // below.
    int64_t height = h.biHeight < 0 ? -(int64_t)h.biHeight : (int64_t)h.biHeight;
    uint64_t stride = (uint64_t)h.biWidth * 4;
    // Cannot wrap: under 2^31 pixels wide, times 4, times at most 2^31 rows stays below 2^64.
    uint64_t size = stride * (uint64_t)height;
    if (height > INT32_MAX || size > kMaxDibBytes)
        return nullptr;
    auto* bm = new BitmapObject();
    bm->bits = (uint8_t*)std::calloc(1, (size_t)size);
    if (!bm->bits) {
        delete bm;
        return nullptr;
    }
    bm->width = h.biWidth;
    bm->height = (int)height;
    // A negative height means the top row comes first in memory.
    bm->topDown = h.biHeight < 0;
    bm->stride = (size_t)stride;
    if (bits)
        *bits = bm->bits;
    return reinterpret_cast<HBITMAP>(RegisterObject(bm));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    GdiObject* o = FindObject(obj);
    if (!dc || !o)
        return nullptr;
    GdiObject* previous = nullptr;
    if (o->type == ObjType::Font) {
        previous = dc->font;
        if (previous == o)
            return obj;
        dc->font = static_cast<FontObject*>(o);
    } else {
        // A bitmap is selected into one memory DC at a time.
        previous = dc->bitmap;
        // Must precede the check below, which would refuse a bitmap already selected in this same
        // DC.
        if (previous == o)
            return obj;
        if (o->selections > 0 && !o->stock)
            return nullptr;
        dc->bitmap = static_cast<BitmapObject*>(o);
    }
    o->selections++;
    // The previous object's handle is what the caller gets back; it stays valid unless it was
    // deleted while selected, in which case it goes now.
    HGDIOBJ prevHandle = static_cast<void*>(previous);
    // Worked out before Deselect, which may free the object. A font deleted while one DC holds it
    // has a count of 1 here, so the caller gets null instead of a dead handle.
    bool gone = previous->deletePending && previous->selections <= 1 && !previous->stock;
    Deselect(previous);
    return gone ? nullptr : prevHandle;
}

// Stock objects report success and stay, selected ones are only marked for Deselect to free, and
// the rest go at once.
BOOL DeleteObject(HGDIOBJ obj)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    GdiObject* o = FindObject(obj);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->selections > 0) {
        o->deletePending = true;
        return TRUE;
    }
    Destroy(o);
    return TRUE;
}

BOOL GdiFlush()
{
    return TRUE;
}

int SetMapMode(HDC hdc, int mode)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || mode != MM_TEXT)
        return 0;
    int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}

int SetBkMode(HDC hdc, int mode)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    std::lock_guard<std::mutex> lock(GdiLock());
    DcObject* dc = FindDc(hdc);
    if (!dc)
        return GDI_ERROR;
    UINT previous = dc->textAlign;
    // TA_CENTER and TA_BASELINE serve as masks here: their bits include those of TA_RIGHT and
    // TA_BOTTOM, so the other alignments pass too.
    dc->textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
    return previous;
}
