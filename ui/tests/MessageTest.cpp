// Message sequences routed through the ring into the test dialog.
#include <string>
#include <vector>

#include "ui/YLabel.h"
#include "ui/tests/UiTestUtil.h"

namespace win {
// The platform's key table, so that a held mouse button can be stood for.
void SetKeyDown(int vk, bool down);
}

namespace {

using MessageTest = UiTest;

// One mouse message and its position, on the same coordinates as the dialog's windows.
struct Step {
    UINT message;
    int x, y;
};

// A row of mouse steps and the exact events expected from them, in order; an empty list means that
// nothing may be heard.
struct SequenceCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> events;
};

TEST_F(MessageTest, MouseSequencesOnButtons)
{
    // A click needs both press and release inside the same button; where the mouse goes in between
    // does not matter. The left edge, x = 150, already counts as outside. The sound comes before
    // the notification.
    const SequenceCase cases[] = {
        {"click", {{WM_LBUTTONDOWN, 200, 320}, {WM_LBUTTONUP, 200, 320}},
         {"sound buttons.wav", "okbtn 1"}},
        {"press, release outside",
         {{WM_LBUTTONDOWN, 200, 320}, {WM_MOUSEMOVE, 50, 50}, {WM_LBUTTONUP, 50, 50}}, {}},
        {"press, move off and back, release",
         {{WM_LBUTTONDOWN, 200, 320}, {WM_MOUSEMOVE, 450, 350}, {WM_LBUTTONUP, 210, 330}},
         {"sound buttons.wav", "okbtn 1"}},
        {"press elsewhere, release on the button",
         {{WM_LBUTTONDOWN, 120, 120}, {WM_LBUTTONUP, 200, 320}}, {}},
        {"press on one button, release on another",
         {{WM_LBUTTONDOWN, 200, 320}, {WM_LBUTTONUP, 350, 320}}, {}},
        {"release on the left edge", {{WM_LBUTTONDOWN, 200, 320}, {WM_LBUTTONUP, 150, 320}}, {}},
        {"click on the left edge", {{WM_LBUTTONDOWN, 150, 320}, {WM_LBUTTONUP, 150, 320}}, {}},
        {"double click is two clicks",
         {{WM_LBUTTONDOWN, 360, 320},
          {WM_LBUTTONUP, 360, 320},
          {WM_LBUTTONDOWN, 360, 320},
          {WM_LBUTTONUP, 360, 320}},
         {"sound buttons.wav", "cancelbtn 1", "sound buttons.wav", "cancelbtn 1"}},
    };
    BuildDialog();
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All the steps are queued first and routed together, so press and release can fall into
        // one batch.
        for (const Step& s : c.steps)
            Mouse(s.message, s.x, s.y);
        Route();
        EXPECT_EQ(TakeEvents(), c.events);
        // The rows share one dialog, so a capture or pressed flag left over would change the next
        // row.
        EXPECT_EQ(manager.GetCapture(), nullptr) << "the capture ends with the release";
        EXPECT_FALSE(ok->m_bPressed);
    }
}

TEST_F(MessageTest, CaptureFollowsThePress)
{
    BuildDialog();
    Mouse(WM_LBUTTONDOWN, 200, 320);
    Route();
    EXPECT_EQ(manager.GetCapture(), ok);
    EXPECT_TRUE(ok->m_bPressed);
    // GetState looks at the cursor when it is called, so moving the cursor is enough and no Route
    // is needed in between.
    PlaceCursor(200, 320);
    EXPECT_EQ(ok->GetState(), YWNDSTATE_PUSHED);
    // While the button holds the capture, the one under the cursor shows no hover.
    PlaceCursor(350, 320);
    EXPECT_EQ(cancel->GetState(), YWNDSTATE_NORMAL);
    // The release goes to the capturing button although the cursor is over the other. It ends the
    // capture, and only then may the other one show its hover.
    Mouse(WM_LBUTTONUP, 350, 320);
    Route();
    EXPECT_EQ(manager.GetCapture(), nullptr);
    EXPECT_EQ(cancel->GetState(), YWNDSTATE_HOVER);

    // A press on the dialog's own area captures for the dialog; hiding it lets go.
    Mouse(WM_LBUTTONDOWN, 120, 120);
    Route();
    EXPECT_EQ(manager.GetCapture(), dialog);
    EXPECT_EQ(manager.GetFocusWindow(), dialog);
    // Hiding has to clear both the capture and the focus, or later input would still go to a
    // window that is not shown.
    dialog->Show(false);
    EXPECT_EQ(manager.GetCapture(), nullptr);
    EXPECT_EQ(manager.GetFocusWindow(), nullptr);
}

TEST_F(MessageTest, CheckAndDisabledButtons)
{
    BuildDialog();
    // The cursor is parked away from the buttons so that hover does not mix into the states read
    // below.
    PlaceCursor(10, 10);
    EXPECT_EQ(check->m_Style, YBUTTON_CHECK);
    EXPECT_EQ(cancel->m_Style, YBUTTON_PUSH);
    // Each click flips the check button and the state stays after the release: pushed, normal,
    // pushed. Every click notifies, whichever way it flips.
    const int states[] = {YWNDSTATE_PUSHED, YWNDSTATE_NORMAL, YWNDSTATE_PUSHED};
    for (int want : states) {
        Mouse(WM_LBUTTONDOWN, 200, 270);
        Mouse(WM_LBUTTONUP, 200, 270);
        Route();
        EXPECT_EQ(check->GetState(), want);
        EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"sound buttons.wav", "checkbtn 1"}));
    }

    // Disabling takes effect at once, both for the state and for the messages that follow.
    ok->m_bEnabled = false;
    EXPECT_EQ(ok->GetState(), YWNDSTATE_DISABLED);
    Mouse(WM_LBUTTONDOWN, 200, 320);
    Mouse(WM_LBUTTONUP, 200, 320);
    Route();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(ok->m_bPressed) << "a disabled button gets no messages";
    EXPECT_EQ(manager.GetCapture(), nullptr);
}

TEST_F(MessageTest, HoverStateFollowsTheCursorAndTheActiveDialog)
{
    BuildDialog();
    PlaceCursor(200, 320);
    EXPECT_EQ(ok->GetState(), YWNDSTATE_HOVER);
    EXPECT_EQ(cancel->GetState(), YWNDSTATE_NORMAL);
    // x = 150 is the button's left edge, which hover leaves out just as clicks do.
    PlaceCursor(150, 320);
    EXPECT_EQ(ok->GetState(), YWNDSTATE_NORMAL) << "the edge is outside";
    PlaceCursor(200, 320);
    dialog->m_bActive = false;  // another dialog opened over this one
    EXPECT_EQ(ok->GetState(), YWNDSTATE_NORMAL);
}

TEST_F(MessageTest, TooltipAfterItsDelayAndRestartedByTheMouse)
{
    BuildDialog();
    PlaceCursor(200, 320);
    // Each Route stands for one frame. The result is true when none of these frames recorded an
    // event; reading also empties the record, so the next check starts clean.
    auto routeQuietly = [&](int frames) {
        for (int frame = 0; frame < frames; frame++)
            Route();
        return TakeEvents().empty();
    };
    EXPECT_TRUE(routeQuietly(10));
    // A mouse message restarts the count; its own batch is the first frame of the new count.
    Mouse(WM_MOUSEMOVE, 201, 321);
    // The tooltip comes on the 16th frame of a count. Fifteen quiet frames after the earlier ten
    // show that the move started a new count; the old one would have run out on the sixth of them.
    EXPECT_TRUE(routeQuietly(15));
    Route();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"tooltip okbtn"}));
    EXPECT_TRUE(routeQuietly(40)) << "shown once while the cursor rests";
    Mouse(WM_MOUSEMOVE, 202, 322);
    EXPECT_TRUE(routeQuietly(40)) << "and once for each visit of the window";

    // Away over a window without a tooltip and back: the count starts afresh.
    PlaceCursor(350, 320);
    EXPECT_TRUE(routeQuietly(30));
    // Coming back is a new visit, so the tooltip may show again, but only after a full count of 16
    // frames.
    PlaceCursor(200, 320);
    EXPECT_TRUE(routeQuietly(15));
    Route();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"tooltip okbtn"}));
}

TEST_F(MessageTest, HeldButtonRepeatsAfterTheDelay)
{
    BuildDialog();
    PlaceCursor(200, 320);
    Mouse(WM_LBUTTONDOWN, 200, 320);
    // The press message alone is not enough: repeating also depends on the platform's key state,
    // which posted messages do not set.
    win::SetKeyDown(VK_LBUTTON, true);
    int repeats = 0, firstRepeat = -1;
    // Frame 0 carries tick 0, so tick 17 is the first above the delay. Frames 17 to 29 then repeat
    // once each, which makes 13.
    for (int frame = 0; frame < 30; frame++) {
        Route();
        for (const std::string& e : TakeEvents()) {
            if (e == "okbtn 6") {
                repeats++;
                if (firstRepeat < 0)
                    firstRepeat = frame;
            }
        }
    }
    // With the key up the repeats stop, even though the release message has not come yet.
    win::SetKeyDown(VK_LBUTTON, false);
    // OnHover is called with 0, 1, ...; ticks above the delay of 16 repeat.
    EXPECT_EQ(firstRepeat, 17);
    EXPECT_EQ(repeats, 13);
    for (int frame = 0; frame < 5; frame++)
        Route();
    Mouse(WM_LBUTTONUP, 200, 320);
    Route();
    // The events of the last five frames are still in the record, so this also shows that none of
    // them repeated. The release then gives an ordinary click.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"sound buttons.wav", "okbtn 1"}));
}

TEST_F(MessageTest, TabOrder)
{
    BuildDialog();
    EXPECT_EQ(dialog->GetFocus(), name) << "the first child that can take the focus";
    EXPECT_EQ(manager.GetFocusWindow(), name);
    // Tab goes round the two edit boxes and passes over the buttons, which do not take the focus.
    const YEdit* order[] = {pin, name, pin};
    for (const YEdit* want : order) {
        Key(VK_TAB);
        Route();
        EXPECT_EQ(dialog->GetFocus(), want);
        EXPECT_EQ(manager.GetFocusWindow(), want);
    }
    // The box is disabled while it holds the focus. The first Tab must still find its way out of
    // it, and the second comes back to the name box as the only one left.
    pin->m_bEnabled = false;
    Key(VK_TAB);
    Route();
    EXPECT_EQ(dialog->GetFocus(), name);
    Key(VK_TAB);
    Route();
    EXPECT_EQ(dialog->GetFocus(), name) << "a disabled child is skipped";
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(MessageTest, TabInADialogOfButtonsOnlyReturns)
{
    // The dialog is put together here because BuildDialog would add edit boxes that can take the
    // focus.
    WriteTextFile("ini\\dialog.ini", kDialogIni);
    dialog = new TestDialog;
    ASSERT_TRUE(manager.Create_Window("", "ini\\dialog.ini", "window", dialog));
    const char* names[] = {"okbtn", "cancelbtn", "checkbtn", "okbtn", "cancelbtn", "checkbtn"};
    for (const char* n : names) {
        YButton* b = new YButton(n);
        ASSERT_TRUE(manager.Create_Button("", "ini\\dialog.ini", n, b));
        Attach(dialog, b);
    }
    dialog->Show(true);
    EXPECT_EQ(dialog->GetFocus(), nullptr);
    // With no child to stop at, the search for the next focus has to end after one round instead
    // of going on forever.
    Key(VK_TAB);
    Key(VK_TAB);
    Route();
    EXPECT_EQ(dialog->GetFocus(), nullptr);
    EXPECT_EQ(input.Get(nullptr, false), false) << "every message was routed";
}

TEST_F(MessageTest, EnterAndEscReachTheDialogBeforeTheEditBox)
{
    BuildDialog();
    const struct {
        WPARAM key;
        std::vector<std::string> events;
    } cases[] = {
        {VK_RETURN, {"dialog OK", "nameedit 4"}},
        {VK_ESCAPE, {"dialog Cancel", "nameedit 3", "nameedit 5"}},
    };
    for (const auto& c : cases) {
        Key(c.key);
        Route();
        EXPECT_EQ(TakeEvents(), c.events);
    }
    // With the focus on no edit box, only the dialog hears them.
    dialog->SetFocus(nullptr);
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    // An ordinary key shows that the dialog reports just Enter and Esc, not every key it is given.
    Key('A');
    Route();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"dialog OK", "dialog Cancel"}));
}

TEST_F(MessageTest, ClickMovesTheFocusToAnEditBox)
{
    BuildDialog();
    // The press lands in the second edit box while the first has the focus, so digits typed
    // afterwards show which box really gets the keys.
    Mouse(WM_LBUTTONDOWN, 200, 215);
    Mouse(WM_LBUTTONUP, 200, 215);
    Route();
    EXPECT_EQ(dialog->GetFocus(), pin);
    EXPECT_EQ(manager.GetFocusWindow(), pin);
    Type("42");
    Route();
    EXPECT_EQ(std::string(pin->m_Text.GetText()), "42");
    EXPECT_EQ(std::string(name->m_Text.GetText()), "Pilot");
}

TEST_F(MessageTest, AManagerWithoutItsPartsRefusesToStart)
{
    YWndManager bare;
    // Each call leaves out one of the three parts, so each has to be checked by itself.
    EXPECT_FALSE(bare.Init(nullptr, &engine, "Arial"));
    EXPECT_FALSE(bare.Init(&input, nullptr, "Arial"));
    EXPECT_FALSE(bare.Init(&input, &engine, nullptr));
    EXPECT_NE(MsgLog().find("[YWndManager]\"\"YWnd::Manager -> FAILED"), std::string::npos)
        << MsgLog();
    // Nothing is routed while the active window does not take input.
    struct Busy : YWnd {
        bool CanProcessInput() override { return false; }
    } busy;
    BuildDialog();
    manager.SetActiveWindow(&busy);
    Key(VK_RETURN);
    // The key is not lost here: it stays in the ring until a later Route may deliver it.
    Route();
    EXPECT_TRUE(TakeEvents().empty());
    // The manager outlives the local busy window, so its pointer must be taken back before this
    // function ends.
    manager.SetActiveWindow(nullptr);
    Route();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"dialog OK", "nameedit 4"}));
}

TEST_F(MessageTest, LabelsNotifyOnRelease)
{
    BuildDialog();
    YLabel* label = new YLabel("label");
    // The label spans x from 150 to 250. The third message lies on its right edge, which is
    // outside, so only one notification comes.
    RECT r = {150, 360, 250, 380};
    ASSERT_TRUE(label->Create(&manager, nullptr, &r, YFONT_NORMAL, "Hello"));
    Attach(dialog, label);
    EXPECT_EQ(std::string(label->m_Text.GetText()), "Hello");
    EXPECT_EQ(label->m_nAlign, YALIGN_LEFT | YALIGN_VCENTER);
    Mouse(WM_LBUTTONDOWN, 200, 370);
    Mouse(WM_LBUTTONUP, 200, 370);
    Mouse(WM_LBUTTONUP, 250, 370);  // on the edge
    Route();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"sound buttons.wav", "label 1"}));
    // New text is built for drawing right away, without waiting for a Route.
    label->SetText(YString("Bye"));
    ASSERT_FALSE(manager.m_Built.empty());
    EXPECT_EQ(manager.m_Built.back(), "Bye");
}

// Records the drawing primitives the panel, frame and wipe are made of.
struct LineManager : TestManager {
    void DrawLine(int x1, int y1, int x2, int y2) override
    {
        lines.push_back({x1, y1, x2, y2});
    }
    std::vector<std::vector<int>> lines;
};

TEST_F(MessageTest, PanelFrameAndWipe)
{
    LineManager m;
    // The rectangle is 4 wide and 3 high, so a wipe along the wrong axis already shows in the
    // number of lines.
    RECT r = {10, 20, 14, 23};
    m.DrawPanel(&r);
    ASSERT_EQ(m.m_Fills.size(), 1u);
    EXPECT_EQ(m.m_Fills[0].color, 0xFF320A00u);
    // The frame lies on right and bottom themselves, 14 and 23, while the wipe lines below stop
    // one short of them, at 13 and 22.
    const std::vector<std::vector<int>> frame = {
        {10, 20, 14, 20}, {14, 20, 14, 23}, {10, 23, 14, 23}, {10, 20, 10, 23}};
    EXPECT_EQ(m.lines, frame) << "top, right, bottom, left";
    const struct {
        int direction;
        std::vector<int> firstLine, lastLine;
        // One line per column for directions 0 and 2, so 4, and one per row for 1 and 3, so 3.
        // Directions 0 and 1 start at the far side and go back, 2 and 3 go forward. Direction 4
        // draws nothing.
        size_t count;
    } wipes[] = {
        {0, {13, 20, 13, 23}, {10, 20, 10, 23}, 4},
        {1, {10, 22, 14, 22}, {10, 20, 14, 20}, 3},
        {2, {10, 20, 10, 23}, {13, 20, 13, 23}, 4},
        {3, {10, 20, 14, 20}, {10, 22, 14, 22}, 3},
        {4, {}, {}, 0},
    };
    for (const auto& w : wipes) {
        m.lines.clear();
        m.DrawWipe(&r, w.direction);
        ASSERT_EQ(m.lines.size(), w.count) << w.direction;
        // Direction 4 leaves the list empty, and front or back must not be called on an empty
        // vector.
        if (w.count) {
            EXPECT_EQ(m.lines.front(), w.firstLine) << w.direction;
            EXPECT_EQ(m.lines.back(), w.lastLine) << w.direction;
        }
    }
}

} // namespace
