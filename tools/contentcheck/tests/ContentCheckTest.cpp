/*
 * Tests the content checker on a small program folder that is built in memory, written to "folder"
 * in the working directory and then checked. GoodFolder fills a ContentOutput that has to give no
 * problems; the fault test copies its package entry by entry and spoils chosen ones, and the last
 * test spoils the bytes of the written package itself. Results are found by file key and by a
 * piece of the message, so a change to the checker's wording has to be followed here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentcheck/ContentCheck.h"
#include "tools/espbuild/EspWorld.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/EffectFormats.h"
#include "tools/contentkit/Geometry.h"
#include "tools/contentkit/ModelFormats.h"
#include "tools/contentkit/Image.h"
#include "tools/contentkit/ScriptFormats.h"
#include "tools/contentkit/Sound.h"

using namespace content;
namespace fs = std::filesystem;

namespace {

std::string SourceDir()
{
    // Without the variable the source tree is taken to be three levels above the working
    // directory, so a run by hand depends on where it is started.
    const char* dir = getenv("SR_SOURCE_DIR");
    return std::string(dir ? dir : "../../..") + "/content";
}

// The keywords are GBK byte escapes because the packaged texts hold GBK while this source is
// UTF-8; the characters typed directly would not match.
const char kBuilding[] = "\xB3\xA1\xBE\xB0\xC4\xA3\xD0\xCD";  // 场景模型
const char kLives[] = "\xC9\xFA\xC3\xFC\xCA\xFD";                  // 生命数
const char kUnknown[] = "\xCE\xB4\xD6\xAA";                         // 未知
// 过几关增加一次干扰物的出现概率
const char kDistractorEvery[] =
    "\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5\xCE\xEF"
    "\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA";
// 狼打开伞的时间
const char kParachuteTime[] = "\xC0\xC7\xB4\xF2\xBF\xAA\xC9\xA1\xB5\xC4\xCA\xB1\xBC\xE4";

const char kGunBase[] = "\xC5\xDA\xCC\xA8\xB5\xD7\xD7\xF9.mod";  // 炮台底座.mod
const char kHelicopter[] = "\xD6\xB1\xC9\xFD\xBB\xFA.mod";        // 直升机.mod
const char kMove[] = "[\xD4\xCB\xB6\xAF]";                          // [运动]

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The order of sections and keys matters: the fault test picks main_rect as the second section and
// "disibled" as the fifth key of a button.
IniDocument MainMenu()
{
    IniDocument ini;
    IniSection& w = ini.Section("mainwnd");
    w.Set("rect", "main_rect");
    w.Set("image", "Dialogs\\main.bmp");
    auto rect = [&](const std::string& name, int l, int t, int r, int b) {
        IniSection& s = ini.Section(name);
        s.Set("left", std::to_string(l));
        s.Set("top", std::to_string(t));
        s.Set("right", std::to_string(r));
        s.Set("bottom", std::to_string(b));
    };
    rect("main_rect", 0, 0, 800, 600);
    for (const char* b : {"newgame", "continue", "topscore", "about", "help", "exit"}) {
        IniSection& s = ini.Section(b);
        s.Set("image", "Dialogs\\button.tga");
        s.Set("rect", "button_rect");
        s.Set("imagerect", "button_image");
        s.Set("normal", "item0");
        // The key must keep this spelling, since the checker's message is expected to name it in
        // the same way.
        s.Set("disibled", "item1");
        s.Set("pushed", "item2");
        s.Set("hover", "item3");
        s.Set("focused", "item4");
    }
    // All six buttons share one place in the window and one image area, which covers the whole
    // 200x200 button.tga.
    rect("button_rect", 300, 200, 500, 240);
    rect("button_image", 0, 0, 200, 200);
    // Five states of 40 pixels fill the 200 pixel height: item2 runs from 80 to 120 and item4 from
    // 160 to 200.
    for (int i = 0; i < 5; i++)
        rect("item" + std::to_string(i), 0, i * 40, 200, i * 40 + 40);
    return ini;
}

// A frame file of a box, with a named box around it or without.
std::string BoxFrame(bool named, int frames)
{
    FrameData f;
    f.Name = "box";
    f.Transforms = Still(frames);
    Geometry g = Box(Y3DVector3(-1, -1, -1), Y3DVector3(1, 1, 1));
    f.Meshes.push_back(g.ToMesh("box", 0));
    // The box is fitted to the same geometry as the mesh, so no part of the mesh lies outside it
    // and the half-covered warning does not arise.
    if (named)
        f.Boxes.push_back(FitBox("box", g));
    return WriteFrameText(f);
}

// Makes a model of one child frame file whose only group is kMove. That is enough for kGunBase,
// while the helicopter is expected to lack two more groups.
ModelData BoxModel(const std::string& mox)
{
    ModelData m;
    m.Name = "box";
    m.ChildFrames = {mox};
    m.Actions = {{"still", 0, 0, true}};
    m.Groups = {{kMove, {"still"}}};
    return m;
}

// A small program folder, right in every way the checker looks at.
void GoodFolder(ContentOutput& out)
{
    out.AddText("Models\\box.mox", BoxFrame(true, 1));
    out.AddText(std::string("Models\\") + kGunBase, WriteModelText(BoxModel("box.mox")));
    std::string rules = out.Source("scripts/AI.txt");
    out.AddText("AI\\AI.txt", out.Expand(rules));
    // A scene for each level of the game's tuning (总关数) and the bonus level.
    const std::string count = "\xE6\x80\xBB\xE5\x85\xB3\xE6\x95\xB0 ";
    // The search runs on the UTF-8 source text, not on the expanded copy, so the keyword is UTF-8
    // here. The leading newline ties it to the start of a line. With the newline at 100 and a
    // keyword of 10 bytes with its blank, the number is read from 111.
    size_t at = rules.find("\n" + count);
    int levels = at == std::string::npos ? 0 : atoi(rules.c_str() + at + 1 + count.size());
    EXPECT_GT(levels, 0);
    std::vector<std::string> names;
    // Scene numbers start at 0, so 3 levels give Scene_0, Scene_1 and Scene_2, followed by the
    // bonus scene.
    for (int i = 0; i < levels; i++)
        names.push_back("Scene_" + std::to_string(i));
    names.push_back("Scene_Bonus");
    std::string scenes;
    // Every scene names the same building and collision world; only the section names differ.
    for (const std::string& s : names)
        scenes += s + "\n{\n" + kBuilding +
                  " Models\\Scenes\\b.mox\nESP Models\\Scenes\\b.esp\n}\n";
    out.AddText("Models\\Scenes\\Scenes.txt", scenes);
    out.AddText("Models\\Scenes\\b.mox", "FRAME: b\n");
    std::vector<uint8_t> esp;
    std::string error;
    EXPECT_TRUE(EspBuildFromText("ground 0 -10 -10 10 10\n", &esp, &error)) << error;
    out.Add("Models\\Scenes\\b.esp", esp);
    out.AddText("Gfx\\gfxlist.txt", "a.gfx\n");
    out.AddText("Gfx\\a.gfx", "GRAPHICSFX: a\n");
    // Both sides are powers of two, which the checker asks of model textures.
    out.Add("Models\\Textures\\t.bmp", Image(64, 32).Bmp24());
    out.Add("Surfaces\\Dialogs\\main.bmp", Image(800, 600).Bmp24());
    out.Add("Surfaces\\Dialogs\\button.tga", Image(200, 200).Tga32());
    out.Add("Surfaces\\Images\\char32.tga", Image(256, 256).Tga32());
    // One tone serves both folders: mono under Sfx, where stereo is reported, and stereo under
    // Sounds.
    Sound s = Tone(Wave::Sine, 440, 440, 0.05f, 22050);
    out.Add("Sfx\\a.wav", Wav16(s));
    out.Add("Sounds\\b.wav", Wav16Stereo(s, s));
    // Loose files lie beside the package and use '/' in their paths, while package keys use '\'.
    out.AddLoose("ini/mainmenu.ini", Bytes(WriteIni(MainMenu())));
    out.AddLoose("Sounds/Music/main.wav", Wav16Stereo(s, s));
}

class ContentCheckTest : public ::testing::Test {
protected:
    // Files left by an earlier test would be checked along with the new ones, so each test starts
    // without the folder.
    void SetUp() override { fs::remove_all("folder"); }

    // Writes the output to disk and checks it there. Missing files are allowed by default because
    // the fixture holds only a few of the files the game names. Package stays empty, so the
    // checker takes the default package under Root.
    std::vector<ContentProblem> Check(ContentOutput& out, bool allowMissing = true)
    {
        std::string error;
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(out.Write("folder", &error)) << error;
        ContentCheckOptions options;
        options.Root = "folder";
        options.AllowMissing = allowMissing;
        ContentChecker checker(options);
        checker.Run();
        // The checker ends with this call, so its warnings are copied into the fixture, replacing
        // those of the call before.
        m_warnings = checker.Warnings();
        return checker.Problems();
    }
    // The file must match exactly, but the text may be any part of "What: Why", so one search can
    // span both fields. An empty text matches any entry for the file, which the checks for no
    // entry at all rely on.
    static bool Has(const std::vector<ContentProblem>& problems, const std::string& file,
                    const std::string& why)
    {
        for (const ContentProblem& p : problems)
            if (p.File == file && (p.What + ": " + p.Why).find(why) != std::string::npos)
                return true;
        return false;
    }
    static std::string List(const std::vector<ContentProblem>& problems)
    {
        std::string s;
        for (const ContentProblem& p : problems)
            s += p.File + ": " + p.What + ": " + p.Why + "\n";
        return s;
    }
    std::vector<ContentProblem> m_warnings;  // of the last Check
};

} // namespace

TEST_F(ContentCheckTest, AGoodFolderHasNoProblemsButTheFilesItLacks)
{
    ContentOutput out(SourceDir());
    GoodFolder(out);
    std::vector<ContentProblem> problems = Check(out);
    EXPECT_TRUE(problems.empty()) << List(problems);
    EXPECT_TRUE(m_warnings.empty()) << List(m_warnings);
    // The same content is written again, now with missing files counted as problems. One package
    // key and one loose path stand for the two kinds, and a file that is present must stay out of
    // the list.
    problems = Check(out, false);
    EXPECT_TRUE(Has(problems, "Sfx\\w_hit_02.wav", "missing"));
    EXPECT_TRUE(Has(problems, "ini/losedlg.ini", "missing"));
    EXPECT_FALSE(Has(problems, "ini/mainmenu.ini", "missing"));
}

// All faults go into one folder and one run, so the test also shows that the checker goes on after
// a fault instead of stopping at the first.
TEST_F(ContentCheckTest, EveryFaultOfTheFixtureIsReported)
{
    ContentOutput out(SourceDir());
    GoodFolder(out);
    ContentOutput bad(SourceDir());
    for (const auto& [key, data] : out.Package()) {
        std::string text(data.begin(), data.end());
        if (key == "AI\\AI.txt") {
            // The lives dropped, an "every" of 0, a parachute time of 300, an unknown keyword.
            size_t at = text.find(std::string("\n") + kLives + " ") + 1;
            // Removes the line together with its newline: a line starting at 50 whose newline is
            // at 57 loses 8 bytes.
            text.erase(at, text.find('\n', at) - at + 1);
            text += std::string(kDistractorEvery) + " 0\n" + kParachuteTime + " 300\n" +
                    kUnknown + " 1\n";
            bad.AddText(key, text);
        } else if (key == "Models\\Scenes\\Scenes.txt") {
            // Cutting before Scene_3 leaves Scene_0 to Scene_2, so the tuning has to ask for at
            // least four levels for the missing section to be reported. The new bonus scene has no
            // ESP line, which gives the missing collision world.
            bad.AddText(key, text.substr(0, text.find("Scene_3")) +
                                 "Scene_Bonus\n{\n" + kBuilding + " nothing.mox\n" +
                                 "\xCC\xEC\xBF\xD5\xCC\xF9\xCD\xBC night.bmp\n}\n");  // 天空贴图
        } else if (key == "Models\\Scenes\\b.esp") {
            std::vector<uint8_t> esp;
            std::string error;
            // The box's coordinates, 40 to 50, lie clear of the ground's, -10 to 10, and the
            // checker is expected to find downward rays that hit nothing.
            ASSERT_TRUE(EspBuildFromText("ground 0 -10 -10 10 10\nbox 40 0 40 50 5 50\n", &esp,
                                         &error));
            bad.Add(key, esp);
        } else if (key == "Gfx\\gfxlist.txt") {
            // The first name exists but ends in a blank; the second is spelt cleanly but has no
            // file.
            bad.AddText(key, "a.gfx \ngone.gfx\n");
        } else if (key == "Models\\Textures\\t.bmp") {
            // One wrong side is enough: 32 is a power of two, 48 is not.
            bad.Add(key, Image(48, 32).Bmp24());
        } else if (key == "Surfaces\\Images\\char32.tga") {
            bad.Add(key, Image(128, 128).Tga32());
        } else if (key == "Sfx\\a.wav") {
            Sound s = Tone(Wave::Sine, 440, 440, 0.05f, 22050);
            bad.Add(key, Wav16Stereo(s, s));
        } else if (key == "Sounds\\b.wav") {
            // In a WAV header that begins with the usual 16 byte format chunk, the bits per sample
            // start at byte 34, low byte first. Only that field changes; the sample data stays 16
            // bit.
            std::vector<uint8_t> w = data;
            w[34] = 8;  // 8 bits a sample
            bad.Add(key, w);
        } else if (key == "Surfaces\\Dialogs\\main.bmp") {
            bad.Add(key, Image(640, 480).Bmp24());
        } else {
            // Entries copied as they are include the kGunBase model, which later shows that a
            // right file gets no report among all the faulty ones.
            bad.Add(key, data);
        }
    }
    bad.Add("Surfaces\\Images\\photo.png", Image(4, 4).Png());
    // A helicopter without two of its groups and without a named box; a model whose GFX
    // event names no frame; one in the binary form; one with a child of another length.
    bad.AddText("Models\\bare.mox", BoxFrame(false, 1));
    bad.AddText(std::string("Models\\") + kHelicopter, WriteModelText(BoxModel("bare.mox")));
    ModelData lost = BoxModel("box.mox");
    lost.GfxEvents.push_back(GfxEventData());
    lost.GfxEvents[0].File = "none.gfx";
    lost.GfxEvents[0].FrameName = "nowhere";
    bad.AddText("Models\\lost.mod", WriteModelText(lost));
    bad.AddText("Models\\binary.mod", "MOXB\x01\x02");
    // The explosion with a particle array and a billboard that never ends; a broken effect.
    EffectData blast;
    blast.Name = "blast";
    blast.Parrays.resize(1);
    blast.Billboards.resize(1);
    blast.Billboards[0].Keys.resize(1);
    // EffectFinishes treats a billboard repeat number of 0 as endless.
    blast.Billboards[0].RepeatNumber = 0;
    // The literal is split before the A because A is a hex digit and would be read as part of the
    // escape.
    bad.AddText("Gfx\\\xB1\xAC\xD5\xA8" "A.gfx", WriteEffectText(blast));  // 爆炸A.gfx
    bad.AddText("Gfx\\broken.gfx", "GRAPHICSFX: x\nSUPERSPRAYCOUNT: 1\nSUPERSPRAY: s\nno brace\n");
    bad.AddText("Models\\long.mox", BoxFrame(true, 5));
    bad.AddText("Models\\short.mox", BoxFrame(true, 3));
    // The two children have 5 and 3 frames, and a model has to be refused when its children differ
    // in length.
    ModelData mixed = BoxModel("long.mox");
    mixed.ChildFrames.push_back("short.mox");
    bad.AddText("Models\\mixed.mod", WriteModelText(mixed));
    // A model whose named box covers the lower half of its mesh only.
    FrameData half;
    half.Name = "half";
    half.Transforms = Still(1);
    half.Meshes.push_back(Box(Y3DVector3(-1, -1, -1), Y3DVector3(1, 1, 1)).ToMesh("box", 0));
    // The mesh reaches y = 1 but the box ends at y = 0, so the farthest vertices are 1.00 outside,
    // the distance expected in the warning.
    half.Boxes.push_back(FitBox("half", Box(Y3DVector3(-1, -1, -1), Y3DVector3(1, 0, 1))));
    bad.AddText("Models\\half.mox", WriteFrameText(half));
    bad.AddText("Models\\half.mod", WriteModelText(BoxModel("half.mox")));
    bad.Add("Textures\\broken.tga", Bytes("not an image"));
    IniDocument ini = MainMenu();
    ini.Sections[1].Keys.clear();  // main_rect without its keys
    // Keys are erased by position: image 0, rect 1, imagerect 2, normal 3, disibled 4.
    ini.Section("exit").Keys.erase(ini.Section("exit").Keys.begin() + 4);  // "disibled"
    ini.Section("button_image").Set("top", "10");
    bad.AddLoose("ini/mainmenu.ini", Bytes(WriteIni(ini)));
    // This window names a rectangle [r] that has no section and leaves out okbtn, so both have to
    // be reported as missing.
    IniDocument name;
    name.Section("inputname").Set("rect", "r");
    name.Section("name_edit").Set("maskchar", "");
    bad.AddLoose("ini/inputname.ini", Bytes(WriteIni(name)));

    std::vector<ContentProblem> p = Check(bad);
    std::string all = List(p);
    const std::string ai = "AI\\AI.txt";
    EXPECT_TRUE(Has(p, ai, std::string("[") + kLives + "]: missing")) << all;
    EXPECT_TRUE(Has(p, ai, "distractor chance every n levels")) << all;
    EXPECT_TRUE(Has(p, ai, "300 is below 500")) << all;
    EXPECT_TRUE(Has(p, ai, std::string("unknown keyword [") + kUnknown + "]")) << all;
    EXPECT_TRUE(Has(p, "Models\\Scenes\\Scenes.txt", "section Scene_3: missing")) << all;
    // AllowMissing is on in this run, yet a file named by the content itself, such as this
    // building, still counts as a problem.
    EXPECT_TRUE(Has(p, "nothing.mox", "building of Scene_Bonus: missing")) << all;
    EXPECT_TRUE(Has(p, "Models\\Scenes\\Scenes.txt", "Scene_Bonus: names no collision world"))
        << all;
    EXPECT_TRUE(Has(p, "Models\\Scenes\\b.esp", "downward rays hit nothing")) << all;
    // The scene names night.bmp, but the report is for a face file, made of the base name and a
    // two-digit number.
    EXPECT_TRUE(Has(p, "Textures\\Sky\\night05.bmp", "sky face of Scene_Bonus: missing")) << all;
    EXPECT_TRUE(Has(p, "Gfx\\gfxlist.txt", "blanks around")) << all;
    const std::string heli = std::string("Models\\") + kHelicopter;
    EXPECT_TRUE(Has(p, heli, "[\xBB\xF7\xD6\xD0]: missing")) << all;  // [击中]
    EXPECT_TRUE(Has(p, heli, "[\xCF\xC2\xC2\xE4]: missing")) << all;  // [下落]
    EXPECT_FALSE(Has(p, heli, std::string(kMove) + ": missing")) << all;
    EXPECT_TRUE(Has(p, heli, "bullets can never hit it")) << all;
    // Once the effect manager loads events' effects the model itself fails to load.
    EXPECT_TRUE(Has(p, "Models\\lost.mod", "no frame [nowhere]") ||
                Has(p, "Models\\lost.mod", "refuses it"))
        << all;
    EXPECT_TRUE(Has(p, "Models\\binary.mod", "empty model")) << all;
    const std::string explosion = "Gfx\\\xB1\xAC\xD5\xA8" "A.gfx";
    EXPECT_TRUE(Has(p, explosion, "without a model")) << all;
    EXPECT_TRUE(Has(p, explosion, "never finishes")) << all;
    EXPECT_TRUE(Has(p, "Gfx\\broken.gfx", "refuses it")) << all;
    EXPECT_TRUE(Has(p, "Models\\mixed.mod", "refuses it")) << all;
    // Partly covered models are looked up among the warnings, since they do not make the run fail.
    EXPECT_TRUE(Has(m_warnings, "Models\\half.mod", "lie outside every box")) << List(m_warnings);
    EXPECT_TRUE(Has(m_warnings, "Models\\half.mod", "the farthest 1.00 out")) << List(m_warnings);
    EXPECT_FALSE(Has(m_warnings, std::string("Models\\") + kGunBase, "")) << List(m_warnings);
    EXPECT_FALSE(Has(p, std::string("Models\\") + kGunBase, "")) << all;
    EXPECT_TRUE(Has(p, "Gfx\\gone.gfx", "listed effect")) << all;
    EXPECT_TRUE(Has(p, "Models\\Textures\\t.bmp", "not a power of two")) << all;
    EXPECT_TRUE(Has(p, "Surfaces\\Images\\char32.tga", "the display cuts it as 256x256")) << all;
    EXPECT_TRUE(Has(p, "Surfaces\\Images\\photo.png", "only .bmp and .tga")) << all;
    EXPECT_TRUE(Has(p, "Textures\\broken.tga", "does not decode")) << all;
    EXPECT_TRUE(Has(p, "Sfx\\a.wav", "must be mono")) << all;
    EXPECT_TRUE(Has(p, "Sounds\\b.wav", "8 bits a sample")) << all;
    EXPECT_TRUE(Has(p, "ini/mainmenu.ini", "[main_rect] left: missing (fatal)")) << all;
    EXPECT_TRUE(Has(p, "ini/mainmenu.ini", "[exit] disibled: missing (fatal)")) << all;
    EXPECT_TRUE(Has(p, "ini/mainmenu.ini", "imagerect: must start at 0,0")) << all;
    EXPECT_TRUE(Has(p, "ini/inputname.ini", "[r] left: missing")) << all;
    EXPECT_TRUE(Has(p, "ini/inputname.ini", "[okbtn] image: missing")) << all;
    EXPECT_TRUE(Has(p, "ini/inputname.ini", "maskchar: empty")) << all;
}

// A damaged package has to end in a normal return of false; a crash would take the whole test
// program down.
TEST_F(ContentCheckTest, DamagedPackagesAreReportedNotCrashedOn)
{
    ContentOutput out(SourceDir());
    GoodFolder(out);
    std::string error;
    ASSERT_TRUE(out.Write("folder", &error)) << error;
    std::string pck;
    {
        std::ifstream f("folder/" + std::string(kPackageName), std::ios::binary);
        // Stream buffer iterators take every byte, including blanks and zeros, which formatted
        // reading would skip or split.
        pck.assign(std::istreambuf_iterator<char>(f), {});
    }
    // The subtraction of 272 below is unsigned and is used as a divisor, so the size must be above
    // 272.
    ASSERT_GT(pck.size(), 300u);
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = pck;
    // Steps of 37 bytes spread the changes over the data, and the modulus keeps them out of the
    // last 272 bytes.
    for (size_t i = 0; i < 200 && i < flipped.size(); i++)
        flipped[i * 37 % (flipped.size() - 272)] ^= 0x5A;  // entry data, not the table
    std::string bigCount = pck;
    // Only the eighth byte from the end changes, so the entry data stays whole and the count alone
    // is wrong.
    bigCount[bigCount.size() - 8] = (char)0x7F;
    const Damage damages[] = {
        {"truncated", pck.substr(0, pck.size() / 2)},
        {"empty", ""},
        {"garbage", std::string(1000, '\xAB')},
        {"entry data flipped", flipped},
        {"entry count too large", bigCount},
    };
    for (const Damage& d : damages) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the checker opens the file. Truncation keeps a shorter case from retaining the tail of a
        // longer one.
        std::ofstream("damaged.pck", std::ios::binary | std::ios::trunc) << d.bytes;
        ContentCheckOptions options;
        // The root is still the good folder, so its loose files are right and the failure comes
        // from the package.
        options.Root = "folder";
        options.Package = "damaged.pck";
        options.AllowMissing = true;
        ContentChecker checker(options);
        EXPECT_FALSE(checker.Run()) << d.what;
    }
}
