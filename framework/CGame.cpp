/*
 * Runs the game from start-up to exit. Init prepares files, log, package and timer, then the
 * window and the engine; Run alternates between window messages and frames until a quit message is
 * read; Release takes it all down again. Windows messages reach the object through g_pGame, which
 * the constructor sets, so the object must exist before its window. WndProc and the frame code
 * share m_bActive and m_bQuitting: the first lets frames run, the second stops them. Derived
 * classes step in through the virtual hooks at the end.
 */
#include "framework/CGame.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "media/YMSoundDevice.h"
#include "media/YMSoundEngine.h"
#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/gdi/Gdi.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"

CGame* g_pGame = nullptr;

LRESULT GameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no game object every message is answered with 0. Windows takes a 0 for WM_NCCREATE as a
    // refusal, so a window could not even be created in that state.
    if (!g_pGame)
        return 0;
    return g_pGame->WndProc(hwnd, message, wParam, lParam);
}

// Joins the program folder and a file name; a path that does not fit is a critical error.
static void JoinProgramPath(char* out, size_t size, const char* dir, const char* name,
                            const char* source)
{
    // snprintf returns the length the whole text needs without its terminator. For a buffer of 260
    // a result of 259 fits, while 260 means the text was cut.
    int n = snprintf(out, size, "%s%s", dir, name);
    if (n >= 0 && (size_t)n < size)
        return;
    // Before the log is open the message has nowhere else to go.
    if (!g_GameLog.m_pFile)
        fprintf(stderr, "(%s) Path is too long: %s%s\n", source, dir, name);
    // This call ends the process, so callers use the path without checking a result.
    g_GameLog.Log(GAMELOG_CRITICAL, source, "Path is too long: %s%s", dir, name);
}

CGame::CGame()
    : m_szProgramDir(), m_nIconId(0), m_hInstance(nullptr), m_hWnd(nullptr), m_szTitle(),
      m_szClassName(), m_szPackageName(), m_bWindowed(false), m_nWidth(800), m_nHeight(600),
      m_nBackBufferFormat(0), m_nDepthFormat(0), m_ClearColor(0), m_fFov(70.0f), m_fNear(1.0f),
      m_fFar(5000.0f), m_fAspect(1.3333333f), m_vCameraPos(0.0f, 0.0f, 0.0f),
      m_vCameraDir(0.0f, 0.0f, 1.0f), m_vCameraUp(0.0f, 1.0f, 0.0f), m_pY3DEngine(nullptr),
      m_pY3DDevice(nullptr), m_pViewport(nullptr), m_pCamera(nullptr), m_dwFrameInterval(0),
      m_nGameTime(0), m_nFrameTime(0), m_nFpsFrameCount(0), m_fFps(0.0f), m_nFrameCounter(0),
      m_bActive(false), m_bPaused(false), m_bQuitting(false), m_nStart(0), m_nPausedTotal(0)
{
    SafeStrCopy(m_szTitle, "3D Game");
    SafeStrCopy(m_szClassName, "Y3D minigame class");
    g_pGame = this;
}

CGame::~CGame()
{
    // A game object made later may have taken over the global, and then it must stay.
    if (g_pGame == this)
        g_pGame = nullptr;
}

// The order matters: the program folder comes first because the log and package paths are built on
// it, and the log comes before the steps that report to it. A failure is logged as critical, which
// ends the process inside Log, so a caller of this version sees only true.
bool CGame::Init(const GameInitParams* params)
{
    static const char* kSource = "CGame::Init";
    // Null parameters act like zeroed ones: no log, no package, no icon, no frame limit and the
    // default title.
    GameInitParams none = {};
    if (!params)
        params = &none;
    InitializeFileModule(true);
    GetModuleDirectory(m_szProgramDir, sizeof(m_szProgramDir));
    SetWorkDir(m_szProgramDir);

    char path[GAME_PROGRAM_DIR_SIZE];
    if (params->logFile) {
        JoinProgramPath(path, sizeof(path), m_szProgramDir, params->logFile, kSource);
        // A log that cannot be opened does not stop the start; debug lines are then not routed to
        // it.
        if (g_GameLog.Open(path, true))
            SetDebugLog(CGameLog::LogDebugLine);
    }
    if (params->packageFile) {
        // The terminator needs a place too, so at most 127 characters fit the 128-byte field.
        if (strlen(params->packageFile) >= sizeof(m_szPackageName)) {
            g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Package file name is too long: %s",
                          params->packageFile);
            return false;
        }
        JoinProgramPath(path, sizeof(path), m_szProgramDir, params->packageFile, kSource);
        if (!OpenFilePackage(path)) {
            g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Faliled to open package file %s", path);
            return false;
        }
        // Stored only after the package is open, because Release takes a name that is not empty as
        // the sign that there is a package to close.
        SafeStrCopy(m_szPackageName, params->packageFile);
    }
    if (params->title)
        SafeStrCopy(m_szTitle, params->title);
    srand15((uint32_t)time(nullptr));
    g_GameTimer.Init();

    m_hInstance = params->hInstance;
    // The quotient is cut to whole milliseconds: 60 frames per second give 16.67, stored as 16,
    // which allows up to 62.5 frames. A limit above 1000 gives 0 and so no limit at all.
    m_dwFrameInterval = params->fps != 0 ? (uint32_t)(int)(1000.0 / params->fps) : 0;
    m_nIconId = params->iconId;

    // The hook runs after the parameters are copied, so its changes win, and before the window and
    // the engine read them.
    if (!BeforeInitY3DEngine()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "BeforeInitY3DEngine return false.");
        return false;
    }
    if (!CreateGameWindow()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create game window.");
        return false;
    }
    if (!InitY3DEngine()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize Y3D engine.");
        return false;
    }
    m_nFrameCounter = 0;
    m_nPausedTotal = 0;
    // Game time starts once the engine is up, so start-up is not counted. Only the low 32 bits are
    // kept; CurrentGameTime subtracts unsigned, so the difference stays right when the millisecond
    // count wraps.
    m_nStart = (int32_t)(uint32_t)g_GameTimer.GetTime(TIMER_UNIT_MS);
    return true;
}

bool CGame::CreateGameWindow()
{
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = GameWndProc;
    wc.hInstance = m_hInstance;
    wc.hIcon = m_nIconId ? LoadIcon(m_hInstance, MAKEINTRESOURCE(m_nIconId)) : nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = m_szClassName;
    RegisterClassEx(&wc);

    DWORD style = m_bWindowed ? (DWORD)(WS_POPUP | WS_CAPTION) : (DWORD)WS_POPUP;
    HWND hwnd = CreateWindowEx(0, m_szClassName, m_szTitle, style, 0, 0, m_nWidth, m_nHeight,
                               nullptr, nullptr, m_hInstance, nullptr);
    if (!hwnd) {
        g_GameLog.Log(GAMELOG_CRITICAL, "CGame::CreateGameWindow", "Failed to create game window!");
        return false;
    }
    if (m_bWindowed) {
        // The window was created with the wanted client size as its outer size, so it is enlarged
        // here. With a 3-pixel border and a 25-pixel caption, 800 x 600 becomes the rectangle (-3,
        // -25) to (803, 603), a window of 806 x 628. Moving it to the negative corner puts the
        // client area at (0, 0).
        RECT r = {0, 0, m_nWidth, m_nHeight};
        AdjustWindowRect(&r, style, FALSE);
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    }
    // Messages sent during CreateWindowEx arrive while this is still null, so a handler for them
    // must use its own hwnd argument.
    m_hWnd = hwnd;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return true;
}

// Builds in order of need: the engine supplies the device, the camera and the viewport need the
// device, and the viewport is given the camera before the engine receives it. What was built
// before a failure stays in the members for ReleaseY3DEngine.
bool CGame::InitY3DEngine()
{
    static const char* kSource = "CGame::InitY3DEngine";
    m_pY3DEngine = new (std::nothrow) Y3DEngine;
    if (!m_pY3DEngine) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Not enough memory!");
        return false;
    }
    Y3DDeviceFormat format = {m_bWindowed, m_nWidth, m_nHeight, (D3DFORMAT)m_nBackBufferFormat,
                              (D3DFORMAT)m_nDepthFormat};
    if (!m_pY3DEngine->Init(m_hInstance, m_hWnd, &format, D3DDEVTYPE_HAL, false, false)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize Y3D engine.");
        return false;
    }
    m_pY3DDevice = m_pY3DEngine->GetDevice();

    m_pCamera = new (std::nothrow) Y3DCamera;
    if (!m_pCamera) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create camera object!");
        return false;
    }
    // The camera takes the angle in radians: 70 degrees x 0.017453292 is about 1.2217.
    if (!m_pCamera->Init(m_pY3DDevice, m_fFov * 0.017453292f, m_fNear, m_fFar, m_fAspect)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize camera.");
        return false;
    }
    m_pCamera->m_vPosition = m_vCameraPos;
    m_pCamera->UpdateViewMatrix();
    m_pCamera->SetOrientation(m_vCameraDir, m_vCameraUp);
    YMSoundEngine* sound = m_pY3DEngine->GetSoundEngine();
    // The camera gets the sound device's listener when there is one; without sound the set-up
    // simply goes on.
    if (sound && sound->m_p3DSoundDevice)
        m_pCamera->m_pListener = sound->m_p3DSoundDevice->m_pListener;

    RECT client = {0, 0, 0, 0};
    // The viewport follows the client area the window really has, which can differ from m_nWidth
    // and m_nHeight.
    GetClientRect(m_hWnd, &client);
    if (!m_pY3DDevice ||
        !m_pY3DDevice->CreateViewport(&m_pViewport, 0, 0, (DWORD)(client.right - client.left),
                                      (DWORD)(client.bottom - client.top), 0.0f, 1.0f, true,
                                      true, m_ClearColor) ||
        !m_pViewport) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create viewport.");
        return false;
    }
    m_pViewport->SetCamera(m_pCamera);
    m_pY3DEngine->AddViewport(m_pViewport, nullptr);
    return true;
}

void CGame::ReleaseY3DEngine()
{
    // Viewport and camera go first because the device they were made with belongs to the engine.
    // Pointers are cleared on the way, so a second call, or one after a set-up that stopped
    // halfway, skips what is not there.
    delete m_pViewport;
    m_pViewport = nullptr;
    delete m_pCamera;
    m_pCamera = nullptr;
    if (m_pY3DEngine) {
        m_pY3DEngine->Release();
        delete m_pY3DEngine;
        m_pY3DEngine = nullptr;
    }
    m_pY3DDevice = nullptr;
}

bool CGame::Release()
{
    // A false from the hook is logged but does not hold up the shutdown.
    if (!BeforeReleaseY3DEngine())
        g_GameLog.Log(GAMELOG_ERROR, "CGame::Release", "BeforeReleaseY3DEngine return false.");
    ReleaseY3DEngine();
    if (m_szPackageName[0])
        CloseFilePackage();
    FinalizeFileModule();
    g_GameTimer.Shutdown();
    // Closed last, so that the steps above can still write to it.
    g_GameLog.Close();
    return true;
}

int CGame::Run()
{
    g_GameTimer.Start(TIMER_SLOT_FRAME);
    g_GameTimer.Start(TIMER_SLOT_FPS);
    OnRun();
    MSG msg;
    // The one way out is reading WM_QUIT. A frame that returns false only posts that message, and
    // the loop comes round again to read it.
    for (;;) {
        // The peek leaves the message in the queue and GetMessage then takes it, so GetMessage is
        // called only when something is waiting. Frames run only when the queue is empty.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            BOOL got = GetMessage(&msg, nullptr, 0, 0);
            // GetMessage returns 0 for WM_QUIT and -1 for an error, after which msg must not be
            // dispatched.
            if (got == 0 || msg.message == WM_QUIT)
                return (int)msg.wParam;
            if (got == -1)
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else if (!m_bActive) {
            // Inactive, the program looks at its queue about twenty times a second and runs no
            // frames. Game time is not stopped by this: without a call to Pause, the next frame's
            // m_nFrameTime covers the whole gap.
            Sleep(50);
        } else if (!RunFrame()) {
            // The window may be gone already (a close request inside a dialog).
            if (!IsWindow(m_hWnd) || !PostMessage(m_hWnd, WM_QUIT, 0, 0))
                PostQuitMessage(0);
        }
    }
}

bool CGame::RunFrame()
{
    // Too early for a frame; true only means that the loop should go on. With an interval of 0 the
    // unsigned comparison is never true, so every call runs a frame.
    if ((uint32_t)g_GameTimer.GetElapsedTime(TIMER_SLOT_FRAME, TIMER_UNIT_MS) < m_dwFrameInterval)
        return true;
    // Restarted before the work, so the frame's own duration counts toward the interval: after 10
    // ms of work only 6 of 16 ms are left to wait.
    g_GameTimer.Start(TIMER_SLOT_FRAME);
    if (!m_bPaused) {
        ++m_nFrameCounter;
        // The first frame has no predecessor and gets 0. Later ones get the game time passed since
        // the last unpaused frame: 500 and then 516 give 16.
        m_nFrameTime = m_nFrameCounter == 1 ? 0 : CurrentGameTime() - m_nGameTime;
        m_nGameTime = CurrentGameTime();
        // Tick may handle messages that destroy the window, so the flag is tested after it and
        // nothing is drawn for a quitting game.
        if (!Tick() || m_bQuitting)
            return false;
        BeginRender();
        Render();
        EndRender();
    } else {
        // A paused frame is drawn and counts for the frame rate, but m_nFrameCounter, m_nFrameTime
        // and m_nGameTime stay as they were.
        if (!TickPaused() || m_bQuitting)
            return false;
        BeginRender();
        RenderPaused();
        EndRender();
    }
    if (++m_nFpsFrameCount > 30) {
        int64_t elapsed = g_GameTimer.GetElapsedTime(TIMER_SLOT_FPS, TIMER_UNIT_MS);
        // 31 frames within a millisecond (no rendering) give no rate; measure on.
        if (elapsed > 0) {
            // 31 frames in 500 ms give 31 x 1000 / 500 = 62.
            m_fFps = (float)m_nFpsFrameCount * 1000.0f / (float)elapsed;
            g_GameTimer.Start(TIMER_SLOT_FPS);
            m_nFpsFrameCount = 0;
        }
    }
    return true;
}

void CGame::Pause(bool paused)
{
    // Pauses do not nest. Starting the stopwatch again during a pause would lose the time already
    // measured.
    if (paused == m_bPaused)
        return;
    if (paused) {
        g_GameTimer.Start(TIMER_SLOT_PAUSE);
        m_bPaused = true;
    } else {
        m_bPaused = false;
        // CurrentGameTime subtracts this total, so a 2000 ms pause begun at game time 5000 resumes
        // at 5000. The total grows only here; until then CurrentGameTime keeps running during the
        // pause.
        m_nPausedTotal +=
            (int32_t)g_GameTimer.GetElapsedTime(TIMER_SLOT_PAUSE, TIMER_UNIT_MS);
    }
}

bool CGame::BeginRender()
{
    return m_pY3DEngine ? m_pY3DEngine->BeginRender() : false;
}

bool CGame::EndRender()
{
    if (!m_pY3DEngine)
        return false;
    // A frame that could not be ended is not presented.
    if (!m_pY3DEngine->EndRender())
        return false;
    return m_pY3DEngine->Present();
}

bool CGame::Render()
{
    return m_pY3DEngine ? m_pY3DEngine->RenderAllViewport() : false;
}

bool CGame::RenderPaused()
{
    return m_pY3DEngine ? m_pY3DEngine->RenderAllViewport() : false;
}

LRESULT CGame::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATEAPP:
        m_bActive = wParam != 0;
        // Only full screen changes the display mode. The device is still null when the window is
        // first shown, so that activation only sets the flag.
        if (!m_bWindowed && m_pY3DDevice) {
            if (m_bActive) {
                m_pY3DDevice->RestoreCurrentDisplayMode();
            } else {
                ShowWindow(hwnd, SW_MINIMIZE);
                m_pY3DDevice->RestoreDesktopDisplayMode();
            }
        }
        return 0;
    case WM_DESTROY:
        // The close box and the desktop's close request end in here: the program ends.
        m_bQuitting = true;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool CGame::PumpMessages()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_bQuitting = true;
            PostQuitMessage((int)msg.wParam);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        // Messages reach this hook only from here, after their dispatch; Run does not call it.
        OnMessage(&msg);
    }
    return true;
}

bool CGame::QuitRequested()
{
    MSG msg;
    // The filter lets only WM_QUIT through and leaves it queued for Run. PeekMessage also delivers
    // sent messages, so WM_DESTROY may set the flag during the call; that is why the flag is
    // returned and not the result of the peek.
    if (!m_bQuitting && PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) &&
        msg.message == WM_QUIT)
        m_bQuitting = true;
    return m_bQuitting;
}

// The default hooks let everything proceed. In a derived class, false here makes Init fail, false
// from Tick or TickPaused ends the program, and the result of OnRun is ignored.
bool CGame::BeforeInitY3DEngine()
{
    return true;
}

bool CGame::BeforeReleaseY3DEngine()
{
    return true;
}

bool CGame::Tick()
{
    return true;
}

bool CGame::TickPaused()
{
    return true;
}

bool CGame::OnRun()
{
    return true;
}

void CGame::OnMessage(const MSG*)
{
}
