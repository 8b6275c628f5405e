/*
 * Checks how CSceneConfig reads one section of a scene list: names of building, ESP and sky,
 * ambient colour, light direction and light colour. Each text goes through a real file into
 * m_Script, and ParseConfigFile then looks for the named section and applies its commands to
 * m_Config. The config lives through a whole test, so a later parse meets the names and dirty
 * flags of an earlier one, which is what several tests rely on. Problems are looked up in
 * Game.log, since many of them do not make the parse fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "base/tests/TestUtil.h"
#include "framework/CGameLog.h"
#include "framework/CSceneConfig.h"

namespace {

// GBK keywords: 场景模型, 天空贴图, 环境光, 光照方向, 光照颜色.
const std::string kBuilding = SCENE_KEY_BUILDING;
const std::string kSky = SCENE_KEY_SKY;
const std::string kAmbient = SCENE_KEY_AMBIENT;
const std::string kLightDir = SCENE_KEY_LIGHT_DIR;
const std::string kLightColor = SCENE_KEY_LIGHT_COLOR;

// Holds the script and the config that a test's parses share. The global log has to be open, as
// warnings and errors are checked through its file.
class SceneConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_GameLog.Open("Game.log", true)); }
    void TearDown() override
    {
        g_GameLog.Close();
        m_Script.Close();
    }
    bool Logged(const std::string& text)
    {
        return ReadFile("Game.log").find(text) != std::string::npos;
    }
    // The text as the scene list, read the way the scene reads it.
    void Load(const std::string& text)
    {
        WriteFile("Scenes.txt", text);
        YFileImage image;
        ASSERT_TRUE(image.Open("Scenes.txt", YFILE_READ | YFILE_BINARY));
        ASSERT_TRUE(m_Script.Load(&image));
        // The image can be closed before parsing, because the script works from the text it took
        // over in Load.
        image.Close();
    }
    // Replaces the script's text but not the config, so names and flags carry over from one call
    // to the next.
    bool Parse(const std::string& text, const char* scene)
    {
        Load(text);
        return m_Config.ParseConfigFile(&m_Script, scene);
    }

    YScriptFile m_Script;
    CSceneConfig m_Config;
};

} // namespace

TEST_F(SceneConfigTest, Defaults)
{
    EXPECT_STREQ(m_Config.m_szBuildingName, "");
    EXPECT_FALSE(m_Config.m_bBuildingDirty || m_Config.m_bESPDirty || m_Config.m_bSkyDirty);
    EXPECT_EQ(m_Config.m_Ambient, 0xFFFFFFFFu);
    // The default direction has -1 in both x and z, so it is longer than 1: only a direction read
    // from a section is scaled to unit length.
    EXPECT_EQ(m_Config.m_vLightDir.x, -1.0f);
    EXPECT_EQ(m_Config.m_vLightDir.z, -1.0f);
    EXPECT_EQ(m_Config.m_LightColor.g, 1.0f);
}

TEST_F(SceneConfigTest, EveryKeyword)
{
    const std::string text = "// levels\n"
                             "Scene_0 { }\n"
                             "Scene_1\n"
                             "{\n" +
                             kBuilding + " Models\\Scenes\\Castle.mox  trailing words\n"
                             "esp Models\\Scenes\\Castle.esp\n" +
                             kSky + " sky.bmp\n" + kAmbient + " 64 64 80\n" + kLightDir +
                             " 2, 0, 0 /* comment */\n" + kLightColor + " 255 128 0\n"
                             "}\n"
                             "Scene_2 { " + kBuilding + " Other.mox\n}\n";
    // Section names match without regard to case, and the empty Scene_0 before it is passed over.
    ASSERT_TRUE(Parse(text, "scene_1"));
    // The name is the first word only; the words after it on the line do not become part of it.
    EXPECT_STREQ(m_Config.m_szBuildingName, "Models\\Scenes\\Castle.mox");
    EXPECT_STREQ(m_Config.m_szESPName, "Models\\Scenes\\Castle.esp");
    EXPECT_STREQ(m_Config.m_szSkyName, "sky.bmp");
    EXPECT_TRUE(m_Config.m_bBuildingDirty && m_Config.m_bESPDirty && m_Config.m_bSkyDirty);
    // 64 is 0x40 and 80 is 0x50; alpha is set to full, as the section gives only three numbers.
    EXPECT_EQ(m_Config.m_Ambient, 0xFF404050u);
    // (2, 0, 0) scaled to length 1. Commas between the numbers and a comment behind them do no
    // harm.
    EXPECT_FLOAT_EQ(m_Config.m_vLightDir.x, 1.0f);
    EXPECT_FLOAT_EQ(m_Config.m_vLightDir.y, 0.0f);
    EXPECT_FLOAT_EQ(m_Config.m_LightColor.r, 1.0f);
    EXPECT_NEAR(m_Config.m_LightColor.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(m_Config.m_LightColor.b, 0.0f);
    EXPECT_FLOAT_EQ(m_Config.m_LightColor.a, 1.0f);
    // The section ended at its "}": the next one is untouched.
    EXPECT_TRUE(m_Script.PeekNextToken(true));
    EXPECT_STREQ(m_Script.m_szToken, "Scene_2");
}

TEST_F(SceneConfigTest, LightDirectionEdgeCases)
{
    // (0, 3, -4) has length 5 and becomes (0, 0.6, -0.8). A zero direction, one too short to
    // scale, or one with no numbers ends as zero instead of being divided by its length.
    struct Case {
        const char* values;
        float x, y, z;
    } cases[] = {
            {"0 0 0", 0, 0, 0},
            {"0 3 -4", 0, 0.6f, -0.8f},
            {"1e-20 0 0", 0, 0, 0},
            {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new config for each case starts from the default direction, so a zero result shows
        // that the command really wrote it.
        CSceneConfig config;
        Load("S {\n" + kLightDir + " " + c.values + "\n}\n");
        ASSERT_TRUE(config.ParseConfigFile(&m_Script, "S")) << c.values;
        EXPECT_FLOAT_EQ(config.m_vLightDir.x, c.x) << c.values;
        EXPECT_FLOAT_EQ(config.m_vLightDir.y, c.y) << c.values;
        EXPECT_FLOAT_EQ(config.m_vLightDir.z, c.z) << c.values;
    }
}

TEST_F(SceneConfigTest, NamesKeptBetweenScenes)
{
    const std::string text = "A {\n" + kBuilding + " hall.mox\nESP hall.esp\n" + kSky +
                             " day.bmp\n}\n"
                             "B {\n" + kBuilding + " HALL.MOX\nESP hall.esp\n" + kSky +
                             " night.bmp\n}\n"
                             "C {\n" + kAmbient + " 1 2 3\n}\n";
    ASSERT_TRUE(Parse(text, "A"));
    EXPECT_TRUE(m_Config.m_bBuildingDirty && m_Config.m_bESPDirty && m_Config.m_bSkyDirty);
    // The same names (without regard to case) are not dirty; a changed one is.
    m_Script.Rewind();
    ASSERT_TRUE(m_Config.ParseConfigFile(&m_Script, "B"));
    // The flag was true after A. Naming the same file again clears it, so it tells the result of
    // the last comparison and has to be acted on before the next parse.
    EXPECT_FALSE(m_Config.m_bBuildingDirty);
    EXPECT_FALSE(m_Config.m_bESPDirty);
    EXPECT_TRUE(m_Config.m_bSkyDirty);
    // The first spelling stays when only the case differs.
    EXPECT_STREQ(m_Config.m_szBuildingName, "hall.mox");
    EXPECT_STREQ(m_Config.m_szSkyName, "night.bmp");
    // A section that names nothing keeps the names and the flags.
    m_Script.Rewind();
    ASSERT_TRUE(m_Config.ParseConfigFile(&m_Script, "C"));
    EXPECT_STREQ(m_Config.m_szSkyName, "night.bmp");
    EXPECT_TRUE(m_Config.m_bSkyDirty);
    EXPECT_EQ(m_Config.m_Ambient, 0xFF010203u);
}

TEST_F(SceneConfigTest, GbkNamesAndKeywordCase)
{
    // 城堡.mox: GBK bytes in the name; the ASCII keyword matches in any case.
    const std::string text = "S {\n" + kBuilding + " \xB3\xC7\xB1\xA4.mox\nEsP \"a b.esp\"\n}";
    ASSERT_TRUE(Parse(text, "s"));
    // The bytes of the name come through unchanged, without any conversion.
    EXPECT_STREQ(m_Config.m_szBuildingName, "\xB3\xC7\xB1\xA4.mox");
    // Quotes let a name contain a space. The section's brace also needs no line end behind it.
    EXPECT_STREQ(m_Config.m_szESPName, "a b.esp");
}

TEST_F(SceneConfigTest, UnknownKeywordsAreWarnedTokenByToken)
{
    // The tokens of an unknown line are offered one by one as keywords: "ESP" among them
    // is taken as a command.
    const std::string text = "S {\nfog 1 2\nwhat ESP x.esp\n" + kAmbient + " 0 0 255\n}\n";
    // Unknown words are only warned about; the parse still succeeds and the commands after them
    // take effect.
    ASSERT_TRUE(Parse(text, "S"));
    // Lines count from 1, with the section's name and brace on the first.
    EXPECT_TRUE(Logged("- Warning: (CCommonScene::ParseConfigFile) Unknown command fog in "
                       "scene S, line 2."));
    EXPECT_TRUE(Logged("Unknown command 2 in scene S"));
    EXPECT_TRUE(Logged("Unknown command what in scene S"));
    EXPECT_STREQ(m_Config.m_szESPName, "x.esp");
    EXPECT_EQ(m_Config.m_Ambient, 0xFF0000FFu);
}

TEST_F(SceneConfigTest, MissingSectionOrBrace)
{
    EXPECT_FALSE(Parse("Scene_1 {\n}\n", "Scene_2"));
    EXPECT_TRUE(Logged("- Error: (CCommonScene::ParseConfigFile) Failed to find scene's body"));
    // The word after the section's name must be the brace; here it is ESP.
    EXPECT_FALSE(Parse("Scene_1\nESP x.esp\n", "Scene_1"));
    EXPECT_TRUE(Logged("(CCommonScene::ParseConfigFile) Failed to match {"));
    // Without "}" the section runs to the end of the text.
    EXPECT_TRUE(Parse("Scene_1 {\nESP x.esp\n" + kSky + " s.bmp", "Scene_1"));
    // The sky is the very last word of the text and is still taken.
    EXPECT_STREQ(m_Config.m_szSkyName, "s.bmp");
    EXPECT_FALSE(Parse(" \n", "Scene_1"));
}

TEST_F(SceneConfigTest, NamesThatDoNotFitAreRefused)
{
    // 259 characters and the terminator make 260, the longest name that is stored; 260 characters
    // are one too many.
    const std::string fits(259, 'f'), tooLong(260, 'L'), huge(2047, 'H');
    ASSERT_TRUE(Parse("S {\nESP " + fits + "\n}\n", "S"));
    EXPECT_EQ(std::string(m_Config.m_szESPName), fits);
    // Cleared by hand, because the fitting name had set it; it can then show that a refused name
    // does not.
    m_Config.m_bESPDirty = false;
    for (const std::string& name : {tooLong, huge}) {
        // A name that is too long is logged and skipped, while the section as a whole still
        // parses.
        ASSERT_TRUE(Parse("S {\nESP " + name + "\n" + kSky + " " + name + "\n}\n", "S"));
        // The earlier name stays whole: nothing of the longer one is copied, not even a shortened
        // part.
        EXPECT_EQ(std::string(m_Config.m_szESPName), fits);
        EXPECT_FALSE(m_Config.m_bESPDirty);
        // No sky was accepted before, so there is still none.
        EXPECT_STREQ(m_Config.m_szSkyName, "");
        EXPECT_FALSE(m_Config.m_bSkyDirty);
    }
    EXPECT_TRUE(Logged("- Error: (CCommonScene::ParseConfigCommand) File name after ESP is too "
                       "long, line 2"));
    // A keyword without its name.
    ASSERT_TRUE(Parse("S {\nESP\n}\n", "S"));
    // The missing name is reported, and the ESP name from the first parse stays.
    EXPECT_TRUE(Logged("No file name after ESP, line 2."));
    EXPECT_EQ(std::string(m_Config.m_szESPName), fits);
}
