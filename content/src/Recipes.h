// The recipes of the game's content, one file per kind; each adds its files to the output.
#pragma once
#include <string>
#include <vector>

#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentkit/Image.h"
#include "tools/contentkit/Sound.h"

namespace content {

void BuildScripts(ContentOutput& out);
void BuildWorld(ContentOutput& out);
void BuildModels(ContentOutput& out);
void BuildEffects(ContentOutput& out);
void BuildSounds(ContentOutput& out);
void BuildMusic(ContentOutput& out);
// The songs of the two music loops, the menu's and that of play.
Song MenuTheme();
Song BattleTheme();
void BuildDialogs(ContentOutput& out);
void BuildPages(ContentOutput& out);
void BuildHud(ContentOutput& out);

// Image helpers shared by the recipes: a key under a folder and the image as BMP or TGA by
// the key's extension.
void AddImage(ContentOutput& out, const std::string& key, const Image& image);

// One state of a button (0 normal, 1 disabled, 2 pushed, 3 hover, 4 focused) painted with its
// label into the w x h box at (x, y) of an image.
void PaintButton(Image& img, int x, int y, int w, int h, const std::string& label, int state);

// Where the help and about dialogs keep their one button (800 x 600 layout pixels); the pages
// are drawn over it, so each page paints the button's face there itself.
// The finish every dialog and page shares: the gradient with its grain and the gold frame.
// A window smaller than the screen gets rounded corners, and what lies outside them is painted
// in kDialogKey, the colour key its description names, so the game shows through there; a
// window over the whole screen gets a square frame.
constexpr uint32_t kDialogKey = 0xFF00FF;
void PaintPanel(Image& img, bool wholeScreen);

// The pictures of the head-up display, for the help page that explains them: "deadwolf",
// "landwolf", "deadplane", "leftplane", "musthit", "life", "radarback".
Image HudPicture(const std::string& name);

// The help and about pages; page 0 is the face of the window itself, shown before the first.
Image HelpPage(int index);
Image AboutPage(int index);

constexpr int kPageButtonLeft = 640, kPageButtonTop = 536, kPageButtonRight = 780,
              kPageButtonBottom = 582;

} // namespace content
