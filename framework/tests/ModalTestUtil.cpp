/*
 * Runs modal window loops in tests without a display or a user. A scripted game replaces the
 * message pump and counts the frame steps, while the fixture joins it to a window manager, engine,
 * device, fonts and input. Messages made by Click, Type and Post go straight to the game's
 * OnMessage; the thread's own queue is only looked at for a quit. Tests steer a running loop
 * through the callbacks m_OnPump, m_OnFrame and m_OnRender, which are called from inside it.
 */
#include "framework/tests/ModalTestUtil.h"

#include <cstdio>
#include <filesystem>

#include "base/tests/TestUtil.h"
#include "framework/CGameLog.h"
#include "framework/CGameTimer.h"

bool ScriptedGame::PumpMessages()
{
    m_nPumps++;
    if (m_OnPump)
        m_OnPump(m_nPumps);
    // A posted quit ends the pump as the game's does, and stays posted.
    MSG msg;
    // This comes after the script has run, so a quit posted by the script ends the same pass.
    if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && msg.message == WM_QUIT)
        return false;
    return m_bPumpResult;
}

bool ScriptedGame::BeginRender()
{
    m_nBegins++;
    return true;
}

bool ScriptedGame::Render()
{
    m_nScenes++;
    return true;
}

bool ScriptedGame::EndRender()
{
    m_nEnds++;
    return true;
}

void ScriptedGame::Post(UINT message, WPARAM wParam, int x, int y)
{
    MSG m = {};
    m.message = message;
    m.wParam = wParam;
    // Mouse messages carry y in the high word and x in the low one: (400, 300) becomes 0x012C0190.
    // Without the mask a negative x would set all the bits of y.
    m.lParam = (LPARAM)((y << 16) | (x & 0xFFFF));
    m.pt.x = x;
    m.pt.y = y;
    OnMessage(&m);
}

void ScriptedGame::Attach(Y3DEngine* engine, Y3DDevice* device, YInput* input)
{
    m_pY3DEngine = engine;
    m_pY3DDevice = device;
    m_pMsgInput = input;
    m_bActive = true;
}

// The fixture owns these objects, so they are only forgotten, not deleted. The last two are not
// set by Attach but are dropped here too.
void ScriptedGame::Detach()
{
    m_pY3DEngine = nullptr;
    m_pY3DDevice = nullptr;
    m_pMsgInput = nullptr;
    m_pImageMan = nullptr;
    m_pWndManager = nullptr;
}

void TestWindow::OnModalFrame(int frame)
{
    if (m_OnFrame)
        m_OnFrame(frame);
}

bool TestWindow::SetData(void* data)
{
    m_Calls.push_back("set");
    m_pLastData = data;
    return true;
}

bool TestWindow::GetData(void* data)
{
    m_Calls.push_back("get");
    m_pLastData = data;
    return true;
}

void TestWindow::Render(YWndImage* overrideImage)
{
    m_nRenders++;
    if (m_OnRender)
        m_OnRender();
    MWindow::Render(overrideImage);
}

void ModalTest::SetUp()
{
    ASSERT_TRUE(g_GameLog.Open("Game.log", true));
    g_GameTimer.Init();
    ASSERT_TRUE(fonts.Init());
    device.m_bNoRender = 1;
    engine.m_pY3DDevice = &device;
    engine.m_pY3DFontMan = &fonts;
    ASSERT_TRUE(input.Init());
    game.Attach(&engine, &device, &input);
    game.m_nWidth = 800;
    game.m_nHeight = 600;
    game.m_pWndManager = &manager;
    ASSERT_TRUE(manager.Init(&game, "", "Arial"));
    // Passes without the 33 ms sleep unless a test asks for it.
    manager.m_fModalFrameRate = 1000.0f;
}

void ModalTest::TearDown()
{
    // Windows go first, while the game, input and fonts they were made with still exist.
    manager.ReleaseAllWindows();
    game.Detach();
    input.Release();
    fonts.Release();
    g_GameLog.Close();
}

TestWindow* ModalTest::AddWindow(int slot, RECT rect)
{
    // EXPECT is used below because ASSERT returns without a value and would not compile in a
    // function that returns a pointer.
    TestWindow* w = new TestWindow(("window" + std::to_string(slot)).c_str());
    EXPECT_TRUE(w->YWnd::Create(&manager, nullptr, &rect, nullptr));
    EXPECT_TRUE(manager.RegisterWindow(slot, w));
    return w;
}

bool ModalTest::Logged(const std::string& text)
{
    return ReadFile("Game.log").find(text) != std::string::npos;
}

void ModalTest::EndAt(TestWindow* w, int frame, int result)
{
    // Replaces any earlier frame script of the window. The match is exact, so a loop that does not
    // report this frame number is not ended by it.
    w->m_OnFrame = [w, frame, result](int f) {
        if (f == frame)
            w->EndDialog(result);
    };
}

void ModalTest::Click(int x, int y)
{
    game.Post(WM_MOUSEMOVE, 0, x, y);
    game.Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    game.Post(WM_LBUTTONUP, 0, x, y);
}

void ModalTest::Type(const char* text)
{
    // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 must arrive as 0xE9, not as a
    // huge WPARAM.
    for (const char* p = text; *p; p++)
        game.Post(WM_CHAR, (unsigned char)*p);
}

void ModalTest::WriteDialogs()
{
    std::string ini;
    for (const char* w : {"jump", "pages", "name", "splash", "board"})
        ini += std::string("[") + w + "]\nrect=winrect\nimage=dialog.bmp\n";
    ini += "[winrect]\nleft=100\ntop=100\nright=500\nbottom=400\n";
    const char* buttons[][2] = {{"uparrow", "uprect"}, {"downarrow", "downrect"},
                                {"okbtn", "okrect"}};
    for (auto& b : buttons) {
        ini += std::string("[") + b[0] + "]\nimage=buttons.bmp\nrect=" + b[1] +
               "\nimagerect=btnimage\nnormal=item\ndisibled=item\npushed=item\nhover=item\n"
               "focused=item\n";
    }
    ini += "[uprect]\nleft=150\ntop=150\nright=250\nbottom=190\n"
           "[downrect]\nleft=150\ntop=200\nright=250\nbottom=240\n"
           "[okrect]\nleft=300\ntop=300\nright=400\nbottom=340\n"
           "[btnimage]\nleft=0\ntop=0\nright=100\nbottom=40\n"
           "[item]\nleft=0\ntop=0\nright=100\nbottom=40\n"
           "[name_edit]\nrect=editrect\ntext=\nmaxchars=8\nmaskchar= \n"
           "[editrect]\nleft=150\ntop=150\nright=450\nbottom=180\n";
    std::filesystem::create_directories("ini");
    WriteFile("ini/dialogs.ini", ini);
}
