// The help pages and the about pages, 800 x 600 each. Page 0 of each is the face of its
// dialog's window; the others are drawn over the whole window, so each paints the face of the
// dialog's button, which it covers, in the bottom-right corner.
#include "content/src/Recipes.h"

namespace content {

namespace {

// Gold is for titles and headings, ink for running text, and the yellow only for the counter
// samples that ScreenRow draws.
const Rgba kGold = Hex(0xF2D27A), kInk = Hex(0xE8EEF6), kHudYellow = Hex(0xFFFF00);

// Lays the base that each page function starts from: panel first, then title, then button, since
// each is painted over what is already there. Page content is added to the returned image
// afterwards, so it has to stay clear of the title and the button.
Image Page(const std::string& title, const std::string& button)
{
    Image img(800, 600);
    PaintPanel(img, true);
    // The dark, partly transparent copy goes down first, 2 pixels right and below, so that the
    // gold title drawn next leaves it showing as a shadow.
    img.Text(title, "Arial", 44, true, 402, 32, Rgba{0, 0, 0, 0.6f}, true);
    img.Text(title, "Arial", 44, true, 400, 30, kGold, true);
    // PaintButton wants a width and a height while the constants are edges, hence the differences:
    // 780 - 640 = 140 wide and 582 - 536 = 46 high. State 0 is the normal, unpressed look.
    PaintButton(img, kPageButtonLeft, kPageButtonTop, kPageButtonRight - kPageButtonLeft,
                kPageButtonBottom - kPageButtonTop, button, 0);
    return img;
}

// A heading followed by lines, from `y`; returns the next free y.
int Block(Image& img, int x, int y, const std::string& heading,
          const std::vector<std::string>& lines)
{
    // Each string takes one row of 27 pixels, so callers break long sentences by hand. Three lines
    // from y = 100 return 100 + 36 + 3 x 27 + 14 = 231, where the next block can start.
    img.Text(heading, "Arial", 26, true, x, y, kGold);
    y += 36;
    for (const std::string& line : lines) {
        img.Text(line, "Arial", 20, false, x + 16, y, kInk);
        y += 27;
    }
    return y + 14;
}

Image HelpControls()
{
    // The title counts pages from 1, while HelpPage counts from 0. The count and the button's
    // label are plain text, so adding or reordering pages means editing them by hand; the last
    // page of a set says "Close", the others "Next".
    Image img = Page("HOW TO PLAY  (1/3)", "Next");
    int y = Block(img, 60, 100, "Controls",
                  {"Move the mouse to turn the gun post and aim.",
                   "Hold the left mouse button to fire.",
                   "Esc pauses the game: resume, start anew or go to the main menu."});
    y = Block(img, 60, y, "Your task",
              {"Wolves jump from transport aircraft and helicopters and float",
               "down on parachutes. Shoot them before they land, and shoot down",
               "the aircraft: each level tells how many you must down."});
    Block(img, 60, y, "Winning a level",
          {"Down the aircraft the level asks for. If too many wolves land,",
           "the level is lost: it costs a shield and is played again.",
           "With no shield left the game is over."});
    return img;
}

// The rules are quoted as fixed text, so figures such as the 400 points or every third level must
// be kept in step with the game by hand.
Image HelpRules()
{
    Image img = Page("HOW TO PLAY  (2/3)", "Next");
    // Four lines here and three in the next block put the last heading at 100 + 158 + 131 = 389,
    // and its second line at 452, above the button's top at 536.
    int y = Block(img, 60, 100, "Ammunition",
                  {"You start with the rapid-fire gun. Airliners drop ammunition",
                   "boxes on parachutes: shoot one for its gun, the rapid-fire, the",
                   "scatter or the explosive gun, whose shells burst near their target.",
                   "You keep it until you take another or lose a level."});
    y = Block(img, 60, y, "Scores",
              {"Aircraft and wolves score points. Do not hit the peacock-chickens,",
               "magpie-pigs, pig gliders or airliners: they cost you 400 points.",
               "Win a level with no wolf left on the ground for a reward."});
    Block(img, 60, y, "Bonus levels",
          {"After every third level a bonus level sends a fleet of transports.",
           "Each one you down scores; down them all for a big reward."});
    return img;
}

// One row of the screen page: a picture (or a sample of the counter's text) and two lines.
void ScreenRow(Image& img, int y, const Image* picture, const std::string& sample,
               const std::string& line1, const std::string& line2)
{
    int x = 56;
    // The picture is optional and is centred on y + 24 whatever its height: one 48 high starts at
    // y. It also pushes the sample right, so a 48 wide picture moves it from 56 to 110. The
    // descriptions keep to a fixed column at 250, so picture and sample together must fit to the
    // left of that.
    if (picture) {
        img.Paste(*picture, x, y + 24 - picture->Height() / 2);
        x += picture->Width() + 6;
    }
    if (!sample.empty())
        img.Text(sample, "Arial", 24, true, x, y + 10, kHudYellow);
    img.Text(line1, "Arial", 19, false, 250, y + 2, kInk);
    if (!line2.empty())
        img.Text(line2, "Arial", 19, false, 250, y + 25, kInk);
}

Image HelpScreen()
{
    Image img = Page("THE SCREEN  (3/3)", "Close");
    // Scaled to 48 so that it fits within the row step of 54 without touching its neighbours.
    Image radar = HudPicture("radarback").Resized(48, 48);
    Image dead = HudPicture("deadwolf"), landed = HudPicture("landwolf");
    Image down = HudPicture("deadplane"), goal = HudPicture("musthit");
    Image life = HudPicture("life").Resized(26, 39);
    // Eight rows from 92 put the last at 92 + 7 x 54 = 470 and its second line at 495, still above
    // the button.
    const int step = 54;
    int y = 92;
    ScreenRow(img, y, nullptr, "LEVEL 3", "Top left: the level you play",
              "(BONUS in a bonus level).");
    ScreenRow(img, y += step, nullptr, "4500", "Top right: your score.", "");
    ScreenRow(img, y += step, &radar, "", "Bottom left, the radar: aircraft are white dots,",
              "falling wolves red; the green wedge is where you look.");
    ScreenRow(img, y += step, &dead, "2", "Wolves you have shot in this level.", "");
    ScreenRow(img, y += step, &landed, "1 / 6", "Wolves landed, of those that may land: when",
              "they all have, the level is lost. It blinks near the limit.");
    ScreenRow(img, y += step, &down, "3", "Aircraft you have shot down;",
              "it blinks when the goal is near.");
    ScreenRow(img, y += step, &goal, "9", "Aircraft the level asks you to down (in a bonus",
              "level, with an aircraft: the transports still to come).");
    ScreenRow(img, y += step, &life, "03", "Your shields: a lost level costs one;",
              "with none left the game is over.");
    return img;
}

Image About()
{
    Image img = Page("ABOUT", "Next");
    img.Text("SKYRAMPART", "Arial", 64, true, 400, 130, kGold, true);
    img.Text("A 3D arcade shooting game", "Arial", 26, false, 400, 220, kInk, true);
    const char* lines[] = {"Paratrooper wolves fall from the night and day skies over",
                           "an airfield, a harbour and an old fort. You man the gun post:",
                           "shoot down their aircraft, stop the wolves before they land,",
                           "and spare the airliners and the flying animals."};
    int y = 290;
    for (const char* line : lines) {
        img.Text(line, "Arial", 21, false, 400, y, kInk, true);
        y += 30;
    }
    img.Text("Click Next for the credits.", "Arial", 19, false, 400, 470, Hex(0xB8C4D6), true);
    return img;
}

Image Credits()
{
    Image img = Page("CREDITS", "Close");
    int y = Block(img, 110, 110, "Made from source",
                  {"The engine, the game and Prepdesk, its setup dialog,",
                   "are written for this game in C++."});
    y = Block(img, 110, y, "Art, sound and music",
              {"Every model, texture, dialog, sound and song is made by",
               "the game's own content tools from readable recipes:",
               "shapes, noise and light for the pictures, synthesised",
               "tones and a sequencer for the sounds and the music."});
    Block(img, 110, y, "Thanks",
          {"To everyone who played the early levels and said what was wrong."});
    return img;
}

} // namespace

Image HelpPage(int index)
{
    // Any index other than 0 or 1 gives the last page; there is no range check.
    return index == 0 ? HelpControls() : index == 1 ? HelpRules() : HelpScreen();
}

Image AboutPage(int index)
{
    return index == 0 ? About() : Credits();
}

void BuildPages(ContentOutput& out)
{
    // Page 0 is not written here. The number in a file name is the page's index, so help_page1
    // holds the page titled 2/3.
    AddImage(out, "Surfaces\\help_page1.bmp", HelpPage(1));
    AddImage(out, "Surfaces\\help_page2.bmp", HelpPage(2));
    // The game loads a TGA page into its alpha format, 4 bits a channel on a 16-bit device:
    // the page comes with its colours on those steps already, so it keeps the finish of the
    // others.
    Image credits = AboutPage(1);
    // This must come before AddImage, which takes the image as const and stores it as it stands.
    // Four bits leave 16 levels a channel.
    credits.Quantise(4);
    AddImage(out, "Surfaces\\about_page1.tga", credits);
}

} // namespace content
