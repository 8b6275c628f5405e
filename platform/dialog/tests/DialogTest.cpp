/*
 * Runs real modal dialogs and message boxes and drives them as a person would. A test installs a
 * hook and calls DoModal or MessageBox; the hook runs inside the modal loop, presses keys, clicks
 * or reads controls, and normally ends the dialog. The dialogs are built from the template tables
 * below, which the fixture registers before each test. The global application object records the
 * commands that reach it. A display is needed, since the fixture's setup fails without one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/AfxWin.h"
#include "platform/dialog/DialogImpl.h"
#include "platform/dialog/DialogTesting.h"

namespace {

enum {
    IDD_TEST = 200,
    IDC_SORTED = 10,
    IDC_GROUP = 11,
    IDC_PLAIN = 12,
    IDC_LABEL = 13,
    IDD_MISSING = 201
};

// Coordinates are in dialog units. The table's order is also the tab order, and the tab test
// relies on Cancel having no WS_TABSTOP. The sorted combo box comes first and so gets the initial
// focus.
const AfxDialogItemTemplate kItems[] = {
    {"ComboBox", nullptr, IDC_SORTED,
     WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP, 19, 24, 125, 124},
    {"Button", "Group", IDC_GROUP, WS_CHILD | WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 7, 7, 150, 42},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 52, 112, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 107, 112, 50, 14},
    {"ComboBox", nullptr, IDC_PLAIN, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 19, 74,
     125, 83},
    {"Static", "label", IDC_LABEL, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 96, 100, 10},
};
const AfxDialogTemplate kTemplate = {
    IDD_TEST, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    0, 0, 164, 133,
    "\xD3\xCE\xCF\xB7\xC9\xE8\xD6\xC3", // "游戏设置"
    9, "\xCB\xCE\xCC\xE5",             // "宋体"
    kItems, (int)(sizeof(kItems) / sizeof(kItems[0])),
};
// IDD_MISSING has no entry here, which is why DoModal returns -1 for it.
const AfxDialogTemplate* const kDialogs[] = {&kTemplate};
const AfxResourceTable kResources = {kDialogs, 1, nullptr, 0};

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("TestApp") {}
    // Records the id and claims it as handled, so a test can see what CWnd::OnCommand passed on.
    BOOL OnCmdMsg(UINT id) override
    {
        commands.push_back(id);
        return TRUE;
    }
    std::vector<UINT> commands;
};
// Lives through all the tests, so SetUp empties its command list. Its name is also the caption of
// a message box that is given none.
TestApp g_app;

class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(IDD_TEST) {}
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_SORTED, m_sorted);
        DDX_Control(pDX, IDC_PLAIN, m_plain);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first: AddString on a combo box that is not yet bound adds nothing
        // and returns CB_ERR.
        CDialog::OnInitDialog();
        for (const char* s : {"pear", "Apple", "fig"})
            m_sorted.AddString(s);
        for (const char* s : {"pear", "Apple", "fig"})
            m_plain.AddString(s);
        m_plain.SetCurSel(0);
        // TRUE leaves the initial focus to the dialog, which puts it on the first tab stop.
        return TRUE;
    }
    CComboBox m_sorted, m_plain;
};

// Gives 0 when no control has the focus.
int FocusId()
{
    CWnd* focus = CWnd::GetFocus();
    return focus ? focus->GetDlgCtrlID() : 0;
}

// Texts longer than 255 bytes are cut.
std::string Text(CWnd* wnd)
{
    char buffer[256];
    wnd->GetWindowText(buffer, sizeof(buffer));
    return buffer;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetResourceTable(&kResources);
        g_app.commands.clear();
        ASSERT_TRUE(AfxEnsureGtk()) << "no display";
    }
    // The hooks refer to locals of the test, so none may stay installed after it.
    void TearDown() override { AfxSetModalTestHook(nullptr); }

    // Runs a TestDialog whose hook does `drive`; returns DoModal's result.
    INT_PTR Run(const std::function<void(TestDialog&)>& drive)
    {
        TestDialog dlg;
        AfxSetModalTestHook([&](CDialog& d) {
            // A failed ASSERT leaves just this lambda. The dialog then stays open, is ended with
            // IDABORT, and DoModal still returns.
            ASSERT_EQ(&d, &dlg);
            drive(dlg);
        });
        return dlg.DoModal();
    }
};

// Each case gets a fresh dialog, whose focus starts on the sorted combo box. A hook that returns
// without ending the dialog yields IDABORT, so the other results prove that the action itself
// closed it.
TEST_F(DialogTest, KeysButtonsAndCloseBoxEndTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> drive;
        INT_PTR result;
    } cases[] = {
        {"Enter on a combo box presses the default button",
         [](TestDialog& d) { AfxTestPressKey(d, AfxTestKey::Enter); }, IDOK},
        {"Escape cancels", [](TestDialog& d) { AfxTestPressKey(d, AfxTestKey::Escape); }, IDCANCEL},
        {"the close box cancels", [](TestDialog& d) { AfxTestClickCloseBox(d); }, IDCANCEL},
        {"clicking OK", [](TestDialog& d) { AfxTestClick(d.GetDlgItem(IDOK)); }, IDOK},
        {"clicking Cancel", [](TestDialog& d) { AfxTestClick(d.GetDlgItem(IDCANCEL)); }, IDCANCEL},
        {"Enter on a focused Cancel button presses it",
         [](TestDialog& d) {
             // Tab never reaches Cancel, so the focus is set directly. Enter then presses the
             // focused button instead of the default one.
             d.GetDlgItem(IDCANCEL)->SetFocus();
             AfxTestPressKey(d, AfxTestKey::Enter);
         },
         IDCANCEL},
        {"Enter after tabbing to the second combo box",
         [](TestDialog& d) {
             // The first Tab goes to OK and the second to the plain combo box, where Enter again
             // falls to the default button.
             AfxTestPressKey(d, AfxTestKey::Tab);
             AfxTestPressKey(d, AfxTestKey::Tab);
             AfxTestPressKey(d, AfxTestKey::Enter);
         },
         IDOK},
        {"F1 goes to the application and leaves the dialog open",
         [](TestDialog& d) {
             AfxTestPressKey(d, AfxTestKey::F1);
             EXPECT_TRUE(d.IsWindowVisible());
             // F1 ends nothing, so without this key the result would be IDABORT.
             AfxTestPressKey(d, AfxTestKey::Escape);
         },
         IDCANCEL},
        {"a hook that leaves the dialog open", [](TestDialog&) {}, IDABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.drive), c.result);
    }
}

TEST_F(DialogTest, HelpKeyReachesTheApplication)
{
    Run([](TestDialog& d) {
        AfxTestPressKey(d, AfxTestKey::F1);
        d.EndDialog(IDOK);
    });
    // Exactly one command is expected: F1 must not be sent twice, and ending the dialog must not
    // reach the application. ASSERT also guards the index below.
    ASSERT_EQ(g_app.commands.size(), 1u);
    EXPECT_EQ(g_app.commands[0], (UINT)ID_HELP);
}

// Three steps make a full circle over the three tab stops. The forward list has four entries
// because it includes the starting control; the backward walk begins where the forward one
// stopped.
TEST_F(DialogTest, TabVisitsTheTabStopsInTemplateOrder)
{
    std::vector<int> forward, backward;
    Run([&](TestDialog& d) {
        forward.push_back(FocusId());
        for (int i = 0; i < 3; i++) {
            AfxTestPressKey(d, AfxTestKey::Tab);
            forward.push_back(FocusId());
        }
        for (int i = 0; i < 3; i++) {
            AfxTestPressKey(d, AfxTestKey::Tab, true);
            backward.push_back(FocusId());
        }
        d.EndDialog(IDOK);
    });
    // The group box, Cancel (no tab stop) and the label are skipped; the order wraps.
    EXPECT_EQ(forward, (std::vector<int>{IDC_SORTED, IDOK, IDC_PLAIN, IDC_SORTED}));
    EXPECT_EQ(backward, (std::vector<int>{IDC_PLAIN, IDOK, IDC_SORTED}));
}

TEST_F(DialogTest, ControlsSitWhereTheTemplateSaysInPixelsOfTheFont)
{
    Run([&](TestDialog& d) {
        // A character of the dialog font is 4 units wide and 8 high on average, so mapping this
        // rectangle yields the base units in pixels. Only lower bounds are checked, as the exact
        // values depend on the installed font.
        RECT units = {4, 8, 0, 0};
        d.MapDialogRect(&units);
        EXPECT_GE(units.left, 4); // the base units of a 9-point font
        EXPECT_GE(units.top, 10);

        RECT client;
        d.GetClientRect(&client);
        // The template's size is that of the client area, without caption and border.
        RECT size = {0, 0, kTemplate.cx, kTemplate.cy};
        d.MapDialogRect(&size);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);

        for (const AfxDialogItemTemplate& item : kItems) {
            SCOPED_TRACE(item.id);
            // Position and size are each scaled, as the dialog manager does.
            RECT pos = {item.x, item.y, item.cx, item.cy};
            d.MapDialogRect(&pos);
            // The mapped right and bottom are a width and a height, so they are added to the
            // position. Scaling the edge instead could differ by a pixel: if halves round up, a
            // base width of 6 turns x 19 and width 125 into 29 and 188, an edge at 217, while 144
            // units give 216.
            RECT want = {pos.left, pos.top, pos.left + pos.right, pos.top + pos.bottom};
            RECT got;
            CWnd* control = d.GetDlgItem(item.id);
            ASSERT_NE(control, nullptr);
            // The rectangle goes to screen coordinates and back, so the result does not depend on
            // where the window manager put the dialog.
            control->GetWindowRect(&got);
            d.ScreenToClient(&got);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            if (strcmp(item.className, "ComboBox") == 0) {
                // A closed drop-down list is one line high; the template gives the open height.
                EXPECT_LT(got.bottom - got.top, want.bottom - want.top);
                // The closed box must still be taller than one line of text, whose height is the
                // base unit from above.
                EXPECT_GT(got.bottom - got.top, units.top);
            } else {
                EXPECT_EQ(got.bottom, want.bottom);
            }
        }
        d.EndDialog(IDOK);
    });
}

// Follows the items and the selection of both lists, which get the same three texts in the same
// order from OnInitDialog.
TEST_F(DialogTest, ComboBoxesKeepTheirItemsAndSelection)
{
    Run([&](TestDialog& d) {
        char text[64];
        ASSERT_EQ(d.m_sorted.GetCount(), 3);
        // CBS_SORT sorts without ASCII case; the plain list keeps the order of adding.
        const char* sorted[] = {"Apple", "fig", "pear"};
        const char* plain[] = {"pear", "Apple", "fig"};
        for (int i = 0; i < 3; i++) {
            d.m_sorted.GetLBText(i, text, sizeof(text));
            EXPECT_STREQ(text, sorted[i]);
            d.m_plain.GetLBText(i, text, sizeof(text));
            EXPECT_STREQ(text, plain[i]);
        }
        // InsertString does not sort: -1 appends, so "banana" stands at index 3 after "pear".
        // Index 9 lies past the end and must change nothing.
        EXPECT_EQ(d.m_sorted.InsertString(-1, "banana"), 3);
        EXPECT_EQ(d.m_sorted.InsertString(9, "x"), CB_ERR);

        // OnInitDialog selects an item in the plain list alone.
        EXPECT_EQ(d.m_sorted.GetCurSel(), CB_ERR);
        EXPECT_EQ(d.m_sorted.SetCurSel(3), 3);
        EXPECT_EQ(Text(&d.m_sorted), "banana");
        EXPECT_EQ(d.m_sorted.SetCurSel(4), CB_ERR); // past the items: no selection
        EXPECT_EQ(d.m_sorted.GetCurSel(), CB_ERR);
        EXPECT_EQ(Text(&d.m_sorted), "");

        // Choosing as a person does also moves the focus to the list, which SetCurSel does not do.
        AfxTestChooseItem(&d.m_plain, 2);
        EXPECT_EQ(d.m_plain.GetCurSel(), 2);
        EXPECT_EQ(FocusId(), IDC_PLAIN);

        // Copies into a small buffer are cut and terminated.
        EXPECT_EQ(d.m_plain.GetLBText(0, text, 3), 2);
        // Three bytes hold two characters and the terminator.
        EXPECT_STREQ(text, "pe");
        EXPECT_EQ(d.m_plain.GetLBText(7, text, sizeof(text)), CB_ERR);
        EXPECT_EQ(d.m_plain.GetLBTextLen(1), 5);
        d.EndDialog(IDOK);
    });
}

// Compares the two sides of each text: the window calls must return the GBK bytes that were set,
// while the GTK widget, read directly, must hold their UTF-8 form.
TEST_F(DialogTest, TextsStayGbkAndReachGtkAsUtf8)
{
    Run([&](TestDialog& d) {
        EXPECT_EQ(Text(&d), "\xD3\xCE\xCF\xB7\xC9\xE8\xD6\xC3");
        GtkWindow* window = GTK_WINDOW(AfxWindowOf(d.m_hWnd)->widget);
        EXPECT_STREQ(gtk_window_get_title(window),
                     "\xE6\xB8\xB8\xE6\x88\x8F\xE8\xAE\xBE\xE7\xBD\xAE");

        d.GetDlgItem(IDC_GROUP)->SetWindowText("\xB7\xD6\xB1\xE6\xC2\xCA"); // "分辨率"
        EXPECT_EQ(Text(d.GetDlgItem(IDC_GROUP)), "\xB7\xD6\xB1\xE6\xC2\xCA");
        GtkFrame* frame = GTK_FRAME(AfxWindowOf(d.GetDlgItem(IDC_GROUP)->m_hWnd)->widget);
        EXPECT_STREQ(gtk_frame_get_label(frame), "\xE5\x88\x86\xE8\xBE\xA8\xE7\x8E\x87");

        d.SetWindowText("Game config");
        EXPECT_STREQ(gtk_window_get_title(window), "Game config");
        EXPECT_TRUE(AfxTestIsDefaultButton(d.GetDlgItem(IDOK)));
        EXPECT_FALSE(AfxTestIsDefaultButton(d.GetDlgItem(IDCANCEL)));
        // A focused push button takes the default look from OK, and gives it back.
        d.GetDlgItem(IDCANCEL)->SetFocus();
        EXPECT_FALSE(AfxTestIsDefaultButton(d.GetDlgItem(IDOK)));
        EXPECT_TRUE(AfxTestIsDefaultButton(d.GetDlgItem(IDCANCEL)));
        // A combo box is no push button, so the default look returns to OK.
        d.m_plain.SetFocus();
        EXPECT_TRUE(AfxTestIsDefaultButton(d.GetDlgItem(IDOK)));
        EXPECT_FALSE(AfxTestIsDefaultButton(d.GetDlgItem(IDCANCEL)));
        d.EndDialog(IDOK);
    });
    // Bytes that are no GBK do not reach GTK.
    EXPECT_EQ(AfxToUtf8("ab\xFF\xFF\x63"), "ab??c");
    // A first byte without its second one makes the whole conversion fail, and the fallback keeps
    // "ab" and writes one '?' for the stray byte.
    EXPECT_EQ(AfxToUtf8("ab\xB7"), "ab?");
}

// The dialog object outlives its window here, so its state can be checked after DoModal.
TEST_F(DialogTest, BoundControlsAreReleasedWhenTheDialogEnds)
{
    TestDialog dlg;
    AfxSetModalTestHook([](CDialog& d) {
        // Valid because the hook sees no dialog but the TestDialog above.
        auto& t = static_cast<TestDialog&>(d);
        // A bound control is returned as the program's own object; the label, which is not bound,
        // gets a temporary one.
        EXPECT_EQ(d.GetDlgItem(IDC_SORTED), &t.m_sorted);
        EXPECT_NE(d.GetDlgItem(IDC_LABEL), nullptr);
        EXPECT_EQ(d.GetDlgItem(999), nullptr);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // The handle must be null again, or DDX_Control would skip this object in the second run below
    // and leave it unbound.
    EXPECT_EQ(dlg.m_sorted.m_hWnd, nullptr);
    // A call on a released object reports an error instead of reaching the destroyed widget.
    EXPECT_EQ(dlg.m_sorted.GetCount(), CB_ERR);
    // The same object runs again.
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// Ends itself before the modal loop starts. Its result 0 differs from the IDOK of the hook and
// from the -1 of a missing template.
class EndsAtInit : public CDialog {
public:
    EndsAtInit() : CDialog(IDD_TEST) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        EndDialog(0);
        return FALSE;
    }
};

TEST_F(DialogTest, ADialogEndedDuringInitialisationIsNeverShown)
{
    int hookCalls = 0;
    AfxSetModalTestHook([&](CDialog& d) {
        hookCalls++;
        // Should the dialog be shown after all, this ends it, and both the count and the result
        // below would tell.
        d.EndDialog(IDOK);
    });
    EndsAtInit dlg;
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(hookCalls, 0);

    CDialog missing(IDD_MISSING);
    EXPECT_EQ(missing.DoModal(), -1);
}

// Covers the ways to answer a box with a lone OK button. Escape and the close box must also return
// IDOK, unlike in the test dialog, where they give IDCANCEL.
TEST_F(DialogTest, MessageBoxShowsTextCaptionAndOneOk)
{
    struct Case {
        const char* caption;
        std::function<void(CDialog&)> answer;
    } cases[] = {
        {nullptr, [](CDialog& d) { AfxTestClick(d.GetDlgItem(IDOK)); }},
        {"Notice", [](CDialog& d) { AfxTestPressKey(d, AfxTestKey::Enter); }},
        {"Notice", [](CDialog& d) { AfxTestPressKey(d, AfxTestKey::Escape); }},
        {"Notice", [](CDialog& d) { AfxTestClickCloseBox(d); }},
    };
    // "获取 Local video memory 信息失败!"
    const char* text = "\xBB\xF1\xC8\xA1 Local video memory \xD0\xC5\xCF\xA2\xCA\xA7\xB0\xDC!";
    for (const Case& c : cases) {
        std::string caption, shown;
        bool onlyOk = false;
        AfxSetModalTestHook([&](CDialog& d) {
            // The texts are copied inside the hook because the box and its controls are gone once
            // MessageBox returns.
            caption = Text(&d);
            // 0xFFFF is the id under which the message text is found.
            shown = Text(d.GetDlgItem(0xFFFF));
            onlyOk = d.GetDlgItem(IDOK) && !d.GetDlgItem(IDCANCEL) &&
                     AfxTestIsDefaultButton(d.GetDlgItem(IDOK));
            c.answer(d);
        });
        // A CWnd without a window will do: the box needs no owner.
        CWnd none;
        EXPECT_EQ(none.MessageBox(text, c.caption, MB_OK), IDOK);
        // A null caption falls back to the application's name.
        EXPECT_EQ(caption, c.caption ? c.caption : "TestApp");
        EXPECT_EQ(shown, text);
        EXPECT_TRUE(onlyOk);
    }
}

} // namespace
