// String, icon and cursor resources. A program has no resource script here: it registers its
// resources once at start, and LoadString, LoadIcon and LoadCursor read that table (the
// instance handle is not looked at).
#pragma once
#include "platform/core/WinTypes.h"

#define MAKEINTRESOURCE(id) ((LPSTR)(uintptr_t)(WORD)(id))
#define MAKEINTRESOURCEA MAKEINTRESOURCE
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

// System cursors and icons (LoadCursor and LoadIcon with a null instance).
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// Registers (or replaces) a string resource; the text is GBK and copied.
void RegisterStringResource(UINT id, const char* text);
// Registers an icon resource: a BMP file, by a path relative to the program's folder (or
// absolute); the file is read when the icon is loaded.
void RegisterIconResource(UINT id, const char* imageFilePath);

// Copies the string into the buffer, cut to size - 1 bytes (never inside a GBK pair), and
// returns the bytes copied; 0 and an empty buffer for an unknown id.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);
#define LoadStringA LoadString
// A registered icon (by MAKEINTRESOURCE id) or, with a null instance, a system icon; null
// when the id is unknown or its file cannot be read. Icons live until the program ends.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
#define LoadIconA LoadIcon
// The system cursors above; null for anything else.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
#define LoadCursorA LoadCursor

// The program's instance handle (the same value for every module name).
HMODULE GetModuleHandle(LPCSTR moduleName);
#define GetModuleHandleA GetModuleHandle

#define BLACK_BRUSH 4
#define WHITE_BRUSH 0
// Stock objects are tokens: the window layer draws no backgrounds.
HGDIOBJ GetStockObject(int object);
