// Basic Win32 types and macros, with the widths the engine's records rely on.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Built on a fixed 32-bit type because long has 64 bits on 64-bit Linux, which would change the
// layout of records.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int32_t HRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef WORD ATOM;
typedef DWORD COLORREF;

// Each handle gets its own incomplete struct, so the compiler rejects passing, say, an HMENU as an
// HWND. HANDLE and HGDIOBJ are plain void pointers and accept them all.
#define DECLARE_SR_HANDLE(name) typedef struct name##__* name
typedef void* HANDLE;
DECLARE_SR_HANDLE(HWND);
DECLARE_SR_HANDLE(HINSTANCE);
DECLARE_SR_HANDLE(HICON);
DECLARE_SR_HANDLE(HCURSOR);
DECLARE_SR_HANDLE(HBRUSH);
DECLARE_SR_HANDLE(HMENU);
DECLARE_SR_HANDLE(HDC);
DECLARE_SR_HANDLE(HFONT);
DECLARE_SR_HANDLE(HBITMAP);
DECLARE_SR_HANDLE(HKEY);
DECLARE_SR_HANDLE(HMONITOR);
typedef void* HGDIOBJ;
typedef HINSTANCE HMODULE;
#undef DECLARE_SR_HANDLE

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// All bits set, thus distinct from null; code that takes a HANDLE has to test for both.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

#define WINAPI
#define CALLBACK
#define APIENTRY
#define IN
#define OUT

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
// Only the sign counts: the E_ codes have the top bit set and are negative as 32-bit integers,
// while S_FALSE is 1 and so still a success.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The first argument is the low half: MAKEWORD(0x34, 0x12) is 0x1234. MAKELONG follows the same
// order with words.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// Passing through DWORD keeps the upper half of a 64-bit LPARAM zero even when the packed value is
// negative as a LONG.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The cast to short restores the sign: a low word of 0xFFFF gives -1, not 65535, as coordinates
// left of or above the origin need.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Red sits in the lowest byte: RGB(1, 2, 3) is 0x030201, and the three getters below take it apart
// in that order.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef POINT* LPPOINT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef SIZE* LPSIZE;

// Both views share the same eight bytes; LowPart is the low half of QuadPart only on a
// little-endian machine.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef const GUID& REFIID;
typedef const GUID& REFGUID;
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; i++)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// A type change that would alter the record layouts stops the build here.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "Win32 widths");
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8, "Win32 records");
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(SYSTEMTIME) == 16 && sizeof(GUID) == 16, "Win32 records");

#define ZeroMemory(p, n) memset((p), 0, (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))
// The size comes before the fill value, the reverse of memset.
#define FillMemory(p, n, v) memset((p), (v), (n))

// COM basics shared by the interface-shaped parts of the platform layer.
typedef const GUID* LPCGUID;
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through the interface, so its holder
    // has to give it up with Release.
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// Rectangle helpers. An empty intersection empties the result and returns FALSE.
inline BOOL IsRectEmpty(const RECT* r)
{
    // The right and bottom edges are exclusive, so equal edges mean empty; a null pointer counts
    // as empty too.
    return !r || r->left >= r->right || r->top >= r->bottom;
}
inline BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Worked out in a local first, so dst may be the same rectangle as a or b. The larger left and
    // top and the smaller right and bottom are taken: (0,0,10,10) with (5,5,20,20) gives
    // (5,5,10,10).
    RECT r = {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
              a->right < b->right ? a->right : b->right,
              a->bottom < b->bottom ? a->bottom : b->bottom};
    if (IsRectEmpty(&r)) {
        // Rectangles that merely touch, such as one ending at 10 and one starting at 10, land
        // here. Null arguments return earlier and leave dst as it was.
        dst->left = dst->top = dst->right = dst->bottom = 0;
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
inline BOOL SetRect(RECT* r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    return TRUE;
}
