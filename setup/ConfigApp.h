// The setup program's application object: runs the configuration dialog and ends.
#pragma once
#include "platform/dialog/AfxWin.h"

class CConfigApp : public CWinApp {
public:
    CConfigApp();
    BOOL InitInstance() override;
    BOOL OnCmdMsg(UINT id) override;
};
