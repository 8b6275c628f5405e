/*
 * Lets the user type a name and copies it out as GBK text that fits the caller's buffer. Create
 * builds the button and the edit box; SetData then fills the box from the caller's buffer and
 * GetData writes the result into that same buffer. The button goes through OnOK, which refuses an
 * empty name.
 */
#include "framework/CNameDlg.h"

#include <cstring>
#include <new>

#include "framework/CGameLog.h"
#include "platform/core/Crt.h"
#include "ui/YButton.h"
#include "ui/YEdit.h"
#include "ui/YWndManager.h"

CNameDlg::CNameDlg(const char* name) : MWindow(name), m_pOkButton(nullptr), m_pEdit(nullptr)
{
}

CNameDlg::~CNameDlg()
{
}

bool CNameDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                      const char* section)
{
    static const char* src = "CNameDlg::Create";
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    m_pOkButton = CreateButton(packagePath, file, "okbtn", src, false);
    if (!m_pOkButton) {
        Release();
        return false;
    }
    m_pEdit = new (std::nothrow) YEdit("name_edit");
    if (!m_pEdit) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create edit objects %s", "name_edit");
        Release();
        return false;
    }
    if (!m_pManager->Create_Edit(packagePath, file, "name_edit", m_pEdit) ||
        !AttachControl(m_pEdit)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to call Create_Edit() %s", "name_edit");
        // The edit box is deleted here on either failure, and the cleared pointer makes SetName
        // fail and GetName return an empty text.
        delete m_pEdit;
        m_pEdit = nullptr;
        Release();
        return false;
    }
    m_pEdit->m_TextColor = 0xFF000000;
    m_nOKCode = 0;
    return true;
}

void CNameDlg::Close()
{
}

// Deliberately empty, so cancelling leaves the dialog open.
void CNameDlg::OnCancel()
{
}

void CNameDlg::OnOK()
{
    if (m_pEdit && !m_pEdit->m_Text.IsEmpty())
        EndDialog(m_nOKCode);
}

void CNameDlg::OnCommand(YWnd* child, int code)
{
    if (code == YWNDNOTIFY_CLICKED && child && child == m_pOkButton)
        OnOK();
}

bool CNameDlg::SetName(const char* name)
{
    if (!m_pEdit)
        return false;
    m_pEdit->SetText(YString(name ? name : ""));
    return true;
}

bool CNameDlg::GetName(char* out, int size)
{
    if (!out || size <= 0)
        return false;
    const unsigned char* text =
            (const unsigned char*)(m_pEdit ? m_pEdit->m_Text.GetText() : "");
    int n = 0;
    while (text[n]) {
        // A lead byte and its second byte count as one step, so the cut never splits a character.
        // With size 4 and two letters followed by a two-byte character, 2 + 2 exceeds 3 and only
        // the letters are copied. A lead byte right before the terminator counts as one byte,
        // which keeps the scan inside the text.
        int step = (IsGbkLeadByte(text[n]) && text[n + 1]) ? 2 : 1;
        if (n + step > size - 1)
            break;
        n += step;
    }
    memcpy(out, text, (size_t)n);
    out[n] = 0;
    return true;
}

bool CNameDlg::SetData(void* data)
{
    const NameDlgData* d = (const NameDlgData*)data;
    // A null pName starts with an empty box; nSize matters only to GetData.
    return d && SetName(d->pName);
}

bool CNameDlg::GetData(void* data)
{
    const NameDlgData* d = (const NameDlgData*)data;
    return d && GetName(d->pName, d->nSize);
}
