// The window manager of the game's dialogs: 64 numbered slots of modal windows, a stack of
// the running modal loops (at most 16 nested) and the 800 x 600 layout scale.
#pragma once
#include <cstdint>

#include "ui/YWndManager.h"

class CCommonGame;
class IDirect3DSurface8;
class MWindow;

#define MWND_SLOTS 64
#define MWND_MODAL_DEPTH 16
#define MWND_PACKAGE_PATH_SIZE 260

struct ModalWindowSlot {
    MWindow* pWindow;
    bool bInModalLoop;
    bool bReserved;
};

class MWndManager : public YWndManager {
public:
    explicit MWndManager(const char* name);
    ~MWndManager() override;

    bool Release() override;
    float GetScaleY() override;
    float GetScaleX() override;
    void DrawRect(const RECT* rect, Y3DPackedColor color) override;
    using YWndManager::Init;
    virtual bool Init(CCommonGame* game, const char* packagePath, const char* fontFace);
    virtual bool RegisterWindow(int slot, MWindow* window);
    // Releases and deletes the slot's window.
    virtual void ReleaseWindow(int slot);
    virtual void ReleaseAllWindows();

    void SetWindowOwner(int slot, MWindow* owner);
    // The window's result, or MODAL_RUNNING when it cannot run.
    int DoModal(int slot, void* data);
    // The window of the innermost running loop; null when none runs.
    MWindow* GetModalWindow();
    // The frame behind the dialogs that hide the scene: kept from the back buffer when the
    // first of them opens in a game frame (the dialogs that follow it in the same frame keep
    // it) and drawn under each of their frames, so that nothing drawn over it (the cursor, an
    // earlier dialog) stays behind. False when there is no device or the copy fails.
    bool KeepBackdrop();
    bool DrawBackdrop();
    void DropBackdrop();

    CCommonGame* m_pGame;
    char m_szPackagePath[MWND_PACKAGE_PATH_SIZE];
    ModalWindowSlot m_Slots[MWND_SLOTS];
    float m_fModalFrameRate;
    float m_fScaleX;
    float m_fScaleY;
    int32_t m_nDefaultCursorImage;
    int32_t m_nModalStack[MWND_MODAL_DEPTH];
    int32_t m_nStackTop;  // -1 none
    IDirect3DSurface8* m_pBackdrop = nullptr;
    int32_t m_nBackdropFrame = 0;  // the game's frame counter when it was kept
};
