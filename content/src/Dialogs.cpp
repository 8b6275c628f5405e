// The dialogs: each is one layout (window rectangle, background, buttons with their labels)
// that makes its description file ini\<name>.ini and its art under Surfaces\Dialogs.
#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/ScriptFormats.h"

namespace content {

namespace {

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

struct DialogLayout {
    std::string file;     // ini\<file>.ini
    std::string section;  // the window section
    std::string title;
    Rect rect;
    std::vector<ButtonLayout> buttons;
};

void AddRect(IniDocument& ini, const std::string& name, const Rect& r)
{
    IniSection& s = ini.Section(name);
    s.Set("left", std::to_string(r.left));
    s.Set("top", std::to_string(r.top));
    s.Set("right", std::to_string(r.right));
    s.Set("bottom", std::to_string(r.bottom));
}

Image Background(const DialogLayout& d)
{
    Image img(d.rect.Width(), d.rect.Height());
    img.Gradient(Hex(0x20344F), Hex(0x0C1626));
    img.Modulate(PerlinNoise(img.Width(), img.Height(), 6, 3, 71), 0.25f);
    img.RoundRectOutline(6, 6, (float)img.Width() - 6, (float)img.Height() - 6, 14, 3,
                         Hex(0xD9B45A));
    img.Text(d.title, "Arial", 44, true, img.Width() / 2 + 2, 42, Rgba{0, 0, 0, 0.6f}, true);
    img.Text(d.title, "Arial", 44, true, img.Width() / 2, 40, Hex(0xF2D27A), true);
    return img;
}

// Five states stacked: normal, disabled, pushed, hover, focused.
Image ButtonStrip(const ButtonLayout& b)
{
    int w = b.rect.Width(), h = b.rect.Height();
    Image img(w, h * 5, Rgba{0, 0, 0, 0});
    const uint32_t faces[5] = {0xFF3C5A82, 0xFF4A4A4A, 0xFF2A4060, 0xFF5478A8, 0xFF4A6A96};
    const uint32_t inks[5] = {0xFFF0F0F0, 0xFF8A8A8A, 0xFFD8D8D8, 0xFFFFFFFF, 0xFFFFF0B0};
    for (int s = 0; s < 5; s++) {
        float top = (float)(s * h);
        img.RoundRect(1, top + 1, (float)w - 1, top + (float)h - 1, 8, Hex(faces[s]));
        img.Bevel(2, s * h + 2, w - 2, (s + 1) * h - 2, 4, s == 2 ? 0.15f : 0.35f);
        if (s == 4)
            img.RoundRectOutline(1, top + 1, (float)w - 1, top + (float)h - 1, 8, 2,
                                 Hex(0xF2D27A));
        int dy = s == 2 ? 2 : 0;
        img.Text(b.label, "Arial", h / 2, true, w / 2 + dy, s * h + h / 4 + dy, Hex(inks[s]),
                 true);
    }
    return img;
}

void AddDialog(ContentOutput& out, const DialogLayout& d)
{
    IniDocument ini;
    std::string background = "Dialogs\\" + d.file + ".bmp";
    IniSection& window = ini.Section(d.section);
    window.Set("rect", d.section + "_rect");
    window.Set("image", background);
    AddRect(ini, d.section + "_rect", d.rect);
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
        AddRect(ini, b.name + "_image", {0, 0, w, h * 5});
        for (int i = 0; i < 5; i++)
            AddRect(ini, b.name + "_" + states[i], {0, h * i, w, h * (i + 1)});
        AddImage(out, "Surfaces\\" + strip, ButtonStrip(b));
    }
    std::string text = WriteIni(ini);
    out.AddLoose("ini/" + d.file + ".ini", std::vector<uint8_t>(text.begin(), text.end()));
}

// A column of buttons centred in the window.
std::vector<ButtonLayout> Column(const Rect& window, int top, int width, int height, int gap,
                                 const std::vector<std::pair<std::string, std::string>>& items)
{
    std::vector<ButtonLayout> out;
    int left = window.left + (window.Width() - width) / 2;
    for (size_t i = 0; i < items.size(); i++) {
        int y = window.top + top + (int)i * (height + gap);
        out.push_back({items[i].first, items[i].second, {left, y, left + width, y + height}});
    }
    return out;
}

} // namespace

void BuildDialogs(ContentOutput& out)
{
    DialogLayout main{"mainmenu", "mainwnd", "SKYRAMPART", {0, 0, 800, 600}, {}};
    main.buttons = Column(main.rect, 170, 240, 50, 18,
                          {{"newgame", "New Game"},
                           {"continue", "Continue"},
                           {"topscore", "Top Scores"},
                           {"about", "About"},
                           {"help", "Help"},
                           {"exit", "Exit"}});
    AddDialog(out, main);
}

} // namespace content
