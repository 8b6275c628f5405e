// Runs the real program on a display of its own and answers it with key presses. The display
// is private so that no other test's window takes the keyboard focus meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Profile.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PrepdeskRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::path dir = fs::current_path();
        fs::remove(dir / "display.txt");
        std::string cmd = "cd '" + dir.string() +
                          "' && (Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset"
                          " 3>display.txt >xvfb.log 2>&1 & echo $! >xvfb.pid)";
        if (std::system(cmd.c_str()) != 0)
            return;
        for (int i = 0; i < 200; i++) {
            std::string n = ReadFile(dir / "display.txt");
            if (!n.empty() && n.back() == '\n') {
                s_display = ":" + n.substr(0, n.size() - 1);
                setenv("DISPLAY", s_display.c_str(), 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static void TearDownTestSuite()
    {
        std::string pid = ReadFile(fs::current_path() / "xvfb.pid");
        if (!pid.empty()) {
            std::string kill = "kill " + pid.substr(0, pid.find('\n')) + " 2>/dev/null";
            (void)std::system(kill.c_str());
        }
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start: " << ReadFile("xvfb.log");
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::current_path() / info->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "game");
        fs::copy_file(SR_PREPDESK_PATH, m_dir / "game" / "Prepdesk");
    }

    // A program still running after a failed step is ended.
    void TearDown() override
    {
        if (!Pid().empty() && !fs::exists(m_dir / "exit.txt")) {
            std::string kill = "kill " + Pid() + " 2>/dev/null";
            (void)std::system(kill.c_str());
        }
    }

    // Starts the program from the test's folder (not its own) with that much video memory,
    // optionally with another first word of its command line and with arguments.
    void Start(const char* videoMemory, const char* argv0 = nullptr, const char* args = "")
    {
        fs::remove(m_dir / "exit.txt");
        fs::remove(m_dir / "pid.txt");
        std::string program = argv0 ? "bash -c 'exec -a \"$0\" ./game/Prepdesk' '" +
                                              std::string(argv0) + "'"
                                    : std::string("./game/Prepdesk");
        std::string cmd = "cd '" + m_dir.string() + "' && (PREPDESK_VIDEO_MEMORY=" + videoMemory +
                          " " + program + " " + args + " >>prepdesk.log 2>&1 & echo $! >pid.txt; wait $!;"
                          " echo $? >exit.txt) &";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        for (int i = 0; i < 100 && Pid().empty(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(Pid().empty());
    }

    std::string Pid()
    {
        std::string pid = ReadFile(m_dir / "pid.txt");
        return pid.empty() || pid.back() != '\n' ? std::string() : pid.substr(0, pid.size() - 1);
    }

    // Waits for the program's window with that title, gives it the keyboard and types the keys.
    bool Answer(const char* title, const char* keys)
    {
        fs::path found = m_dir / "window.txt";
        std::string search = "xdotool search --pid " + Pid() + " --onlyvisible --name '^" +
                             std::string(title) + "$' >'" + found.string() + "' 2>/dev/null";
        for (int i = 0; i < 300; i++) {
            std::string id = std::system(search.c_str()) == 0 ? ReadFile(found) : std::string();
            id = id.substr(0, id.find('\n'));
            std::string focus = "xdotool windowfocus --sync " + id + " 2>/dev/null";
            if (!id.empty() && std::system(focus.c_str()) == 0) {
                std::string type = "xdotool key --delay 50 " + std::string(keys);
                return std::system(type.c_str()) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The program's exit code; one that does not end within a minute is ended.
    int WaitForExit()
    {
        for (int i = 0; i < 600; i++) {
            std::string code = ReadFile(m_dir / "exit.txt");
            if (!code.empty() && code.back() == '\n')
                return std::atoi(code.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string kill = "kill " + Pid();
        (void)std::system(kill.c_str());
        return -1;
    }

    // The number of windows on the display whose property (xdotool search: --name, --class,
    // --classname) matches the pattern.
    int CountWindows(const char* property, const char* pattern)
    {
        fs::path found = m_dir / "windows.txt";
        std::string search = "xdotool search " + std::string(property) + " '" + pattern + "' >'" +
                             found.string() + "' 2>/dev/null";
        (void)std::system(search.c_str());
        std::string ids = ReadFile(found);
        int n = 0;
        for (char c : ids)
            n += c == '\n';
        return n;
    }

    int Value(const char* section, const char* key)
    {
        std::string ini = (m_dir / "game" / "config.ini").string();
        return (int)GetPrivateProfileInt(section, key, -999, ini.c_str());
    }

    std::string Log() { return ReadFile(m_dir / "prepdesk.log"); }

    static std::string s_display;
    fs::path m_dir;
};

std::string PrepdeskRunTest::s_display;

TEST_F(PrepdeskRunTest, OkWritesTheChoiceAndEscapeLeavesIt)
{
    Start("2097152");
    ASSERT_TRUE(Answer("Game config", "Up Return")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_FALSE(fs::exists(m_dir / "config.ini"));
    EXPECT_EQ(Value("render", "width"), 640);
    EXPECT_EQ(Value("render", "height"), 480);
    EXPECT_EQ(Value("render", "texture"), 0);
    EXPECT_EQ(Value("setup", "first"), 0);
    EXPECT_EQ(Value("setup", "language"), 1);

    std::string written = ReadFile(m_dir / "game" / "config.ini");
    Start("none"); // first is 0 now: no video-memory test
    ASSERT_TRUE(Answer("Game config", "Tab Tab Down Escape")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_EQ(ReadFile(m_dir / "game" / "config.ini"), written);
}

// The game starts the program by its Windows path, which is then the first word of its command
// line; the window system still knows it by its name.
TEST_F(PrepdeskRunTest, StartedByPathItsWindowsBearItsName)
{
    Start("8388608", "\\games\\Pellowick\\Prepdesk.exe");
    ASSERT_TRUE(Answer("Game config", "Tab")) << Log();
    EXPECT_EQ(CountWindows("--name", "\\\\"), 0);
    EXPECT_EQ(CountWindows("--classname", "\\\\"), 0);
    EXPECT_EQ(CountWindows("--class", "\\\\"), 0);
    EXPECT_GE(CountWindows("--classname", "^Prepdesk$"), 1);
    ASSERT_TRUE(Answer("Game config", "Escape")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_FALSE(fs::exists(m_dir / "game" / "config.ini"));
}

// A video-memory variable that holds no byte count: the notice that says so ends the program.
TEST_F(PrepdeskRunTest, AVariableThatIsNoByteCountEndsTheProgramWithANotice)
{
    Start("none");
    ASSERT_TRUE(Answer("Prepdesk", "Return")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_FALSE(fs::exists(m_dir / "game" / "config.ini"));
}

// The program serves the one that started it: it ends when that one is killed outright, and at
// once when the process id it is handed is not its parent's (the game ended before it looked).
TEST_F(PrepdeskRunTest, EndsWithTheProgramThatStartedIt)
{
    Start("8388608");
    ASSERT_TRUE(Answer("Game config", "Tab")) << Log();
    std::string stat = ReadFile("/proc/" + Pid() + "/stat");
    ASSERT_NE(stat.find(')'), std::string::npos) << "not running";
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent;
    fields >> state >> parent;
    ASSERT_FALSE(parent.empty()) << stat;
    ASSERT_EQ(std::system(("kill -KILL " + parent).c_str()), 0);
    auto running = [&] {
        std::string now = ReadFile("/proc/" + Pid() + "/stat");
        return !now.empty() && now[now.rfind(')') + 2] != 'Z';
    };
    for (int i = 0; i < 400 && running(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(running()) << "still up after its parent was killed";

    Start("8388608", nullptr, "parent:1");
    EXPECT_EQ(WaitForExit(), 128 + 15) << Log(); // ended by the terminate signal
    EXPECT_EQ(CountWindows("--name", "^Game config$"), 0);
}

// Without a display: one line that says so, an exit code of its own at once, nothing written.
TEST_F(PrepdeskRunTest, WithoutADisplayItSaysSoAndEnds)
{
    std::string cmd = "cd '" + m_dir.string() +
                      "' && env -u DISPLAY -u WAYLAND_DISPLAY PREPDESK_VIDEO_MEMORY=8388608 timeout"
                      " 60 ./game/Prepdesk </dev/null >/dev/null 2>stderr.txt; echo $? >exit.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string err = ReadFile(m_dir / "stderr.txt");
    EXPECT_EQ(std::atoi(ReadFile(m_dir / "exit.txt").c_str()), 3) << err;
    std::vector<std::string> said;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[debug] ", 0) != 0)
            said.push_back(line);
    std::vector<std::string> want = {"Prepdesk: cannot open a display: DISPLAY is not set; run it "
                                     "from a desktop session or set DISPLAY to an X server"};
    EXPECT_EQ(said, want) << err;
    EXPECT_FALSE(fs::exists(m_dir / "game" / "config.ini"));
}

} // namespace
