// The help pages and the about page, 800 x 600 each, drawn over their dialogs; each paints the
// face of the dialog's button, which it covers, in the bottom-right corner.
#include "content/src/Recipes.h"

namespace content {

namespace {

Image Page(const std::string& title, const std::string& button)
{
    Image img(800, 600);
    img.Gradient(Hex(0x1A2C46), Hex(0x08101E));
    img.Modulate(PerlinNoise(800, 600, 8, 3, 91), 0.2f);
    img.RoundRectOutline(8, 8, 792, 592, 16, 3, Hex(0xD9B45A));
    img.Text(title, "Arial", 44, true, 402, 32, Rgba{0, 0, 0, 0.6f}, true);
    img.Text(title, "Arial", 44, true, 400, 30, Hex(0xF2D27A), true);
    PaintButton(img, kPageButtonLeft, kPageButtonTop, kPageButtonRight - kPageButtonLeft,
                kPageButtonBottom - kPageButtonTop, button, 0);
    return img;
}

// A heading followed by lines, from `y`; returns the next free y.
int Block(Image& img, int x, int y, const std::string& heading,
          const std::vector<std::string>& lines)
{
    img.Text(heading, "Arial", 26, true, x, y, Hex(0xF2D27A));
    y += 36;
    for (const std::string& line : lines) {
        img.Text(line, "Arial", 20, false, x + 16, y, Hex(0xE8EEF6));
        y += 27;
    }
    return y + 14;
}

Image HelpControls()
{
    Image img = Page("HOW TO PLAY  (1/2)", "Next");
    int y = Block(img, 60, 100, "Controls",
                  {"Move the mouse to turn the gun post and aim.",
                   "Hold the left mouse button to fire.",
                   "Esc pauses the game: resume, start anew or go to the main menu."});
    y = Block(img, 60, y, "Your task",
              {"Wolves jump from transport aircraft and helicopters and float",
               "down on parachutes. Shoot them before they land, and shoot down",
               "the aircraft: each level tells how many you must down.",
               "The radar in the bottom-left corner shows aircraft (white)",
               "and falling wolves (red) around the post."});
    Block(img, 60, y, "Winning a level",
          {"Down the aircraft the level asks for. If too many wolves land",
           "(the counter at the bottom blinks when it gets close), the level",
           "must be played again."});
    return img;
}

Image HelpRules()
{
    Image img = Page("HOW TO PLAY  (2/2)", "Close");
    int y = Block(img, 60, 100, "Ammunition",
                  {"Airliners drop ammunition boxes on parachutes. Shoot a box to",
                   "change your gun: the rapid-fire gun you start with, the scatter",
                   "gun or the explosive gun, whose shells burst near their target.",
                   "The gun you take lasts to the end of the level."});
    y = Block(img, 60, y, "Scores",
              {"Aircraft and wolves score points. Do not hit the peacock-chickens,",
               "magpie-pigs, pig gliders or airliners: they cost you 400 points.",
               "Win a level with no wolf left on the ground for a reward."});
    Block(img, 60, y, "Bonus levels",
          {"Every few levels a bonus level sends a fleet of transports.",
           "Each one you down scores; down them all for a big reward."});
    return img;
}

Image About()
{
    Image img = Page("ABOUT", "Close");
    img.Text("SKYRAMPART", "Arial", 64, true, 400, 150, Hex(0xF2D27A), true);
    img.Text("A 3D arcade shooting game", "Arial", 26, false, 400, 240, Hex(0xE8EEF6), true);
    img.Text("Defend your gun post against the paratrooper wolves.", "Arial", 22, false, 400,
             290, Hex(0xE8EEF6), true);
    img.Text("Engine, game, art, sound and music made from source.", "Arial", 20, false, 400,
             360, Hex(0xB8C4D6), true);
    return img;
}

} // namespace

void BuildPages(ContentOutput& out)
{
    AddImage(out, "Surfaces\\help_page1.bmp", HelpControls());
    AddImage(out, "Surfaces\\help_page2.bmp", HelpRules());
    AddImage(out, "Surfaces\\about_page1.tga", About());
}

} // namespace content
