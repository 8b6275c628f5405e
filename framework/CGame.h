// The game's application object: the game window, the engine with its camera and viewport,
// and the main loop with frame timing, the frames-per-second count, game time and pause.
#pragma once
#include <cstdint>

#include "framework/CGameTimer.h"
#include "platform/win/Windows.h"
#include "render/Y3DMath.h"

class Y3DEngine;
class Y3DDevice;
class Y3DViewport;
class Y3DCamera;

struct GameInitParams {
    HINSTANCE hInstance;
    const char* logFile;      // in the program's folder; null opens no log
    const char* title;        // null keeps the default
    int32_t fps;              // frame-rate limit; 0 for none
    const char* packageFile;  // in the program's folder; null opens no package
    int32_t iconId;           // 0 for none
};

#define GAME_PROGRAM_DIR_SIZE 260
#define GAME_TITLE_SIZE 128
#define GAME_CLASS_SIZE 64
#define GAME_PACKAGE_SIZE 128

class CGame {
public:
    CGame();
    virtual ~CGame();

    virtual bool Init(const GameInitParams* params);
    virtual bool Release();
    // The main loop; returns the quit message's wParam.
    virtual int Run();
    virtual bool BeginRender();
    virtual bool EndRender();
    virtual bool Render();
    virtual bool RenderPaused();
    virtual LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Removes the waiting window messages; false when a quit message came, which is posted
    // again so that the main loop ends too.
    virtual bool PumpMessages();
    // True once the window is gone or a quit message came: nothing more is built or drawn.
    // Dispatches a close request still waiting to be sent.
    bool QuitRequested();
    virtual void Pause(bool paused);
    virtual bool BeforeInitY3DEngine();
    virtual bool BeforeReleaseY3DEngine();
    virtual bool Tick();
    virtual bool TickPaused();
    virtual bool OnRun();
    virtual void OnMessage(const MSG* msg);

    bool CreateGameWindow();
    bool InitY3DEngine();
    void ReleaseY3DEngine();
    bool RunFrame();
    // The global timer's milliseconds less the paused total and the start.
    int32_t CurrentGameTime() const;

    // Engine parameters, which BeforeInitY3DEngine may change.
    char m_szProgramDir[GAME_PROGRAM_DIR_SIZE];
    int32_t m_nIconId;
    HINSTANCE m_hInstance;
    HWND m_hWnd;
    char m_szTitle[GAME_TITLE_SIZE];
    char m_szClassName[GAME_CLASS_SIZE];
    char m_szPackageName[GAME_PACKAGE_SIZE];
    bool m_bWindowed;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nBackBufferFormat;
    int32_t m_nDepthFormat;
    Y3DPackedColor m_ClearColor;
    float m_fFov;  // degrees
    float m_fNear;
    float m_fFar;
    float m_fAspect;
    Y3DVector3 m_vCameraPos;
    Y3DVector3 m_vCameraDir;
    Y3DVector3 m_vCameraUp;

    Y3DEngine* m_pY3DEngine;  // owned
    Y3DDevice* m_pY3DDevice;  // the engine's
    Y3DViewport* m_pViewport;  // owned
    Y3DCamera* m_pCamera;      // owned

    // Timing, read directly by the world, the decal objects, the modal loop and the game.
    uint32_t m_dwFrameInterval;  // ms; 0 = no limit
    int32_t m_nGameTime;
    int32_t m_nFrameTime;
    int32_t m_nFpsFrameCount;
    float m_fFps;
    int32_t m_nFrameCounter;  // frames run while not paused
    bool m_bActive;
    bool m_bPaused;
    bool m_bQuitting;
    int32_t m_nStart;
    int32_t m_nPausedTotal;
};

inline int32_t CGame::CurrentGameTime() const
{
    uint32_t now = (uint32_t)g_GameTimer.GetTime(TIMER_UNIT_MS);
    return (int32_t)(now - (uint32_t)m_nPausedTotal - (uint32_t)m_nStart);
}

extern CGame* g_pGame;
LRESULT GameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
