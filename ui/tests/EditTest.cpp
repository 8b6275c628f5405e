// Editing in the test dialog's edit boxes, the caret, and fitting text by whole characters.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/tests/UiTestUtil.h"

namespace {

// Fixture for the edit box tests. Posted keys and bytes act on the boxes only when Route runs, so
// a test queues its input, calls Route and then reads m_Text, m_nCaret and the recorded events.
// Positions in the text are byte offsets, not character counts: passing one double-byte character
// moves the caret by 2.
class EditTest : public UiTest {
protected:
    // The dialog with a text of 39 characters, wider than its box, typed into the name box.
    std::string TypeLongText()
    {
        BuildDialog();
        // The text takes 52 bytes, 13 double-byte characters and 26 letters, and a box refuses
        // what goes past its maximum length, so the limit is raised before the typing starts.
        name->m_nMaxLength = 63;
        name->SetText(YString(""));
        std::string text;
        // i % 3 is 0 at 0, 3, ... 36, so characters of 2, 1 and 1 bytes alternate and start at
        // bytes 0, 2, 3, 4, 6, 7 and so on. The carets expected by the tests below follow from
        // this pattern.
        for (int i = 0; i < 39; i++)
            text += i % 3 ? "W" : "\xD6\xD0";  // 中WW...
        Type(text.c_str());
        Route();
        return text;
    }
};

// One posted message. A WM_CHAR carries a single byte, so a double-byte character takes two of
// these, lead byte first.
struct Input {
    UINT message;
    WPARAM value;
};
// The parameter is unsigned so that 0xD6 reaches WPARAM as 0xD6; a signed char would be
// sign-extended into a huge value.
Input C(unsigned char c)
{
    return {WM_CHAR, c};
}
// Editing keys must come this way: the table expects VK_BACK as a key to delete, while the same
// value 8 sent through C is ignored as a control character.
Input K(WPARAM vk)
{
    return {WM_KEYDOWN, vk};
}

// One row of the editing table: the given text, the input, and the text, caret byte offset and
// number of change notifications expected once all the input is routed.
struct EditCase {
    const char* what;
    const char* start;
    std::vector<Input> inputs;
    const char* text;
    int caret;
    int changes;  // code 3 notifications
};

TEST_F(EditTest, EditingTable)
{
    // Literals such as "\x81\x40" "b" are split because a hex escape would take the following b as
    // one more digit. A lone lead byte never enters the text: Backspace after 0xD6 drops it and
    // still deletes the b of "ab". A character of two bytes is refused whole when one byte is
    // left, so "abcdefg" ignores D6 D0, takes h as its eighth byte and refuses i, for one change.
    // Up and Down move like Left and Right: from 3 to 2, 1 and back to 2.
    const EditCase cases[] = {
        {"ASCII at the end", "ab", {C('c')}, "abc", 3, 1},
        {"ASCII after Home", "ab", {K(VK_HOME), C('x')}, "xab", 1, 1},
        {"a double-byte character", "ab", {C(0xD6), C(0xD0)}, "ab\xD6\xD0", 4, 1},
        {"a trail byte below 0x80", "a", {C(0x81), C(0x40)}, "a\x81\x40", 3, 1},
        {"Backspace after a trail byte below 0x80", "a\x81\x40", {K(VK_BACK)}, "a", 1, 1},
        {"Backspace after a double-byte character", "a\xD6\xD0", {K(VK_BACK)}, "a", 1, 1},
        {"Left over a double-byte character", "\x81\x40" "b", {K(VK_LEFT), K(VK_LEFT)},
         "\x81\x40" "b", 0, 0},
        {"Right over a double-byte character", "\xD6\xD0" "b", {K(VK_HOME), K(VK_RIGHT)},
         "\xD6\xD0" "b", 2, 0},
        {"Delete takes the whole character", "\xD6\xD0" "b", {K(VK_HOME), K(VK_DELETE)}, "b", 0,
         1},
        {"Delete at the end", "ab", {K(VK_DELETE)}, "ab", 2, 0},
        {"Backspace at the start", "ab", {K(VK_HOME), K(VK_BACK)}, "ab", 0, 0},
        {"a lead byte then Backspace", "ab", {C(0xD6), K(VK_BACK)}, "a", 1, 1},
        {"a lead byte then Home", "ab", {C(0xD6), K(VK_HOME), C('x')}, "xab", 1, 1},
        {"a lead byte then a mouse message", "ab", {C(0xD6), {WM_MOUSEMOVE, 0}, C('c')}, "abc",
         3, 1},
        {"a double-byte character with one byte left", "abcdefg", {C(0xD6), C(0x40)}, "abcdefg",
         7, 0},
        {"then the last byte", "abcdefg", {C(0xD6), C(0xD0), C('h'), C('i')}, "abcdefgh", 8, 1},
        {"the maximum length", "Pilot", {C('a'), C('b'), C('c'), C('d')}, "Pilotabc", 8, 3},
        {"control characters", "ab", {C(8), C(13), C(27), C(9)}, "ab", 2, 0},
        {"Page Up, Page Down, End", "abc",
         {K(VK_PRIOR), C('1'), K(VK_NEXT), C('2'), K(VK_HOME), K(VK_END), C('3')}, "1abc23", 6,
         3},
        {"Up and Down", "abc", {K(VK_UP), K(VK_UP), K(VK_DOWN)}, "abc", 2, 0},
    };
    BuildDialog();
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the text puts the caret at its end, which is where each row's input begins; rows
        // that edit at the start press Home first.
        name->SetText(YString(c.start));
        // Events recorded so far are dropped here, so that the count below covers this row's input
        // alone.
        TakeEvents();
        for (const Input& in : c.inputs)
            Post(in.message, in.value, 160, 165);
        Route();
        EXPECT_EQ(std::string(name->m_Text.GetText()), c.text);
        EXPECT_EQ(name->m_nCaret, c.caret);
        // Only edits that alter the text count. Caret moves, refused bytes and a Delete at the end
        // leave this at 0.
        int changes = 0;
        for (const std::string& e : TakeEvents())
            changes += e == "nameedit 3";
        EXPECT_EQ(changes, c.changes);
        // The pending lead byte is a global shared by the boxes. Left set, it could join the first
        // byte of the next row.
        EXPECT_EQ(g_pYEditLeadPending, nullptr);
    }
}

TEST_F(EditTest, EscRestoresTheGivenText)
{
    BuildDialog();
    name->SetText(YString("Pilot"));
    TakeEvents();
    Type("xy");
    Key(VK_LEFT);
    // The text is now "Pilotxy" with the caret at 6. Esc goes back to what SetText gave and puts
    // the caret at 0, unlike SetText itself, which puts it at the end.
    Key(VK_ESCAPE);
    Route();
    EXPECT_EQ(std::string(name->m_Text.GetText()), "Pilot");
    EXPECT_EQ(name->m_nCaret, 0);
    // The two typed letters give one code 3 each and Left gives none. The dialog then hears Cancel
    // before the box restores its text, which is a change of its own, and reports code 5.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"nameedit 3", "nameedit 3", "dialog Cancel",
                                                      "nameedit 3", "nameedit 5"}));
}

TEST_F(EditTest, APendingLeadByteGoesWithTheFocus)
{
    BuildDialog();
    name->SetText(YString("ab"));
    Char(0xD6);
    Route();
    // Between lead and trail byte the global points to the box that is waiting; the text itself
    // has not changed yet.
    EXPECT_EQ(g_pYEditLeadPending, name);
    // Tab drops the waiting byte together with the focus, so the 1 typed next starts a new
    // character in the other box.
    Key(VK_TAB);
    Type("12");
    Route();
    EXPECT_EQ(dialog->GetFocus(), pin);
    EXPECT_EQ(std::string(name->m_Text.GetText()), "ab");
    EXPECT_EQ(std::string(pin->m_Text.GetText()), "12");

    // A lead byte typed straight into one box and a byte into another.
    name->SetText(YString("ab"));
    // These messages go directly to OnMessage, without a focus change that would clear the pending
    // byte. The second box has to notice by itself that the byte belongs to another box: it takes
    // 7 as a plain digit and clears the global.
    MSG lead = {};
    lead.message = WM_CHAR;
    lead.wParam = 0xB0;
    name->OnMessage(&lead);
    MSG other = lead;
    other.wParam = '7';
    pin->OnMessage(&other);
    EXPECT_EQ(std::string(name->m_Text.GetText()), "ab");
    EXPECT_EQ(std::string(pin->m_Text.GetText()), "127");
    EXPECT_EQ(g_pYEditLeadPending, nullptr);
}

TEST_F(EditTest, DigitsAndMask)
{
    BuildDialog();
    EXPECT_EQ(pin->m_nFormat, YEDIT_DIGITS);
    EXPECT_EQ(pin->m_cMask, '*');
    EXPECT_EQ(name->m_nFormat, YEDIT_ANY);
    EXPECT_EQ(name->m_cMask, ' ');
    // The name box has the focus once the dialog is built, so it is moved before typing.
    dialog->SetFocus(pin);
    Type("a 1b2");
    // Both bytes of the character are refused, the trail byte as well as the lead.
    Char(0xD6);
    Char(0xD0);
    Route();
    EXPECT_EQ(std::string(pin->m_Text.GetText()), "12");
    ASSERT_FALSE(manager.m_Built.empty());
    EXPECT_EQ(manager.m_Built.back(), "**") << "the box shows the mask, the text stays";
    // Only 3 and 4 go in, since this box is full at four digits.
    Type("3456");
    Route();
    EXPECT_EQ(std::string(pin->m_Text.GetText()), "1234");
    // Every string built so far is checked, not just the last, so a digit shown for a single frame
    // would be caught. An empty string passes.
    for (const std::string& built : manager.m_Built)
        EXPECT_EQ(built.find_first_not_of('*'), std::string::npos) << built;
}

TEST_F(EditTest, CaretBlinksInTheFocusedBoxOnly)
{
    BuildDialog();
    Char('x');
    Route();
    manager.m_Fills.clear();
    int shown = 0;
    // The caret is on while frame / 18 is even. Counting starts at 1, so the first run has 17
    // frames and the later ones 18.
    for (int frame = 1; frame <= 72; frame++) {
        // Both boxes are drawn in each frame and a new fill from either counts as a caret, so one
        // drawn by the unfocused box in an off phase fails the frame.
        size_t before = manager.m_Fills.size();
        name->Draw(nullptr);
        pin->Draw(nullptr);
        bool on = manager.m_Fills.size() > before;
        shown += on;
        // On for frames 1-17, off for 18-35, on for 36-53, off for 54-71, on at 72.
        bool want = frame < 18 || (frame >= 36 && frame < 54) || frame == 72;
        EXPECT_EQ(on, want) << "frame " << frame;
    }
    EXPECT_EQ(shown, 17 + 18 + 1);
    ASSERT_FALSE(manager.m_Fills.empty());
    const TestManager::Fill& caret = manager.m_Fills.back();
    EXPECT_EQ(caret.color, 0xFF00FF00u);
    EXPECT_EQ(caret.rect.top, 178);
    EXPECT_EQ(caret.rect.bottom, 180);
    // The caret is a strip two pixels high and as wide as the letter A, whatever character it
    // stands at.
    EXPECT_EQ(caret.rect.right - caret.rect.left, manager.GetTextWidth(YString("A"), 1));
    EXPECT_GT(caret.rect.right - caret.rect.left, 0);
}

// A text longer than its box: the box shows the whole characters around the caret that fit in
// it, wherever the caret goes (the drawing tests see the caret inside it).
TEST_F(EditTest, ALongTextShowsThePartAroundTheCaret)
{
    const std::string text = TypeLongText();
    ASSERT_EQ(std::string(name->m_Text.GetText()), text);
    const RECT box = name->m_Rect;
    const int room = box.right - box.left;
    ASSERT_GT(manager.GetTextWidth(YString(text.c_str()), 1), room * 3 / 2) << "a long text";
    std::vector<int> starts;  // where the characters start
    // NextPos steps by 1 or 2 bytes over the box's current text, so the list holds only until the
    // text is edited.
    for (int p = 0; p < (int)text.size(); p = name->NextPos(p))
        starts.push_back(p);

    // The rows build on each other: each goes on from the text and caret the former one left.
    // Three Rights from Home pass bytes 2, 3 and 4. In the Backspace row two Rights reach 3 and
    // the W before it goes, leaving the caret at 2, where Delete then takes the next W.
    struct Case {
        const char* what;
        std::vector<WPARAM> keys;
        int caret;  // -1: the end
        bool fromStart, toEnd;
    } cases[] = {
        {"typed", {}, -1, false, true},
        {"Home", {VK_HOME}, 0, true, false},
        {"right along the shown part", {VK_RIGHT, VK_RIGHT, VK_RIGHT}, 4, true, false},
        {"End", {VK_END}, -1, false, true},
        {"left along the shown part", {VK_LEFT, VK_LEFT}, (int)text.size() - 2, false, true},
        {"Backspace in the middle", {VK_HOME, VK_RIGHT, VK_RIGHT, VK_BACK}, 2, true, false},
        {"Delete in the middle", {VK_DELETE}, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (WPARAM k : c.keys)
            Key(k);
        Route();
        std::string now = name->m_Text.GetText();
        int caret = c.caret < 0 ? (int)now.size() : c.caret;
        ASSERT_EQ(name->m_nCaret, caret);
        ASSERT_FALSE(manager.m_Built.empty());
        std::string shown = manager.m_Built.back();
        int first = name->m_nFirstShown;
        EXPECT_EQ(now.compare((size_t)first, shown.size(), shown), 0) << "a piece of the text";
        // An edit shifts the characters after it, so the starts are collected again from the new
        // text.
        if (c.keys.size() && (c.keys.back() == VK_BACK || c.keys.back() == VK_DELETE)) {
            starts.clear();
            for (int p = 0; p < (int)now.size(); p = name->NextPos(p))
                starts.push_back(p);
        }
        EXPECT_NE(std::find(starts.begin(), starts.end(), first), starts.end())
                << "starts at a character";
        EXPECT_LE(manager.GetTextWidth(YString(shown.c_str()), 1), room);
        EXPECT_GT(shown.size(), 10u) << "the box is not left empty";
        EXPECT_EQ(first == 0, c.fromStart);
        EXPECT_EQ(first + shown.size() == now.size(), c.toEnd);
    }

    // Taken back to a few letters, the text is shown whole again.
    Key(VK_END);
    // The two edits above left 37 characters. Taking 33 off the end leaves two double-byte
    // characters and two letters, which makes 6 bytes.
    for (int i = 0; i < 33; i++)
        Key(VK_BACK);
    Route();
    ASSERT_EQ(name->m_Text.GetLength(), 6);
    ASSERT_FALSE(manager.m_Built.empty());
    EXPECT_EQ(name->m_nFirstShown, 0);
    EXPECT_EQ(manager.m_Built.back(), std::string(name->m_Text.GetText()));

    // Given whole, a long text shows its end, where the caret goes.
    name->SetText(YString(text.c_str()));
    Route();
    ASSERT_EQ(name->m_nCaret, (int)text.size());
    ASSERT_FALSE(manager.m_Built.empty());
    std::string shown = manager.m_Built.back();
    EXPECT_GT(name->m_nFirstShown, 0);
    EXPECT_EQ(name->m_nFirstShown + shown.size(), text.size());
}

// The caret walked one character at a time over a long text, right from its start and left
// from its end, stays in the shown part at every step (at the end, in the cell after it).
TEST_F(EditTest, TheCaretWalkedOverALongTextStaysInTheShownPart)
{
    const std::string text = TypeLongText();
    const int length = (int)text.size();
    for (WPARAM way : {VK_RIGHT, VK_LEFT}) {
        SCOPED_TRACE(way == VK_RIGHT ? "right" : "left");
        Key(way == VK_RIGHT ? VK_HOME : VK_END);
        // The text has 39 characters, so 39 steps reach the far end exactly.
        for (int step = 0; step < 39; step++) {
            Key(way);
            Route();
            const int caret = name->m_nCaret;
            SCOPED_TRACE(caret);
            ASSERT_FALSE(manager.m_Built.empty());
            const int first = name->m_nFirstShown;
            const int end = first + (int)manager.m_Built.back().size();
            EXPECT_LE(first, caret);
            // Before the end, the character at the caret must itself be shown. At the end there is
            // none, so the shown part has to reach the end of the text.
            if (caret < length)
                EXPECT_LT(caret, end);
            else
                EXPECT_EQ(end, length);
        }
        EXPECT_EQ(name->m_nCaret, way == VK_RIGHT ? length : 0);
    }

    // Taken away from the end, the text shows as much of what goes before as fits with the
    // caret's cell.
    const RECT box = name->m_Rect;
    const int room = box.right - box.left;
    const int cell = manager.GetTextWidth(YString("A"), 1);
    Key(VK_END);
    for (int step = 0; step < 30; step++) {
        Key(VK_BACK);
        Route();
        std::string now = name->m_Text.GetText();
        SCOPED_TRACE(now.size());
        const int first = name->m_nFirstShown;
        // With first at 0 nothing is hidden on the left. Otherwise the shown part with one more
        // character before it, plus the caret's cell, must be too wide, or the box has shown less
        // than it could.
        if (first > 0) {
            std::string more = now.substr((size_t)name->PrevPos(first));
            EXPECT_GT(manager.GetTextWidth(YString(more.c_str()), 1) + cell, room);
        }
    }
    // A part that fills the box exactly with the caret's cell is shown whole.
    const int wide = manager.GetTextWidth(YString("W"), 1);
    const int narrow = manager.GetTextWidth(YString("i"), 1);
    std::string fill;
    // Looks for letters W and i that together measure exactly room - cell, with as many W as
    // possible to keep the text short. With 100 to fill, W 12 wide and i 5 wide, 8, 7 and 6 W
    // leave 4, 16 and 28, which 5 does not divide; 5 W leave 40, so 8 i follow.
    for (int w = (room - cell) / wide; w >= 0 && fill.empty(); w--) {
        int rest = room - cell - w * wide;
        if (rest % narrow == 0)
            fill = std::string((size_t)w, 'W') + std::string((size_t)(rest / narrow), 'i');
    }
    ASSERT_FALSE(fill.empty());
    ASSERT_LE(fill.size() + 9, 63u);
    // Five W stay hidden in front and four at the end are deleted again, so the view is worked out
    // while the text shrinks. An exact fit has to count as fitting: first is then 5, where a
    // strict comparison would give 6.
    name->SetText(YString(("WWWWW" + fill + "WWWW").c_str()));
    for (int i = 0; i < 4; i++)
        Key(VK_BACK);
    Route();
    ASSERT_EQ(std::string(name->m_Text.GetText()), "WWWWW" + fill);
    EXPECT_EQ(name->m_nFirstShown, 5);
}

TEST_F(EditTest, FitTextCutsWholeCharacters)
{
    // "CD" stands apart because C and D are hex digits and would be read into the escape before
    // them.
    const char* texts[] = {"AB\xD6\xD0\xCE\xC4" "CD", "\x81\x40\x81\x40\x81\x40", "plain text"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        YString in(t);
        int full = manager.GetTextWidth(in, 1);
        int dots = manager.GetTextWidth(YString("..."), 1);
        ASSERT_GT(full, 0);
        // The character starts of the text.
        std::vector<int> starts;
        // A byte from 0x81 up takes the next byte with it, unless the text ends there. The first
        // text gives 0, 1, 2, 4, 6, 7. Going forward matters: the trail byte 0x40 alone looks like
        // an ASCII character.
        for (int i = 0; t[i];)
            starts.push_back(i), i += ((unsigned char)t[i] >= 0x81 && t[i + 1]) ? 2 : 1;
        // The range begins below zero and ends above the full width, so it covers no room at all,
        // each cut and the exact fit.
        for (int max = -1; max <= full + 2; max++) {
            YString out;
            manager.FitText(in, &out, max);
            if (full <= max) {
                EXPECT_EQ(std::string(out.GetText()), t);
                continue;
            }
            // The longest whole-character prefix that fits beside "...", or none.
            std::string want;
            // Goes from the longest prefix down to the empty one; the whole text is not in the
            // list, as it was handled above. When even the dots are too wide, want stays empty and
            // "..." is still expected.
            for (size_t k = starts.size(); k-- > 0;) {
                std::string prefix(t, (size_t)starts[k]);
                if (manager.GetTextWidth(YString(prefix.c_str()), 1) + dots <= max) {
                    want = prefix;
                    break;
                }
            }
            EXPECT_EQ(std::string(out.GetText()), want + "...") << "max " << max;
        }
    }
}

} // namespace
