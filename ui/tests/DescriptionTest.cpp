// Windows, buttons and edit boxes built from window descriptions, at three screen sizes.
#include <string>
#include <vector>

#include "render/Y3DFontMan.h"
#include "ui/tests/UiTestUtil.h"

namespace {

using DescriptionTest = UiTest;

// kDialogIni with one piece of text replaced.
std::string Variant(const std::string& from, const std::string& to)
{
    // Replaces the first occurrence of from and leaves the rest of the text alone. When from is
    // absent the test is marked failed, but the text still comes back unchanged, so a case can't
    // quietly run on an unedited description.
    std::string text = kDialogIni;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool SameRect(const RECT& r, int l, int t, int rt, int b)
{
    return r.left == l && r.top == t && r.right == rt && r.bottom == b;
}

// The expected pixels for one screen size. The window and ok rects are screen positions, while
// okImageArea and okHoverItem are positions inside the button's image, so they start from 0 and
// don't move with the button.
struct LayoutCase {
    int width, height;
    RECT window, ok, okImageArea, okHoverItem;
    int fontHeights[5];
};

TEST_F(DescriptionTest, LayoutScaledToTheScreen)
{
    // Rects round to the nearest pixel but font heights are cut. At 640 x 480 the hover item's top
    // is 120 * 0.8 = 96 and the heights are 5.6, 11.2, 16.8, 22.4 and 28, giving 5, 11, 16, 22 and
    // 28. At 1024 x 768 the smallest font is 7 * 1.28 = 8.96, which gives 8.
    const LayoutCase cases[] = {
        {800, 600, {100, 100, 500, 400}, {150, 300, 250, 340}, {0, 0, 100, 200},
         {0, 120, 100, 160}, {7, 14, 21, 28, 35}},
        {640, 480, {80, 80, 400, 320}, {120, 240, 200, 272}, {0, 0, 80, 160}, {0, 96, 80, 128},
         {5, 11, 16, 22, 28}},
        // 435.2 and 153.6, 204.8: the +0.499 rounds to the nearest pixel.
        {1024, 768, {128, 128, 640, 512}, {192, 384, 320, 435}, {0, 0, 128, 256},
         {0, 154, 128, 205}, {8, 17, 26, 35, 44}},
    };
    WriteTextFile("ini\\dialog.ini", kDialogIni);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.width);
        // A fresh manager per size. The scale has to be set before Init, since the fonts whose
        // heights are checked next are already there once Init returns.
        TestManager scaled;
        scaled.m_fScaleX = (float)c.width / 800.0f;
        scaled.m_fScaleY = (float)c.height / 600.0f;
        ASSERT_TRUE(scaled.Init(&input, &engine, "Arial"));
        // The ids returned by GetFont count from 1, so id 1 is entry 0 of the font manager's
        // table.
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(fonts.m_Fonts[scaled.GetFont(i) - 1].nHeight, c.fontHeights[i]) << i;

        TestDialog window;
        ASSERT_TRUE(scaled.Create_Window("", "ini\\dialog.ini", "window", &window));
        const RECT& w = c.window;
        EXPECT_TRUE(SameRect(window.m_Rect, w.left, w.top, w.right, w.bottom));
        // The raw rect stays in layout pixels at each of the three sizes; m_Rect alone carries the
        // scale.
        EXPECT_TRUE(SameRect(window.m_RawRect, 100, 100, 500, 400));
        ASSERT_NE(window.m_pImage, nullptr);
        // The window's image area has the window's scaled size but starts at 0,0. At 640 x 480 the
        // window 80,80 to 400,320 gives an area of 320 x 240.
        EXPECT_TRUE(SameRect(window.m_pImage->m_Area, 0, 0, w.right - w.left, w.bottom - w.top));
        ASSERT_EQ(window.m_pImage->m_nItemCount, 1);
        EXPECT_EQ(std::string(window.m_pImage->m_File.GetText()), "dialog.bmp");
        EXPECT_FALSE(window.m_bVisible) << "a window stays hidden after Create";

        YButton button("okbtn");
        ASSERT_TRUE(scaled.Create_Button("", "ini\\dialog.ini", "okbtn", &button));
        EXPECT_TRUE(SameRect(button.m_Rect, c.ok.left, c.ok.top, c.ok.right, c.ok.bottom));
        EXPECT_TRUE(SameRect(button.m_RawRect, 150, 300, 250, 340));
        ASSERT_NE(button.m_pImage, nullptr);
        const RECT& a = c.okImageArea;
        EXPECT_TRUE(SameRect(button.m_pImage->m_Area, a.left, a.top, a.right, a.bottom));
        // One item per button state, indexed by the YWNDSTATE values, which is why a description
        // lacking one of the state keys is refused in MissingKeysFailWithTheirNames.
        ASSERT_EQ(button.m_pImage->m_nItemCount, 5);
        const RECT& h = c.okHoverItem;
        EXPECT_TRUE(SameRect(button.m_pImage->m_pItems[YWNDSTATE_HOVER], h.left, h.top, h.right,
                             h.bottom));
        EXPECT_TRUE(button.m_bVisible) << "a control shows itself";
        EXPECT_EQ(button.m_pParent, nullptr);
    }
}

TEST_F(DescriptionTest, ScaleRectRoundsHalfwayAndAbove)
{
    // The comments give the exact product before rounding. Adding 0.499 and cutting turns 1.6 into
    // 2.099 and so 2, while 2.4 becomes 2.899 and stays 2.
    const struct {
        float scale;
        int in, out;
    } cases[] = {
        {0.8f, 2, 2},     // 1.6
        {0.8f, 3, 2},     // 2.4
        {0.8f, 799, 639}, // 639.2
        {1.28f, 1, 1},    // 1.28
        {1.28f, 2, 3},    // 2.56
        {1.28f, 100, 128},
        {1.28f, 300, 384},
        {1.28f, 599, 767}, // 766.72
        {1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        TestManager m;
        // Both axes get the same factor and the four edges the same value, so one expected number
        // covers the horizontal and the vertical scaling together.
        m.m_fScaleX = m.m_fScaleY = c.scale;
        RECT r = {c.in, c.in, c.in, c.in};
        m.ScaleRect(&r);
        EXPECT_TRUE(SameRect(r, c.out, c.out, c.out, c.out)) << c.scale << " x " << c.in;
    }
}

TEST_F(DescriptionTest, ColourKeys)
{
    // The key is packed as opaque ARGB, so 1,2,3 becomes 0xFF010203. Components outside 0 to 255
    // are clamped and don't wrap: 300 gives 255, where wrapping would give 44, and -5 gives 0. A
    // line with too few numbers, or no line, gives 0, which differs from an opaque black key of
    // 0xFF000000.
    const struct {
        const char* line;
        Y3DPackedColor key;
    } cases[] = {
        {"colorkey=255,0,255\n", 0xFFFF00FF},
        {"colorkey=1,2,3\n", 0xFF010203},
        {"colorkey=300,-5,255\n", 0xFFFF00FF},  // each component kept to its byte
        {"colorkey=0,256,-1\n", 0xFF00FF00},
        {"colorkey=12\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteTextFile("ini\\keys.ini", Variant("colorkey=255,0,255\n", c.line));
        TestDialog window;
        // Creation has to succeed in the malformed and missing cases too: the colour key is
        // optional, unlike the rect and the image.
        ASSERT_TRUE(manager.Create_Window("", "ini\\keys.ini", "window", &window));
        ASSERT_NE(window.m_pImage, nullptr);
        EXPECT_EQ(window.m_pImage->m_ColorKey, c.key);
    }
}

TEST_F(DescriptionTest, ButtonStylesEditFormatsAndCommonKeys)
{
    // Style words are compared without regard to case. A word that isn't known is no error; it
    // leaves the button as it was.
    const struct {
        const char* style;
        YButtonStyle want;
    } styles[] = {
        {"style=check\n", YBUTTON_CHECK},
        {"style=Radio\n", YBUTTON_RADIO},
        {"style=PUSH\n", YBUTTON_PUSH},
        {"style=round\n", YBUTTON_RADIO},  // an unknown word leaves the style
        {"", YBUTTON_RADIO},
    };
    for (const auto& c : styles) {
        SCOPED_TRACE(c.style);
        WriteTextFile("ini\\style.ini", Variant("style=check\n", c.style));
        YButton button("checkbtn");
        // Set before creation so that the last two cases can tell a style that was kept from one
        // that was reset to some default.
        button.m_Style = YBUTTON_RADIO;
        ASSERT_TRUE(manager.Create_Button("", "ini\\style.ini", "checkbtn", &button));
        EXPECT_EQ(button.m_Style, c.want);
    }

    // The words digits and DIGIT both select YEDIT_DIGITS. The shorter digi, another word or a
    // missing key leaves the box accepting any text, and creation still succeeds.
    const struct {
        const char* format;
        int want;
    } formats[] = {
        {"format=digits\n", YEDIT_DIGITS},
        {"format=DIGIT\n", YEDIT_DIGITS},
        {"format=digi\n", YEDIT_ANY},
        {"format=text\n", YEDIT_ANY},
        {"", YEDIT_ANY},
    };
    for (const auto& c : formats) {
        SCOPED_TRACE(c.format);
        WriteTextFile("ini\\format.ini", Variant("format=digits\n", c.format));
        YEdit edit("pinedit");
        ASSERT_TRUE(manager.Create_Edit("", "ini\\format.ini", "pinedit", &edit));
        EXPECT_EQ(edit.m_nFormat, c.want);
        // The length limit has to come through whatever the format line says, even when that line
        // is gone.
        EXPECT_EQ(edit.m_nMaxLength, 4);
    }

    // The two keys are added right after the tooltip line, so they land in the same section as the
    // tooltip. Note the spelling of the key, visibled. One value is a word and the other a number,
    // which covers both forms that ReadBool takes.
    WriteTextFile("ini\\common.ini",
                  Variant("tooltip=Take the name\n",
                          "tooltip=Take the name\nvisibled=FALSE\nenabled=0\n"));
    YButton hidden("okbtn");
    ASSERT_TRUE(manager.Create_Button("", "ini\\common.ini", "okbtn", &hidden));
    // A control shows itself on creation, so a hidden button proves that the description's value
    // has the last word.
    EXPECT_FALSE(hidden.m_bVisible);
    EXPECT_FALSE(hidden.m_bEnabled);
    EXPECT_EQ(std::string(hidden.GetTooltipText()->GetText()), "Take the name");

    // Here the format line is swapped for the two keys, which puts them into the section of the
    // pin box, and true is written in small letters this time.
    WriteTextFile("ini\\common.ini", Variant("format=digits\n", "visibled=true\nenabled=TRUE\n"));
    YEdit edit("pinedit");
    // Disabled by hand first, so that the check below passes when enabled=TRUE is really applied
    // and not merely because boxes start out enabled.
    edit.m_bEnabled = false;
    ASSERT_TRUE(manager.Create_Edit("", "ini\\common.ini", "pinedit", &edit));
    EXPECT_TRUE(edit.m_bVisible);
    EXPECT_TRUE(edit.m_bEnabled);
}

TEST_F(DescriptionTest, MissingKeysFailWithTheirNames)
{
    // Each case breaks one thing and lists the log texts expected, from the innermost failure
    // outwards. In the span case both edges fit an int, but 2000000000 - (-2000000000) =
    // 4000000000 is above 2147483647, so the width can't be held and the left key is reported. A
    // section that doesn't exist shows up as its first key missing: rect for a window, left for a
    // rect.
    const struct {
        const char* what;
        std::string ini;
        const char* section;
        int kind;  // 0 window, 1 button, 2 edit
        std::vector<std::string> lines;
    } cases[] = {
        {"a rect without bottom", Variant("bottom=400\n", ""), "window", 0,
         {"YWndManager::ReadRect, key \"bottom\" of section [winrect] missing in [ini\\bad.ini]",
          "YWndManager::ReadRect -> FAILED", "YWndManager::Create_Window -> FAILED"}},
        {"a right edge past any window", Variant("right=500\n", "right=2147483647\n"), "window",
         0,
         {"YWndManager::ReadRect, key \"right\" of section [winrect] out of range in "
          "[ini\\bad.ini]",
          "YWndManager::ReadRect -> FAILED", "YWndManager::Create_Window -> FAILED"}},
        {"a span wider than int", Variant("left=100\ntop=100\nright=500\n",
                                          "left=-2000000000\ntop=100\nright=2000000000\n"),
         "window", 0,
         {"key \"left\" of section [winrect] out of range", "YWndManager::Create_Window -> FAILED"}},
        {"a window without image", Variant("image=dialog.bmp\n", ""), "window", 0,
         {"YWndManager::Create_Window, key \"image\" of section [window] missing in "
          "[ini\\bad.ini]",
          "YWndManager::Create_Window -> FAILED"}},
        {"no such section", kDialogIni, "nowindow", 0,
         {"key \"rect\" of section [nowindow] missing", "YWndManager::Create_Window -> FAILED"}},
        {"a rect section that is not there", Variant("rect=okrect\n", "rect=norect\n"), "okbtn",
         1,
         {"key \"left\" of section [norect] missing", "YWndManager::Create_Button -> FAILED"}},
        {"a button without its hover item", Variant("hover=item3\n", ""), "okbtn", 1,
         {"YWndManager::Create_Button, key \"hover\" of section [okbtn] missing",
          "YWndManager::Create_Button -> FAILED"}},
        {"an edit box without maxchars", Variant("maxchars=8\n", ""), "nameedit", 2,
         {"YWndManager::Create_Edit, key \"maxchars\" of section [nameedit] missing"}},
        {"an edit box without text", Variant("text=Pilot\n", ""), "nameedit", 2,
         {"YWndManager::Create_Edit, key \"text\" of section [nameedit] missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTextFile("ini\\bad.ini", c.ini);
        g_bMsgLogFirstWrite = true;
        bool created = true;
        if (c.kind == 0) {
            TestDialog w;
            created = manager.Create_Window("", "ini\\bad.ini", c.section, &w);
            // A failed creation must not leave an image in the window, whichever key was at fault.
            EXPECT_EQ(w.m_pImage, nullptr);
        } else if (c.kind == 1) {
            YButton b(c.section);
            created = manager.Create_Button("", "ini\\bad.ini", c.section, &b);
            EXPECT_EQ(b.m_pImage, nullptr);
        } else {
            YEdit e(c.section);
            created = manager.Create_Edit("", "ini\\bad.ini", c.section, &e);
            // For an edit box the sign of a failed creation is that it isn't tied to a manager.
            EXPECT_EQ(e.m_pManager, nullptr);
        }
        EXPECT_FALSE(created);
        std::string log = MsgLog();
        size_t at = 0;
        // The search goes on from the last match, so the texts must appear in the listed order. A
        // text that isn't found leaves the position alone, and the ones after it are still looked
        // for.
        for (const std::string& line : c.lines) {
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\nin\n" << log;
            if (found != std::string::npos)
                at = found;
        }
    }
}

TEST_F(DescriptionTest, AMissingFileFailsInTheReader)
{
    // No file is written under this name. The reader logs its own error first hand, and the
    // creating method then adds its FAILED line and returns false.
    TestDialog w;
    EXPECT_FALSE(manager.Create_Window("", "ini\\none.ini", "window", &w));
    YButton b("okbtn");
    EXPECT_FALSE(manager.Create_Button("", "ini\\none.ini", "okbtn", &b));
    YEdit e("nameedit");
    EXPECT_FALSE(manager.Create_Edit("", "ini\\none.ini", "nameedit", &e));
    std::string log = MsgLog();
    EXPECT_NE(log.find("[FIniFile]\"ini\\none.ini\"Init(): Error occurs."), std::string::npos)
        << log;
    EXPECT_NE(log.find("YWndManager::Create_Button -> FAILED"), std::string::npos);
}

// Windows whose own part of Create refuses.
struct RefusingWindow : TestDialog {
    // Refusing here makes creation fail late, after the keys have been read, which is the path
    // where a reader and an image already exist and must be given back.
    bool OnCreate(YWndManager*, YWnd*, const RECT*, YWndImage*) override { return false; }
};
struct RefusingButton : YButton {
    // The name matches the section used in the test, as with the ordinary buttons.
    RefusingButton() : YButton("okbtn") {}
    bool OnCreate(YWndManager*, YWnd*, const RECT*, YWndImage*) override { return false; }
};
struct RefusingEdit : YEdit {
    RefusingEdit() : YEdit("nameedit") {}
    bool OnCreate(YWndManager*, YWnd*, const RECT*, YWndImage*) override { return false; }
};

TEST_F(DescriptionTest, FailedCreatesReleaseWhatTheyMade)
{
    WriteTextFile("ini\\dialog.ini", kDialogIni);
    RefusingWindow w;
    EXPECT_FALSE(manager.Create_Window("", "ini\\dialog.ini", "window", &w));
    // The manager deletes the image it made when the window refuses, so the window must not keep a
    // pointer to it.
    EXPECT_EQ(w.m_pImage, nullptr);
    RefusingButton b;
    EXPECT_FALSE(manager.Create_Button("", "ini\\dialog.ini", "okbtn", &b));
    EXPECT_EQ(b.m_pImage, nullptr);
    RefusingEdit e;
    EXPECT_FALSE(manager.Create_Edit("", "ini\\dialog.ini", "nameedit", &e));
    EXPECT_NE(MsgLog().find("YWndManager::Create_Button -> FAILED"), std::string::npos);
    // The leak checker of the sanitizer build sees any reader or image left behind.
}

TEST_F(DescriptionTest, ReadBoolAndFontSize)
{
    WriteTextFile("ini\\values.ini",
                  "[v]\na=TRUE\nb=false\nc=7\nd=0\ne=yes\n"
                  "f=small\ng=LargeLarge\nh=huge\ni=BIG\n");
    FIniFile ini;
    ASSERT_TRUE(ini.Init("", "ini\\values.ini"));
    // ReadBool's result says whether the key exists, and the value comes back through the pointer.
    // A word other than TRUE, such as yes, therefore counts as found but false, while the absent z
    // returns false for the result itself.
    const struct {
        const char* key;
        bool exists, value;
    } bools[] = {{"a", true, true},  {"b", true, false}, {"c", true, true},
                 {"d", true, false}, {"e", true, false}, {"z", false, false}};
    for (const auto& c : bools) {
        bool v = false;
        EXPECT_EQ(manager.ReadBool(&ini, "v", c.key, &v), c.exists) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    // An unknown word (h) and a missing key (z) both give 1, the normal size, and still count as
    // success, so a caller can't tell them from a font that was asked for.
    const struct {
        const char* key;
        int size;
    } sizes[] = {{"f", 0}, {"g", 4}, {"h", 1}, {"i", 2}, {"z", 1}};
    for (const auto& c : sizes) {
        // Starts at -1, which is no font size, so a call that returned true without storing a size
        // would show.
        int size = -1;
        EXPECT_TRUE(manager.ReadFontSize(&ini, "v", c.key, &size));
        EXPECT_EQ(size, c.size) << c.key;
    }
    int size = -1;
    // Failure is kept for a null file here and a null window on the next call; both are refused
    // with false instead of being used.
    EXPECT_FALSE(manager.ReadFontSize(nullptr, "v", "f", &size));
    EXPECT_FALSE(manager.ReadCommonKeys(&ini, "v", nullptr));
    ini.Release();
}

} // namespace
