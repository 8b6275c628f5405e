// Resource ids of the setup program.
#pragma once
#include "platform/dialog/AfxWin.h"

#define IDD_CONFIG_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_COMBO_RESOLUTION 1000
#define IDC_STATIC_RESOLUTION 1004
#define IDC_STATIC_TEXTURE 1005
#define IDC_COMBO_TEXTURE 1006

// The dialog template and the icon, as the resource script links them in.
extern const AfxResourceTable g_PrepdeskResources;
