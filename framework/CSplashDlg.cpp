/*
 * Creates a window from its layout section, adds the OK button only on request, and ends the
 * dialog when that button is clicked.
 */
#include "framework/CSplashDlg.h"

#include "ui/YButton.h"

CSplashDlg::CSplashDlg(const char* name) : MWindow(name), m_pOkButton(nullptr)
{
}

CSplashDlg::~CSplashDlg()
{
}

bool CSplashDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                        const char* section, bool okButton)
{
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    if (okButton) {
        m_pOkButton = CreateButton(packagePath, file, "okbtn", "CSplashDlg::Create", true);
        if (!m_pOkButton) {
            Release();
            return false;
        }
    }
    return true;
}

void CSplashDlg::Close()
{
}

void CSplashDlg::OnCommand(YWnd* child, int code)
{
    // Without a button m_pOkButton is null, so the test of child keeps a null sender from
    // matching.
    if (code == YWNDNOTIFY_CLICKED && child && child == m_pOkButton)
        EndDialog(MODAL_OK);
}
