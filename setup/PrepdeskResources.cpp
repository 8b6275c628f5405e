// The setup program's resources: the configuration dialog's template and the program icon.
#include "setup/Resource.h"

namespace {

// The order of the items is the order in which Tab visits them: resolution list, OK, texture list.
// Cancel has no WS_TABSTOP and is passed over. The four numbers that close an entry are x, y,
// width and height in dialog units; for a combo box the height includes the opened list.
// SetEnglishTexts replaces the texts given here once the dialog is created.
const AfxDialogItemTemplate kConfigDialogItems[] = {
    {"ComboBox", nullptr, IDC_COMBO_RESOLUTION,
     WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 19, 24, 125,
     124},
    // "贴图质量"
    {"Button", "\xCC\xF9\xCD\xBC\xD6\xCA\xC1\xBF", IDC_STATIC_TEXTURE,
     WS_CHILD | WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 7, 58, 150, 40},
    // "确定"
    {"Button", "\xC8\xB7\xB6\xA8", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 52,
     112, 50, 14},
    // "取消"
    {"Button", "\xC8\xA1\xCF\xFB", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 107, 112, 50,
     14},
    // "分辨率"
    {"Button", "\xB7\xD6\xB1\xE6\xC2\xCA", IDC_STATIC_RESOLUTION,
     WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 7, 7, 150, 42},
    {"ComboBox", nullptr, IDC_COMBO_TEXTURE,
     WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 19, 74, 125, 83},
};

// DS_SETFONT makes the point size and the face name below count. The item count is computed from
// the array, so adding a control needs no second change here.
const AfxDialogTemplate kConfigDialog = {
    IDD_CONFIG_DIALOG,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0, 0, 164, 133,
    "\xD3\xCE\xCF\xB7\xC9\xE8\xD6\xC3", // "游戏设置"
    9,
    "\xCB\xCE\xCC\xE5", // "宋体"
    kConfigDialogItems,
    (int)(sizeof(kConfigDialogItems) / sizeof(kConfigDialogItems[0])),
};

// Maps each letter used in kIconRows to a color; the top byte is 0xFF throughout. The blank has no
// entry.
const AfxIconPaletteEntry kIconPalette[] = {
    {'k', 0xFF000000}, {'d', 0xFF808080}, {'g', 0xFFC0C0C0}, {'w', 0xFFFFFFFF},
    {'s', 0xFF5A8CE6}, {'e', 0xFF3C8C3C}, {'r', 0xFFE02020}, {'y', 0xFFFFE000},
};

// One string per pixel row and one character per pixel. kMainIcon states 32 by 32 and passes no
// separate row count, so the array must keep 32 rows of 32 characters.
const char* const kIconRows[] = {
    "                                ",
    "                                ",
    " wwwwwwwwwwwwwwwwwwwwwwwwwwwwwk ",
    " wgggggggggggggggggggggggggggdk ",
    " wgggggggggggggggggggggggggggdk ",
    " wggdddddddddddddddddddddddwgdk ",
    " wggdsssssssssssssssssssssswgdk ",
    " wggdssssssssssrssssskssksswgdk ",
    " wggdsssssssrssrssrskkkkksswgdk ",
    " wggdssssssssssrssssskssssswgdk ",
    " wggdsssssssssssssssssssssswgdk ",
    " wggdsssssrrrrsssrrrrsssssswgdk ",
    " wggdsssssssssssssssssssssswgdk ",
    " wggdssssssssssrssssssssssswgdk ",
    " wggdsssssssrssrssrsssssssswgdk ",
    " wggdssssssssssrssssssssssswgdk ",
    " wggdeeeeeeeeeeeeeeeeeeeeeewgdk ",
    " wggdeeeeeeeeeeeeeeeeeeeeeewgdk ",
    " wggdeeeeeeeeeeeeeeeeeeeeeewgdk ",
    " wggdeeeeeeeeeeeeeeeeeeeeeewgdk ",
    " wggwwwwwwwwwwwwwwwwwwwwwwwwgdk ",
    " wgggggggggggggggggggggggyyggdk ",
    " wddddddddddddddddddddddddddddk ",
    " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
    "            dddddddd            ",
    "            dddddddd            ",
    "        wwwwwwwwwwwwwwwk        ",
    "        wggggggggggggggk        ",
    "        kkkkkkkkkkkkkkkk        ",
    "                                ",
    "                                ",
    "                                ",
};

const AfxIconResource kMainIcon = {
    IDR_MAINFRAME, 32, 32, kIconPalette, (int)(sizeof(kIconPalette) / sizeof(kIconPalette[0])),
    kIconRows,
};

const AfxDialogTemplate* const kDialogs[] = {&kConfigDialog};
const AfxIconResource* const kIcons[] = {&kMainIcon};

} // namespace

// The two counts are literals and must grow with kDialogs and kIcons. The extern declaration in
// Resource.h gives this const object external linkage, so that include has to stay.
const AfxResourceTable g_PrepdeskResources = {kDialogs, 1, kIcons, 1};
