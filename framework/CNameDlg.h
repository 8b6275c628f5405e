// Asks for a name in one edit box; OK (the button or Enter) ends it with 0 once the name is
// not empty, Esc never ends it.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class YButton;
class YEdit;

// Handed to DoModal: the name to start from, and the buffer of nSize bytes that receives the
// name typed.
struct NameDlgData {
    char* pName;
    int32_t nSize;
};

class CNameDlg : public MWindow {
public:
    explicit CNameDlg(const char* name);
    ~CNameDlg() override;

    void OnCommand(YWnd* child, int code) override;
    void OnCancel() override;
    void OnOK() override;
    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void Close() override;
    // A NameDlgData.
    bool SetData(void* data) override;
    bool GetData(void* data) override;

    bool SetName(const char* name);
    // The edit box's text in out, cut to size - 1 bytes at a character boundary.
    bool GetName(char* out, int size);

    YButton* m_pOkButton;
    YEdit* m_pEdit;
};
