/*
 * Builds small pieces of content in memory, turns them into text with the content writers and
 * checks that text. The fixture tests write it into the current directory and load it with the
 * engine's own readers for tuning scripts, scene lists and ini files, so a pass means writer and
 * reader agree on the syntax. They need the file module and the game log, which the fixture opens
 * before and closes after each of them. The plain tests work on strings and structures in memory
 * and touch no file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/FIniFile.h"
#include "base/YFile.h"
#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "base/YScriptFile.h"
#include "framework/CGameLog.h"
#include "framework/CSceneConfig.h"
#include "game/CSRAI.h"
#include "platform/core/Paths.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/EffectFormats.h"
#include "tools/contentkit/ModelFormats.h"
#include "tools/contentkit/ScriptFormats.h"

using namespace content;

namespace {

void WriteAll(const std::string& path, const std::string& text)
{
    // Binary mode keeps '\n' as one byte on every platform. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before a reader opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Cwd()
{
    char cwd[MAX_PATH];
    GetCurrentDirectory(sizeof(cwd), cwd);
    return cwd;
}

class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The package is closed before the file module starts, and the log opens last. If an
        // ASSERT fails here, gtest skips the test body but still runs TearDown.
        CloseFilePackage();
        ASSERT_TRUE(InitializeFileModule(false));
        ASSERT_TRUE(g_GameLog.Open("Game.log", true));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the log is closed while the file module is still up.
        g_GameLog.Close();
        FinalizeFileModule();
    }
};

// Every line of a text, without its line end.
std::vector<std::string> Lines(const std::string& text)
{
    // "a\n\nb\n" gives "a", "" and "b": an empty line is kept, and the final '\n' adds no entry
    // after it.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

} // namespace

TEST(ContentText, Utf8ToGbkConvertsOrRefuses)
{
    std::string gbk, error;
    // 伞兵狼.mod
    ASSERT_TRUE(Utf8ToGbk("\xE4\xBC\x9E\xE5\x85\xB5\xE7\x8B\xBC.mod", &gbk, &error));
    // Each of the three characters shrinks from three UTF-8 bytes to two GBK bytes; the ASCII tail
    // passes unchanged.
    EXPECT_EQ(gbk, "\xC9\xA1\xB1\xF8\xC0\xC7.mod");
    // A character with no GBK form (an emoji) and broken UTF-8 fail instead of turning into '?'.
    EXPECT_FALSE(Utf8ToGbk("a\xF0\x9F\x98\x80", &gbk, &error));
    // The error gives the byte offset of the character that failed: 'a' is byte 0, so the emoji
    // starts at byte 1.
    EXPECT_NE(error.find("byte 1"), std::string::npos) << error;
    // 0xE4 opens a three-byte sequence, but the string ends after two.
    EXPECT_FALSE(Utf8ToGbk("\xE4\xBC", &gbk, &error));
    // GBK keys keep a '\' that is a trail byte (0x5C) when turned into a disk path.
    EXPECT_EQ(SlashPath("Gfx\\\x95\x5C.gfx"), "Gfx/\x95\x5C.gfx");
    EXPECT_EQ(BackslashPath("Models/Scenes/base.mox"), "Models\\Scenes\\base.mox");
}

TEST_F(FormatsTest, TuningScriptReadByTheTuningRules)
{
    std::string script = WriteTuningScript({
        {Gbk("\xE6\x80\xBB\xE5\x85\xB3\xE6\x95\xB0"), "7"},  // 总关数
        {Gbk("\xE6\x95\x8C\xE6\x9C\xBA\xE9\xA3\x9E\xE8\xA1\x8C\xE9\x80\x9F\xE5\xBA\xA6"),
         "12.5"},  // 敌机飞行速度
        {Gbk("\xE6\xAF\x8F\xE4\xB8\xAA\xE5\x85\xB6\xE4\xBB\x96\xE7\x89\xA9\xE5\x93\x81\xE7\x9A"
             "\x84\xE6\x89\xA3\xE5\x88\x86"),
         "400"},  // 每个其他物品的扣分
    });
    // The result is ignored because the directory may be left from an earlier run; if it really
    // can't be made, Init below fails.
    mkdir("AI", 0777);
    WriteAll("AI/AI.txt", script);
    CSRAI ai;
    // The file was written under a relative path with '/', but is opened by a full path with '\',
    // the form the engine code uses.
    ASSERT_TRUE(ai.Init((Cwd() + "\\AI\\AI.txt").c_str()));
    EXPECT_EQ(ai.m_Params.nLevelCount, 7);
    EXPECT_FLOAT_EQ(ai.m_Params.fAircraftSpeed, 12.5f);
    // The script states the deduction as a positive 400, while the parameters hold it as -400,
    // ready to be added to a score.
    EXPECT_EQ(ai.m_Params.nPenalty, -400);
}

TEST_F(FormatsTest, SceneListReadByTheSceneConfig)
{
    // These keys are spelled directly as GBK bytes, so they must match the scene parser's keys
    // byte for byte.
    std::string building = "\xB3\xA1\xBE\xB0\xC4\xA3\xD0\xCD";  // 场景模型
    std::string sky = "\xCC\xEC\xBF\xD5\xCC\xF9\xCD\xBC";       // 天空贴图
    std::string light = "\xB9\xE2\xD5\xD5\xB7\xBD\xCF\xF2";     // 光照方向
    std::string text = WriteSceneList({
        {"Scene_0", {{building, {"Models\\Scenes\\a.mox"}}, {"ESP", {"Models\\Scenes\\a.esp"}},
                     {sky, {"blue"}}, {light, {"0.5", "-1", "0.25"}}}},
        {"Scene_Bonus", {{building, {"Models\\Scenes\\b.mox"}}}},
    });
    WriteAll("Scenes.txt", text);
    YFileImage image;
    ASSERT_TRUE(image.Open("Scenes.txt", YFILE_READ | YFILE_TEXT));
    YScriptFile script;
    ASSERT_TRUE(script.Load(&image));
    CSceneConfig config;
    ASSERT_TRUE(config.ParseConfigFile(&script, "Scene_0"));
    EXPECT_STREQ(config.m_szBuildingName, "Models\\Scenes\\a.mox");
    EXPECT_STREQ(config.m_szESPName, "Models\\Scenes\\a.esp");
    EXPECT_STREQ(config.m_szSkyName, "blue");
    // Comparing the ratio 0.5 / 0.25 = 2 keeps the check valid whether or not the parser
    // normalises the direction.
    EXPECT_NEAR(config.m_vLightDir.x / config.m_vLightDir.z, 2.0f, 1e-4f);
    // The first parse moved the script's read position. Going back to the start makes the second
    // lookup independent of where the first one stopped.
    script.Rewind();
    // The same config object is used again. This scene gives a building but no ESP, so the ESP
    // name checked below is still the one from Scene_0.
    ASSERT_TRUE(config.ParseConfigFile(&script, "Scene_Bonus"));
    EXPECT_STREQ(config.m_szBuildingName, "Models\\Scenes\\b.mox");
    EXPECT_TRUE(config.m_bBuildingDirty);
    EXPECT_STREQ(config.m_szESPName, "Models\\Scenes\\a.esp") << "names persist";
    script.Close();
}

TEST_F(FormatsTest, WindowDescriptionReadByTheIniReader)
{
    IniDocument ini;
    ini.Section("mainwnd").Set("rect", "main_rect");
    ini.Section("mainwnd").Set("image", "Dialogs\\main.bmp");
    // The reference is used up before Section is called for another name, so it doesn't matter
    // whether adding a section moves the stored ones.
    IniSection& r = ini.Section("main_rect");
    r.Set("left", "0");
    r.Set("top", "0");
    r.Set("right", "800");
    r.Set("bottom", "600");
    ini.Section("name_edit").Set("maskchar", " ");
    ini.Section("name_edit").Set("maxchars", "16");
    std::string text = WriteIni(ini);
    // A lone blank has to be quoted to survive as a value; both the engine's reader and ParseIni
    // below must take the quotes off again.
    EXPECT_NE(text.find("maskchar=\" \""), std::string::npos) << text;
    mkdir("ini", 0777);
    WriteAll("ini/test.ini", text);
    FIniFile file;
    ASSERT_TRUE(file.Init("", "ini\\test.ini"));
    char value[64];
    ASSERT_TRUE(file.GetString("mainwnd", "image", value));
    EXPECT_STREQ(value, "Dialogs\\main.bmp");
    int right = 0;
    ASSERT_TRUE(file.GetInt("main_rect", "right", &right));
    EXPECT_EQ(right, 800);
    ASSERT_TRUE(file.GetString("name_edit", "maskchar", value));
    EXPECT_STREQ(value, " ") << "a quoted blank stays a blank";
    file.Release();

    IniDocument back;
    std::string error;
    // The same text goes through the tool's own parser, which has to agree with the engine's
    // reader.
    ASSERT_TRUE(ParseIni(text, &back, &error)) << error;
    ASSERT_NE(back.Find("name_edit"), nullptr);
    EXPECT_EQ(*back.Find("name_edit")->Get("maskchar"), " ");
    EXPECT_EQ(*back.Find("main_rect")->Get("bottom"), "600");
    EXPECT_FALSE(ParseIni("key=1\n", &back, &error)) << "a key outside any section";
}

TEST(Formats, TextRulesOfTheLineLoaders)
{
    // One triangle, one frame, and effect parts with little more than a name: just enough for each
    // writer to produce its blocks.
    MeshData mesh;
    mesh.Name = "m";
    mesh.Sets = {{{0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 1, 0}}};
    mesh.Indices = {0, 1, 2};
    FrameData frame;
    frame.Name = "root";
    frame.Transforms = {Mat4Identity()};
    frame.Meshes = {mesh};
    ModelData model;
    model.Name = "x";
    model.ChildFrames = {"x.mox"};
    EffectData effect;
    effect.Name = "e";
    effect.Sprays.resize(1);
    effect.Sprays[0].Name = "sparks";
    effect.Billboards.resize(1);
    effect.Billboards[0].Name = "flash";
    effect.Billboards[0].Keys.resize(1);
    for (const std::string& text : {WriteFrameText(frame), WriteModelText(model),
                                    WriteEffectText(effect)}) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_NE(text.compare(0, 4, "MOXT"), 0) << "no kind header";
        for (const std::string& line : Lines(text)) {
            // A brace has to be the whole line: no indentation and nothing beside it.
            if (line.find('{') != std::string::npos) {
                EXPECT_EQ(line, "{");
            }
            if (line.find('}') != std::string::npos) {
                EXPECT_EQ(line, "}");
            }
            // These keys keep the blank after the colon even when nothing follows it, as with an
            // empty texture name or a list that starts on the next line. Other lines must not end
            // in a blank.
            bool keyedBlank = line == "INDEX: " || line == "VERTEX: " ||
                              line.compare(0, 12, "TextureMap: ") == 0 ||
                              line.compare(0, 9, "TEXTURE: ") == 0;
            if (!keyedBlank && !line.empty()) {
                EXPECT_NE(line.back(), ' ') << "[" << line << "]";
            }
        }
    }
    std::string mox = WriteFrameText(frame);
    // Pins the exact bytes: the indices sit on one line joined by ", ", and the vertex set has a
    // FRAME0 block of its own inside VERTEX.
    EXPECT_NE(mox.find("\nINDEX: \n{\n0, 1, 2\n}\nVERTEX: \n{\nFRAME0\n{\n"), std::string::npos);
    // A frame without boxes still writes its zero count and an empty pair of braces.
    EXPECT_NE(mox.find("\nBOUNDINGBOXNUM: 0\n{\n}\n"), std::string::npos);
    // The particle key block, every line in its place.
    std::vector<std::string> keys = Lines(WriteParticleKeys(ParticleKeys()));
    // The count holds for default keys; a line added to or removed from the block changes it, and
    // this number has to follow.
    EXPECT_EQ(keys.size(), 58u) << "no models, no colours, two blend lines";
    EXPECT_EQ(keys.front(), "ParticleType: 0");
    EXPECT_EQ(keys.back(), "BubblePhaseVariation: 0.000000%");
}

TEST(Formats, ChecksRefuseWhatTheLoadersWouldCutOrRefuse)
{
    std::string error;
    ModelData m;
    m.Name = "m";
    // The model is mended one fault at a time, so the final acceptance shows that each refusal
    // came from the fault just introduced.
    m.Actions = {{"fly", 0, 9, true}, {"Fly", 10, 12, false}};
    EXPECT_FALSE(CheckModel(m, &error)) << "names are unique without case";
    m.Actions = {{"fly", 0, 9, true}};
    // "land" is not among the actions, and the error has to name it.
    m.Groups = {{"[move]", {"fly", "land"}}};
    EXPECT_FALSE(CheckModel(m, &error));
    EXPECT_NE(error.find("land"), std::string::npos);
    m.Groups = {{"move", {"fly"}}};
    EXPECT_FALSE(CheckModel(m, &error)) << "groups are bracketed";
    m.Groups = {{"[move]", {"fly"}}};
    EXPECT_TRUE(CheckModel(m, &error)) << error;

    EffectData e;
    e.Name = "e";
    e.Sprays.resize(1);
    e.Sprays[0].Keys.Colors.assign(6, 0xFFFFFFFF);
    EXPECT_FALSE(CheckEffect(e, &error)) << "at most five colours";
    e.Sprays[0].Keys.Colors.clear();
    // The event refers to an element called "nothing", but the spray has no name yet. Naming it
    // "Nothing" below is enough, as the lookup ignores case.
    e.PlayEvents = {{"go", 0, 5, "nothing"}};
    EXPECT_FALSE(CheckEffect(e, &error));
    e.Sprays[0].Name = "Nothing";
    EXPECT_TRUE(CheckEffect(e, &error)) << error;
    EXPECT_FALSE(EffectFinishes(e)) << "a spray without an end";
    e.Sprays[0].Keys.EmitEnd = 10;
    EXPECT_TRUE(EffectFinishes(e));
}
