/*
 * Fills one shared output by running the content builders in turn, and encodes each image handed
 * to AddImage in the format that its key's extension names.
 */
#include "content/src/Recipes.h"

#include "tools/contentkit/ContentText.h"

namespace content {

void AddImage(ContentOutput& out, const std::string& key, const Image& image)
{
    // A key shorter than four characters gets an empty extension and so ends in the error.
    std::string ext = Lower(key.size() >= 4 ? key.substr(key.size() - 4) : "");
    if (ext == ".tga")
        out.Add(key, image.Tga32());
    else if (ext == ".bmp")
        out.Add(key, image.Bmp24());
    else
        out.Error("image [" + key + "] is neither .bmp nor .tga");
}

void BuildGameContent(ContentOutput& out)
{
    BuildScripts(out);
    BuildWorld(out);
    BuildModels(out);
    BuildEffects(out);
    BuildSounds(out);
    BuildMusic(out);
    BuildDialogs(out);
    BuildPages(out);
    BuildHud(out);
}

} // namespace content
