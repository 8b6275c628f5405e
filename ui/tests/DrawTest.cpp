// The test dialog laid out for 640 x 480, drawn on the device and read back.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render/Y3DString.h"
#include "render/Y3DStringSet.h"
#include "ui/YLabel.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"
#include "ui/tests/UiTestUtil.h"

namespace {

// Bands of the button image, one per state, 40 rows each.
const uint32_t kBands[5] = {0xC00000, 0x808080, 0x00C000, 0xC0C000, 0x0000C0};
const uint32_t kPanel = 0x203040;

// Rows 0 to 39 are the normal state, 40 to 79 the next and so on, since y / 40 picks the band: row
// 119 is band 2 and row 120 is band 3. The colour found on the screen thus tells which state's
// item was drawn.
std::string ButtonBmp()
{
    std::vector<uint32_t> px(100 * 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 100; x++)
            px[(size_t)y * 100 + x] = kBands[y / 40];
    return PatternBmp(100, 200, px);
}

// The panel with a corner of 40 x 30 in the colour key. On the 640 x 480 screen the corner shrinks
// to 32 x 24 and, with the dialog at 80,80, covers 80,80 up to 112,104.
std::string DialogBmp()
{
    std::vector<uint32_t> px(400 * 300, kPanel);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            px[(size_t)y * 400 + x] = 0xFF00FF;  // the colour key
    return PatternBmp(400, 300, px);
}

bool Near(uint32_t pixel, uint32_t rgb)
{
    // Alpha is forced to opaque on both sides so that just the colour counts, with some slack for
    // scaling and blending.
    return ColourDiff(pixel | 0xFF000000u, rgb | 0xFF000000u) <= 24;
}

// Pixels of the rectangle close to the text colour.
int TextPixels(const std::vector<uint32_t>& px, const RECT& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) {
            uint32_t c = ScreenPixel(px, x, y);
            int red = (c >> 16) & 255, green = (c >> 8) & 255, blue = c & 255;
            // The text colour is 0xFF9D0A, an orange. The ranges accept it and its brighter blends
            // but leave out the panel, the five bands and the green caret; the red band's 0xC0
            // just fails the test for more than 0xC0.
            n += red > 0xC0 && green > 0x50 && green < 0xB0 && blue < 0x60;
        }
    return n;
}

// The dialog of the description tests on a real device. Its controls are created without a parent,
// attached to the dialog and then used through the dialog's own message and render paths.
class DrawTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        // Set before Init, as the fonts take their height from it. The factor is 0.8 on both axes.
        manager.m_fScaleX = 640.0f / 800.0f;
        manager.m_fScaleY = 480.0f / 600.0f;
        ASSERT_TRUE(input.Init());
        ASSERT_TRUE(manager.Init(&input, &Env2D().engine, "Arial"));
        WriteTestFile("Surfaces\\buttons.bmp", ButtonBmp());
        WriteTestFile("Surfaces\\dialog.bmp", DialogBmp());
        WriteTextFile("ini\\dialog.ini", kDialogIni);
        dialog = new TestDialog;
        ASSERT_TRUE(manager.Create_Window("", "ini\\dialog.ini", "window", dialog));
        ok = new YButton("okbtn");
        cancel = new YButton("cancelbtn");
        check = new YButton("checkbtn");
        for (YButton* b : {ok, cancel, check}) {
            // Each control is named after its section, so the name serves both to find the
            // description and to label the control.
            ASSERT_TRUE(manager.Create_Button("", "ini\\dialog.ini", b->m_szName, b));
            Attach(dialog, b);
        }
        name = new YEdit("nameedit");
        pin = new YEdit("pinedit");
        for (YEdit* e : {name, pin}) {
            ASSERT_TRUE(manager.Create_Edit("", "ini\\dialog.ini", e->m_szName, e));
            Attach(dialog, e);
        }
        // A window stays hidden after creation, unlike its controls, so it has to be shown by
        // hand.
        dialog->Show(true);
        // Comes after the controls are attached, so that building from the dialog can reach them
        // too.
        ASSERT_TRUE(dialog->BuildResources()) << EngineLogText();
    }
    void TearDown() override
    {
        delete dialog;
        input.Release();
        Render2DTest::TearDown();
    }

    std::vector<uint32_t> DrawFrame()
    {
        // Opaque black, so a pixel that nothing covered reads as black. That is how the colour key
        // and the area outside the dialog are checked.
        ClearScreen(0xFF000000);
        // EXPECT is used since the ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(dev().BeginScene());
        dialog->Render(nullptr);
        EXPECT_TRUE(dev().EndScene());
        return ReadScreen();
    }

    void Post(UINT message, WPARAM wParam, int x = 0, int y = 0)
    {
        // Just queues the message; nothing reacts until ProcessMessages drains the ring.
        PutMessage(input, message, wParam, x, y);
    }

    YInput input;
    TestManager manager;
    TestDialog* dialog = nullptr;
    YButton *ok = nullptr, *cancel = nullptr, *check = nullptr;
    YEdit *name = nullptr, *pin = nullptr;
};

TEST_F(DrawTest, DialogWithItsStatesTextAndCaret)
{
    // Check pressed once, the pin typed, the caret at the end of the name.
    Post(WM_LBUTTONDOWN, 0, 160, 216);
    Post(WM_LBUTTONUP, 0, 160, 216);
    // The ring is drained before each change of focus. Typed characters go to the box that has the
    // focus when they are processed, not when they are posted, so leaving them queued would send
    // them to the wrong box.
    manager.ProcessMessages(dialog);
    dialog->SetFocus(pin);
    Post(WM_CHAR, '1');
    Post(WM_CHAR, '2');
    manager.ProcessMessages(dialog);
    dialog->SetFocus(name);
    Post(WM_KEYDOWN, VK_END);
    manager.ProcessMessages(dialog);
    ASSERT_TRUE(check->m_bChecked);
    // Hover follows the real cursor, so it is moved here rather than by a posted message. It also
    // takes the cursor off ok and check, whose own states are tested below.
    ASSERT_TRUE(SetCursorPos(280, 256));  // over cancel

    std::vector<uint32_t> px = DrawFrame();
    ASSERT_EQ(px.size(), (size_t)kScreenWidth * kScreenHeight);
    SavePng("ui_dialog.png", px, kScreenWidth, kScreenHeight);

    EXPECT_TRUE(Near(ScreenPixel(px, 300, 110), kPanel)) << std::hex << ScreenPixel(px, 300, 110);
    EXPECT_TRUE(Near(ScreenPixel(px, 88, 88), 0x000000)) << "the colour key shows through";
    EXPECT_TRUE(Near(ScreenPixel(px, 40, 40), 0x000000)) << "nothing outside the dialog";
    // Ok covers 120,240 to 200,272, so 122,242 lies two pixels inside its corner and 116,256 four
    // pixels to its left.
    const struct {
        const char* what;
        int x, y;
        uint32_t rgb;
    } states[] = {
        {"ok normal", 160, 256, kBands[YWNDSTATE_NORMAL]},
        {"cancel hover", 280, 256, kBands[YWNDSTATE_HOVER]},
        {"check pushed while checked", 160, 216, kBands[YWNDSTATE_PUSHED]},
        {"ok's top left", 122, 242, kBands[YWNDSTATE_NORMAL]},
        {"beside ok", 116, 256, kPanel},
    };
    for (const auto& s : states)
        EXPECT_TRUE(Near(ScreenPixel(px, s.x, s.y), s.rgb))
            << s.what << ": " << std::hex << ScreenPixel(px, s.x, s.y);

    // The name in the text colour, the masked pin, and the green caret after the name.
    RECT nameRect = {120, 120, 360, 144}, pinRect = {120, 160, 240, 184};
    EXPECT_GT(TextPixels(px, nameRect), 20);
    EXPECT_GT(TextPixels(px, pinRect), 4);
    ASSERT_NE(name->m_pTextString, nullptr);
    int textWidth = name->m_pTextString->m_nTextWidth;
    // The caret is as wide as a capital A in the normal font.
    int caretWidth = manager.GetTextWidth(YString("A"), 1);
    ASSERT_GT(textWidth, 10);
    // The box ends at row 144, which is exclusive, so 143 is its last row. The caret starts right
    // where the text ends.
    for (int x = 0; x < caretWidth; x++)
        EXPECT_TRUE(Near(ScreenPixel(px, 120 + textWidth + x, 143), 0x00FF00)) << x;
    // These three points bound the caret: not under the text, not wider than the A, and at most
    // two rows high, as row 141 is free of it.
    EXPECT_FALSE(Near(ScreenPixel(px, 120 + textWidth - 2, 143), 0x00FF00));
    EXPECT_FALSE(Near(ScreenPixel(px, 120 + textWidth + caretWidth + 1, 143), 0x00FF00));
    EXPECT_FALSE(Near(ScreenPixel(px, 120 + textWidth, 141), 0x00FF00));

    // Disabled: the disabled item, the text in its dim colour.
    ok->m_bEnabled = false;
    name->m_bEnabled = false;
    px = DrawFrame();
    SavePng("ui_dialog_disabled.png", px, kScreenWidth, kScreenHeight);
    EXPECT_TRUE(Near(ScreenPixel(px, 160, 256), kBands[YWNDSTATE_DISABLED]))
        << std::hex << ScreenPixel(px, 160, 256);
    // The dim colour falls outside the ranges of TextPixels, so a count of 0 means that no letter
    // was left in the bright colour.
    EXPECT_EQ(TextPixels(px, nameRect), 0);
}

// A name longer than its box stays inside it, and so does the caret, at the name's end, on its
// last letter and at its start.
TEST_F(DrawTest, ALongNameAndItsCaretStayInTheirBox)
{
    // Raised from the limit in the description, which would stop the typing long before the text
    // outgrows the box.
    name->m_nMaxLength = 63;
    dialog->SetFocus(name);
    // Clears the name that the description gave, so the length below is exactly the 40 typed
    // letters. M and W are wide, which makes them overflow the 240 pixels of the box.
    name->SetText(YString(""));
    for (int i = 0; i < 40; i++)
        Post(WM_CHAR, i % 2 ? 'W' : 'M');
    manager.ProcessMessages(dialog);
    ASSERT_EQ(name->m_Text.GetLength(), 40);
    const RECT box = {120, 120, 360, 144};
    // The steps build on one another: left moves from the end reached before it onto the last
    // letter, and start then has to scroll the text back.
    const struct {
        const char* what;
        WPARAM key;
    } steps[] = {{"end", VK_END}, {"left", VK_LEFT}, {"start", VK_HOME}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const WPARAM key = step.key;
        Post(WM_KEYDOWN, key);
        manager.ProcessMessages(dialog);
        std::vector<uint32_t> px = DrawFrame();
        SavePng(std::string("ui_edit_long_") + step.what + ".png", px, kScreenWidth,
                kScreenHeight);
        EXPECT_GT(TextPixels(px, box), 100);
        // The strip from the box's right edge to the screen's, with 8 more rows above and below,
        // would catch letters that run on past the box.
        EXPECT_EQ(TextPixels(px, {box.right, box.top - 8, kScreenWidth, box.bottom + 8}), 0)
                << "nothing drawn past the box";
        int first = -1, last = -1;
        // Scans the full width of the screen, so a caret that left the box is found as well and
        // then fails the limits below.
        for (int x = 0; x < kScreenWidth; x++)
            if (Near(ScreenPixel(px, x, box.bottom - 1), 0x00FF00)) {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE(first, 0) << "the caret is drawn";
        EXPECT_GE(first, box.left);
        EXPECT_LT(last, box.right);
        // At the start the caret touches the left edge. In the other two steps it must lie right
        // of the middle, 240, which shows that the text was scrolled to keep it in view.
        if (key == VK_HOME)
            EXPECT_EQ(first, box.left);
        else
            EXPECT_GT(last, (box.left + box.right) / 2);
    }
}

TEST_F(DrawTest, LabelCentredOverItsShadow)
{
    YLabel label("label");
    RECT r = {300, 360, 620, 420};
    ASSERT_TRUE(label.Create(&manager, nullptr, &r, YFONT_BIG, "Shadowed"));
    label.m_nAlign = YALIGN_SHADOW | YALIGN_HCENTER | YALIGN_VCENTER;
    // Mid grey rather than black, so that a dark shadow stands out from the background.
    ClearScreen(0xFF404040);
    ASSERT_TRUE(dev().BeginScene());
    label.Render(nullptr);
    ASSERT_TRUE(dev().EndScene());
    std::vector<uint32_t> px = ReadScreen();
    SavePng("ui_label.png", px, kScreenWidth, kScreenHeight);

    // The limits start inside out, so the first text pixel found sets all four.
    int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1, text = 0, shadow = 0;
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++) {
            RECT one = {x, y, x + 1, y + 1};
            if (!TextPixels(px, one))
                continue;
            text++;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            RECT below = {x + 2, y + 2, x + 3, y + 3};
            // A text pixel counts towards the shadow when the spot two right and down isn't text
            // but differs from the background. The bounds come first, so no pixel off the screen
            // is read.
            if (x + 2 < kScreenWidth && y + 2 < kScreenHeight && !TextPixels(px, below))
                shadow += ColourDiff(ScreenPixel(px, x + 2, y + 2), 0xFF404040) > 24;
        }
    ASSERT_GT(text, 30);
    EXPECT_GE(left, r.left);
    EXPECT_LE(right, r.right);
    // The string's box is centred; the glyphs lie inside it.
    int w = label.m_pTextString->m_nTextWidth, h = label.m_pTextString->m_nTextHeight;
    // With a string 100 wide the box would start at 300 + (320 - 100) / 2 = 410. The 3 pixels
    // allow for the gap before the first glyph.
    EXPECT_NEAR(left, r.left + (r.right - r.left - w) / 2, 3);
    EXPECT_GE(top, r.top + (r.bottom - r.top - h) / 2 - 1);
    EXPECT_LE(bottom, r.top + (r.bottom - r.top - h) / 2 + h);
    // A third is enough, since much of the shadow is hidden under the letters themselves.
    EXPECT_GT(shadow, text / 3) << "a dark copy two pixels right and down";
}

TEST_F(DrawTest, TooltipSetsAndTextExtents)
{
    Y3DStringSet* set = manager.CreateStringSet(YString("one\ntwo\n"), YFONT_NORMAL);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_nEntryCount, 3) << "a final line feed gives an empty last line";
    EXPECT_EQ(set->m_nLineSpacing, 3);
    EXPECT_EQ(set->m_Entries[0].Color, 0xFFFF9D0Au);
    set->Release();
    delete set;
    EXPECT_EQ(manager.CreateStringSet(YString(""), YFONT_NORMAL), nullptr);

    // Filled with ones, so the zeros expected next must have been written by the call.
    RECT extent = {1, 1, 1, 1};
    manager.GetTextExtent(YString("ab\ncdefg"), &extent, YFONT_NORMAL);
    EXPECT_TRUE(extent.right == 0 && extent.bottom == 0) << "no font of that size";
    Y3DFont font;
    ASSERT_TRUE(font.Init(&dev(), manager.GetFont(YFONT_NORMAL), false));
    // Lends the manager a local font. It has to be taken out again before the font is released, or
    // the manager would keep a pointer to an object that is gone.
    manager.m_pFonts[YFONT_NORMAL] = &font;
    int w1 = 0, w2 = 0, h = 0;
    Env2D().fonts.GetTextExtent(manager.GetFont(YFONT_NORMAL), "cdefg", 5, &w2, &h);
    Env2D().fonts.GetTextExtent(manager.GetFont(YFONT_NORMAL), "ab", 2, &w1, nullptr);
    // Makes sure the second line is the wider one, so the width check below can't be met by
    // measuring the first line alone.
    ASSERT_GT(w2, w1);
    manager.GetTextExtent(YString("ab\ncdefg"), &extent, 9);  // an unknown size uses normal
    EXPECT_EQ(extent.left, 0);
    // The widest line gives the width and the line heights add up, without the spacing of 3 that a
    // string set puts between its lines.
    EXPECT_EQ(extent.right, w2);
    EXPECT_EQ(extent.bottom, 2 * h);
    manager.m_pFonts[YFONT_NORMAL] = nullptr;
    font.Release();
}

} // namespace
