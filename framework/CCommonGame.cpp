/*
 * Builds the managers the game shares on top of the base game object and takes them down again.
 * Init runs the base, works out the layout scale and package path, then makes the managers in a
 * chain that stops at the first failure. Release undoes a full or a partial Init, because a null
 * pointer marks a manager that was not made. Window messages reach the input object only while it
 * exists.
 */
#include "framework/CCommonGame.h"

#include <cstdio>
#include <new>

#include "framework/CGFXMan.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CSoundMan.h"
#include "framework/CStringMan.h"
#include "framework/GameUtil.h"
#include "framework/MWndManager.h"
#include "scene/Y3DEngine.h"
#include "ui/YInput.h"

CCommonGame::CCommonGame()
    : m_pSoundMan(nullptr), m_pImageMan(nullptr), m_pGFXMan(nullptr), m_pStringMan(nullptr),
      m_pMsgInput(nullptr), m_pWndManager(nullptr), m_fScaleX(1.0f), m_fScaleY(1.0f),
      m_szPackagePath(), m_pfnCheckDirectX(CheckDirectX81), m_pfnMessageBox(MessageBox)
{
}

// Frees no manager itself, so Release has to run before the object goes.
CCommonGame::~CCommonGame()
{
}

namespace {

// A manager made and initialised, or a critical error naming it.
template <typename T, typename InitFn>
bool MakeManager(T* made, T** out, const char* createFail, const char* initFail, InitFn init)
{
    static const char* kSource = "CCommonGame::Init";
    *out = made;
    if (!*out) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "%s", createFail);
        return false;
    }
    if (!init(*out)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "%s", initFail);
        return false;
    }
    return true;
}

} // namespace

bool CCommonGame::Init(const GameInitParams* params)
{
    // The base goes first: the size, program directory, engine and device used below are inherited
    // members.
    if (!CGame::Init(params))
        return false;
    // At 800 x 600 both factors are 1. At 1280 x 720 they differ: 1.6 across and 1.2 down.
    m_fScaleX = (float)m_nWidth * 0.00125f;
    m_fScaleY = (float)m_nHeight * 0.0016666667f;
    m_szPackagePath[0] = 0;
    if (params && params->packageFile && params->packageFile[0]) {
        int n = snprintf(m_szPackagePath, sizeof(m_szPackagePath), "%s%s", m_szProgramDir,
                         params->packageFile);
        // snprintf returns the full length it needed, without the terminator: 259 characters fit
        // the 260 bytes, 260 count as cut off.
        if (n < 0 || (size_t)n >= sizeof(m_szPackagePath)) {
            g_GameLog.Log(GAMELOG_CRITICAL, "CCommonGame::Init", "Path is too long: %s%s",
                          m_szProgramDir, params->packageFile);
            Release();
            return false;
        }
    }

    // The && chain runs in order, and each new is an argument of its own call, so after a failure
    // the later managers are not even allocated.
    bool ok =
            MakeManager(new (std::nothrow) YInput("Msg input"), &m_pMsgInput,
                        "Failed to create YInput object.", "Failed to initialize YInput object.",
                        [](YInput* input) { return input->Init(); }) &&
            MakeManager(new (std::nothrow) CSoundMan, &m_pSoundMan,
                        "Failed to create CSoundMan object.",
                        "Failed to initialize CSoundMan object.",
                        [this](CSoundMan* man) {
                            return man->Init(m_pY3DEngine->GetSoundEngine());
                        }) &&
            MakeManager(new (std::nothrow) CImageMan, &m_pImageMan,
                        "Failed to create CImageMan object.",
                        "Failed to initialize CImageMan object.",
                        [this](CImageMan* man) {
                            if (!man->Init(m_pY3DDevice))
                                return false;
                            // The scale was computed above, before the chain, so it can be handed
                            // on here.
                            man->m_fScaleX = m_fScaleX;
                            man->m_fScaleY = m_fScaleY;
                            return true;
                        }) &&
            MakeManager(new (std::nothrow) CStringMan, &m_pStringMan,
                        "Failed to create CStringMan object.",
                        "Failed to initialize CStringMan object.",
                        [this](CStringMan* man) { return man->Init(m_pY3DDevice); }) &&
            MakeManager(new (std::nothrow) MWndManager("Interface"), &m_pWndManager,
                        "Failed to create MWndManager object.",
                        "Failed to initialize MWndManager object.",
                        [this](MWndManager* man) {
                            return man->Init(this, m_szPackagePath, "Arial");
                        }) &&
            MakeManager(new (std::nothrow) CGFXMan, &m_pGFXMan,
                        "Failed to create CGFXMan object.", "Failed to initialize CGFXMan object.",
                        [this](CGFXMan* man) { return man->Init(m_pY3DEngine); });
    if (!ok) {
        Release();
        return false;
    }
    m_pY3DEngine->SetShowFPS(false);
    return true;
}

// Managers go in the order Init made them, and the base last, since they were given its engine and
// device. Each pointer is nulled after its delete, so a second call skips them.
bool CCommonGame::Release()
{
    if (m_pMsgInput) {
        m_pMsgInput->Release();
        delete m_pMsgInput;
        m_pMsgInput = nullptr;
    }
    if (m_pSoundMan) {
        m_pSoundMan->Release();
        delete m_pSoundMan;
        m_pSoundMan = nullptr;
    }
    if (m_pImageMan) {
        m_pImageMan->Release();
        delete m_pImageMan;
        m_pImageMan = nullptr;
    }
    if (m_pStringMan) {
        m_pStringMan->Release();
        delete m_pStringMan;
        m_pStringMan = nullptr;
    }
    if (m_pWndManager) {
        m_pWndManager->Release();
        delete m_pWndManager;
        m_pWndManager = nullptr;
    }
    if (m_pGFXMan) {
        m_pGFXMan->Release();
        delete m_pGFXMan;
        m_pGFXMan = nullptr;
    }
    return CGame::Release();
}

bool CCommonGame::BeforeInitY3DEngine()
{
    g_GameLog.Log(GAMELOG_LOG, "CCommonGame::BeforeInitY3DEngine", "Check DirectX version...");
    if (m_pfnCheckDirectX())
        return true;
    m_pfnMessageBox(nullptr,
                    "This game needs Microsoft DirectX 8.1, you can downoad it from "
                    "http://www.microsoft.com/directx, \n"
                    "please contact your game vendor if any difficulty.",
                    "Notice", MB_OK);
    return false;
}

void CCommonGame::OnMessage(const MSG* msg)
{
    // Messages from before Init makes the input object, or after Release deletes it, are dropped.
    if (m_pMsgInput && msg)
        m_pMsgInput->Put(msg);
}
