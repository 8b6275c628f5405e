// The configuration dialog: screen resolution and texture quality, kept in config.ini.
#pragma once
#include "platform/dialog/AfxWin.h"
#include "setup/Resource.h"

class CConfigDlg : public CDialog {
public:
    explicit CConfigDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_CONFIG_DIALOG };
    CComboBox m_comboTexture;
    CComboBox m_comboResolution;
    HICON m_hIcon;
    int m_nWidth;
    int m_nHeight;
    // Index in the texture list; CheckVideoMemory may leave 2 here until SetEnglishTexts clamps
    // it.
    int m_nTexture;
    int m_nLanguage;
    // Nonzero asks for the video memory test.
    int m_nFirst;
    // Ends with a backslash.
    char m_szProgramDir[MAX_PATH];
    char m_szIniPath[MAX_PATH];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;

    // Virtual so that a derived dialog can put config.ini elsewhere; OnInitDialog calls it before
    // reading.
    virtual void BuildIniPath();
    void ReadSettings();
    bool CheckVideoMemory();
    void SetEnglishTexts();
    void GetSelectedResolution();
};
