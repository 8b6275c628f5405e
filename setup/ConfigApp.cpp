#include "setup/ConfigApp.h"

#include "setup/ConfigDlg.h"

CConfigApp::CConfigApp() {}

BOOL CConfigApp::InitInstance()
{
    Enable3dControls();
    CConfigDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog is the whole program: no message loop follows.
    return FALSE;
}

BOOL CConfigApp::OnCmdMsg(UINT id)
{
    if (id == ID_HELP) {
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id);
}
