/*
 * Runs the toolkit's window classes with rendering switched off and turns what they report into
 * short strings. The overrides of the manager and the dialog append to one shared event list, and
 * TakeEvents empties it, so a test reads what happened since the last call. The fixture wires
 * fonts, device and message ring together before it initialises the manager with them, and deletes
 * the dialog before it releases them. Input is put into the ring as window messages and reaches
 * the dialog only when the test routes it.
 */
#include "ui/tests/UiTestUtil.h"

#include <cstdio>
#include <filesystem>

#include "base/tests/TestUtil.h"
#include "platform/core/Debug.h"
#include "platform/win/Input.h"
#include "render/Y3DString.h"

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// The swap hands over the recorded events and leaves the shared list empty, so a second call in a
// row returns nothing.
std::vector<std::string> TakeEvents()
{
    std::vector<std::string> out;
    out.swap(Events());
    return out;
}

// Nothing is played; the true result lets the caller go on as after a success. A null file needs
// its own text because a std::string must not be built from a null pointer.
bool TestManager::PlaySound(const char* package, const char* file)
{
    EXPECT_STREQ(package, "Sounds/RSounds.pck");
    Events().push_back(std::string("sound ") + (file ? file : "(none)"));
    return true;
}

void TestManager::ShowTooltip(int, int, Y3DStringSet* tooltip)
{
    EXPECT_NE(tooltip, nullptr);
    // The tooltip does not say whose it is, so the name comes from the global hover window, with
    // "?" when none is set.
    Events().push_back(std::string("tooltip ") +
                       (g_pYWndLastHover ? g_pYWndLastHover->m_szName : "?"));
}

void TestManager::DrawRect(const RECT* rect, Y3DPackedColor color)
{
    // The fill is recorded before the device is looked at, so tests without rendering see it too.
    // The real clear runs only when there is a device that renders.
    m_Fills.push_back({*rect, color});
    Y3DDevice* dev = m_pEngine ? m_pEngine->m_pY3DDevice : nullptr;
    if (dev && !dev->IsNoRender())
        dev->GetD3DDevice()->Clear(1, (const D3DRECT*)rect, D3DCLEAR_TARGET, color, 1.0f, 0);
}

Y3DString* TestManager::CreateString(const YString& text, int size)
{
    // Recording the text before the real call lets a test tell which strings were built again.
    m_Built.push_back(text.GetText());
    return YWndManager::CreateString(text, size);
}

void TestDialog::OnCommand(YWnd* child, int code)
{
    Events().push_back(std::string(child ? child->m_szName : "?") + " " + std::to_string(code));
}

void TestDialog::OnOK()
{
    Events().push_back("dialog OK");
}

void TestDialog::OnCancel()
{
    Events().push_back("dialog Cancel");
}

void Attach(YWnd* dialog, YWnd* control)
{
    // The parent is set before AddChild because adding a child can already give it the focus.
    control->m_pParent = dialog;
    ASSERT_TRUE(dialog->AddChild(control));
}

// Each rect key names another section that holds the numbers. Control rectangles use the window's
// coordinates, not offsets from its corner. The button image is cut into five strips 40 high, so
// item3 covers 120 to 160.
const char* const kDialogIni =
    "[window]\n"
    "rect=winrect\n"
    "image=dialog.bmp\n"
    "colorkey=255,0,255\n"
    "\n"
    "[winrect]\n"
    "left=100\ntop=100\nright=500\nbottom=400\n"
    "\n"
    "[okbtn]\n"
    "image=buttons.bmp\n"
    "rect=okrect\n"
    "imagerect=btnimage\n"
    "normal=item0\ndisibled=item1\npushed=item2\nhover=item3\nfocused=item4\n"
    "tooltip=Take the name\n"
    "\n"
    "[cancelbtn]\n"
    "image=buttons.bmp\n"
    "rect=cancelrect\n"
    "imagerect=btnimage\n"
    "normal=item0\ndisibled=item1\npushed=item2\nhover=item3\nfocused=item4\n"
    "style=push\n"
    "\n"
    "[checkbtn]\n"
    "image=buttons.bmp\n"
    "rect=checkrect\n"
    "imagerect=btnimage\n"
    "normal=item0\ndisibled=item1\npushed=item2\nhover=item3\nfocused=item4\n"
    "style=check\n"
    "\n"
    "[nameedit]\n"
    "rect=namerect\ntext=Pilot\nmaxchars=8\nmaskchar= \n"
    "\n"
    "[pinedit]\n"
    "rect=pinrect\ntext=\nmaxchars=4\nmaskchar=*\nformat=digits\n"
    "\n"
    "[okrect]\nleft=150\ntop=300\nright=250\nbottom=340\n"
    "[cancelrect]\nleft=300\ntop=300\nright=400\nbottom=340\n"
    "[checkrect]\nleft=150\ntop=250\nright=250\nbottom=290\n"
    "[namerect]\nleft=150\ntop=150\nright=450\nbottom=180\n"
    "[pinrect]\nleft=150\ntop=200\nright=300\nbottom=230\n"
    "[btnimage]\nleft=0\ntop=0\nright=100\nbottom=200\n"
    "[item0]\nleft=0\ntop=0\nright=100\nbottom=40\n"
    "[item1]\nleft=0\ntop=40\nright=100\nbottom=80\n"
    "[item2]\nleft=0\ntop=80\nright=100\nbottom=120\n"
    "[item3]\nleft=0\ntop=120\nright=100\nbottom=160\n"
    "[item4]\nleft=0\ntop=160\nright=100\nbottom=200\n";

void WriteTextFile(const std::string& path, const std::string& text)
{
    // Where a backslash is an ordinary character in file names, the path would otherwise name one
    // odd file and not a file in the ini directory.
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    WriteFile(p, text);
}

void UiTest::SetUp()
{
    // Old logs go first, so MsgLog returns only what the current test wrote.
    std::filesystem::remove_all("Logs");
    std::filesystem::create_directories("Logs");
    g_iMsgLogLevel = 2;  // every message reaches Logs/Msg.log
    g_bMsgLogError = 0;
    g_bMsgLogFirstWrite = true;
    SetCommandLineForTesting("Skyrampart");
    // GoogleTest allows one stderr capture at a time, so TearDown has to end this one.
    testing::internal::CaptureStderr();
    TakeEvents();
    ASSERT_TRUE(fonts.Init());
    // The engine gets its fonts and device before the manager is initialised with it.
    engine.m_pY3DFontMan = &fonts;
    device.m_bNoRender = 1;  // strings, sets and sprites succeed without Direct3D
    engine.m_pY3DDevice = &device;
    ASSERT_TRUE(input.Init());
    ASSERT_TRUE(manager.Init(&input, &engine, "Arial"));
}

void UiTest::TearDown()
{
    // The dialog goes while the manager and the ring still exist. It is null in tests that never
    // call BuildDialog, and deleting null does nothing.
    delete dialog;
    dialog = nullptr;
    input.Release();
    fonts.Release();
    testing::internal::GetCapturedStderr();
    // These globals outlive the fixture, so they are set back for the tests that follow.
    SetCommandLineForTesting(nullptr);
    g_iMsgLogLevel = 1;
    g_bMsgLogError = 0;
}

void UiTest::BuildDialog()
{
    WriteTextFile("ini\\dialog.ini", kDialogIni);
    dialog = new TestDialog;
    ASSERT_TRUE(manager.Create_Window("", "ini\\dialog.ini", "window", dialog)) << MsgLog();
    ok = new YButton("okbtn");
    cancel = new YButton("cancelbtn");
    check = new YButton("checkbtn");
    name = new YEdit("nameedit");
    pin = new YEdit("pinedit");
    for (YButton* b : {ok, cancel, check}) {
        // The control's name is also the name of its INI section. Once attached, the controls
        // belong to the dialog and are deleted with it.
        ASSERT_TRUE(manager.Create_Button("", "ini\\dialog.ini", b->m_szName, b)) << MsgLog();
        Attach(dialog, b);
    }
    for (YEdit* e : {name, pin}) {
        ASSERT_TRUE(manager.Create_Edit("", "ini\\dialog.ini", e->m_szName, e)) << MsgLog();
        Attach(dialog, e);
    }
    dialog->Show(true);
    // Events and strings from the construction are forgotten, so a test starts with empty records.
    TakeEvents();
    manager.m_Built.clear();
}

std::string UiTest::MsgLog()
{
    return ReadFile("Logs/Msg.log");
}

void PutMessage(YInput& input, UINT message, WPARAM wParam, int x, int y)
{
    MSG m = {};
    m.message = message;
    m.wParam = wParam;
    // y goes into the high 16 bits and x into the low ones: (150,300) gives 0x012C0096. The masks
    // keep a negative x from spilling into y, while pt holds the full values.
    m.lParam = (LPARAM)(((y & 0xFFFF) << 16) | (x & 0xFFFF));
    m.pt = POINT{x, y};
    input.Put(&m);
}

void UiTest::Type(const char* text)
{
    // Each byte becomes one message, so a two-byte character takes two. Bytes from 0x80 up arrive
    // as 128 to 255, not as negative values.
    for (const char* p = text; *p; p++)
        Char((unsigned char)*p);
}

void UiTest::PlaceCursor(int x, int y)
{
    ASSERT_TRUE(SetCursorPos(x, y));
    // The position is read back, so a cursor that ended up elsewhere fails here and not in a later
    // hover check.
    POINT p = {};
    GetCursorPos(&p);
    ASSERT_EQ(p.x, x);
    ASSERT_EQ(p.y, y);
}
