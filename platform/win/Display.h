// Display modes and the gamma ramp over SDL's display modes and window gamma, and the screen
// device context that the display queries take.
//
// Modes are those of SDL's display 0, each listed at 32 and at 16 bits per pixel. A mode set
// with ChangeDisplaySettings is the one the program's full-screen windows use. A changed
// mode and a changed gamma ramp are put back when the program ends, also by a signal or a
// crash, since the display keeps them after the process.
#pragma once
#include "platform/core/WinTypes.h"

#define CCHDEVICENAME 32
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};
typedef DEVMODE DEVMODEA;
typedef DEVMODE* LPDEVMODE;

#define DM_POSITION 0x00000020L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

// deviceName must be null (the one display). modeNum: 0, 1, ... through the list, or
// ENUM_CURRENT_SETTINGS (the mode in use) or ENUM_REGISTRY_SETTINGS (the desktop's mode).
BOOL EnumDisplaySettings(LPCSTR deviceName, DWORD modeNum, DEVMODE* mode);
#define EnumDisplaySettingsA EnumDisplaySettings
// mode null: back to the desktop's mode. CDS_TEST only tells whether the mode exists. Fields
// missing from dmFields keep the current values; a frequency of 0 or 1 takes any.
LONG ChangeDisplaySettings(DEVMODE* mode, DWORD flags);
#define ChangeDisplaySettingsA ChangeDisplaySettings

// The screen device context: GetDC of any window (or null) gives it; ReleaseDC returns 1.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define VREFRESH 116
// The current mode's figures for the screen context; 0 for any other context or index.
int GetDeviceCaps(HDC hdc, int index);

// The ramp is WORD[3][256]: red, green, blue. It applies to every window of the program
// (windows made later take it too). Get reads the ramp in force; Set fails while the program
// has no window.
BOOL GetDeviceGammaRamp(HDC hdc, LPVOID ramp);
BOOL SetDeviceGammaRamp(HDC hdc, LPVOID ramp);
