// The window toolkit's test bench: an engine with a font table and a device without Direct3D,
// a message ring, a window manager that records what it is asked to do, a dialog that records
// its notifications, and the dialog of these tests built from an INI text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DFontMan.h"
#include "ui/YButton.h"
#include "ui/YEdit.h"
#include "ui/YInput.h"
#include "ui/YWnd.h"
#include "ui/YWndManager.h"

// What the toolkit reported, in order: "okbtn 1" (a notification), "dialog OK",
// "dialog Cancel", "sound buttons.wav", "tooltip okbtn".
std::vector<std::string>& Events();
std::vector<std::string> TakeEvents();

class TestManager : public YWndManager {
public:
    float GetScaleX() override { return m_fScaleX; }
    float GetScaleY() override { return m_fScaleY; }
    bool PlaySound(const char* package, const char* file) override;
    void ShowTooltip(int x, int y, Y3DStringSet* tooltip) override;
    void DrawRect(const RECT* rect, Y3DPackedColor color) override;
    Y3DString* CreateString(const YString& text, int size) override;

    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    struct Fill {
        RECT rect;
        Y3DPackedColor color;
    };
    std::vector<Fill> m_Fills;
    std::vector<std::string> m_Built;  // texts given to CreateString
};

class TestDialog : public YWnd {
public:
    explicit TestDialog(const char* name = "dialog") : YWnd(name) {}
    void OnCommand(YWnd* child, int code) override;
    void OnOK() override;
    void OnCancel() override;
    bool IsActive() override { return m_bActive && YWnd::IsActive(); }
    bool m_bActive = true;
};

// Attaches a control to the dialog as the framework's dialogs do.
void Attach(YWnd* dialog, YWnd* control);

// The test dialog: window (100,100)-(500,400); buttons ok (150,300)-(250,340), cancel
// (300,300)-(400,340), check (150,250)-(250,290, CHECK); edit boxes name (150,150)-(450,180,
// "Pilot", 8 bytes) and pin (150,200)-(300,230, digits, mask *, 4 bytes), added in this order.
extern const char* const kDialogIni;
// A window message into the ring, with its point in pt and lParam.
void PutMessage(YInput& input, UINT message, WPARAM wParam, int x = 0, int y = 0);
void WriteTextFile(const std::string& path, const std::string& text);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the dialog of kDialogIni (written as ini\dialog.ini) and shows it.
    void BuildDialog();
    std::string MsgLog();

    void Post(UINT message, WPARAM wParam, int x = 0, int y = 0)
    {
        PutMessage(input, message, wParam, x, y);
    }
    void Mouse(UINT message, int x, int y) { Post(message, 0, x, y); }
    void Key(WPARAM key) { Post(WM_KEYDOWN, key); }
    void Char(unsigned char c) { Post(WM_CHAR, c); }
    void Type(const char* text);
    // Routes what the ring holds into the dialog (one modal frame).
    void Route() { manager.ProcessMessages(dialog); }
    static void PlaceCursor(int x, int y);

    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DFontMan fonts;
    YInput input{"Msg input"};
    TestManager manager;
    TestDialog* dialog = nullptr;
    YButton* ok = nullptr;
    YButton* cancel = nullptr;
    YButton* check = nullptr;
    YEdit* name = nullptr;
    YEdit* pin = nullptr;
};
