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

} // namespace content
