// The dialog classes of the setup program: an application object, modal dialogs built from
// templates of controls, drop-down combo lists, dialog data exchange and message boxes.
// Texts are GBK throughout; the controls are drawn by the platform.
#pragma once
#include "platform/core/WinTypes.h"

// Command ids and message-box results.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
#ifndef MB_OK
#define MB_OK 0x00000000u
#endif

// Window styles read from dialog templates.
#ifndef WS_POPUP
#define WS_POPUP 0x80000000u
#endif
#ifndef WS_CHILD
#define WS_CHILD 0x40000000u
#endif
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x10000000u
#endif
#ifndef WS_CAPTION
#define WS_CAPTION 0x00C00000u
#endif
#ifndef WS_VSCROLL
#define WS_VSCROLL 0x00200000u
#endif
#ifndef WS_SYSMENU
#define WS_SYSMENU 0x00080000u
#endif
#ifndef WS_GROUP
#define WS_GROUP 0x00020000u
#endif
#ifndef WS_TABSTOP
#define WS_TABSTOP 0x00010000u
#endif
#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000u
#endif
#ifndef DS_SETFONT
#define DS_SETFONT 0x40u
#endif
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x80u
#endif
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x0u
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x1u
#endif
#ifndef BS_GROUPBOX
#define BS_GROUPBOX 0x7u
#endif
#ifndef CBS_DROPDOWNLIST
#define CBS_DROPDOWNLIST 0x3u
#endif
#ifndef CBS_SORT
#define CBS_SORT 0x100u
#endif
#ifndef SS_LEFT
#define SS_LEFT 0x0u
#endif
#ifndef SS_NOPREFIX
#define SS_NOPREFIX 0x80u
#endif
#ifndef CB_ERR
#define CB_ERR (-1)
#endif

#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#endif
#ifndef ICON_BIG
#define ICON_BIG 1
#endif
#ifndef SM_CXICON
#define SM_CXICON 11
#endif
#ifndef SM_CYICON
#define SM_CYICON 12
#endif

// One control of a dialog template: the window class ("Button", "ComboBox", "Static"), its
// style, its rectangle in dialog units and its text.
struct AfxDialogItemTemplate {
    const char* className;
    const char* text;
    int id;
    DWORD style;
    short x, y, cx, cy;
};

// A dialog template: style, rectangle in dialog units, caption, font and controls in tab order.
struct AfxDialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* caption;
    WORD pointSize;
    const char* faceName;
    const AfxDialogItemTemplate* items;
    int itemCount;
};

// An icon image: rows of characters, each character a palette entry (0xAARRGGBB).
struct AfxIconPaletteEntry {
    char key;
    DWORD argb;
};
struct AfxIconResource {
    UINT id;
    int width, height;
    const AfxIconPaletteEntry* palette;
    int paletteCount;
    const char* const* rows;
};

// The resources of the program, as a resource script would link them in.
struct AfxResourceTable {
    const AfxDialogTemplate* const* dialogs;
    int dialogCount;
    const AfxIconResource* const* icons;
    int iconCount;
};
void AfxSetResourceTable(const AfxResourceTable* table);
const AfxDialogTemplate* AfxFindDialogTemplate(UINT id);

class CWnd;
class CDialog;

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate),
          m_pDlgWnd(dlgWnd)
    {
    }
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR text, int maxCount) const;
    int GetWindowTextLength() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ScreenToClient(LPRECT rect) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A modal box of the text with one OK button (Esc and the close box answer IDOK too);
    // caption null: the application's name. Returns IDOK, or 0 without a display.
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // The default painting; while minimised a window paints only what OnPaint draws.
    virtual void OnPaint();
    virtual HCURSOR OnQueryDragIcon();
    // WM_COMMAND from a control or a key (LOWORD of wParam is the id); true when handled.
    // Unhandled commands go on to the application object.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
};

class CComboBox : public CWnd {
public:
    // Inserts in order under CBS_SORT, else appends. Returns the index or CB_ERR.
    int AddString(LPCTSTR text);
    // Index -1 appends. Returns the index or CB_ERR.
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // An index outside the items clears the selection and returns CB_ERR.
    int SetCurSel(int index);
    int GetLBTextLen(int index) const;
    // Copies at most maxCount - 1 characters and terminates; CB_ERR for a bad index.
    int GetLBText(int index, LPTSTR text, int maxCount) const;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog();
    ~CDialog() override;

    // For a template held in memory rather than among the resources.
    BOOL InitModalIndirect(const AfxDialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    // IDOK, IDCANCEL or what EndDialog was given; -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    // Dialog units to pixels by the dialog's font.
    void MapDialogRect(LPRECT rect) const;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp;
    const AfxDialogTemplate* m_lpDialogTemplate;
    CWnd* m_pParentWnd;
};

// DDX_Control: binds the control object to the dialog's control of that id.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A paint context for OnPaint.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

    HDC m_hDC;
    CWnd* m_pWnd;
};

int GetSystemMetrics(int index);

class CWinApp {
public:
    // A null name takes the program's file name without its folder.
    explicit CWinApp(LPCTSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    HICON LoadIcon(UINT id) const;
    // The three-dimensional look of dialogs and controls.
    BOOL Enable3dControls();
    // A command no window handled; true when handled.
    virtual BOOL OnCmdMsg(UINT id);
    // The help command: there are no help files, so it shows nothing.
    void OnHelp();

    LPCTSTR m_pszAppName;
    CWnd* m_pMainWnd;

private:
    char m_szAppName[MAX_PATH];
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);
// The entry point: runs the application object's InitInstance and, when it returns true, its
// modal work until ExitInstance. Returns the exit code.
int AfxWinMain(int argc, char* argv[]);
