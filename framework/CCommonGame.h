// The layer between the application object and the game: the DirectX 8.1 test, the
// framework's managers, the 800 x 600 layout scale, the package path, and the window messages
// of the modal loops fed to the window toolkit's message ring.
#pragma once
#include "framework/CGame.h"

class CSoundMan;
class CImageMan;
class CGFXMan;
class CStringMan;
class YInput;
class MWndManager;

#define GAME_PACKAGE_PATH_SIZE 260

class CCommonGame : public CGame {
public:
    CCommonGame();
    ~CCommonGame() override;

    bool Init(const GameInitParams* params) override;
    bool Release() override;
    bool BeforeInitY3DEngine() override;
    void OnMessage(const MSG* msg) override;

    CSoundMan* m_pSoundMan;
    CImageMan* m_pImageMan;
    CGFXMan* m_pGFXMan;
    CStringMan* m_pStringMan;
    YInput* m_pMsgInput;
    MWndManager* m_pWndManager;
    float m_fScaleX;  // width / 800
    float m_fScaleY;  // height / 600
    char m_szPackagePath[GAME_PACKAGE_PATH_SIZE];  // empty without a package

    // The DirectX probe and the notice box; the platform's unless a test sets others.
    bool (*m_pfnCheckDirectX)();
    int (*m_pfnMessageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
};
