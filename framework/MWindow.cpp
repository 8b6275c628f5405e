/*
 * Runs a dialog as a nested loop inside the caller's frame. DoModalLoop hands the data in, shows
 * the window, then pumps messages, lets the manager process them and draws until something sets
 * m_nResult to a value other than MODAL_RUNNING. OnOK, OnCancel and Close all end it through
 * EndDialog, which only stores the code, so the current pass still finishes. Drawing and activity
 * depend on the manager, which holds the game pointer and the stack of running dialogs.
 */
#include "framework/MWindow.h"

#include <new>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CGameTimer.h"
#include "framework/CImageMan.h"
#include "framework/CSoundMan.h"
#include "framework/MWndManager.h"
#include "media/YMSoundStream.h"
#include "platform/core/Time.h"
#include "platform/win/Input.h"
#include "ui/YButton.h"

MWindow::MWindow(const char* name)
    : YWnd(name), m_pOwner(nullptr), m_nOKCode(MODAL_OK), m_nResult(MODAL_RUNNING),
      m_bExclusive(false), m_bRegistered(false), m_nCursorImage(-1), m_nStartDelay(0)
{
}

MWindow::~MWindow()
{
}

bool MWindow::Release()
{
    return true;
}

MWndManager* MWindow::GetModalManager() const
{
    // The cast is unchecked: a window of this class must belong to an MWndManager. A null manager
    // stays null, and the callers here test for it.
    return static_cast<MWndManager*>(m_pManager);
}

bool MWindow::Create(MWndManager* manager, const char* packagePath, const char* file,
                     const char* section)
{
    if (!manager || !packagePath || !file || !section) {
        g_GameLog.Log(GAMELOG_ERROR, "MWindow::Create", "Invalid parameters");
        return false;
    }
    return manager->Create_Window(packagePath, file, section, this);
}

// The owner is drawn with no override, so overrideImage affects this window alone. The recursion
// ends at a window without an owner, so owners must not form a ring.
void MWindow::Render(YWndImage* overrideImage)
{
    if (m_pOwner)
        m_pOwner->Render(nullptr);
    YWnd::Render(overrideImage);
}

// When the resources cannot be built or released, the visibility is left as it was.
bool MWindow::Show(bool show)
{
    bool ok = show ? BuildResources() : ReleaseResources();
    if (!ok)
        return false;
    return YWnd::Show(show);
}

void MWindow::EndDialog(int result)
{
    m_nResult = result;
}

void MWindow::OnOK()
{
    EndDialog(m_nOKCode);
}

void MWindow::OnCancel()
{
    EndDialog(MODAL_CANCELLED);
}

void MWindow::Close()
{
    EndDialog(MODAL_CLOSED);
}

void MWindow::OnModalFrame(int)
{
}

bool MWindow::SetData(void*)
{
    return true;
}

bool MWindow::GetData(void*)
{
    return true;
}

bool MWindow::IsActive()
{
    MWndManager* manager = GetModalManager();
    MWindow* modal = manager ? manager->GetModalWindow() : nullptr;
    if (!modal)
        return false;
    // The walk follows m_pParent, not m_pOwner: a window embedded in the running dialog is active,
    // while an owner drawn behind that dialog is not.
    for (YWnd* w = this; w; w = w->m_pParent) {
        if (w == modal)
            return true;
    }
    return false;
}

bool MWindow::IsSceneVisible()
{
    for (MWindow* w = this; w; w = w->m_pOwner) {
        if (w->m_bExclusive)
            return false;
    }
    return true;
}

static int NowMs()
{
    return (int)g_GameTimer.GetTime(TIMER_UNIT_MS);
}

int MWindow::DoModalLoop(void* data)
{
    MWndManager* manager = GetModalManager();
    CCommonGame* game = manager ? manager->m_pGame : nullptr;
    // Without a game nothing could end the loop.
    if (!game)
        return MODAL_RUNNING;
    // After a quit no dialog is built: it ends every dialog and the flow around them.
    if (game->QuitRequested())
        return MODAL_CLOSED;
    SetData(data);
    Show(true);
    // The copy must be taken before the first RenderModalFrame, which draws over the back buffer.
    if (!IsSceneVisible())
        manager->KeepBackdrop();
    int start = NowMs();
    // Window objects are reused, so the code of the previous run is cleared here. It happens after
    // SetData and Show, so an EndDialog called from either of them is lost.
    m_nResult = MODAL_RUNNING;
    int frame = 0;
    // The world is not ticked while a dialog runs, and the music's stream, which stops at the
    // end of its file, starts again only when ticked: every pass of a dialog's loop ticks it,
    // those of the start delay too.
    auto tickMusic = [game] {
        if (game->m_pSoundMan && game->m_pSoundMan->m_pMusic)
            game->m_pSoundMan->m_pMusic->Tick();
    };
    while (m_nResult == MODAL_RUNNING) {
        // During the delay no messages are pumped or processed, so input cannot end the dialog; a
        // quit is noticed only through QuitRequested. OnModalFrame is not called either, so its
        // frame 0 is the first pass after the delay.
        if (NowMs() < start + m_nStartDelay) {
            if (game->QuitRequested()) {
                m_nResult = MODAL_CLOSED;
                break;
            }
            RenderModalFrame();
            tickMusic();
            Sleep(20);
            continue;
        }
        // A quit (the game window closed) ends every dialog; it stays posted for the main loop.
        if (!game->PumpMessages()) {
            game->m_bQuitting = true;
            m_nResult = MODAL_CLOSED;
            break;
        }
        // An inactive game neither processes dialog messages nor draws, but it still pumps
        // messages above, so it can learn of a quit or of becoming active again.
        if (game->m_bActive) {
            int t0 = NowMs();
            manager->ProcessMessages(this);
            // A dialog its messages ended is not drawn again: that frame would stay on the
            // screen while the flow after it works, a dialog the player has answered.
            if (m_nResult == MODAL_RUNNING)
                RenderModalFrame();
            int t1 = NowMs();
            LimitFrameRate(t1 - t0);
        } else {
            Sleep(55);
        }
        tickMusic();
        OnModalFrame(frame);
        frame++;
    }
    Show(false);
    // GetData runs after Show(false), so an override cannot count on what ReleaseResources has
    // freed. The comparison uses m_nOKCode, so a dialog with its own OK code still returns its
    // data.
    if (m_nResult == m_nOKCode)
        GetData(data);
    return m_nResult;
}

void MWindow::LimitFrameRate(int frameMs)
{
    MWndManager* manager = GetModalManager();
    if (!manager || manager->m_fModalFrameRate <= 0.0f)
        return;
    // At 30 frames a second the budget is 33 ms: a pass of 20 ms sleeps 13, while one of 31 leaves
    // 2 and does not sleep. A rate of 0 or less turns the limit off and also keeps the division
    // from meeting zero.
    int d = (int)(1000.0f / manager->m_fModalFrameRate) - frameMs;
    if (d > 2)
        Sleep((DWORD)d);
}

bool MWindow::RenderModalFrame()
{
    MWndManager* manager = GetModalManager();
    CCommonGame* game = manager ? manager->m_pGame : nullptr;
    if (!game)
        return false;
    if (!game->BeginRender())
        return false;
    // The order is the stacking on screen: scene or backdrop, then the owners and this window
    // between the manager's two hooks, and the cursor last so that it lies on top.
    if (IsSceneVisible())
        game->Render();
    else
        manager->DrawBackdrop();
    manager->OnBeforeRender(this);
    Render(nullptr);
    manager->OnAfterRender(this);
    DrawCursor();
    game->EndRender();
    return true;
}

void MWindow::DrawCursor()
{
    MWndManager* manager = GetModalManager();
    CCommonGame* game = manager ? manager->m_pGame : nullptr;
    if (m_nCursorImage < 0 || !game || !game->m_pImageMan)
        return;
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    game->m_pImageMan->DrawWithoutScale(m_nCursorImage, cursor.x, cursor.y, 0);
}

bool MWindow::AttachControl(YWnd* control)
{
    if (!control)
        return false;
    YWnd* old = control->m_pParent;
    // The new parent is set before AddChild and put back if that fails, so a refused control stays
    // with its old parent. The old parent lets go only after success, and the test against this
    // keeps a control already here from being removed again.
    control->m_pParent = this;
    if (!AddChild(control)) {
        control->m_pParent = old;
        return false;
    }
    if (old && old != this)
        old->RemoveChild(control);
    return true;
}

YButton* MWindow::CreateButton(const char* packagePath, const char* file, const char* section,
                               const char* source, bool okMessages)
{
    YButton* button = new (std::nothrow) YButton(section);
    if (!button) {
        if (okMessages)
            g_GameLog.Log(GAMELOG_ERROR, source, "Failed to create ok button");
        else
            g_GameLog.Log(GAMELOG_ERROR, source, "Failed to create button object %s", section);
        return nullptr;
    }
    // Until AttachControl succeeds the button belongs to this method, which is why either failure
    // deletes it.
    if (!m_pManager || !m_pManager->Create_Button(packagePath, file, section, button) ||
        !AttachControl(button)) {
        if (okMessages)
            g_GameLog.Log(GAMELOG_ERROR, source, "Failed to call Create_Button() for ok button");
        else
            g_GameLog.Log(GAMELOG_ERROR, source, "Failed to call Create_Button() for %s",
                          section);
        delete button;
        return nullptr;
    }
    return button;
}
