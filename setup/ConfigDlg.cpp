/*
 * Loads the player's screen size and texture quality from config.ini, shows them in a dialog and
 * writes them back on OK. OnInitDialog sets the order: the ini path is built, the settings are
 * read, the video memory is tested while `first` is nonzero, and then the texts and the texture
 * list are filled. The width, height and texture members carry the values between these steps. A
 * failed test closes the dialog before it is shown, and OnOK is the one place that writes the
 * file.
 */
#include "setup/ConfigDlg.h"

#include <cstdio>
#include <cstring>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/dialog/DDraw.h"

CConfigDlg::CConfigDlg(CWnd* pParent) : CDialog(CConfigDlg::IDD, pParent)
{
    m_nWidth = 800;
    m_nHeight = 600;
    m_nTexture = 1;
    m_nFirst = 1;
    m_nLanguage = 0;
    m_szProgramDir[0] = 0;
    m_szIniPath[0] = 0;
    CWinApp* app = AfxGetApp();
    m_hIcon = app ? app->LoadIcon(IDR_MAINFRAME) : nullptr;
}

void CConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMBO_TEXTURE, m_comboTexture);
    DDX_Control(pDX, IDC_COMBO_RESOLUTION, m_comboResolution);
}

BOOL CConfigDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which binds the two combo members to their controls. The
    // list calls below need that binding.
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    BuildIniPath();
    // Position -1 appends without sorting, even in a CBS_SORT list, so the indexes stay 0 for 640
    // x 480 and 1 for 800 x 600, as ReadSettings and GetSelectedResolution expect.
    m_comboResolution.InsertString(-1, "640 x 480");
    m_comboResolution.InsertString(-1, "800 x 600");
    ReadSettings();

    // Any nonzero `first` runs the test, which also replaces the texture value just read. Failure
    // gives DoModal the result 0, neither IDOK nor IDCANCEL.
    if (m_nFirst != 0 && !CheckVideoMemory()) {
        EndDialog(0);
        return FALSE;
    }

    SetEnglishTexts();
    UpdateData(FALSE);
    return TRUE;
}

void CConfigDlg::BuildIniPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so it counts as failure just like 0.
    char* slash = n > 0 && n < MAX_PATH ? strrchr(path, '\\') : nullptr;
    // Leaves room for the file name and its terminator. With a MAX_PATH of 260, a folder of 249
    // characters still fits: 249 + 10 = 259.
    if (!slash || (size_t)(slash + 1 - path) + strlen("config.ini") >= MAX_PATH) {
        // The program's path does not fit: the game starts us in its folder.
        OutputDebugString(
            "CConfigDlg::BuildIniPath(), the program's path is too long; using .\\config.ini");
        SafeStrCopy(m_szProgramDir, ".\\");
    } else {
        // Cuts the program's name but keeps the backslash, so "C:\g\a.exe" becomes "C:\g\" and the
        // file name can follow directly.
        slash[1] = 0;
        SafeStrCopy(m_szProgramDir, path);
    }
    SafeStrCopy(m_szIniPath, m_szProgramDir);
    strncat(m_szIniPath, "config.ini", sizeof(m_szIniPath) - strlen(m_szIniPath) - 1);
}

void CConfigDlg::ReadSettings()
{
    // A missing file or key gives the default in the third argument. The cast turns a stored
    // negative such as -3 back into a negative int, which SetEnglishTexts later clamps.
    m_nWidth = (int)GetPrivateProfileInt("render", "width", 800, m_szIniPath);
    m_nHeight = (int)GetPrivateProfileInt("render", "height", 600, m_szIniPath);
    m_nTexture = (int)GetPrivateProfileInt("render", "texture", 1, m_szIniPath);
    m_nFirst = (int)GetPrivateProfileInt("setup", "first", 1, m_szIniPath);

    if (m_nWidth == 640 && m_nHeight == 480)
        m_comboResolution.SetCurSel(0);
    else if (m_nWidth == 1024 && m_nHeight == 768)
        m_comboResolution.SetCurSel(2); // there is no item 2: no selection
    else
        m_comboResolution.SetCurSel(1);
}

bool CConfigDlg::CheckVideoMemory()
{
    LPDIRECTDRAW pDD = nullptr;
    LPDIRECTDRAW2 pDD2 = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &pDD, nullptr)) ||
        FAILED(pDD->QueryInterface(IID_IDirectDraw2, (LPVOID*)&pDD2))) {
        if (pDD)
            pDD->Release();
        // Where the amount's stand-in is at fault, the notice names it instead.
        const char* notice = DirectDrawVariableNotice();
        MessageBox(notice ? notice : "Please install Microsoft DirectX 8.1 first", AfxGetAppName(),
                   MB_OK);
        return false;
    }
    // QueryInterface gave pDD2 a reference of its own, so the first interface can go now.
    pDD->Release();

    DDSCAPS caps;
    ZeroMemory(&caps, sizeof(caps));
    caps.dwCaps = DDSCAPS_LOCALVIDMEM;
    DWORD total = 0, free = 0;
    HRESULT hr = pDD2->GetAvailableVidMem(&caps, &total, &free);
    pDD2->Release();
    if (FAILED(hr)) {
        // "获取 Local video memory 信息失败!"
        MessageBox("\xBB\xF1\xC8\xA1 Local video memory \xD0\xC5\xCF\xA2\xCA\xA7\xB0\xDC!",
                   AfxGetAppName(), MB_OK);
        return false;
    }

    // The bounds are 4 MiB and 8 MiB: 4194303 gives 0, 4194304 gives 1 and 8388608 gives 2. The
    // list has two items, so SetEnglishTexts lowers the 2 to 1.
    if (total < 4194304)
        m_nTexture = 0;
    else if (total < 8388608)
        m_nTexture = 1;
    else
        m_nTexture = 2;
    return true;
}

void CConfigDlg::SetEnglishTexts()
{
    m_nLanguage = 1;
    SetWindowText("Game config");
    if (CWnd* w = GetDlgItem(IDC_STATIC_RESOLUTION))
        w->SetWindowText("Resolution");
    if (CWnd* w = GetDlgItem(IDC_STATIC_TEXTURE))
        w->SetWindowText("Texture quality");
    if (CWnd* w = GetDlgItem(IDOK))
        w->SetWindowText("Ok");
    if (CWnd* w = GetDlgItem(IDCANCEL))
        w->SetWindowText("Cancel");

    // The texture list has no CBS_SORT, so the order of adding sets the index, and that index is
    // the value stored in the file.
    m_comboTexture.AddString("Low quality texture");
    m_comboTexture.AddString("High quality texture");
    if (m_nTexture < 0)
        m_nTexture = 0;
    if (m_nTexture > 1)
        m_nTexture = 1;
    m_comboTexture.SetCurSel(m_nTexture);
}

void CConfigDlg::GetSelectedResolution()
{
    switch (m_comboResolution.GetCurSel()) {
    case 0:
        m_nWidth = 640;
        m_nHeight = 480;
        break;
    case 1:
        m_nWidth = 800;
        m_nHeight = 600;
        break;
    case 2:
        m_nWidth = 1024;
        m_nHeight = 768;
        break;
    default: // no selection: the file's values stay
        break;
    }
}

void CConfigDlg::OnOK()
{
    UpdateData(TRUE);
    GetSelectedResolution();
    m_nTexture = m_comboTexture.GetCurSel();

    char value[16];
    snprintf(value, sizeof(value), "%d", m_nWidth);
    WritePrivateProfileString("render", "width", value, m_szIniPath);
    snprintf(value, sizeof(value), "%d", m_nHeight);
    WritePrivateProfileString("render", "height", value, m_szIniPath);
    snprintf(value, sizeof(value), "%d", m_nTexture);
    WritePrivateProfileString("render", "texture", value, m_szIniPath);
    // A stored 0 skips the video memory test at the next start, so the player's own texture choice
    // is kept.
    snprintf(value, sizeof(value), "%d", 0);
    WritePrivateProfileString("setup", "first", value, m_szIniPath);
    snprintf(value, sizeof(value), "%d", m_nLanguage);
    WritePrivateProfileString("setup", "language", value, m_szIniPath);

    CDialog::OnOK();
}

void CConfigDlg::OnPaint()
{
    if (IsIconic()) {
        // Constructing the paint DC validates the window; without it the paint message would keep
        // coming back.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // The added 1 rounds an odd gap up: 35 units of width and a 32 unit icon give (35 - 32 +
        // 1) / 2 = 2.
        int x = (rect.right - rect.left - cxIcon + 1) / 2;
        int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CConfigDlg::OnQueryDragIcon()
{
    return (HCURSOR)m_hIcon;
}
