/*
 * Owns the game's dialogs by slot and runs them as nested modal loops. A window is registered into
 * a free slot, started by DoModal, which pushes the slot and blocks in the window's own loop, and
 * deleted when its slot is released. The top of the stack tells windows which of them is active.
 * The manager also keeps a copy of the back buffer, which the modal loop asks for and draws when a
 * dialog hides the scene.
 */
#include "framework/MWndManager.h"

#include <cstring>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/MWindow.h"
#include "platform/core/Crt.h"
#include "platform/d3d/D3D8.h"
#include "render/Y3DDevice.h"
#include "render/Y3DGDI.h"
#include "scene/Y3DEngine.h"

MWndManager::MWndManager(const char* name)
    : YWndManager(name), m_pGame(nullptr), m_fModalFrameRate(30.0f), m_fScaleX(1.0f),
      m_fScaleY(1.0f), m_nDefaultCursorImage(-1), m_nStackTop(-1)
{
    m_szPackagePath[0] = 0;
    memset(m_Slots, 0, sizeof(m_Slots));
    memset(m_nModalStack, 0, sizeof(m_nModalStack));
}

// Only the backdrop goes here; the registered windows are deleted by Release, which has to be
// called first.
MWndManager::~MWndManager()
{
    DropBackdrop();
}

bool MWndManager::Release()
{
    ReleaseAllWindows();
    DropBackdrop();
    return true;
}

static IDirect3DDevice8* DeviceOf(CCommonGame* game)
{
    return game && game->m_pY3DDevice ? game->m_pY3DDevice->GetD3DDevice() : nullptr;
}

// In system memory, so that a device reset while a dialog runs is not refused.
bool MWndManager::KeepBackdrop()
{
    int32_t frame = m_pGame ? m_pGame->m_nFrameCounter : 0;
    if (m_pBackdrop && frame == m_nBackdropFrame)
        return true;
    DropBackdrop();
    // The frame is noted even if the copy then fails; the null m_pBackdrop makes the next call try
    // again.
    m_nBackdropFrame = frame;
    IDirect3DDevice8* d3d = DeviceOf(m_pGame);
    IDirect3DSurface8* back = nullptr;
    if (!d3d || FAILED(d3d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return false;
    D3DSURFACE_DESC desc = {};
    // The surface takes the back buffer's own size and format because CopyRects does not convert
    // between formats. Each step runs only if the one before succeeded.
    bool kept = SUCCEEDED(back->GetDesc(&desc)) &&
                SUCCEEDED(d3d->CreateImageSurface(desc.Width, desc.Height, desc.Format,
                                                  &m_pBackdrop)) &&
                SUCCEEDED(d3d->CopyRects(back, nullptr, 0, m_pBackdrop, nullptr));
    // GetBackBuffer added a reference; holding on to it would make a later device reset fail.
    back->Release();
    if (!kept)
        DropBackdrop();
    return kept;
}

bool MWndManager::DrawBackdrop()
{
    IDirect3DDevice8* d3d = DeviceOf(m_pGame);
    IDirect3DSurface8* back = nullptr;
    if (!m_pBackdrop || !d3d || FAILED(d3d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) ||
        !back)
        return false;
    bool drawn = SUCCEEDED(d3d->CopyRects(m_pBackdrop, nullptr, 0, back, nullptr));
    back->Release();
    return drawn;
}

void MWndManager::DropBackdrop()
{
    if (m_pBackdrop)
        m_pBackdrop->Release();
    // Clearing the pointer lets KeepBackdrop, Release and the destructor each drop the copy
    // without releasing it twice.
    m_pBackdrop = nullptr;
}

float MWndManager::GetScaleY()
{
    return m_fScaleY;
}

float MWndManager::GetScaleX()
{
    return m_fScaleX;
}

void MWndManager::DrawRect(const RECT* rect, Y3DPackedColor color)
{
    if (!rect || !g_pY3DGDI)
        return;
    RECT r = *rect;
    // The height grows by one row on a copy, leaving the caller's rectangle alone: a bottom of 20
    // is drawn with 21.
    r.bottom += 1;
    g_pY3DGDI->Draw2DRectangle(&r, color);
}

bool MWndManager::Init(CCommonGame* game, const char* packagePath, const char* fontFace)
{
    static const char* src = "MWndManager::Init";
    if (!game || !packagePath || !fontFace) {
        g_GameLog.Log(GAMELOG_CRITICAL, src, "Invalid parameters");
        return false;
    }
    // At most 259 characters pass, leaving room for the terminator that the strcpy below writes.
    if (strlen(packagePath) >= sizeof(m_szPackagePath)) {
        g_GameLog.Log(GAMELOG_CRITICAL, src, "Invalid parameters: package path too long: %s",
                      packagePath);
        return false;
    }
    // The factors are 1/800 and 1/600, so a 1024 x 768 game gets 1.28 both ways.
    m_fScaleX = (float)game->m_nWidth * 0.00125f;
    m_fScaleY = (float)game->m_nHeight * 0.0016666667f;
    if (!YWndManager::Init(game->m_pMsgInput, game->m_pY3DEngine, fontFace)) {
        g_GameLog.Log(GAMELOG_CRITICAL, src, "Failed to create window manager.");
        return false;
    }
    // Set only after the base manager is ready; while m_pGame is null, DoModalLoop refuses to run.
    m_pGame = game;
    strcpy(m_szPackagePath, packagePath);
    return true;
}

static bool ValidSlot(int slot)
{
    return slot >= 0 && slot < MWND_SLOTS;
}

bool MWndManager::RegisterWindow(int slot, MWindow* window)
{
    static const char* src = "MWndManager::RegisterWindow";
    if (!window) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid parameters");
        return false;
    }
    // One window in two slots would be deleted twice by ReleaseAllWindows.
    if (window->m_bRegistered) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Window can't register more times");
        return false;
    }
    if (!ValidSlot(slot)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid slot");
        return false;
    }
    if (m_Slots[slot].pWindow) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Slot has been hold by other window");
        return false;
    }
    window->m_bRegistered = true;
    m_Slots[slot].pWindow = window;
    m_Slots[slot].bInModalLoop = false;
    m_Slots[slot].bReserved = false;
    // The default replaces the window's own cursor at registration only, so it must be set before
    // the windows are registered.
    if (m_nDefaultCursorImage >= 0)
        window->m_nCursorImage = m_nDefaultCursorImage;
    return true;
}

void MWndManager::ReleaseWindow(int slot)
{
    if (!ValidSlot(slot)) {
        g_GameLog.Log(GAMELOG_ERROR, "MWndManager::ReleaseWindow", "Invalid slot");
        return;
    }
    MWindow* window = m_Slots[slot].pWindow;
    if (window) {
        // The window must have been made with new, and its modal loop must not be running, since
        // DoModalLoop goes on using the object until it returns.
        window->Release();
        delete window;
    }
    m_Slots[slot].pWindow = nullptr;
    m_Slots[slot].bInModalLoop = false;
}

void MWndManager::ReleaseAllWindows()
{
    for (int i = 0; i < MWND_SLOTS; i++)
        ReleaseWindow(i);
}

void MWndManager::SetWindowOwner(int slot, MWindow* owner)
{
    static const char* src = "MWndManager::SetWindowOwner";
    if (!ValidSlot(slot)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid slot");
        return;
    }
    if (!m_Slots[slot].pWindow) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Slot it empty");
        return;
    }
    m_Slots[slot].pWindow->m_pOwner = owner;
}

int MWndManager::DoModal(int slot, void* data)
{
    static const char* src = "MWndManager::DoModal";
    // The top is -1 with no loop running and 15 with sixteen, so a seventeenth is refused before
    // the stack is written past its end.
    if (m_nStackTop >= MWND_MODAL_DEPTH - 1) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Too many windows are do modaling !");
        return MODAL_RUNNING;
    }
    if (!ValidSlot(slot)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid slot");
        return MODAL_RUNNING;
    }
    ModalWindowSlot& s = m_Slots[slot];
    // A window already in its loop cannot start again: both runs would share one m_nResult.
    if (!s.pWindow || s.bInModalLoop)
        return MODAL_RUNNING;
    // Pushed before the loop starts, so that IsActive already sees this window as the innermost;
    // the pop afterwards makes the outer dialog active again.
    m_nModalStack[++m_nStackTop] = slot;
    s.bInModalLoop = true;
    int result = s.pWindow->DoModalLoop(data);
    m_Slots[slot].bInModalLoop = false;
    m_nStackTop--;
    return result;
}

MWindow* MWndManager::GetModalWindow()
{
    if (m_nStackTop < 0)
        return nullptr;
    return m_Slots[m_nModalStack[m_nStackTop]].pWindow;
}
