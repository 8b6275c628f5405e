// The head-up display's images under Surfaces\Images: sights, radar, counters' icons, prompts
// and the two glyph sheets, which the game tints (so their glyphs are white).
#include <cmath>

#include "content/src/Recipes.h"

namespace content {

namespace {

// Draws the small pictures of the on-screen display and hands them to a ContentOutput. The helpers
// build one Image each from lines, discs, polygons and text and return it by value; they keep no
// state between calls, so they can run in any order. BuildHud calls them with fixed sizes and
// stores the results under fixed paths, while HudPicture draws a single picture afresh for a
// caller that asks by name. Dark rims come from drawing order: the larger dark shape goes down
// first and the coloured one over it.
const Rgba kClear{0, 0, 0, 0};
const Rgba kShadow{0, 0, 0, 0.75f};

// Text with a dark rim so that it reads over the sky.
void OutlinedText(Image& img, const std::string& text, int height, int x, int y, const Rgba& c,
                  bool center)
{
    // Of the 5 x 5 offsets the centre is skipped and the four corners fail the test (2 * 2 + 2 * 2
    // = 8 > 5), so 20 shadow copies make a rounded rim two pixels wide.
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            if (dx * dx + dy * dy <= 5 && (dx || dy))
                img.Text(text, "Arial", height, true, x + dx, y + dy, kShadow, center);
    // The coloured copy goes last, or the shadow copies would cover it.
    img.Text(text, "Arial", height, true, x, y, c, center);
}

// Glyphs centred in cells of w x h, one character per cell index.
Image GlyphSheet(int width, int height, int cellW, int cellH, int fontHeight,
                 const std::vector<std::pair<int, std::string>>& cells)
{
    Image img(width, height, kClear);
    // Whole cells per row: 256 / 32 = 8 for the letters, 220 / 22 = 10 for the digits. The width
    // must hold at least one cell, because the loop divides by this count.
    int columns = width / cellW;
    for (const auto& [cell, text] : cells) {
        // Cells count along a row, then down. In the 32-pixel sheet cell 44 is column 4, row 5, so
        // x = 4 * 32 + 16 = 144 and y = 160 + 2 - 2 = 160. The last term lifts the text by a tenth
        // of its height.
        int x = (cell % columns) * cellW + cellW / 2;
        int y = (cell / columns) * cellH + (cellH - fontHeight) / 2 - fontHeight / 10;
        OutlinedText(img, text, fontHeight, x, y, Hex(0xFFFFFFFF), true);
    }
    return img;
}

Image Char32()
{
    // The cell numbers are a fixed layout: digits at 0 to 9, letters at 16 to 41, four signs
    // between and after them. Cells not listed stay transparent, and moving an entry changes which
    // character a reader of that cell gets.
    std::vector<std::pair<int, std::string>> cells;
    for (int i = 0; i < 10; i++)
        cells.push_back({i, std::string(1, (char)('0' + i))});
    cells.push_back({11, "-"});
    cells.push_back({15, "."});
    for (int i = 0; i < 26; i++)
        cells.push_back({16 + i, std::string(1, (char)('A' + i))});
    cells.push_back({44, "%"});
    cells.push_back({52, "/"});
    return GlyphSheet(256, 256, 32, 32, 28, cells);
}

Image Number24()
{
    std::vector<std::pair<int, std::string>> cells;
    for (int i = 0; i < 10; i++)
        cells.push_back({i, std::string(1, (char)('0' + i))});
    return GlyphSheet(220, 24, 22, 24, 22, cells);
}

// A gun sight: `kind` 0 chain gun (fine cross), 1 shotgun (spread ring), 2 bomb gun
// (brackets round a dot), 3 the cursor, 4 no ammunition.
Image Sight(int size, int kind)
{
    Image img(size, size, kClear);
    // The half puts the centre in the middle of a pixel, and r leaves three pixels for stroke
    // width and rim. Size 54 gives c = 27.5 and r = 24; size 53 gives c = 26.5 and r = 23.
    float c = (float)(size / 2) + 0.5f, r = (float)size / 2 - 3;
    Rgba ink = kind == 4 ? Hex(0xFFFF5040) : kind == 3 ? Hex(0xFFFFE070) : Hex(0xFF60FF70);
    // Both lambdas draw a shadow two units wider first, which leaves a one-pixel dark edge on
    // either side of the ink.
    auto stroke = [&](float x0, float y0, float x1, float y1, float w) {
        img.Line(x0, y0, x1, y1, w + 2, kShadow);
        img.Line(x0, y0, x1, y1, w, ink);
    };
    auto ring = [&](float radius, float w) {
        img.Ring(c, c, radius, w + 2, kShadow);
        img.Ring(c, c, radius, w, ink);
    };
    switch (kind) {
    case 0:
        ring(r * 0.55f, 1.5f);
        // The four arms stop 6 short of the centre, so the aiming point stays open apart from the
        // dot drawn after the switch.
        stroke(c - r, c, c - 6, c, 2);
        stroke(c + 6, c, c + r, c, 2);
        stroke(c, c - r, c, c - 6, 2);
        stroke(c, c + 6, c, c + r, 2);
        break;
    case 1:
        ring(r, 2);
        // Eight dots 45 degrees apart (pi / 4 radians), on a circle at 0.55 of the ring's radius.
        for (int i = 0; i < 8; i++) {
            float a = (float)i * 0.7853982f;
            img.Disc(c + std::cos(a) * r * 0.55f, c + std::sin(a) * r * 0.55f, 2.5f, ink);
        }
        break;
    case 2:
        // Each corner has two strokes of length 10 that start at the corner and run inward, one
        // along each side.
        stroke(c - r, c - r, c - r + 10, c - r, 3);
        stroke(c - r, c - r, c - r, c - r + 10, 3);
        stroke(c + r, c - r, c + r - 10, c - r, 3);
        stroke(c + r, c - r, c + r, c - r + 10, 3);
        stroke(c - r, c + r, c - r + 10, c + r, 3);
        stroke(c - r, c + r, c - r, c + r - 10, 3);
        stroke(c + r, c + r, c + r - 10, c + r, 3);
        stroke(c + r, c + r, c + r, c + r - 10, 3);
        ring(r * 0.45f, 2);
        break;
    case 3:
        ring(r * 0.6f, 2);
        stroke(c - r, c, c + r, c, 2);
        stroke(c, c - r, c, c + r, 2);
        break;
    default:
        ring(r * 0.8f, 3);
        // The slash ends at 0.55 * sqrt(2), about 0.78 of r from the centre, so it stays just
        // within the ring at 0.8.
        stroke(c - r * 0.55f, c - r * 0.55f, c + r * 0.55f, c + r * 0.55f, 3);
        break;
    }
    img.Disc(c, c, 1.6f, ink);
    return img;
}

Image RadarBack()
{
    Image img(140, 140, kClear);
    img.Disc(70, 70, 69, Rgba{0.02f, 0.12f, 0.06f, 0.7f});
    img.Ring(70, 70, 68, 3, Hex(0xFF70D080));
    for (float radius : {20.0f, 40.0f})
        img.Ring(70, 70, radius, 1, Rgba{0.45f, 0.85f, 0.5f, 0.5f});
    img.Line(70, 4, 70, 136, 1, Rgba{0.45f, 0.85f, 0.5f, 0.4f});
    img.Line(4, 70, 136, 70, 1, Rgba{0.45f, 0.85f, 0.5f, 0.4f});
    return img;
}

// The view wedge: its tip is the hot spot at the bottom centre.
Image RadarView()
{
    Image img(53, 39, kClear);
    // The wedge is translucent, so what lies beneath it still shows; the two edge lines are
    // opaque.
    img.Polygon({{27, 38}, {2, 0}, {51, 0}}, Rgba{0.6f, 1, 0.6f, 0.35f});
    img.Line(27, 38, 2, 1, 1.5f, Hex(0xFFB0FFB0));
    img.Line(27, 38, 51, 1, 1.5f, Hex(0xFFB0FFB0));
    return img;
}

Image Point()
{
    return Image(3, 3, Hex(0xFFFFFFFF));
}

// A shield with a star: one life.
Image Life()
{
    Image img(35, 52, kClear);
    std::vector<std::pair<float, float>> shield{{2, 6}, {17.5f, 1}, {33, 6}, {31, 30},
                                                {17.5f, 50}, {4, 30}};
    img.Polygon(shield, Hex(0xFF202020));
    std::vector<std::pair<float, float>> inner{{5, 8}, {17.5f, 4}, {30, 8}, {28, 29},
                                               {17.5f, 46}, {7, 29}};
    img.Polygon(inner, Hex(0xFF3A7AD0));
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 10; i++) {
        // The ten corners lie 36 degrees apart and alternate between radius 11 and 4.5. Starting
        // at -90 degrees puts the first at (17.5, 12), straight up, because y grows downward.
        float a = -1.5707963f + (float)i * 0.6283185f, rr = i % 2 ? 4.5f : 11;
        star.push_back({17.5f + std::cos(a) * rr, 23 + std::sin(a) * rr});
    }
    img.Polygon(star, Hex(0xFFFFE070));
    return img;
}

// The counters' icons, 45 x 48: a wolf's head or an aircraft, crossed out when shot.
void WolfHead(Image& img, const Rgba& fur)
{
    img.Polygon({{8, 6}, {18, 18}, {10, 22}}, Hex(0xFF202020));
    img.Polygon({{37, 6}, {27, 18}, {35, 22}}, Hex(0xFF202020));
    img.Polygon({{9, 8}, {17, 18}, {11, 21}}, fur);
    img.Polygon({{36, 8}, {28, 18}, {34, 21}}, fur);
    // The head is drawn after the ears so that it covers their inner ends.
    img.Disc(22.5f, 28, 14, Hex(0xFF202020));
    img.Disc(22.5f, 28, 12.5f, fur);
    img.Polygon({{15, 32}, {30, 32}, {22.5f, 45}}, fur);
    img.Disc(22.5f, 42, 2.5f, Hex(0xFF202020));
    img.Disc(17, 25, 2, Hex(0xFF101010));
    img.Disc(28, 25, 2, Hex(0xFF101010));
}

void Aircraft(Image& img, const Rgba& body)
{
    img.Polygon({{4, 22}, {41, 22}, {41, 28}, {4, 28}}, Hex(0xFF202020));
    img.Polygon({{5, 23}, {40, 23}, {40, 27}, {5, 27}}, body);
    img.RoundRect(19, 6, 26, 44, 3, Hex(0xFF202020));
    img.RoundRect(20, 7, 25, 43, 2.5f, body);
    img.Polygon({{14, 40}, {31, 40}, {31, 44}, {14, 44}}, body);
    img.Disc(22.5f, 6, 3, Hex(0xFFB0B0B0));
}

void Cross(Image& img)
{
    // Both dark strokes go down before either red one; otherwise the second dark stroke would cut
    // across the first red one where they meet.
    img.Line(6, 8, 39, 42, 6, Hex(0xFF301010));
    img.Line(39, 8, 6, 42, 6, Hex(0xFF301010));
    img.Line(6, 8, 39, 42, 3.5f, Hex(0xFFFF4030));
    img.Line(39, 8, 6, 42, 3.5f, Hex(0xFFFF4030));
}

Image CounterIcon(bool wolf, bool crossed)
{
    Image img(45, 48, kClear);
    if (wolf) {
        // The parachute is drawn before the head, which therefore lies over the ends of its cords.
        // The crossed-out wolf has none.
        if (!crossed) {  // a landed wolf: under its parachute
            img.Polygon({{4, 14}, {22.5f, 0}, {41, 14}}, Hex(0xFFE0E0F0));
            img.Line(6, 14, 18, 26, 1, Hex(0xFFE0E0F0));
            img.Line(39, 14, 27, 26, 1, Hex(0xFFE0E0F0));
        }
        WolfHead(img, Hex(0xFF9A8A78));
    } else {
        Aircraft(img, Hex(0xFF8FA6C0));
    }
    if (crossed)
        Cross(img);
    return img;
}

// The target mark beside the number of aircraft a level must down.
Image MustHit()
{
    Image img(27, 49, kClear);
    img.Polygon({{2, 2}, {25, 2}, {13.5f, 30}}, Hex(0xFF301010));
    img.Polygon({{5, 4}, {22, 4}, {13.5f, 26}}, Hex(0xFFFF4030));
    img.Disc(13.5f, 40, 6, Hex(0xFF301010));
    img.Disc(13.5f, 40, 4.5f, Hex(0xFFFF4030));
    return img;
}

// A banner; the game draws the level's number at x 234 of the must-destroy prompt.
Image Banner(int width, int height, const std::string& left, const std::string& right,
             int rightX)
{
    Image img(width, height, kClear);
    img.RoundRect(0, 0, (float)width, (float)height, 10, Rgba{0.05f, 0.08f, 0.15f, 0.65f});
    img.RoundRectOutline(1, 1, (float)width - 1, (float)height - 1, 10, 2, Hex(0xFFD9B45A));
    // With no right-hand text the caption is centred: height 35 gives a font of 21 and top = 7 - 2
    // = 5.
    int fh = height * 3 / 5;
    int top = (height - fh) / 2 - fh / 10;
    if (right.empty()) {
        OutlinedText(img, left, fh, width / 2, top, Hex(0xFFF2D27A), true);
    } else {
        // The number sits in the lower 24 rows from x 234.
        fh = 24;
        top = height - fh - 3;
        int w = img.TextWidth(left, "Arial", fh, true);
        OutlinedText(img, "MISSION", 18, width / 2, 4, Hex(0xFFE8EEF6), true);
        // The left text is placed by its measured width so that it ends at x 224, ten pixels
        // before the number. The right text starts at rightX, 310 in the one call that passes it,
        // which leaves 234 to 310 free for the digits.
        OutlinedText(img, left, fh, 224 - w, top, Hex(0xFFF2D27A), false);
        OutlinedText(img, right, fh, rightX, top, Hex(0xFFF2D27A), false);
    }
    return img;
}

// The window's icon: the sight over a sky.
Image WindowIcon()
{
    Image img(32, 32, Hex(0xFF20304A));
    img.RoundRect(1, 1, 31, 31, 5, Hex(0xFF6F9FD8));
    Image sky(28, 14, kClear);
    sky.Gradient(Hex(0xFF4F86CF), Hex(0xFFA9CCF0));
    img.Paste(sky, 2, 2);
    Image sight = Sight(30, 0);
    img.Paste(sight, 1, 1);
    return img;
}

} // namespace

Image HudPicture(const std::string& name)
{
    if (name == "deadwolf")
        return CounterIcon(true, true);
    if (name == "landwolf")
        return CounterIcon(true, false);
    if (name == "deadplane")
        return CounterIcon(false, true);
    if (name == "leftplane")
        return CounterIcon(false, false);
    if (name == "musthit")
        return MustHit();
    if (name == "life")
        return Life();
    // A name that matches none of the tests also gets the radar's back, with no error raised.
    return RadarBack();
}

void BuildHud(ContentOutput& out)
{
    out.AddLoose("Skyrampart.bmp", WindowIcon().Bmp24());
    const std::string dir = "Surfaces\\Images\\";
    AddImage(out, dir + "char32.tga", Char32());
    AddImage(out, dir + "number24.tga", Number24());
    AddImage(out, dir + "chaingunpost.tga", Sight(54, 0));
    AddImage(out, dir + "shotgunpost.tga", Sight(54, 1));
    AddImage(out, dir + "bombgunpost.tga", Sight(54, 2));
    // The last two sights use size 53, the gun sights 54. Sight derives its centre and radius from
    // the size, so the drawing follows if one is changed.
    AddImage(out, dir + "ammopost.tga", Sight(53, 3));
    AddImage(out, dir + "noammopost.tga", Sight(53, 4));
    AddImage(out, dir + "radarback.tga", RadarBack());
    AddImage(out, dir + "radarview.tga", RadarView());
    AddImage(out, dir + "point.tga", Point());
    AddImage(out, dir + "life.tga", Life());
    AddImage(out, dir + "deadwolf.tga", CounterIcon(true, true));
    AddImage(out, dir + "landwolf.tga", CounterIcon(true, false));
    AddImage(out, dir + "deadplane.tga", CounterIcon(false, true));
    AddImage(out, dir + "leftplane.tga", CounterIcon(false, false));
    AddImage(out, dir + "musthit.tga", MustHit());
    AddImage(out, dir + "sceneprompt.tga", Banner(496, 54, "SHOOT DOWN", "AIRCRAFT!", 310));
    AddImage(out, dir + "bonusprompt.tga", Banner(327, 35, "BONUS LEVEL", "", 0));
}

} // namespace content
