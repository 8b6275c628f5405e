// A modal window of the game: a toolkit window built from a window description, with its own
// loop (about 30 frames a second), a result code, an owner drawn behind it and a cursor image.
#pragma once
#include <cstdint>

#include "ui/YWnd.h"

class MWndManager;
class YButton;

// Results of a modal window.
#define MODAL_RUNNING -100
#define MODAL_OK -101
#define MODAL_CLOSED -102
#define MODAL_CANCELLED -103

class MWindow : public YWnd {
public:
    explicit MWindow(const char* name);
    ~MWindow() override;

    bool Release() override;
    // The owner chain first, innermost last, then this window.
    void Render(YWndImage* overrideImage) override;
    void OnCancel() override;
    void OnOK() override;
    // True when this window or one of its parents runs the innermost modal loop.
    bool IsActive() override;
    // Builds the resources before showing and releases them before hiding.
    bool Show(bool show) override;
    using YWnd::Create;
    virtual bool Create(MWndManager* manager, const char* packagePath, const char* file,
                        const char* section);
    // Ends the loop after the current pass.
    virtual void EndDialog(int result);
    virtual void Close();
    virtual void OnModalFrame(int frame);
    virtual bool SetData(void* data);
    // Called only for the OK code.
    virtual bool GetData(void* data);

    int DoModalLoop(void* data);
    void LimitFrameRate(int frameMs);
    bool RenderModalFrame();
    void DrawCursor();
    // False when this window or one up the owner chain is exclusive.
    bool IsSceneVisible();
    MWndManager* GetModalManager() const;

protected:
    // Makes the control a child of this window, which then owns it.
    bool AttachControl(YWnd* control);
    // A button named by its section, attached to this window; null after an Error under
    // source (with okMessages the texts name "ok button" instead of the section).
    YButton* CreateButton(const char* packagePath, const char* file, const char* section,
                          const char* source, bool okMessages);

public:
    MWindow* m_pOwner;
    int32_t m_nOKCode;
    int32_t m_nResult;
    bool m_bExclusive;
    bool m_bRegistered;
    int32_t m_nCursorImage;  // image slot; -1 none
    int32_t m_nStartDelay;   // ms during which the window is only drawn
};
