// The tokenized scripts, written in UTF-8 under scripts/ and stored in GBK.
#include "content/src/Recipes.h"

namespace content {

void BuildScripts(ContentOutput& out)
{
    out.AddText("AI\\AI.txt", out.Expand(out.Source("scripts/AI.txt")));
    out.AddText("Models\\Scenes\\Scenes.txt", out.Expand(out.Source("scripts/Scenes.txt")));
}

} // namespace content
