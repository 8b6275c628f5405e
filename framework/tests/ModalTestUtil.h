// The bench of the modal layer's tests: a game whose message pump and frame steps are
// scripted and counted, a window manager over an engine without Direct3D, and windows
// that record their data calls.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/CCommonGame.h"
#include "framework/MWindow.h"
#include "framework/MWndManager.h"
#include "render/Y3DDevice.h"
#include "render/Y3DFontMan.h"
#include "scene/Y3DEngine.h"
#include "ui/YInput.h"

class ScriptedGame : public CCommonGame {
public:
    // pass counts the pumps from 1; the script may post messages (Post) or change activity.
    // A quit posted to the queue ends the pump as m_bPumpResult false does.
    bool PumpMessages() override;
    bool BeginRender() override;
    bool Render() override;
    bool EndRender() override;
    void Post(UINT message, WPARAM wParam = 0, int x = 0, int y = 0);
    // Active, on the engine and device, with the ring; Detach drops every pointer again.
    void Attach(Y3DEngine* engine, Y3DDevice* device, YInput* input);
    void Detach();

    std::function<void(int pass)> m_OnPump;
    int m_nPumps = 0;
    bool m_bPumpResult = true;  // false stands for a quit message
    int m_nBegins = 0;
    int m_nScenes = 0;
    int m_nEnds = 0;
};

class TestWindow : public MWindow {
public:
    explicit TestWindow(const char* name = "window") : MWindow(name) {}
    void OnModalFrame(int frame) override;
    bool SetData(void* data) override;
    bool GetData(void* data) override;
    void Render(YWndImage* overrideImage) override;

    std::function<void(int frame)> m_OnFrame;
    std::function<void()> m_OnRender;
    std::vector<std::string> m_Calls;  // "set", "get"
    void* m_pLastData = nullptr;
    int m_nRenders = 0;
};

class ModalTest : public ::testing::Test {
public:
    // Writes ini\dialogs.ini: sections "jump", "pages", "name", "splash", "board" (windows
    // (100,100)-(500,400)), buttons "uparrow" (150,150)-(250,190), "downarrow"
    // (150,200)-(250,240), "okbtn" (300,300)-(400,340) and the edit box "name_edit"
    // (150,150)-(450,180), 8 bytes.
    static void WriteDialogs();

protected:
    void SetUp() override;
    void TearDown() override;
    // A test window of the rectangle, registered in the slot.
    TestWindow* AddWindow(int slot, RECT rect = {100, 100, 500, 400});
    bool Logged(const std::string& text);
    // Ends the window's loop at the given frame with the result.
    static void EndAt(TestWindow* w, int frame, int result);
    void Click(int x, int y);
    void Key(WPARAM key) { game.Post(WM_KEYDOWN, key); }
    void Type(const char* text);

    Y3DDevice device;
    Y3DFontMan fonts;
    Y3DEngine engine;
    YInput input{"Msg input"};
    ScriptedGame game;
    MWndManager manager{"Interface"};
};
