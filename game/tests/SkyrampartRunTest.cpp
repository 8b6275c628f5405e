// Runs the real program without a display, from a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// The lines of standard error that are not debugger output.
std::vector<std::string> Said(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[debug] ", 0) != 0)
            lines.push_back(line);
    return lines;
}

// The program beside the test's folder: a hard link, so that it knows that folder as its own.
void Place(const char* name, const fs::path& folder)
{
    fs::path from = fs::path(SR_GAME_DIR) / name;
    std::error_code error;
    fs::create_hard_link(from, folder / name, error);
    if (error)
        fs::copy_file(from, folder / name);
}

const char* const kNotSet =
        ": cannot open a display: DISPLAY is not set; run it from a desktop session or set "
        "DISPLAY to an X server";

TEST(SkyrampartRunTest, WithoutADisplayItSaysSoAndEnds)
{
    const std::string unwritable = "Skyrampart: the program folder " +
                                   (fs::current_path() / "unwritable" / "game").string() +
                                   "/ cannot be written: the scores and Prepdesk's settings will"
                                   " not be kept";
    // The test's own display, which the game opens and Prepdesk's toolkit is kept from.
    const char* shown = getenv("DISPLAY");
    const std::string display = shown ? shown : "";
    ASSERT_FALSE(display.empty()) << "the test runs without a display of its own";
    struct Case {
        const char* name;
        bool prepdesk;
        std::string environment; // after DISPLAY and WAYLAND_DISPLAY are unset
        std::vector<std::string> said;
    } cases[] = {
        {"alone", false, "", {std::string("Skyrampart") + kNotSet}},
        {"both", true, "",
         {std::string("Prepdesk") + kNotSet, std::string("Skyrampart") + kNotSet}},
        // The game could draw on the driver named, but Prepdesk could not show.
        {"named", true, "SDL_VIDEODRIVER=offscreen",
         {std::string("Prepdesk") + kNotSet, std::string("Skyrampart") + kNotSet}},
        {"gone", false, "DISPLAY=:4242",
         {"Skyrampart: cannot open a display: the X server at DISPLAY=:4242 does not answer; check "
          "that it runs and that this user may use it"}},
        {"toolkit", true, "DISPLAY=" + display + " GDK_BACKEND=wayland",
         {"Prepdesk: cannot open a display: GDK_BACKEND=wayland keeps it from the X server at "
          "DISPLAY=" + display + "; unset it or add x11",
          "Skyrampart: Prepdesk cannot open the display that Skyrampart opened (DISPLAY=" +
                  display + "); its GDK_BACKEND=wayland keeps it from that display: unset it"}},
        // Said first, once; the log cannot be written there.
        {"unwritable", false, "", {unwritable, std::string("Skyrampart") + kNotSet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = fs::current_path() / c.name;
        if (fs::exists(dir / "game"))
            fs::permissions(dir / "game", fs::perms::owner_all);
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        Place("Skyrampart", dir / "game");
        if (c.prepdesk)
            Place("Prepdesk", dir / "game");
        bool unwritable = c.name == std::string("unwritable");
        std::string as;
        if (unwritable) {
            // Root writes any folder: the program runs as nobody, in a folder that is root's.
            fs::permissions(dir / "game", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
            if (geteuid() == 0)
                as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        std::string cmd = "cd '" + (dir / "game").string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY " + c.environment + " " + as +
                          "timeout 60 ./Skyrampart fullscreen:0 </dev/null >/dev/null"
                          " 2>../stderr.txt; echo $? >../exit.txt";
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string err = ReadFile(dir / "stderr.txt");
        EXPECT_EQ(std::atoi(ReadFile(dir / "exit.txt").c_str()), 3) << err;
        EXPECT_LT(seconds, 30.0);
        EXPECT_EQ(Said(err), c.said) << err;
        // The game's own line, and nothing of a world.
        if (unwritable)
            EXPECT_FALSE(fs::exists(dir / "game" / "Game.log"));
        else
            EXPECT_EQ(ReadFile(dir / "game" / "Game.log"),
                      "- Error: (WinMain) " + c.said.back() + "\n");
        EXPECT_FALSE(fs::exists(dir / "game" / "Logs"));
    }
}

} // namespace
