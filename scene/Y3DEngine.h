// The engine object: makes and owns every manager of the render core, the media engine and the
// scene layer, and drives the animation tick and the frame through them.
#pragma once
#include <functional>

#include "platform/core/WinTypes.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/YLinkedList.h"

class FPSCounter;
class Y3DFont;
class Y3DRenderTarget;
class Y3DSky;
class YMEngine;
class YMVideoEngine;
class Y3DModel;

#define Y3DENGINE_NAMED_SLOTS 13
#define Y3DENGINE_NAMED_TOTALS 6
#define Y3DENGINE_MODEL_OWNER 2

class Y3DEngine : public Y3DEngineBase {
public:
    Y3DEngine();
    ~Y3DEngine();

    bool Init(HINSTANCE instance, HWND window, Y3DDeviceFormat* format, D3DDEVTYPE devType,
              bool multiThread, bool gdiModeChange);
    bool Release();

    bool BeginRender();
    bool EndRender();
    bool Present();
    bool Render(Y3DViewport* viewport);
    bool RenderAllViewport();
    bool TickAnimation();

    bool AddViewport(Y3DViewport* viewport, YLinkedListNode** outNode);
    // Engine models are ticked and drawn after the world; the engine does not own them.
    bool AddModel(Y3DModel* model, YLinkedListNode** outNode);
    bool RemoveModel(Y3DModel* model);
    bool SetWorld(Y3DWorld* world);
    bool SetSky(Y3DSky* sky);
    bool DrawStatistics();

    Y3DDevice* GetDevice() const { return m_pY3DDevice; }
    Y3DFontMan* GetFontMan() const { return m_pY3DFontMan; }
    Y3DLightMan* GetLightMan() const { return m_pY3DLightMan; }
    Y3DModelMan* GetModelMan() const { return m_pY3DModelMan; }
    Y3DGFXMan* GetGFXMan() const { return m_pY3DGFXMan; }
    YMSoundEngine* GetSoundEngine() const { return m_pYMSoundEngine; }
    void SetShowFPS(bool on) { m_bShowFPS = on; }

    void StartProfile(int slot);
    void EndProfile(int slot);

    // Tests: Init fails at the numbered step of its order as if that object's Init had
    // failed (0: none).
    static void SetInitFailStepForTesting(int step);
    // Tests: text of the overlays goes here instead of the system font.
    std::function<void(float x, float y, const char* text, Y3DPackedColor color)>
            m_TextSinkForTesting;

    HWND m_hWnd;
    HINSTANCE m_hInstance;
    Y3DDeviceFormat m_DeviceFormat;
    YLinkedList m_ViewportList;  // of Y3DViewport*, not owned
    YLinkedList m_ModelList;     // of Y3DModel*, not owned
    Y3DSky* m_pY3DSky;           // not owned
    FPSCounter* m_pRenderFPS;
    FPSCounter* m_pTickFPS;
    bool m_bShowFPS;
    Y3DRenderTarget* m_pMotionBlurTarget;
    Y3DFont* m_pSystemFont;
    bool m_bShowStatistics;
    char m_szProfileName[Y3D_PROFILE_SLOTS][32];
    char m_szObjectTotalName[Y3D_OBJECT_TOTALS][32];
    YMEngine* m_pYMEngine;
    YMVideoEngine* m_pYMVideoEngine;

private:
    void DrawText(float x, float y, const char* text, Y3DPackedColor color);
    // The steps that reach the world, the engine models, the effects and the sorter.
    bool TickWorld();
    bool TickModels();
    bool TickEffects();
    void SetSorterEye(Y3DViewport* viewport);
    bool RenderFrame(Y3DViewport* viewport);
    bool RenderWorld(Y3DViewport* viewport);
    bool RenderModels(Y3DViewport* viewport);
    bool RenderSorter(Y3DViewport* viewport);
    bool RenderEffects(Y3DViewport* viewport);
    int GetActiveEffectCount() const;
    int GetWorldModelCount() const;
};
