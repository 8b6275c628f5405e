// contentcheck on a program folder whose package holds one file made of the input: its first
// byte picks which file the game names it stands for, the rest is the file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/contentcheck/ContentCheck.h"
#include "tools/pcktool/PckWriter.h"

namespace {

const char* const kKeys[] = {
    "AI\\AI.txt",
    "Models\\Scenes\\Scenes.txt",
    "Gfx\\gfxlist.txt",
    "Gfx\\\xB1\xAC\xD5\xA8" "A.gfx",  // 爆炸A.gfx
    "Gfx\\x.gfx",
    "Models\\\xD6\xB1\xC9\xFD\xBB\xFA.mod",  // 直升机.mod
    "Models\\x.mox",
    "Models\\Scenes\\x.esp",
    "Sfx\\x.wav",
    "Sounds\\x.wav",
    "Surfaces\\Images\\char32.tga",
    "Textures\\x.bmp",
};

// A model naming the frame file the input may be, and a scene list naming the collision world.
const char kModel[] = "MODEL: m\n{\nCHILDFRAME: 1\n{\nx.mox\n}\nCHILDMODEL: 0\nACTIONS: 0\n"
                      "GROUPACTIONS: 0\n}\n";
const char kScenes[] = "Scene_0\n{\nESP Models\\Scenes\\x.esp\n}\n";
const char kTuning[] = "\xD7\xDC\xB9\xD8\xCA\xFD 1\n";  // 总关数 1

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string root =
        (std::filesystem::temp_directory_path() / "contentcheck_fuzz").string();
    std::filesystem::create_directories(root);
    const char* key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
    PckWriter writer;
    if (!writer.Create((root + "/Pellowick_EN_1.pck").c_str()))
        return 0;
    if (size > 1)
        writer.AddFile(key, data + 1, size - 1);
    auto add = [&](const char* name, const char* text) {
        if (std::string(name) != key)
            writer.AddFile(name, text, strlen(text));
    };
    add("AI\\AI.txt", kTuning);
    add("Models\\Scenes\\Scenes.txt", kScenes);
    add("Models\\\xD6\xB1\xC9\xFD\xBB\xFA.mod", kModel);
    writer.Close();
    content::ContentCheckOptions options;
    options.Root = root;
    options.AllowMissing = true;
    content::ContentChecker checker(options);
    checker.Run();
    return 0;
}
