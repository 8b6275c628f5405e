// The dialogs: each is one layout (window rectangle, background, buttons with their labels)
// that makes its description file ini\<name>.ini and its art under Surfaces\Dialogs.
#include <algorithm>

#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/ScriptFormats.h"

namespace content {

namespace {

// Right and bottom are exclusive: a button from 280 to 520 is 240 wide, and the next rectangle may
// start at 520.
struct Rect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct ButtonLayout {
    std::string name;   // the section the game reads
    std::string label;  // painted into the art
    Rect rect;          // 800 x 600 layout pixels
};

// With center set, x is ignored and the text is centred on the window's width.
struct Caption {
    std::string text;
    int x, y;         // left top, relative to the window
    int height = 26;
    bool center = false;
};

// Unlike a caption, the rectangle is in 800 x 600 layout pixels, not relative to the window.
struct EditLayout {
    std::string name;
    Rect rect;
    int maxChars;
};

// BuildDialogs and Message fill this by position in braces, so a new or moved member shifts their
// values. Button and edit names become ini sections and must differ within one dialog.
struct DialogLayout {
    std::string file;     // ini\<file>.ini
    std::string section;  // the window section
    std::string title;
    Rect rect;
    std::vector<ButtonLayout> buttons;
    std::vector<Caption> captions;
    std::vector<EditLayout> edits;
    Image (*face)() = nullptr;  // a page painted whole instead of the title and captions
};

void AddRect(IniDocument& ini, const std::string& name, const Rect& r)
{
    IniSection& s = ini.Section(name);
    s.Set("left", std::to_string(r.left));
    s.Set("top", std::to_string(r.top));
    s.Set("right", std::to_string(r.right));
    s.Set("bottom", std::to_string(r.bottom));
}

// Both the panel's frame and the ini's colour key hang on this test, so the two agree on which
// windows have cut corners.
bool WholeScreen(const Rect& r)
{
    return r.Width() >= 800 && r.Height() >= 600;
}

Image Background(const DialogLayout& d)
{
    // A face replaces everything below: panel, title, captions and edit boxes are not painted,
    // though the title may still be set.
    if (d.face)
        return d.face();
    Image img(d.rect.Width(), d.rect.Height());
    PaintPanel(img, WholeScreen(d.rect));
    // Each text is painted twice, first a dark copy two pixels right and down, then the coloured
    // one over it as its shadowed face.
    img.Text(d.title, "Arial", 44, true, img.Width() / 2 + 2, 42, Rgba{0, 0, 0, 0.6f}, true);
    img.Text(d.title, "Arial", 44, true, img.Width() / 2, 40, Hex(0xF2D27A), true);
    for (const Caption& c : d.captions) {
        int x = c.center ? img.Width() / 2 : c.x;
        img.Text(c.text, "Arial", c.height, true, x + 2, c.y + 2, Rgba{0, 0, 0, 0.6f}, c.center);
        img.Text(c.text, "Arial", c.height, true, x, c.y, Hex(0xE8EEF6), c.center);
    }
    for (const EditLayout& e : d.edits) {
        // Edit rectangles are moved from the layout grid to the window's own image. The name box
        // starts at 220 in a window that starts at 160, so it is painted from 60, less the 4
        // pixels of margin.
        float x0 = (float)(e.rect.left - d.rect.left), y0 = (float)(e.rect.top - d.rect.top);
        float x1 = (float)(e.rect.right - d.rect.left), y1 = (float)(e.rect.bottom - d.rect.top);
        // The game writes the edit boxes' text in black.
        img.RoundRect(x0 - 4, y0 - 4, x1 + 4, y1 + 4, 6, Hex(0xFFF2EEE2));
        img.RoundRectOutline(x0 - 4, y0 - 4, x1 + 4, y1 + 4, 6, 2, Hex(0xD9B45A));
    }
    return img;
}

// Five states stacked: normal, disabled, pushed, hover, focused.
Image ButtonStrip(const ButtonLayout& b)
{
    int w = b.rect.Width(), h = b.rect.Height();
    // The strip is five button heights tall: a 240 x 50 button gives 240 x 250. The row order must
    // match the state names in AddDialog and the colour tables in PaintButton.
    Image img(w, h * 5, Rgba{0, 0, 0, 0});
    for (int s = 0; s < 5; s++)
        PaintButton(img, 0, s * h, w, h, b.label, s);
    return img;
}

// Sections refer to each other by name: the window and each control hold the name of a separate
// rectangle section. For the main menu, [mainwnd] has rect set to mainwnd_rect, and that section
// holds the four edges.
void AddDialog(ContentOutput& out, const DialogLayout& d)
{
    IniDocument ini;
    std::string background = "Dialogs\\" + d.file + ".bmp";
    IniSection& window = ini.Section(d.section);
    window.Set("rect", d.section + "_rect");
    window.Set("image", background);
    // Only a smaller window has corners painted in the key colour, so a whole-screen one gets no
    // colorkey entry.
    if (!WholeScreen(d.rect)) {
        Rgba key = Hex(kDialogKey);
        window.Set("colorkey", Format("%d,%d,%d", (int)(key.r * 255), (int)(key.g * 255),
                                      (int)(key.b * 255)));
    }
    AddRect(ini, d.section + "_rect", d.rect);
    // The ini names the art from Dialogs on, while the output key needs Surfaces in front; the
    // button strips below do the same.
    AddImage(out, "Surfaces\\" + background, Background(d));
    for (const ButtonLayout& b : d.buttons) {
        std::string strip = "Dialogs\\" + d.file + "_" + b.name + ".tga";
        IniSection& s = ini.Section(b.name);
        s.Set("image", strip);
        s.Set("rect", b.name + "_rect");
        s.Set("imagerect", b.name + "_image");
        const char* states[5] = {"normal", "disibled", "pushed", "hover", "focused"};
        for (int i = 0; i < 5; i++)
            s.Set(states[i], b.name + "_" + states[i]);
        s.Set("style", "PUSH");
        AddRect(ini, b.name + "_rect", b.rect);
        int w = b.rect.Width(), h = b.rect.Height();
        // These rectangles are positions inside the strip, not on the screen. With a height of 50,
        // the pushed state (i = 2) runs from 100 to 150.
        AddRect(ini, b.name + "_image", {0, 0, w, h * 5});
        for (int i = 0; i < 5; i++)
            AddRect(ini, b.name + "_" + states[i], {0, h * i, w, h * (i + 1)});
        AddImage(out, "Surfaces\\" + strip, ButtonStrip(b));
    }
    for (const EditLayout& e : d.edits) {
        IniSection& s = ini.Section(e.name);
        s.Set("rect", e.name + "_rect");
        s.Set("text", "");
        s.Set("maxchars", std::to_string(e.maxChars));
        s.Set("maskchar", "\" \"");
        AddRect(ini, e.name + "_rect", e.rect);
    }
    std::string text = WriteIni(ini);
    out.AddLoose("ini/" + d.file + ".ini", std::vector<uint8_t>(text.begin(), text.end()));
}

// A column of buttons centred in the window.
std::vector<ButtonLayout> Column(const Rect& window, int top, int width, int height, int gap,
                                 const std::vector<std::pair<std::string, std::string>>& items)
{
    std::vector<ButtonLayout> out;
    // Works in layout pixels, from the window's corner. In the pause window (left 230, top 40,
    // width 340) a 240 wide column starts at 280, its first button at 144 and the next 66 lower.
    int left = window.left + (window.Width() - width) / 2;
    for (size_t i = 0; i < items.size(); i++) {
        int y = window.top + top + (int)i * (height + gap);
        out.push_back({items[i].first, items[i].second, {left, y, left + width, y + height}});
    }
    return out;
}

// A window of the given size centred on the 800 x 600 grid.
Rect Centred(int width, int height)
{
    // A 480 x 300 window gets left 160 and top 150, and so ends at 640 and 450.
    int left = (800 - width) / 2, top = (600 - height) / 2;
    return {left, top, left + width, top + height};
}

// One OK button centred at the bottom of the window.
ButtonLayout OkButton(const Rect& window)
{
    int left = window.left + (window.Width() - 160) / 2;
    return {"okbtn", "OK", {left, window.bottom - 74, left + 160, window.bottom - 28}};
}

// A message window with one OK button: the result and win dialogs.
DialogLayout Message(const std::string& file, const std::string& section,
                     const std::string& title, const std::vector<std::string>& lines)
{
    // Lines start at 110 in steps of 36 and the button starts 226 below the window's top. A third
    // line ends at 208 and still fits; a fourth would run into the button.
    DialogLayout d{file, section, title, Centred(480, 300), {}, {}, {}};
    for (size_t i = 0; i < lines.size(); i++)
        d.captions.push_back({lines[i], 0, 110 + (int)i * 36, 26, true});
    d.buttons.push_back(OkButton(d.rect));
    return d;
}

} // namespace

void PaintPanel(Image& img, bool wholeScreen)
{
    const float w = (float)img.Width(), h = (float)img.Height();
    img.Gradient(Hex(0x20344F), Hex(0x0C1626));
    // The grain keeps its size on every window: a noise cell of about 130 pixels.
    img.Modulate(PerlinNoise(img.Width(), img.Height(), std::max(2, img.Width() / 130), 3, 71),
                 0.25f);
    // A whole-screen panel has square corners and returns before the key colour is painted, since
    // its ini names no key.
    if (wholeScreen) {
        img.RoundRectOutline(3, 3, w - 3, h - 3, 0, 3, Hex(0xD9B45A));
        return;
    }
    const float inset = 0, radius = 14;
    img.RoundRectOutline(inset, inset, w - inset, h - inset, radius, 3, Hex(0xD9B45A));
    // Outside the rounded frame: the key colour, exactly, so the corners show the game.
    for (int y = 0; y < img.Height(); y++)
        for (int x = 0; x < img.Width(); x++) {
            // The pixel's centre is clamped to the rectangle that holds the corner circles'
            // centres, and the distance to that point is compared with the radius. At pixel (3, 3)
            // both offsets are 10.5, and 220.5 exceeds 196: outside. At (4, 4) they are 9.5, and
            // 180.5 is inside. Along the straight edges one offset is zero, so those pixels stay.
            float px = (float)x + 0.5f, py = (float)y + 0.5f;
            float cx = std::clamp(px, inset + radius, w - inset - radius);
            float cy = std::clamp(py, inset + radius, h - inset - radius);
            float dx = px - cx, dy = py - cy;
            bool outside = px < inset || py < inset || px > w - inset || py > h - inset ||
                           dx * dx + dy * dy > radius * radius;
            // Done last, so that no later drawing blends with the key colour.
            if (outside)
                img.At(x, y) = Hex(kDialogKey);
        }
}

// The state indexes the two colour tables directly and must be 0 to 4, in the order of the strip.
void PaintButton(Image& img, int x, int y, int w, int h, const std::string& label, int state)
{
    const uint32_t faces[5] = {0xFF3C5A82, 0xFF4A4A4A, 0xFF2A4060, 0xFF5478A8, 0xFF4A6A96};
    const uint32_t inks[5] = {0xFFF0F0F0, 0xFF8A8A8A, 0xFFD8D8D8, 0xFFFFFFFF, 0xFFFFF0B0};
    float left = (float)x, top = (float)y;
    img.RoundRect(left + 1, top + 1, left + (float)w - 1, top + (float)h - 1, 8, Hex(faces[state]));
    img.Bevel(x + 2, y + 2, x + w - 2, y + h - 2, 4, state == 2 ? 0.15f : 0.35f);
    if (state == 4)
        img.RoundRectOutline(left + 1, top + 1, left + (float)w - 1, top + (float)h - 1, 8, 2,
                             Hex(0xF2D27A));
    // The pushed label moves two pixels right and down, and its bevel is weaker, so the button
    // seems to sink.
    int dy = state == 2 ? 2 : 0;
    // Text half the button's height starts a quarter of the way down, which centres it: 25 pixels
    // high from 12 on a 50 pixel button.
    img.Text(label, "Arial", h / 2, true, x + w / 2 + dy, y + h / 4 + dy, Hex(inks[state]), true);
}

// Each control is placed from its window's rectangle, so it follows when the window moves.
// Captions that line up with what the game draws hold fixed window positions and must change
// together with the game's.
void BuildDialogs(ContentOutput& out)
{
    DialogLayout main{"mainmenu", "mainwnd", "SKYRAMPART", {0, 0, 800, 600}, {}, {}, {}};
    main.buttons = Column(main.rect, 170, 240, 50, 18,
                          {{"newgame", "New Game"},
                           {"continue", "Continue"},
                           {"topscore", "Top Scores"},
                           {"about", "About"},
                           {"help", "Help"},
                           {"exit", "Exit"}});
    main.captions.push_back({"Defend the post against the paratrooper wolves", 0, 100, 22, true});
    AddDialog(out, main);

    // Button names may repeat those of the main menu: each dialog has its own ini, and its file
    // name is part of the strip's name.
    DialogLayout option{"optiondlg", "optionwnd", "PAUSED", Centred(340, 520), {}, {}, {}};
    option.buttons = Column(option.rect, 104, 240, 50, 16,
                            {{"resume", "Resume"},
                             {"newgame", "New Game"},
                             {"topscore", "Top Scores"},
                             {"help", "Help"},
                             {"about", "About"},
                             {"exit", "Main Menu"}});
    AddDialog(out, option);

    // The board draws ten rows in (90, 90)-(432, 432) of the window: names at 125, scores
    // ending at 432.
    DialogLayout score{"scoreboard", "scoreboard", "", Centred(520, 540), {}, {}, {}};
    // The heading is a caption because the common title, 44 high from 40, would run into the
    // column heads at 60. This one ends at 48.
    score.captions.push_back({"TOP SCORES", 0, 14, 34, true});
    score.captions.push_back({"Name", 125, 60, 20});
    score.captions.push_back({"Score", 372, 60, 20});
    // The button starts 466 below the window's top, clear of the rows that end at 432.
    score.buttons.push_back(OkButton(score.rect));
    AddDialog(out, score);

    DialogLayout name{"inputname", "inputname", "NEW HIGH SCORE", Centred(480, 280), {}, {}, {}};
    name.captions.push_back({"Enter your name:", 0, 100, 24, true});
    name.edits.push_back({"name_edit",
                          {name.rect.left + 60, name.rect.top + 146, name.rect.right - 60,
                           name.rect.top + 178},
                          31});
    name.buttons.push_back(OkButton(name.rect));
    AddDialog(out, name);

    // Eleven numbers are drawn at x 270 from y 88 in steps of 40, 32 pixels high.
    DialogLayout stats{"statisticdlg", "statisticwnd", "", Centred(500, 600), {}, {}, {}};
    // The order must be that of the numbers the game draws, since only the row joins a label to
    // its number.
    const char* captions[11] = {"Level score", "Wolves hit", "Aircraft down", "Shots fired",
                                "Hits", "Hit rate", "Peacock-chickens", "Magpie-pigs",
                                "Pig gliders", "Airliners hit", "Level reward"};
    stats.captions.push_back({"STATISTICS", 0, 24, 36, true});
    for (int i = 0; i < 11; i++)
        stats.captions.push_back({captions[i], 36, 88 + 40 * i + 3, 24});
    // The last number ends at 520 (88 + 400 + 32), and this button starts at 538 in the 600 high
    // window.
    stats.buttons.push_back({"okbtn", "OK",
                             {stats.rect.left + 330, stats.rect.bottom - 62,
                              stats.rect.left + 470, stats.rect.bottom - 18}});
    AddDialog(out, stats);

    // The pages are drawn over the whole window, its button included; each page paints the
    // button's face in the same place. Before the first page the window shows alone.
    ButtonLayout pageNext{"okbtn", "Next",
                          {kPageButtonLeft, kPageButtonTop, kPageButtonRight, kPageButtonBottom}};
    DialogLayout help{"helpdlg", "helpwnd", "HELP", {0, 0, 800, 600}, {pageNext}, {}, {}};
    // A lambda without captures converts to the plain function pointer that face holds.
    help.face = [] { return HelpPage(0); };
    AddDialog(out, help);
    DialogLayout about{"aboutdlg", "aboutwnd", "ABOUT", {0, 0, 800, 600}, {pageNext}, {}, {}};
    about.face = [] { return AboutPage(0); };
    AddDialog(out, about);

    AddDialog(out, Message("windlg", "winwnd", "VICTORY!",
                           {"Every level is cleared.", "The post stands."}));

    // The chosen level's two digits are drawn at (144, 83) and (176, 83) of the window.
    DialogLayout jump{"jumpscenedlg", "jumpscenewnd", "", Centred(360, 260), {}, {}, {}};
    jump.captions.push_back({"START AT LEVEL", 0, 24, 30, true});
    // The arrows leave room for the digits: the left one ends at 128, before the first digit at
    // 144, and this one starts at 226, past the second digit's start at 176.
    jump.buttons.push_back({"uparrow", "+",
                            {jump.rect.left + 226, jump.rect.top + 70, jump.rect.left + 270,
                             jump.rect.top + 110}});
    jump.buttons.push_back({"downarrow", "-",
                            {jump.rect.left + 84, jump.rect.top + 70, jump.rect.left + 128,
                             jump.rect.top + 110}});
    jump.buttons.push_back(OkButton(jump.rect));
    AddDialog(out, jump);

    // Shown after every level passed: the last one (the win dialog follows), and a bonus level
    // however few of its transports went down.
    AddDialog(out, Message("passscenedlg", "passwnd", "LEVEL CLEAR",
                           {"The post holds.", "OK shows the level's statistics."}));
    AddDialog(out, Message("redoscenedlg", "redownd", "TRY AGAIN",
                           {"Too many wolves landed.", "It costs you a shield."}));
    AddDialog(out, Message("losedlg", "losewnd", "GAME OVER",
                           {"The wolves took the post."}));
}

} // namespace content
