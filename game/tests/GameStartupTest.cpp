// Start-up settings from the command line and config.ini, the setup launch with a stand-in
// program, and the glyph cells of the number text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/CGame.h"
#include "game/GameStartup.h"
#include "game/NumberText.h"
#include "platform/core/Paths.h"
#include "platform/win/Process.h"

namespace {

// Runs tables of command lines, config.ini texts and number strings through the start-up and
// number text code and compares each outcome with its row. Command line and config file both end
// up in the global GameSettings, so a row parses its command line first and lets the file override
// it. The setup test writes a shell script, has it launched, then reads back the files the script
// left in its folder. Those tests work with real files below the current directory.
struct CommandLineCase {
    const char* line;
    GameSettingsRecord want;
};

TEST(GameStartupTest, CommandLineKeys)
{
    // First scenes count from 1 on the command line and from 0 in the settings: 3 gives 2 and 0
    // gives -1, while "abc" leaves 0. Keys are case-sensitive, match even inside a word
    // ("xtexture:0y"), and the first occurrence wins. Texture is limited to 0..1, so 5 gives 1 and
    // -3 gives 0, but fullscreen keeps a 7.
    const CommandLineCase cases[] = {
        {"", {800, 600, 0, 1, 1}},
        {"rendersize:1280x1024", {1280, 1024, 0, 1, 1}},
        {"-x rendersize:640x480 rendersize:1024x768", {640, 480, 0, 1, 1}},
        {"rendersize:1024", {800, 600, 0, 1, 1}},
        {"rendersize:x768", {800, 600, 0, 1, 1}},
        {"rendersize: 1024x768", {1024, 768, 0, 1, 1}},
        {"RenderSize:1024x768", {800, 600, 0, 1, 1}},
        {"firstscene:3", {800, 600, 2, 1, 1}},
        {"firstscene:abc", {800, 600, 0, 1, 1}},
        {"firstscene:0", {800, 600, -1, 1, 1}},
        {"fullscreen:0", {800, 600, 0, 0, 1}},
        {"fullscreen:7 fullscreen:0", {800, 600, 0, 7, 1}},
        {"texture:5", {800, 600, 0, 1, 1}},
        {"texture:-3", {800, 600, 0, 1, 0}},
        {"texture:0 firstscene:2 fullscreen:0 rendersize:640x480", {640, 480, 1, 0, 0}},
        {"xtexture:0y", {800, 600, 0, 1, 0}},
    };
    for (const CommandLineCase& c : cases) {
        // Values no row expects, so a field the parser fails to reset shows up.
        GameSettings = {1, 2, 3, 4, 5};
        ParseCommandLine(c.line);
        EXPECT_EQ(GameSettings.nWidth, c.want.nWidth) << c.line;
        EXPECT_EQ(GameSettings.nHeight, c.want.nHeight) << c.line;
        EXPECT_EQ(GameSettings.nFirstLevel, c.want.nFirstLevel) << c.line;
        EXPECT_EQ(GameSettings.nFullScreen, c.want.nFullScreen) << c.line;
        EXPECT_EQ(GameSettings.nTexture, c.want.nTexture) << c.line;
    }
    ParseCommandLine(nullptr);
    EXPECT_EQ(GameSettings.nWidth, 800);
}

// Binary mode keeps each \n a single byte. The stream closes on return, so the file is complete
// before anything opens it.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that can't be opened yields an empty string, which then fails the caller's comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ConfigCase {
    const char* commandLine;
    const char* ini;  // null: no file
    int width, height, texture;
};

TEST(GameStartupTest, RenderSectionOfConfigIni)
{
    // A size missing from the file is taken from the command line, and the pair is then judged as
    // a whole: height=768 completes 1024x600 to 1024x768, while width=1024 alone makes 1024x600
    // and falls back to 800x600. Section and key names ignore case.
    const ConfigCase cases[] = {
        {"", nullptr, 800, 600, 1},
        {"rendersize:1280x1024", "[render]\nwidth=1280\nheight=1024\n", 1280, 1024, 1},
        {"rendersize:1280x1024", "[render]\nwidth=640\nheight=480\n", 640, 480, 1},
        {"", "[render]\nwidth=1024\nheight=600\n", 800, 600, 1},
        {"", "[RENDER]\nWIDTH=1024\nHEIGHT=768\n", 1024, 768, 1},
        {"", "[render]\nwidth=1024\n", 800, 600, 1},
        {"rendersize:1024x600", "[render]\nheight=768\n", 1024, 768, 1},
        {"texture:0", "[render]\ntexture=7\n", 800, 600, 1},
        {"", "[render]\ntexture=-2\n", 800, 600, 0},
        {"texture:0", "[other]\ntexture=1\n", 800, 600, 0},
        {"", "[render]\nwidth=abc\nheight=\n", 800, 600, 1},
    };
    const std::string path = "StartupConfig.ini";
    for (const ConfigCase& c : cases) {
        // Clears the previous row's file, which the row without a file depends on.
        remove(path.c_str());
        if (c.ini)
            WriteFile(path, c.ini);
        ParseCommandLine(c.commandLine);
        ReadRenderConfigFile(path.c_str());
        const std::string what = std::string(c.commandLine) + " / " + (c.ini ? c.ini : "none");
        EXPECT_EQ(GameSettings.nWidth, c.width) << what;
        EXPECT_EQ(GameSettings.nHeight, c.height) << what;
        EXPECT_EQ(GameSettings.nTexture, c.texture) << what;
    }
    remove(path.c_str());

    // Zeroed, so a package name found afterwards can only come from the call.
    GameInitParams params = {};
    ReadRenderConfig(&params);
    ASSERT_NE(params.packageFile, nullptr);
    EXPECT_STREQ(params.packageFile, "Pellowick_EN_1.pck");
}

std::string CurrentDir()
{
    char buffer[1024];
    GetCurrentDirectory(sizeof(buffer), buffer);
    return MapPath(buffer);
}

// The stand-in setup program records its folder and writes config.ini there.
TEST(GameStartupTest, SetupProgramRunsInItsFolderAndIsWaitedFor)
{
    const std::string dir = CurrentDir() + "/SetupRun";
    CreateDirectory(dir.c_str(), nullptr);
    remove((dir + "/where.txt").c_str());
    remove((dir + "/config.ini").c_str());
    remove((dir + "/args.txt").c_str());
    const std::string program = dir + "/Prepdesk";
    // The sleep makes the wait observable: a launch that returned early would find no where.txt
    // yet. The relative file names also tie the results to the working folder.
    WriteFile(program, "#!/bin/sh\nsleep 0.2\npwd > where.txt\necho \"$@\" > args.txt\n"
                       "printf '[render]\\nwidth=640\\nheight=480\\ntexture=0\\n' > config.ini\n");
    // A file made by a stream isn't executable, and the quotes keep a path with spaces whole.
    ASSERT_EQ(system(("chmod +x '" + program + "'").c_str()), 0);

    const std::string folder = ToWindowsPath(dir) + "\\";
    ASSERT_TRUE(RunSetupProgram(folder.c_str()));
    EXPECT_EQ(ReadFile(dir + "/where.txt"), dir + "\n") << "waited for, run in its folder";
    EXPECT_EQ(ReadFile(dir + "/args.txt"),
              "parent:" + std::to_string(GetCurrentProcessId()) + "\n")
            << "handed the game's process id";

    // Asks for another size than the script writes, so 640x480 can only come from its config.ini.
    ParseCommandLine("rendersize:1024x768");
    ReadRenderConfigFile((folder + "config.ini").c_str());
    EXPECT_EQ(GameSettings.nWidth, 640);
    EXPECT_EQ(GameSettings.nHeight, 480);
    EXPECT_EQ(GameSettings.nTexture, 0);
}

TEST(GameStartupTest, MissingSetupProgramGoesOnAtOnce)
{
    const std::string dir = CurrentDir() + "/NoSetup";
    CreateDirectory(dir.c_str(), nullptr);
    EXPECT_FALSE(RunSetupProgram((ToWindowsPath(dir) + "\\").c_str()));
    // 400 characters exceed the usual Windows MAX_PATH of 260; the call has to report failure.
    std::string longFolder(400, 'a');
    EXPECT_FALSE(RunSetupProgram(longFolder.c_str()));
}

struct CellCase {
    int mode;
    const char* text;
    std::vector<int> cells;
};

TEST(NumberTextTest, CellsOfEachMode)
{
    const int E = NUMBER_TEXT_EMPTY;
    // Digits map to their own value and letters to 16 plus their place from A, so L is 16 + 11 =
    // 27. Mode 3 ends a non-empty text with cell 44, and modes outside 0..3 give no cells.
    const CellCase cases[] = {
        {3, "75", {7, 5, 44}},
        {3, "12.5", {1, 2, 15, 5, 44}},
        {1, "LEVEL", {27, 20, 37, 20, 27}},
        {1, "A B", {16, E, 17}},
        {0, "-0.9", {11, 0, 15, 9}},
        {2, "LEVEL 12", {27, 20, 37, 20, 27, E, 1, 2}},
        {2, "Z-.", {41, 11, 15}},
        {2, "READY", {33, 20, 16, 19, 40}},
        {0, "", {}},
        {3, "", {}},
        {4, "12", {}},
        {-1, "12", {}},
    };
    for (const CellCase& c : cases) {
        int cells[16];
        int n = NumberTextCells(c.mode, c.text, cells, 16);
        // Must stop here on a mismatch, since the loop indexes the expected cells up to n.
        ASSERT_EQ(n, (int)c.cells.size()) << c.mode << " " << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(cells[i], c.cells[i]) << c.mode << " " << c.text << " #" << i;
    }
    EXPECT_EQ(NumberTextCells(0, nullptr, nullptr, 0), 0);
    int two[2] = {-9, -9};
    // Three digits plus the closing cell 44 make 4, though only two are stored; the result is the
    // needed count, not the written one.
    EXPECT_EQ(NumberTextCells(3, "123", two, 2), 4) << "the count beyond the capacity";
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);
}

} // namespace
