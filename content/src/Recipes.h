// The recipes of the game's content, one file per kind; each adds its files to the output.
#pragma once
#include <string>
#include <vector>

#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentkit/Image.h"

namespace content {

void BuildScripts(ContentOutput& out);
void BuildWorld(ContentOutput& out);
void BuildModels(ContentOutput& out);
void BuildEffects(ContentOutput& out);
void BuildSounds(ContentOutput& out);
void BuildMusic(ContentOutput& out);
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
constexpr int kPageButtonLeft = 640, kPageButtonTop = 536, kPageButtonRight = 780,
              kPageButtonBottom = 582;

} // namespace content
