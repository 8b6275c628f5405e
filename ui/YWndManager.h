// What every window of the toolkit shares: the message ring it drains, the engine through
// which text is measured and built, five font sizes, the focus, capture and active windows
// and the hover timing of tooltips and button repeat. Builds windows, buttons and edit boxes
// from window descriptions (INI files in 800 x 600 layout pixels, scaled to the screen).
#pragma once
#include "base/FFileMan.h"
#include "base/FIniFile.h"
#include "base/YObject.h"
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "ui/YString.h"

class Y3DEngineBase;
class Y3DFont;
class Y3DString;
class Y3DStringSet;
class YButton;
class YEdit;
class YInput;
class YWnd;

#define YWND_FONT_SIZES 5

enum YFontSize {
    YFONT_SMALL = 0,
    YFONT_NORMAL = 1,
    YFONT_BIG = 2,
    YFONT_LARGE = 3,
    YFONT_LARGELARGE = 4,
};

class YWndManager : public YData {
public:
    explicit YWndManager(const char* name = nullptr);
    ~YWndManager() override;

    // Routes every message of the ring into the tree, then updates the tooltip.
    virtual void ProcessMessages(YWnd* root);
    // One line per line of the text, in the text colour; null for an empty text.
    virtual Y3DStringSet* CreateStringSet(const YString& text, int size);
    virtual int GetFont(int size);
    virtual bool ReadFontSize(FIniFile* file, const char* section, const char* key, int* out);
    virtual void GetTextExtent(const YString& text, RECT* out, int size);
    virtual int GetTextWidth(const YString& text, int size);
    virtual int GetFontHeight(int size);
    virtual Y3DString* CreateString(const YString& text, int size);
    // The text, cut by whole characters and followed by "..." when wider than maxWidth.
    virtual void FitText(const YString& in, YString* out, int maxWidth);
    // Lines swept across the rectangle from the right (0), bottom (1), left (2) or top (3).
    virtual void DrawWipe(const RECT* rect, int direction);
    virtual float GetScaleY();
    virtual float GetScaleX();
    virtual FFileMan* CreateFileMan(const char* name);
    virtual void HideTooltip();
    virtual bool PlaySound(const char* package, const char* file);
    virtual void ShowTooltip(int x, int y, Y3DStringSet* tooltip);
    virtual void UpdateTooltip(YWnd* root);
    // flags: 2 centred and 4 right horizontally, 0x10 centred and 0x20 bottom vertically.
    virtual void DrawTextAligned(const RECT* rect, Y3DString* text, int flags,
                                 Y3DPackedColor color);
    virtual void DrawPanel(const RECT* rect);
    virtual void DrawRect(const RECT* rect, Y3DPackedColor color);
    virtual void DrawFrame(const RECT* rect);
    virtual void DrawLine(int x1, int y1, int x2, int y2);
    virtual bool ReadCommonKeys(FIniFile* file, const char* section, YWnd* window);
    virtual bool Init(YInput* input, Y3DEngineBase* engine, const char* fontFace);
    virtual void DrawText(int x, int y, const char* text, Y3DPackedColor color, int size);
    virtual bool OnBeforeRender(YWnd* root);
    virtual bool OnAfterRender(YWnd* root);

    // The created window is given no parent.
    bool Create_Window(const char* packagePath, const char* file, const char* section,
                       YWnd* window);
    bool Create_Button(const char* packagePath, const char* file, const char* section,
                       YButton* button);
    bool Create_Edit(const char* packagePath, const char* file, const char* section,
                     YEdit* edit);
    // The four keys of a rect section, scaled; the values as written go to raw when given.
    bool ReadRect(FIniFile* file, const char* section, RECT* scaled, RECT* raw);
    void ScaleRect(RECT* rect);
    // Whether the key exists: TRUE, FALSE or a number (not 0 is true).
    bool ReadBool(FIniFile* file, const char* section, const char* key, bool* out);
    void SetFocusWindow(YWnd* window);
    YWnd* GetFocusWindow() const { return m_pFocusWnd; }
    void SetCapture(YWnd* window) { m_pCaptureWnd = window; }
    YWnd* GetCapture() const { return m_pCaptureWnd; }
    void SetActiveWindow(YWnd* window) { m_pActiveWnd = window; }
    const char* GetSoundName(int event) const;
    Y3DEngineBase* GetEngine() const { return m_pEngine; }

    YWnd* m_pActiveWnd;
    bool m_bTooltipAfterRender;
    int m_nFontIds[YWND_FONT_SIZES];
    Y3DFont* m_pFonts[YWND_FONT_SIZES];
    YInput* m_pInput;
    Y3DEngineBase* m_pEngine;
    YWnd* m_pFocusWnd;
    YWnd* m_pCaptureWnd;
    Y3DPackedColor m_TextColor;
    Y3DPackedColor m_PanelColor;
    int m_nHoverCount;
    int m_nTooltipDelay;

private:
    bool ReadColorKey(FIniFile* file, const char* section, Y3DPackedColor* out);
    bool ReadValue(FIniFile* file, const char* section, const char* key, char* out,
                   size_t outSize, const char* op);
    template <size_t N>
    bool ReadValue(FIniFile* file, const char* section, const char* key, char (&out)[N],
                   const char* op)
    {
        return ReadValue(file, section, key, out, N, op);
    }
    Y3DFont* FontOfSize(int size) const;
    // The window created with a new image of the description's colour key (none when the image
    // cannot be made), its raw rect and common keys; on failure the image is deleted.
    bool CreateWithImage(FIniFile* file, const char* section, YWnd* window, const RECT& scaled,
                         const RECT& raw, const char* imageFile, const RECT& area, int itemCount,
                         const RECT* items);
};

// The window the cursor rested on last, and the one whose tooltip was shown last.
extern YWnd* g_pYWndLastHover;
extern YWnd* g_pYWndTooltipShown;
